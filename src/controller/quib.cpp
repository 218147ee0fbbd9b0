/*
 * Runs the controller. The constructor connects the connector's callbacks to this object's
 * handlers and registers the object as the global controller. Accounts are loaded from and saved
 * to a settings file, and the connection state is kept in the connecting and connected flags and
 * in a numbered status that is passed to the shell. Numbered warnings are shown at most once per
 * flag until ResetWarnings clears the flags. Requests move from the in-flight list to a parked
 * list and are destroyed after parkMs. The certificate fetch runs on a worker thread and applies
 * its result on the main thread through a guarded pointer.
 */
#include "quib.h"

#include "chart_statistics_controller.h"
#include "component_files.h"
#include "kavro_base.h"
#include "languages.h"
#include "log.h"
#include "page_component.h"
#include "request.h"
#include "scramble.h"
#include "text_util.h"
#include "thread_handoff.h"
#include "web_api.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

// The connector is owned by m_connector, and kavroConnector is a raw alias of it that the other
// methods use. Every connector event calls back into a member of this object.
TQuib::TQuib(QObject *owner) : QObject(owner)
{
    // nowMs is a replaceable function, so park ages and certificate back-off follow whatever clock
    // is installed. Both are measured in milliseconds on the same 1899-based scale.
    nowMs = [] { return kavro::msecsSince1899(QDateTime::currentDateTime()); };
    data.DeviceName = kavro::getDeviceName();
    m_connector = std::make_unique<TkavroConnector>();
    // Statistics loads that the chart cache starts go through getStatistics, so they use this
    // controller's request path.
    m_statistics = std::make_unique<TChartStatisticsController>(
        [this](const QString &sid, QObject *sender) { getStatistics(sid, sender); });
    kavroConnector = m_connector.get();
    kavroConnector->onConnectionFailed = [this](int e, int s, const QString &t) {
        ConnectionFailed(e, s, t);
    };
    kavroConnector->onConnectionSucces = [this](int s, const QString &t) {
        ConnectionSucces(s, t);
    };
    kavroConnector->onConnectionDisconnected = [this](const QString &t) {
        ConnectionDisconnect(t);
    };
    // An SSL failure starts the certificate path. getDeviceAppCert picks its account from
    // m_certAccount, which applyAccountUpdate sets just before.
    kavroConnector->onSSLFail = [this] { getDeviceAppCert(); };
    kavroConnector->onRequestFailed = [this](TkavroRequest *r) { RequestFailed(r); };
    kavroConnector->onRequestSucces = [this](TkavroRequest *r) { RequestSucces(r); };
    kavroConnector->onStatusData = [this](const QString &s) { ProcessStatusData(s); };
    kavroConnector->onAccountUpdate = [this](TkavroSettings *a, const TAccountUpdate &u) {
        applyAccountUpdate(a, u);
    };
    // The maker's web API hands out relay tokens and pinned certificates.
    kavroConnector->relayTicket = makeRelayTicketProvider();
    // getNewAppCert writes into the account it is given, so a copy is used and the live account is
    // left alone. An empty result means no certificate was found, and the main-thread handler then
    // keeps the old appcert.
    fetchAppCert = [](const TkavroSettings &account, const std::atomic<bool> &cancel) {
        TkavroSettings copy = account;
        return getNewAppCert(copy, &cancel) ? copy.appcert : QString();
    };
    // The reconnect timer repeats, while the active timer fires once per activation.
    m_reconnectTimer.setInterval(reconnectIntervalMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &TQuib::onReconnectTimer);
    m_activeTimer.setSingleShot(true);
    connect(&m_activeTimer, &QTimer::timeout, this, &TQuib::onActiveTimer);
    // The hook captures this object, which is why the destructor removes it again.
    TkavroRequest::setForgetHook([this](TkavroRequest *r) { RemoveAllRequests(r); });
    IkavroController::setInstance(this);
}

TQuib::~TQuib()
{
    // Teardown order: HTTP calls are cancelled, the certificate worker is told to stop, and the
    // connection is closed before the connector and the request storage are destroyed.
    cancelAllHTTPcalls();
    if (m_certFetchCancel)
        *m_certFetchCancel = true;
    kavroConnector->CloseCon();
    m_connector.reset(); // its workers hold no request and no account
    // The fetch works on a copy and reaches this controller only through a
    // guarded pointer: a worker that has not ended by then is let go, and
    // frees itself when it does.
    if (m_certFetch)
        m_certFetch->wait(QDeadlineTimer(TkavroConnector::kShutdownWaitMs));
    // The alias would point at the connector that was just destroyed.
    kavroConnector = nullptr;
    // The hook is removed before the lists and m_owned are cleared, so no request freed below
    // reaches RemoveAllRequests through it.
    TkavroRequest::setForgetHook(nullptr);
    allrequests.clear();
    allrequestsfree.clear();
    MultiGetRequests.reset();
    m_owned.clear();
    // The instance is cleared only when it is still this object, so a controller registered later
    // keeps its place.
    if (IkavroController::instance() == this)
        IkavroController::setInstance(nullptr);
}

// ---- accounts ----------------------------------------------------------

TkavroSettings *TQuib::activeAccount() const
{
    // Returns null for accountnr -1 or any index past the end, so every caller has to check the
    // result.
    if (data.accountnr < 0 || size_t(data.accountnr) >= data.accounts.size())
        return nullptr;
    return data.accounts[size_t(data.accountnr)].get();
}

TkavroSettingsLoadResult TQuib::loadSettings(const QString &path)
{
    // The path is remembered so that saveSettings() without arguments writes back to the same
    // file.
    m_settingsPath = path;
    const TkavroSettingsLoadResult r = TkavroSettingsFile::load(path, data);
    // A language the program has not keeps the current one.
    if (!data.language.isEmpty() && kavro::loadLanguage(data.language))
        kavro::setCurrentLanguage(data.language);
    else
        kavro::loadLanguage(kavro::currentLanguage());
    Lang = kavro::currentLanguage();
    // The loader asked for the file to be rewritten, so it is saved back at once to the same path.
    if (r.needsSave)
        saveSettings(path);
    return r;
}

bool TQuib::saveSettings(const QString &path)
{
    m_settingsPath = path;
    // The language in use at save time is written, not the one that was loaded.
    data.language = kavro::currentLanguage();
    QString error;
    // On failure the user sees a generic warning and the caller gets false. The path stays
    // remembered either way.
    if (!TkavroSettingsFile::save(path, data, &error)) {
        kavro::showWarning(QStringLiteral("Error writing settings to file."));
        return false;
    }
    return true;
}

bool TQuib::saveSettings()
{
    // Before any load or save, the default file in the data folder is used.
    return saveSettings(m_settingsPath.isEmpty()
                            ? kavro::dataFilePath(QLatin1String(TkavroSettingsFile::kFileName))
                            : m_settingsPath);
}

bool TQuib::hasAccount(const TkavroSettings *account) const
{
    // Compares pointers only. Callers use this to drop events for an account that was removed or
    // replaced after a connection captured it.
    return std::any_of(data.accounts.begin(), data.accounts.end(),
                       [account](const auto &a) { return a.get() == account; });
}

void TQuib::applyAccountUpdate(TkavroSettings *account, const TAccountUpdate &update)
{
    // Only an account that still exists takes the change.
    if (!hasAccount(account))
        return;
    switch (update.kind) {
    case TAccountUpdate::Kind::AppToken:
        // The file is written only when the token actually changed.
        if (account->AppToken != update.text) {
            account->AppToken = update.text;
            saveSettings();
        }
        break;
    case TAccountUpdate::Kind::AdoptCertificate:
        // Adopting a certificate resets manMVC to -1 and persists both fields.
        account->appcert = update.text;
        account->manMVC = -1;
        saveSettings();
        break;
    case TAccountUpdate::Kind::ValidationCode:
        account->MVC = update.number;
        // Remembers the account so the next getDeviceAppCert acts on it rather than on the active
        // account.
        m_certAccount = account;
        break;
    case TAccountUpdate::Kind::NeedNewPin:
        // The rejected handshake itself leads to getDeviceAppCert.
        m_certAccount = account;
        break;
    }
}

// ---- lifecycle and connection -------------------------------------------

void TQuib::setActive(bool a)
{
    // Repeated calls with the same value do not restart the timers.
    if (a == active)
        return;
    active = a;
    if (!a) {
        m_reconnectTimer.stop();
        return;
    }
    // On activation the warning flags are cleared, and justActive makes WarningNR stay silent
    // until m_activeTimer fires activeDelayMs later (2000 by default). Errors from the first
    // reconnect attempts are therefore not shown.
    ResetWarnings();
    justActive = true;
    m_activeTimer.start(activeDelayMs);
    m_reconnectTimer.start(reconnectIntervalMs);
}

void TQuib::onActiveTimer()
{
    // Ends the quiet period and refreshes the layout's values.
    justActive = false;
    if (layout)
        layout->RefreshValues();
}

void TQuib::onReconnectTimer()
{
    // No reconnect is attempted while the settings or style dialog is open, when there is no
    // account or host, or while an attempt is already under way or connected.
    if (shell.settingsOrStyleDialogOpen && shell.settingsOrStyleDialogOpen())
        return;
    const TkavroSettings *a = activeAccount();
    if (!a || (a->LocalHost.isEmpty() && a->RemoteHost.isEmpty()))
        return;
    if (!connecting && !connected)
        Reconnect();
}

void TQuib::Reconnect()
{
    TkavroSettings *a = activeAccount();
    // The connector gets the current account even when it is null, and statistics loads start
    // over.
    kavroConnector->settings = a;
    m_statistics->resetLoad();
    setConnectionStatus(2);
    kavro::Log(QStringLiteral("Quib.Reconnect"));
    // Status 2 is set first and then replaced by 1 when there is nothing to connect. For example,
    // an account with a RemoteHost but an empty Password ends at status 1 with the connector
    // disconnected. Demo mode takes the same path.
    if (demo != 0 || !a || (a->LocalHost.isEmpty() && a->RemoteHost.isEmpty()) ||
        a->Username.isEmpty() || a->Password.isEmpty()) {
        setConnectionStatus(1);
        kavroConnector->Disconnect();
        return;
    }
    connecting = true;
    connected = false;
    kavroConnector->Reconnect();
}

void TQuib::Disconnect()
{
    setConnectionStatus(1);
    kavroConnector->Disconnect();
    connecting = false;
    connected = false;
    kavro::Log(QStringLiteral("Quib.Disconnect"));
}

void TQuib::ConnectionFailed(int EN, int SC, const QString &s)
{
    connecting = false;
    connected = false;
    kavro::Log(QStringLiteral("Quib.ConnectionFailed"));
    setConnectionStatus(3);
    if (onLog)
        onLog(s);
    // Worked cases: EN 111 with SC 105 gives warning 15, and EN 111 with an unlisted SC gives
    // none. EN 110 gives warning 22 only for SC 429. Any other EN gives 22 for 429 and 2 for
    // everything else.
    if (EN == 111) {
        switch (SC) {
        case 98:
        case 99:
        case 100:
        case 102:
        case 103:
        case 104:
            WarningNR(12);
            break;
        case 101:
            WarningNR(11);
            break;
        case 105:
            WarningNR(15);
            break;
        case 106:
            WarningNR(14);
            break;
        case 107:
            WarningNR(21);
            break;
        case 429:
            WarningNR(22);
            break;
        default:
            break;
        }
    } else if (EN != 110) {
        WarningNR(SC == 429 ? 22 : 2);
    } else if (SC == 429) {
        WarningNR(22);
    }
}

void TQuib::ConnectionSucces(int SC, const QString &s)
{
    connecting = false;
    connected = true;
    kavro::Log(QStringLiteral("Quib.ConnectionSucces"));
    setConnectionStatus(4);
    // firstConSucces is cleared on the first success and is never set again here.
    firstConSucces = false;
    if (onLog)
        onLog(s);
    // Status codes 202, 203 and 204 map to warnings 3, 4 and 5. Warning 3 asks whether to reload
    // the profile.
    if (SC == 202)
        WarningNR(3);
    else if (SC == 203)
        WarningNR(4);
    else if (SC == 204)
        WarningNR(5);
}

void TQuib::ConnectionDisconnect(const QString &s)
{
    connecting = false;
    connected = false;
    kavro::Log(QStringLiteral("Quib.ConnectionDisconnect"));
    setConnectionStatus(3);
    if (onLog)
        onLog(s);
}

void TQuib::ProcessStatusData(const QString &S)
{
    // The live feed is dropped in demo mode, and ProcessStatusDataDemo drops the demo feed
    // otherwise, so the layout only gets data from one source at a time.
    if (demo != 0)
        return;
    if (onStatusText)
        onStatusText(S);
    if (layout)
        layout->processStatusData(S);
}

void TQuib::ProcessStatusDataDemo(const QString &S)
{
    if (demo == 0)
        return;
    if (onStatusText)
        onStatusText(S);
    if (layout)
        layout->processStatusData(S);
}

void TQuib::setConnectionStatus(int newStatus)
{
    // Every call is logged, but the shell is told only on a change. In demo mode the shell is
    // always shown 4.
    kavro::Log(QStringLiteral("Quib.setConnectionStatus %1").arg(newStatus));
    if (newStatus != currentStatus) {
        currentStatus = newStatus;
        // When the status becomes 4 and a layout with pages exists, the visible page components
        // are reset.
        if (newStatus == 4 && layout && layout->hasPages())
            resetVisiblePageComponents();
        if (shell.connectionStatusChanged)
            shell.connectionStatusChanged(demo != 0 ? 4 : newStatus);
    }
    // Runs on every call, including calls that do not change the status.
    getSerialNumber();
}

void TQuib::updateStatusIcon()
{
    if (shell.connectionStatusChanged)
        shell.connectionStatusChanged(demo != 0 ? 4 : currentStatus);
}

void TQuib::getSerialNumber()
{
    const TkavroSettings *a = activeAccount();
    // The serial number is fetched once, only while connected, with no sender to answer.
    if (a && a->SN.isEmpty() && connected)
        getFirmwareInfo(nullptr);
}

// ---- warnings -------------------------------------------------------------

void TQuib::ResetWarnings()
{
    // With the flags cleared, each warning can be shown once more. With lastCertLoad at zero,
    // getDeviceAppCert may fetch again at once.
    OtherWarning = OtherWarning2 = OtherWarning3 = OtherWarning4 = OtherWarning5 = OtherWarning6 =
        false;
    UPSKStatusWarning = UPSKStatusWarning3 = false;
    lastCertLoad = 0;
}

void TQuib::WarningNR(int i, bool alwaysshow)
{
    // Nothing is shown or recorded while justActive is set.
    if (justActive)
        return;
    const TkavroSettings *a = activeAccount();
    // For warnings 1 and 2, a password of five characters or fewer replaces the message.
    const bool shortPassword = a && a->Password.size() <= 5;
    bool *flag = nullptr;
    QString text;
    // Several numbers share a flag. Warnings 2, 6, 7, 8 and 9 all use OtherWarning, so once 2 is
    // shown, 7 stays silent until ResetWarnings unless alwaysshow is set. Number 10 has no flag
    // and shows every time, and unknown numbers return without effect.
    switch (i) {
    case 1:
        flag = &UPSKStatusWarning;
        text = shortPassword ? QStringLiteral("Password too short.")
                             : QStringLiteral("Username, password or shared key are not valid.");
        break;
    case 2:
        flag = &OtherWarning;
        text = shortPassword ? QStringLiteral("Password too short.")
                             : QStringLiteral("Could not succesfully connect to the device.");
        break;
    case 3:
        flag = &OtherWarning2;
        break;
    case 4:
        flag = &OtherWarning3;
        text = QStringLiteral("There was no KNX connection. Check your device.");
        break;
    case 5:
        flag = &OtherWarning4;
        text = QStringLiteral("There was no enOcean connection. Check your device.");
        break;
    case 6:
        flag = &OtherWarning;
        text = QStringLiteral(
            "This profile was not selected for a device, please check this in the configuration.");
        break;
    case 7:
        flag = &OtherWarning;
        text = QStringLiteral("The request was not complete, check the settings.");
        break;
    case 8:
        flag = &OtherWarning;
        text = QStringLiteral("Error enabling remote access");
        break;
    case 9:
        flag = &OtherWarning;
        text = QStringLiteral("Error disabling remote access");
        break;
    case 10:
        text = QStringLiteral("This user is not authorized for this operation.");
        break;
    case 11:
        flag = &OtherWarning5;
        text = QStringLiteral("kavro Connect Service: Could not find your kavro.");
        break;
    case 12:
        flag = &OtherWarning5;
        text =
            QStringLiteral("kavro Connect Service: Could not get token, please try again later.");
        break;
    case 14:
        flag = &OtherWarning5;
        text = QStringLiteral("kavro Connect Service: Not authorized.");
        break;
    case 15:
        flag = &OtherWarning5;
        text = QStringLiteral("kavro Connect Service: This service is not available for your "
                              "user at this moment. (No subscription)");
        break;
    case 21:
        flag = &OtherWarning5;
        text = QStringLiteral("kavro Connect Service: This service is not available for rhis "
                              "device at this moment (subscription set for other devices).");
        break;
    case 22:
        flag = &UPSKStatusWarning3;
        text = QStringLiteral("BruteForceProtection");
        break;
    case 24:
        flag = &OtherWarning6;
        break;
    default:
        return;
    }
    if (flag && *flag && !alwaysshow)
        return;
    // Warning 3 opens a question, so it waits while another dialog is up unless forced. A warning
    // skipped this way is not recorded and does not set its flag.
    if (i == 3 && !alwaysshow && shell.otherDialogVisible && shell.otherDialogVisible())
        return;
    if (flag)
        *flag = true;
    // Only warnings that actually appear are recorded.
    shownWarnings.append(i);
    if (i == 3) {
        const QString q =
            kavro::translate(
                QStringLiteral("The configuration in your kavro is not the same as in your app.")) +
            QLatin1Char(' ') + kavro::translate(QStringLiteral("Load profile configuration?"));
        // A yes answer shows the loading form and reloads the configuration without a sender.
        if (kavro::askWarning(q)) {
            if (onShowLoadingForm)
                onShowLoadingForm();
            reloadConfigProxy(nullptr);
        }
    } else if (i == 24) {
        // Choosing "Turn off" sends simulation status -2 without a sender.
        if (kavro::askChoice(QStringLiteral("Presence simulation is active."),
                             QStringLiteral("Warning"), QStringLiteral("Turn off"),
                             QStringLiteral("Close")))
            setSimulationStatus(-2, nullptr);
    } else {
        kavro::showWarning(text);
    }
    if (shell.redrawAndBringToFront)
        shell.redrawAndBringToFront();
}

// ---- request bookkeeping ----------------------------------------------------

void TQuib::RemoveAllSenders(QObject *s)
{
    auto clear = [s](TkavroRequest *r) {
        // A null s detaches every request that has a sender, and a non-null s detaches only its
        // own. With doReturn cleared, no answer is delivered to an object that may be gone. The
        // loop covers subrequests and the pending multi-get batch.
        if ((s && r->sender == s) || (!s && r->sender)) {
            r->sender = nullptr;
            r->doReturn = false;
        }
    };
    for (TkavroRequest *r : std::as_const(allrequests)) {
        clear(r);
        if (r->subrequests)
            for (const auto &m : *r->subrequests)
                clear(m.get());
    }
    if (MultiGetRequests)
        for (const auto &m : *MultiGetRequests)
            clear(m.get());
}

void TQuib::RemoveAllRequests(TkavroRequest *s)
{
    // Unlinks every relatedRequest that points at s, including those of subrequests, before s
    // leaves both lists, so no link is left dangling.
    for (TkavroRequest *r : std::as_const(allrequests)) {
        if (r->relatedRequest == s)
            r->relatedRequest = nullptr;
        if (r->subrequests)
            for (const auto &m : *r->subrequests)
                if (m->relatedRequest == s)
                    m->relatedRequest = nullptr;
    }
    allrequests.removeAll(s);
    allrequestsfree.removeAll(s);
}

void TQuib::FreeDelayed(TkavroRequest *s)
{
    // A request already parked is left as it is, and a null one is ignored.
    if (!s || allrequestsfree.contains(s))
        return; // parked at most once
    allrequests.removeAll(s);
    s->onTime = QDateTime::currentDateTime();
    // Detached from its sender, so a late answer reaches nobody.
    s->sender = nullptr;
    s->doReturn = false;
    allrequestsfree.append(s);
    m_parkTimes[s] = nowMs();
    // Each park also frees older parked requests. With parkMs 21000, a request parked at t=0 is
    // freed by a park at t=25000 but kept by one at t=15000.
    freeParked(false);
}

void TQuib::freeParked(bool all)
{
    const qint64 now = nowMs();
    QList<TkavroRequest *> due;
    // Due requests are collected first because the loop below removes from the list being walked.
    // A request with no park time reads 0 and counts as due.
    for (TkavroRequest *r : std::as_const(allrequestsfree))
        if (all || now - m_parkTimes.value(r) >= parkMs)
            due.append(r);
    for (TkavroRequest *r : due) {
        allrequestsfree.removeAll(r);
        m_parkTimes.remove(r);
        // Erasing the owning pointer destroys the request.
        const auto it = std::find_if(m_owned.begin(), m_owned.end(),
                                     [r](const auto &p) { return p.get() == r; });
        if (it != m_owned.end())
            m_owned.erase(it);
    }
}

// ---- account and certificate services ------------------------------------------

void TQuib::checkAccountSettings(const QString &UN, const QString &PW, const QString &SK,
                                 const QString &HT, bool useRLX, QObject *Sender, int tag)
{
    checkAccountSettings(activeAccount(), UN, PW, SK, HT, useRLX, Sender, tag);
}

void TQuib::checkAccountSettings(TkavroSettings *account, const QString &UN, const QString &PW,
                                 const QString &SK, const QString &HT, bool useRLX, QObject *Sender,
                                 int tag)
{
    // A null account, or one no longer in the list, falls back to the active account.
    if (!account || !hasAccount(account))
        account = activeAccount();
    // Clearing lastCertLoad lets a certificate rejected during this check start a fetch without
    // back-off.
    lastCertLoad = 0;
    const auto hp = TkavroSettings::splitHostPort(HT);
    TkavroRequest *r =
        newRequest(QStringLiteral("/iphone/serialget"), 3,
                   {QStringLiteral("username=") + UN, QStringLiteral("password=") + PW,
                    QStringLiteral("sk=") + SK, QStringLiteral("version=3"), QString()},
                   12, true, Sender);
    r->tag = tag;
    // A host that cannot be split fails synchronously with ErrorNr 102 through the normal failure
    // path, so the sender still gets an answer.
    if (!hp) {
        kavroConnector->settings = activeAccount();
        r->ErrorNr = 102;
        RequestFailed(r);
        return;
    }
    // The connection takes its account (relay identity, typed code, where
    // updates go) from the connector when it is made.
    kavroConnector->settings = account;
    kavroConnector->RequestS(r, hp->first, hp->second, useRLX, UN, PW, SK,
                             account ? account->appcert : QString());
    kavroConnector->settings = activeAccount();
}

void TQuib::getDeviceAppCert()
{
    // The certificate was rejected for the account its connection belongs
    // to, which a check of the settings makes another than the active one.
    TkavroSettings *a = hasAccount(m_certAccount) ? m_certAccount : activeAccount();
    m_certAccount = nullptr;
    if (!a)
        return;
    const qint64 now = nowMs();
    const qint64 since = now - lastCertLoad;
    // The prompt of getMVCSync is about the active account; a check of
    // another account asks for its code itself.
    if (a == activeAccount() && a->MVC >= 0 && lastCertLoad != 0 && since > 15000 &&
        since < 900000) {
        getMVCSync();
        return;
    }
    if (lastCertLoad != 0 && since < 900000)
        return;
    // Only one fetch runs at a time.
    if (m_certFetchRunning || !fetchAppCert)
        return;
    lastCertLoad = now;
    m_certFetchRunning = true;
    // The web call runs on a worker so the window never freezes; the result
    // is applied on the main thread to the account it was asked for.
    const TkavroSettings copy = *a;
    auto fetch = fetchAppCert;
    QPointer<TQuib> self(this);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_certFetchCancel = cancel;
    QThread *worker = QThread::create([copy, fetch, self, a, cancel] {
        const QString fingerprint = fetch(copy, *cancel);
        kavro::handoff::mainTarget()->post([self, a, fingerprint] {
            // If the controller was destroyed meanwhile, the result is dropped.
            if (!self)
                return;
            // The running flag is cleared first, so a later rejection can start another fetch.
            self->m_certFetchRunning = false;
            if (self->hasAccount(a)) {
                if (!fingerprint.isEmpty())
                    a->appcert = fingerprint;
                // Settings are saved even when no fingerprint came back. Only the active account
                // reconnects, and onAppCertFetched fires even if the account is gone.
                self->saveSettings();
                if (a == self->activeAccount())
                    self->Reconnect();
            }
            if (self->onAppCertFetched)
                self->onAppCertFetched();
        });
    });
    // The thread deletes itself when it ends, which sets m_certFetch to null.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_certFetch = worker;
    worker->start();
}

void TQuib::getMVCSync()
{
    TkavroSettings *a = activeAccount();
    if (!a)
        return;
    // Without the askValidationCode hook, ok is false and the user only sees the warning.
    const bool ok =
        shell.askValidationCode &&
        shell.askValidationCode(
            kavro::translate(QStringLiteral("Validation code")),
            kavro::translate(QStringLiteral("Found on web interface of device")), a->MVC);
    if (!ok) {
        kavro::showWarning(QStringLiteral("Could not validate device"));
        return;
    }
    // The confirmed code is copied to manMVC before the reconnect uses it.
    a->manMVC = a->MVC;
    Reconnect();
}

// ---- navigation hooks -----------------------------------------------------------

void TQuib::GotoAccount(int i)
{
    if (onGotoAccount)
        onGotoAccount(i);
}

void TQuib::GotoAccount(int i, const QString &pagename)
{
    if (onGotoAccountPage)
        onGotoAccountPage(i, pagename);
}

void TQuib::GotoAccount(const QString &sn, const QString &pagename)
{
    int found = -1;
    // If several accounts share the serial number, the last one wins. With no match, nothing
    // happens.
    for (size_t i = 0; i < data.accounts.size(); ++i)
        if (data.accounts[i]->SN == sn)
            found = int(i);
    if (found >= 0)
        GotoAccount(found, pagename);
}

void TQuib::GotoPageNr(int i)
{
    if (layout)
        layout->showPage(i);
}

void TQuib::UserAction()
{
    if (onUserAction)
        onUserAction();
}

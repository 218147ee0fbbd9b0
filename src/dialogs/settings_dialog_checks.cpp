// The account panel's Apply: the entries are checked and stored, then the
// device is asked on the local and on the remote host with them, and the
// check panel shows the outcome as it arrives.
#include "settings_dialog.h"

#include "account_input.h"
#include "device_protocol.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "peer_verify.h"
#include "pin_panel.h"
#include "pin_prompt.h"
#include "settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <utility>

namespace {
// Oldest device firmware that can use the relay service.
constexpr int kRelayFirmware = 2003109;

// Shown by ChecksDone when the account uses the relay, the remote check failed, the firmware is
// new enough, and only rlxinfoUS of the two user and device flags is set.
const char *const kRelayNotEnabledForDevice =
    "The kavro Connect service is active for your account, but not enabled for this device. "
    "You can change this in your account on the kavro website.";
// The fallback warning in that same branch, used when neither rlxinfoUS nor the pair rlxinfoUS and
// rlxinfoDS applies.
const char *const kRelayNotReachable =
    "Your kavro could not be reached. The kavro Connect service gives a secure connection "
    "from the internet without port forwarding; see the kavro website.";
} // namespace

// ---- Apply and the checks -------------------------------------------------------------------

bool TkavroSettingsDialog::storeAccountPanel(bool *userChanged)
{
    *userChanged = false;
    // Without a selected account Apply stores nothing and stops; *userChanged has already been set
    // to false, so callers never read a stale value.
    if (!m_current)
        return false;
    // The raw texts of the panel are gathered unchanged; validateAccountInput returns them
    // normalised in check.values, with the ports split off the host texts.
    kavro::TAccountInput in;
    in.name = m_accountName->text();
    in.user = m_user->text();
    in.password = m_password->text();
    in.sharedKey = m_sharedKey->text();
    in.localHost = m_ip->text();
    in.remoteHost = m_ipExtern->text();
    in.useRLX = m_rlx->isChecked();
    // Everything is checked before anything is taken into the account.
    const kavro::TAccountCheck check = kavro::validateAccountInput(in);
    if (!check.ok) {
        // The translated error is prefixed with the translated field name and ": " when the check
        // named a field, so the user sees which entry is wrong.
        QString message = kavro::translate(check.error);
        if (!check.field.isEmpty())
            message = kavro::translate(check.field) + QStringLiteral(": ") + message;
        kavro::showWarning(message);
        return false;
    }
    // a is the stored account itself, so the assignments below change it in place. userChanged
    // compares the validated user with the stored one before Username is overwritten.
    TkavroSettings &a = *m_current;
    const kavro::TAccountValues &v = check.values;
    *userChanged = v.user != a.Username;
    a.Accountname = v.name;
    a.Username = v.user;
    a.Password = v.password;
    a.SharedKey = v.sharedKey;
    a.LocalHost = v.localHost;
    a.LocalPort = v.localPort;
    a.RemoteHost = v.remoteHost;
    a.RemotePort = v.remotePort;
    a.useRLX = v.useRLX;
    if (*userChanged) {
        // Another user: what the device and the web API gave the old one goes.
        a.AppToken.clear();
        a.appcert.clear();
        a.profiles.clear();
        a.AlertSinceWhen = 0;
        if (m_quib.localImages)
            m_quib.localImages->ClearImagesOfAccount(m_prevIndex);
        // This flag makes ChecksDone or Button2Click reload the profiles once a check run
        // succeeds.
        m_doprofilesload = true;
    }
    // The panel now matches the account. The host fields are rewritten in the normalised form that
    // formatHostInput gives, with m_donotchange set only while they are written.
    m_changed = false;
    m_IPs1 = kavro::formatHostInput(a.LocalHost, a.LocalPort);
    m_IPs2 = kavro::formatHostInput(a.RemoteHost, a.RemotePort);
    m_donotchange = true;
    m_ip->setText(m_IPs1);
    m_ipExtern->setText(m_IPs2);
    m_donotchange = false;
    // The list row at m_prevIndex shows the new account text, if that row exists.
    if (QListWidgetItem *item = m_settingsLV->item(m_prevIndex))
        item->setText(rowText(a));
    dropCachedValues(&a);
    // The profile list is refilled only when the profiles were cleared above.
    if (*userChanged)
        fillProfileList();
    return true;
}

void TkavroSettingsDialog::ApplyButtonClick()
{
    // While the pin panel is open, Apply belongs to it and no account check starts.
    if (m_pinPanel->isOpen()) {
        m_pinPanel->applyFromDialog();
        return;
    }
    // A second Apply while the check panel is shown is ignored, so only one check run is active at
    // a time.
    if (m_checksOpen)
        return;
    bool userChanged = false;
    if (!storeAccountPanel(&userChanged))
        return;
    // The relay info is reset to its default before it is requested, so ChecksDone reads only the
    // answer that DoneRLXinfo copies for this run. The request and the two checks run side by
    // side.
    m_myRLXinfo = TRLXRect{};
    m_quib.getRLXinfoFromServer(*m_current);
    startChecks();
}

void TkavroSettingsDialog::startChecks()
{
    // Replies still owed to an earlier run are marked stale, so CheckResult swallows them instead
    // of counting them for this run.
    dropStaleChecks();
    TkavroSettings &a = *m_current;
    // The account and its credentials are taken now, and every check and rerun in this run sends
    // these values.
    m_checkAccount = m_current;
    m_checkUser = a.Username;
    m_checkPassword = a.Password;
    m_checkSharedKey = a.SharedKey;
    m_codeRefused = false;
    m_codeQueue.clear();
    // A result of -1 means pending, 1 success, -2 failed and -3 rejected with 401. twice allows
    // one rerun once a pin exists, and the other flags limit the code prompt to one per check.
    for (CheckState &c : m_checks) {
        c.result = -1;
        c.twice = true;
        c.waitingForPin = false;
        c.askedCode = false;
        c.usedTypedCode = false;
    }
    // Check 0 is the local host and never goes over the relay. Check 1 is the remote host and uses
    // the relay as the account says.
    m_checks[0].host = kavro::formatHostInput(a.LocalHost, a.LocalPort);
    m_checks[0].rlx = false;
    m_checks[1].host = kavro::formatHostInput(a.RemoteHost, a.RemotePort);
    m_checks[1].rlx = a.useRLX;
    m_label15->clear();
    m_label16->clear();
    m_label17->clear();
    m_button2OK = false;
    m_button2->setText(uiText("Cancel"));
    m_checkNote->hide();
    m_busy->show();
    // A timer left from the previous run is stopped so it cannot close the new panel. The panel is
    // shown before both checks start.
    m_checktimer.stop();
    m_checksOpen = true;
    m_checkPanel->showOver();
    startCheck(0);
    startCheck(1);
}

void TkavroSettingsDialog::startCheck(int i)
{
    CheckState &c = m_checks[size_t(i)];
    // If the account was removed in the meantime, the check fails at once and the outcome is
    // shown.
    if (!m_quib.hasAccount(m_checkAccount)) {
        failCheck(i);
        return;
    }
    // outstanding counts the requests sent, so dropStaleChecks knows how many later replies to
    // skip. The tag tells CheckResult which host the reply is for.
    c.result = -1;
    ++c.outstanding;
    m_quib.checkAccountSettings(m_checkAccount, m_checkUser, m_checkPassword, m_checkSharedKey,
                                c.host, c.rlx, this, i == 0 ? kLocalCheckTag : kRemoteCheckTag);
}

void TkavroSettingsDialog::CheckResult(int status, int tag, const QString &)
{
    // Tags other than the two check tags do not belong to this panel.
    const int i = tag == kLocalCheckTag ? 0 : tag == kRemoteCheckTag ? 1 : -1;
    if (i < 0)
        return;
    CheckState &c = m_checks[size_t(i)];
    // Every reply for the tag lowers outstanding, stale ones included.
    if (c.outstanding > 0)
        --c.outstanding;
    // The first c.stale replies are dropped. For example, if one request was owed when the panel
    // was cancelled, stale is 1 and the next reply for that host is skipped.
    if (c.stale > 0) {
        --c.stale;
        return;
    }
    // A check is settled only once per attempt; startCheck resets result to -1 for a rerun.
    if (!m_checksOpen || c.result != -1)
        return;
    // Status 88 can lead to a rerun or a code prompt instead of a result.
    if (status == 88) {
        on88(i);
        return;
    }
    // Any status from 200 to 298 counts as success. One success turns the button into OK and
    // starts the success timer, even while the other check is still pending.
    if (status >= 200 && status <= 298) {
        c.result = 1;
        m_label15->setText(uiText("OK"));
        (i == 0 ? m_label16 : m_label17)->setText(uiText("OK"));
        m_button2OK = true;
        m_button2->setText(uiText("OK"));
        m_checktimer.start(checkDoneAfterSuccessMs);
    } else {
        // A 401 is kept apart as -3. Every other status is a plain failure.
        c.result = status == 401 ? -3 : -2;
    }
    showCheckOutcome();
}

void TkavroSettingsDialog::on88(int i)
{
    // A certificate fetch the rejection started decides first.
    if (m_quib.appCertFetchRunning()) {
        // The check stays pending with waitingForPin set. handle88 is not called from here.
        m_checks[size_t(i)].waitingForPin = true;
        return;
    }
    handle88(i);
}

void TkavroSettingsDialog::handle88(int i, bool mayAsk)
{
    CheckState &c = m_checks[size_t(i)];
    TkavroSettings *a = m_checkAccount;
    // The checks are repeated because a queued call may arrive after the panel closed or after the
    // check was settled.
    if (!m_checksOpen || c.result != -1)
        return;
    if (!m_quib.hasAccount(a)) {
        failCheck(i);
        return;
    }
    // With a pin (perhaps just fetched) the check runs once more.
    if (a->appcert.size() >= 3 && c.twice) {
        // Clearing twice lets this branch rerun the check only once per run, so a second 88 goes
        // on to the code handling below.
        c.twice = false;
        startCheck(i);
        return;
    }
    // A code typed for the other host's check, or a certificate that check
    // adopted meanwhile, is for this device's certificate too.
    const bool pinnedNow =
        a->MVC >= 0 && a->appcert.size() >= 3 &&
        kavro::proto::validationCode(kavro::normalizeFingerprint(a->appcert)) == a->MVC;
    // The check reruns once with a pinned certificate or a typed code that matches, and
    // usedTypedCode marks that this chance was used.
    if ((pinnedNow || (a->manMVC >= 0 && a->manMVC == a->MVC)) && !c.usedTypedCode) {
        c.usedTypedCode = true;
        startCheck(i);
        return;
    }
    // After a code was already asked for this check, or the user refused a code on either check,
    // another 88 fails the check instead of prompting again.
    if (c.askedCode || m_codeRefused) {
        failCheck(i);
        return;
    }
    // The queued call below comes back here with mayAsk true, after the state checks at the top
    // have run again.
    if (mayAsk) {
        askValidationCode(i);
        return;
    }
    // The prompt waits for the user: it runs after the controller's report
    // has returned, not inside it.
    QMetaObject::invokeMethod(
        this, [this, i] { handle88(i, true); }, Qt::QueuedConnection);
}

void TkavroSettingsDialog::askValidationCode(int i)
{
    // Only one prompt is shown at a time. The other check's request is queued once and handled
    // after this prompt closes.
    if (m_askingCode) {
        if (!m_codeQueue.contains(i))
            m_codeQueue.append(i);
        return;
    }
    CheckState &c = m_checks[size_t(i)];
    TkavroSettings *a = m_checkAccount;
    // askedCode is set before prompting, so a later 88 for this check fails at the askedCode check
    // in handle88.
    c.askedCode = true;
    // The code of the certificate this device presented in the failed check.
    const int presented = a->MVC;
    // Without a presented code there is nothing to confirm, so the check fails.
    if (presented < 0) {
        failCheck(i);
        return;
    }
    QPointer<TkavroSettingsDialog> self(this);
    m_askingCode = true;
    const kavro::CodeAnswer answer = kavro::askForCode(
        QStringLiteral("Validation code"), QStringLiteral("Found on web interface of device"),
        QString::number(presented));
    // The prompt waits for the user; if the dialog was destroyed meanwhile, the QPointer is null
    // and nothing here touches members.
    if (!self)
        return;
    m_askingCode = false;
    // The queue is taken before the early return, so entries for a run that ended are dropped and
    // do not survive into the next run.
    const QList<int> queued = std::exchange(m_codeQueue, {});
    // The answer is dropped if the panel closed, a new run started for another account, or the
    // account was removed while the prompt was open.
    if (!m_checksOpen || a != m_checkAccount || !m_quib.hasAccount(a))
        return;
    if (answer == kavro::CodeAnswer::Confirmed) {
        // The next handshake adopts the certificate whose code this is.
        a->manMVC = presented;
        // usedTypedCode stops the matching-code branch in handle88 from rerunning this check a
        // second time.
        c.usedTypedCode = true;
        startCheck(i);
    } else {
        // m_codeRefused makes the other check fail too instead of prompting again. A Wrong answer
        // also shows a warning.
        m_codeRefused = true;
        if (answer == kavro::CodeAnswer::Wrong)
            kavro::showWarning(QStringLiteral("Could not validate device"));
        failCheck(i);
    }
    // Queued checks go through handle88 again. They now find the typed code matching or
    // m_codeRefused set.
    for (int j : queued)
        handle88(j, true);
}

void TkavroSettingsDialog::failCheck(int i)
{
    // A forced failure always shows Failed on its host label.
    m_checks[size_t(i)].result = -2;
    showCheckOutcome();
}

void TkavroSettingsDialog::showCheckOutcome()
{
    const int r1 = m_checks[0].result;
    const int r2 = m_checks[1].result;
    // Nothing is shown until both checks are settled.
    if (r1 == -1 || r2 == -1)
        return;
    m_busy->hide();
    // Either success makes the button OK. A 401 sets the first label to Failed only when neither
    // check succeeded.
    if (r1 == 1 || r2 == 1) {
        m_button2OK = true;
        m_button2->setText(uiText("OK"));
    } else if (r1 == -3 || r2 == -3) {
        m_label15->setText(uiText("Failed"));
    }
    // A host label reads Failed only for -2, so both 1 and -3 show OK there.
    m_label16->setText(uiText(r1 == -2 ? "Failed" : "OK"));
    m_label17->setText(uiText(r2 == -2 ? "Failed" : "OK"));
    // A timer already running, such as the success delay, is kept; otherwise the all-done delay
    // starts.
    if (!m_checktimer.isActive())
        m_checktimer.start(checkDoneAfterAllMs);
}

void TkavroSettingsDialog::dropStaleChecks()
{
    for (CheckState &c : m_checks) {
        // Exactly the number of requests still owed is marked to be ignored, and any pending pin
        // wait or code request is forgotten.
        c.stale = c.outstanding;
        c.waitingForPin = false;
    }
    m_codeQueue.clear();
}

void TkavroSettingsDialog::closeCheckPanel()
{
    // m_checksOpen goes false first, so replies and queued calls arriving later are ignored. The
    // relay recheck timer is stopped as well.
    m_checksOpen = false;
    m_checktimer.stop();
    m_relayRecheck.stop();
    m_checkPanel->hide();
    dropStaleChecks();
}

void TkavroSettingsDialog::ChecksDone()
{
    // This runs once per opened panel, because closeCheckPanel clears the flag.
    if (!m_checksOpen)
        return;
    // success means either host answered; remoteOK looks at the remote check alone.
    const bool success = m_checks[0].result == 1 || m_checks[1].result == 1;
    const bool remoteOK = m_checks[1].result == 1;
    closeCheckPanel();
    // A removed account yields null, which skips the relay advice.
    TkavroSettings *a = m_quib.hasAccount(m_checkAccount) ? m_checkAccount : nullptr;
    const TRLXRect &x = m_myRLXinfo;
    // Relay advice is given only once DoneRLXinfo has stored an answer for this run.
    if (a && x.rlxinfodone) {
        if (x.rlxinfoUS && x.rlxinfoDS && x.rlxinfoDE && !a->useRLX) {
            // The relay is there for this user and device: use it and check again.
            if (a != m_current)
                return;
            m_label15->clear();
            m_label16->clear();
            m_label17->clear();
            m_checkNote->setText(uiText("Enabling RLX and rechecking connection."));
            m_checkNote->show();
            m_busy->show();
            m_button2OK = false;
            m_button2->setText(uiText("Cancel"));
            m_checkPanel->showOver();
            m_relayRecheck.start(relayRecheckDelayMs);
            return;
        }
        // The account uses the relay and the relay answered, but the remote check failed. One
        // warning is picked: a firmware number below kRelayFirmware warns about firmware, both
        // rlxinfoUS and rlxinfoDS offer to alert the device, rlxinfoUS alone or neither shows one
        // of the two texts above.
        if (a->useRLX && x.rlxinfosuccess && !remoteOK) {
            if (x.rlxinfoDV < kRelayFirmware) {
                kavro::showWarning(
                    QStringLiteral("Firmware of your device is to old to use the RLX, no "
                                   "connection could be made at this moment. If you would like "
                                   "to use the RLX, please update your firmware."));
            } else if (x.rlxinfoUS && x.rlxinfoDS) {
                if (kavro::askWarning(QStringLiteral(
                        "RLX active, but device is not connected, do you want us to try to alert "
                        "the device to use the RLX?"))) {
                    m_quib.tryEnableRLX();
                    kavro::showWarning(
                        QStringLiteral("Device is requested to enable RLX, this could take some "
                                       "time, in most cases within a hour."));
                }
            } else if (x.rlxinfoUS) {
                kavro::showWarning(QString::fromUtf8(kRelayNotEnabledForDevice));
            } else {
                kavro::showWarning(QString::fromUtf8(kRelayNotReachable));
            }
            // This returns before the profile reload, so no profiles load after this advice.
            return;
        }
    }
    // Profiles reload once after a success, and only when a user change or an earlier step asked
    // for it.
    if (success && m_doprofilesload) {
        m_doprofilesload = false;
        refreshProfiles(false);
    }
}

void TkavroSettingsDialog::Button2Click()
{
    if (!m_checksOpen || !m_button2OK) {
        // Cancel: the checks still under way are forgotten.
        closeCheckPanel();
        // The relay note is hidden as well, in case ChecksDone showed it.
        m_checkNote->hide();
        return;
    }
    // Comparing the flag before and after ChecksDone tells whether ChecksDone already started the
    // refresh.
    const bool loadBefore = m_doprofilesload;
    ChecksDone();
    // A success shows the device's profiles, unless that already started.
    const bool refreshed = loadBefore && !m_doprofilesload;
    // Otherwise the profiles are refreshed here, unless ChecksDone reopened the panel for a relay
    // recheck or another account is now selected.
    if (!refreshed && !m_checkPanel->isOpen() && m_quib.hasAccount(m_checkAccount) &&
        m_checkAccount == m_current)
        refreshProfiles(false);
}

void TkavroSettingsDialog::DoneRLXinfo()
{
    // This holds a copy of the controller's relay info, which ChecksDone reads when the panel
    // closes.
    m_myRLXinfo = m_quib.rlxInfo;
}

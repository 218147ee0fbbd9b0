/*
 * Builds and drives the settings form that the main window shows: a scrolled grid with the account
 * list, the selected account's fields, the device's profile list and the general window options,
 * plus a check panel and a PIN panel laid over it. The dialog edits the controller's account list
 * in place and keeps raw pointers into it (m_current, m_openedAccount, m_checkAccount,
 * m_profilesAccount), so removing an account clears each of those that referred to it. Init must
 * run on every show. It chains the dialog's hooks in front of the controller's callbacks, and
 * finish removes them again before it emits finished with the result. updateChanged compares the
 * fields with the stored account, and confirmLeave asks the user before any step that would drop
 * those edits.
 */
#include "settings_dialog.h"

#include "account_input.h"
#include "app_config.h"
#include "device_search.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "pin_panel.h"
#include "profile_list.h"
#include "settings.h"
#include "status_cache.h"
#include "task_delayed.h"
#include "text_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace {
// Longest text an account edit takes; the check on Apply refuses anything
// above kMaxAccountFieldLength, so a long paste is never stored cut short.
constexpr int kEditMaxLength = 1024;
// Length cap for the device-name edit. That edit is built outside the edit helper, so it does not
// get kEditMaxLength.
constexpr int kDeviceNameMaxLength = 253;
// Returns an empty label whose font is a bold copy of its default font. Callers set the text later
// in initLanguage, so a language switch can refresh it.
QLabel *titleLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
} // namespace

// Converts the UTF-8 key to a QString and returns its translation. Every visible caption goes
// through here, which is why initLanguage can simply run again after a language change.
QString TkavroSettingsDialog::uiText(const char *key)
{
    return kavro::translate(QString::fromUtf8(key));
}

// The form is built before the timers are wired. initLanguage runs last because it needs every
// label and the PIN panel to exist.
TkavroSettingsDialog::TkavroSettingsDialog(TQuib &quib, QWidget *parent)
    : QWidget(parent), m_quib(quib)
{
    setObjectName(QStringLiteral("settingsForm"));
    buildForm();
    m_checktimer.setSingleShot(true);
    connect(&m_checktimer, &QTimer::timeout, this, &TkavroSettingsDialog::ChecksDone);
    m_relayRecheck.setSingleShot(true);
    // When the recheck delay runs out, the check panel is hidden. Only if the account under check
    // is still the one shown is the relay box ticked and Apply run again; a null m_current or a
    // different account stops here, so this never writes into another account.
    connect(&m_relayRecheck, &QTimer::timeout, this, [this] {
        m_checkPanel->hide();
        if (!m_current || m_current != m_checkAccount)
            return;
        m_rlx->setChecked(true);
        ApplyButtonClick();
    });
    initLanguage();
}

// Puts the controller's earlier callbacks back and removes this dialog from the controller's
// senders, because the controller outlives the dialog.
TkavroSettingsDialog::~TkavroSettingsDialog()
{
    removeHooks();
    m_quib.RemoveAllSenders(this);
}

// Preferred size only; when the window is smaller, the scroll area around the content takes up the
// difference.
QSize TkavroSettingsDialog::sizeHint() const
{
    return {760, 560};
}

// ---- the form -----------------------------------------------------------------

void TkavroSettingsDialog::buildForm()
{
    // The scroll area holds the grid. The close buttons are added below it, outside the scroll, so
    // OK and Cancel stay visible however the content scrolls.
    auto *outer = new QVBoxLayout(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    m_scroll->setWidget(content);
    auto *grid = new QGridLayout(content);

    // Small factories that give each control an object name; the edit factory also caps the length
    // and wires change tracking.
    auto button = [](QWidget *parent, const char *name) {
        auto *b = new QPushButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    // textEdited fires only on user typing, not on setText, so loadAccount filling the fields does
    // not mark the account as changed.
    auto edit = [this](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(kEditMaxLength);
        connect(e, &QLineEdit::textEdited, this, &TkavroSettingsDialog::updateChanged);
        // Enter moves on to the next control.
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        return e;
    };
    auto check = [](QWidget *parent, const char *name) {
        auto *c = new QCheckBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    // Accounts.
    auto *accounts = new QVBoxLayout;
    m_accountTitle = titleLabel(content);
    accounts->addWidget(m_accountTitle);
    m_settingsLV = new QListWidget(content);
    m_settingsLV->setObjectName(QStringLiteral("settingsLV"));
    accounts->addWidget(m_settingsLV, 1);
    auto *listButtons = new QHBoxLayout;
    m_up = button(content, "UpButton");
    m_down = button(content, "DownButton");
    m_plus = button(content, "PlusButton");
    m_min = button(content, "MinButton");
    for (QPushButton *b : {m_up, m_down, m_plus, m_min})
        listButtons->addWidget(b);
    accounts->addLayout(listButtons);
    grid->addLayout(accounts, 0, 0);

    // The account.
    auto *panel = new QVBoxLayout;
    auto *form = new QFormLayout;
    m_accountName = edit(content, "AccountNameEdit");
    m_user = edit(content, "UsernameEdit");
    m_password = edit(content, "PasswordEdit");
    m_password->setEchoMode(QLineEdit::Password);
    // The password is masked and kept out of predictive input. The shared key below is shown in
    // clear only while it is being edited.
    m_password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_ip = edit(content, "IPEdit");
    m_ipExtern = edit(content, "IPExternEdit");
    m_sharedKey = edit(content, "SharedKeyEdit");
    m_sharedKey->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    m_rlx = check(content, "RLXCB");
    // toggled also fires on setChecked, so loadAccount wraps its own setChecked in m_donotchange
    // to keep this from counting as a user edit.
    connect(m_rlx, &QCheckBox::toggled, this, &TkavroSettingsDialog::updateChanged);
    m_accountNameLabel = new QLabel(content);
    m_userLabel = new QLabel(content);
    m_passwordLabel = new QLabel(content);
    m_ipLabel = new QLabel(content);
    m_ipExternLabel = new QLabel(content);
    m_sharedKeyLabel = new QLabel(content);
    m_rlxLabel = new QLabel(content);
    form->addRow(m_accountNameLabel, m_accountName);
    form->addRow(m_userLabel, m_user);
    form->addRow(m_passwordLabel, m_password);
    form->addRow(m_ipLabel, m_ip);
    form->addRow(m_ipExternLabel, m_ipExtern);
    form->addRow(m_sharedKeyLabel, m_sharedKey);
    form->addRow(m_rlxLabel, m_rlx);
    // Sets each label's buddy to the field in the same row. This relies on addRow storing the
    // label and then its field, so the item after the label is that field. The relay label is left
    // out.
    for (QLabel *l : {m_accountNameLabel, m_userLabel, m_passwordLabel, m_ipLabel, m_ipExternLabel,
                      m_sharedKeyLabel})
        l->setBuddy(form->itemAt(form->indexOf(l) + 1)->widget());
    panel->addLayout(form);
    auto *accountButtons = new QHBoxLayout;
    m_pinButton = button(content, "PINButton");
    m_apply = button(content, "ApplyButton");
    accountButtons->addWidget(m_pinButton);
    accountButtons->addStretch(1);
    accountButtons->addWidget(m_apply);
    panel->addLayout(accountButtons);
    grid->addLayout(panel, 0, 1);

    // Profiles of the device.
    auto *profiles = new QVBoxLayout;
    m_profilesTitle = titleLabel(content);
    profiles->addWidget(m_profilesTitle);
    m_profilesLV = new QListWidget(content);
    m_profilesLV->setObjectName(QStringLiteral("ProfilesLV"));
    profiles->addWidget(m_profilesLV, 1);
    m_profilesLoading = new QLabel(content);
    m_profilesLoading->setObjectName(QStringLiteral("ProfilesLoading"));
    m_profilesLoading->hide();
    profiles->addWidget(m_profilesLoading);
    auto *profileButtons = new QHBoxLayout;
    m_refreshProfiles = button(content, "Button1");
    m_loadProfile = button(content, "LoadProfileButton");
    profileButtons->addWidget(m_refreshProfiles);
    profileButtons->addWidget(m_loadProfile);
    profiles->addLayout(profileButtons);
    grid->addLayout(profiles, 1, 0);

    // Window and client options.
    auto *general = new QVBoxLayout;
    m_generalTitle = titleLabel(content);
    general->addWidget(m_generalTitle);
    m_fsButtons = check(content, "FSButtonsCB");
    m_snap = check(content, "SnapCB");
    m_autoHide = check(content, "AutoHideCB");
    m_graphicsFix = check(content, "GraphicsFixCB");
    m_notifications = check(content, "NotificationsCB");
    m_keepInTray = check(content, "KeepInTrayCB");
    for (QCheckBox *c :
         {m_fsButtons, m_snap, m_autoHide, m_graphicsFix, m_notifications, m_keepInTray})
        general->addWidget(c);
    // Typing in the device name does not touch m_changed; OKClick alone reads this field.
    auto *generalForm = new QFormLayout;
    m_deviceNameLabel = new QLabel(content);
    m_deviceName = new QLineEdit(content);
    m_deviceName->setObjectName(QStringLiteral("DeviceNameEdit"));
    m_deviceName->setMaxLength(kDeviceNameMaxLength);
    m_deviceNameLabel->setBuddy(m_deviceName);
    m_langLabel = new QLabel(content);
    m_lang = new QComboBox(content);
    m_lang->setObjectName(QStringLiteral("LangCB"));
    m_langLabel->setBuddy(m_lang);
    generalForm->addRow(m_deviceNameLabel, m_deviceName);
    generalForm->addRow(m_langLabel, m_lang);
    general->addLayout(generalForm);
    general->addStretch(1);
    grid->addLayout(general, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    outer->addWidget(m_scroll, 1);
    auto *closeButtons = new QHBoxLayout;
    closeButtons->addStretch(1);
    m_cancel = button(this, "CancelButton");
    m_ok = button(this, "OK");
    closeButtons->addWidget(m_cancel);
    closeButtons->addWidget(m_ok);
    outer->addLayout(closeButtons);

    // The check panel, over the whole form while the checks run.
    m_checkPanel = new TkavroPopupVeil(this);
    m_checkPanel->setObjectName(QStringLiteral("PopupPanel"));
    m_checkPanel->panel()->setMinimumWidth(320);
    m_checkTitle = titleLabel(m_checkPanel->panel());
    m_checkPanel->panelLayout()->addWidget(m_checkTitle);
    auto *results = new QGridLayout;
    m_credentialsCaption = new QLabel(m_checkPanel->panel());
    m_localCaption = new QLabel(m_checkPanel->panel());
    m_remoteCaption = new QLabel(m_checkPanel->panel());
    m_label15 = new QLabel(m_checkPanel->panel());
    m_label15->setObjectName(QStringLiteral("Label15"));
    m_label16 = new QLabel(m_checkPanel->panel());
    m_label16->setObjectName(QStringLiteral("Label16"));
    m_label17 = new QLabel(m_checkPanel->panel());
    m_label17->setObjectName(QStringLiteral("Label17"));
    // Rows 0 to 2 pair the credentials, local and remote captions with m_label15, m_label16 and
    // m_label17.
    results->addWidget(m_credentialsCaption, 0, 0);
    results->addWidget(m_label15, 0, 1);
    results->addWidget(m_localCaption, 1, 0);
    results->addWidget(m_label16, 1, 1);
    results->addWidget(m_remoteCaption, 2, 0);
    results->addWidget(m_label17, 2, 1);
    results->setColumnMinimumWidth(1, 80);
    m_checkPanel->panelLayout()->addLayout(results);
    m_checkNote = new QLabel(m_checkPanel->panel());
    m_checkNote->setWordWrap(true);
    m_checkNote->hide();
    m_checkPanel->panelLayout()->addWidget(m_checkNote);
    m_busy = new QProgressBar(m_checkPanel->panel());
    m_busy->setObjectName(QStringLiteral("Accountchecking"));
    // A range of 0..0 makes QProgressBar show an indeterminate busy indicator instead of a
    // percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_checkPanel->panelLayout()->addWidget(m_busy);
    m_button2 = button(m_checkPanel->panel(), "Button2");
    m_checkPanel->panelLayout()->addWidget(m_button2, 0, Qt::AlignRight);

    m_pinPanel = new TkavroPinPanel(m_quib, this);

    connect(m_settingsLV, &QListWidget::currentRowChanged, this,
            &TkavroSettingsDialog::settingsLVChange);
    connect(m_up, &QPushButton::clicked, this, &TkavroSettingsDialog::UpButtonClick);
    connect(m_down, &QPushButton::clicked, this, &TkavroSettingsDialog::DownButtonClick);
    connect(m_plus, &QPushButton::clicked, this, &TkavroSettingsDialog::PlusButtonClick);
    connect(m_min, &QPushButton::clicked, this, &TkavroSettingsDialog::MinButtonClick);
    connect(m_apply, &QPushButton::clicked, this, &TkavroSettingsDialog::ApplyButtonClick);
    connect(m_pinButton, &QPushButton::clicked, m_pinPanel, &TkavroPinPanel::open);
    connect(m_refreshProfiles, &QPushButton::clicked, this,
            &TkavroSettingsDialog::RefreshProfilesClick);
    connect(m_loadProfile, &QPushButton::clicked, this, &TkavroSettingsDialog::LoadButtonClick);
    // A user's choice in the profile list sets m_profilechanged, so OK offers to load that
    // profile, and drops the cached values of the current account. Refills and an empty selection
    // are ignored.
    connect(m_profilesLV, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_lvupdating || row < 0)
            return;
        m_profilechanged = true;
        dropCachedValues(m_current);
    });
    connect(m_snap, &QCheckBox::toggled, this, &TkavroSettingsDialog::onSnapToggled);
    // currentIndexChanged also fires while initLanguage clears and refills the combo box;
    // m_initlang makes onLanguageChosen ignore those calls.
    connect(m_lang, &QComboBox::currentIndexChanged, this, &TkavroSettingsDialog::onLanguageChosen);
    connect(m_button2, &QPushButton::clicked, this, &TkavroSettingsDialog::Button2Click);
    connect(m_ok, &QPushButton::clicked, this, &TkavroSettingsDialog::OKClick);
    connect(m_cancel, &QPushButton::clicked, this, &TkavroSettingsDialog::CancelClick);
}

void TkavroSettingsDialog::initLanguage()
{
    // Set while captions and the language combo are rebuilt, so the index changes caused by
    // clear() and addItem() are not taken as a user's choice.
    m_initlang = true;
    m_accountTitle->setText(uiText("Account"));
    // The list buttons show fixed arrow and sign glyphs. Their accessible names carry the
    // translated meaning.
    m_up->setText(QStringLiteral("\u2191"));
    m_down->setText(QStringLiteral("\u2193"));
    m_plus->setText(QStringLiteral("+"));
    m_min->setText(QStringLiteral("-"));
    m_up->setAccessibleName(uiText("Move up"));
    m_down->setAccessibleName(uiText("Move down"));
    m_plus->setAccessibleName(uiText("Add"));
    m_min->setAccessibleName(uiText("Delete"));
    m_accountNameLabel->setText(uiText("Account name"));
    m_userLabel->setText(uiText("Username"));
    m_passwordLabel->setText(uiText("Password"));
    m_ipLabel->setText(uiText("IP or host"));
    m_ipExternLabel->setText(uiText("IP or host (remote)"));
    m_sharedKeyLabel->setText(uiText("Shared key"));
    m_rlxLabel->setText(uiText("kavro Connect service"));
    m_rlx->setText(uiText("Enabled"));
    m_apply->setText(uiText("Apply"));
    m_pinButton->setText(uiText("PIN setup"));
    m_profilesTitle->setText(uiText("Profiles"));
    m_refreshProfiles->setText(uiText("Refresh profile list"));
    m_loadProfile->setText(uiText("Load profile"));
    m_profilesLoading->setText(uiText("Loading profiles, one moment please") +
                               QStringLiteral(" . . ."));
    m_generalTitle->setText(uiText("General"));
    m_fsButtons->setText(uiText("Show system icons (fullscreen mode)"));
    m_snap->setText(uiText("Snap to sides"));
    m_autoHide->setText(uiText("Auto hide"));
    m_graphicsFix->setText(uiText("Graphics fix"));
    m_notifications->setText(uiText("Desktop notifications"));
    m_keepInTray->setText(uiText("Keep running in the tray"));
    m_deviceNameLabel->setText(uiText("Device name"));
    m_langLabel->setText(uiText("Language"));
    m_ok->setText(uiText("OK"));
    m_cancel->setText(uiText("Cancel"));
    m_checkTitle->setText(uiText("Checking settings ..."));
    m_credentialsCaption->setText(uiText("Credentials"));
    m_localCaption->setText(uiText("Local host"));
    m_remoteCaption->setText(uiText("Remote host"));
    // m_button2's caption depends on m_button2OK, so a retranslation keeps whichever of OK or
    // Cancel it currently shows.
    m_button2->setText(uiText(m_button2OK ? "OK" : "Cancel"));
    m_pinPanel->initLanguage();

    // Each item carries its language code as item data. The item whose code matches the current
    // language becomes the current one.
    m_lang->clear();
    const QString current = kavro::currentLanguage();
    const auto &languages = kavro::languageList();
    for (const TMLang &l : languages) {
        m_lang->addItem(l.name, l.code);
        if (l.code == current)
            m_lang->setCurrentIndex(m_lang->count() - 1);
    }
    m_initlang = false;
    // Refilled so that the placeholder row ("Please refresh the profile list") takes the new
    // language too.
    fillProfileList();
}

// ---- showing --------------------------------------------------------------------

void TkavroSettingsDialog::Init()
{
    // Hooks are installed first so controller events during this show reach the dialog. Then every
    // per-show flag, pending profile fetch and open panel from the previous show is reset.
    installHooks();
    m_modalResult = 0;
    recreatelayout = false;
    NeedToReloadLayoutAndSaveSettings = false;
    m_changed = false;
    m_profilechanged = false;
    m_doprofilesload = false;
    closeCheckPanel();
    if (m_pinPanel->isOpen())
        m_pinPanel->cancel();
    m_profilesAccount = nullptr;
    m_profilesLoading->hide();
    m_current = nullptr;

    TkavroSettingsData &d = m_quib.data;
    // An empty list gets a fresh account, so the upper bound of the clamp below is at least 0. For
    // example, with 3 accounts an accountnr of 5 becomes 2 and -1 becomes 0.
    if (d.accounts.empty())
        d.accounts.push_back(newAccount());
    d.accountnr = std::clamp(d.accountnr, 0, int(d.accounts.size()) - 1);
    // Remembered so loadSelectedProfile can tell whether loading a profile keeps the active
    // account or switches to another one.
    m_openedAccount = m_quib.activeAccount();
    fillAccountList();
    selectAccountRow(d.accountnr);

    // Graphics fix comes from whether the marker file exists, and notifications and tray from the
    // app config; the other options come from the settings data.
    m_graphicsFix->setChecked(kavro::markerFileExists());
    m_notifications->setChecked(TkavroConfig::desktopNotifications());
    m_keepInTray->setChecked(TkavroConfig::keepInTray());
    m_deviceName->setText(d.DeviceName);
    m_fsButtons->setChecked(d.FSButtons);
    m_snap->setChecked(d.autosnap);
    // Auto-hide is shown as ticked only when snapping is on, and it can be changed only then.
    m_autoHide->setChecked(d.autosnap && d.autohide);
    m_autoHide->setEnabled(d.autosnap);
    initLanguage();
    // Scrolls back to the top-left corner, so each show starts at the account list.
    m_scroll->ensureVisible(0, 0);
}

bool TkavroSettingsDialog::pinPanelOpen() const
{
    return m_pinPanel->isOpen();
}

void TkavroSettingsDialog::cancelPinPanel()
{
    m_pinPanel->cancel();
}

// Tag 21 maps to slot 0 (local) and 22 to slot 1 (remote); any other tag gives 0.
int TkavroSettingsDialog::checkResult(int tag) const
{
    if (tag == kLocalCheckTag)
        return m_checks[0].result;
    if (tag == kRemoteCheckTag)
        return m_checks[1].result;
    return 0;
}

// Chains in front of five controller callbacks and saves the previous handler of each. The
// m_hooked guard stops a second Init from saving the dialog's own lambdas as the "previous" ones,
// which removeHooks would then put back.
void TkavroSettingsDialog::installHooks()
{
    if (m_hooked)
        return;
    m_hooked = true;
    // The lambdas hold a QPointer, so once the dialog is destroyed they see null and pass every
    // event on to the saved handler.
    QPointer<TkavroSettingsDialog> self(this);
    m_prevCheckResult = m_quib.onAccountCheckResult;
    // Only reports tagged for the local or remote check reach the dialog. Other tags, or any
    // report after the dialog is gone, go to the previous handler if there is one.
    m_quib.onAccountCheckResult = [self, prev = m_prevCheckResult](int status, int tag,
                                                                   const QString &text) {
        if (self && (tag == kLocalCheckTag || tag == kRemoteCheckTag))
            self->CheckResult(status, tag, text);
        else if (prev)
            prev(status, tag, text);
    };
    m_prevProfilesLoaded = m_quib.onProfilesLoaded;
    // A profile list is taken only while a fetch started here is pending; otherwise it is passed
    // on. The dialog and the previous handler never both get it.
    m_quib.onProfilesLoaded = [self, prev = m_prevProfilesLoaded](const QString &reply) {
        if (self && self->m_profilesAccount)
            self->ProfilesLoaded(reply);
        else if (prev)
            prev(reply);
    };
    m_prevRLXInfoDone = m_quib.onRLXInfoDone;
    // Unlike the two hooks above, this one runs the dialog's handler and then the previous one.
    m_quib.onRLXInfoDone = [self, prev = m_prevRLXInfoDone] {
        if (self)
            self->DoneRLXinfo();
        if (prev)
            prev();
    };
    m_prevHideLoading = m_quib.onHideLoadingForm;
    m_quib.onHideLoadingForm = [self, prev = m_prevHideLoading] {
        // The profile list did not come.
        if (self && self->m_profilesAccount) {
            self->m_profilesAccount = nullptr;
            self->m_profilesLoading->hide();
        }
        if (prev)
            prev();
    };
    m_prevAppCertFetched = m_quib.onAppCertFetched;
    // Every check that was waiting for the PIN is released; handle88 runs for it only while the
    // check panel is open.
    m_quib.onAppCertFetched = [self, prev = m_prevAppCertFetched] {
        if (self) {
            for (int i = 0; i < 2; ++i) {
                if (!self || !self->m_checks[size_t(i)].waitingForPin)
                    continue;
                self->m_checks[size_t(i)].waitingForPin = false;
                if (self->m_checksOpen)
                    self->handle88(i);
            }
        }
        if (prev)
            prev();
    };
}

// Puts back each saved handler and empties the saved copy through std::exchange, so a later
// installHooks saves whatever handlers are current at that time.
void TkavroSettingsDialog::removeHooks()
{
    if (!m_hooked)
        return;
    m_hooked = false;
    m_quib.onAccountCheckResult = std::exchange(m_prevCheckResult, nullptr);
    m_quib.onProfilesLoaded = std::exchange(m_prevProfilesLoaded, nullptr);
    m_quib.onRLXInfoDone = std::exchange(m_prevRLXInfoDone, nullptr);
    m_quib.onHideLoadingForm = std::exchange(m_prevHideLoading, nullptr);
    m_quib.onAppCertFetched = std::exchange(m_prevAppCertFetched, nullptr);
}

// ---- the account list ---------------------------------------------------------------

TkavroSettings *TkavroSettingsDialog::account(int row) const
{
    const auto &list = m_quib.data.accounts;
    return row >= 0 && size_t(row) < list.size() ? list[size_t(row)].get() : nullptr;
}

// Linear search by pointer identity; returns -1 once the account is no longer in the list.
int TkavroSettingsDialog::indexOf(const TkavroSettings *a) const
{
    const auto &list = m_quib.data.accounts;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == a)
            return int(i);
    return -1;
}

// Falls back to "user - host" when the account has no name. For example, Username "user1" and
// LocalHost "host1" give "user1 - host1".
QString TkavroSettingsDialog::rowText(const TkavroSettings &a) const
{
    if (!a.Accountname.isEmpty())
        return a.Accountname;
    return a.Username + QStringLiteral(" - ") + a.LocalHost;
}

void TkavroSettingsDialog::fillAccountList()
{
    // The guard keeps clear() and addItem() from reaching settingsLVChange.
    m_lvupdating = true;
    m_settingsLV->clear();
    for (const auto &a : m_quib.data.accounts)
        m_settingsLV->addItem(rowText(*a));
    m_min->setEnabled(!m_quib.data.accounts.empty());
    m_lvupdating = false;
}

// Selects the row under the guard and then loads it directly, so a programmatic selection never
// asks confirmLeave.
void TkavroSettingsDialog::selectAccountRow(int row)
{
    m_lvupdating = true;
    m_settingsLV->setCurrentRow(row);
    m_lvupdating = false;
    loadAccount(row);
}

// Handles a user's row change. It ignores refills, invalid rows and the row already loaded. If
// there are unsaved edits and the user declines, the selection goes back to m_prevIndex under the
// guard.
void TkavroSettingsDialog::settingsLVChange(int row)
{
    if (m_lvupdating || !account(row))
        return;
    if (account(row) == m_current)
        return;
    if (!confirmLeave()) {
        m_lvupdating = true;
        m_settingsLV->setCurrentRow(m_prevIndex);
        m_lvupdating = false;
        return;
    }
    loadAccount(row);
}

bool TkavroSettingsDialog::confirmLeave()
{
    // Returns true without asking when nothing was changed.
    return !m_changed ||
           kavro::askWarning(QStringLiteral(
               "Settings have changed, are you sure to continue without applying these changed?"));
}

void TkavroSettingsDialog::loadAccount(int row)
{
    TkavroSettings *a = account(row);
    if (!a)
        return;
    // The profile flag is reset only when a different account is loaded, so reloading the same
    // account keeps the pending profile choice.
    if (a != m_current)
        m_profilechanged = false;
    m_current = a;
    m_prevIndex = row;
    // The controller's accountnr follows the selected row while the dialog is open.
    m_quib.data.accountnr = row;

    QString local = kavro::formatHostInput(a->LocalHost, a->LocalPort);
    QString remote = kavro::formatHostInput(a->RemoteHost, a->RemotePort);
    const kavro::TDiscoveryResult &found = kavro::discoveryResult();
    // An account with no hosts at all is shown with the discovered device's hosts. A port outside
    // 1..65535, for example 0, is replaced by kDefaultDevicePort. These values are shown only;
    // nothing is stored here.
    if (a->LocalHost.isEmpty() && a->RemoteHost.isEmpty() && found.found) {
        const int port =
            found.port >= 1 && found.port <= 65535 ? found.port : kavro::kDefaultDevicePort;
        local = kavro::formatHostInput(found.localHost, port);
        remote = kavro::formatHostInput(found.remoteHost, port);
    }
    // m_donotchange covers setChecked, which emits toggled. m_IPs1 and m_IPs2 keep the shown host
    // text as the baseline, so a prefilled discovery host does not count as an edit.
    m_donotchange = true;
    m_accountName->setText(a->Accountname);
    m_user->setText(a->Username);
    m_password->setText(a->Password);
    m_sharedKey->setText(a->SharedKey);
    m_ip->setText(local);
    m_ipExtern->setText(remote);
    m_rlx->setChecked(a->useRLX);
    m_IPs1 = local;
    m_IPs2 = remote;
    m_donotchange = false;
    m_changed = false;

    const int n = int(m_quib.data.accounts.size());
    // For example, with 3 accounts row 0 has Up off and row 2 has Down off.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row < n - 1);
    m_min->setEnabled(n > 0);
    fillProfileList();
}

void TkavroSettingsDialog::fillProfileList()
{
    m_lvupdating = true;
    m_profilesLV->clear();
    // The placeholder row has no item flags, so it cannot be selected. If row 0 is still reached,
    // loadSelectedProfile's check against the empty profiles list refuses it.
    if (!m_current || m_current->profiles.isEmpty()) {
        auto *item = new QListWidgetItem(uiText("Please refresh the profile list"));
        item->setFlags(Qt::NoItemFlags);
        m_profilesLV->addItem(item);
    } else {
        for (const TkavroProfileItem &p : std::as_const(m_current->profiles)) {
            m_profilesLV->addItem(kavro::profileDisplayName(p.Name));
            // The row whose Id matches the account's Profile becomes current; if none matches, no
            // row is made current here.
            if (p.Id == m_current->Profile)
                m_profilesLV->setCurrentRow(m_profilesLV->count() - 1);
        }
    }
    m_lvupdating = false;
}

void TkavroSettingsDialog::updateChanged()
{
    if (m_donotchange || !m_current)
        return;
    const TkavroSettings &a = *m_current;
    // Every field is compared with the stored account each time, so undoing an edit by hand clears
    // m_changed again.
    m_changed = m_accountName->text() != a.Accountname || m_user->text() != a.Username ||
                m_password->text() != a.Password || m_sharedKey->text() != a.SharedKey ||
                m_ip->text() != m_IPs1 || m_ipExtern->text() != m_IPs2 ||
                m_rlx->isChecked() != a.useRLX;
}

void TkavroSettingsDialog::dropCachedValues(const TkavroSettings *a)
{
    // The status cache is keyed by the account's position. An account that is no longer listed
    // (-1) is skipped.
    const int i = indexOf(a);
    if (i >= 0)
        TkavroStatusCache::instance().deleteNumber(i);
}

std::unique_ptr<TkavroSettings> TkavroSettingsDialog::newAccount() const
{
    auto a = std::make_unique<TkavroSettings>();
    a->Accountname = uiText("New account");
    a->cliID = kavro::msecsSince1899(QDateTime::currentDateTime());
    const kavro::TDiscoveryResult &found = kavro::discoveryResult();
    // Prefills hosts from discovery. The port is copied to both sides only when it lies in
    // 1..65535; otherwise the TkavroSettings defaults stay.
    if (found.found) {
        a->LocalHost = found.localHost;
        a->RemoteHost = found.remoteHost;
        if (found.port >= 1 && found.port <= 65535)
            a->LocalPort = a->RemotePort = found.port;
    }
    return a;
}

// Swaps the selected account with its neighbour, together with its numbered files and the cache
// entries of both positions. For example, Down on row 1 of 3 swaps rows 1 and 2 and selects row 2.
// A move past either end just reloads the row, which discards edits the user agreed to leave.
void TkavroSettingsDialog::moveAccount(int delta)
{
    if (!confirmLeave())
        return;
    auto &list = m_quib.data.accounts;
    const int i = m_prevIndex;
    const int j = i + delta;
    if (!account(i) || !account(j)) {
        selectAccountRow(i);
        return;
    }
    std::swap(list[size_t(i)], list[size_t(j)]);
    m_quib.switchAccountFiles(i, j);
    TkavroStatusCache::instance().deleteNumber(i);
    TkavroStatusCache::instance().deleteNumber(j);
    // The numbers of the account files changed under the layout on screen.
    NeedToReloadLayoutAndSaveSettings = true;
    // With m_current null, loadAccount treats the moved account as a switch and resets
    // m_profilechanged.
    m_current = nullptr;
    fillAccountList();
    selectAccountRow(j);
}

void TkavroSettingsDialog::UpButtonClick()
{
    moveAccount(-1);
}

void TkavroSettingsDialog::DownButtonClick()
{
    moveAccount(1);
}

void TkavroSettingsDialog::PlusButtonClick()
{
    if (!confirmLeave())
        return;
    // The new account is appended, selected and loaded, and the layout-reload flag tells the main
    // window the list changed.
    m_quib.data.accounts.push_back(newAccount());
    NeedToReloadLayoutAndSaveSettings = true;
    fillAccountList();
    selectAccountRow(int(m_quib.data.accounts.size()) - 1);
}

void TkavroSettingsDialog::MinButtonClick()
{
    TkavroSettings *gone = account(m_prevIndex);
    if (!gone ||
        !kavro::askWarning(QStringLiteral("Are you sure you want to remove this account?")))
        return;
    auto &list = m_quib.data.accounts;
    auto &cache = TkavroStatusCache::instance();
    const int n = int(list.size());
    int row = m_prevIndex;
    // Every pointer to the removed account is cleared before the list changes, so no hook or later
    // step can reach the freed object.
    if (gone == m_checkAccount) {
        closeCheckPanel();
        m_checkAccount = nullptr;
    }
    if (gone == m_profilesAccount) {
        m_profilesAccount = nullptr;
        m_profilesLoading->hide();
    }
    if (gone == m_openedAccount)
        m_openedAccount = nullptr;
    // For example, removing row 1 of 4 swaps (1,2) and then (2,3), removes the files of slot 3 and
    // pops it, and selects row 1, now the account that was at row 2. Removing row 3 of 4 selects
    // row 2.
    if (n > 1) {
        // The account moves to the end with its files, so that the files of
        // those after it keep matching their numbers.
        for (int k = row; k < n - 1; ++k) {
            std::swap(list[size_t(k)], list[size_t(k + 1)]);
            m_quib.switchAccountFiles(k, k + 1);
            cache.deleteNumber(k);
            cache.deleteNumber(k + 1);
        }
        m_quib.removeAccountFiles(n - 1);
        cache.deleteNumber(n - 1);
        list.pop_back();
        row = std::min(row, n - 2);
    } else {
        m_quib.removeAccountFiles(0);
        cache.deleteNumber(0);
        list.clear();
        list.push_back(newAccount());
        row = 0;
    }
    NeedToReloadLayoutAndSaveSettings = true;
    m_current = nullptr;
    // Pending edits belonged to the removed account and are dropped.
    m_changed = false;
    fillAccountList();
    selectAccountRow(row);
}

// ---- profiles ----------------------------------------------------------------------------------

void TkavroSettingsDialog::RefreshProfilesClick()
{
    refreshProfiles(true);
}

bool TkavroSettingsDialog::refreshProfiles(bool offerApply)
{
    if (!m_current)
        return false;
    // If the user agrees to save, Apply runs first. If m_changed is still set afterwards, no fetch
    // is started.
    if (offerApply && m_changed &&
        kavro::askWarning(
            QStringLiteral("Settings have changed, do you want to save these changes?"))) {
        ApplyButtonClick();
        if (m_changed)
            return false;
    }
    if (m_quib.demo != 0) {
        kavro::showWarning(QStringLiteral("This option is not available for demonstration"));
        return false;
    }
    m_quib.ResetWarnings();
    // accountnr and m_profilesAccount mark which account the fetch is for. The hooks route the
    // reply to ProfilesLoaded only while m_profilesAccount is set.
    m_quib.data.accountnr = m_prevIndex;
    m_profilesAccount = m_current;
    m_profilesLoading->show();
    m_quib.getProfiles(this);
    return true;
}

void TkavroSettingsDialog::ProfilesLoaded(const QString &reply)
{
    // hasAccount confirms the account is still listed, because it may have been removed during the
    // fetch. The pending state is cleared in either case.
    TkavroSettings *a = m_quib.hasAccount(m_profilesAccount) ? m_profilesAccount : nullptr;
    m_profilesAccount = nullptr;
    m_profilesLoading->hide();
    if (!a)
        return;
    // The parsed list is stored even if the user moved to another account; the view is refreshed
    // only when that account is still the one shown.
    a->profiles = kavro::parseProfileList(reply);
    if (a != m_current)
        return;
    fillProfileList();
    // When the account holds no positive profile id, the flag is set so that OK offers to load the
    // highlighted profile.
    if (a->Profile <= 0)
        m_profilechanged = true;
}

bool TkavroSettingsDialog::loadSelectedProfile()
{
    TkavroSettings *a = m_current;
    const int row = m_profilesLV->currentRow();
    // Refuses with a warning when no account is loaded, no row is selected, or the row is past the
    // fetched profiles.
    if (!a || row < 0 || row >= a->profiles.size()) {
        kavro::showWarning(QStringLiteral("Select your profile first."));
        return false;
    }
    const int index = m_prevIndex;
    a->Profile = a->profiles[row].Id;
    a->preferedDesign = -1;
    takeWindowOptions();
    m_quib.ResetWarnings();
    m_quib.data.accountnr = index;
    // The connector is pointed at this account before saving. If it is the account active when the
    // dialog opened, only a save is needed.
    m_quib.kavroConnector->settings = a;
    if (a == m_openedAccount) {
        m_quib.saveSettings();
    } else {
        // Another account becomes the active one, with its cached layout.
        kavro::cancelAllDelayed();
        m_quib.cancelAllHTTPcalls();
        m_quib.saveSettings();
        if (m_quib.localImages)
            m_quib.localImages->Load(index);
        m_quib.loadLayout();
        m_openedAccount = a;
    }
    m_profilechanged = false;
    return true;
}

void TkavroSettingsDialog::LoadButtonClick()
{
    // The dialog stays open when loading was refused with a warning.
    if (loadSelectedProfile())
        finish(kResultLoadProfile);
}

// ---- options and closing
// ---------------------------------------------------------------------------

void TkavroSettingsDialog::onSnapToggled(bool on)
{
    // Clearing snap also clears auto-hide, the same rule takeWindowOptions applies when storing.
    if (!on)
        m_autoHide->setChecked(false);
    m_autoHide->setEnabled(on);
}

void TkavroSettingsDialog::onLanguageChosen(int index)
{
    // Ignores the refill in initLanguage and choosing the language already in use.
    if (m_initlang || index < 0)
        return;
    const QString code = m_lang->itemData(index).toString();
    if (code.isEmpty() || code == kavro::currentLanguage())
        return;
    // If the new language fails to load, the current one is loaded again and stays current. The
    // controller's Lang then takes whichever language is current.
    if (kavro::loadLanguage(code))
        kavro::setCurrentLanguage(code);
    else
        kavro::loadLanguage(kavro::currentLanguage());
    m_quib.Lang = kavro::currentLanguage();
    m_quib.data.language = m_quib.Lang;
    // Captions of the layout change with it.
    recreatelayout = true;
    // The captions are rebuilt; the combo refill inside is ignored because m_initlang is set.
    initLanguage();
}

void TkavroSettingsDialog::takeWindowOptions()
{
    TkavroSettingsData &d = m_quib.data;
    d.FSButtons = m_fsButtons->isChecked();
    d.autosnap = m_snap->isChecked();
    // Auto-hide is stored only together with snap. Used by both OKClick and loadSelectedProfile.
    d.autohide = d.autosnap && m_autoHide->isChecked();
}

void TkavroSettingsDialog::OKClick()
{
    // With unsaved edits, "yes" stores them and keeps the dialog open if storing fails; "no"
    // reloads the account, which discards them.
    if (m_changed) {
        if (kavro::askWarning(
                QStringLiteral("Settings have changed, do you want to save these changes?"))) {
            bool userChanged = false;
            if (!storeAccountPanel(&userChanged))
                return;
        } else {
            loadAccount(m_prevIndex);
        }
    }
    closeCheckPanel();
    TkavroSettingsData &d = m_quib.data;
    kavro::setMarkerFile(m_graphicsFix->isChecked());
    // The tray and notification options are written to the app config only when they differ from
    // the stored value.
    if (m_keepInTray->isChecked() != TkavroConfig::keepInTray())
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kKeepInTrayKey),
                               m_keepInTray->isChecked());
    if (m_notifications->isChecked() != TkavroConfig::desktopNotifications())
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDesktopNotificationsKey),
                               m_notifications->isChecked());
    // The name is trimmed and ignored when empty. For example, "  box  " is stored as "box".
    const QString name = m_deviceName->text().trimmed();
    const bool nameChanged = !name.isEmpty() && name != d.DeviceName;
    if (nameChanged) {
        d.DeviceName = name;
        d.DeviceNameChanged = true;
    }
    takeWindowOptions();
    m_quib.saveSettings();
    int result = kResultOK;
    // A changed profile selection is loaded only if the user agrees and loading succeeds;
    // otherwise the result stays kResultOK.
    if (m_profilechanged &&
        kavro::askWarning(
            QStringLiteral("Profile selection has changed, do you want to load this profile?")) &&
        loadSelectedProfile())
        result = kResultLoadProfile;
    // SetDeviceToken is called through a local reference, so nothing of the dialog is read after
    // finished has been emitted.
    TQuib &quib = m_quib;
    finish(result);
    if (nameChanged)
        quib.SetDeviceToken();
}

// Asks only about the unsaved fields. Applied account edits, reordering and removals are not
// undone.
void TkavroSettingsDialog::CancelClick()
{
    if (!confirmLeave())
        return;
    finish(kResultCancel);
}

// Closes the panels, drops the pending profile fetch, detaches from the controller and restores
// its callbacks before emitting. m_modalResult is set first, so a handler of finished can read
// modalResult().
void TkavroSettingsDialog::finish(int result)
{
    closeCheckPanel();
    if (m_pinPanel->isOpen())
        m_pinPanel->cancel();
    m_profilesAccount = nullptr;
    m_profilesLoading->hide();
    m_quib.RemoveAllSenders(this);
    removeHooks();
    m_modalResult = result;
    emit finished(result);
}

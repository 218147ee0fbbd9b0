#pragma once

#include "quib.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TkavroPinPanel;
class TkavroPopupVeil;
class TkavroSettings;

// The general settings: the accounts (one per device) with their check
// against the device, the choice of the device's profile, the PIN, the
// language, the device name and the window options. The main window shows
// it in its popup area, calls Init on every show, and on finished(result)
// runs its "settings done" steps with the public flags and selectedAccount.
// It edits the controller's accounts in place and must not outlive the
// controller.
class TkavroSettingsDialog : public QWidget
{
    Q_OBJECT
public:
    // Modal results of finished.
    static constexpr int kResultOK = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultLoadProfile = 6;
    // Tags of the two checks with which the controller reports back.
    static constexpr int kLocalCheckTag = 21;
    static constexpr int kRemoteCheckTag = 22;

    explicit TkavroSettingsDialog(TQuib &quib, QWidget *parent = nullptr);
    ~TkavroSettingsDialog() override;

    // Fills everything from the controller; run on every show.
    void Init();
    // Every caption through the translation lookup.
    void initLanguage();
    QSize sizeHint() const override;

    // ---- what the main window reads when the dialog has finished
    // The layout has to be built again (the language changed).
    bool recreatelayout = false;
    // Accounts were added, removed or reordered: reload the layout of the
    // selected account and write the settings.
    bool NeedToReloadLayoutAndSaveSettings = false;
    int modalResult() const { return m_modalResult; }
    // Index of the account selected in the list (the controller's accountnr
    // follows it while the dialog is open).
    int selectedAccount() const { return m_prevIndex; }
    // The PIN panel is open; the window's Escape cancels only the panel.
    bool pinPanelOpen() const;
    void cancelPinPanel();

    // ---- the form's operations (the buttons run them)
    void settingsLVChange(int row);
    void UpButtonClick();
    void DownButtonClick();
    void PlusButtonClick();
    void MinButtonClick();
    void ApplyButtonClick();
    void CheckResult(int status, int tag, const QString &dummy);
    void ChecksDone();
    void Button2Click();
    void RefreshProfilesClick();
    void ProfilesLoaded(const QString &reply);
    void DoneRLXinfo();
    void LoadButtonClick();
    void OKClick();
    void CancelClick();

    // Timing; tests shorten them.
    int checkDoneAfterSuccessMs = 2000;
    int checkDoneAfterAllMs = 4000;
    int relayRecheckDelayMs = 1500;

    // State of the check panel, for the window and tests.
    bool checksOpen() const { return m_checksOpen; }
    int checkResult(int tag) const;

signals:
    void finished(int modalResult);

private:
    struct CheckState
    {
        int result = -1; // -1 pending, 1 OK, -2 host failed, -3 credentials refused
        bool twice = true;
        bool waitingForPin = false;
        bool askedCode = false;
        bool usedTypedCode = false;
        int outstanding = 0; // checks sent for this tag and not reported yet
        int stale = 0;       // of those, reports to drop (the panel was closed)
        QString host;
        bool rlx = false;
    };

    static QString uiText(const char *key);
    void buildForm();
    void installHooks();
    void removeHooks();
    TkavroSettings *account(int row) const;
    int indexOf(const TkavroSettings *a) const;
    QString rowText(const TkavroSettings &a) const;
    void fillAccountList();
    void selectAccountRow(int row);
    void loadAccount(int row);
    void fillProfileList();
    void updateChanged();
    bool confirmLeave();
    void moveAccount(int delta);
    std::unique_ptr<TkavroSettings> newAccount() const;
    bool storeAccountPanel(bool *userChanged);
    void startChecks();
    void startCheck(int i);
    void on88(int i);
    void handle88(int i, bool mayAsk = false);
    void askValidationCode(int i);
    void failCheck(int i);
    void showCheckOutcome();
    void closeCheckPanel();
    void dropStaleChecks();
    bool refreshProfiles(bool offerApply);
    bool loadSelectedProfile();
    void takeWindowOptions();
    void finish(int result);
    void onLanguageChosen(int index);
    void onSnapToggled(bool on);
    void dropCachedValues(const TkavroSettings *a);

    TQuib &m_quib;
    int m_modalResult = 0;

    // Form state.
    TkavroSettings *m_current = nullptr;
    TkavroSettings *m_openedAccount = nullptr; // active when the dialog was shown
    int m_prevIndex = -1;
    bool m_changed = false;
    bool m_profilechanged = false;
    bool m_donotchange = false;
    bool m_lvupdating = false;
    bool m_initlang = false;
    QString m_IPs1, m_IPs2;

    // The checks of the account panel.
    std::array<CheckState, 2> m_checks{};
    TkavroSettings *m_checkAccount = nullptr;
    QString m_checkUser, m_checkPassword, m_checkSharedKey;
    bool m_checksOpen = false;
    bool m_button2OK = false;
    bool m_askingCode = false;
    bool m_codeRefused = false;
    QList<int> m_codeQueue;
    bool m_doprofilesload = false;
    TRLXRect m_myRLXinfo;
    QTimer m_checktimer;
    QTimer m_relayRecheck;

    // The profile list being fetched.
    TkavroSettings *m_profilesAccount = nullptr;

    // Controller events while shown, and what they were before.
    bool m_hooked = false;
    TFProc m_prevCheckResult;
    TSProc m_prevProfilesLoaded;
    TNProc m_prevRLXInfoDone, m_prevHideLoading, m_prevAppCertFetched;

    // Controls.
    QScrollArea *m_scroll = nullptr;
    QListWidget *m_settingsLV = nullptr;
    QPushButton *m_up = nullptr, *m_down = nullptr, *m_plus = nullptr, *m_min = nullptr;
    QLabel *m_accountNameLabel = nullptr, *m_userLabel = nullptr, *m_passwordLabel = nullptr,
           *m_ipLabel = nullptr, *m_ipExternLabel = nullptr, *m_sharedKeyLabel = nullptr,
           *m_rlxLabel = nullptr;
    QLineEdit *m_accountName = nullptr, *m_user = nullptr, *m_password = nullptr, *m_ip = nullptr,
              *m_ipExtern = nullptr, *m_sharedKey = nullptr;
    QCheckBox *m_rlx = nullptr;
    QPushButton *m_apply = nullptr, *m_pinButton = nullptr;
    QLabel *m_accountTitle = nullptr, *m_profilesTitle = nullptr, *m_generalTitle = nullptr;
    QListWidget *m_profilesLV = nullptr;
    QLabel *m_profilesLoading = nullptr;
    QPushButton *m_refreshProfiles = nullptr, *m_loadProfile = nullptr;
    QCheckBox *m_fsButtons = nullptr, *m_snap = nullptr, *m_autoHide = nullptr,
              *m_graphicsFix = nullptr,
              *m_notifications = nullptr, *m_keepInTray = nullptr;
    QLabel *m_deviceNameLabel = nullptr, *m_langLabel = nullptr;
    QLineEdit *m_deviceName = nullptr;
    QComboBox *m_lang = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;

    TkavroPopupVeil *m_checkPanel = nullptr;
    QLabel *m_checkTitle = nullptr, *m_checkNote = nullptr;
    QLabel *m_credentialsCaption = nullptr, *m_localCaption = nullptr, *m_remoteCaption = nullptr;
    QLabel *m_label15 = nullptr, *m_label16 = nullptr, *m_label17 = nullptr;
    QProgressBar *m_busy = nullptr;
    QPushButton *m_button2 = nullptr;

    TkavroPinPanel *m_pinPanel = nullptr;
};

#pragma once

#include "callbacks.h"
#include "connector.h"
#include "controller_interface.h"
#include "request.h"
#include "settings_file.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TChartStatisticsController;
class TkavroRequest;
class TkavroSettings;
class TkavroPageComponent;
class TLocalImages;
struct TImageInfo;
struct TkavroFrameData;
struct TkavroAlerts;

// What the controller needs from the layout (frames, page stacks, cells).
class IkavroLayoutHost
{
public:
    virtual ~IkavroLayoutHost() = default;
    virtual void processStatusData(const QString &text) = 0;
    virtual void RefreshValues() = 0;
    virtual void showPage(int pageNr) = 0;
    virtual void refreshImages() = 0;
    virtual bool hasPages() const = 0;
};

// What the controller routes to the demo simulator in demo mode.
class IkavroDemoHost
{
public:
    virtual ~IkavroDemoHost() = default;
    virtual void getValueForGroup(const QString &group, QObject *sender, int tag) = 0;
    virtual void setValueForGroup(const QString &group, const QString &eis, const QString &value,
                                  QObject *sender) = 0;
    // A value for a component id (shutter positions, slat angles, colour
    // temperatures).
    virtual void setValueForCID(const QString &value, const QString &CID, QObject *sender) = 0;
    // Device documents the simulator answers or takes (scenes, schedules,
    // commands, statistics, saved scenes and schedules): the request kind and
    // the request's body lines. The request stays the controller's.
    virtual void answerDocument(TkavroRequest *req) = 0;
};

// The window and its dialogs, as far as the controller asks about them.
struct TQuibShellHooks
{
    std::function<bool()> settingsOrStyleDialogOpen;
    std::function<bool()> otherDialogVisible;
    std::function<bool()> firmwareDialogOpen;
    std::function<void(int step, int status, const QString &text)> firmwareStep;
    std::function<void(const QString &html)> semHtml;
    std::function<void(const QString &json)> semJson;
    std::function<void(const QString &token)> accessToken;
    std::function<void(int status)> accessTokenFailed;
    // The validation-code prompt. It starts empty (the code is read off the
    // device, never shown here); true when the user typed the expected code.
    std::function<bool(const QString &title, const QString &text, int expected)> askValidationCode;
    std::function<void()> redrawAndBringToFront;
    std::function<void(int status)> connectionStatusChanged;
};

// What the relay information call of the web API said.
struct TRLXRect
{
    bool rlxinfoUS = false;
    bool rlxinfoDS = false;
    bool rlxinfoDE = false;
    int rlxinfoDV = 1;
    bool rlxinfosuccess = false;
    bool rlxinfodone = false;
};

// A message of the maker's server for this client ("windowscheck").
struct TServerMessage
{
    QString title, message, buttonTitle, buttonLink;
};

// A value listener as the sender of batch members.
class TSetValueListenerObject : public QObject
{
public:
    TSetValueListener listener;
};

// The controller: accounts, connection state and warnings, requests in
// flight, the device command set and the routing of answers. Main thread.
class TQuib : public QObject, public IkavroController
{
    Q_OBJECT
public:
    explicit TQuib(QObject *owner = nullptr);
    ~TQuib() override;

    // ---- accounts and global preferences ("settings.xcf")
    TkavroSettingsData data;
    TkavroSettings *activeAccount() const;
    int accountnr() const override { return data.accountnr; }
    TkavroSettingsLoadResult loadSettings(const QString &path);
    bool saveSettings(const QString &path);
    bool saveSettings(); // to the data folder
    // Applies something a connection learned about one of the accounts.
    void applyAccountUpdate(TkavroSettings *account, const TAccountUpdate &update);
    // The account is still one of the list (not removed or replaced).
    bool hasAccount(const TkavroSettings *account) const;

    // ---- state
    TkavroConnector *kavroConnector = nullptr; // owned through m_connector
    bool connecting = false;
    bool connected = false;
    bool active = false;
    bool justActive = false;
    bool firstConSucces = true;
    bool inConfigMenu = false;
    int currentStatus = -1;
    bool OtherWarning = false, OtherWarning2 = false, OtherWarning3 = false, OtherWarning4 = false,
         OtherWarning5 = false, OtherWarning6 = false;
    bool UPSKStatusWarning = false, UPSKStatusWarning3 = false;
    qint64 lastCertLoad = 0;
    int demo = 0;
    QString Lang = QStringLiteral("en");
    IkavroLayoutHost *layout = nullptr;
    IkavroDemoHost *demoHost = nullptr;
    TQuibShellHooks shell;

    // Timing; tests shorten them.
    int reconnectIntervalMs = 2000;
    int activeDelayMs = 2000;
    qint64 parkMs = 21000;
    std::function<qint64()> nowMs; // ms since 30 December 1899

    // ---- events towards the shell and dialogs
    TSProc onLog;
    TSProc onProfilesLoaded;
    TNProc onLayoutChanged, onLoadProfileFailed, onUserAction, onHideLoadingForm, onShowLoadingForm,
        onAlert, onRLXInfoDone;
    TIProc onGotoAccount, onGotoMenu;
    TISProc onGotoAccountPage;
    TFProc onAccountCheckResult;
    SSSProc onSnapShotLoad;
    // Device documents as they came (profile, statistics, snapshots, and
    // the scene, schedule, simulation and alert-log texts before they are
    // read below) by request kind; their readers install themselves here.
    std::function<void(int kind, TkavroRequest *req)> onDocument;
    // The scene, schedule, simulation and alert-log documents, read whole:
    // each event carries the records of one complete reply.
    SLIBProc onScenesListLoaded;
    TISProc onSceneAdded;
    SDLProc onSceneItemsLoaded;
    SLIProc onCommandsLoaded;
    SLIProc onPartsItemsLoaded;
    SIMUProc onSimuItemsLoaded;
    SCLProc onSchedulersLoaded;
    ALProc onAlertsLoaded;
    // A reply of one of those kinds that could not be read whole: nothing of
    // it is handed on; the kind and the reader's reason.
    std::function<void(int kind, const QString &error)> onExchangeError;
    // The message for such a reply ("Error retrieving scenario", …).
    static QString exchangeErrorText(int kind);
    // Every status text the device pushes (before the layout sees it).
    TSProc onStatusText;
    // A command that answers nobody (no return) failed: its caller may still
    // want to say so (kind, transport error, status code, the sender).
    std::function<void(int kind, int error, int status, QObject *sender)> onCommandFailed;
    // Fetches the pinned certificate of an account from the web API (a
    // blocking call, run on a worker thread): the fingerprint, or empty.
    std::function<QString(const TkavroSettings &account, const std::atomic<bool> &cancel)>
        fetchAppCert;

    // ---- lifecycle and connection
    void setActive(bool a);
    void Reconnect();
    void Disconnect();
    void ConnectionFailed(int EN, int SC, const QString &s);
    void ConnectionSucces(int SC, const QString &s);
    void ConnectionDisconnect(const QString &s);
    void ProcessStatusData(const QString &S);
    void ProcessStatusDataDemo(const QString &S);
    void setConnectionStatus(int newStatus);
    void updateStatusIcon();
    void getSerialNumber();

    // ---- warnings
    void ResetWarnings();
    void WarningNR(int i, bool alwaysshow = false);
    // Warnings shown so far (number), for tests and the log.
    QList<int> shownWarnings;

    // ---- requests
    void RemoveAllSenders(QObject *s);
    void RemoveAllRequests(TkavroRequest *s);
    void FreeDelayed(TkavroRequest *s);
    void RequestFailed(TkavroRequest *req);
    void RequestSucces(TkavroRequest *req);
    int requestsInFlight() const { return int(allrequests.size()); }
    int parkedRequests() const { return int(allrequestsfree.size()); }
    int ownedRequests() const { return int(m_owned.size()); }
    // True while a request is still in flight here (not answered, parked or freed).
    bool holdsRequest(TkavroRequest *r) const { return allrequests.contains(r); }

    // ---- account and certificate services
    void checkAccountSettings(const QString &UN, const QString &PW, const QString &SK,
                              const QString &HT, bool useRLX, QObject *Sender, int tag);
    // The same for the given account, active or not: its pin and typed
    // validation code are used, and what the connection learns (the code of
    // the certificate presented, a certificate to adopt) goes to that account.
    void checkAccountSettings(TkavroSettings *account, const QString &UN, const QString &PW,
                              const QString &SK, const QString &HT, bool useRLX, QObject *Sender,
                              int tag);
    void getDeviceAppCert();
    // A pinned certificate is being fetched from the web API; onAppCertFetched
    // follows once it is stored (or not found).
    bool appCertFetchRunning() const { return m_certFetchRunning; }
    TNProc onAppCertFetched;
    void getMVCSync();

    // ---- the model of the active account (profile, frames, alerts)
    std::unique_ptr<TkavroPageComponent> basePage;
    std::unique_ptr<TkavroFrameData> XMLstartFrame;
    std::unique_ptr<TkavroAlerts> Alerts;
    // The local image cache of the main window (not owned); may be null.
    TLocalImages *localImages = nullptr;
    // Folder of the account files; the data folder when empty.
    QString accountFolder;
    // Builds the model from a profile document and stores it; false (old
    // model and files kept) for a document that is no profile.
    bool parseProfileXML(const QString &xml);
    // Rebuilds the model of the active account from its files.
    void loadLayout();
    // Tells the window to build its layout from the model again.
    void recreateLayout();
    void switchAccountFiles(int ac1, int ac2);
    void removeAccountFiles(int ac);
    // The image cache asks for one custom image.
    void getLocalImage(const TImageInfo &Item);
    // Installs the image cache and routes its fetches through this controller.
    void setLocalImages(TLocalImages *images);

    // ---- calls to the maker's web API
    TRLXRect rlxInfo;
    void getRLXinfoFromServer(const TkavroSettings &msetting);
    void tryEnableRLX();
    void getWindowsMessageFromServer();
    static TServerMessage parseServerMessage(const QString &body);
    void getFirmwareUpdateAV(const QString &SN, const QString &username, QObject *Sender);
    void getSnapShotFromServer(int snapshot, const QString &snapdevice, const QString &snapac);
    void cancelAllHTTPcalls();
    int httpCallCount() const;

    // ---- navigation hooks
    void GotoAccount(int i);
    void GotoAccount(int i, const QString &pagename);
    void GotoAccount(const QString &sn, const QString &pagename);
    void GotoPageNr(int i);
    void UserAction();

    // ---- the device command set
    void getValueForGroup(const QString &statusgroup, QObject *Sender, int Tag) override;
    void initMultiRequest();
    void doMultiRequest();
    void setValueForCID(const QString &value, const QString &CID, int valuetype, QObject *Sender);
    void setValueForGroup(const QString &group, const QString &EIS, const QString &value,
                          QObject *Sender);
    void initMultiSend();
    void doMultiSend();
    void previewComponents(const QString &compString, QObject *Sender);
    void getSEMhtml(QObject *Sender, bool combinedfases, int phase, int chart);
    void getSEMjson(QObject *Sender, qint64 sid) override;
    void execOnSEM(QObject *Sender, qint64 sid, const QString &command);
    void getAccessToken(QObject *Sender, const QString &tokentype, const QString &comtype);
    void reloadConfigProxy(QObject *Sender);
    void getProfiles(QObject *Sender);
    void SetDeviceToken();
    void getAlertLog(QObject *Sender, qint64 SinceWhen);
    void getLocalImage(int profile, int imageId);
    void getSonosImage(const QString &urls, QObject *Sender);
    // With a snapshot access code the picture comes from the web API instead.
    void getSnapShot(int snapshot, const QString &snapdevice, const QString &snapac,
                     QObject *Sender);
    void getFirmwareInfo(QObject *Sender);
    void getFirmwareUpdate(QObject *Sender, bool onlystatus);
    void getScenes(QObject *Sender);
    void getScene(int sceneID, QObject *Sender);
    void learnScene(int sceneID);
    void deleteScene(int sceneID, QObject *Sender);
    void renameScene(int sceneID, const QString &newName, QObject *Sender);
    void addScene(QObject *Sender);
    void saveScene(const QString &scenedata, QObject *Sender);
    void getCommands(QObject *Sender);
    void getSchedulers(QObject *Sender);
    void getScheduleParts(QObject *Sender);
    void saveScheduler(const QString &schdata, QObject *Sender);
    void getSimulation(QObject *Sender);
    void saveSimulation(const QString &simudata, QObject *Sender);
    void setSimulationStatus(int nstatus, QObject *Sender);
    void getStatistics(const QString &sid, QObject *Sender);
    // The statistics cache every chart view draws from.
    TChartStatisticsController *chartStatistics() const { return m_statistics.get(); }
    void enableRemoteAccess();
    void disableRemoteAccess();
    void PageOpened(int p);
    void resetVisiblePageComponents() override;

    bool MultiGetStarted = false;
    bool MultiSendStarted = false;
    int tag = 0;

private:
    enum class Route
    {
        P,
        S,
        LR,
        LRTwins
    };
    TkavroRequest *newRequest(const QString &path, int version, const QStringList &body, int kind,
                              bool doReturn, QObject *sender);
    void send(TkavroRequest *r, Route route);
    QString md5Line() const;
    bool deviceCommandAllowed() const;
    void onReconnectTimer();
    void onActiveTimer();
    void dispatchKind1(TkavroRequest *req);
    void dispatchBatch(TkavroRequest *req);
    void dispatchExchange(TkavroRequest *req);
    // Sun times of the last schedule list (the next one may leave them out).
    int m_sunrisetime = 600;
    int m_sunsettime = 1800;
    void freeParked(bool all);

    std::unique_ptr<TkavroConnector> m_connector;
    std::unique_ptr<TChartStatisticsController> m_statistics;
    std::vector<std::unique_ptr<TkavroRequest>> m_owned; // every request not yet freed
    QList<TkavroRequest *> allrequests;
    QList<TkavroRequest *> allrequestsfree;
    std::unique_ptr<TkavroRequestList> MultiGetRequests;
    QString MultiGetRequestString;
    QSet<QString> m_multiGetIds; // ids already in MultiGetRequestString
    QString MultiSendString;
    QHash<TkavroRequest *, qint64> m_parkTimes; // controller clock when parked
    QTimer m_reconnectTimer;
    QTimer m_activeTimer;
    QString m_settingsPath;
    bool m_certFetchRunning = false;
    // The account of the last device certificate a connection looked at: a
    // rejected one is reported without its account, right after this.
    TkavroSettings *m_certAccount = nullptr;
    QPointer<QThread> m_certFetch;
    std::shared_ptr<std::atomic<bool>> m_certFetchCancel;
    // The model a new profile replaced, kept until the window has rebuilt its
    // layout from the new one (its pages may still point into the old tree).
    std::unique_ptr<TkavroPageComponent> m_retiredBasePage;
    void deliverImage(int identifier, const QByteArray &bytes, int httpStatus, bool ok);
};

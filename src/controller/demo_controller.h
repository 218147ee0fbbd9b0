#pragma once

#include "demo_energy.h"
#include "demo_players.h"

#include "quib.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class TkavroRequest;
class TDemoController;

namespace kavro {
// Text of an embedded demo resource (profile or statistics), looked up by its
// base name without extension and without regard to letter case ("Demo1EN",
// "demostats2"); empty when there is none.
QString demoResourceText(const QString &name);
} // namespace kavro

// One simulated status value.
struct TStatusInfo
{
    quint8 t = 0; // 0 unused, 1 integer, 2 float
    int i = 0;
    float f = 0;

    // False (and nothing changed) when an integer status is given a text
    // that is no integer; a float status reads unreadable text as 0.
    bool setValue(const QString &s);
    // Floats always with "." as decimal separator, whatever the locale.
    QString getValue() const;
};

// One action of a built-in scene.
struct TSceneInfoPart
{
    int sid = 0;   // status index
    QString name;  // translation key
    int stype = 0; // 0 switch, 1 dimmer
    int enabled = 0;
    int ival = 0;
    float fval = 0;

    void init(int isid, const QString &iname, int itype, int ien, int iival, float ifval);
};

// One built-in scene.
struct TSceneinfo
{
    int sid = 0;
    QString name; // translation key
    QList<TSceneInfoPart> parts;

    // Name and parts of the built-in scene isid.
    void init(int isid);
    // Sets the status of every enabled part to its level, in order.
    void callScenario(TDemoController &demo) const;
};

// One schedule of the simulated device.
struct TScheduleinfo
{
    int sid = 0; // schedule number
    QString name;
    int enabled = 0;
    int enabledComp = -1;
    int enabledCompOpt = 0;
    int year = 0, month = 0, day = 0, wday = 0, hour = 0, minute = 0;
    int sceneID = -1;
    int compID = 0;
    int ival = 0;
    float fval = 0;
    int rval = 0, gval = 0, bval = 0;
};

// A chart request waiting for the statistics timer.
struct TStatRequest
{
    QString sid;
    QPointer<QObject> Sender;
    int demo = 0;
    TkavroRequest *request = nullptr; // owned by the controller
};

// The simulator that stands in for the device in demo mode: 101 status
// values, the demo's scenes and schedules, and built-in chart statistics.
// It answers in the device's own text formats, through the controller's
// usual paths, so nothing above the controller can tell the difference.
// Everything runs on the main thread; delays are main-thread timers.
class TDemoController : public QObject, public IkavroDemoHost
{
    Q_OBJECT
public:
    // Becomes a child of the controller and its demo host.
    explicit TDemoController(TQuib *quib);
    ~TDemoController() override;

    // ---- IkavroDemoHost
    void getValueForGroup(const QString &group, QObject *sender, int tag) override;
    void setValueForGroup(const QString &group, const QString &eis, const QString &value,
                          QObject *sender) override;
    // The simulator's component ids are its status indexes: a value for one
    // sets that status and pushes it.
    void setValueForCID(const QString &value, const QString &CID, QObject *sender) override;
    void answerDocument(TkavroRequest *req) override;

    // ---- statuses
    std::array<TStatusInfo, 101> statusA;
    // Sets a status and pushes its line 100 ms later (not for unused ones,
    // nor for an integer status given a text that is no integer).
    void setDemoStatus(int index, const QString &text);
    // Sets type and value without pushing.
    void initDemoStatus(int index, const QString &text, int type);
    void getDemoValue(const QString &group, QObject *sender, int Tag, int Demo);
    void setDemoValue(const QString &value, const QString &group, const QString &eis,
                      QObject *sender, int Demo);
    // Hands a value to the sender of a value request, by the sender's kind.
    static void answerValue(const QString &group, const QString &value, QObject *sender, int Tag);
    // The demo homes' audio players and their energy (flow and car charger).
    TDemoPlayers m_players;
    TDemoEnergy m_energy;
    // Status index a group address sets, or -1.
    static int statusForGroup(const QString &group);

    // ---- scenes and schedules
    std::vector<TSceneinfo> scenes;
    std::vector<TScheduleinfo> schedules;
    int sceneIDsave = 0;
    void getScenarios(TkavroRequest *req);
    void getScenario(int SceneID, TkavroRequest *req);
    void SaveScenario(const QString &data);
    void getCommands(TkavroRequest *req);
    void getSchedules(TkavroRequest *req);
    void getScheduleActions(TkavroRequest *req);
    void saveSchedule(const QString &data);

    // The documents as the device sends them (empty scene detail: unknown id).
    QString scenesText() const;
    QString sceneText(int SceneID) const;
    QString commandsText() const;
    QString schedulesText() const;
    QString scheduleActionsText() const;

    // ---- charts
    QList<TStatRequest> statRequests;
    void getStats(const QString &sid, TkavroRequest *req, int demo);
    void stimerTimed();
    // The statistics document for one id; empty without its resource.
    QString getStatsTimed(const QString &sid, int demo) const;
    // Seconds that move the stored statistics to the current day.
    qint64 statsShift(int sid) const;
    // The current local date; tests fix it.
    std::function<QDate()> today;

    // ---- the wall clock: status kClockStatus holds the local date and time
    // as seconds since 1970, pushed again every kClockPushMs.
    static constexpr int kClockStatus = 89;
    static constexpr int kClockPushMs = 60000;
    // The local wall clock as seconds since 1970 (no time zone applied);
    // tests fix it.
    std::function<qint64()> wallClock;
    void clockTick();

    // ---- pushes
    void delayStatusData(const QString &S);
    void onDelayTimer(const QString &S);

    // Document delays (ms); tests may shorten them.
    int scenesDelayMs = 500;
    int documentDelayMs = 300;
    int statsDelayMs = 100;
    int pushDelayMs = 100;

private:
    struct Pending
    {
        TkavroRequest *request = nullptr;
        int sceneID = 0;
    };
    void queue(QTimer &timer, QList<Pending> &list, TkavroRequest *req, int delay, int sceneID = 0);
    void answerQueued(QList<Pending> &list, const std::function<QString(const Pending &)> &text);
    // Completes a request the controller still holds with a device-like answer.
    void finish(TkavroRequest *req, const QString &text);
    // Lets a request go without an answer.
    void drop(TkavroRequest *req);
    bool held(TkavroRequest *req) const;

    QPointer<TQuib> m_quib;
    QTimer sctimer, scdtimer, scctimer, stimer, schtimer, scptimer, clocktimer;
    QList<Pending> m_scenesAsked, m_sceneAsked, m_commandsAsked, m_schedulesAsked, m_actionsAsked;
};

#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// Records of the device's scenes, schedules, presence simulation and alert
// log, as the exchange documents carry them. Lists own their records; a
// record owns its sub-lists; `parent`, `sceneItem` and `sceneItemEnable` are
// references to records owned elsewhere.

struct SceneListItem;
using SceneItems = std::vector<std::unique_ptr<SceneListItem>>;

// One scene entry, scene component, command, schedulable part or
// simulation entry.
struct SceneListItem
{
    SceneListItem() = default;
    SceneListItem(const SceneListItem &) = delete;
    SceneListItem &operator=(const SceneListItem &) = delete;

    // The seven values below set `changed` when they get a different value.
    int rval() const { return m_rval; }
    int gval() const { return m_gval; }
    int bval() const { return m_bval; }
    int ival() const { return m_ival; }
    double fval() const { return m_fval; }
    const QString &sval() const { return m_sval; }
    const QString &command() const { return m_command; }
    void setRval(int v);
    void setGval(int v);
    void setBval(int v);
    void setIval(int v);
    void setFval(double v);
    void setSval(const QString &v);
    void setCommand(const QString &v);

    int id = 0;
    QString cid;
    QString name;
    bool candelete = false;
    bool changed = false;
    int options = 0;
    // Component type (action type numbers), or for commands 2 integer,
    // 3 decimal, 4 and 5 text; -1 when unknown.
    int rtype = -1;
    SceneItems subs;
    int ivalmin = 0, ivalmax = 0;
    double fvalmin = 0, fvalmax = 0;
    bool iscommand = false;
    QString svalcvs;
    SceneListItem *parent = nullptr;
    // Kept for writing back but not shown: a command the command tree does
    // not know, or a component of a type the client cannot show. Saving
    // writes it back unchanged, in its place.
    bool hidden = false;

    // The first entry in depth-first order (this one, then its subs) whose
    // cid equals `c`; nullptr when absent.
    SceneListItem *findCommandItem(const QString &c);
    // Deep copy; the copy's subs point back to the copy, its own parent is
    // kept as a reference.
    std::unique_ptr<SceneListItem> clone() const;

private:
    int m_rval = 0, m_gval = 0, m_bval = 0, m_ival = 0;
    double m_fval = 0;
    QString m_sval, m_command;
};

// One switching time of a day or week scheduler.
struct SchedulerTime
{
    int sdid = 0;
    int action = 0; // nr of the action it triggers
    int wday = 0;
    bool sunrise = false;
    bool sunset = false;
    int diffmin = 0; // minutes added to the sun time
    int hour = 0;
    int min = 0;

    void CopyFrom(const SchedulerTime &s) { *this = s; }
    // hour and min from the sun time (HHMM) plus diffmin minutes, as a time
    // of the day.
    void updateTime(int sunrisetime, int sunsettime);
    bool operator==(const SchedulerTime &) const = default;
};

// One action of a day or week scheduler.
struct SchedulerAction
{
    int nr = 0;
    int aid = 0; // id at the device
    QString name;
    QString color = QStringLiteral("red");
    int sceneID = 0;
    int componentID = 0;
    int ivalue = 0;
    double fvalue = 0;
    int rvalue = 0, gvalue = 0, bvalue = 0;
    QString commandval;
    QString command;
    SceneListItem *sceneItem = nullptr;
    bool continues = false;

    void CopyFrom(const SchedulerAction &s) { *this = s; }
    bool operator==(const SchedulerAction &) const = default;
};

// One schedule.
struct SchedulerListItem
{
    QList<SchedulerTime> times;
    QList<SchedulerAction> actions;
    SceneListItem *sceneItemEnable = nullptr;
    SceneListItem *sceneItem = nullptr;
    bool changed = false;
    SchedulerListItem *parent = nullptr;
    // 0 off, 1 on, 2 on the value of enabledComponent, 3 within fromdd..todd.
    int enabled = 1;
    int enabledComponent = -1;
    int enabledOptions = 0;
    int nr = 0;
    int sceneID = 0;
    int componentID = 0;
    int year = 0, month = 0, day = 0;
    int wday = 0;
    int hour = -1;   // 253 sunrise, 254 sunset
    int minute = -1; // with a sun hour: offset + 128
    int ivalue = 0, rvalue = 0, gvalue = 0, bvalue = 0;
    double fvalue = 0;
    int stype = 0; // 0 standard, 1 day, 2 week, -1 placeholder of an empty list
    int fromdd = 0, todd = 0;
    int sunsettime = 1800, sunrisetime = 600;
    bool sunenabled = false;
    bool addnotallowed = false;
    bool weeknday = false;
    bool candelete = false;
    QString commandval;
    QString name;
    QString command;
    // A schedule of a kind the client cannot edit (unknown type or target):
    // kept and written back as read.
    bool hidden = false;

    // Copies every field and the times and actions; keeps the references,
    // clears changed and parent.
    void CopyFrom(const SchedulerListItem &s);
    QColor getDescColor() const;
};

// One entry of the device's alert log.
struct AlertLogItem
{
    QString snapac;
    QString Message;
    QString When;
    int snapshot = 0;
    int snapdevice = 0;

    bool operator==(const AlertLogItem &) const = default;
};

using SchedulerItems = std::vector<std::unique_ptr<SchedulerListItem>>;
using AlertLogItems = std::vector<std::unique_ptr<AlertLogItem>>;

namespace kavro {

// The order of the scene and simulation editors, also inside every entry's
// subs: commands before components; commands by name; components by type,
// a negative type t counting as 1000 - t (0 … 36, then -1, -5 … -8), equal
// types by name. Names compare by character codes. Stable. typeKey, when
// given, replaces the order of the types.
void sortSceneItems(SceneItems &items, int (*typeKey)(int type) = nullptr);

// Takes the entry out of the list or any sub-list of it; nullptr when it
// is in none.
std::unique_ptr<SceneListItem> takeSceneItem(SceneItems &items, const SceneListItem *item);

// The records of an owning list as the pointer lists the controller's
// events carry.
template <class T>
QList<T *> pointers(const std::vector<std::unique_ptr<T>> &owned)
{
    QList<T *> out;
    out.reserve(qsizetype(owned.size()));
    for (const auto &p : owned)
        out.append(p.get());
    return out;
}

} // namespace kavro

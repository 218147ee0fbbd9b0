/*
 * Resolves the targets of loaded scheduler entries, builds their translated title and action
 * texts, and keeps actions and times consistent while the user edits them. resolveReferences links
 * each target to a SceneListItem, which descAction and targetName then read. Actions are numbered
 * by place (nr) and times refer to actions by that number, so removeAction has to renumber both.
 * componentID selects the target kind: -10 a command, -1 a scenario, -5 to -8 a script, -2 "Send
 * time/date", -3 "Change action", above 0 a component.
 */
#include "schedule_edit.h"

#include "languages.h"

#include <QDate>

#include <algorithm>

namespace kavro::schedule {

namespace {

// The four script kinds -5 to -8 also index the keys table in descAction, where -5 gives index 0.
bool isScript(int type)
{
    return type <= -5 && type >= -8;
}

QString fullCommandName(const SceneListItem &c)
{
    return c.parent ? c.parent->name + QStringLiteral(" - ") + c.name : c.name;
}

// The first part of that type and id (a type at or above 0 stands for any
// component).
SceneListItem *findPart(const QList<SceneListItem *> &parts, bool anyComponent, int type, int id)
{
    // The search is depth-first in list order, and the first match wins; command items never match
    // themselves, but their subs are still searched.
    for (SceneListItem *p : parts) {
        if (!p->iscommand) {
            const bool typeOk = anyComponent ? p->rtype >= 0 : p->rtype == type;
            if (typeOk && p->id == id)
                return p;
        }
        if (SceneListItem *sub = findPart(pointers(p->subs), anyComponent, type, id))
            return sub;
    }
    return nullptr;
}

// Resolves one target (componentID, sceneID, command) in place.
void resolveTarget(int &componentID, int sceneID, QString &command, QString &commandval,
                   SceneListItem *&sceneItem, const QList<SceneListItem *> &commandTree,
                   const QList<SceneListItem *> &parts)
{
    // The pointer is reset first, so a target that fits no branch below ends with nullptr.
    sceneItem = nullptr;
    if (componentID == -10) {
        // A command target is stored as "id,value"; "12,on" looks up "12" in each top-level tree
        // in turn, and on a hit command becomes "12" and commandval becomes "on".
        const qsizetype comma = command.indexOf(QLatin1Char(','));
        const QString cid = comma < 0 ? command : command.left(comma);
        for (SceneListItem *top : commandTree) {
            if (cid.isEmpty())
                break;
            if ((sceneItem = top->findCommandItem(cid)))
                break;
        }
        if (sceneItem) {
            commandval = comma < 0 ? QString() : command.mid(comma + 1);
            command = cid;
        }
        // Unknown: the text stays whole and is written back as it came.
    } else if (componentID == -1 && sceneID > 0) {
        // A scenario is a part of rtype -1 whose id is the sceneID.
        sceneItem = findPart(parts, false, -1, sceneID);
    } else if (isScript(componentID) && sceneID > 0) {
        // A script is a part whose rtype equals the script's own componentID.
        sceneItem = findPart(parts, false, componentID, sceneID);
    } else if (componentID > 0) {
        // For a component the type argument is ignored; any part with rtype of at least 0 and that
        // id matches.
        sceneItem = findPart(parts, true, 0, componentID);
    }
}

QString onOff(int v)
{
    return translate(v > 0 ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace

QString descTitle(const SchedulerListItem &s, int currentYear)
{
    if (s.componentID == -3)
        return translate(QStringLiteral("Change action"));
    if (s.stype == 1 || s.stype == 2)
        return s.name + QStringLiteral(" - ") +
               translate(s.stype == 1 ? QStringLiteral("Day scheduler")
                                      : QStringLiteral("Week scheduler"));
    if (currentYear <= 0)
        currentYear = QDate::currentDate().year();
    QString out = s.name + QStringLiteral(" - ");
    // A stored year earlier than currentYear is shown as if no year were set.
    const int year = s.year < currentYear ? 0 : s.year;
    if (year > 0)
        out += QString::number(year) + QLatin1Char('-');
    // A month of 0 means any month and prints as "*-" only when a year is shown.
    if (s.month != 0)
        out += monthName(s.month) + QLatin1Char('-');
    else if (year > 0)
        out += QStringLiteral("*-");
    if (s.day != 0)
        out += QString::number(s.day) + QLatin1Char(' ');
    else if (s.month != 0 && year != 0)
        out += QStringLiteral("* ");
    // wday is a seven-bit mask with bit 0 for Sunday; 0 and 127 print no day list. A mask of 3
    // prints weekdayName(2) and then weekdayName(1).
    if (s.wday != 0 && s.wday != 127) {
        out += QLatin1Char('(');
        // Monday first, Sunday (bit 0) last.
        for (int k : {1, 2, 3, 4, 5, 6, 0})
            if (s.wday & (1 << k))
                out += weekdayName(k + 1) + QLatin1Char(' ');
        out += QStringLiteral(") ");
    }
    // With sunenabled, hour 253 or 254 marks sunrise or sunset, and minute holds the offset that
    // sunOffsetText prints.
    if (s.sunenabled && s.hour == 253)
        return out + translate(QStringLiteral("Sunrise")) + sunOffsetText(s.minute);
    if (s.sunenabled && s.hour == 254)
        return out + translate(QStringLiteral("Sunset")) + sunOffsetText(s.minute);
    // Negative hour and minute print as "*", and minutes get two digits: 7 and 5 give "7:05", -1
    // and 30 give "*:30".
    out += s.hour < 0 ? QStringLiteral("*:") : QString::number(s.hour) + QLatin1Char(':');
    if (s.minute < 0)
        out += QLatin1Char('*');
    else
        out += (s.minute < 10 ? QStringLiteral("0") : QString()) + QString::number(s.minute);
    return out;
}

QString descAction(const SchedulerListItem &s)
{
    // Day and week schedulers and "Change action" have no single action to describe, so they give
    // the empty text.
    if (s.stype == 1 || s.stype == 2 || s.componentID == -3)
        return QString();
    const SceneListItem *item = s.sceneItem;
    const QString name = item ? item->name : QString();
    if (s.sceneID > 0 && s.componentID == -1)
        return translate(QStringLiteral("Scenario")) + QStringLiteral(" '") + name +
               QLatin1Char('\'');
    if (s.sceneID > 0 && isScript(s.componentID)) {
        static const char *const keys[] = {"Script", "Start script", "Restart script",
                                           "Stop script"};
        // The index runs from -5 - (-5) = 0 ("Script") to -5 - (-8) = 3 ("Stop script").
        return translate(QLatin1String(keys[-5 - s.componentID])) + QStringLiteral(" '") + name +
               QLatin1Char('\'');
    }
    if (s.componentID == -2)
        return translate(QStringLiteral("Send time/date"));
    if (s.componentID == -10) {
        if (!item)
            return s.command; // a command the client does not know, as it is stored
        QString out = fullCommandName(*item);
        if (!s.commandval.isEmpty())
            out += QStringLiteral(" (") + s.commandval + QLatin1Char(')');
        return out;
    }
    if (!item)
        return QString();
    // The component's rtype picks the wording; the dimmer text leaves out the name and shows only
    // the percentage.
    switch (item->rtype) {
    case 0:
        return translate(QStringLiteral("Set switch")) + QStringLiteral(" '") + name +
               QStringLiteral("' ") + onOff(s.ivalue);
    case 1:
        return translate(QStringLiteral("Set dimmer")) + QLatin1Char(' ') +
               translate(QStringLiteral("to")) + QLatin1Char(' ') + QString::number(s.ivalue) +
               QLatin1Char('%');
    // An ivalue outside 1-4 is shown as mode 0.
    case 31:
        return translate(QStringLiteral("Set HVAC mode")) + QStringLiteral(" '") + name +
               QStringLiteral("' ") + translate(QStringLiteral("to")) + QLatin1Char(' ') +
               hvacModeName(s.ivalue >= 1 && s.ivalue <= 4 ? s.ivalue : 0);
    case 32:
        return translate(QStringLiteral("Set temperature")) + QStringLiteral(" '") + name +
               QStringLiteral("' ") + translate(QStringLiteral("to")) + QLatin1Char(' ') +
               QString::number(s.fvalue, 'f', 1) + QStringLiteral(" \u00BAC");
    default:
        return QLatin1Char('\'') + name + QLatin1Char('\'');
    }
}

QString targetName(int componentID, const SceneListItem *sceneItem, const QString &command)
{
    if (componentID == -2)
        return translate(QStringLiteral("Send time/date"));
    if (componentID == -3)
        return translate(QStringLiteral("Change action"));
    if (componentID == -10)
        return sceneItem ? fullCommandName(*sceneItem) : command;
    if (!sceneItem)
        return translate(QStringLiteral("Select action"));
    return sceneItem->name;
}

// Hours 252-254 are markers and are kept as loaded; any other hour above 23 or minute above 59
// becomes -1, which descTitle prints as "*".
void normalizeLoaded(SchedulerListItem &s)
{
    if (s.hour >= 252 && s.hour <= 254)
        return;
    if (s.hour > 23)
        s.hour = -1;
    if (s.minute > 59)
        s.minute = -1;
}

void resolveReferences(SchedulerListItem &s, const QList<SceneListItem *> &commandTree,
                       const QList<SceneListItem *> &parts)
{
    resolveTarget(s.componentID, s.sceneID, s.command, s.commandval, s.sceneItem, commandTree,
                  parts);
    for (SchedulerAction &a : s.actions)
        resolveTarget(a.componentID, a.sceneID, a.command, a.commandval, a.sceneItem, commandTree,
                      parts);
    // The enabling component is looked up like a component target: any part with rtype of at least
    // 0 and that id.
    s.sceneItemEnable =
        s.enabledComponent > 0 ? findPart(parts, true, 0, s.enabledComponent) : nullptr;
}

int stepOffset(int previous, int proposed)
{
    const int sign = proposed < 0 ? -1 : 1;
    const int from = std::abs(previous);
    // The sign is set aside and the size clamped to 0-120, so -200 becomes -120.
    int to = std::clamp(std::abs(proposed), 0, 120);
    // Four sizes are moved by comparison with the previous one: from 30, a proposed 45 gives 60,
    // and from 60 it gives 30; 90 gives 120 from below and 60 otherwise; 75 always gives 120 and
    // 105 always gives 60.
    switch (to) {
    case 45:
        to = from < 45 ? 60 : 30;
        break;
    case 75:
        to = 120;
        break;
    case 90:
        to = from < 90 ? 120 : 60;
        break;
    case 105:
        to = 60;
        break;
    default:
        break;
    }
    return sign * to;
}

QString periodText(int yyyymmdd)
{
    // The period is packed as yyyymmdd; 123 gives year 0, month 1 and day 23, and prints as
    // "23-01-*".
    const int year = yyyymmdd / 10000;
    const int month = yyyymmdd / 100 % 100;
    const int day = yyyymmdd % 100;
    auto part = [](int v, int width) {
        return v == 0 ? QStringLiteral("*")
                      : QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
    };
    return part(day, 2) + QLatin1Char('-') + part(month, 2) + QLatin1Char('-') + part(year, 4);
}

int periodFromText(const QString &text)
{
    // The text is read as "day-month-year"; anything other than three parts gives 0.
    const QStringList parts = text.trimmed().split(QLatin1Char('-'));
    if (parts.size() != 3)
        return 0;
    auto number = [](const QString &p) {
        bool ok = false;
        const int v = p.trimmed().toInt(&ok);
        // "*", negative and unreadable parts read as 0, which packs back as "any".
        return ok && v >= 0 ? v : 0;
    };
    // Caps keep each part inside its digit places, so a day of 150 cannot spill into the month.
    const int day = std::min(number(parts[0]), 99);
    const int month = std::min(number(parts[1]), 99);
    const int year = std::min(number(parts[2]), 9999);
    return year * 10000 + month * 100 + day;
}

void switchKind(SchedulerListItem &s, int newType)
{
    // Kind 0 drops every time. Kind 1 keeps only times with wday 1 and moves them to wday 0. Kind
    // 2 moves every time to wday 1.
    if (newType == 0) {
        s.times.clear();
    } else if (newType == 1) {
        QList<SchedulerTime> kept;
        for (SchedulerTime t : std::as_const(s.times)) {
            if (t.wday == 1) {
                t.wday = 0;
                kept << t;
            }
        }
        s.times = kept;
    } else if (newType == 2) {
        for (SchedulerTime &t : s.times)
            t.wday = 1;
    }
    s.stype = newType;
}

// Marks actions whose sceneID, componentID and command all match. Only the group of the first
// action that has a duplicate is marked: for targets A, B, A, B the first and third actions are
// marked and the B actions are not.
void recomputeContinues(QList<SchedulerAction> &actions)
{
    auto same = [&](int i, int j) {
        return actions[i].sceneID == actions[j].sceneID &&
               actions[i].componentID == actions[j].componentID &&
               actions[i].command == actions[j].command;
    };
    // The flags are cleared first, so marks from an earlier call do not survive an edit.
    for (SchedulerAction &a : actions)
        a.continues = false;
    int first = -1;
    for (int i = 0; i < actions.size(); ++i) {
        if (first < 0) {
            for (int j = 0; j < actions.size(); ++j) {
                if (j != i && same(i, j)) {
                    actions[i].continues = true;
                    actions[j].continues = true;
                    first = i;
                }
            }
        } else if (same(i, first)) {
            actions[i].continues = true;
        }
    }
}

QString nextActionColor(const QList<SchedulerAction> &actions)
{
    // The colours are tried in this order and the first one no action uses is returned; "red" is
    // returned again once all six are taken.
    for (const char *c : {"red", "blue", "yellow", "green", "orange", "purple"}) {
        const bool used =
            std::any_of(actions.begin(), actions.end(),
                        [c](const SchedulerAction &a) { return a.color == QLatin1String(c); });
        if (!used)
            return QLatin1String(c);
    }
    return QStringLiteral("red");
}

void appendAction(SchedulerListItem &s, SchedulerAction a)
{
    // aid is one above the highest existing aid and at least 1, so it stays unique after removals;
    // nr is the new action's 1-based place.
    int aid = 0;
    for (const SchedulerAction &x : std::as_const(s.actions))
        aid = std::max(aid, x.aid);
    a.aid = std::max(1, aid + 1);
    a.nr = int(s.actions.size()) + 1;
    s.actions << a;
}

void removeAction(SchedulerListItem &s, int index)
{
    // An index out of range leaves the schedule unchanged.
    if (index < 0 || index >= s.actions.size())
        return;
    // Times name their action by its place in the list.
    const int place = index + 1;
    // Times of the removed action are dropped and later ones move down: removing index 1 of three
    // drops the times of action 2 and makes action 3 into action 2.
    QList<SchedulerTime> kept;
    for (SchedulerTime t : std::as_const(s.times)) {
        if (t.action == place)
            continue;
        if (t.action > place)
            --t.action;
        kept << t;
    }
    s.times = kept;
    s.actions.removeAt(index);
    for (int i = 0; i < s.actions.size(); ++i)
        s.actions[i].nr = i + 1;
}

// Like aid, sdid is one above the highest existing value and at least 1.
int nextTimeId(const QList<SchedulerTime> &times)
{
    int sdid = 0;
    for (const SchedulerTime &t : times)
        sdid = std::max(sdid, t.sdid);
    return std::max(1, sdid + 1);
}

void sortTimes(QList<SchedulerTime> &times, int sunrisetime, int sunsettime)
{
    // Sun-based times are refreshed first, so the sort uses their current hour and minute.
    for (SchedulerTime &t : times)
        if (t.sunrise || t.sunset)
            t.updateTime(sunrisetime, sunsettime);
    std::stable_sort(
        times.begin(), times.end(), [](const SchedulerTime &a, const SchedulerTime &b) {
            // The key is wday*10000 + hour*100 + min, so wday 1 at 7:05 gives 10705; equal keys
            // keep their order because the sort is stable.
            return a.wday * 10000 + a.hour * 100 + a.min < b.wday * 10000 + b.hour * 100 + b.min;
        });
}

int newScheduleNumber(const QList<const SchedulerListItem *> &schedules)
{
    int highest = 0;
    for (const SchedulerListItem *s : schedules)
        highest = std::max(highest, std::abs(s->nr));
    // New schedule numbers are negative, with a size above every existing |nr| and at least 2:
    // existing numbers 5 and -3 give -6, and no schedules give -2.
    return -std::max(2, highest + 1);
}

void sortSchedules(SchedulerItems &schedules)
{
    std::stable_sort(schedules.begin(), schedules.end(),
                     [](const std::unique_ptr<SchedulerListItem> &a,
                        const std::unique_ptr<SchedulerListItem> &b) {
                         // The comparison is case-sensitive on UTF-16 values, so "Z" sorts before
                         // "a"; the stable sort keeps equal names in their order.
                         return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
                     });
}

// The key maps -2 to -1, leaves types of 0 and above as they are, and maps -1 to 1001 and -5 to
// 1005, so -1 comes before -5 at the end.
void sortTargets(SceneItems &items)
{
    // "Send time/date" (-2) before the components, other negative types after.
    kavro::sortSceneItems(items, [](int t) { return t == -2 ? -1 : t < 0 ? 1000 - t : t; });
}

} // namespace kavro::schedule

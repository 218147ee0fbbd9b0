#pragma once

#include "exchange_records.h"

#include <QColor>
#include <QList>
#include <QString>

// The rules of the schedule editor that need no window: how a schedule is
// listed, how its references are found, how offsets step, how the kinds and
// the actions of day and week schedulers change, and what saving writes.

namespace kavro::schedule {

// The list's title line ("Wake up - 2025-Mar-4 (Mon Tue ) 6:30", "Lights -
// Sunset -1 hour", "Hall - Day scheduler"); currentYear 0 means this year.
QString descTitle(const SchedulerListItem &s, int currentYear = 0);
// The list's action line ("Set switch 'Hall' on", "Scenario 'Dinner'", …);
// empty for day and week schedulers and for "Change action".
QString descAction(const SchedulerListItem &s);
// The target text of a schedule or an action in the editor.
QString targetName(int componentID, const SceneListItem *sceneItem, const QString &command);

// A schedule as read: hours above 23 (other than the sun hours 252–254)
// become -1 ("every"), and so do minutes above 59 of such a schedule.
void normalizeLoaded(SchedulerListItem &s);

// Finds what a schedule and its actions act on: commands in the command
// tree, scenes, scripts and components among the parts, the enabling
// component. A command the tree does not know keeps its text (and is
// written back unchanged); it is shown as "Change action".
void resolveReferences(SchedulerListItem &s, const QList<SceneListItem *> &commandTree,
                       const QList<SceneListItem *> &parts);

// The offset field's rule: from previous, a step or a typed value lands on
// 0, ±15, ±30, ±60 or ±120 minutes (45 goes on to 60 from below and back
// to 30 from above, 75 and 90 go to 120 from below, 105 and 90 back to 60).
int stepOffset(int previous, int proposed);

// A period date as the pickers show it: "dd-mm-yyyy" with "*" for a zero
// part; and back to YYYYMMDD (a text without three numbers gives 0, an
// unreadable part counts 0).
QString periodText(int yyyymmdd);
int periodFromText(const QString &text);

// Switching the kind of a schedule (0 standard, 1 day, 2 week): standard
// drops every time; day keeps Monday's times as the day's; week puts every
// time on Monday.
void switchKind(SchedulerListItem &s, int newType);

// Marks the actions that act on the same target (the continuing colour of
// the calendar).
void recomputeContinues(QList<SchedulerAction> &actions);
// The first colour no action uses, in the order red, blue, yellow, green,
// orange, purple; red when all are used.
QString nextActionColor(const QList<SchedulerAction> &actions);
// Adds a new action (nr past the list) with the next free device id.
void appendAction(SchedulerListItem &s, SchedulerAction a);
// Removes the action at index with the times that switch it; later actions
// move up one place and their times follow them.
void removeAction(SchedulerListItem &s, int index);
// The next free device id of a new switching time.
int nextTimeId(const QList<SchedulerTime> &times);
// The calendar's order: weekday, hour, minute, sun times at today's sun
// times plus their offset.
void sortTimes(QList<SchedulerTime> &times, int sunrisetime, int sunsettime);

// The number a new schedule gets when saved: -max(2, highest |nr| + 1).
int newScheduleNumber(const QList<const SchedulerListItem *> &schedules);

// Schedules by name; targets and parts with commands first (by name), then
// "Send time/date", then components by type (negative types after the
// others) and name. Names compare by character codes.
void sortSchedules(SchedulerItems &schedules);
void sortTargets(SceneItems &items);

} // namespace kavro::schedule

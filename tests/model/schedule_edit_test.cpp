// The schedule editor's rules: list texts, references, offsets, periods,
// kinds, actions and times.
#include "exchange_docs.h"
#include "languages.h"
#include "schedule_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

using namespace kavro::schedule;

class ScheduleEditTest : public ::testing::Test
{
protected:
    // Loads and selects English so the expected texts below, such as "Send date/time" and "Day
    // scheduler", match what descTitle and descAction return.
    void SetUp() override
    {
        kavro::loadLanguage(QStringLiteral("en"));
        kavro::setCurrentLanguage(QStringLiteral("en"));
    }
};

// Builds the base item most cases change: named, at the given hour and minute, with sunenabled on,
// wday 127 and componentID -2. The first table row shows that such an item's title has no day
// list, and ActionLineByTarget shows that -2 reads as "Send date/time".
SchedulerListItem standard(const char *name, int hour, int minute)
{
    SchedulerListItem s;
    s.name = QLatin1String(name);
    s.hour = hour;
    s.minute = minute;
    s.sunenabled = true;
    s.wday = 127;
    s.componentID = -2;
    return s;
}

TEST_F(ScheduleEditTest, ListTitleTable)
{
    struct Case
    {
        SchedulerListItem s;
        const char *title;
    };
    // Takes the item by value, applies the change to the copy and returns it, so a row differs
    // from standard() only in the members it sets; the no-op lambdas keep those rows in the same
    // form.
    auto with = [](SchedulerListItem s, auto change) {
        change(s);
        return s;
    };
    // Every row is checked against the same reference year passed to descTitle, which decides
    // whether a stored year is shown: a later one appears with the date, an earlier one is dropped
    // and only the month stays. Hour and minute -1 read as "*:*", a missing day as "*", and stype
    // 1 replaces the time with "Day scheduler". A componentID of -3 gives "Change action" with no
    // name at all.
    const Case cases[] = {
        {standard("Wake", 6, 5), "Wake - 6:05"},
        {standard("Any", -1, -1), "Any - *:*"},
        {with(standard("Lights", 254, 68), [](auto &) {}), "Lights - Sunset -1 hour"},
        {with(standard("Dawn", 253, 128), [](auto &) {}), "Dawn - Sunrise +/- 0 mins"},
        {with(standard("Trip", 7, 30),
              [](auto &s) {
                  s.year = 2031;
                  s.month = 3;
                  s.day = 4;
              }),
         "Trip - 2031-Mar-4 7:30"},
        {with(standard("Old", 7, 30),
              [](auto &s) {
                  s.year = 2001; // before this year: every year
                  s.month = 3;
              }),
         "Old - Mar-7:30"},
        {with(standard("Month", 7, 30),
              [](auto &s) {
                  s.year = 2031;
                  s.month = 3;
              }),
         "Month - 2031-Mar-* 7:30"},
        {with(standard("Work", 7, 0), [](auto &s) { s.wday = 0b0000011; }),
         "Work - (Mon Sun ) 7:00"},
        {with(standard("Hall", 7, 0), [](auto &s) { s.stype = 1; }), "Hall - Day scheduler"},
        {with(standard("Hall", 7, 0), [](auto &s) { s.componentID = -3; }), "Change action"},
    };
    // The streamed title names the failing row in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(descTitle(c.s, 2026), QLatin1String(c.title)) << c.title;
}

TEST_F(ScheduleEditTest, ActionLineByTarget)
{
    SceneListItem lamp;
    lamp.name = QStringLiteral("Hall");
    lamp.rtype = 0;
    SceneListItem dimmer;
    dimmer.name = QStringLiteral("Table");
    dimmer.rtype = 1;
    SceneListItem scene;
    scene.name = QStringLiteral("Dinner");
    scene.rtype = -1;
    SceneListItem group;
    group.name = QStringLiteral("Audio");
    SceneListItem command;
    command.name = QStringLiteral("Source");
    command.parent = &group;
    SceneListItem heat;
    heat.name = QStringLiteral("Living");
    heat.rtype = 32;

    // One item is reused and only the members each step needs are changed, so the expected texts
    // show which members descAction reads: rtype 0 gives a switch line with the name and "on",
    // rtype 1 a dimmer line with ivalue as a percentage and no name, and rtype 32 a temperature
    // line with fvalue.
    SchedulerListItem s = standard("x", 7, 0);
    s.componentID = 12;
    s.sceneItem = &lamp;
    s.ivalue = 1;
    EXPECT_EQ(descAction(s), QStringLiteral("Set switch 'Hall' on"));
    s.sceneItem = &dimmer;
    s.ivalue = 40;
    EXPECT_EQ(descAction(s), QStringLiteral("Set dimmer to 40%"));
    s.sceneItem = &heat;
    s.fvalue = 21.5;
    EXPECT_EQ(descAction(s), QStringLiteral("Set temperature 'Living' to 21.5 \u00BAC"));
    // With componentID -1 the scenario's name is used; with -10 the command's parent name, its own
    // name and commandval in brackets form the line.
    s.componentID = -1;
    s.sceneID = 3;
    s.sceneItem = &scene;
    EXPECT_EQ(descAction(s), QStringLiteral("Scenario 'Dinner'"));
    s.componentID = -10;
    s.sceneItem = &command;
    s.commandval = QStringLiteral("TV");
    EXPECT_EQ(descAction(s), QStringLiteral("Audio - Source (TV)"));
    // componentID -2 ignores the sceneItem still set from the step before.
    s.componentID = -2;
    EXPECT_EQ(descAction(s), QStringLiteral("Send date/time")); // the English text
    // For stype 2 descAction answers an empty text, even though componentID is still -2.
    s.stype = 2;
    EXPECT_EQ(descAction(s), QString());
}

// A command the tree knows is split into its id and value; one it does not
// know keeps its text and goes back unchanged; parts are found by type.
TEST_F(ScheduleEditTest, ReferencesAreResolvedAndUnknownCommandsKept)
{
    // Only command 21 is known to the tree, so "21,TV" can be split and "99,keep me" cannot.
    const auto tree = kavro::parseCommandsXML(QStringLiteral(
        "<COMMANDS><COMMAND><CID>21</CID><DESC>Source</DESC><TYPE>5</TYPE></COMMAND></COMMANDS>"));
    // Id 3 appears twice with different types; the test expects sceneItemEnable, found through
    // enabledComponent, to be the type 0 entry "Hall", and the action with componentID -1 to get
    // the type -1 entry "Dinner".
    const auto parts = kavro::parsePartsXML(
        QStringLiteral("<scheduleactions>"
                       "<action><id>3</id><name>Dinner</name><type>-1</type></action>"
                       "<action><id>3</id><name>Hall</name><type>0</type></action>"
                       "<action><id>7</id><name>Run</name><type>-6</type></action>"
                       "</scheduleactions>"),
        QStringLiteral("Scripts"));
    SchedulerListItem s;
    s.componentID = -10;
    s.command = QStringLiteral("21,TV");
    s.enabledComponent = 3;
    SchedulerAction known;
    known.componentID = -1;
    known.sceneID = 3;
    SchedulerAction unknown;
    unknown.componentID = -10;
    unknown.command = QStringLiteral("99,keep me");
    SchedulerAction script;
    script.componentID = -6;
    script.sceneID = 7;
    s.actions = {known, unknown, script};
    // Resolves the item itself and each entry of actions in place, in the order they are stored.
    resolveReferences(s, kavro::pointers(tree.commands), kavro::pointers(parts.parts));
    ASSERT_NE(s.sceneItem, nullptr);
    EXPECT_EQ(s.command, QStringLiteral("21"));
    EXPECT_EQ(s.commandval, QStringLiteral("TV"));
    ASSERT_NE(s.sceneItemEnable, nullptr);
    EXPECT_EQ(s.sceneItemEnable->name, QStringLiteral("Hall"));
    ASSERT_NE(s.actions[0].sceneItem, nullptr);
    EXPECT_EQ(s.actions[0].sceneItem->name, QStringLiteral("Dinner"));
    EXPECT_EQ(s.actions[1].componentID, -10);
    EXPECT_EQ(s.actions[1].sceneItem, nullptr);
    EXPECT_EQ(s.actions[1].command, QStringLiteral("99,keep me"));
    ASSERT_NE(s.actions[2].sceneItem, nullptr);
    EXPECT_EQ(s.actions[2].sceneItem->name, QStringLiteral("Run"));

    // With stype 2 the written document carries both commands: the split one joined again with its
    // comma and the unknown one exactly as it was read.
    s.stype = 2;
    const QString doc = kavro::writeScheduleDocument(s, {2026, std::nullopt});
    EXPECT_TRUE(doc.contains(QStringLiteral("<command>21,TV</command>"))) << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<command>99,keep me</command>")));
}

TEST_F(ScheduleEditTest, OffsetStepsAndSunsetIsSavedAsHour254Minute68)
{
    // Each step asks for 15 minutes more or less and stepOffset snaps to the next value of its
    // scale: upward 0, 15, 30, 60, 120, downward the same in reverse. The scale holds below zero
    // too, so -30 asked to -45 goes to -60, -60 asked to -45 comes back to -30, and a jump far
    // past the end stops at 120.
    QList<int> up{0};
    for (int i = 0; i < 4; ++i)
        up << stepOffset(up.last(), up.last() + 15);
    EXPECT_EQ(up, (QList<int>{0, 15, 30, 60, 120}));
    QList<int> down{120};
    for (int i = 0; i < 4; ++i)
        down << stepOffset(down.last(), down.last() - 15);
    EXPECT_EQ(down, (QList<int>{120, 60, 30, 15, 0}));
    EXPECT_EQ(stepOffset(-30, -45), -60);
    EXPECT_EQ(stepOffset(-60, -45), -30);
    EXPECT_EQ(stepOffset(0, 500), 120);

    // Minute 128 with the -60.0 passed to writeScheduleDocument is stored as minute 68, and
    // descTitle reads hour 254 with minute 68 back as one hour before sunset.
    SchedulerListItem s = standard("Lights", 254, 128);
    s.componentID = -2;
    const QString doc = kavro::writeScheduleDocument(s, {2026, -60.0});
    EXPECT_TRUE(doc.contains(QStringLiteral("<hour>254</hour>\n<minute>68</minute>")));
    s.minute = 68;
    EXPECT_EQ(descTitle(s, 2026), QStringLiteral("Lights - Sunset -1 hour"));
}

TEST_F(ScheduleEditTest, PeriodTextsAndNumbers)
{
    // The number is the year times 10000 plus the month times 100 plus the day, with a star day
    // counted as 0. Text with only a year, or no text at all, gives 0, which periodText shows as
    // "*-*-*"; periodText prints days with two digits.
    EXPECT_EQ(periodFromText(QStringLiteral("01-03-2027")), 20270301);
    EXPECT_EQ(periodFromText(QStringLiteral("31-03-2027")), 20270331);
    EXPECT_EQ(periodFromText(QStringLiteral("*-03-2027")), 20270300);
    EXPECT_EQ(periodFromText(QStringLiteral("2027")), 0);
    EXPECT_EQ(periodFromText(QString()), 0);
    EXPECT_EQ(periodText(20270301), QStringLiteral("01-03-2027"));
    EXPECT_EQ(periodText(20270300), QStringLiteral("*-03-2027"));
    EXPECT_EQ(periodText(0), QStringLiteral("*-*-*"));
}

TEST_F(ScheduleEditTest, KindsKeepTheirTimes)
{
    // After the switch to kind 1 two times remain, the first with wday 0; back in kind 2 the
    // second has wday 1, and kind 0 drops every time and sets stype to 0.
    SchedulerListItem s;
    s.stype = 2;
    SchedulerTime monday;
    monday.wday = 1;
    monday.hour = 7;
    SchedulerTime tuesday = monday;
    tuesday.wday = 2;
    s.times = {monday, tuesday, monday};
    switchKind(s, 1);
    ASSERT_EQ(s.times.size(), 2);
    EXPECT_EQ(s.times[0].wday, 0);
    switchKind(s, 2);
    EXPECT_EQ(s.times[1].wday, 1);
    switchKind(s, 0);
    EXPECT_TRUE(s.times.isEmpty());
    EXPECT_EQ(s.stype, 0);
}

// Removing the second of three actions removes its times and moves the
// third's times with it, also when the device's ids differ from the places.
TEST_F(ScheduleEditTest, RemovingAnActionRenumbersTheRestAndTheirTimes)
{
    SchedulerListItem s;
    s.stype = 1;
    for (int i = 0; i < 3; ++i) {
        SchedulerAction a;
        // nr is the place counted from 1, and the times name their action through this number.
        a.nr = i + 1;
        a.aid = 10 + i; // ids at the device are not the places
        a.name = QStringLiteral("A%1").arg(i + 1);
        s.actions << a;
    }
    // The hour of each time equals its original action number, so after the removal the test can
    // tell which time survived and which was renumbered.
    for (int action : {1, 2, 3, 2}) {
        SchedulerTime t;
        t.action = action;
        t.hour = action;
        s.times << t;
    }
    removeAction(s, 1);
    ASSERT_EQ(s.actions.size(), 2);
    EXPECT_EQ(s.actions[1].name, QStringLiteral("A3"));
    EXPECT_EQ(s.actions[1].nr, 2);
    ASSERT_EQ(s.times.size(), 2);
    EXPECT_EQ(s.times[0].action, 1);
    EXPECT_EQ(s.times[1].action, 2);
    EXPECT_EQ(s.times[1].hour, 3); // the third action's time follows it

    // appendAction gives the new action nr 3 after the two that are left, and aid 13, above the
    // kept aids 10 and 12.
    SchedulerAction added;
    added.color = nextActionColor(s.actions);
    appendAction(s, added);
    EXPECT_EQ(s.actions.last().aid, 13);
    EXPECT_EQ(s.actions.last().nr, 3);
}

TEST_F(ScheduleEditTest, ColoursContinuesAndTimeOrder)
{
    QList<SchedulerAction> actions;
    // With five colours taken nextActionColor answers purple; once blue is freed it hands out blue
    // again before purple.
    for (const char *c : {"red", "blue", "yellow", "green", "orange"}) {
        SchedulerAction a;
        a.color = QLatin1String(c);
        actions << a;
    }
    EXPECT_EQ(nextActionColor(actions), QStringLiteral("purple"));
    actions.removeAt(1);
    EXPECT_EQ(nextActionColor(actions), QStringLiteral("blue"));

    // A and C act on the same target, B and D on another: only the first
    // shared target continues.
    QList<SchedulerAction> same(4);
    same[0].componentID = same[2].componentID = 5;
    same[1].componentID = same[3].componentID = 6;
    recomputeContinues(same);
    EXPECT_TRUE(same[0].continues);
    EXPECT_FALSE(same[1].continues);
    EXPECT_TRUE(same[2].continues);
    EXPECT_FALSE(same[3].continues);

    // Sorted by wday first and by time of day second: the two wday 1 entries come first, 8:00
    // before the sunset time, then the wday 2 entry. sortTimes also fills in the sunset entry's
    // hour and min from its last argument, 1655 read as 16:55, and the -30 offset gives 16:25.
    QList<SchedulerTime> times(3);
    times[0].wday = 2;
    times[0].hour = 6;
    times[1].wday = 1;
    times[1].sunset = true;
    times[1].diffmin = -30;
    times[2].wday = 1;
    times[2].hour = 8;
    sortTimes(times, 712, 1655);
    EXPECT_EQ(times[0].hour, 8);
    EXPECT_EQ(times[1].hour, 16);
    EXPECT_EQ(times[1].min, 25);
    EXPECT_EQ(times[2].wday, 2);
    EXPECT_EQ(nextTimeId(times), 1);
    // Offsets move the sun time as a time of the day.
    SchedulerTime late;
    late.sunset = true;
    late.diffmin = 15;
    // 16:55 plus 15 minutes crosses the hour and gives 17:10.
    late.updateTime(712, 1655);
    EXPECT_EQ(std::make_pair(late.hour, late.min), std::make_pair(17, 10));
    SchedulerTime early;
    early.sunrise = true;
    early.diffmin = -30;
    // Sunrise 10 is 0:10, so 30 minutes earlier wraps past midnight to 23:40 instead of going
    // negative.
    early.updateTime(10, 1655);
    EXPECT_EQ(std::make_pair(early.hour, early.min), std::make_pair(23, 40));

    // newScheduleNumber answers one below the lowest nr, -8 for 5 and -7, and -2 when there is no
    // schedule.
    SchedulerListItem a, b;
    a.nr = 5;
    b.nr = -7;
    EXPECT_EQ(newScheduleNumber({&a, &b}), -8);
    EXPECT_EQ(newScheduleNumber({}), -2);
}

} // namespace

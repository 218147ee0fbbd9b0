// The schedule editor against the fake device.
#include "device_dialog_fixture.h"

#include "cal_view.h"
#include "demo_controller.h"
#include "scheduler_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// XML declaration that starts every fake reply document built in this file.
const QString kHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// Builds the inner fields of one schedule element in the form the device sends them; year, month,
// day, scene, float and colour values are fixed at 0, and enabling is fixed at 1 with
// enabledComponent -1, so only identity, weekday mask, time and the switched component vary per
// call.
QString scheduleFields(int nr, const char *name, int type, int wday, int hour, int minute,
                       int componentID, int ivalue)
{
    return QStringLiteral("<nr>%1</nr><name>%2</name><type>%3</type><year>0</year><month>0</month>"
                          "<day>0</day><wday>%4</wday><hour>%5</hour><minute>%6</minute>"
                          "<sceneID>0</sceneID><componentID>%7</componentID><ivalue>%8</ivalue>"
                          "<fvalue>0</fvalue><rvalue>0</rvalue><gvalue>0</gvalue><bvalue>0</bvalue>"
                          "<enabled>1</enabled><enabledComponent>-1</enabledComponent>"
                          "<enabledComponentOptions>0</enabledComponentOptions>"
                          "<command></command>")
        .arg(nr)
        .arg(QLatin1String(name))
        .arg(type)
        .arg(wday)
        .arg(hour)
        .arg(minute)
        .arg(componentID)
        .arg(ivalue);
}

// One action of a day scheduler: nr is its position that times refer to, id its own identity, and
// componentID the part it switches, always with ivalue 1.
QString action(int nr, int id, const char *name, const char *color, int componentID)
{
    return QStringLiteral("<action><nr>%1</nr><id>%2</id><name>%3</name><color>%4</color>"
                          "<sceneID>0</sceneID><componentID>%5</componentID><ivalue>1</ivalue>"
                          "<fvalue>0</fvalue><rvalue>0</rvalue><gvalue>0</gvalue>"
                          "<bvalue>0</bvalue></action>")
        .arg(nr)
        .arg(id)
        .arg(QLatin1String(name))
        .arg(QLatin1String(color))
        .arg(componentID);
}

// One switching point of a day scheduler: sdid identifies the time, action holds the nr of the
// action it fires, and only the hour varies, with weekday and minute fixed at 0.
QString time(int sdid, int actionNr, int hour)
{
    return QStringLiteral("<time><sdid>%1</sdid><action>%2</action><wday>0</wday><hour>%3</hour>"
                          "<min>0</min></time>")
        .arg(sdid)
        .arg(actionNr)
        .arg(hour);
}

// A wake-up schedule on weekdays at 6:30 and a day scheduler with three
// actions switched four times a day.
QString schedules(bool addNotAllowed = false)
{
    // "Wake up" has nr 5, type 0 and weekday mask 62 (bits 1 to 5, shown as Mon to Fri), and
    // switches component 12 with ivalue 1. "Hall day" has nr 7 and type 1, and its four times
    // (sdid 1 to 4 at 7, 12, 18 and 20 o'clock) fire actions 1, 2, 3 and 2 again, so removing
    // action 2 must drop two times. addNotAllowed inserts the flag that removes the "Add schedule"
    // row.
    return kHead +
           QStringLiteral("<schedules><sun></sun><sunrisetime>712</sunrisetime>"
                          "<sunsettime>1655</sunsettime>") +
           (addNotAllowed ? QStringLiteral("<addnotallowed></addnotallowed>") : QString()) +
           QStringLiteral("<schedule>") + scheduleFields(5, "Wake up", 0, 62, 6, 30, 12, 1) +
           QStringLiteral("</schedule><schedule>") +
           scheduleFields(7, "Hall day", 1, 0, 0, 0, 0, 0) + QStringLiteral("<actions>") +
           action(1, 11, "Morning", "red", 12) + action(2, 12, "Noon", "blue", 14) +
           action(3, 13, "Evening", "green", 12) + QStringLiteral("</actions><times>") +
           time(1, 1, 7) + time(2, 2, 12) + time(3, 3, 18) + time(4, 2, 20) +
           QStringLiteral("</times></schedule></schedules>");
}

// Components the editor offers as targets. Component 12 gives "Wake up" its "Set switch 'Hall' on"
// line, and the type 0 of "Hall" makes its value control a button that can be clicked.
const QString kParts =
    kHead + QStringLiteral("<scheduleactions>"
                           "<action><id>12</id><name>Hall</name><type>0</type></action>"
                           "<action><id>14</id><name>Porch</name><type>1</type></action>"
                           "</scheduleactions>");

// Each test starts with the three replies below in place, and every save lands on the fake device
// as a request to /iphone/sschedule.
class SchedulerTest : public DeviceDialogFixture
{
protected:
    void SetUp() override
    {
        DeviceDialogFixture::SetUp();
        // The form needs all three documents; open() waits for load1 to load3 before touching the
        // list.
        answerWith("/iphone/gcommands", kHead + QStringLiteral("<COMMANDS></COMMANDS>"));
        answerWith("/iphone/gschedule", schedules());
        answerWith("/iphone/gschactions", kParts);
    }
    // Destroying the form is how this fixture closes its dialog.
    void closeDialog() override { form.reset(); }

    // rows is the expected list length: 3 for two schedules plus "Add schedule", or 2 when the
    // device forbids adding.
    void open(int rows = 3)
    {
        form = std::make_unique<TSchedulerForm>(*quib);
        form->resize(form->sizeHint());
        form->show();
        // Init runs after show so that visibility checks on the panels reflect the loaded state.
        form->Init();
        ASSERT_TRUE(waitFor([&] {
            return form->load1 && form->load2 && form->load3 &&
                   form->schedulesList()->count() == rows;
        }));
    }
    // Picks the first row whose text begins with the prefix and fails the test if there is none.
    // Changing the row can raise the "save the changed?" question, so callers set answer
    // beforehand when that matters.
    void selectRow(const QString &startsWith)
    {
        for (int i = 0; i < form->schedulesList()->count(); ++i)
            if (form->schedulesList()->item(i)->text().startsWith(startsWith)) {
                form->schedulesList()->setCurrentRow(i);
                return;
            }
        FAIL() << "no row " << startsWith.toStdString();
    }
    // Waits for at least n saves and returns the body of the n-th one after its MD5 part. An empty
    // string comes back when fewer arrived, so the failed wait is reported once and the
    // comparisons that follow fail instead of indexing out of range.
    QString savedDocument(int n = 1)
    {
        EXPECT_TRUE(waitForRequestTo("/iphone/sschedule", n));
        const QList<FakeRequest> saved = requestsTo("/iphone/sschedule");
        return saved.size() >= n ? bodyAfterMd5(saved[n - 1]) : QString();
    }

    std::unique_ptr<TSchedulerForm> form;
};

TEST_F(SchedulerTest, ListShowsEachScheduleWithItsActionAndAnAddRow)
{
    open();
    // "Hall day" comes first although its nr is higher; a day scheduler shows only its kind, with
    // no time or action line.
    EXPECT_EQ(form->schedulesList()->item(0)->text(), QStringLiteral("Hall day - Day scheduler"));
    EXPECT_EQ(form->schedulesList()->item(1)->text(),
              QStringLiteral("Wake up - (Mon Tue Wed Thu Fri ) 6:30\nSet switch 'Hall' on"));
    // The action line of an enabled schedule is drawn in this dark green.
    EXPECT_EQ(form->schedulesList()->item(1)->foreground().color(), QColor(0x00, 0x44, 0x00));
    EXPECT_EQ(form->schedulesList()->item(2)->text(), QStringLiteral("Add schedule"));

    // The same schedules with the add-not-allowed flag; a fresh form must list only the two
    // schedules.
    answerWith("/iphone/gschedule", schedules(true));
    form.reset();
    open(2); // no "Add schedule"
}

// A new schedule at sunset one hour early on Monday and Friday, switching
// the hall light on: the device receives exactly its schedule document.
TEST_F(SchedulerTest, NewSunsetScheduleOnTwoWeekdaysIsSavedAsTheDevicesDocument)
{
    open();
    selectRow(QStringLiteral("Add schedule"));
    ASSERT_TRUE(form->detailPanel()->isVisible());
    EXPECT_FALSE(form->deleteButton()->isEnabled());
    QTest::keyClicks(form->nameEdit(), QStringLiteral("Dusk"));
    // Mode 2 times the schedule from sunset, so the fixed-hour box is hidden.
    form->timeModeButton(2)->click();
    EXPECT_FALSE(form->hourBox()->isVisible());
    // Stepping down from 0: -15, -30, -60.
    for (int i = 0; i < 3; ++i)
        form->offsetBox()->stepDown();
    EXPECT_EQ(form->offsetBox()->value(), -60);
    // Each click toggles a day. The saved mask 34 has bits 1 and 5 set, which the list shows as
    // "Mon Fri".
    for (int bit : {0, 2, 3, 4, 6})
        form->weekdayButton(bit)->click();
    // Change opens the target list; tapping "Hall" returns to the value panel named after it, with
    // a button as its control.
    form->valuePanel()->changeButton()->click();
    ASSERT_TRUE(form->selectPanel()->isVisible());
    tap(row(form->targetList(), QStringLiteral("Hall")));
    EXPECT_EQ(form->valuePanel()->nameLabel()->text(), QStringLiteral("Hall"));
    auto *on = qobject_cast<QAbstractButton *>(form->valuePanel()->control());
    ASSERT_NE(on, nullptr);
    on->click();
    EXPECT_TRUE(form->changed());

    form->okButton()->click(); // saves the changed copy without asking
    EXPECT_TRUE(questions.isEmpty());
    // componentID 12 comes from "Hall" and ivalue 1 from the clicked button. The saved document
    // puts each element on its own line and carries enabledFrom and enabledTo, which the fake
    // replies lack.
    EXPECT_EQ(savedDocument().toStdString(),
              "<schedule>\n<nr>-8</nr>\n<type>0</type>\n<name>Dusk</name>\n<enabled>1</enabled>\n"
              "<enabledComponent>-1</enabledComponent>\n"
              "<enabledComponentOptions>0</enabledComponentOptions>\n"
              "<enabledFrom>0</enabledFrom>\n<enabledTo>0</enabledTo>\n<year>0</year>\n"
              "<month>0</month>\n<day>0</day>\n<wday>34</wday>\n<hour>254</hour>\n"
              "<minute>68</minute>\n<sceneID>0</sceneID>\n<componentID>12</componentID>\n"
              "<ivalue>1</ivalue>\n<fvalue>0</fvalue>\n<rvalue>0</rvalue>\n<gvalue>0</gvalue>\n"
              "<bvalue>0</bvalue>\n<command></command>\n</schedule>");
    // The list shows it at once; the schedules are asked for again.
    bool listed = false;
    for (int i = 0; i < form->schedulesList()->count(); ++i)
        listed |= form->schedulesList()->item(i)->text().startsWith(
            QStringLiteral("Dusk - (Mon Fri ) Sunset -1 hour"));
    EXPECT_TRUE(listed);
    // The first gschedule request came from open(); a second one proves the list is reloaded after
    // saving.
    EXPECT_TRUE(waitForRequestTo("/iphone/gschedule", 2));
}

// Removing the second of three actions removes its times; the third's
// times follow it to the second place.
TEST_F(SchedulerTest, RemovingAnActionRemovesItsTimesAndRenumbersTheRest)
{
    open();
    selectRow(QStringLiteral("Hall day"));
    ASSERT_TRUE(form->kindButton(1)->isChecked());
    // The extra row is the "Add action" entry at the end.
    ASSERT_EQ(form->actionsList()->count(), 4); // three actions and "Add action"
    QTest::qWait(50);
    saveShot(form.get(), "scheduler-day");
    // Index 1 is the second action, "Noon"; the popup opens filled with its name.
    form->openAction(1);
    ASSERT_TRUE(form->actionPopup()->isVisible());
    EXPECT_EQ(form->actionNameEdit()->text(), QStringLiteral("Noon"));
    form->actionPopupRemove();
    EXPECT_EQ(form->actionsList()->count(), 3);
    form->okButton()->click();
    const QString doc = savedDocument();
    EXPECT_TRUE(doc.contains(QStringLiteral("<nr>7</nr>\n<type>1</type>\n<name>Hall day</name>")))
        << doc.toStdString();
    // Two actions remain, and "Evening" keeps its id 13 while its nr drops from 3 to 2.
    EXPECT_EQ(doc.count(QStringLiteral("<action>\n")), 2);
    EXPECT_TRUE(doc.contains(QStringLiteral("<nr>2</nr>\n<id>13</id>\n<name>Evening</name>")))
        << doc.toStdString();
    // sdid 2 and 4 fired action 2 and are gone; sdid 3 keeps its own id but now points to action
    // 2, the new place of "Evening".
    EXPECT_EQ(doc.count(QStringLiteral("<time>\n")), 2);
    EXPECT_TRUE(doc.contains(QStringLiteral("<sdid>1</sdid>\n<action>1</action>\n<wday>0</wday>\n"
                                            "<hour>7</hour>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<sdid>3</sdid>\n<action>2</action>\n<wday>0</wday>\n"
                                            "<hour>18</hour>")));
}

TEST_F(SchedulerTest, AddedTimeAndActionAndDeletedSchedule)
{
    open();
    selectRow(QStringLiteral("Hall day"));
    // Index 3 is the "Add action" row, so the popup starts empty; choosing "Porch" names the
    // action after the component.
    form->openAction(3);
    EXPECT_EQ(form->actionNameEdit()->text(), QString());
    form->actionValuePanel()->changeButton()->click();
    tap(row(form->targetList(), QStringLiteral("Porch")));
    EXPECT_EQ(form->actionNameEdit()->text(), QStringLiteral("Porch"));
    form->actionPopupOK();
    // Four actions plus the "Add action" row.
    ASSERT_EQ(form->actionsList()->count(), 5);

    form->addTime(21);
    ASSERT_TRUE(form->timePopup()->isVisible());
    // Index 3 selects the fourth action, the new "Porch" with nr 4. One step up gives a 15-minute
    // offset, so with sunset at 1655 in the reply the time is written as 17:10 together with
    // sunset and diffmin 15.
    form->timeActionBox()->setCurrentIndex(3);
    form->timeWhenBox()->setCurrentIndex(2); // at sunset
    form->timeOffsetBox()->stepUp();
    form->timePopupOK();
    // The four original times plus the new one, which is saved as sdid 5.
    ASSERT_EQ(form->selectSli->times.size(), 5);
    form->Save();
    const QString doc = savedDocument();
    // The new action gets nr 4, component 14, and the colour yellow, although no colour was
    // chosen.
    EXPECT_TRUE(doc.contains(QStringLiteral("<nr>4</nr>\n<id>14</id>\n<name>Porch</name>\n"
                                            "<color>yellow</color>")))
        << doc.toStdString();
    EXPECT_TRUE(doc.contains(QStringLiteral("<sdid>5</sdid>\n<action>4</action>\n<wday>0</wday>\n"
                                            "<hour>17</hour>\n<min>10</min>\n<sunset></sunset>\n"
                                            "<diffmin>15</diffmin>")))
        << doc.toStdString();

    // The fixture answers the next question with yes, so the delete goes through.
    answer = true;
    form->deleteButton()->click();
    EXPECT_EQ(questions.last(), QStringLiteral("Are you sure?"));
    // The delete is the second save and carries only the schedule's nr and an empty delete
    // element; afterwards no schedule is selected, so the detail panel hides.
    EXPECT_EQ(savedDocument(2).toStdString(),
              "<schedule>\n<nr>7</nr>\n<delete></delete>\n</schedule>\n");
    EXPECT_FALSE(form->detailPanel()->isVisible());
}

// Enabling within a period writes the period as two dates; enabling by a
// component writes its id and whether its value is inverted.
TEST_F(SchedulerTest, EnablingByPeriodAndByComponent)
{
    open();
    selectRow(QStringLiteral("Wake up"));
    // Mode 3 enables the schedule within a period, so the date fields appear.
    form->setEnabling(3);
    ASSERT_TRUE(form->fromEdit()->isVisible());
    form->fromEdit()->setText(QStringLiteral("01-03-2027"));
    form->toEdit()->setText(QStringLiteral("31-03-2027"));
    form->Save();
    QString doc = savedDocument();
    // Dates typed as day-month-year are written as yyyymmdd numbers; in this mode enabledComponent
    // is written as -2.
    EXPECT_TRUE(doc.contains(
        QStringLiteral("<enabled>3</enabled>\n<enabledComponent>-2</enabledComponent>\n"
                       "<enabledComponentOptions>0</enabledComponentOptions>\n"
                       "<enabledFrom>20270301</enabledFrom>\n<enabledTo>20270331</enabledTo>")))
        << doc.toStdString();

    // Mode 2 enables by a component. The condition list leaves out the "Send date/time" entry, and
    // tapping a row closes it.
    form->setEnabling(2);
    form->openConditionList();
    ASSERT_TRUE(form->selectPanel()->isVisible());
    EXPECT_EQ(row(form->conditionList(), QStringLiteral("Send date/time")), nullptr);
    tap(row(form->conditionList(), QStringLiteral("Porch")));
    EXPECT_FALSE(form->selectPanel()->isVisible());
    form->invertBox()->click();
    form->Save();
    doc = savedDocument(2);
    // The id of "Porch" becomes enabledComponent, the checked invert box becomes options 1, and
    // the period dates fall back to 0.
    EXPECT_TRUE(doc.contains(
        QStringLiteral("<enabled>2</enabled>\n<enabledComponent>14</enabledComponent>\n"
                       "<enabledComponentOptions>1</enabledComponentOptions>\n"
                       "<enabledFrom>0</enabledFrom>\n<enabledTo>0</enabledTo>")))
        << doc.toStdString();
}

// Switching a schedule's kind: a week scheduler keeps its times on Monday,
// a day scheduler only Monday's.
TEST_F(SchedulerTest, KindButtonsMoveTheTimes)
{
    open();
    selectRow(QStringLiteral("Hall day"));
    // Kind 2 is the week scheduler; all four day times are placed on wday 1, Monday.
    form->kindButton(2)->click();
    ASSERT_TRUE(form->weekView()->isVisible());
    ASSERT_EQ(form->selectSli->times.size(), 4);
    for (const SchedulerTime &t : std::as_const(form->selectSli->times))
        EXPECT_EQ(t.wday, 1);
    // Moving one time to Tuesday means only three of the four are on Monday when the kind returns
    // to day scheduler.
    form->selectSli->times[0].wday = 2;
    form->kindButton(1)->click();
    EXPECT_EQ(form->selectSli->times.size(), 3);
    // Kind 0 is a single schedule, which keeps no times at all.
    form->kindButton(0)->click();
    EXPECT_TRUE(form->selectSli->times.isEmpty());
    EXPECT_TRUE(form->changed());
    // Leaving the changed copy asks first; "No" keeps the device's schedule.
    answer = false;
    selectRow(QStringLiteral("Wake up"));
    // The single question is the only one asked; with "No" nothing is saved and "Wake up" becomes
    // the selected schedule.
    EXPECT_EQ(questions, QStringList{QStringLiteral("Schedule has changed, save the changed?")});
    QTest::qWait(100);
    EXPECT_TRUE(requestsTo("/iphone/sschedule").isEmpty());
    // "Yes" saves it, and the schedule chosen is the one edited and selected.
    form->toggleWeekday(6);
    answer = true;
    selectRow(QStringLiteral("Hall day"));
    // Index 1 is the first save, since the earlier "No" posted nothing.
    EXPECT_TRUE(savedDocument().contains(QStringLiteral("<name>Wake up</name>")));
    ASSERT_NE(form->selectSli, nullptr);
    // After the save the selection lands on the row that was clicked, nr 7, not on the schedule
    // just saved.
    EXPECT_EQ(form->selectSli->nr, 7);
    EXPECT_TRUE(
        form->schedulesList()->currentItem()->text().startsWith(QStringLiteral("Hall day")));
}

// In a demo home the simulator keeps what the editor saves.
TEST(SchedulerDemoTest, SavedScheduleComesBackFromTheSimulator)
{
    // No fake device here: a demo controller answers from its simulator, and every question the
    // form asks is answered yes.
    prepareDialogTest();
    kavro::MessageHooks hooks;
    hooks.askQuestion = [](const QString &, const QString &) { return true; };
    kavro::setMessageHooks(hooks);
    TQuib quib;
    // The demo controller is created with the quib as its parent; documentDelayMs 10 keeps its
    // simulated replies quick.
    auto *demo = new TDemoController(&quib);
    demo->documentDelayMs = 10;
    quib.demo = 3;
    {
        TSchedulerForm form(quib);
        form.show();
        // Reloads all three documents, allowing up to 5000 ms, then selects row 0, which must be
        // the wake-up schedule for the hour checks below.
        auto openAlarm = [&] {
            form.Init();
            ASSERT_TRUE(FakeThread::waitUntil(
                [&] { return form.load1 && form.load2 && form.load3; }, 5000));
            ASSERT_GE(form.schedulesList()->count(), 2);
            form.schedulesList()->setCurrentRow(0);
            ASSERT_NE(form.selectSli, nullptr);
        };
        openAlarm();
        // The simulator starts the schedule at 6 o'clock; after OK a fresh load returns hour 7,
        // while the untouched minute 50 is kept.
        EXPECT_EQ(form.selectSli->hour, 6);
        form.hourBox()->setValue(7);
        form.okButton()->click();
        openAlarm();
        EXPECT_EQ(form.selectSli->hour, 7);
        EXPECT_EQ(form.selectSli->minute, 50);
    }
    // Clears the hooks so that later tests do not get automatic yes answers.
    kavro::setMessageHooks({});
}

} // namespace

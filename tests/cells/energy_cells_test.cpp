/*
 * Tests the energy cells (OCPP charger, SEM appliance and SEM overview) against the fake device of
 * CellDeviceFixture. Cells are built from rows, status lines are pushed with a base64 JSON
 * payload, and the commands sent or the HTTP bodies posted are then read back. SetUp replaces the
 * question dialog with a hook that records each message and returns answer, so a test sets answer
 * before tapping; TearDown removes the hook before the fixture is taken down.
 */
#include "cell_device_fixture.h"
#include "energy_cells.h"
#include "kavro_base.h"
#include "plate_button.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Status lines carry their JSON in base64 after the "S <channel> S " prefix, so payloads are
// encoded here.
QString b64(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

class EnergyCellsTest : public CellDeviceFixture
{
protected:
    void SetUp() override
    {
        CellDeviceFixture::SetUp();
        kavro::MessageHooks hooks;
        // The title is ignored; only the message is recorded, in order.
        hooks.askQuestion = [this](const QString &, const QString &message) {
            asked << message;
            return answer;
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override
    {
        kavro::setMessageHooks({});
        CellDeviceFixture::TearDown();
    }

    QStringList asked;
    bool answer = true;
};

TEST_F(EnergyCellsTest, ChargerShowsItsStateAndSendsTheExactCommands)
{
    const QList<TkavroBaseCell *> cells =
        build({{"ocppcharger", "Car", "3", "", "fastcharge=1,fastsetup=1"},
               {"ocppcharger", "Garage", "0", "", "unplug=1"}});
    auto *car = qobject_cast<TkavroOCPPChargerCell *>(cells.value(0));
    auto *garage = qobject_cast<TkavroOCPPChargerCell *>(cells.value(1));
    ASSERT_NE(car, nullptr);
    ASSERT_NE(garage, nullptr);
    // The status channel "cid399" listed here is the one that pushStatus addresses below.
    EXPECT_EQ(car->statusIds(), (QStringList{u"3"_s, u"cid399"_s}));
    EXPECT_EQ(garage->ocpp_id, 0);
    // Gives the freshly built cells time to settle before the first status arrives.
    QTest::qWait(300);

    device.pushStatus(u"S cid399 S "_s + b64(R"({"status":2,"currentCurrent":15.6,"fast":false})"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return car->status().status == 2; }, 5000));
    EXPECT_EQ(car->statusicon->picture(), u"ocpp07"_s);
    // 15.6 is shown rounded, as "16 A".
    EXPECT_EQ(car->currentLabel->text(), u"16 A"_s);
    EXPECT_EQ(car->buttonKind(), kavro::energy::TChargerButton::Fast);

    // A tap while charging asks and stops; the fast button turns fast charging on.
    QTest::mouseClick(car, Qt::LeftButton, {}, QPoint(30, car->height() / 2));
    QTest::mouseClick(car->button, Qt::LeftButton, {}, car->button->rect().center());
    ASSERT_TRUE(waitForSends(2));
    EXPECT_EQ(asked, QStringList{u"Stop charging?"_s});
    EXPECT_EQ(sends(), (QStringList{u"group=ocpp-3-2|eis=|value=1"_s,
                                    u"group=ocpp-3-4|eis=|value=1"_s}));

    // Charger 0, unplugged and ready: "Start charging?", answered no, sends
    // nothing; the unplug button shows for status 5 with "unplug=1".
    device.pushStatus(u"S cid99 S "_s + b64(R"({"status":5})"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return garage->status().status == 5; }, 5000));
    EXPECT_EQ(garage->buttonKind(), kavro::energy::TChargerButton::Unplug);
    // With answer false, the tap on the body sends nothing, so only the unplug button's ocpp-0-5
    // command follows.
    answer = false;
    asked.clear();
    QTest::mouseClick(garage, Qt::LeftButton, {}, QPoint(30, garage->height() / 2));
    EXPECT_EQ(asked, QStringList{u"Start charging?"_s});
    QTest::mouseClick(garage->button, Qt::LeftButton, {}, garage->button->rect().center());
    ASSERT_TRUE(waitForSends(3));
    // The extra wait lets any stray send show up; mid(2) skips the car's two earlier commands.
    QTest::qWait(200);
    EXPECT_EQ(sends().mid(2), QStringList{u"group=ocpp-0-5|eis=|value=1"_s});

    // Not a status: nothing changes.
    device.pushStatus(u"S cid399 S bm90IGpzb24="_s);
    QTest::qWait(300);
    // A payload that is not a status keeps the previous status of 2.
    EXPECT_EQ(car->status().status, 2);
}

TEST_F(EnergyCellsTest, ApplianceAsksForItsStateAndSwitchesThroughTheManager)
{
    // The device's /semjson answer gives the name, the enable rights and a scheduled time of 730,
    // which the cell shows as "07:30".
    device.setAnswer(u"/semjson"_s,
                     FakeAnswer::text(uR"({"name":"Boiler","subtype":6,"enabled":true,)"
                                      uR"("allow_enable":true,"allow_prio":true,"scheduled_ot":730})"_s));
    const QList<TkavroBaseCell *> cells = build({{"semelement", "Boiler", "17", "", ""}});
    auto *boiler = qobject_cast<TkavroSEMElementCell *>(cells.value(0));
    ASSERT_NE(boiler, nullptr);
    boiler->RefreshValues();
    ASSERT_TRUE(
        FakeThread::waitUntil([&] { return boiler->topLabel->text() == u"Boiler"_s; }, 5000));
    // The request body names the element by its id from the row.
    EXPECT_EQ(bodies(u"/semjson"_s).value(0), u"sid=17"_s);
    EXPECT_EQ(boiler->statusicon->picture(), u"sem_icon_scheduled"_s);
    EXPECT_TRUE(boiler->bottomLabel->text().endsWith(u"07:30"_s));
    EXPECT_TRUE(boiler->button->isVisibleTo(boiler));
    // The next refresh within half an hour asks nothing more.
    QTest::qWait(300);
    // A second refresh within half an hour must not add a request, so the count is taken first.
    const qsizetype asks = bodies(u"/semjson"_s).size();
    boiler->RefreshValues();
    QTest::qWait(300);
    EXPECT_EQ(bodies(u"/semjson"_s).size(), asks);

    QTest::qWait(300);
    QTest::mouseClick(boiler, Qt::LeftButton, {}, QPoint(30, boiler->height() / 2));
    QTest::mouseClick(boiler->button, Qt::LeftButton, {}, boiler->button->rect().center());
    // A tap on the body and a tap on the button each post one /semset, so the test waits for two.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return bodies(u"/semset"_s).size() >= 2; }, 5000));
    // Two requests may travel on different connections: their order is free.
    QStringList sets = bodies(u"/semset"_s);
    sets.sort();
    EXPECT_EQ(sets, (QStringList{uR"({"id":17,"enable":false})"_s, uR"({"id":17,"prio":true})"_s}));
}

TEST_F(EnergyCellsTest, OverviewShowsTheFlowOfItsValue)
{
    const QList<TkavroBaseCell *> cells =
        build({{"semelement", "Energy", "0", "", "hasprod=1,hasbattery=1"}});
    auto *cell = qobject_cast<TkavroSEMOverviewCell *>(cells.value(0));
    ASSERT_NE(cell, nullptr);
    TkavroSEMOverview *o = cell->overview();
    device.pushStatus(u"S cid844424930131972 S "_s +
                      b64(R"({"A":-2.5,"B":4,"C":0,"D":8,"E":10,"F":1.5})"));
    // B changing to 4 shows that the pushed values have arrived.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return o->values().B == 4; }, 5000));
    EXPECT_TRUE(o->gridarrowiv->picture().startsWith(u"sem_arrow_toleft"_s));
    // A negative A shows as an arrow to the left, with its size as "2.5 kW".
    EXPECT_EQ(o->gridarrowlabel->text(), u"2.5 kW"_s);
    EXPECT_EQ(o->bativ->picture(), u"sem_bat_s3"_s);
    EXPECT_EQ(o->batlabel1->text(), u"80%"_s);
    EXPECT_TRUE(o->useLabel->text().endsWith(u"1.5 kW"_s));
    EXPECT_TRUE(o->bativ->isVisibleTo(o));
    // The pushed status also fills the component's current value.
    EXPECT_EQ(cell->pagecomponent()->currentSValue().isEmpty(), false);
}

} // namespace

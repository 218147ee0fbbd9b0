/*
 * Checks the energy view helpers with literal inputs and exact expected strings. Flow values and
 * charger status are read from base64-encoded JSON objects, then turned into arrow icon names,
 * power, current and fill texts, and battery or charger pictures. Appliance records are read from
 * JSON text into elements whose state picks icons, status texts and buttons, and actions become
 * compact JSON command strings. Charger numbers and actions become group and value names.
 */
#include "energy.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace kavro::energy;
using namespace Qt::StringLiterals;

namespace {

// Encodes a JSON literal as base64 text, the form the flow and charger readers take; Latin-1 is
// enough because base64 output is plain ASCII.
QString b64(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

TEST(EnergyFlow, ValuesArrowsBatteryAndTexts)
{
    // Keys A to F fill the six TFlowValues fields in brace order, and the integers 5 and 10 are
    // read as doubles.
    const auto v = readFlowValues(b64(R"({"A":-2.5,"B":3.25,"C":1.2,"D":5,"E":10,"F":0.75})"));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (TFlowValues{-2.5, 3.25, 1.2, 5, 10, 0.75}));
    // Fed into the grid: the arrow points away from the home, 2.5 kW.
    EXPECT_EQ(gridArrow(v->A, u"_l"_s), u"sem_arrow_toleft_l"_s);
    // Only the magnitude is shown: A is -2.5, yet the text is "2.5 kW".
    EXPECT_EQ(powerText(v->A), u"2.5 kW"_s);
    // A positive B points left and a negative value points right; the suffix argument is appended
    // to the icon name unchanged.
    EXPECT_EQ(productionArrow(v->B, u"_d"_s), u"sem_arrow_toleft_d"_s);
    EXPECT_EQ(productionArrow(-1, u"_d"_s), u"sem_arrow_toright_d"_s);
    // A zero value gets neither an arrow name nor a power text; both are empty strings.
    EXPECT_EQ(gridArrow(0, u"_l"_s), QString());
    EXPECT_EQ(powerText(0), QString());
    // With D 5 and E 10 the fill is 50, and fillText writes it as a whole percent.
    EXPECT_DOUBLE_EQ(batteryFill(*v), 50);
    EXPECT_EQ(fillText(batteryFill(*v)), u"50%"_s);

    // Missing keys and other types count 0; no capacity shows 50 %.
    const auto empty = readFlowValues(b64(R"({"A":"x","E":0,"D":7})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->A, 0);
    // E is 0 here, and the fill is still 50 rather than a value taken from D 7.
    EXPECT_DOUBLE_EQ(batteryFill(*empty), 50);
    // A top-level array gives no value even though it is valid JSON, and so does text that is not
    // base64 of a JSON object.
    EXPECT_FALSE(readFlowValues(b64("[1]")).has_value());
    EXPECT_FALSE(readFlowValues(u"%%%"_s).has_value());

    struct Bat
    {
        double C, fill;
        const char *moving, *still;
    };
    // Still pictures by fill: 10 and 14.9 give s0, 30 gives s1, 60 s2, 80 s3, 90 s4. The moving
    // picture uses r when C is positive, g when C is negative, and is empty when C is 0. Its level
    // is one above the still one (10 gives r1 with s0, 60 gives g3 with s2).
    const Bat cases[] = {
        {1, 10, "sem_bat_r1", "sem_bat_s0"},  {1, 30, "sem_bat_r2", "sem_bat_s1"},
        {-1, 60, "sem_bat_g3", "sem_bat_s2"}, {-1, 80, "sem_bat_g4", "sem_bat_s3"},
        {0, 90, "", "sem_bat_s4"},            {0, 14.9, "", "sem_bat_s0"},
    };
    for (const Bat &b : cases) {
        // Tags each failure with the row's fill, so a broken threshold shows directly.
        SCOPED_TRACE(b.fill);
        EXPECT_EQ(batteryAnimation(b.C, b.fill), QString::fromLatin1(b.moving));
        EXPECT_EQ(batteryStill(b.fill), QString::fromLatin1(b.still));
    }

    // With the first argument true, the second picks the suffix: 4 gives _d, 5 _dg, 1 _l, and 6
    // with the third true gives _dp. With the first false, only the third counts: true gives _d,
    // false gives _l.
    EXPECT_EQ(arrowSuffix(true, 4, false), u"_d"_s);
    EXPECT_EQ(arrowSuffix(true, 5, false), u"_dg"_s);
    EXPECT_EQ(arrowSuffix(true, 6, true), u"_dp"_s);
    EXPECT_EQ(arrowSuffix(true, 1, false), u"_l"_s);
    // Classic: light text means a dark background, like the dark schemes.
    EXPECT_EQ(arrowSuffix(false, 4, true), u"_d"_s);
    EXPECT_EQ(arrowSuffix(false, 4, false), u"_l"_s);
}

TEST(EnergyAppliance, StateTextsButtonsAndCommands)
{
    // The second argument supplies allowEnable when the JSON has no allow_enable key, as the
    // Boiler case below shows with true.
    auto e = readElement(
        uR"({"name":"Dishwasher","subtype":3,"active":true,"enabled":true,"finish_ot":1405,"allow_enable":true})"_s,
        false);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(typeIcon(e->subtype), u"sem_icon_dishwasher"_s);
    EXPECT_EQ(statusIcon(*e), u"sem_icon_active"_s);
    // An active element with finish_ot 1405 gets the turn-off label followed by 14:05.
    EXPECT_EQ(statusText(*e, u"Active"_s, u"Turn off at"_s, u"Scheduled for"_s),
              u"Turn off at 14:05"_s);
    // There is no allow_prio key here, so no priority button is shown.
    EXPECT_FALSE(showsPrioButton(*e));

    e = readElement(uR"({"name":"Boiler","subtype":6,"enabled":true,"scheduled_ot":730,"allow_prio":true})"_s,
                    true);
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(e->allowEnable) << "a missing allow_enable keeps its value";
    // Enabled but not active, with scheduled_ot 730: the scheduled icon, and the time is written
    // with a leading zero as 07:30.
    EXPECT_EQ(statusIcon(*e), u"sem_icon_scheduled"_s);
    EXPECT_EQ(statusText(*e, u"Active"_s, u"Turn off at"_s, u"Scheduled for"_s),
              u"Scheduled for 07:30"_s);
    EXPECT_TRUE(showsPrioButton(*e));

    // A finish_ot that is not a number falls back to the plain active label, and subtype 99 gets
    // the generic icon.
    e = readElement(uR"({"active":true,"finish_ot":"soon","subtype":99})"_s, false);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(statusText(*e, u"Active"_s, u"Turn off at"_s, u"Scheduled for"_s), u"Active"_s);
    EXPECT_EQ(typeIcon(e->subtype), u"sem_icon_otheruser"_s);
    // Unlike 1405, the value 2575 is stored as -1 instead of being kept.
    EXPECT_EQ(readElement(uR"({"active":true,"finish_ot":2575})"_s, false)->finishOt, -1);
    EXPECT_FALSE(readElement(u"[]"_s, false).has_value());
    EXPECT_FALSE(readElement(u"OK"_s, false).has_value());

    // Commands are compact JSON with id first and exactly one of enable or prio.
    EXPECT_EQ(semCommand(17, TSEMAction::Disable), uR"({"id":17,"enable":false})"_s);
    EXPECT_EQ(semCommand(17, TSEMAction::Enable), uR"({"id":17,"enable":true})"_s);
    EXPECT_EQ(semCommand(17, TSEMAction::PrioOff), uR"({"id":17,"prio":false})"_s);
    // The largest unsigned 64-bit id is written with every digit exact, which a double could not
    // hold.
    EXPECT_EQ(semCommand(18446744073709551615ULL, TSEMAction::PrioOn),
              uR"({"id":18446744073709551615,"prio":true})"_s);

    // A list of bare numbers, even after leading whitespace, gives no value, and so does a cut-off
    // array; only the array of objects is accepted.
    EXPECT_FALSE(readApplianceList(u" [1]"_s).has_value());
    EXPECT_FALSE(readApplianceList(u"[1,"_s).has_value());
    ASSERT_TRUE(readApplianceList(uR"([{"id":1},{"id":2}])"_s).has_value());
    EXPECT_EQ(elementText(QJsonObject{{u"name"_s, u"Wäsche\n"_s}}),
              uR"({"name":"W\u00e4sche\n"})"_s);
}

TEST(EnergyCharger, StatusPicturesButtonsAndGroups)
{
    const auto s = readChargerStatus(b64(R"({"status":2,"error":0,"currentCurrent":15.6,"fast":true})"));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->status, 2);
    EXPECT_TRUE(s->fast);
    // currentCurrent 15.6 is shown as the whole number 16 with the unit A.
    EXPECT_EQ(currentText(s->current), u"16 A"_s);
    EXPECT_TRUE(chargerShowsCurrent(2));
    EXPECT_FALSE(chargerShowsCurrent(3));
    // Expected picture for each status 0 to 9. Statuses 1 and 5 share ocpp01, and the pairs 3 and
    // 4, 6 and 7, and 8 and 9 each share one picture.
    const char *pictures[] = {"ocpp04", "ocpp01", "ocpp07", "ocpp06", "ocpp06",
                              "ocpp01", "ocpp02", "ocpp02", "ocpp03", "ocpp03"};
    for (int st = 0; st < 10; ++st)
        EXPECT_EQ(chargerPicture(st), QString::fromLatin1(pictures[st])) << st;
    // A status object with no keys reads as status 0.
    EXPECT_EQ(readChargerStatus(b64("{}"))->status, 0);

    // Status 5 shows the unplug button only with "unplug=1".
    EXPECT_EQ(chargerButton(5, false, true, true), TChargerButton::None);
    // Status 5 shows the unplug button whenever the second argument is true, even with the other
    // two false. Status 2 needs both the third and the fourth argument true for the fast button,
    // and status 0 gets no button.
    EXPECT_EQ(chargerButton(5, true, false, false), TChargerButton::Unplug);
    EXPECT_EQ(chargerButton(2, false, true, true), TChargerButton::Fast);
    EXPECT_EQ(chargerButton(2, false, true, false), TChargerButton::None);
    EXPECT_EQ(chargerButton(0, true, true, true), TChargerButton::None);

    // A tap stops at status 3, starts at status 5 and does nothing at status 7.
    EXPECT_EQ(chargerTap(3), TChargerAction::Stop);
    EXPECT_EQ(chargerTap(5), TChargerAction::Start);
    EXPECT_EQ(chargerTap(7), TChargerAction::None);
    // Group names are ocpp-, then the charger number, then the action's position, from Start as 1
    // to Unplug as 5.
    EXPECT_EQ(chargerGroup(3, TChargerAction::Start), u"ocpp-3-1"_s);
    EXPECT_EQ(chargerGroup(3, TChargerAction::Stop), u"ocpp-3-2"_s);
    EXPECT_EQ(chargerGroup(3, TChargerAction::FastOff), u"ocpp-3-3"_s);
    EXPECT_EQ(chargerGroup(3, TChargerAction::FastOn), u"ocpp-3-4"_s);
    EXPECT_EQ(chargerGroup(3, TChargerAction::Unplug), u"ocpp-3-5"_s);
    // Chargers are numbered from 0; -1 is no number.
    EXPECT_EQ(chargerGroup(0, TChargerAction::Start), u"ocpp-0-1"_s);
    EXPECT_EQ(chargerGroup(-1, TChargerAction::Start), QString());
    // Value ids are cid, then the charger number, then a fixed 99, so 3 gives cid399; -1 and the
    // largest qint64 give an empty string.
    EXPECT_EQ(chargerValueId(0), u"cid99"_s);
    EXPECT_EQ(chargerValueId(3), u"cid399"_s);
    EXPECT_EQ(chargerValueId(-1), QString());
    EXPECT_EQ(chargerValueId(std::numeric_limits<qint64>::max()), QString());
}

} // namespace

// The weather forecast: settings, taking status values, texts and what is shown.
#include "languages.h"
#include "weather.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

using namespace kavro;

constexpr qint64 kNow = 1700000000; // a Tuesday, 22:13:20 UTC

// Turns a JSON object into the status text that takeWeatherStatus reads: compact JSON bytes, then
// Base64, held as Latin-1 because Base64 output is plain ASCII.
QString encode(const QJsonObject &doc)
{
    return QString::fromLatin1(QJsonDocument(doc).toJson(QJsonDocument::Compact).toBase64());
}

// Base64-encodes JSON text exactly as written, so tests can feed cut-off or wrongly typed
// documents that a QJsonObject could not hold.
QString encodeRaw(const char *json)
{
    return QString::fromLatin1(QByteArray(json).toBase64());
}

// Puts the payload under "data". The "nodata" case further down shows that "current", "hourly" and
// "daily" are only looked for inside that member.
QJsonObject withData(const QJsonObject &data)
{
    return QJsonObject{{"data", data}};
}

// Builds the "weather" array form; the "icon" member of its first object becomes a record's
// iconcode.
QJsonArray icon(const char *code)
{
    return QJsonArray{QJsonObject{{"icon", code}}};
}

// Hourly entries every hour from an hour ago for two days, temperature
// 280 + the hour's number.
QJsonArray hourly(qint64 now)
{
    QJsonArray a;
    // With kNow the remainder is 800 s, so start is kNow - 4400. The 49 entries then run to about
    // 47 hours ahead, well past the 12-hour lookahead.
    const qint64 start = now - now % 3600 - 3600;
    for (int h = 0; h < 49; ++h)
        a.append(QJsonObject{{"dt", double(start + h * 3600)},
                             {"temp", 280 + h},
                             {"wind_speed", 2},
                             {"weather", icon(h % 2 ? "01d" : "02d")}});
    return a;
}

// Daily entries at noon UTC from today for eight days.
QJsonArray daily(qint64 now)
{
    QJsonArray a;
    // kNow % 86400 is 80000, so noon lies 36800 s before kNow. Today's entry is therefore in the
    // past, and entry d falls d days after that noon.
    const qint64 noon = now - now % 86400 + 43200;
    for (int d = 0; d < 8; ++d)
        a.append(
            QJsonObject{{"dt", double(noon + d * 86400)},
                        {"temp", QJsonObject{{"day", 290 + d}, {"min", 270 + d}, {"max", 300 + d}}},
                        {"clouds", 80},
                        {"pop", 0.4},
                        {"rain", 2.6},
                        {"weather", icon("10d")}});
    return a;
}

// "current" is 300 s old, inside the 1799 s a current candidate may be. Its 291.5 K is 18.35 in
// degrees, which shows as 18° with no decimals.
QJsonObject fullDoc(qint64 now)
{
    return withData({{"current", QJsonObject{{"dt", double(now - 300)},
                                             {"temp", 291.5},
                                             {"wind_speed", 5.0},
                                             {"wind_deg", 90},
                                             {"clouds", 20},
                                             {"weather", icon("03d")}}},
                     {"hourly", hourly(now)},
                     {"daily", daily(now)}});
}

// ---------------------------------------------------------------------------
// Settings

// type ifc tunits wunits Tdecimals Wdecimals wind tap tap2
QString summary(const TWeatherSettings &s)
{
    // Joins the fields in a fixed order, so one string comparison checks all nine settings; bools
    // are cast to int so they print as 0 or 1.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(s.wtype)
        .arg(s.iwf)
        .arg(s.Tunits)
        .arg(s.Wunits)
        .arg(s.Tdecimals)
        .arg(s.Wdecimals)
        .arg(s.showextra)
        .arg(int(s.tapSwitch1))
        .arg(int(s.tapSwitch2));
}

TEST(WeatherSettings, ExtraTextWithDefaults)
{
    EXPECT_EQ(summary(TWeatherSettings()), QStringLiteral("1 0 1 1 0 0 1 1 1"));
    // Besides the commented rules, decimals are clamped, so -3 gives 0 and 99 gives 6, while
    // wind=0 and tunits=7 are taken as given without any range check.
    const struct
    {
        const char *extra;
        const char *want;
    } cases[] = {
        {"", "1 0 1 1 0 0 1 1 1"},
        {"type=2,ifc=1,tunits=2,wunits=3,Tdecimals=1,Wdecimals=2,wind=2,tap=0,tap2=0",
         "2 1 2 3 1 2 2 0 0"},
        // Numbers that do not parse keep the default; items without "=" are skipped.
        {"type=x,ifc=,tunits=1.5,Tdecimals=abc,wind", "1 0 1 1 0 0 1 1 1"},
        {"type2,ifc=2", "1 2 1 1 0 0 1 1 1"},
        // Only "1" switches a tap on.
        {"tap=yes,tap2=1", "1 0 1 1 0 0 1 0 1"},
        {"TYPE=2,ifc= 1 ", "2 1 1 1 0 0 1 1 1"}, // keys in any case, values trimmed
        {"type=2,type=1", "1 0 1 1 0 0 1 1 1"},  // the last item wins
        {"Tdecimals=-3,Wdecimals=99", "1 0 1 1 0 6 1 1 1"},
        {"wind=0,tunits=7", "1 0 7 1 0 0 0 1 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(summary(readWeatherSettings(QLatin1String(c.extra))), QLatin1String(c.want))
            << c.extra;
}

// ---------------------------------------------------------------------------
// Texts

TEST(WeatherText, Temperatures)
{
    // Units 1 and 2 convert from kelvin (293.15 gives 20, and 273.15 gives 32 under units 2);
    // units 3 and 0 print the kelvin number with no degree sign. -999, -998.5, NaN and infinity
    // all print as "- ".
    const struct
    {
        float kelvin;
        int units, decimals;
        const char *text;
    } cases[] = {
        {293.15f, 1, 0, "20\u00b0"},
        {293.15f, 1, 1, "20.0\u00b0"},
        {293.2f, 1, 2, "20.05\u00b0"},
        {263.15f, 1, 0, "-10\u00b0"},
        {272.95f, 1, 0, "0\u00b0"}, // no "-0"
        {273.15f, 2, 0, "32\u00b0"},
        {303.15f, 2, 1, "86.0\u00b0"},
        {300, 3, 2, "300.00"},
        {300, 0, 0, "300"},
        {-999, 1, 0, "- "},
        {-998.5f, 2, 1, "- "},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0, "- "},
        {std::numeric_limits<float>::infinity(), 1, 0, "- "},
        {293.15f, 1, 40, "20.000000\u00b0"}, // at most six decimals
    };
    for (const auto &c : cases)
        EXPECT_EQ(weatherTempText(c.kelvin, c.units, c.decimals), QString::fromUtf8(c.text))
            << c.kelvin << " " << c.units << " " << c.decimals;
}

TEST(WeatherText, WindSpeeds)
{
    // Units 1 multiply m/s by 3.6, so 5 gives 18 km/h. Units 2 give the Beaufort force with no
    // decimals whatever is asked; units 3 and 0 print m/s. -1 still prints, while -1.5 and -999
    // count as missing.
    const struct
    {
        float ms;
        int units, decimals;
        const char *text;
    } cases[] = {
        {5, 1, 0, "18 km/h"},    {5, 1, 1, "18.0 km/h"}, {19, 2, 0, "8 Bft"}, {22, 2, 3, "9 Bft"},
        {3.5f, 3, 1, "3.5 m/s"}, {3.6f, 0, 0, "4 m/s"},  {0, 1, 0, "0 km/h"}, {-1, 3, 0, "-1 m/s"},
        {-1.5f, 1, 0, "- "},     {-999, 2, 0, "- "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(weatherWindText(c.ms, c.units, c.decimals), QLatin1String(c.text))
            << c.ms << " " << c.units;
}

TEST(WeatherText, BeaufortBoundsAreExclusive)
{
    // Each bound is the lowest speed of the next force. nextafter toward zero gives the largest
    // float just under the bound, which must stay at force i; the bound itself must give force i +
    // 1.
    const float bounds[] = {0.5f,  1.5f,  3.4f,  5.5f,  8.0f,  10.8f,
                            13.9f, 17.2f, 20.8f, 24.5f, 28.5f, 32.7f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(beaufortForce(std::nextafter(bounds[i], 0.0f)), i) << bounds[i];
        EXPECT_EQ(beaufortForce(bounds[i]), i + 1) << bounds[i];
    }
    EXPECT_EQ(beaufortForce(0), 0);
    // 19 lies between 17.2 and 20.8, so force 8. Anything from 32.7 up stays at 12, and NaN falls
    // to 0.
    EXPECT_EQ(beaufortForce(19), 8);
    EXPECT_EQ(beaufortForce(22), 9);
    EXPECT_EQ(beaufortForce(100), 12);
    EXPECT_EQ(beaufortForce(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(WeatherText, DirectionsOfAnyAngle)
{
    // The circle is cut into 16 sectors of 22.5°, each centred on its direction, so a lower edge
    // such as 11.25 belongs to the NNO sector. Angles are reduced modulo 360 first: 810 gives 90
    // and -725 gives -5.
    const struct
    {
        float degrees;
        const char *key;
    } cases[] = {
        {0, "WindN"},
        {11.2f, "WindN"},
        {11.25f, "WindNNO"},
        {22.5f, "WindNNO"},
        {45, "WindNO"},
        {67.5f, "WindONO"},
        {90, "WindO"},
        {112.5f, "WindOZO"},
        {135, "WindZO"},
        {157.5f, "WindZZO"},
        {180, "WindZ"},
        {202.5f, "WindZZW"},
        {225, "WindZW"},
        {247.5f, "WindWZW"},
        {270, "WindW"},
        {292.5f, "WindWNW"},
        {315, "WindNW"},
        {337.5f, "WindNNW"},
        {348.7f, "WindNNW"},
        {348.75f, "WindN"}, // 16
        {359.9f, "WindN"},
        {360, "WindN"},
        {810, "WindO"},
        {-90, "WindW"},
        {-22.5f, "WindNNW"},
        {-725, "WindN"},
        {-359, "WindN"},
        {-998, "WindO"},
        {1e9f, "WindW"},
        {-999, ""},
        {std::numeric_limits<float>::quiet_NaN(), ""},
        {std::numeric_limits<float>::infinity(), ""},
    };
    // 1e9 is exact as a float and leaves 280 after 2777777 turns of 360, which is inside the W
    // sector from 258.75 to 281.25. -998 reduces to 82, inside O, but -999 is the missing marker
    // and gives an empty key.
    for (const auto &c : cases)
        EXPECT_EQ(windDirectionKey(c.degrees), QLatin1String(c.key)) << c.degrees;

    // With no language loaded, a missing direction reads "- ". After "en" is loaded, keys are
    // translated, so WindNNO shows as NNE. The final unload keeps later tests from seeing
    // translated texts.
    unloadLanguage();
    EXPECT_EQ(windDirectionText(-999), QStringLiteral("- "));
    ASSERT_TRUE(loadLanguage(QStringLiteral("en")));
    EXPECT_EQ(windDirectionText(22.5f), QStringLiteral("NNE"));
    EXPECT_EQ(windDirectionText(-90), QStringLiteral("W"));
    unloadLanguage();
}

TEST(WeatherText, PrecipitationAndChance)
{
    // Precipitation is rounded to whole millimetres and chance is printed as given. A missing
    // value gives an empty string here, not "- ".
    EXPECT_EQ(weatherRainText(2.4f), QStringLiteral("2 mm"));
    EXPECT_EQ(weatherRainText(0), QStringLiteral("0 mm"));
    EXPECT_EQ(weatherRainText(-999), QString());
    EXPECT_EQ(weatherChanceText(40), QStringLiteral("40 %"));
    EXPECT_EQ(weatherChanceText(-999), QString());
}

// ---------------------------------------------------------------------------
// Taking a status value

TEST(WeatherTake, FillsTheNineRecords)
{
    TWeatherData d;
    // A successful read returns true and stamps lastcurrent with the clock passed in, not with the
    // record's own dt (kNow - 300).
    ASSERT_TRUE(takeWeatherStatus(d, encode(fullDoc(kNow)), kNow));
    EXPECT_EQ(d.lastcurrent, kNow);

    // The current record from "current", completed from today's entry.
    const TWeatherRec &c = d.currentRec;
    EXPECT_EQ(c.ts, quint64(kNow - 300));
    EXPECT_FLOAT_EQ(c.curtemp, 291.5f);
    // Min, max, chance and rainmm come from today's daily entry, because "current" has none of
    // them: min 270, max 300, pop 0.4 times 100, and rain 2.6.
    EXPECT_FLOAT_EQ(c.mintemp, 270);
    EXPECT_FLOAT_EQ(c.maxtemp, 300);
    EXPECT_FLOAT_EQ(c.windspeed, 5);
    EXPECT_FLOAT_EQ(c.winddegree, 90);
    EXPECT_FLOAT_EQ(c.clouds, 20); // present values are not filled in
    EXPECT_EQ(c.iconcode, QStringLiteral("03d"));
    EXPECT_FLOAT_EQ(c.rainchance, 40);
    EXPECT_FLOAT_EQ(c.rainmm, 2.6f);

    // Hours: the entries within half an hour of 3, 6, 9 and 12 hours ahead.
    const qint64 start = kNow - kNow % 3600 - 3600;
    for (int i = 1; i <= 4; ++i) {
        const TWeatherRec &h = d.hourRec(i);
        // For i = 1 the target is kNow + 10800. That is 800 s after the entry at index 4 and 2800
        // s before index 5, so the record holds index 4 with 284. Adding 1800 before the division
        // rounds to the nearest hour.
        const qint64 want = (kNow + i * 10800 + 1800 - start) / 3600; // nearest hour's index
        EXPECT_EQ(h.ts, quint64(start + want * 3600)) << i;
        EXPECT_FLOAT_EQ(h.curtemp, float(280 + want)) << i;
        EXPECT_TRUE(weatherMissing(h.rainchance)) << i; // only fill-in takes these
    }
    // Days: the entries within half a day of 1 to 4 days ahead.
    const qint64 noon = kNow - kNow % 86400 + 43200;
    for (int i = 1; i <= 4; ++i) {
        // Today's entry at index 0 only completes the current record. Day i takes the entry at
        // noon i days on, about ten hours before kNow plus i days, which is inside the half-day
        // window.
        const TWeatherRec &r = d.dayRec(i);
        EXPECT_EQ(r.ts, quint64(noon + i * 86400)) << i;
        EXPECT_FLOAT_EQ(r.mintemp, float(270 + i)) << i;
        EXPECT_FLOAT_EQ(r.maxtemp, float(300 + i)) << i;
        EXPECT_EQ(r.iconcode, QStringLiteral("10d")) << i;
    }
}

TEST(WeatherTake, CurrentCandidateByAge)
{
    const struct
    {
        // Ages are seconds before kNow; a negative hourly age is an entry in the future.
        qint64 currentAge, hourlyAge;
        bool hourlyWins;
    } cases[] = {
        {40 * 60, 10 * 60, true}, // "current" too old
        {20 * 60, 10 * 60, true}, // the hourly entry is closer
        {5 * 60, 10 * 60, false}, // "current" is closer
        {5 * 60, -5 * 60, false}, // equally close: the first candidate stays
        {1799, 1801, false},      // within 1799 s
        {1800, 1801, false},      // neither qualifies
    };
    for (const auto &c : cases) {
        // A fresh TWeatherData for each case, so a record kept from an earlier case cannot hide
        // the case where no candidate qualifies.
        TWeatherData d;
        const QJsonObject doc = withData(
            {{"current", QJsonObject{{"dt", double(kNow - c.currentAge)}, {"temp", 280}}},
             {"hourly",
              QJsonArray{QJsonObject{{"dt", double(kNow - c.hourlyAge)}, {"temp", 290}}}}});
        takeWeatherStatus(d, encode(doc), kNow);
        // "current" qualifies up to 1799 s old; an hourly entry qualifies up to 1800 s either
        // side. When neither does, lastcurrent stays 0 and no temperature is checked.
        const bool any = c.currentAge <= 1799 || std::abs(c.hourlyAge) <= 1800;
        EXPECT_EQ(d.lastcurrent, any ? kNow : 0) << c.currentAge << " " << c.hourlyAge;
        if (any) {
            EXPECT_FLOAT_EQ(d.currentRec.curtemp, c.hourlyWins ? 290 : 280)
                << c.currentAge << " " << c.hourlyAge;
        }
    }
}

TEST(WeatherTake, SameDocumentIsEvaluatedOnceWithinThreeMinutes)
{
    TWeatherData d;
    const QString text = encode(fullDoc(kNow));
    // The text and the time it was read are both remembered; the same text within 180 s makes
    // takeWeatherStatus return false and change nothing.
    ASSERT_TRUE(takeWeatherStatus(d, text, kNow));
    const TWeatherRec h3 = d.h3Rec;
    // 100 s later the nearest three-hour entry would be another one, but the
    // document is not read again.
    EXPECT_FALSE(takeWeatherStatus(d, text, kNow + 179));
    EXPECT_EQ(d.lastcurrent, kNow);
    EXPECT_EQ(d.h3Rec, h3);
    // From 180 s on, the same text is read again and follows the clock.
    EXPECT_TRUE(takeWeatherStatus(d, text, kNow + 180));
    EXPECT_EQ(d.lastcurrent, kNow + 180);
    // Another text is always read.
    const QString other = encode(fullDoc(kNow + 60));
    // A different text is read at once, only 20 s after the last read, and is stored as lastdata.
    EXPECT_TRUE(takeWeatherStatus(d, other, kNow + 200));
    EXPECT_EQ(d.lastdata, other);
}

TEST(WeatherTake, ErrorAfterAnHourWithoutCurrentRecord)
{
    const auto hasAll = [](const QString &) { return true; };
    TWeatherSettings s;
    s.wtype = 2;
    s.iwf = 2;
    TWeatherData d;
    // Only "current" and days: no hourly entry can stand in later.
    QJsonObject data = fullDoc(kNow).value("data").toObject();
    data.remove("hourly");
    const QString text = encode(withData(data));
    ASSERT_TRUE(takeWeatherStatus(d, text, kNow));
    // At kNow + 3600 the current record, stamped kNow, is exactly an hour old and is still shown
    // without error.
    EXPECT_FALSE(weatherDisplay(d, s, kNow + 3600, false, hasAll).error);

    // One second later the read itself succeeds. With no hourly entry, however, no entry is within
    // 1800 s of the clock to stand in, so lastcurrent stays at kNow and the display switches to
    // error.
    ASSERT_TRUE(takeWeatherStatus(d, text, kNow + 3601));
    EXPECT_EQ(d.lastcurrent, kNow);                     // no newer current record
    EXPECT_FALSE(weatherMissing(d.currentRec.curtemp)); // the old data stays stored
    const TWeatherDisplay shown = weatherDisplay(d, s, kNow + 3601, false, hasAll);
    EXPECT_TRUE(shown.error);
    EXPECT_EQ(shown.mainIcon, QStringLiteral("WI_error"));
    EXPECT_TRUE(shown.curTemp.isEmpty());
    EXPECT_TRUE(shown.minTemp.isEmpty());
    EXPECT_TRUE(shown.maxTemp.isEmpty());
    // In error no extra block is shown, and every forecast slot shows only "-".
    EXPECT_EQ(shown.block, TWeatherDisplay::Block::None);
    for (const TWeatherSlot &slot : shown.forecast)
        EXPECT_EQ(slot, (TWeatherSlot{.icon = {}, .title = {}, .value = QStringLiteral("-")}));
}

TEST(WeatherTake, PrecipitationOfRainAndSnow)
{
    const struct
    {
        // Each case is one daily entry at kNow; with no "current" member, it alone supplies the
        // current record's precipitation.
        QJsonObject today;
        float rainmm, chance;
    } cases[] = {
        {{{"rain", 2.5}, {"snow", 1.5}, {"pop", 0.25}}, 4, 25},
        {{{"rain", QJsonObject{{"1h", 1.0}}}, {"snow", 2}}, 3, 0},
        {{{"snow", QJsonObject{{"1h", 0.5}}}}, 0.5f, 0},
        {{}, 0, 0},
        {{{"rain", "much"}, {"snow", QJsonObject{{"3h", 9}}}, {"pop", "high"}}, 0, 0},
    };
    // Rain and snow add up, so 2.5 + 1.5 gives 4. Each may be a number or an object whose "1h"
    // member holds the amount. A "3h" member, a text or a missing member adds nothing, and without
    // a numeric pop the chance is 0, not missing.
    for (const auto &c : cases) {
        QJsonObject today = c.today;
        today.insert("dt", double(kNow));
        TWeatherData d;
        takeWeatherStatus(d, encode(withData({{"daily", QJsonArray{today}}})), kNow);
        EXPECT_FLOAT_EQ(d.currentRec.rainmm, c.rainmm)
            << QJsonDocument(c.today).toJson().constData();
        EXPECT_FLOAT_EQ(d.currentRec.rainchance, c.chance);
    }
}

TEST(WeatherTake, FillInKeepsPresentValuesAndOverwriteReplaces)
{
    TWeatherData d;
    // "current" without icon and clouds: today's entry gives them.
    takeWeatherStatus(
        d,
        encode(withData({{"current", QJsonObject{{"dt", double(kNow)}, {"temp", 285}}},
                         {"daily", QJsonArray{QJsonObject{{"dt", double(kNow + 3600)},
                                                          {"temp", QJsonObject{{"day", 299}}},
                                                          {"clouds", 75},
                                                          {"pop", 0.5},
                                                          {"weather", icon("09d")}}}}})),
        kNow);
    // Fill-in only sets fields that are still without value. The 285 from "current" survives,
    // while clouds 75, icon 09d and chance 50 come from the daily entry an hour ahead.
    EXPECT_EQ(d.currentRec.ts, quint64(kNow));
    EXPECT_FLOAT_EQ(d.currentRec.curtemp, 285);
    EXPECT_FLOAT_EQ(d.currentRec.clouds, 75);
    EXPECT_EQ(d.currentRec.iconcode, QStringLiteral("09d"));
    EXPECT_FLOAT_EQ(d.currentRec.rainchance, 50);

    // The next current record replaces the record, daily values included.
    takeWeatherStatus(d, encode(withData({{"current", QJsonObject{{"dt", double(kNow + 600)}}}})),
                      kNow + 600);
    EXPECT_EQ(d.currentRec.ts, quint64(kNow + 600));
    // weatherMissing reports fields left without value; iconcode has no such marker and is simply
    // empty.
    EXPECT_TRUE(weatherMissing(d.currentRec.curtemp));
    EXPECT_TRUE(weatherMissing(d.currentRec.rainchance));
    EXPECT_TRUE(d.currentRec.iconcode.isEmpty());

    // Without a current record, today's entry fills an empty record, ts too.
    TWeatherData e;
    takeWeatherStatus(
        e, encode(withData({{"daily", QJsonArray{QJsonObject{{"dt", double(kNow + 100)}}}}})),
        kNow);
    // The daily entry's dt becomes ts, but lastcurrent stays 0 because no current candidate was
    // found.
    EXPECT_EQ(e.currentRec.ts, quint64(kNow + 100));
    EXPECT_EQ(e.lastcurrent, 0);
}

TEST(WeatherTake, WrongTypesAndMissingMembersAreIgnored)
{
    const QString good = encode(fullDoc(kNow));
    // Each text is unreadable, is not an object, lacks "data", holds members of the wrong type, or
    // has a dt that is a string, negative or very large.
    const QString bad[] = {
        QStringLiteral("not base64 at all!"),
        encodeRaw("[1,2,3]"),
        encodeRaw("{\"data\": 5}"),
        encodeRaw("{\"nodata\": {}}"),
        encodeRaw("{\"data\": {\"current\": \"now\", \"hourly\": {}, \"daily\": 3}}"),
        encodeRaw("{\"data\": {\"current\": {\"dt\": \"1700000000\", \"temp\": 300}}}"),
        encodeRaw("{\"data\": {\"hourly\": [1, \"x\", null, [], {\"dt\": true}]}}"),
        encodeRaw("{\"data\": {\"current\": {\"dt\": -5}}}"),
        encodeRaw("{\"data\": {\"current\": {\"dt\": 1e300}}}"),
        encodeRaw("{\"data\": {\"daily\": [{\"dt\": 1e400}]}}"),
        encodeRaw("{\"data\": {\"current\": {"), // cut off
        QString(),
    };
    for (const QString &text : bad) {
        TWeatherData d;
        takeWeatherStatus(d, good, kNow);
        // The copy is taken before the bad read, so every record can be compared with what the
        // good document left.
        const TWeatherData before = d;
        takeWeatherStatus(d, text, kNow + 1);
        // The bad text is still stored as lastdata, so the good text sent again afterwards counts
        // as another text and is read at once.
        EXPECT_EQ(d.lastdata, text);
        EXPECT_EQ(d.currentRec, before.currentRec) << text.toStdString();
        EXPECT_EQ(d.h3Rec, before.h3Rec);
        EXPECT_EQ(d.d1Rec, before.d1Rec);
    }

    // Members of other types leave their fields without value.
    TWeatherData d;
    // Here dt is a valid number, so the records are made, but each wrongly typed member leaves
    // only its own field without value.
    takeWeatherStatus(d, encodeRaw(R"({"data": {"current": {"dt": 1700000000, "temp": "hot",
        "wind_speed": [5], "wind_deg": null, "clouds": {"a": 1}, "weather": "sunny"},
        "daily": [{"dt": 1700086400, "temp": {"day": "x", "min": 1e39, "max": 290},
        "weather": [5]}, {"dt": 1700172800, "weather": [{"icon": 7}]}]}})"),
                      kNow);
    EXPECT_EQ(d.currentRec.ts, quint64(kNow));
    EXPECT_TRUE(weatherMissing(d.currentRec.curtemp));
    EXPECT_TRUE(weatherMissing(d.currentRec.windspeed));
    EXPECT_TRUE(weatherMissing(d.currentRec.winddegree));
    EXPECT_TRUE(weatherMissing(d.currentRec.clouds));
    EXPECT_TRUE(d.currentRec.iconcode.isEmpty());
    // The entry one day after kNow still lands in d1Rec, although its other members are broken.
    // Its max of 290 is kept.
    EXPECT_EQ(d.d1Rec.ts, quint64(kNow + 86400));
    EXPECT_TRUE(weatherMissing(d.d1Rec.curtemp));
    EXPECT_TRUE(weatherMissing(d.d1Rec.mintemp)); // too large for the record: no value
    EXPECT_FLOAT_EQ(d.d1Rec.maxtemp, 290);
    // An icon that is a number rather than a string leaves iconcode empty.
    EXPECT_TRUE(d.d2Rec.iconcode.isEmpty());
}

// ---------------------------------------------------------------------------
// What is shown

TEST(WeatherDisplay, CompactExtendedWindAndRain)
{
    // No language is loaded, so line1 below shows the key WindO itself rather than a translated
    // text.
    unloadLanguage();
    // Tells weatherDisplay which picture names exist; any name it rejects is replaced by a
    // fallback.
    const auto has = [](const QString &name) {
        return name == QLatin1String("WI_03d") || name == QLatin1String("WI_10d") ||
               name == QLatin1String("WI_nodata") || name == QLatin1String("WI_10d_dark");
    };
    TWeatherData d;
    takeWeatherStatus(d, encode(fullDoc(kNow)), kNow);

    // Default settings give the compact form: an icon and the current temperature, with no min,
    // max, block or forecast slots.
    const TWeatherDisplay compact = weatherDisplay(d, TWeatherSettings{}, kNow, false, has);
    EXPECT_FALSE(compact.error);
    EXPECT_EQ(compact.mainIcon, QStringLiteral("WI_03d"));
    EXPECT_EQ(compact.curTemp, QStringLiteral("18\u00b0"));
    EXPECT_TRUE(compact.minTemp.isEmpty());
    EXPECT_EQ(compact.block, TWeatherDisplay::Block::None);
    EXPECT_FALSE(compact.showSlots);

    TWeatherSettings s;
    s.wtype = 2;
    s.iwf = 2;
    s.Tdecimals = 1;
    // With one decimal, 291.5, 270 and 300 K show as 18.4, -3.1 and 26.9. Wind of 5 m/s lies
    // between 3.4 and 5.5, so Beaufort 3, and it is written as 18 km/h under the default wind
    // units.
    const TWeatherDisplay wind = weatherDisplay(d, s, kNow, false, has);
    EXPECT_EQ(wind.curTemp, QStringLiteral("18.4\u00b0"));
    EXPECT_EQ(wind.minTemp, QStringLiteral("-3.1\u00b0"));
    EXPECT_EQ(wind.maxTemp, QStringLiteral("26.9\u00b0"));
    EXPECT_EQ(wind.block, TWeatherDisplay::Block::Wind);
    EXPECT_EQ(wind.blockIcon, QStringLiteral("WI_wind"));
    EXPECT_DOUBLE_EQ(wind.vaneAngle, 90);
    EXPECT_EQ(wind.beaufort, QStringLiteral("3"));
    EXPECT_EQ(wind.line1, QStringLiteral("WindO"));
    EXPECT_EQ(wind.line2, QStringLiteral("18 km/h"));

    s.showextra = 2;
    // showextra 2 replaces the wind block with rain: 2.6 mm rounds to "3 mm", pop 0.4 gives "40
    // %", and no Beaufort number is shown.
    const TWeatherDisplay rain = weatherDisplay(d, s, kNow, false, has);
    EXPECT_EQ(rain.block, TWeatherDisplay::Block::Rain);
    EXPECT_EQ(rain.blockIcon, QStringLiteral("WI_rain"));
    EXPECT_TRUE(rain.beaufort.isEmpty());
    EXPECT_EQ(rain.line1, QStringLiteral("3 mm"));
    EXPECT_EQ(rain.line2, QStringLiteral("40 %"));

    s.showextra = 0;
    EXPECT_EQ(weatherDisplay(d, s, kNow, false, has).block, TWeatherDisplay::Block::None);

    // A direction below -360 counts as unknown.
    d.currentRec.winddegree = -400;
    s.showextra = 1;
    EXPECT_EQ(weatherDisplay(d, s, kNow, false, has).block, TWeatherDisplay::Block::None);
    // No precipitation known: no rain block.
    d.currentRec.rainmm = TWeatherRec::kMissing;
    s.showextra = 2;
    EXPECT_EQ(weatherDisplay(d, s, kNow, false, has).block, TWeatherDisplay::Block::None);
}

TEST(WeatherDisplay, PicturesAndTheirDarkVariants)
{
    // Only WI_10d, its dark variant and the fallback exist, so the cases can tell apart the plain
    // name, the dark name and the fallback.
    const auto has = [](const QString &name) {
        return name == QLatin1String("WI_10d") || name == QLatin1String("WI_nodata") ||
               name == QLatin1String("WI_10d_dark");
    };
    TWeatherData d;
    const struct
    {
        const char *code;
        bool dark;
        const char *picture;
    } cases[] = {
        {"10d", false, "WI_10d"}, {"10d", true, "WI_10d_dark"}, {"99x", false, "WI_nodata"},
        {"", false, "WI_nodata"}, {"../x", false, "WI_nodata"}, {"03d", true, "WI_nodata"},
    };
    // The name is "WI_" plus the code, with "_dark" added when dark. When that name does not
    // exist, as for 99x, an empty code, "../x" or a dark 03d, WI_nodata is used.
    for (const auto &c : cases) {
        d.currentRec.iconcode = QLatin1String(c.code);
        EXPECT_EQ(weatherDisplay(d, {}, kNow, c.dark, has).mainIcon, QLatin1String(c.picture))
            << c.code << " " << c.dark;
    }
}

TEST(WeatherDisplay, ForecastSlotsOfHoursAndDays)
{
    // Every picture exists here, so each slot's icon is just "WI_" plus its code.
    const auto has = [](const QString &) { return true; };
    // The same locale is passed to weatherDisplay and used for the expected titles, so both are
    // formatted alike.
    const QLocale locale = QLocale::c();
    TWeatherData d;
    takeWeatherStatus(d, encode(fullDoc(kNow)), kNow);
    d.h12Rec = TWeatherRec(); // an empty record

    TWeatherSettings s;
    // iwf 1 shows hour slots, each titled with its time in short format and valued with its
    // temperature in the default units.
    s.iwf = 1;
    const TWeatherDisplay hours = weatherDisplay(d, s, kNow, false, has, locale);
    EXPECT_TRUE(hours.showSlots);
    for (int i = 1; i <= 3; ++i) {
        const TWeatherRec &r = d.hourRec(i);
        const TWeatherSlot &slot = hours.forecast[size_t(i - 1)];
        EXPECT_EQ(slot.icon, QStringLiteral("WI_") + r.iconcode);
        EXPECT_EQ(slot.title, locale.toString(QDateTime::fromSecsSinceEpoch(qint64(r.ts)).time(),
                                              QLocale::ShortFormat));
        EXPECT_EQ(slot.value, weatherTempText(r.curtemp, 1, 0));
    }
    EXPECT_EQ(hours.forecast[3],
              (TWeatherSlot{.icon = {}, .title = {}, .value = QStringLiteral("-")}));

    // iwf 2 shows day slots, each titled with the weekday name and valued as "min - max".
    s.iwf = 2;
    const TWeatherDisplay days = weatherDisplay(d, s, kNow, false, has, locale);
    for (int i = 1; i <= 4; ++i) {
        const TWeatherRec &r = d.dayRec(i);
        const TWeatherSlot &slot = days.forecast[size_t(i - 1)];
        EXPECT_EQ(slot.title, locale.toString(QDateTime::fromSecsSinceEpoch(qint64(r.ts)).date(),
                                              QStringLiteral("dddd")));
        EXPECT_EQ(slot.value, weatherTempText(r.mintemp, 1, 0) + QStringLiteral(" - ") +
                                  weatherTempText(r.maxtemp, 1, 0));
    }
}

TEST(WeatherDisplay, TapSwitchesHoursDaysAndWindRain)
{
    const struct
    {
        // Each case gives the settings before the tap, whether weatherTap reports a change, and
        // the settings after it.
        int iwf, showextra;
        bool tap, tap2;
        bool changed;
        int iwfAfter, showextraAfter;
    } cases[] = {
        {1, 1, true, true, true, 2, 2},    {2, 2, true, true, true, 1, 1},
        {0, 0, true, true, false, 0, 0},   {1, 1, false, true, true, 1, 2},
        {1, 1, false, false, false, 1, 1}, {0, 2, true, false, false, 0, 2},
        {2, 0, true, true, true, 1, 0},
    };
    // A tap flips iwf between 1 and 2 when tapSwitch1 is on, and flips showextra between 1 and 2
    // when tapSwitch2 is on. A value of 0 is left alone, so {2, 0} with both switches on changes
    // only iwf; the result is true when either value changed.
    for (const auto &c : cases) {
        TWeatherSettings s;
        s.iwf = c.iwf;
        s.showextra = c.showextra;
        s.tapSwitch1 = c.tap;
        s.tapSwitch2 = c.tap2;
        EXPECT_EQ(weatherTap(s), c.changed) << c.iwf << " " << c.showextra;
        EXPECT_EQ(s.iwf, c.iwfAfter);
        EXPECT_EQ(s.showextra, c.showextraAfter);
    }
}

} // namespace

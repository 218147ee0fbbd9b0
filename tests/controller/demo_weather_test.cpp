// The demo mode's weather status: a document the weather view takes whole.
#include "demo_weather.h"
#include "weather.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Three instants are checked, and each gives the same text on a second call; the decoded document
// must hold 48 hourly and 8 daily entries, and once taken in, its current record and its first
// four hourly and daily records must carry plausible values.
TEST(DemoWeather, FillsEveryRecordAroundNow)
{
    for (const qint64 now : {qint64(1700000000), qint64(1718000000 + 1234), qint64(1735689599)}) {
        const QString text = kavro::demoWeatherStatus(now);
        EXPECT_EQ(kavro::demoWeatherStatus(now), text); // the same time, the same document
        // The status is base64 text wrapped around a JSON object, so it is decoded before parsing;
        // base64 is plain ASCII, so toLatin1 loses nothing.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromBase64(text.toLatin1()));
        ASSERT_TRUE(doc.isObject());
        const QJsonObject data = doc.object().value("data").toObject();
        EXPECT_EQ(data.value("hourly").toArray().size(), 48);
        EXPECT_EQ(data.value("daily").toArray().size(), 8);

        kavro::TWeatherData d;
        ASSERT_TRUE(kavro::takeWeatherStatus(d, text, now));
        EXPECT_EQ(d.lastcurrent, now);
        const auto plausible = [](float k) { return k > 230 && k < 330; };
        const TWeatherRec &c = d.currentRec;
        EXPECT_TRUE(plausible(c.curtemp)) << c.curtemp;
        EXPECT_TRUE(plausible(c.mintemp) && plausible(c.maxtemp) && c.mintemp <= c.maxtemp);
        EXPECT_FALSE(c.iconcode.isEmpty());
        EXPECT_GE(c.windspeed, 0);
        EXPECT_GE(c.winddegree, 0);
        EXPECT_GE(c.rainchance, 0);
        EXPECT_GE(c.rainmm, 0);
        for (int i = 1; i <= 4; ++i) {
            const TWeatherRec &h = d.hourRec(i);
            // hourRec(i) lies i times three hours ahead: for i = 2 its time must be within 1800 s
            // of now + 21600.
            EXPECT_LE(std::abs(qint64(h.ts) - (now + i * 10800)), 1800) << i;
            EXPECT_TRUE(plausible(h.curtemp)) << i;
            EXPECT_FALSE(h.iconcode.isEmpty()) << i;
            const TWeatherRec &day = d.dayRec(i);
            // dayRec(i) lies i days ahead, give or take half a day: for i = 1 its time must fall
            // between now + 43200 and now + 129600.
            EXPECT_LE(std::abs(qint64(day.ts) - (now + i * 86400)), 43200) << i;
            EXPECT_TRUE(plausible(day.mintemp) && plausible(day.maxtemp)) << i;
            EXPECT_FALSE(day.iconcode.isEmpty()) << i;
        }
    }
}

} // namespace

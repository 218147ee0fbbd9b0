/*
 * Builds an invented weather status that depends only on the given time in seconds since 1970.
 * Days are counted in whole 86400 s steps from 0, and each takes one of seven fixed kinds in turn.
 * Temperature, wind direction and the day or night icon follow the time within the day.
 * demoWeatherStatus puts one current entry, 48 hourly entries and 8 daily entries into a JSON
 * document under "data", and returns the Base64 of its compact form.
 */
#include "demo_weather.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <numbers>

namespace kavro {

namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 86400;

// A fixed sequence of weather over the days, so the demo looks alive but
// does not jump between calls: each day has a kind.
struct TDemoDay
{
    const char *icon; // without the day/night letter
    double meanC;     // mean temperature
    double swingC;    // half the difference of day and night
    double wind;      // m/s
    double pop;       // 0-1
    double rain;      // mm over the day
};

constexpr std::array<TDemoDay, 7> kDays{{
    {.icon = "01", .meanC = 17, .swingC = 6, .wind = 2.5, .pop = 0.0, .rain = 0},
    {.icon = "02", .meanC = 16, .swingC = 5, .wind = 3.5, .pop = 0.1, .rain = 0},
    {.icon = "03", .meanC = 14, .swingC = 4, .wind = 5.0, .pop = 0.2, .rain = 0},
    {.icon = "10", .meanC = 12, .swingC = 3, .wind = 7.5, .pop = 0.7, .rain = 4.2},
    {.icon = "09", .meanC = 11, .swingC = 2, .wind = 9.0, .pop = 0.9, .rain = 11.5},
    {.icon = "04", .meanC = 13, .swingC = 3, .wind = 4.0, .pop = 0.3, .rain = 0.4},
    {.icon = "11", .meanC = 18, .swingC = 5, .wind = 6.0, .pop = 0.6, .rain = 6.0},
}};

const TDemoDay &dayOf(qint64 t)
{
    // Floor division keeps times before 1970 in whole days: t = -1 gives n = -1, and the index
    // below wraps to 6.
    const qint64 n = (t >= 0 ? t : t - kDay + 1) / kDay;
    return kDays[size_t(((n % qint64(kDays.size())) + qint64(kDays.size())) %
                        qint64(kDays.size()))];
}

qint64 secondOfDay(qint64 t)
{
    // Always in 0 to 86399, also for negative t.
    return ((t % kDay) + kDay) % kDay;
}

bool daytime(qint64 t)
{
    const qint64 h = secondOfDay(t) / kHour;
    return h >= 6 && h < 20;
}

// Coldest at 4 in the morning, warmest at 4 in the afternoon.
double temperatureC(qint64 t)
{
    const TDemoDay &d = dayOf(t);
    const double phase = double(secondOfDay(t) - 4 * kHour) / double(kDay);
    // Phase 0 at 4:00 gives mean minus swing, and phase 0.5 at 16:00 gives mean plus swing, so the
    // first kind runs from 11 to 23 degrees.
    return d.meanC - d.swingC * std::cos(2 * std::numbers::pi * phase);
}

double kelvin(double celsius)
{
    // Rounded to two decimals.
    return std::round((celsius + 273.15) * 100) / 100;
}

QJsonArray weatherOf(qint64 t)
{
    const QString icon = QLatin1String(dayOf(t).icon) + QLatin1Char(daytime(t) ? 'd' : 'n');
    return QJsonArray{QJsonObject{{"icon", icon}}};
}

double windDegree(qint64 t)
{
    // Turns slowly with the hours.
    return double((200 + (t / kHour) * 7) % 360);
}

QJsonObject hourEntry(qint64 t)
{
    const TDemoDay &d = dayOf(t);
    QJsonObject o{{"dt", double(t)},
                  {"temp", kelvin(temperatureC(t))},
                  {"wind_speed", d.wind},
                  {"wind_deg", windDegree(t)},
                  {"clouds", d.pop > 0.5    ? 90
                             : d.pop > 0.05 ? 40
                                            : 5},
                  {"pop", d.pop},
                  {"weather", weatherOf(t)}};
    if (d.rain > 0)
        o.insert("rain", QJsonObject{{"1h", std::round(d.rain / 8 * 10) / 10}});
    return o;
}

} // namespace

QString demoWeatherStatus(qint64 now)
{
    QJsonObject current = hourEntry(now);
    current.remove("pop");
    // The time is rounded down to the 10-minute step, and the current entry carries no pop.
    current.insert("dt", double(now - now % 600));

    QJsonArray hourly;
    // Start of the current hour, kept at or below now also for negative times.
    const qint64 firstHour = now - ((now % kHour) + kHour) % kHour;
    for (int h = 0; h < 48; ++h)
        hourly.append(hourEntry(firstHour + h * kHour));

    QJsonArray daily;
    // Noon of each day from today on; each entry takes that day's kind and the temperature at
    // noon.
    const qint64 noon = now - secondOfDay(now) + 12 * kHour;
    for (int i = 0; i < 8; ++i) {
        const qint64 t = noon + i * kDay;
        const TDemoDay &d = dayOf(t);
        QJsonObject o{{"dt", double(t)},
                      {"temp", QJsonObject{{"day", kelvin(temperatureC(t))},
                                           {"min", kelvin(d.meanC - d.swingC)},
                                           {"max", kelvin(d.meanC + d.swingC)}}},
                      {"wind_speed", d.wind},
                      {"wind_deg", windDegree(t)},
                      {"clouds", d.pop > 0.5 ? 90 : 30},
                      {"pop", d.pop},
                      {"weather", weatherOf(t)}};
        if (d.rain > 0)
            o.insert("rain", d.rain);
        daily.append(o);
    }
    const QJsonObject doc{
        {"data", QJsonObject{{"current", current}, {"hourly", hourly}, {"daily", daily}}}};
    return QString::fromLatin1(QJsonDocument(doc).toJson(QJsonDocument::Compact).toBase64());
}

} // namespace kavro

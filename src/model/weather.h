#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <functional>

// The weather forecast of the device's location: the records the weather
// view shows, taken from the component's status value (Base64 of a JSON
// document with "data"."current", "hourly" and "daily"), its settings read
// from the extra text, and the texts and pictures it shows. Everything here
// is pure; the view only draws what weatherDisplay answers.

// One weather record. Numbers below -998 mean "no value".
struct TWeatherRec
{
    static constexpr float kMissing = -999;

    quint64 ts = 0; // Unix seconds; 0 = empty
    QString iconcode;
    float curtemp = kMissing; // kelvin
    float mintemp = kMissing;
    float maxtemp = kMissing;
    float windspeed = kMissing; // m/s
    float winddegree = kMissing;
    float rainchance = kMissing; // percent
    float rainmm = kMissing;     // rain plus snow
    float clouds = kMissing;     // percent

    bool operator==(const TWeatherRec &) const = default;
};

namespace kavro {

inline bool weatherMissing(float v)
{
    return !(v >= -998);
}

// The view's settings, from the keys of the component's extra text.
struct TWeatherSettings
{
    int wtype = 1;          // "type": 1 compact, 2 extended
    int iwf = 0;            // "ifc": forecast row 0 none, 1 hours, 2 days
    int Tunits = 1;         // "tunits": 1 °C, 2 °F, other kelvin
    int Wunits = 1;         // "wunits": 1 km/h, 2 Beaufort, other m/s
    int Tdecimals = 0;      // "Tdecimals"
    int Wdecimals = 0;      // "Wdecimals"
    int showextra = 1;      // "wind": 0 none, 1 wind, 2 rain
    bool tapSwitch1 = true; // "tap": a tap switches hours and days
    bool tapSwitch2 = true; // "tap2": a tap switches wind and rain

    bool operator==(const TWeatherSettings &) const = default;
};

// Decimals beyond this are shown as this many.
inline constexpr int kWeatherMaxDecimals = 6;

// Items "key=value" separated by ","; items without "=" are skipped; a
// number that does not parse keeps the default.
TWeatherSettings readWeatherSettings(const QString &extra);

// What a view keeps of the status values it was given.
struct TWeatherData
{
    TWeatherRec currentRec;
    TWeatherRec h3Rec, h6Rec, h9Rec, h12Rec; // 3, 6, 9, 12 hours ahead
    TWeatherRec d1Rec, d2Rec, d3Rec, d4Rec;  // 1 to 4 days ahead
    QString lastdata;                        // the last status text
    qint64 lastcurrent = 0;                  // when a current record was last taken; 0 = never

    const TWeatherRec &hourRec(int i) const; // i = 1…4
    const TWeatherRec &dayRec(int i) const;  // i = 1…4
};

// A document is evaluated again at most this often, so that the current
// record follows the clock.
inline constexpr qint64 kWeatherReevaluateSecs = 180;
// A current record older than this shows the error picture.
inline constexpr qint64 kWeatherStaleSecs = 3600;

// Takes a status value at now (Unix seconds, UTC). False when the text was
// not evaluated (the same text again within kWeatherReevaluateSecs).
// Anything that is not the expected document, or members of other types,
// leave the records as they are.
bool takeWeatherStatus(TWeatherData &data, const QString &text, qint64 now);

// Texts.
// Temperature of kelvin in the unit (1 °C, 2 °F, else kelvin); "- " when missing.
QString weatherTempText(float kelvin, int units, int decimals);
// Wind speed of m/s in the unit (1 km/h, 2 Beaufort, else m/s); "- " below -1.
QString weatherWindText(float ms, int units, int decimals);
// Beaufort force 0-12 of a speed in m/s.
int beaufortForce(float ms);
// Translation key of a direction in degrees ("WindN" … "WindNNW"); any
// angle counts, taken modulo 360. Empty when missing.
QString windDirectionKey(float degrees);
// The translated direction, or "- " when missing.
QString windDirectionText(float degrees);
// "3 mm", "40 %"; empty when missing.
QString weatherRainText(float mm);
QString weatherChanceText(float percent);

// What the view shows.
struct TWeatherSlot
{
    QString icon;  // picture name, empty for none
    QString title; // time or weekday; empty for an empty record
    QString value; // temperature(s), "-" for an empty record
    bool operator==(const TWeatherSlot &) const = default;
};

struct TWeatherDisplay
{
    enum class Block
    {
        None,
        Wind,
        Rain,
    };
    bool error = false; // no current record for over an hour
    QString mainIcon;   // picture name
    QString curTemp;
    QString minTemp;
    QString maxTemp;
    Block block = Block::None;
    QString blockIcon;      // "WI_wind" or "WI_rain"
    double vaneAngle = 0;   // degrees clockwise, wind only
    QString beaufort;       // force number, wind only
    QString line1;          // direction or precipitation
    QString line2;          // speed or chance
    bool showSlots = false; // a forecast row at all
    std::array<TWeatherSlot, 4> forecast;
};

// hasImage tells whether a picture name exists; dark asks for the "_dark"
// variants. Times are shown in the local time zone in locale's formats.
TWeatherDisplay weatherDisplay(const TWeatherData &data, const TWeatherSettings &settings,
                               qint64 now, bool dark,
                               const std::function<bool(const QString &)> &hasImage,
                               const QLocale &locale = QLocale());

// A tap: forecast row hours <-> days, block wind <-> rain. True when
// anything changed.
bool weatherTap(TWeatherSettings &settings);

} // namespace kavro

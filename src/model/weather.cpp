/*
 * Turns a weather status text into the records a view keeps, and those records into what the view
 * shows. takeWeatherStatus decodes Base64 JSON, uses pickEntries to pick the current, hourly and
 * daily entries, and copies them into TWeatherData with fillRec. weatherDisplay later reads those
 * records, together with the settings from readWeatherSettings, and formats them with the text
 * helpers. The only state is the TWeatherData and TWeatherSettings the caller passes in: lastdata
 * and lastcurrent limit how often a text is evaluated again and mark stale data. weatherTap flips
 * the two toggles of the settings in place.
 */
#include "weather.h"

#include "design.h"
#include "languages.h"
#include "text_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kavro {

namespace {

// Record times beyond this are no Unix seconds of this world.
constexpr double kMaxTime = 1e13;

// Only JSON numbers count, so a string such as "12" gives no value. A double that overflows float,
// for example 1e300, becomes infinite and is rejected as well.
std::optional<float> numberOf(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    const float f = float(d);
    if (!std::isfinite(d) || !std::isfinite(f))
        return std::nullopt;
    return f;
}

// The "dt" member as whole Unix seconds, truncated. A negative or non-finite value, or one above
// kMaxTime, gives no time, which keeps the cast below and the distances in pickEntries in range.
std::optional<qint64> timeOf(const QJsonObject &o)
{
    const QJsonValue v = o.value(QLatin1String("dt"));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < 0 || d > kMaxTime)
        return std::nullopt;
    return qint64(d);
}

// A precipitation amount: a number, or an object whose "1h" is one.
std::optional<float> amountOf(const QJsonValue &v)
{
    // For example, {"1h": 1.5} gives 1.5, while an object without "1h" gives no value.
    if (v.isObject())
        return numberOf(v.toObject().value(QLatin1String("1h")));
    return numberOf(v);
}

// Checks the code before pictureName makes it part of a picture name: 1 to 32 ASCII letters,
// digits, '_' or '-'. Any other code falls back to the no-data picture.
bool plainIconCode(const QString &code)
{
    if (code.isEmpty() || code.size() > 32)
        return false;
    return std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c == u'-';
    });
}

enum class Mode
{
    Overwrite,
    FillIn,
};

// Overwrite mode replaces the whole record, so that values a daily entry
// filled in last time do not outlive the next current record.
void fillRec(TWeatherRec &r, const QJsonObject &o, Mode mode)
{
    // In FillIn mode a field is written only while it is missing, ts only while it is 0 and
    // iconcode only while it is empty, so values from an earlier Overwrite pass are kept.
    const bool fillIn = mode == Mode::FillIn;
    if (!fillIn)
        r = TWeatherRec();
    const auto set = [fillIn](float &field, std::optional<float> v) {
        if (v && (!fillIn || weatherMissing(field)))
            field = *v;
    };
    if (const std::optional<qint64> dt = timeOf(o); dt && (!fillIn || r.ts == 0))
        r.ts = quint64(*dt);
    // Daily entries carry an object with day, min and max. Hourly and current entries carry a
    // plain number, which sets only curtemp.
    const QJsonValue temp = o.value(QLatin1String("temp"));
    if (temp.isObject()) {
        const QJsonObject t = temp.toObject();
        set(r.curtemp, numberOf(t.value(QLatin1String("day"))));
        set(r.mintemp, numberOf(t.value(QLatin1String("min"))));
        set(r.maxtemp, numberOf(t.value(QLatin1String("max"))));
    } else {
        set(r.curtemp, numberOf(temp));
    }
    set(r.windspeed, numberOf(o.value(QLatin1String("wind_speed"))));
    set(r.winddegree, numberOf(o.value(QLatin1String("wind_deg"))));
    set(r.clouds, numberOf(o.value(QLatin1String("clouds"))));
    // Rain values are set only in this mode, that is from today's daily entry; records filled in
    // Overwrite mode keep them missing. A missing pop gives 0, and a pop of 0.4 gives a chance of
    // 40.
    if (fillIn) {
        if (weatherMissing(r.rainchance)) {
            const std::optional<float> pop = numberOf(o.value(QLatin1String("pop")));
            const float chance = pop ? *pop * 100 : 0;
            r.rainchance = std::isfinite(chance) ? chance : 0;
        }
        // Rain and snow each count as 0 when absent, so rain {"1h": 1.5} plus snow 0.5 gives 2. A
        // non-finite sum is stored as 0.
        if (weatherMissing(r.rainmm)) {
            const float sum = amountOf(o.value(QLatin1String("rain"))).value_or(0) +
                              amountOf(o.value(QLatin1String("snow"))).value_or(0);
            r.rainmm = std::isfinite(sum) ? sum : 0;
        }
    }
    // Only the icon of the first weather item is used, and only when it is a string.
    const QJsonValue weather = o.value(QLatin1String("weather"));
    if (weather.isArray() && !weather.toArray().isEmpty()) {
        const QJsonValue first = weather.toArray().at(0);
        const QJsonValue icon = first.toObject().value(QLatin1String("icon"));
        if (first.isObject() && icon.isString() && (!fillIn || r.iconcode.isEmpty()))
            r.iconcode = icon.toString();
    }
}

qint64 distance(qint64 a, qint64 b)
{
    return a > b ? a - b : b - a;
}

// Numbers of a fixed count of decimals, without float noise and without a
// minus before a shown zero.
QString fixed(double v, int decimals)
{
    // Decimals outside 0…kWeatherMaxDecimals are clamped first. Rounding to 4 decimals removes
    // noise such as 0.30000001 before formatting; values of 1e15 and more are left as they are.
    // Example: -0.04 with 0 decimals prints "-0", and dropping the minus gives "0".
    decimals = std::clamp(decimals, 0, kWeatherMaxDecimals);
    if (std::abs(v) < 1e15)
        v = std::round(v * 1e4) / 1e4;
    QString s = QString::number(v, 'f', decimals);
    if (s.startsWith(QLatin1Char('-')) &&
        std::all_of(s.begin() + 1, s.end(), [](QChar c) { return c == u'0' || c == u'.'; }))
        s.remove(0, 1);
    return s;
}

// An absent key, or a value that is not an integer after trimming, gives def. For example, " 2 "
// gives 2 and "two" gives def.
int settingNumber(const QString &extra, const char *key, int def)
{
    bool found = false;
    const QString v = lookupExtra(extra, QLatin1String(key), &found);
    if (!found)
        return def;
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok ? n : def;
}

// An absent key switches on. A present key switches on only when its trimmed value is exactly "1",
// so "0", "yes" or an empty value switch off.
bool settingSwitch(const QString &extra, const char *key)
{
    bool found = false;
    const QString v = lookupExtra(extra, QLatin1String(key), &found);
    return !found || v.trimmed() == QLatin1String("1");
}

// Picks WI_<iconcode> when hasImage knows that name, otherwise WI_nodata. In dark mode the
// dark-suffixed variant of the chosen name replaces it when it exists. Without hasImage the answer
// is always WI_nodata.
QString pictureName(const TWeatherRec &r, bool dark,
                    const std::function<bool(const QString &)> &hasImage)
{
    QString name = QStringLiteral("WI_nodata");
    if (plainIconCode(r.iconcode)) {
        const QString own = QStringLiteral("WI_") + r.iconcode;
        if (hasImage && hasImage(own))
            name = own;
    }
    const QString darkName = name + QLatin1String(kDarkImageSuffix);
    if (dark && hasImage && hasImage(darkName))
        name = darkName;
    return name;
}

// Entries of a forecast list: the one nearest to at within window (starting
// from a candidate already found), and for i = 1…4 the last one within window
// of at + i × step.
struct TPicked
{
    std::optional<QJsonObject> nearest;
    std::array<std::optional<QJsonObject>, 4> ahead;
};

// In the hourly call the window is 1800 and the step 10800, so with at = 100000 the first ahead
// slot takes entries with dt in 109000…112600. A later entry within a window replaces an earlier
// one in ahead. nearest changes only for a strictly smaller age, so of two equally near entries
// the first one, or the given candidate, stays.
TPicked pickEntries(const QJsonArray &list, qint64 at, qint64 window, qint64 step,
                    std::optional<QJsonObject> nearest, qint64 nearestAge)
{
    TPicked out;
    out.nearest = std::move(nearest);
    for (const QJsonValue &v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject e = v.toObject();
        const std::optional<qint64> dt = timeOf(e);
        if (!dt)
            continue;
        const qint64 age = distance(at, *dt);
        if (age <= window && (!out.nearest || age < nearestAge)) {
            out.nearest = e;
            nearestAge = age;
        }
        for (int i = 1; i <= 4; ++i)
            if (distance(at + i * step, *dt) <= window)
                out.ahead[size_t(i - 1)] = e;
    }
    return out;
}

} // namespace

// i of 1 to 3 gives 3, 6 or 9 hours ahead; any other value, 4 included, gives h12Rec.
const TWeatherRec &TWeatherData::hourRec(int i) const
{
    switch (i) {
    case 1:
        return h3Rec;
    case 2:
        return h6Rec;
    case 3:
        return h9Rec;
    default:
        return h12Rec;
    }
}

// i of 1 to 3 gives days 1 to 3; any other value, 4 included, gives d4Rec.
const TWeatherRec &TWeatherData::dayRec(int i) const
{
    switch (i) {
    case 1:
        return d1Rec;
    case 2:
        return d2Rec;
    case 3:
        return d3Rec;
    default:
        return d4Rec;
    }
}

// Each number starts from the struct's default. Only the decimal counts are clamped to
// 0…kWeatherMaxDecimals, so Tdecimals=9 gives 6.
TWeatherSettings readWeatherSettings(const QString &extra)
{
    TWeatherSettings s;
    s.wtype = settingNumber(extra, "type", s.wtype);
    s.iwf = settingNumber(extra, "ifc", s.iwf);
    s.Tunits = settingNumber(extra, "tunits", s.Tunits);
    s.Wunits = settingNumber(extra, "wunits", s.Wunits);
    s.Tdecimals = std::clamp(settingNumber(extra, "Tdecimals", 0), 0, kWeatherMaxDecimals);
    s.Wdecimals = std::clamp(settingNumber(extra, "Wdecimals", 0), 0, kWeatherMaxDecimals);
    s.showextra = settingNumber(extra, "wind", s.showextra);
    s.tapSwitch1 = settingSwitch(extra, "tap");
    s.tapSwitch2 = settingSwitch(extra, "tap2");
    return s;
}

// A new text resets lastcurrent, so it is evaluated at once. The same text is skipped for
// kWeatherReevaluateSecs after a current record was taken; while none has been taken, lastcurrent
// stays 0 and every call evaluates. lastdata is stored even when the document then proves invalid,
// and such a text still answers true.
bool takeWeatherStatus(TWeatherData &d, const QString &text, qint64 now)
{
    if (text != d.lastdata)
        d.lastcurrent = 0;
    if (d.lastcurrent != 0 && now - d.lastcurrent < kWeatherReevaluateSecs)
        return false;
    d.lastdata = text;
    // Times are compared within the range records can have.
    const qint64 at = std::clamp<qint64>(now, 0, qint64(kMaxTime));

    // Anything that is not a JSON object with an object "data" leaves every record unchanged.
    const QByteArray json = QByteArray::fromBase64(text.trimmed().toLatin1());
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return true;
    const QJsonValue dataValue = doc.object().value(QLatin1String("data"));
    if (!dataValue.isObject())
        return true;
    const QJsonObject data = dataValue.toObject();

    // The current record: "current" when at most half an hour old, or the
    // hourly entry nearest to now when that is closer.
    std::optional<QJsonObject> current;
    qint64 currentAge = 0;
    if (const QJsonValue c = data.value(QLatin1String("current")); c.isObject()) {
        const std::optional<qint64> dt = timeOf(c.toObject());
        // Only a current entry no older than 1799 seconds becomes a candidate. Its age then
        // competes with the hourly entries in pickEntries.
        if (dt && at - *dt <= 1799) {
            current = c.toObject();
            currentAge = distance(at, *dt);
        }
    }
    const TPicked hourly = pickEntries(data.value(QLatin1String("hourly")).toArray(), at, 1800,
                                       10800, current, currentAge);
    // lastcurrent advances only when a current record was found; weatherDisplay uses it to detect
    // stale data.
    if (hourly.nearest) {
        fillRec(d.currentRec, *hourly.nearest, Mode::Overwrite);
        d.lastcurrent = now;
    }
    TWeatherRec *hourRecs[] = {&d.h3Rec, &d.h6Rec, &d.h9Rec, &d.h12Rec};
    for (size_t i = 0; i < hourly.ahead.size(); ++i)
        if (hourly.ahead[i])
            fillRec(*hourRecs[i], *hourly.ahead[i], Mode::Overwrite);

    // Daily entries: today's completes the current record, the next four
    // are the days.
    const TPicked daily =
        pickEntries(data.value(QLatin1String("daily")).toArray(), at, 43200, 86400, {}, 0);
    // This runs after the hourly Overwrite, so today's daily entry only fills in what that pass
    // left missing, such as min, max and rain. When no current record was found in this pass, the
    // previous currentRec stays and is only completed.
    if (daily.nearest)
        fillRec(d.currentRec, *daily.nearest, Mode::FillIn);
    TWeatherRec *dayRecs[] = {&d.d1Rec, &d.d2Rec, &d.d3Rec, &d.d4Rec};
    for (size_t i = 0; i < daily.ahead.size(); ++i)
        if (daily.ahead[i])
            fillRec(*dayRecs[i], *daily.ahead[i], Mode::Overwrite);
    return true;
}

// Example: 300 K with units 1 and 0 decimals is 26.85 °C, shown as "27°". Units 2 gives 80.33,
// shown as "80°". Kelvin is shown without a degree sign.
QString weatherTempText(float kelvin, int units, int decimals)
{
    if (weatherMissing(kelvin) || !std::isfinite(kelvin))
        return QStringLiteral("- ");
    const double k = kelvin;
    if (units == 1)
        return fixed(k - 273.15, decimals) + QChar(0x00B0);
    if (units == 2)
        return fixed((k - 273.15) * 9 / 5 + 32, decimals) + QChar(0x00B0);
    return fixed(k, decimals);
}

int beaufortForce(float ms)
{
    static constexpr float kBounds[] = {0.5f,  1.5f,  3.4f,  5.5f,  8.0f,  10.8f,
                                        13.9f, 17.2f, 20.8f, 24.5f, 28.5f, 32.7f};
    if (std::isnan(ms))
        return 0;
    for (int i = 0; i < int(std::size(kBounds)); ++i)
        if (ms < kBounds[i])
            return i;
    return 12;
}

QString weatherWindText(float ms, int units, int decimals)
{
    // The negated comparison also catches NaN, and the missing marker -999 lies below -1. Example:
    // 5 m/s in km/h is "18 km/h" at 0 decimals.
    if (!(ms >= -1) || !std::isfinite(ms))
        return QStringLiteral("- ");
    if (units == 1)
        return fixed(double(ms) * 3.6, decimals) + QStringLiteral(" km/h");
    if (units == 2)
        return QString::number(beaufortForce(ms)) + QStringLiteral(" Bft");
    return fixed(ms, decimals) + QStringLiteral(" m/s");
}

QString windDirectionKey(float degrees)
{
    static const char *const kKeys[] = {
        "WindN", "WindNNO", "WindNO", "WindONO", "WindO", "WindOZO", "WindZO", "WindZZO",
        "WindZ", "WindZZW", "WindZW", "WindWZW", "WindW", "WindWNW", "WindNW", "WindNNW"};
    if (weatherMissing(degrees) || !std::isfinite(degrees))
        return {};
    // Each key covers a sector of 22.5° centred on it. 350° gives 15.56, which rounds to 16 and
    // wraps to 0, WindN; -10° first becomes 350°.
    double d = std::fmod(double(degrees), 360.0);
    if (d < 0)
        d += 360;
    const int index = int(std::lround(d / 22.5)) % 16;
    return QLatin1String(kKeys[index]);
}

QString windDirectionText(float degrees)
{
    const QString key = windDirectionKey(degrees);
    return key.isEmpty() ? QStringLiteral("- ") : translate(key);
}

QString weatherRainText(float mm)
{
    if (weatherMissing(mm) || !std::isfinite(mm))
        return {};
    return fixed(mm, 0) + QStringLiteral(" mm");
}

QString weatherChanceText(float percent)
{
    if (weatherMissing(percent) || !std::isfinite(percent))
        return {};
    return fixed(percent, 0) + QStringLiteral(" %");
}

// The stale check takes precedence over everything else. After it come the main picture and
// current temperature, then the extra block (extended type only), then the four slots from hours
// or days.
TWeatherDisplay weatherDisplay(const TWeatherData &d, const TWeatherSettings &s, qint64 now,
                               bool dark, const std::function<bool(const QString &)> &hasImage,
                               const QLocale &locale)
{
    TWeatherDisplay out;
    out.showSlots = s.iwf != 0;
    out.blockIcon = s.showextra == 2 ? QStringLiteral("WI_rain") : QStringLiteral("WI_wind");
    const auto emptySlot = [] {
        return TWeatherSlot{.icon = {}, .title = {}, .value = QStringLiteral("-")};
    };

    // Applies only when a current record was taken at some point and then not renewed for
    // kWeatherStaleSecs. A view that never got one shows its empty records instead.
    if (d.lastcurrent != 0 && now - d.lastcurrent > kWeatherStaleSecs) {
        out.error = true;
        out.mainIcon = QStringLiteral("WI_error");
        out.forecast.fill(emptySlot());
        return out;
    }

    const TWeatherRec &cur = d.currentRec;
    out.mainIcon = pictureName(cur, dark, hasImage);
    out.curTemp = weatherTempText(cur.curtemp, s.Tunits, s.Tdecimals);
    // Any wtype other than 1 counts as extended.
    if (s.wtype != 1) {
        out.minTemp = weatherTempText(cur.mintemp, s.Tunits, s.Tdecimals);
        out.maxTemp = weatherTempText(cur.maxtemp, s.Tunits, s.Tdecimals);
        // The wind block needs a finite direction above -360. The speed may still be missing, and
        // is then shown as "-".
        if (s.showextra == 1 && cur.winddegree > -360 && std::isfinite(cur.winddegree)) {
            out.block = TWeatherDisplay::Block::Wind;
            double angle = std::fmod(double(cur.winddegree), 360.0);
            out.vaneAngle = angle < 0 ? angle + 360 : angle;
            out.beaufort = weatherMissing(cur.windspeed) || !std::isfinite(cur.windspeed)
                               ? QStringLiteral("-")
                               : QString::number(beaufortForce(cur.windspeed));
            out.line1 = windDirectionText(cur.winddegree);
            out.line2 = weatherWindText(cur.windspeed, s.Wunits, s.Wdecimals);
        } else if (s.showextra == 2 && !weatherMissing(cur.rainmm) && std::isfinite(cur.rainmm)) {
            out.block = TWeatherDisplay::Block::Rain;
            out.line1 = weatherRainText(cur.rainmm);
            out.line2 = weatherChanceText(cur.rainchance);
        }
    }

    for (int i = 1; i <= 4; ++i) {
        // iwf 1 reads hours and any other value reads days, even when showSlots is false.
        const TWeatherRec &r = s.iwf == 1 ? d.hourRec(i) : d.dayRec(i);
        TWeatherSlot &slot = out.forecast[size_t(i - 1)];
        // A ts below 10000, such as the 0 of an untouched record, counts as no record.
        if (r.ts < 10000) {
            slot = emptySlot();
            continue;
        }
        slot.icon = pictureName(r, dark, hasImage);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(r.ts));
        if (s.iwf == 1) {
            slot.title = locale.toString(when.time(), QLocale::ShortFormat);
            slot.value = weatherTempText(r.curtemp, s.Tunits, s.Tdecimals);
        } else {
            slot.title = locale.toString(when.date(), QStringLiteral("dddd"));
            slot.value = weatherTempText(r.mintemp, s.Tunits, s.Tdecimals) + QStringLiteral(" - ") +
                         weatherTempText(r.maxtemp, s.Tunits, s.Tdecimals);
        }
    }
    return out;
}

// Each toggle flips only when it is in use (non-zero) and its tap switch is on. Any value other
// than 1 flips to 1, so 3 becomes 1.
bool weatherTap(TWeatherSettings &s)
{
    bool changed = false;
    if (s.iwf != 0 && s.tapSwitch1) {
        s.iwf = s.iwf == 1 ? 2 : 1;
        changed = true;
    }
    if (s.showextra != 0 && s.tapSwitch2) {
        s.showextra = s.showextra == 1 ? 2 : 1;
        changed = true;
    }
    return changed;
}

} // namespace kavro

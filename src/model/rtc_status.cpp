/*
 * Turns a thermostat's Base64 status into a TRtcState and supplies the number helpers its controls
 * use. parseRtcStatus decodes with decodeRtcStatus and then reads the key=value text over the
 * previous state with readRtcStatusText, so a status that names only some keys updates only those
 * fields. The remaining functions format temperatures, sanitise the step and the range, and turn
 * set-point changes or dial positions into values inside that range.
 */
#include "rtc_status.h"

#include "text_util.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace kavro {

std::optional<QString> decodeRtcStatus(const QString &base64)
{
    const QByteArray in = base64.trimmed().toLatin1();
    if (in.isEmpty())
        return std::nullopt;
    // Characters outside Latin-1 come out as '?', which Base64 refuses.
    const QByteArray::FromBase64Result r =
        QByteArray::fromBase64Encoding(in, QByteArray::AbortOnBase64DecodingErrors);
    // Text that is only whitespace is already refused above, because trimming leaves nothing.
    if (r.decodingStatus != QByteArray::Base64DecodingStatus::Ok || r.decoded.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(r.decoded);
}

TRtcState readRtcStatusText(const QString &text, const TRtcState &previous)
{
    TRtcState s = previous;
    // A key that is absent leaves its field untouched; a key that is present but unreadable takes
    // def, so "state=abc" gives -1.
    auto intKey = [&](const char *key, int &field, int def) {
        bool found = false;
        const QString v = lookupExtra(text, QLatin1String(key), &found);
        if (found)
            field = strToIntDef(v, def);
    };
    auto floatKey = [&](const char *key, double &field, double def) {
        bool found = false;
        const QString v = lookupExtra(text, QLatin1String(key), &found);
        if (found)
            field = strToFloatDef(v, def);
    };
    bool found = false;
    const QString op = lookupExtra(text, QStringLiteral("canOperate"), &found);
    // Any value other than "1" after trimming, such as "0" or "yes", switches operation off; no
    // default is applied when the key is absent.
    if (found)
        s.canOperate = op.trimmed() == QLatin1String("1");
    intKey("currentFanSpeed", s.currentFanSpeed, TRtcState::kUnknownFan);
    intKey("setFanSpeed", s.setFanSpeed, TRtcState::kUnknownFan);
    intKey("iconState", s.iconState, 1);
    intKey("state", s.state, -1);
    intKey("heatCoolState", s.heatCoolState, 0);
    intKey("HVACcontrolMode", s.HVACcontrolMode, 0);
    floatKey("currentTemp", s.currentTemp, TRtcState::kMissingTemp);
    floatKey("setPoint", s.setPoint, TRtcState::kMissingTemp);
    return s;
}

TRtcState parseRtcStatus(const QString &base64, const TRtcState &previous)
{
    const std::optional<QString> text = decodeRtcStatus(base64);
    return text ? readRtcStatusText(*text, previous) : previous;
}

bool isRtcTemperature(double t)
{
    // kMissingTemp (-200) fails this test, so a temperature that was never reported prints as
    // "--".
    return std::isfinite(t) && t > -100 && t < 200;
}

QString rtcTemperatureText(double t, QChar decimalPoint)
{
    if (!isRtcTemperature(t))
        return QStringLiteral("--");
    QString s = QString::number(t, 'f', 1);
    // A value such as -0.04 formats as "-0.0", which is shown as "0.0" instead.
    if (s == QLatin1String("-0.0"))
        s = QStringLiteral("0.0");
    // QString::number always writes '.', so the separator is swapped in after formatting.
    s.replace(QLatin1Char('.'), decimalPoint);
    return s;
}

double rtcStepSize(double step)
{
    return std::isfinite(step) && step > 0 ? step : 0.5;
}

TRtcRange rtcRange(double minTemp, double maxTemp)
{
    if (!std::isfinite(minTemp) || !std::isfinite(maxTemp) || maxTemp <= minTemp)
        return {};
    return {minTemp, maxTemp};
}

TRtcSteps rtcSetPointSteps(double from, double to, double step, TRtcRange range)
{
    if (!isRtcTemperature(from) || !std::isfinite(to))
        return {};
    step = rtcStepSize(step);
    // The range is sanitised again, so an inverted range becomes 16-26 before the clamps below.
    range = rtcRange(range.min, range.max);
    from = std::clamp(from, range.min, range.max);
    to = std::clamp(to, range.min, range.max);
    // most is the number of whole steps the range holds; the 1e-9 absorbs rounding, so 16-26 with
    // step 0.5 gives 20 even if the division lands just below 20.
    const double most = std::floor((range.max - range.min) / step + 1e-9);
    // For example, from 21 to 22.6 with step 0.5 gives round(3.2) = 3 steps up; a difference below
    // half a step rounds to 0 and sends nothing.
    const double n = std::min(std::round(std::abs(to - from) / step), most);
    if (n < 1)
        return {};
    return {to < from ? -1 : 1, int(n)};
}

double rtcDialSetPoint(double fraction, TRtcRange range)
{
    range = rtcRange(range.min, range.max);
    // A non-finite fraction counts as 0, which is the range minimum.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Doubling, rounding and halving snaps to half degrees; in 16-26, fraction 0.33 gives 19.3,
    // then 38.6, then 39, then 19.5.
    const double v = std::round((range.min + (range.max - range.min) * f) * 2) / 2;
    // Rounding can step past a bound that is not a half degree: a maximum of 25.8 would round to
    // 26, and the clamp brings it back to 25.8.
    return std::clamp(v, range.min, range.max);
}

} // namespace kavro

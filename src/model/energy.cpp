/*
 * Turns what the energy manager and the car chargers publish into display data and command texts,
 * with no widgets involved. Flow and charger values arrive as Base64 of a JSON object:
 * decodeObject unpacks them, and readFlowValues or readChargerStatus read the fields, with a
 * missing or non-numeric field falling back to a default. batteryFill feeds batteryAnimation,
 * batteryStill and fillText, and arrowSuffix feeds the two arrow pickers. Appliance rows go from
 * readApplianceList through elementText to readElement, then to the icon, status and priority
 * helpers. A charger's status number selects its picture, its button and its tap action, and
 * chargerGroup turns that action into a group name.
 */
#include "energy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace kavro::energy {

namespace {

// Only JSON numbers count. A numeric string such as "1.5", a bool or null gives the fallback, and
// so does a non-finite double.
double numberAt(const QJsonObject &o, const char *key, double fallback = 0)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : fallback;
}

// The int fallback passes through numberAt as a double. A number outside int's range also gives
// the fallback, and a fraction is cut toward zero, so 12.9 becomes 12.
int intAt(const QJsonObject &o, const char *key, int fallback)
{
    const double d = numberAt(o, key, fallback);
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return int(d);
}

// Only real JSON booleans are read. 1, "true" or a missing key give nullopt, so each caller picks
// its own default with value_or.
std::optional<bool> boolAt(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// Syntax errors, arrays and bare scalars all give nullopt, so every caller can take the fields of
// one object.
std::optional<QJsonObject> parseObject(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// "%.1f" whatever the locale.
QString oneDecimal(double v)
{
    // QString::number does not use the system locale, so 1.26 gives "1.3" with a point on every
    // system.
    return QString::number(v, 'f', 1);
}

// "hh:mm" of an HHMM number.
QString clockOf(int hhmm)
{
    // Hours and minutes are each padded to two digits, so 930 gives "09:30" and 1415 gives
    // "14:15". Callers pass only times that readElement has already checked.
    return QStringLiteral("%1:%2")
        .arg(hhmm / 100, 2, 10, QLatin1Char('0'))
        .arg(hhmm % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QJsonObject> decodeObject(const QString &base64)
{
    // AbortOnBase64DecodingErrors makes any character outside the Base64 alphabet fail the whole
    // value instead of being skipped. Surrounding white space is trimmed first so that a trailing
    // newline does not count as such a character.
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return parseObject(decoded.decoded);
}

std::optional<TFlowValues> readFlowValues(const QString &base64)
{
    const std::optional<QJsonObject> o = decodeObject(base64);
    if (!o)
        return std::nullopt;
    // Each of the six keys is read on its own, so an object that has only some of them still
    // yields values, with 0 for the rest.
    TFlowValues v;
    v.A = numberAt(*o, "A");
    v.B = numberAt(*o, "B");
    v.C = numberAt(*o, "C");
    v.D = numberAt(*o, "D");
    v.E = numberAt(*o, "E");
    v.F = numberAt(*o, "F");
    return v;
}

double batteryFill(const TFlowValues &v)
{
    // Zero or negative capacity gives the middle value 50. Otherwise the result is not clamped:
    // D=3 and E=12 give 25, and D above E gives more than 100.
    if (v.E <= 0)
        return 50;
    const double fill = v.D * 100 / v.E;
    // The finite check covers overflow, for example a huge D over a tiny positive E.
    return std::isfinite(fill) ? fill : 50;
}

QString arrowSuffix(bool designOne, int colorScheme, bool lightText)
{
    // In design one the scheme alone picks the arrows and lightText is ignored.
    if (designOne) {
        switch (colorScheme) {
        case 4:
            return QStringLiteral("_d");
        case 5:
            return QStringLiteral("_dg");
        case 6:
            return QStringLiteral("_dp");
        default:
            return QStringLiteral("_l");
        }
    }
    // Light text stands on a dark background: the dark schemes' arrows.
    return lightText ? QStringLiteral("_d") : QStringLiteral("_l");
}

QString gridArrow(double A, const QString &suffix)
{
    // A positive A points right and a negative A points left. productionArrow uses the opposite
    // mapping for B, and exactly 0 gives no picture in both.
    if (A > 0)
        return QStringLiteral("sem_arrow_toright") + suffix;
    if (A < 0)
        return QStringLiteral("sem_arrow_toleft") + suffix;
    return {};
}

QString productionArrow(double B, const QString &suffix)
{
    if (B > 0)
        return QStringLiteral("sem_arrow_toleft") + suffix;
    if (B < 0)
        return QStringLiteral("sem_arrow_toright") + suffix;
    return {};
}

QString batteryAnimation(double C, double fill)
{
    // Exact zero means idle. Charging uses the "r" pictures and discharging the "g" pictures.
    if (C == 0)
        return {};
    // The fill picks a quarter. Fill 60 while charging gives "sem_bat_r3", anything below 25 (even
    // a negative fill) gives step 1, and anything from 75 up, even past 100, gives step 4.
    const int step = fill < 25 ? 1 : fill < 50 ? 2 : fill < 75 ? 3 : 4;
    return (C > 0 ? QStringLiteral("sem_bat_r") : QStringLiteral("sem_bat_g")) +
           QString::number(step);
}

QString batteryStill(double fill)
{
    // These bands differ from the animation's: five steps split at 15, 38, 62 and 85, so fill 50
    // gives "sem_bat_s2".
    const int step = fill < 15 ? 0 : fill < 38 ? 1 : fill < 62 ? 2 : fill < 85 ? 3 : 4;
    return QStringLiteral("sem_bat_s") + QString::number(step);
}

QString powerText(double kw)
{
    // Only an exact 0 gives the empty text, so 0.04 still shows "0.0 kW". The sign is dropped
    // because the arrows already show the direction: -2.34 gives "2.3 kW".
    if (kw == 0)
        return {};
    return oneDecimal(std::abs(kw)) + QStringLiteral(" kW");
}

QString fillText(double fill)
{
    // Rounded to whole percent, so 49.6 shows as "50%".
    return QString::number(fill, 'f', 0) + QLatin1Char('%');
}

std::optional<TSEMElement> readElement(const QString &json, bool previousAllowEnable)
{
    // The row's text is re-encoded to UTF-8 for the parser. A missing or non-string "name" becomes
    // an empty name.
    const std::optional<QJsonObject> parsed = parseObject(json.toUtf8());
    if (!parsed)
        return std::nullopt;
    const QJsonObject &o = *parsed;
    TSEMElement e;
    e.name = o.value(QLatin1String("name")).toString();
    e.subtype = intAt(o, "subtype", 0);
    e.active = boolAt(o, "active").value_or(false);
    e.enabled = boolAt(o, "enabled").value_or(false);
    // allow_enable alone keeps the caller's previous value when absent, so an update without that
    // key does not reset it.
    e.allowEnable = boolAt(o, "allow_enable").value_or(previousAllowEnable);
    e.prio = boolAt(o, "prio").value_or(false);
    e.allowPrio = boolAt(o, "allow_prio").value_or(false);
    // Times of day only: anything else counts as none.
    const auto timeAt = [&](const char *key) {
        // The fallback -1 marks a missing key. 2359 passes, while 2400 (hour 24), 1260 (minute 60)
        // and negative numbers become -1.
        const int t = intAt(o, key, -1);
        return t >= 0 && t / 100 < 24 && t % 100 < 60 ? t : -1;
    };
    e.finishOt = timeAt("finish_ot");
    e.scheduledOt = timeAt("scheduled_ot");
    return e;
}

QString typeIcon(int subtype)
{
    // Subtypes 1 and 2 share one picture, and any unlisted subtype gets the generic one.
    switch (subtype) {
    case 1:
    case 2:
        return QStringLiteral("sem_icon_ocpp");
    case 3:
        return QStringLiteral("sem_icon_dishwasher");
    case 4:
        return QStringLiteral("sem_icon_washer");
    case 5:
        return QStringLiteral("sem_icon_dryer");
    case 6:
        return QStringLiteral("sem_icon_boiler");
    case 7:
        return QStringLiteral("sem_icon_heater");
    case 8:
        return QStringLiteral("sem_icon_cooler");
    case 9:
        return QStringLiteral("sem_icon_pump");
    case 10:
        return QStringLiteral("sem_icon_vacuum");
    default:
        return QStringLiteral("sem_icon_otheruser");
    }
}

QString statusIcon(const TSEMElement &e)
{
    // Active wins over enabled, so an appliance that is both shows only the active icon.
    if (e.active)
        return QStringLiteral("sem_icon_active");
    if (e.enabled)
        return QStringLiteral("sem_icon_scheduled");
    return {};
}

QString statusText(const TSEMElement &e, const QString &activeText, const QString &turnOffAt,
                   const QString &scheduledFor)
{
    // A running appliance shows its finish time when it has one, for example turnOffAt + " 18:05",
    // and the plain active text otherwise.
    if (e.active) {
        if (e.finishOt >= 0)
            return turnOffAt + QLatin1Char(' ') + clockOf(e.finishOt);
        return activeText;
    }
    // An enabled appliance without a scheduled time shows no text.
    if (e.enabled && e.scheduledOt >= 0)
        return scheduledFor + QLatin1Char(' ') + clockOf(e.scheduledOt);
    return {};
}

bool showsPrioButton(const TSEMElement &e)
{
    return e.enabled && !e.active && (e.prio || e.allowPrio);
}

QString semCommand(quint64 id, TSEMAction action)
{
    // The command is built by hand rather than through QJsonDocument. The unsigned id goes in
    // unquoted, so id 42 with PrioOn gives {"id":42,"prio":true}.
    const QString head = QStringLiteral("{\"id\":") + QString::number(id);
    switch (action) {
    case TSEMAction::Disable:
        return head + QStringLiteral(",\"enable\":false}");
    case TSEMAction::Enable:
        return head + QStringLiteral(",\"enable\":true}");
    case TSEMAction::PrioOff:
        return head + QStringLiteral(",\"prio\":false}");
    case TSEMAction::PrioOn:
        return head + QStringLiteral(",\"prio\":true}");
    }
    // Reached only by an enum value outside the four actions.
    return {};
}

std::optional<QJsonArray> readApplianceList(const QString &text)
{
    // Leading white space is not skipped, so " [" is rejected before any parsing.
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QString elementText(const QJsonObject &o)
{
    // Serialised compactly, so the only characters outside string values are structural.
    const QString json = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    QString out;
    out.reserve(json.size());
    for (QChar c : json) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

std::optional<TChargerStatus> readChargerStatus(const QString &base64)
{
    const std::optional<QJsonObject> o = decodeObject(base64);
    if (!o)
        return std::nullopt;
    TChargerStatus s;
    s.status = intAt(*o, "status", 0);
    s.error = intAt(*o, "error", 0);
    s.current = numberAt(*o, "currentCurrent", 0);
    // Unlike the other fields, "fast" is read straight with toBool(false), so any non-boolean
    // gives false.
    s.fast = o->value(QLatin1String("fast")).toBool(false);
    return s;
}

QString chargerPicture(int status)
{
    // Statuses 1 and 5, 3 and 4, and 6 and 7 share pictures. Anything unlisted, negative numbers
    // included, gives "ocpp03".
    switch (status) {
    case 0:
        return QStringLiteral("ocpp04");
    case 1:
    case 5:
        return QStringLiteral("ocpp01");
    case 2:
        return QStringLiteral("ocpp07");
    case 3:
    case 4:
        return QStringLiteral("ocpp06");
    case 6:
    case 7:
        return QStringLiteral("ocpp02");
    default:
        return QStringLiteral("ocpp03");
    }
}

bool chargerShowsCurrent(int status)
{
    return status == 2;
}

QString currentText(double amperes)
{
    return QString::number(amperes, 'f', 0) + QStringLiteral(" A");
}

TChargerButton chargerButton(int status, bool showUnplug, bool showFast, bool fastSetup)
{
    // The unplug check comes first, so status 5 never offers the fast button. Fast needs statuses
    // 1 to 4 and both flags set.
    if (status == 5 && showUnplug)
        return TChargerButton::Unplug;
    if (status >= 1 && status <= 4 && fastSetup && showFast)
        return TChargerButton::Fast;
    return TChargerButton::None;
}

TChargerAction chargerTap(int status)
{
    // Statuses 2 to 4 stop and 0, 1 and 5 start. Statuses 6, 7 and all others make a tap do
    // nothing.
    switch (status) {
    case 2:
    case 3:
    case 4:
        return TChargerAction::Stop;
    case 0:
    case 1:
    case 5:
        return TChargerAction::Start;
    default:
        return TChargerAction::None;
    }
}

// Charger 3 with Stop gives "ocpp-3-2". The suffixes do not follow the enum order: FastOn is "-4"
// and FastOff is "-3".
QString chargerGroup(qint64 number, TChargerAction action)
{
    if (number < 0)
        return {};
    const char *suffix = nullptr;
    switch (action) {
    case TChargerAction::Start:
        suffix = "-1";
        break;
    case TChargerAction::Stop:
        suffix = "-2";
        break;
    case TChargerAction::FastOn:
        suffix = "-4";
        break;
    case TChargerAction::FastOff:
        suffix = "-3";
        break;
    case TChargerAction::Unplug:
        suffix = "-5";
        break;
    case TChargerAction::None:
        return {};
    }
    return QStringLiteral("ocpp-") + QString::number(number) + QLatin1String(suffix);
}

QString chargerValueId(qint64 number)
{
    // The bound keeps number × 100 + 99 from overflowing qint64. Charger 7 gives "cid799".
    if (number < 0 || number > (std::numeric_limits<qint64>::max() - 99) / 100)
        return {};
    return QStringLiteral("cid") + QString::number(number * 100 + 99);
}

} // namespace kavro::energy

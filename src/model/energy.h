#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The energy manager and the car chargers, without widgets: the values the
// device publishes (Base64 of JSON objects), what the overview, an appliance
// row and a charger row show, and the commands they send.
namespace kavro::energy {

// The value id of the energy-flow overview (3 × 2^48 + 4).
inline constexpr char kOverviewId[] = "844424930131972";
// The overview and the appliances ask again after this many seconds.
inline constexpr qint64 kRefreshSecs = 1800;

// The Base64 value decoded into a JSON object; nullopt when it is none.
std::optional<QJsonObject> decodeObject(const QString &base64);

// The six values of the energy-flow overview, kW (D and E: energy).
struct TFlowValues
{
    double A = 0; // grid: > 0 drawn from the grid, < 0 fed in
    double B = 0; // production: > 0 to the home
    double C = 0; // battery: > 0 charging, < 0 discharging
    double D = 0; // battery energy now
    double E = 0; // battery capacity
    double F = 0; // home consumption
    bool operator==(const TFlowValues &) const = default;
};
// A missing or non-numeric key counts 0; nullopt when the value is no
// Base64 JSON object.
std::optional<TFlowValues> readFlowValues(const QString &base64);
// D × 100 / E, or 50 without a capacity.
double batteryFill(const TFlowValues &v);

// The look of the flow arrows: "_d", "_dg", "_dp" for the dark schemes 4,
// 5, 6 of the design look, "_l" for the others; in the classic look "_d"
// on a light text colour (a dark background) and "_l" otherwise.
QString arrowSuffix(bool designOne, int colorScheme, bool lightText);
// The arrow pictures: empty for no flow.
QString gridArrow(double A, const QString &suffix);
QString productionArrow(double B, const QString &suffix);
// The battery while it charges or discharges (empty when idle), and the
// still picture when idle.
QString batteryAnimation(double C, double fill);
QString batteryStill(double fill);
// "%0.1f kW" of the magnitude; empty at 0.
QString powerText(double kw);
// "%0.0f%" of the fill.
QString fillText(double fill);

// One managed appliance.
struct TSEMElement
{
    QString name;
    int subtype = 0;
    bool active = false;
    bool enabled = false;
    bool allowEnable = false;
    bool prio = false;
    bool allowPrio = false;
    int finishOt = -1;    // HHMM, -1 none
    int scheduledOt = -1; // HHMM, -1 none
};
// nullopt when json is no object; allow_enable keeps its previous value
// when the object does not have it.
std::optional<TSEMElement> readElement(const QString &json, bool previousAllowEnable);
// The picture of the appliance's type.
QString typeIcon(int subtype);
// "sem_icon_active", "sem_icon_scheduled" or empty.
QString statusIcon(const TSEMElement &e);
// The bottom line: the translated "Active" / "Turn off at " / "Scheduled
// for " texts with the time "hh:mm" (translations given by the caller).
QString statusText(const TSEMElement &e, const QString &activeText, const QString &turnOffAt,
                   const QString &scheduledFor);
// The priority button shows for an enabled appliance that is not active and
// has or may have priority.
bool showsPrioButton(const TSEMElement &e);
enum class TSEMAction
{
    Disable,
    Enable,
    PrioOff,
    PrioOn,
};
// The "/semset" command text of an action for an appliance id.
QString semCommand(quint64 id, TSEMAction action);
// The appliance list: a text starting with "[" parsed as an array.
std::optional<QJsonArray> readApplianceList(const QString &text);
// An element of the list as the text an appliance row takes (non-ASCII and
// control characters escaped).
QString elementText(const QJsonObject &o);

// A charger's state.
struct TChargerStatus
{
    int status = 0;
    int error = 0;
    double current = 0; // amperes
    bool fast = false;
};
std::optional<TChargerStatus> readChargerStatus(const QString &base64);
// The status picture, and whether the current shows (charging).
QString chargerPicture(int status);
bool chargerShowsCurrent(int status);
// "%.0f A".
QString currentText(double amperes);
enum class TChargerButton
{
    None,
    Unplug,
    Fast,
};
TChargerButton chargerButton(int status, bool showUnplug, bool showFast, bool fastSetup);
enum class TChargerAction
{
    None,
    Start,
    Stop,
    FastOn,
    FastOff,
    Unplug,
};
// What a tap on the row does for a status (Start or Stop, None otherwise).
TChargerAction chargerTap(int status);
// The group an action sets to "1": "ocpp-" + number + suffix; empty for a
// number the device cannot have (below 0) or no action.
QString chargerGroup(qint64 number, TChargerAction action);
// The id of a charger's value: "cid" + (number × 100 + 99); empty for a
// number that does not fit.
QString chargerValueId(qint64 number);

} // namespace kavro::energy

#pragma once

#include <QString>

#include <optional>

// The state of one room temperature controller, as the device reports it.
// The defaults are what an unparsable value of a key gives.
struct TRtcState
{
    static constexpr int kUnknownFan = -2;
    static constexpr int kAutoFan = -1;
    static constexpr double kMissingTemp = -200;

    // Only "canOperate=1" lets the thermostat take commands; until a status
    // says so every control stays dimmed.
    bool canOperate = false;
    int currentFanSpeed = kUnknownFan;
    int setFanSpeed = kUnknownFan; // -1: automatic
    int iconState = 1;             // 0: normal operation; 2-9: a special state
    int state = -1;
    int heatCoolState = 0; // < 0 cooling, >= 0 heating; -2 / 2 actively
    int HVACcontrolMode = 0;
    double currentTemp = kMissingTemp;
    double setPoint = kMissingTemp;

    bool operator==(const TRtcState &) const = default;
};

namespace kavro {
// The decoded text of a thermostat status (standard Base64 alphabet);
// nullopt for text that is not Base64 or decodes to nothing.
std::optional<QString> decodeRtcStatus(const QString &base64);
// Reads decoded status text (comma-separated key=value items, keys without
// regard to case) over the previous state; keys that are missing keep their
// values, unparsable values take the defaults of TRtcState.
TRtcState readRtcStatusText(const QString &text, const TRtcState &previous);
// Reads a thermostat status (Base64 text of key=value items) over the
// previous state; text that is not Base64 leaves the previous state.
TRtcState parseRtcStatus(const QString &base64, const TRtcState &previous);

// A temperature the thermostat really reported: strictly between -100 and 200.
bool isRtcTemperature(double t);
// One decimal with the given separator; "--" for a missing temperature.
QString rtcTemperatureText(double t, QChar decimalPoint = QLatin1Char('.'));

// The set-point step in degrees; a step of 0, below 0 or unreadable is 0.5.
double rtcStepSize(double step);
// The dial's range; a range that is empty or upside down is 16-26.
struct TRtcRange
{
    double min = 16;
    double max = 26;
};
TRtcRange rtcRange(double minTemp, double maxTemp);

// The step commands that move the set point from one value to another:
// direction +1 (up) or -1 (down) and how many. A missing old value sends
// nothing; otherwise both values are first clamped to the range, and no
// more steps are sent than the whole range holds.
struct TRtcSteps
{
    int direction = 0;
    int count = 0;
    bool operator==(const TRtcSteps &) const = default;
};
TRtcSteps rtcSetPointSteps(double from, double to, double step, TRtcRange range);
// The set point a dial position (0-1) stands for: rounded to the nearest
// half degree and kept within the range.
double rtcDialSetPoint(double fraction, TRtcRange range);
} // namespace kavro

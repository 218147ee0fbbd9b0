#pragma once

#include <QString>

// The state of one room temperature controller, as the device reports it.
struct TRtcState
{
};

namespace kavro {
// Reads a thermostat status (Base64 text of key=value items) over the
// previous state; keys that are missing keep their values.
TRtcState parseRtcStatus(const QString &base64, const TRtcState &previous);
} // namespace kavro

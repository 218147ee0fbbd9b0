// Thermostat status text from the device.
#include "rtc_status.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TRtcState s = kavro::parseRtcStatus(text, TRtcState());
    // The same bytes as already decoded text, and what the cells make of the values.
    const TRtcState t = kavro::readRtcStatusText(text, s);
    kavro::rtcTemperatureText(t.setPoint);
    kavro::rtcTemperatureText(t.currentTemp, QLatin1Char(','));
    kavro::rtcSetPointSteps(s.setPoint, t.currentTemp, t.setPoint, {t.currentTemp, s.currentTemp});
    kavro::rtcDialSetPoint(t.setPoint, kavro::rtcRange(s.currentTemp, t.setPoint));
    return 0;
}

// Thermostat status text from the device.
#include "rtc_status.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    kavro::parseRtcStatus(text, TRtcState());
    return 0;
}

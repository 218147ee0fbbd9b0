#include "rtc_status.h"

TRtcState kavro::parseRtcStatus(const QString &, const TRtcState &previous)
{
    return previous;
}

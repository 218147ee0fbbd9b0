#include "rtc_cells.h"

void kavro::registerRtcCells() {}

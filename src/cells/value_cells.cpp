#include "value_cells.h"

void kavro::registerValueCells() {}

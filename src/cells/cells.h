#pragma once

namespace kavro {
// Installs the cell classes of this library for the list pages' row types.
void registerCells();
} // namespace kavro

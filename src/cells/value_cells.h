#pragma once

namespace kavro {
// Registers the value cells with the list pages.
void registerValueCells();
} // namespace kavro

#pragma once

namespace kavro {
// Registers the room temperature control cells with the list pages.
void registerRtcCells();
} // namespace kavro

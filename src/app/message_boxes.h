#pragma once

class TkavroPopupHost;

// The message popups of the window behind the four message hooks of the
// shared helpers, and the address opener. Plain messages do not block;
// questions wait for the answer.
namespace kavro::app {

void installMessageHooks(TkavroPopupHost *popups);

} // namespace kavro::app

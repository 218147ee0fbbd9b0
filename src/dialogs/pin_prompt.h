#pragma once

#include <QString>

#include <functional>

// Asking the user to type a code they know (the repeated PIN, the device's
// validation code) in the main window's PIN prompt. The prompt always starts
// empty; what was typed is compared here, never shown.
namespace kavro {

// The window's PIN prompt under a title and a text of the caller's. It calls
// check with the typed text only when the user confirms, and answers whether
// the check passed. The main window installs it beside its message hooks.
using TitledPinPrompt = std::function<bool(const QString &title, const QString &text,
                                           const std::function<bool(const QString &)> &check)>;
void setTitledPinPrompt(TitledPinPrompt prompt);

enum class CodeAnswer
{
    Confirmed, // typed and equal
    Wrong,     // typed and different
    Cancelled  // not typed
};

// Title and text are English keys. stored is the expected code, in the clear
// or as kavro::hashPIN made it; the comparison is exact (kavro::pinMatches).
// Without a titled prompt the message hooks' PIN prompt asks (under its own
// title), and a cancel there counts as Wrong.
CodeAnswer askForCode(const QString &title, const QString &text, const QString &stored);

} // namespace kavro

/*
 * Holds one titled PIN prompt for the whole process in a function-local static, set by
 * setTitledPinPrompt. askForCode uses it when one is set and otherwise falls back to askPIN. Its
 * check closure records whether it was ever called.
 */
#include "pin_prompt.h"

#include "kavro_base.h"
#include "languages.h"
#include "scramble.h"

namespace kavro {

namespace {
TitledPinPrompt &titledPrompt()
{
    static TitledPinPrompt prompt;
    return prompt;
}
} // namespace

void setTitledPinPrompt(TitledPinPrompt prompt)
{
    titledPrompt() = std::move(prompt);
}

CodeAnswer askForCode(const QString &title, const QString &text, const QString &stored)
{
    if (stored.isEmpty())
        return CodeAnswer::Wrong;
    const TitledPinPrompt prompt = titledPrompt();
    if (!prompt)
        return askPIN(stored) ? CodeAnswer::Confirmed : CodeAnswer::Wrong;
    bool typed = false;
    const bool ok = prompt(translate(title), text.isEmpty() ? QString() : translate(text),
                           [&typed, stored](const QString &entered) {
                               typed = true;
                               return pinMatches(stored, entered);
                           });
    // A true result counts only if check ran. A prompt that returns true without calling check
    // counts as Cancelled, and one that called check and failed counts as Wrong.
    if (ok && typed)
        return CodeAnswer::Confirmed;
    return typed ? CodeAnswer::Wrong : CodeAnswer::Cancelled;
}

} // namespace kavro

#pragma once

#include <QString>

#include <functional>

class QWidget;

// The message boxes of the window behind the four message hooks of the
// shared helpers, the address opener and the sound player. Plain messages
// do not block; questions wait for the answer.
namespace kavro::app {

void installMessageHooks(QWidget *window);
// The PIN prompt; check tells whether the typed PIN is the right one.
bool askPinDialog(QWidget *window, const QString &title,
                  const std::function<bool(const QString &)> &check);

} // namespace kavro::app

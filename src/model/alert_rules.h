#pragma once

#include <QDateTime>
#include <QSize>
#include <QString>

struct TkavroAlert;

// The rules of an alert pushed by the device, without a window: how often
// an alert may repeat, the text shown, and the size of the banner's box.

namespace kavro::alert {

// The most characters an alert's text may have once its placeholders are
// filled; the rest is cut (a banner could not show more anyway).
inline constexpr int kMaxAlertText = 4000;

// Seconds that must pass between two showings for a "maxEvery" code: 0 for
// none (0 or below), 60, 300, 900, 3600, 10800 for 1 to 5, a day above.
int repeatLimitSeconds(int maxEvery);

// Whether the alert may show at now (a day count, as lastDone): never shown,
// no limit, or at least the limit in whole seconds since it last showed.
bool mayShow(const TkavroAlert &a, double now);

// The message with its placeholders filled: "[x]" the alert's value, "[d]"
// today as dd-mm, "[D]" as dd-mm-yyyy, "[t]" the time as hh:mm, "[T]" as
// hh:mm:ss. The message is read once from the start, so a filled-in value
// is never read as a placeholder itself; the result has at most
// kMaxAlertText characters.
QString fillPlaceholders(const QString &message, const QString &value, const QDateTime &now);

// The banner's white box in a banner of that size: 0.8 of it, within
// 150..1000 × 100..800 with a picture, 150..400 × 100..250 without.
QSize boxSize(QSize banner, bool withPicture);

} // namespace kavro::alert

#pragma once

#include <QString>

namespace kavro {

// The status value of a weather component in demo mode: Base64 of a JSON
// document with the current conditions, hourly entries for 48 hours and
// daily entries for 8 days around nowUtcSeconds (temperatures in kelvin).
// The same time gives the same document.
QString demoWeatherStatus(qint64 nowUtcSeconds);

} // namespace kavro

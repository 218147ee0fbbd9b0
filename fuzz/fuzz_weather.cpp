// Weather status values from the device: the text itself, and the same bytes
// as a JSON document in Base64, through the records and what the view shows.
#include "weather.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void run(const QString &text, qint64 now)
{
    kavro::TWeatherData d;
    kavro::takeWeatherStatus(d, text, now);
    // The same text later is read again and follows the clock.
    kavro::takeWeatherStatus(d, text, now + kavro::kWeatherReevaluateSecs);
    const auto has = [](const QString &name) { return name.size() < 12; };
    for (int iwf = 0; iwf <= 2; ++iwf) {
        kavro::TWeatherSettings s;
        s.wtype = 2;
        s.iwf = iwf;
        s.showextra = 1 + iwf % 2;
        s.Tunits = iwf;
        s.Wunits = iwf;
        kavro::weatherDisplay(d, s, now, iwf == 1, has, QLocale::c());
    }
    kavro::weatherDisplay(d, kavro::TWeatherSettings(), now + 2 * kavro::kWeatherStaleSecs, false,
                          has, QLocale::c());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    constexpr qint64 kNow = 1700000000;
    run(QString::fromUtf8(bytes), kNow);
    run(QString::fromLatin1(bytes.toBase64()), kNow);
    // The settings of the extra text come from the profile.
    const kavro::TWeatherSettings s = kavro::readWeatherSettings(QString::fromUtf8(bytes));
    kavro::TWeatherSettings t = s;
    kavro::weatherTap(t);
    return 0;
}

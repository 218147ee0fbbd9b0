// Feeds arbitrary extra strings, path templates and position answers to the
// camera settings readers, and RTSP addresses to the player and log texts.
#include "camera_settings.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::camera;
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const TCameraFrameSettings f = parseCameraExtra(text);
    if (f.viewCount() < 1 || f.viewCount() > kMaxViews)
        std::abort();
    for (const QList<double> &values : {QList<double>{}, QList<double>{1.5},
                                        QList<double>{-2, 3.25, 100}}) {
        if (const std::optional<QString> path = formatPath(text, values))
            if (path->contains(QLatin1Char('\n')) || path->contains(QLatin1Char(' ')))
                std::abort();
    }
    (void)parsePositionAnswer(text, f.cams.first());
    (void)ptzMethod(f.cams.first());
    // An RTSP address in a log line never keeps its password.
    (void)rtspPlayAddress(text, size % 2 == 1);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'), text.indexOf(QLatin1String("://")) + 3);
    if (text.indexOf(QLatin1String("://")) >= 0 && colon >= 0 && colon < at - 1) {
        const QString password = text.mid(colon + 1, at - colon - 1);
        const bool stars = std::all_of(password.begin(), password.end(),
                                       [](QChar c) { return c == QLatin1Char('*'); });
        if (!stars && rtspLogText(text, text).contains(password))
            std::abort();
    }
    return 0;
}

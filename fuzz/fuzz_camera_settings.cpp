// Feeds arbitrary extra strings, path templates and position answers to the
// camera settings readers.
#include "camera_settings.h"

#include <QByteArray>
#include <QString>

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
    return 0;
}

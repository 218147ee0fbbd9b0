// Feeds arbitrary bytes to the scene detail reader. Whatever it reads must save and read back
// as the same scene document.
#include "exchange_docs.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString xml =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const auto r = kavro::parseSceneXML(xml, QStringLiteral("Scripts"));
    // A result is whole exactly when it names no error.
    if (r.complete != r.error.isEmpty())
        std::abort();
    const QString saved = kavro::writeSceneDocument(r.sceneId, kavro::pointers(r.inScene));
    const auto back = kavro::parseSceneDocument(saved);
    if (!back.complete ||
        kavro::writeSceneDocument(r.sceneId, kavro::pointers(back.entries)) != saved)
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to the saved scene document reader.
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
    const auto r = kavro::parseSceneDocument(xml);
    // A result is whole exactly when it names no error.
    if (r.complete != r.error.isEmpty())
        std::abort();
    return 0;
}

// Feeds arbitrary text to the parsers of a device answer: status line,
// server line, header lines, the persistent set-up line and answer blocks.
#include "device_protocol.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    THeaderFields fields;
    for (const QString &line : lines) {
        statusCodeOfLine(line);
        isAcceptedServerLine(line);
        applyHeaderLine(line, fields);
        parsePersistentSetupLine(line);
    }
    if (fields.contentLength < 0)
        std::abort();
    const TPersistentAnswer a = parsePersistentAnswer(text);
    if (a.hasBody && a.body.size() > text.size())
        std::abort();
    validationCode(text.left(64));
    return 0;
}

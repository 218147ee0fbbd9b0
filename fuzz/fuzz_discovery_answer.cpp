// Feeds arbitrary datagrams to the reader of a device's answer to the search
// and checks what a taken answer may hold.
#include "device_search.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString sender = QStringLiteral("192.168.1.20");

    const auto answer = parseDiscoveryAnswer(bytes, sender);
    if (!answer)
        return 0;
    if (answer->localHost != sender)
        std::abort();
    if (answer->port < 1 || answer->port > 65535)
        std::abort();
    if (!bytes.startsWith("Here I am") || bytes.contains("Vostel"))
        std::abort();
    if (answer->remoteHost.toUtf8().size() > kDiscoveryMaxHostLength)
        std::abort();
    for (QChar c : answer->remoteHost) {
        if (c.category() == QChar::Other_Control)
            std::abort();
    }
    // No global state: the same bytes give the same answer.
    const auto again = parseDiscoveryAnswer(bytes, sender);
    if (!again || again->remoteHost != answer->remoteHost || again->port != answer->port)
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to the line-based readers: translation tables and
// the status cache.
#include "languages.h"
#include "status_cache.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &entry : kavro::parseLanguageTable(bytes))
        if (entry.first.contains(QStringLiteral("\" = \"")))
            std::abort();
    TkavroStatusCache cache;
    for (const auto &[name, value] : TkavroStatusCache::parse(bytes))
        cache.setString(name, value);
    // Whatever was read survives a save and a reload.
    const auto again = TkavroStatusCache::parse(cache.serialize());
    TkavroStatusCache second;
    for (const auto &[name, value] : again)
        second.setString(name, value);
    if (second.serialize() != cache.serialize())
        std::abort();
    return 0;
}

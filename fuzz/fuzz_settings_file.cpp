// Feeds arbitrary bytes to the settings file reader, both as a whole file
// (zlib container) and as the items inside it.
#include "settings_file.h"
#include "zlib_stream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        TkavroSettingsData d;
        TkavroSettingsFile::loadBytes(bytes, d);
        if (d.accounts.empty() || d.accountnr < 0 || size_t(d.accountnr) >= d.accounts.size())
            std::abort();
    }
    {
        TkavroSettingsData d;
        const auto r = TkavroSettingsFile::readItems(bytes, d);
        if (r.complete) {
            // What was read whole writes back to the same items.
            TkavroSettingsData again;
            const auto r2 = TkavroSettingsFile::readItems(TkavroSettingsFile::writeItems(d), again);
            if (!r2.complete)
                std::abort();
        }
    }
    return 0;
}

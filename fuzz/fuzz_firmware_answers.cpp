// Feeds arbitrary bytes to the firmware answer readers.
#include "firmware_answers.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Each reader takes the whole answer; the available-version result is dropped, so that reader
    // only has to return.
    const auto info = kavro::firmware::parseDeviceInfo(answer);
    kavro::firmware::parseAvailableVersion(answer);
    const auto status = kavro::firmware::parseUpdateStatus(answer);
    // An answer with no update status passes this check.
    if (status && *status < 1)
        std::abort(); // progress is never below 1
    // Version text is built only when the device info carried a version.
    if (info.version)
        kavro::firmware::versionText(*info.version);
    return 0;
}

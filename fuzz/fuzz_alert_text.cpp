// Feeds arbitrary alert messages and values to the placeholder filling.
#include "alert_rules.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line is the value, the rest the message.
    const qsizetype nl = bytes.indexOf('\n');
    const QString value = QString::fromUtf8(nl < 0 ? QByteArray() : bytes.left(nl));
    const QString message = QString::fromUtf8(nl < 0 ? bytes : bytes.mid(nl + 1));
    const QDateTime now(QDate(2026, 12, 14), QTime(7, 5, 9));
    const QString text = kavro::alert::fillPlaceholders(message, value, now);
    if (text.size() > kavro::alert::kMaxAlertText)
        std::abort();
    return 0;
}

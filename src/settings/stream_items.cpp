/*
 * Reads items one after another from a byte buffer, advancing m_pos. readInt32 builds on
 * readInt64, which builds on readString, so a failure at any level makes every later read return
 * empty text or 0.
 */
#include "stream_items.h"

#include "text_util.h"

#include <limits>

QString TStreamItemReader::readString()
{
    if (!ok())
        return {};
    const auto s = kavro::readStreamString(m_data, m_pos);
    // An item that does not fit in the remaining bytes fails the reader.
    if (!s) {
        fail(QStringLiteral("settings file cut short"));
        return {};
    }
    return *s;
}

qint64 TStreamItemReader::readInt64()
{
    const QString text = readString();
    if (!ok())
        return 0;
    bool good = false;
    // Surrounding spaces are trimmed, so " 12" gives 12, while "1.5" or an empty text fails.
    const qint64 v = text.trimmed().toLongLong(&good);
    if (!good) {
        fail(QStringLiteral("not a number: \"%1\"").arg(text.left(40)));
        return 0;
    }
    return v;
}

qint32 TStreamItemReader::readInt32()
{
    const qint64 v = readInt64();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
        fail(QStringLiteral("number out of range"));
        return 0;
    }
    return qint32(v);
}

void TStreamItemReader::fail(const QString &why)
{
    // Only the first reason is kept, so errorText names where reading first went wrong.
    if (m_error.isEmpty())
        m_error = why;
}

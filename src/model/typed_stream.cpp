/*
 * Writes and reads a compact, type-tagged binary stream that is stored zlib-compressed.
 * TTypedWriter appends a type byte and then the payload for each value, in little-endian order,
 * and saveToFile compresses the buffer and writes it atomically. TTypedReader inflates a stream or
 * a file within a size limit, then reads values in the order they were written with a cursor over
 * the bytes. Errors are sticky: the first one is kept, and every later read returns a default
 * value, so callers can check ok() once at the end. A list is read by expectList, then a loop
 * while endOfList() is false, then expectEnd.
 */
#include "typed_stream.h"

#include <QStringDecoder>

#include "zlib_stream.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

namespace kavro {

namespace {

const QString kInvalidValue = QStringLiteral("Invalid property value");

void appendLittleEndian16(QByteArray &out, qint16 value)
{
    char buf[2];
    qToLittleEndian(value, buf);
    out.append(buf, 2);
}

void appendLittleEndian32(QByteArray &out, qint32 value)
{
    char buf[4];
    qToLittleEndian(value, buf);
    out.append(buf, 4);
}

} // namespace

// ---------------------------------------------------------------------------
// TTypedWriter

void TTypedWriter::writeInteger(qint32 value)
{
    if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max()) {
        m_data.append(char(TypedByte::Int8));
        m_data.append(char(qint8(value)));
    } else if (value >= std::numeric_limits<qint16>::min() &&
               value <= std::numeric_limits<qint16>::max()) {
        m_data.append(char(TypedByte::Int16));
        appendLittleEndian16(m_data, qint16(value));
    } else {
        m_data.append(char(TypedByte::Int32));
        appendLittleEndian32(m_data, value);
    }
}

void TTypedWriter::writeLength(qint32 length)
{
    appendLittleEndian32(m_data, length);
}

void TTypedWriter::writeString(const QString &text)
{
    // Lengths are 32-bit on disk; cache texts are captions and addresses, far
    // below that.
    Q_ASSERT(text.size() <= std::numeric_limits<qint32>::max() / 3);
    const QByteArray utf8 = text.toUtf8();
    // Byte strings are chosen when UTF-8 is shorter than UTF-16. "Hall" (4 bytes, less than 8)
    // becomes a ShortString, and "Café" (5 bytes, less than 8, not ASCII) becomes a Utf8String.
    // "€" (3 bytes, not less than 2) and the empty text become WideString.
    if (utf8.size() < 2 * text.size()) {
        bool ascii = true;
        for (const char c : utf8) {
            if (quint8(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (!ascii) {
            m_data.append(char(TypedByte::Utf8String));
            writeLength(qint32(utf8.size()));
        } else if (utf8.size() <= 255) {
            m_data.append(char(TypedByte::ShortString));
            m_data.append(char(quint8(utf8.size())));
        } else {
            m_data.append(char(TypedByte::LongString));
            writeLength(qint32(utf8.size()));
        }
        m_data.append(utf8);
        return;
    }
    m_data.append(char(TypedByte::WideString));
    // The wide length counts UTF-16 units, not bytes; the reader multiplies by 2 to match.
    writeLength(qint32(text.size()));
    if (text.isEmpty())
        return;
    const qsizetype start = m_data.size();
    m_data.resize(start + 2 * text.size());
    qToLittleEndian<char16_t>(text.utf16(), text.size(), m_data.data() + start);
}

void TTypedWriter::writeBoolean(bool value)
{
    m_data.append(char(value ? TypedByte::True : TypedByte::False));
}

void TTypedWriter::writeListBegin()
{
    m_data.append(char(TypedByte::List));
}

void TTypedWriter::writeListEnd()
{
    m_data.append(char(TypedByte::EndOfList));
}

QByteArray TTypedWriter::zlibBytes() const
{
    return zlibCompress(m_data, kZlibDefaultLevel);
}

// A compressed stream that comes out empty is treated as a failure, and nothing is written.
bool TTypedWriter::saveToFile(const QString &path, QString *error) const
{
    const QByteArray stream = zlibBytes();
    if (stream.isEmpty()) {
        if (error)
            *error = QStringLiteral("zlib: cannot compress the data");
        return false;
    }
    return writeFileAtomically(path, stream, error);
}

// ---------------------------------------------------------------------------
// TTypedReader

TTypedReader::TTypedReader(QByteArray data) : m_data(std::move(data)) {}

// If inflating fails, the reader holds no data and already carries the error, so every read on it
// fails.
TTypedReader TTypedReader::fromZlib(const QByteArray &stream, qsizetype maxSize)
{
    QString error;
    std::optional<QByteArray> data = zlibInflate(stream, maxSize, &error);
    TTypedReader reader;
    if (data)
        reader.m_data = std::move(*data);
    else
        reader.fail(error.isEmpty() ? QStringLiteral("zlib: invalid stream") : error);
    return reader;
}

// The checks run in order: the file exists, it opens, its size is within limits, and then it is
// read. Each failure returns a reader that carries that message.
TTypedReader TTypedReader::fromFile(const QString &path, qsizetype maxSize)
{
    TTypedReader reader;
    QFile file(path);
    if (!file.exists()) {
        reader.fail(QStringLiteral("File not found: %1").arg(path));
        return reader;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reader.fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return reader;
    }
    // Deflate grows incompressible data by far less than 1/256, so a larger
    // file cannot inflate to maxSize or less; refuse it before reading it.
    const qsizetype maxFileSize = maxSize + maxSize / 256 + 1024;
    if (file.size() > maxFileSize) {
        reader.fail(QStringLiteral("File too large: %1").arg(path));
        return reader;
    }
    const QByteArray stream = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        reader.fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return reader;
    }
    return fromZlib(stream, maxSize);
}

// Only the first error is kept, so the reported message names the root cause and not a later read
// that failed because of it.
void TTypedReader::fail(const QString &text)
{
    if (m_error.isEmpty())
        m_error = text;
}

void TTypedReader::failShort()
{
    fail(QStringLiteral("Unexpected end of stream"));
}

// Compares count with the bytes left instead of adding to m_pos, so the check cannot overflow. The
// pointer stays valid while m_data is unchanged.
bool TTypedReader::take(qsizetype count, const char **bytes)
{
    if (!ok())
        return false;
    if (count > m_data.size() - m_pos) {
        failShort();
        return false;
    }
    *bytes = m_data.constData() + m_pos;
    m_pos += count;
    return true;
}

// Reads a 32-bit length of units of unitSize bytes and checks that the units
// fit in what is left, before anything is allocated for them.
bool TTypedReader::readLength(qint32 unitSize, qsizetype *bytes)
{
    const char *p = nullptr;
    if (!take(4, &p))
        return false;
    // A negative length is an invalid value, not a short stream.
    const qint32 length = qFromLittleEndian<qint32>(p);
    if (length < 0) {
        fail(kInvalidValue);
        return false;
    }
    // The multiplication is done in 64 bits. A length of 0x7FFFFFFF with units of 2 bytes
    // therefore fails as too short against the bytes left, rather than wrapping around or
    // allocating.
    const qint64 total = qint64(length) * unitSize;
    if (total > qint64(m_data.size() - m_pos)) {
        failShort();
        return false;
    }
    *bytes = qsizetype(total);
    return true;
}

// Returns the next type byte (0 to 255) without consuming it, or -1 after an error or at the end.
int TTypedReader::peekType() const
{
    if (!ok() || atEnd())
        return -1;
    return quint8(m_data.at(m_pos));
}

// The type byte is consumed even when it is not an integer type. Every failure returns 0, so the
// caller must check ok() to tell a real 0 from a failure.
qint32 TTypedReader::readInteger()
{
    const char *p = nullptr;
    if (!take(1, &p))
        return 0;
    switch (quint8(*p)) {
    case TypedByte::Int8:
        if (take(1, &p))
            return qint8(*p);
        return 0;
    case TypedByte::Int16:
        if (take(2, &p))
            return qFromLittleEndian<qint16>(p);
        return 0;
    case TypedByte::Int32:
        if (take(4, &p))
            return qFromLittleEndian<qint32>(p);
        return 0;
    default:
        fail(kInvalidValue);
        return 0;
    }
}

// The first switch reads the length header for each kind. take then checks that the whole payload
// is present, before the second switch decodes it.
QString TTypedReader::readString()
{
    const char *p = nullptr;
    if (!take(1, &p))
        return {};
    const quint8 type = quint8(*p);
    qsizetype size = 0;
    switch (type) {
    case TypedByte::ShortString:
        if (!take(1, &p))
            return {};
        size = quint8(*p);
        break;
    case TypedByte::LongString:
    case TypedByte::Utf8String:
        if (!readLength(1, &size))
            return {};
        break;
    case TypedByte::WideString:
        if (!readLength(2, &size))
            return {};
        break;
    default:
        fail(kInvalidValue);
        return {};
    }
    if (!take(size, &p))
        return {};
    switch (type) {
    case TypedByte::Utf8String: {
        // A leading U+FEFF is text, not a byte-order mark: keep it, so a
        // string comes back exactly as it was written.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(p, size));
    }
    case TypedByte::WideString: {
        if (size == 0)
            return {};
        // size is in bytes here, because readLength was called with units of 2, so halving it
        // gives the number of UTF-16 units.
        QString text(size / 2, Qt::Uninitialized);
        qFromLittleEndian<char16_t>(p, size / 2, text.data());
        return text;
    }
    default:
        // Single-byte strings: what the writer produces is ASCII; older files
        // may hold Latin-1.
        return QString::fromLatin1(p, size);
    }
}

// Any byte other than the two boolean tags is an invalid value.
bool TTypedReader::readBoolean()
{
    const char *p = nullptr;
    if (!take(1, &p))
        return false;
    switch (quint8(*p)) {
    case TypedByte::False:
        return false;
    case TypedByte::True:
        return true;
    default:
        fail(kInvalidValue);
        return false;
    }
}

bool TTypedReader::expectList()
{
    const char *p = nullptr;
    if (!take(1, &p))
        return false;
    if (quint8(*p) != TypedByte::List) {
        fail(kInvalidValue);
        return false;
    }
    return true;
}

// Only peeks and does not consume. It returns true after an error, or at the end of the data
// (recording a short stream), so a loop on !endOfList() always stops. expectEnd must then consume
// the marker.
bool TTypedReader::endOfList()
{
    if (!ok())
        return true;
    if (atEnd()) {
        failShort();
        return true;
    }
    return quint8(m_data.at(m_pos)) == TypedByte::EndOfList;
}

bool TTypedReader::expectEnd()
{
    const char *p = nullptr;
    if (!take(1, &p))
        return false;
    if (quint8(*p) != TypedByte::EndOfList) {
        fail(kInvalidValue);
        return false;
    }
    return true;
}

} // namespace kavro

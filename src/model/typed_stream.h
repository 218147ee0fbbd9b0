#pragma once

#include <QByteArray>
#include <QString>

// Typed-value streams: the container of the per-account cache files (component,
// layout and alert files, image index). A file is a zlib stream holding a
// sequence of values, each introduced by one type byte.
namespace kavro {

namespace TypedByte {
inline constexpr quint8 EndOfList = 0x00;
inline constexpr quint8 List = 0x01;
inline constexpr quint8 Int8 = 0x02;
inline constexpr quint8 Int16 = 0x03;
inline constexpr quint8 Int32 = 0x04;
inline constexpr quint8 ShortString = 0x06;
inline constexpr quint8 False = 0x08;
inline constexpr quint8 True = 0x09;
inline constexpr quint8 LongString = 0x0C;
inline constexpr quint8 WideString = 0x12;
inline constexpr quint8 Utf8String = 0x14;
} // namespace TypedByte

// Largest inflated stream a reader accepts. The biggest cache file of a real
// installation is a few hundred kilobytes; the cap keeps a damaged or hostile
// file from turning into a huge allocation.
inline constexpr qsizetype kTypedStreamMaxSize = 64 * 1024 * 1024;

// Append-only encoder of typed values.
class TTypedWriter
{
public:
    // Smallest of the 8-, 16- and 32-bit forms that holds the value.
    void writeInteger(qint32 value);
    // UTF-8 when it is shorter than UTF-16 (ASCII as a short or long string),
    // otherwise UTF-16LE; the empty string is a wide string of length 0.
    void writeString(const QString &text);
    void writeBoolean(bool value);
    void writeListBegin();
    void writeListEnd();

    // The raw typed values, without the zlib wrapping.
    const QByteArray &bytes() const { return m_data; }
    // The values as a zlib stream at the default level, as stored in a file.
    QByteArray zlibBytes() const;
    // Writes the zlib stream to a file, replacing it atomically.
    bool saveToFile(const QString &path, QString *error = nullptr) const;

private:
    void writeLength(qint32 length);

    QByteArray m_data;
};

// Decoder of typed values over the inflated bytes of a stream. Never throws:
// the first error is kept (ok(), errorText()) and from then on every read
// answers a default value without touching the data.
class TTypedReader
{
public:
    TTypedReader() = default;
    explicit TTypedReader(QByteArray data);

    // Inflates a zlib stream (at most maxSize bytes once inflated). On a zlib
    // error the reader starts out failed with the error text.
    static TTypedReader fromZlib(const QByteArray &stream, qsizetype maxSize = kTypedStreamMaxSize);
    // Reads and inflates a whole file; a missing or unreadable file, or one
    // that is not a valid zlib stream, gives a failed reader.
    static TTypedReader fromFile(const QString &path, qsizetype maxSize = kTypedStreamMaxSize);

    qint32 readInteger();
    QString readString();
    bool readBoolean();
    // Consumes a list byte; false (and failed) when the next byte is another.
    bool expectList();
    // True when the next byte is an end-of-list byte, without consuming it.
    // A short stream fails the reader; a failed reader answers true, so that
    // loops over list items always stop.
    bool endOfList();
    // Consumes an end-of-list byte; false (and failed) when it is another.
    bool expectEnd();

    // The next type byte without consuming it, or -1 at the end of the data
    // or when the reader has failed.
    int peekType() const;
    bool atEnd() const { return m_pos >= m_data.size(); }
    qsizetype position() const { return m_pos; }

    bool ok() const { return m_error.isEmpty(); }
    QString errorText() const { return m_error; }

private:
    void fail(const QString &text);
    void failShort();
    bool take(qsizetype count, const char **bytes);
    bool readLength(qint32 unitSize, qsizetype *bytes);

    QByteArray m_data;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace kavro

/*
 * Pins the typed value stream byte for byte: each value is a type byte followed by a little-endian
 * payload, TTypedWriter picks exactly one encoding per value and TTypedReader accepts every form
 * of the requested kind. Parameterized suites run the writer table, the reader table and damaged
 * inputs through the variant helpers writeValue, readValueLike and describe. Reader errors are
 * sticky: after the first failure every read answers a default, the position stays and errorText
 * keeps the first message. Further tests cover a nested list shaped like a cache file, the zlib
 * form with its size cap, truncation at every byte, and saving and loading files.
 */
#include "typed_stream.h"
#include "zlib_stream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using kavro::TTypedReader;
using kavro::TTypedWriter;

namespace {

// The two messages the reader reports: a type byte that does not fit the requested read, and too
// few bytes left.
const QString kInvalid = QStringLiteral("Invalid property value");
const QString kShort = QStringLiteral("Unexpected end of stream");

// Each int is cut to a char, so bytes from 0x80 to 0xFF can be written as plain numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Byte arrays are compared as spaced hex so a failure prints readable bytes.
std::string hex(const QByteArray &data)
{
    return data.toHex(' ').toStdString();
}

// One typed value of any kind the stream holds.
using Value = std::variant<qint32, QString, bool>;

// Anything that is neither an integer nor a string falls through to the boolean write.
void writeValue(TTypedWriter &w, const Value &v)
{
    if (const auto *i = std::get_if<qint32>(&v))
        w.writeInteger(*i);
    else if (const auto *s = std::get_if<QString>(&v))
        w.writeString(*s);
    else
        w.writeBoolean(std::get<bool>(v));
}

// The alternative held by like only selects which read to call; its value is ignored.
Value readValueLike(TTypedReader &r, const Value &like)
{
    if (std::holds_alternative<qint32>(like))
        return r.readInteger();
    if (std::holds_alternative<QString>(like))
        return r.readString();
    return r.readBoolean();
}

// Variants are compared through this text, which also names the failing value in the output; a
// null and an empty QString give the same text.
std::string describe(const Value &v)
{
    if (const auto *i = std::get_if<qint32>(&v))
        return "int " + std::to_string(*i);
    if (const auto *s = std::get_if<QString>(&v))
        return "string \"" + s->toStdString() + "\"";
    return std::get<bool>(v) ? "true" : "false";
}

// ---------------------------------------------------------------------------
// Writing: each value has exactly one encoding.

struct EncodeCase
{
    const char *name;
    Value value;
    QByteArray expected;
};

// Integers use 0x02 with one byte for -128..127, 0x03 with two bytes for -32768..32767 and 0x04
// with four. ASCII strings use 0x06 with a length byte up to 255 and 0x0C with a four-byte length
// from 256; a single Latin-1 é already takes 0x12, so those two forms are for ASCII only. Other
// strings use 0x12 with a UTF-16 code unit count, or 0x14 with a UTF-8 byte count when that is
// shorter; the empty string takes 0x12.
std::vector<EncodeCase> encodeCases()
{
    const QByteArray ascii255(255, 'a');
    const QByteArray ascii256(256, 'b');
    return {
        {"EmptyString", QString(), bytes({0x12, 0, 0, 0, 0})},
        {"V002", QStringLiteral("V002"), bytes({0x06, 4, 'V', '0', '0', '2'})},
        {"ShortAscii", QStringLiteral("a"), bytes({0x06, 1, 'a'})},
        {"Ascii255", QString::fromLatin1(ascii255), bytes({0x06, 0xFF}) + ascii255},
        {"Ascii256", QString::fromLatin1(ascii256), bytes({0x0C, 0x00, 0x01, 0, 0}) + ascii256},
        // UTF-8 shorter than twice the code units: 5 < 8.
        {"AccentedUtf8", QStringLiteral(u"café"),
         bytes({0x14, 5, 0, 0, 0, 'c', 'a', 'f', 0xC3, 0xA9})},
        // Not shorter: 2 == 2 for one accented letter, 6 == 6 for Cyrillic,
        // 3 > 2 for CJK, 4 == 4 for a surrogate pair.
        {"SingleAccent", QStringLiteral(u"é"), bytes({0x12, 1, 0, 0, 0, 0xE9, 0x00})},
        {"Cyrillic", QStringLiteral(u"Дом"),
         bytes({0x12, 3, 0, 0, 0, 0x14, 0x04, 0x3E, 0x04, 0x3C, 0x04})},
        {"Cjk", QStringLiteral(u"中"), bytes({0x12, 1, 0, 0, 0, 0x2D, 0x4E})},
        {"SurrogatePair", QStringLiteral(u"\U0001F600"),
         bytes({0x12, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})},
        {"AsciiAndSurrogatePair", QStringLiteral(u"a\U0001F600"),
         bytes({0x14, 5, 0, 0, 0, 'a', 0xF0, 0x9F, 0x98, 0x80})},
        {"Zero", qint32(0), bytes({0x02, 0x00})},
        {"Minus5", qint32(-5), bytes({0x02, 0xFB})},
        {"Int200", qint32(200), bytes({0x03, 0xC8, 0x00})},
        {"Minus128", qint32(-128), bytes({0x02, 0x80})},
        {"Plus127", qint32(127), bytes({0x02, 0x7F})},
        {"Minus129", qint32(-129), bytes({0x03, 0x7F, 0xFF})},
        {"Plus128", qint32(128), bytes({0x03, 0x80, 0x00})},
        {"Minus32768", qint32(-32768), bytes({0x03, 0x00, 0x80})},
        {"Plus32767", qint32(32767), bytes({0x03, 0xFF, 0x7F})},
        {"Minus32769", qint32(-32769), bytes({0x04, 0xFF, 0x7F, 0xFF, 0xFF})},
        {"Plus32768", qint32(32768), bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
        {"Int32Min", std::numeric_limits<qint32>::min(), bytes({0x04, 0x00, 0x00, 0x00, 0x80})},
        {"Int32Max", std::numeric_limits<qint32>::max(), bytes({0x04, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"False", false, bytes({0x08})},
        {"True", true, bytes({0x09})},
    };
}

class TypedStreamEncode : public testing::TestWithParam<EncodeCase>
{
};

// Checks both directions: the writer's exact bytes, then that reading those bytes consumes all of
// them and gives the same value.
TEST_P(TypedStreamEncode, WritesExactBytesAndReadsThemBack)
{
    const EncodeCase &c = GetParam();
    TTypedWriter w;
    writeValue(w, c.value);
    EXPECT_EQ(hex(w.bytes()), hex(c.expected));

    TTypedReader r(c.expected);
    const Value back = readValueLike(r, c.value);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(describe(back), describe(c.value));
}

// The lambda names each instance after its case, so the names must stay unique and made of
// letters, digits and underscores as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Values, TypedStreamEncode, testing::ValuesIn(encodeCases()),
                         [](const testing::TestParamInfo<EncodeCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Reading: every type byte a value accepts, including forms the writer never
// produces for that value.

struct DecodeCase
{
    const char *name;
    QByteArray input;
    Value expected;
};

// Small numbers are also read from the wider 0x03 and 0x04 forms, and 0x06 and 0x0C payloads are
// read as Latin-1, so 0xFC is ü and 0xE9 is é, although the writer uses those forms only for
// ASCII. 0x12 payloads are little-endian UTF-16, so 'h', 0 is h.
std::vector<DecodeCase> decodeCases()
{
    return {
        {"Int8", bytes({0x02, 0x9C}), qint32(-100)},
        {"Int16Small", bytes({0x03, 0x05, 0x00}), qint32(5)},
        {"Int16", bytes({0x03, 0x18, 0xFC}), qint32(-1000)},
        {"Int32Small", bytes({0x04, 0x07, 0, 0, 0}), qint32(7)},
        {"Int32", bytes({0x04, 0x78, 0x56, 0x34, 0x12}), qint32(0x12345678)},
        {"ShortString", bytes({0x06, 2, 'o', 'k'}), QStringLiteral("ok")},
        {"ShortStringLatin1", bytes({0x06, 3, 'f', 0xFC, 'r'}), QStringLiteral(u"für")},
        {"ShortStringEmpty", bytes({0x06, 0}), QString()},
        {"LongString", bytes({0x0C, 3, 0, 0, 0, 'a', 'b', 'c'}), QStringLiteral("abc")},
        {"LongStringLatin1", bytes({0x0C, 1, 0, 0, 0, 0xE9}), QStringLiteral(u"é")},
        {"WideString", bytes({0x12, 2, 0, 0, 0, 'h', 0, 'i', 0}), QStringLiteral("hi")},
        {"WideStringEmpty", bytes({0x12, 0, 0, 0, 0}), QString()},
        {"Utf8String", bytes({0x14, 4, 0, 0, 0, 0xD0, 0x94, 'o', 'm'}), QStringLiteral(u"Дom")},
        {"Utf8StringEmpty", bytes({0x14, 0, 0, 0, 0}), QString()},
        {"False", bytes({0x08}), false},
        {"True", bytes({0x09}), true},
    };
}

class TypedStreamDecode : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(TypedStreamDecode, AcceptsTypeByte)
{
    const DecodeCase &c = GetParam();
    TTypedReader r(c.input);
    const Value v = readValueLike(r, c.expected);
    EXPECT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(describe(v), describe(c.expected));
}

INSTANTIATE_TEST_SUITE_P(TypeBytes, TypedStreamDecode, testing::ValuesIn(decodeCases()),
                         [](const testing::TestParamInfo<DecodeCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Damaged input: each read fails with the right text and consumes no more.

enum class Read
{
    Integer,
    String,
    Boolean,
    List,
    End,
    EndOfList
};

struct CorruptCase
{
    const char *name;
    QByteArray input;
    Read read;
    QString error;
};

// Mismatched type bytes give kInvalid, including 0x13 with eight bytes for an integer read and
// 0x07 for a string read; missing bytes in the type byte, a length or the payload give kShort. A
// length larger than what is left, such as 0x7FFFFFFF, is kShort, while a negative four-byte
// length, 0xFFFFFFFF or 0x80000000, is kInvalid.
std::vector<CorruptCase> corruptCases()
{
    return {
        {"IntegerFromString", bytes({0x06, 1, 'x'}), Read::Integer, kInvalid},
        {"IntegerFromInt64", bytes({0x13, 0, 0, 0, 0, 0, 0, 0, 0}), Read::Integer, kInvalid},
        {"StringFromInteger", bytes({0x02, 1}), Read::String, kInvalid},
        {"StringFromType07", bytes({0x07, 1, 'x'}), Read::String, kInvalid},
        {"BooleanFromInteger", bytes({0x02, 1}), Read::Boolean, kInvalid},
        {"BooleanFromList", bytes({0x01}), Read::Boolean, kInvalid},
        {"ListFromEnd", bytes({0x00}), Read::List, kInvalid},
        {"EndFromList", bytes({0x01}), Read::End, kInvalid},
        {"IntegerEmpty", QByteArray(), Read::Integer, kShort},
        {"StringEmpty", QByteArray(), Read::String, kShort},
        {"BooleanEmpty", QByteArray(), Read::Boolean, kShort},
        {"ListEmpty", QByteArray(), Read::List, kShort},
        {"EndEmpty", QByteArray(), Read::End, kShort},
        {"EndOfListEmpty", QByteArray(), Read::EndOfList, kShort},
        {"Int8Cut", bytes({0x02}), Read::Integer, kShort},
        {"Int16Cut", bytes({0x03, 0x01}), Read::Integer, kShort},
        {"Int32Cut", bytes({0x04, 1, 2, 3}), Read::Integer, kShort},
        {"ShortStringOverrun", bytes({0x06, 5, 'a', 'b'}), Read::String, kShort},
        {"ShortStringNoLength", bytes({0x06}), Read::String, kShort},
        {"LongStringLengthCut", bytes({0x0C, 1, 0}), Read::String, kShort},
        // A huge length in a 10-byte buffer is refused before any allocation.
        {"LongStringHugeLength", bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e'}),
         Read::String, kShort},
        {"LongStringNegativeLength", bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), Read::String,
         kInvalid},
        {"WideStringOverrun", bytes({0x12, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c'}), Read::String, kShort},
        {"WideStringHugeCount", bytes({0x12, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, 'b', 0, 'c'}),
         Read::String, kShort},
        {"WideStringNegativeCount", bytes({0x12, 0x00, 0x00, 0x00, 0x80}), Read::String, kInvalid},
        {"Utf8StringOverrun", bytes({0x14, 4, 0, 0, 0, 'a', 'b', 'c'}), Read::String, kShort},
        {"Utf8StringHugeLength", bytes({0x14, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd', 'e'}),
         Read::String, kShort},
    };
}

class TypedStreamCorrupt : public testing::TestWithParam<CorruptCase>
{
};

TEST_P(TypedStreamCorrupt, FailsAndStaysFailed)
{
    const CorruptCase &c = GetParam();
    // Each case does exactly one read of the given kind and checks its default answer before
    // checking the error.
    TTypedReader r(c.input);
    switch (c.read) {
    case Read::Integer:
        EXPECT_EQ(r.readInteger(), 0);
        break;
    case Read::String:
        EXPECT_TRUE(r.readString().isEmpty());
        break;
    case Read::Boolean:
        EXPECT_FALSE(r.readBoolean());
        break;
    case Read::List:
        EXPECT_FALSE(r.expectList());
        break;
    case Read::End:
        EXPECT_FALSE(r.expectEnd());
        break;
    case Read::EndOfList:
        // endOfList answers true on failure, so a loop reading until the end of a list stops
        // instead of spinning.
        EXPECT_TRUE(r.endOfList());
        break;
    }
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.errorText(), c.error);

    // Sticky: later reads answer defaults and keep the first error, even where
    // the remaining bytes would be valid.
    const qsizetype pos = r.position();
    EXPECT_EQ(r.readInteger(), 0);
    EXPECT_TRUE(r.readString().isEmpty());
    EXPECT_FALSE(r.readBoolean());
    EXPECT_FALSE(r.expectList());
    EXPECT_FALSE(r.expectEnd());
    EXPECT_TRUE(r.endOfList());
    // peekType answers -1 once the reader has failed.
    EXPECT_EQ(r.peekType(), -1);
    EXPECT_EQ(r.position(), pos);
    EXPECT_EQ(r.errorText(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TypedStreamCorrupt, testing::ValuesIn(corruptCases()),
                         [](const testing::TestParamInfo<CorruptCase> &info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// A whole stream shaped like a cache file: header, nested lists, every kind.

const std::vector<Value> &sampleItems()
{
    // Static, so the references sampleItems hands out stay valid. It covers each string form: the
    // empty string, ASCII, 300 characters for 0x0C, "Küche" as UTF-8 (6 bytes against 10),
    // "Гостиная" as UTF-16 (16 bytes either way) and a surrogate pair after ASCII, plus the lowest
    // int32 and both booleans.
    static const std::vector<Value> items = {
        QString(),
        QStringLiteral("linkedpage"),
        qint32(-3),
        qint32(200),
        std::numeric_limits<qint32>::min(),
        true,
        false,
        QStringLiteral(u"Küche"),
        QStringLiteral(u"Гостиная"),
        QString(300, QLatin1Char('x')),
        QStringLiteral(u"a\U0001F600"),
    };
    return items;
}

TTypedWriter sampleWriter()
{
    // A header string, then one list holding the sample items followed by an empty nested list;
    // readSample has to read in the same order.
    TTypedWriter w;
    w.writeString(QStringLiteral("kavroComponentFileVersion 2"));
    w.writeListBegin();
    for (const Value &v : sampleItems())
        writeValue(w, v);
    w.writeListBegin();
    w.writeListEnd();
    w.writeListEnd();
    return w;
}

// Reads the sample back the way a file owner does; answers the values read.
std::vector<std::string> readSample(TTypedReader &r)
{
    std::vector<std::string> out;
    out.push_back(describe(r.readString()));
    r.expectList();
    size_t i = 0;
    while (!r.endOfList()) {
        if (i < sampleItems().size()) {
            out.push_back(describe(readValueLike(r, sampleItems()[i++])));
        } else {
            r.expectList();
            while (!r.endOfList())
                r.readInteger();
            r.expectEnd();
        }
    }
    r.expectEnd();
    return out;
}

TEST(TypedStream, RoundTripThroughZlib)
{
    const TTypedWriter w = sampleWriter();
    const QByteArray raw = w.bytes();
    TTypedReader plain(raw);
    const std::vector<std::string> expected = readSample(plain);
    ASSERT_TRUE(plain.ok()) << plain.errorText().toStdString();
    ASSERT_TRUE(plain.atEnd());
    // One entry per sample item plus the header; the nested list adds none.
    ASSERT_EQ(expected.size(), sampleItems().size() + 1);
    EXPECT_EQ(expected[0], "string \"kavroComponentFileVersion 2\"");
    for (size_t i = 0; i < sampleItems().size(); ++i)
        EXPECT_EQ(expected[i + 1], describe(sampleItems()[i]));

    // The writer's zlib form is an RFC 1950 stream at the default level.
    const QByteArray stream = w.zlibBytes();
    ASSERT_GE(stream.size(), 2);
    EXPECT_EQ(quint8(stream[0]), 0x78);
    EXPECT_EQ(quint8(stream[1]), 0x9C);

    // The inflated stream must read exactly like the raw bytes read above.
    TTypedReader r = TTypedReader::fromZlib(stream);
    ASSERT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_EQ(readSample(r), expected);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(TypedStream, TruncationAtEveryPositionFails)
{
    const TTypedWriter w = sampleWriter();
    const QByteArray raw = w.bytes();
    // Every prefix shorter than the full stream ends with kShort, never kInvalid, because each cut
    // falls inside a value the reader expected.
    for (qsizetype cut = 0; cut < raw.size(); ++cut) {
        TTypedReader r(raw.left(cut));
        readSample(r);
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_EQ(r.errorText(), kShort) << "cut at " << cut;
    }
    const QByteArray stream = w.zlibBytes();
    // A cut zlib stream already fails in fromZlib: the reader holds no bytes, and later reads give
    // defaults.
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        TTypedReader r = TTypedReader::fromZlib(stream.left(cut));
        EXPECT_FALSE(r.ok()) << "zlib cut at " << cut;
        EXPECT_FALSE(r.errorText().isEmpty());
        EXPECT_TRUE(r.atEnd());
        EXPECT_TRUE(r.readString().isEmpty());
    }
}

TEST(TypedStream, DamagedZlibStreams)
{
    TTypedWriter w;
    for (const Value &v : sampleItems())
        writeValue(w, v);
    const QByteArray stream = w.zlibBytes();
    // The cap limits the inflated size, so a cap equal to the raw size passes and one byte less
    // fails.
    const qsizetype rawSize = w.bytes().size();

    struct Case
    {
        const char *name;
        QByteArray stream;
        qsizetype cap;
        bool ok;
    };
    QByteArray flipped = stream;
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 0x01); // Adler-32
    QByteArray badHeader = stream;
    badHeader[0] = char(0x00);
    // Besides the checksum and header, bytes after the end of the zlib stream and text that is not
    // zlib at all are refused; each refused reader then answers 0 for an integer.
    const std::vector<Case> cases = {
        {"valid", stream, kavro::kTypedStreamMaxSize, true},
        {"valid at exactly the cap", stream, rawSize, true},
        {"over the cap", stream, rawSize - 1, false},
        {"bad checksum", flipped, kavro::kTypedStreamMaxSize, false},
        {"bad header", badHeader, kavro::kTypedStreamMaxSize, false},
        {"trailing garbage", stream + bytes({0x00}), kavro::kTypedStreamMaxSize, false},
        {"not zlib", QByteArray("kavroComponentFileVersion 2"), kavro::kTypedStreamMaxSize, false},
        {"empty", QByteArray(), kavro::kTypedStreamMaxSize, false},
    };
    for (const Case &c : cases) {
        TTypedReader r = TTypedReader::fromZlib(c.stream, c.cap);
        EXPECT_EQ(r.ok(), c.ok) << c.name << ": " << r.errorText().toStdString();
        if (!c.ok) {
            EXPECT_FALSE(r.errorText().isEmpty()) << c.name;
            EXPECT_EQ(r.readInteger(), 0) << c.name;
        }
    }

    // Trailing typed values after what the owner reads are visible to it.
    TTypedReader r(bytes({0x02, 0x01, 0x09}));
    // Unlike fromZlib the plain reader does not refuse trailing bytes; the caller checks atEnd or
    // peekType itself.
    EXPECT_EQ(r.readInteger(), 1);
    EXPECT_FALSE(r.atEnd());
    EXPECT_EQ(r.peekType(), 0x09);
}

TEST(TypedStream, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("alerts.1.xcf"));

    // An empty alert list: integer 0, list, end.
    TTypedWriter w;
    w.writeInteger(0);
    w.writeListBegin();
    w.writeListEnd();
    // After the 0x02 integer 0, 0x01 opens a list and 0x00 closes it.
    EXPECT_EQ(hex(w.bytes()), hex(bytes({0x02, 0x00, 0x01, 0x00})));
    QString error;
    // saveToFile writes the zlib form: fromFile reads it back, while the same raw bytes written
    // directly fail with a zlib error below.
    ASSERT_TRUE(w.saveToFile(path, &error)) << error.toStdString();

    TTypedReader r = TTypedReader::fromFile(path);
    ASSERT_TRUE(r.ok()) << r.errorText().toStdString();
    EXPECT_EQ(r.readInteger(), 0);
    EXPECT_TRUE(r.expectList());
    EXPECT_TRUE(r.endOfList());
    EXPECT_TRUE(r.expectEnd());
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());

    TTypedReader missing =
        TTypedReader::fromFile(QDir(dir.path()).filePath(QStringLiteral("nothing.xcf")));
    EXPECT_FALSE(missing.ok());
    // A missing file gives an error starting with "File not found".
    EXPECT_TRUE(missing.errorText().startsWith(QStringLiteral("File not found")));

    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(w.bytes());
    damaged.close();
    TTypedReader bad = TTypedReader::fromFile(path);
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.errorText().startsWith(QStringLiteral("zlib")));

    // A path under a missing directory makes saveToFile answer false; the error pointer may be
    // left out.
    EXPECT_FALSE(w.saveToFile(QDir(dir.path()).filePath(QStringLiteral("no/such/dir/f.xcf"))));
}

} // namespace

// The leading U+FEFF must come back as a character rather than be dropped as a byte order mark,
// and the NUL and control characters must survive too. This text is written in the 0x14 form, 11
// UTF-8 bytes against 14 for its 7 code units.
TEST(TypedStreamText, LeadingByteOrderMarkCharacterSurvives)
{
    const QString text =
        QString(QChar(0xFEFF)) + QStringLiteral("ÿ\u0003ā\u000C") + QChar(0) + QStringLiteral("x");
    kavro::TTypedWriter w;
    w.writeString(text);
    kavro::TTypedReader r(w.bytes());
    EXPECT_EQ(r.readString(), text);
    EXPECT_TRUE(r.ok());
}

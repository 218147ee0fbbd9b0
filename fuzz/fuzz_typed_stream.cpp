// Feeds arbitrary bytes to the typed-value reader, both as raw values and as
// a zlib stream, walking whatever structure the type bytes announce. Every
// value read is written again and must read back the same.
#include "typed_stream.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using kavro::TTypedReader;
using kavro::TTypedWriter;
namespace TypedByte = kavro::TypedByte;

// Nesting limit for walk: at this depth a list is left unread, so recursion stays bounded on
// deeply nested input.
constexpr int kMaxDepth = 64;
// Cap on the bytes fromZlib may inflate, so a small input cannot expand without limit.
constexpr qsizetype kFuzzMaxInflated = 1024 * 1024;

// One value read from the stream, kept so roundTrip can write it again and compare; only the field
// that matches kind carries meaning.
struct Token
{
    enum Kind
    {
        Integer,
        String,
        Boolean,
        ListBegin,
        ListEnd
    } kind;
    qint32 integer = 0;
    QString text;
    bool flag = false;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads values in order until the stream ends, the reader fails or an end-of-list byte is met,
// which is left for the caller to consume. Lists recurse one level deeper.
void walk(TTypedReader &r, int depth, std::vector<Token> &out)
{
    while (r.ok() && !r.atEnd()) {
        const int type = r.peekType();
        check(type >= 0 && type <= 0xFF);
        switch (type) {
        case TypedByte::EndOfList:
            return;
        case TypedByte::List:
            // At the limit this level returns with the list byte unread, just as it does at an end
            // of list.
            if (depth >= kMaxDepth)
                return;
            check(r.expectList());
            out.push_back({Token::ListBegin, 0, {}, false});
            walk(r, depth + 1, out);
            // ListEnd is recorded only when the end byte is really there, so an unterminated list
            // is written back without its end.
            if (r.expectEnd())
                out.push_back({Token::ListEnd, 0, {}, false});
            break;
        case TypedByte::Int8:
        case TypedByte::Int16:
        case TypedByte::Int32: {
            const qint32 v = r.readInteger();
            if (r.ok())
                out.push_back({Token::Integer, v, {}, false});
            break;
        }
        case TypedByte::ShortString:
        case TypedByte::LongString:
        case TypedByte::WideString:
        case TypedByte::Utf8String: {
            QString s = r.readString();
            if (r.ok())
                out.push_back({Token::String, 0, std::move(s), false});
            break;
        }
        case TypedByte::False:
        case TypedByte::True: {
            const bool b = r.readBoolean();
            if (r.ok())
                out.push_back({Token::Boolean, 0, {}, b});
            break;
        }
        default:
            // Any other type byte must make the integer read fail with this message and answer 0.
            check(r.readInteger() == 0);
            check(!r.ok() && r.errorText() == QStringLiteral("Invalid property value"));
            break;
        }
    }
    // A failed reader answers defaults and never moves on.
    if (!r.ok()) {
        // The position is kept to prove that reads on a failed reader do not move it.
        const qsizetype pos = r.position();
        check(r.readInteger() == 0 && r.readString().isEmpty() && !r.readBoolean());
        check(r.endOfList() && !r.expectList() && !r.expectEnd() && r.peekType() == -1);
        check(r.position() == pos);
    }
}

// Writes the tokens, reads them back from the writer's bytes in the same order, and requires each
// to match and the reader to finish exactly at the end without error.
void roundTrip(const std::vector<Token> &tokens)
{
    TTypedWriter w;
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::Integer:
            w.writeInteger(t.integer);
            break;
        case Token::String:
            w.writeString(t.text);
            break;
        case Token::Boolean:
            w.writeBoolean(t.flag);
            break;
        case Token::ListBegin:
            w.writeListBegin();
            break;
        case Token::ListEnd:
            w.writeListEnd();
            break;
        }
    }
    TTypedReader r(w.bytes());
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::Integer:
            check(r.readInteger() == t.integer);
            break;
        case Token::String: {
            const QString s = r.readString();
            // Unpaired surrogates cannot survive the UTF-8 form.
            if (t.text.isValidUtf16())
                check(s == t.text);
            break;
        }
        case Token::Boolean:
            check(r.readBoolean() == t.flag);
            break;
        case Token::ListBegin:
            check(r.expectList());
            break;
        case Token::ListEnd:
            // endOfList must see the end byte before expectEnd consumes it.
            check(r.endOfList());
            check(r.expectEnd());
            break;
        }
    }
    check(r.ok() && r.atEnd());
}

void run(TTypedReader r)
{
    std::vector<Token> tokens;
    walk(r, 0, tokens);
    // A top-level walk that stopped on an end-of-list byte must be able to consume it.
    if (r.ok() && !r.atEnd())
        check(r.endOfList() && r.expectEnd());
    roundTrip(tokens);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    run(TTypedReader(bytes));
    // The same bytes again, this time taken as zlib data.
    run(TTypedReader::fromZlib(bytes, kFuzzMaxInflated));
    return 0;
}

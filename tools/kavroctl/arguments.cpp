/*
 * Validates command-line text with hand-written scanners that accept ASCII only, so a value is
 * judged by its characters and never by locale or a name lookup. parseUnsigned is the common base:
 * it rejects empty text, leading zeros and anything past 2^64 - 1. The range checks, the
 * dotted-quad test and the public number parser all build on it. isValidHost branches on a colon:
 * text with one takes the IPv6 path, the rest the name and IPv4 path. Every function is pure and
 * shares no state.
 */
#include "arguments.h"

#include <QHostAddress>

#include <limits>

namespace kavroctl {

namespace {

bool isDigit(QChar c)
{
    // Compares code units, so only ASCII 0 to 9 count; other Unicode digits are rejected.
    return c >= u'0' && c <= u'9';
}

// Digits only, no leading zero, at most 2^64 - 1.
std::optional<quint64> parseUnsigned(QStringView text)
{
    if (text.isEmpty() || (text.size() > 1 && text[0] == u'0'))
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        const quint64 d = c.unicode() - u'0';
        // Overflow test before multiplying: at v = 1844674407370955161, d = 5 passes ((max - 5) /
        // 10 equals v) and gives exactly 2^64 - 1, while d = 6 fails and the text is rejected.
        if (v > (std::numeric_limits<quint64>::max() - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

bool inRange(QStringView text, quint64 max)
{
    const auto v = parseUnsigned(text);
    return v && *v <= max;
}

bool isIpv4(QStringView text)
{
    const auto parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView p : parts)
        if (p.size() > 3 || !inRange(p, 255))
            return false;
    return true;
}

// A letter, a digit or a hyphen.
bool isHostChar(QChar c)
{
    return isDigit(c) || c == u'-' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isHostLabel(QStringView label)
{
    // "a-b" passes; "-ab", "ab-" and a 64-character label fail.
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (QChar c : label)
        if (!isHostChar(c))
            return false;
    return true;
}

bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    // An empty text counts as not all digits, which keeps an empty last label (as in "a..") out of
    // the IPv4 branch and sends it to the label check, where it fails.
    return !text.isEmpty();
}

} // namespace

std::optional<qint64> parseWholeNumber(QStringView text, qint64 min, qint64 max)
{
    const auto v = parseUnsigned(text);
    // Values above the largest qint64 are rejected before the cast, so the cast cannot wrap; since
    // no sign is accepted, a negative min lets nothing more through.
    if (!v || *v > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    const qint64 n = qint64(*v);
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

bool isValidHost(QStringView text)
{
    if (text.contains(u':')) {
        // Hex digits, colons and dots (an IPv4 tail), then an optional
        // "%scope"; QHostAddress, which never looks a name up, checks the
        // rest but would also take blanks around it or an empty scope.
        const qsizetype percent = text.indexOf(u'%');
        const QStringView bare = percent < 0 ? text : text.first(percent);
        for (QChar c : bare)
            if (!isDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F') &&
                c != u':' && c != u'.')
                return false;
        if (percent >= 0) {
            // The scope is all text after the first "%"; an empty one, as in "fe80::1%", is
            // rejected here.
            const QStringView scope = text.sliced(percent + 1);
            if (scope.isEmpty())
                return false;
            for (QChar c : scope)
                if (!isHostChar(c) && c != u'_' && c != u'.')
                    return false;
        }
        QHostAddress address;
        // The protocol must be IPv6, so text that parses only as some other kind of address is
        // refused.
        return address.setAddress(text.toString()) &&
               address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    QStringView name = text;
    // One final dot is dropped before the length and label checks: "host.example." is checked as
    // "host.example".
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    const auto labels = name.split(u'.');
    // A top label of digits never belongs to a name: the text is an address.
    if (allDigits(labels.back()))
        return name.size() == text.size() && isIpv4(name);
    for (QStringView label : labels)
        if (!isHostLabel(label))
            return false;
    return true;
}

std::optional<QString> normalizeCertPin(QStringView text)
{
    if (text.size() != 64)
        return std::nullopt;
    for (QChar c : text)
        if (!isDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return std::nullopt;
    return text.toString().toLower();
}

bool isKnxGroupAddress(QStringView text)
{
    const auto parts = text.split(u'/');
    // Three parts mean main/middle/sub, two mean main/sub: "1/1/0" and "1/256" pass, "1/8/0" and
    // "32/0" fail.
    if (parts.size() == 3)
        return inRange(parts[0], 31) && inRange(parts[1], 7) && inRange(parts[2], 255);
    if (parts.size() == 2)
        return inRange(parts[0], 31) && inRange(parts[1], 2047);
    return false;
}

bool isStatusId(QStringView text)
{
    // After the three-letter prefix the number may be 0 ("rtc0"), but "rtc" alone fails, since its
    // empty number does not parse.
    if (text.startsWith(u"rtc") || text.startsWith(u"cid"))
        return parseUnsigned(text.sliced(3)).has_value();
    // A bare 0 ends a batch of ids: it names no status.
    const auto v = parseUnsigned(text);
    return v && *v > 0;
}

bool isEisCode(QStringView text)
{
    const qsizetype dot = text.indexOf(u'.');
    // The dot must sit at index 1 to 3 with exactly three characters after it: "232.600" has its
    // dot at 3 and size 7. Leading zeros pass, since allDigits, not parseUnsigned, checks the
    // parts.
    return dot >= 1 && dot <= 3 && text.size() == dot + 4 && allDigits(text.first(dot)) &&
           allDigits(text.sliced(dot + 1));
}

} // namespace kavroctl

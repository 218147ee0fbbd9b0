/*
 * Gathers stateless helpers used across the program: a length-prefixed UTF-16 stream string
 * format, escaping and text lookup, number parsing that falls back to a default, hex and hash
 * helpers, colour-temperature mapping, and day counts from a fixed local origin. Each function
 * works only on its arguments, apart from the random and clock sources it reads.
 */
#include "text_util.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kavro {

// The layout is a 32-bit little-endian count of UTF-16 code units, then each unit low byte first,
// so "ab" becomes 02 00 00 00 61 00 62 00.
void writeStreamString(const QString &text, QByteArray &out)
{
    const quint32 n = quint32(text.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xFF));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
}

std::optional<QString> readStreamString(const QByteArray &data, qsizetype &pos)
{
    if (pos < 0 || data.size() - pos < 4)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + pos);
    const quint32 n =
        quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    // The count is checked against the bytes left before allocating, in 64-bit arithmetic so that
    // a huge count cannot wrap; pos moves only on success.
    if (quint64(n) * 2 > quint64(data.size() - pos - 4))
        return std::nullopt;
    QString s(qsizetype(n), Qt::Uninitialized);
    const uchar *q = p + 4;
    for (quint32 i = 0; i < n; ++i)
        s[qsizetype(i)] = QChar(char16_t(q[2 * i] | (q[2 * i + 1] << 8)));
    pos += 4 + qsizetype(n) * 2;
    return s;
}

QString xmlUnescape(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // &amp; is replaced last, so "&amp;lt;" yields "&lt;" rather than "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

QString urlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto c = uchar(ch);
        // Unreserved characters pass through, a space becomes '+', and every other UTF-8 byte
        // becomes %XX, so "é" gives "%C3%A9".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '!' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.append(QChar(c));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    return out;
}

double strToFloatDef(const QString &text, double def)
{
    QString s = text.trimmed();
    // Comma decimals are accepted, so " 1,5 " gives 1.5; NaN and infinities give def.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : def;
}

int strToIntDef(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : def;
}

qint64 strToInt64Def(const QString &text, qint64 def)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : def;
}

QString floatToStrPoint(double value)
{
    // Uses up to fifteen significant digits in the shorter of fixed and exponent form, so 0.1
    // gives "0.1".
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

QStringList splitStrict(QChar delimiter, const QString &text)
{
    // Empty fields are kept: "a,,b" gives three items, and "" gives one empty item.
    return text.split(delimiter, Qt::KeepEmptyParts);
}

QString fvalueCommas(const QString &xml)
{
    static const QString tag = QStringLiteral("<fvalue>");
    QString s = xml;
    qsizetype from = 0;
    // Changes the first '.' at or after each "<fvalue>" tag to ','; for example,
    // "<fvalue>1.5</fvalue>" becomes "<fvalue>1,5</fvalue>".
    while ((from = s.indexOf(tag, from)) >= 0) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'), from);
        if (dot < 0)
            break;
        s[dot] = QLatin1Char(',');
        from += tag.size();
    }
    return s;
}

QString lookupExtra(const QString &extra, const QString &key, bool *found)
{
    bool hit = false;
    QString value;
    for (const QString &item : extra.split(QLatin1Char(','))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Keys match without regard to case, and a later pair overrides an earlier one, so
        // "a=1,A=2" gives "2".
        if (item.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            hit = true;
            value = item.mid(eq + 1);
        }
    }
    if (found)
        *found = hit;
    return value;
}

QString textBetween(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start);
    if (a < 0)
        return {};
    const qsizetype from = a + start.size();
    // end is searched for only after start, so textBetween("x[1]y", "[", "]") gives "1".
    const qsizetype b = text.indexOf(end, from);
    if (b < 0)
        return {};
    return text.mid(from, b - from);
}

QString textAfter(const QString &text, const QString &start)
{
    const qsizetype a = text.indexOf(start);
    return a < 0 ? QString() : text.mid(a + start.size());
}

QString byteToHex(quint8 byte)
{
    static const char hex[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(hex[byte >> 4]), QLatin1Char(hex[byte & 15])};
    return QString(pair, 2);
}

static int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<quint8> hexPairToByte(QChar high, QChar low)
{
    const int h = hexDigit(high), l = hexDigit(low);
    if (h < 0 || l < 0)
        return std::nullopt;
    return quint8(h * 16 + l);
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool isLightColor(TAlphaColor color)
{
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    // A colour counts as light if any channel is above 153 or the sum exceeds 384; 0x808080 sums
    // to exactly 384 and is dark.
    return r > 153 || g > 153 || b > 153 || r + g + b > 384;
}

TAlphaColor kelvinToColor(double kelvin)
{
    // e runs from 1 at 2100 K to 0 at 6500 K, and 4300 K gives e = 0.5, so temperatures above 4300
    // K take the first branch.
    const double e = (100.0 - (kelvin - 2100.0) * 100.0 / (6500.0 - 2100.0)) / 100.0;
    double r, g, b;
    if (e < 0.5) {
        r = 0.722 + 0.486 * e;
        g = 0.912 + 0.114 * e;
        b = 0.992 - 0.12 * e;
    } else {
        const double f = e - 0.5;
        r = 0.965 + 0.062 * f;
        g = 0.969 - 0.26 * f;
        b = 0.932 - 0.93 * f;
    }
    // Channels are scaled by 256, rounded and clamped, so 0.992 gives 254 and anything from about
    // 0.994 up gives 255.
    auto channel = [](double v) { return quint8(std::clamp(std::lround(v * 256.0), 0L, 255L)); };
    return makeColor(255, channel(r), channel(g), channel(b));
}

TKelvinRange kelvinRange(int minK, int maxK)
{
    if (minK <= 0 || maxK <= 0 || maxK <= minK)
        return {};
    return {minK, maxK};
}

int kelvinToPosition(double kelvin, TKelvinRange range)
{
    range = kelvinRange(range.minK, range.maxK);
    if (!std::isfinite(kelvin))
        return 0;
    // Position 0 is maxK and position 100 is minK; with 2000–6000 K, 5000 K gives 100 -
    // 3000*100/4000 = 25.
    const double p =
        100.0 - (kelvin - range.minK) * 100.0 / double(range.maxK - range.minK);
    return int(std::nearbyint(std::clamp(p, 0.0, 100.0)));
}

int positionToKelvin(double position, TKelvinRange range)
{
    range = kelvinRange(range.minK, range.maxK);
    if (!std::isfinite(position))
        position = 0;
    const double p = std::clamp(position, 0.0, 100.0);
    // This is the inverse of kelvinToPosition: position 25 with 2000–6000 K gives 75*4000/100 +
    // 2000 = 5000.
    return int(std::nearbyint((100.0 - p) * (range.maxK - range.minK) / 100.0 + range.minK));
}

TAlphaColor kelvinToColor(double kelvin, TKelvinRange range)
{
    range = kelvinRange(range.minK, range.maxK);
    // The scale of kelvinToColor runs from 2100 to 6500 K.
    const double f = (std::clamp(kelvin, double(range.minK), double(range.maxK)) - range.minK) /
                     double(range.maxK - range.minK);
    // Maps the given range linearly onto 2100–6500 K; with 2000–6000 K, 4000 K gives f = 0.5 and
    // so 4300 K.
    return kelvinToColor(2100.0 + f * 4400.0);
}

static const QDateTime &origin1899()
{
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return origin;
}

qint64 msecsSince1899(const QDateTime &when)
{
    // Local wall-clock difference, as the program's day counts are local dates.
    const QDateTime local = when.toLocalTime();
    // Whole local calendar days are counted, so a day that a clock change shortens or lengthens
    // still adds exactly 86400000 ms.
    const qint64 days = origin1899().date().daysTo(local.date());
    return days * 86400000LL + local.time().msecsSinceStartOfDay();
}

double dayCountSince1899(const QDateTime &when)
{
    return double(msecsSince1899(when)) / 86400000.0;
}

QString randomString(int n)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s;
    s.reserve(std::max(n, 0));
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < n; ++i)
        s.append(QLatin1Char(letters[rng->bounded(52)]));
    return s;
}

} // namespace kavro

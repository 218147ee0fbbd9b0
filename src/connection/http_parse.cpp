/*
 * Text-level HTTP/1.1 client pieces: URL splitting and origin rules, request serialization,
 * answer-head parsing, body framing, an incremental chunked decoder, Basic and Digest
 * authorization, and redirect resolution. A request flows from parseUrl through hostHeader and the
 * path into buildRequest. An answer flows through parseAnswerHead, then bodyPlan, then a
 * fixed-length read, a read until close, or TChunkedDecoder. A 401 head goes through
 * chooseDigestChallenge and digestAuthorization, and a redirect through resolveRedirect and
 * redirectAllowed. Apart from TChunkedDecoder, which keeps its position between feed calls that
 * must come in stream order, the functions hold no state.
 */
#include "http_parse.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>

namespace kavro::http {

namespace {

bool isControl(QChar c)
{
    // Counts C0 controls and DEL, so CR, LF and tab all count; this is what keeps line-breaking
    // characters out of hosts, paths and Digest fields.
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool hasControl(const QString &text)
{
    for (QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

bool isAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Blanks in a path are escaped; every other character is sent as the caller wrote it.
QString escapeBlanks(const QString &path)
{
    QString out = path;
    // Example: "/my file?x=a b" becomes "/my%20file?x=a%20b", the query included, since the path
    // here runs from the first '/' or '?'.
    out.replace(QLatin1Char(' '), QStringLiteral("%20"));
    return out;
}

bool isTokenChar(QChar c)
{
    const char16_t u = c.unicode();
    // Token characters are visible ASCII minus the separators listed below; space, controls and
    // non-ASCII all end a token.
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return !QStringLiteral("()<>@,;:\\\"/[]?={}").contains(c);
}

QString quoted(const QString &value)
{
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        // Only a quote or a backslash gets a backslash before it, so the value a"b is written as
        // a\"b inside the outer quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString hashHex(const QString &text, TDigestAlgorithm algorithm)
{
    // Only the two SHA-256 variants hash with SHA-256; MD5 and MD5-sess hash with MD5. The text is
    // hashed as UTF-8 and returned as lowercase hex.
    const bool sha =
        algorithm == TDigestAlgorithm::SHA256 || algorithm == TDigestAlgorithm::SHA256Sess;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(),
                                 sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
            .toHex());
}

// Same algorithm choice as hashHex, but over the raw body bytes, for auth-int.
QString bodyHashHex(const QByteArray &body, TDigestAlgorithm algorithm)
{
    const bool sha =
        algorithm == TDigestAlgorithm::SHA256 || algorithm == TDigestAlgorithm::SHA256Sess;
    return QString::fromLatin1(
        QCryptographicHash::hash(body, sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
            .toHex());
}

// One challenge of a WWW-Authenticate value: its scheme and its parameters.
struct TRawChallenge
{
    QString scheme;
    QList<QPair<QString, QString>> params;
};

// Splits a WWW-Authenticate value into challenges (RFC 7235): a scheme token,
// then comma-separated name=value pairs whose values are tokens or quoted
// strings with backslash escapes.
QList<TRawChallenge> splitChallenges(const QString &text)
{
    QList<TRawChallenge> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
    };
    while (i < n) {
        skipBlanks();
        // Empty list elements such as ",," are stepped over.
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isTokenChar(text.at(i)))
            ++i;
        const QString token = text.mid(start, i - start);
        // A character that can neither start a token nor be a comma, such as a lone quote, is
        // skipped so the loop always advances.
        if (token.isEmpty()) {
            ++i; // a stray character
            continue;
        }
        skipBlanks();
        // A name=value pair counts as a parameter only once a scheme has been seen; it is attached
        // to the latest challenge.
        if (i < n && text.at(i) == QLatin1Char('=') && !out.isEmpty()) {
            ++i;
            skipBlanks();
            QString value;
            if (i < n && text.at(i) == QLatin1Char('"')) {
                ++i;
                while (i < n && text.at(i) != QLatin1Char('"')) {
                    // A backslash takes the next character literally. An unterminated quoted
                    // string runs to the end of the text, and the step past the closing quote then
                    // leaves i beyond n, which still ends the loops.
                    if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    value += text.at(i);
                    ++i;
                }
                ++i; // the closing quote
            } else {
                const qsizetype vs = i;
                // An unquoted value ends at a comma or a space.
                while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char(' '))
                    ++i;
                value = text.mid(vs, i - vs);
            }
            // Parameter names are lowercased so later lookups need no case folding; values keep
            // their case.
            out.last().params.append({token.toLower(), value});
        } else if (i < n && text.at(i) == QLatin1Char('=')) {
            // token68 or a parameter before any scheme: skip to the next comma
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
        } else {
            // A token not followed by '=' starts a new challenge, so Digest realm="x", Basic
            // realm="y" yields two challenges.
            out.append({token, {}});
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// URLs

quint16 defaultPort(bool https)
{
    return https ? 443 : 80;
}

TUrlParts parseUrl(const QString &url)
{
    TUrlParts u;
    QString rest = url.trimmed();
    // Without "://", the whole text is taken as authority plus path under http; an unknown scheme
    // returns the result with valid still false.
    const qsizetype sep = rest.indexOf(QStringLiteral("://"));
    if (sep >= 0) {
        const QString scheme = rest.left(sep).toLower();
        if (scheme == u"https")
            u.https = true;
        else if (scheme != u"http")
            return u;
        rest = rest.mid(sep + 3);
    }
    const qsizetype hashAt = rest.indexOf(QLatin1Char('#'));
    // The fragment is never sent, so it is cut off before splitting.
    if (hashAt >= 0)
        rest.truncate(hashAt);

    qsizetype end = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        // The authority ends at the first '/' or '?'; "host?q=1" gives authority "host" and, once
        // the slash is added, path "/?q=1".
        if (rest.at(i) == QLatin1Char('/') || rest.at(i) == QLatin1Char('?')) {
            end = i;
            break;
        }
    }
    QString authority = rest.left(end);
    QString path = rest.mid(end);
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));

    // User information in the address is never sent; credentials go through SetAuth.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    // The last '@' is used, so "a@b@host" keeps only "host".
    if (at >= 0)
        authority = authority.mid(at + 1);

    QString portText;
    bool hasPort = false;
    // For a bracketed IPv6 literal, the host is stored without brackets, and only ":port" may
    // follow the closing bracket.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return u;
        u.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (after.startsWith(QLatin1Char(':'))) {
            hasPort = true;
            portText = after.mid(1);
        } else if (!after.isEmpty()) {
            return u;
        }
    } else {
        // Example: "example.org:8080" gives host "example.org" and port text "8080".
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            hasPort = true;
            u.host = authority.left(colon);
            portText = authority.mid(colon + 1);
        } else {
            u.host = authority;
        }
    }
    u.port = defaultPort(u.https);
    if (hasPort) {
        bool ok = false;
        // For example, ":0", ":99999" or an empty text after the colon all keep the default port,
        // 80 or 443.
        const uint p = portText.toUInt(&ok);
        // A port that is no number falls back to the scheme's port.
        if (ok && p > 0 && p <= 0xFFFF)
            u.port = quint16(p);
    }
    // These checks run after the port is parsed. A control, space or backslash in the host, or a
    // control in the path, leaves valid false, with the fields set so far kept.
    if (u.host.isEmpty() || hasControl(u.host) || u.host.contains(QLatin1Char(' ')) ||
        u.host.contains(QLatin1Char('\\')) || hasControl(path))
        return u;
    u.path = escapeBlanks(path);
    u.valid = true;
    return u;
}

QString originOf(const TUrlParts &url)
{
    return (url.https ? QStringLiteral("https://") : QStringLiteral("http://")) +
           url.host.toLower() + QLatin1Char(':') + QString::number(url.port);
}

bool sameOrigin(const TUrlParts &a, const TUrlParts &b)
{
    return originOf(a) == originOf(b);
}

QString hostHeader(const TUrlParts &url)
{
    // A host holding a colon is written bracketed, and the port is added only when it differs from
    // the scheme default; host ::1 on port 8443 with https gives "[::1]:8443".
    QString host = url.host.contains(QLatin1Char(':'))
                       ? QLatin1Char('[') + url.host + QLatin1Char(']')
                       : url.host;
    if (url.port != defaultPort(url.https))
        host += QLatin1Char(':') + QString::number(url.port);
    return host;
}

QString urlOf(const TUrlParts &url)
{
    // Rebuilds an absolute URL from the parts; resolveRedirect uses it as the base.
    return (url.https ? QStringLiteral("https://") : QStringLiteral("http://")) + hostHeader(url) +
           url.path;
}

// ---------------------------------------------------------------------------
// Request

QString effectiveMethod(const QString &method, bool hasBody)
{
    // A method given by the caller wins even with a body; otherwise a body means POST.
    if (!method.isEmpty())
        return method;
    return hasBody ? QStringLiteral("POST") : QStringLiteral("GET");
}

bool isValidMethod(const QString &method)
{
    // Allows up to 20 letters, digits, '-' or '_', so no space or line end can enter the request
    // line.
    if (method.isEmpty() || method.size() > 20)
        return false;
    for (QChar c : method) {
        const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                        (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

QByteArray buildRequest(const TRequestSpec &request)
{
    // An empty body sends neither Content-Type nor Content-Length; a body is always declared
    // form-encoded.
    const bool hasBody = !request.body.isEmpty();
    // The path is sent as UTF-8 exactly as given; parseUrl escapes only blanks.
    QByteArray out = effectiveMethod(request.method, hasBody).toLatin1() + ' ' +
                     request.path.toUtf8() + " HTTP/1.1\r\n";
    if (hasBody) {
        out += "Content-Type: application/x-www-form-urlencoded\r\n";
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    out += "ACCEPT: */*\r\n";
    out += "HOST: " + request.host.toUtf8() + "\r\n";
    if (!request.authorization.isEmpty())
        out += "Authorization: " + request.authorization.toUtf8() + "\r\n";
    // The blank line ends the head; the body follows with no further encoding.
    out += "\r\n";
    out += request.body;
    return out;
}

// ---------------------------------------------------------------------------
// Answer head

QString TAnswerHead::value(const QString &name) const
{
    // Names compare case-insensitively; value returns the first match or an empty string, and
    // values returns every match in order.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QStringList TAnswerHead::values(const QString &name) const
{
    QStringList out;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            out << h.second;
    }
    return out;
}

bool TAnswerHead::has(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

TParsedHead parseAnswerHead(const QByteArray &data, qsizetype maxHead)
{
    TParsedHead r;
    qsizetype pos = 0;
    bool haveStatus = false;
    int leadingBlank = 0;
    for (;;) {
        const qsizetype nl = data.indexOf('\n', pos);
        // Each line must end within maxHead bytes. A line end past maxHead, or more than maxHead
        // bytes with no line end, makes the head Invalid; otherwise the caller is asked for more
        // data.
        if (nl < 0 || nl >= maxHead) {
            r.state = (nl >= maxHead || data.size() > maxHead) ? TParsedHead::State::Invalid
                                                               : TParsedHead::State::NeedMore;
            return r;
        }
        QByteArray line = data.mid(pos, nl - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = nl + 1;
        if (!haveStatus) {
            // A few stray line ends before the status line are tolerated.
            if (line.isEmpty() && leadingBlank < 4) {
                ++leadingBlank;
                continue;
            }
            haveStatus = true;
            r.head.statusLine = QString::fromUtf8(line);
            const QString &s = r.head.statusLine;
            // A status line not starting with HTTP/1 is still accepted; isHttp stays false and
            // httpCode is not set.
            r.head.isHttp = s.startsWith(QStringLiteral("HTTP/1"));
            const qsizetype s1 = s.indexOf(QLatin1Char(' '));
            if (r.head.isHttp && s1 >= 0) {
                qsizetype s2 = s.indexOf(QLatin1Char(' '), s1 + 1);
                if (s2 < 0)
                    s2 = s.size();
                const QString code = s.mid(s1 + 1, s2 - s1 - 1);
                // Only a three-digit code is taken: "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1
                // 20 OK" leaves httpCode as it was.
                if (code.size() == 3 && isAllDigits(code))
                    r.head.httpCode = code.toInt();
            }
            continue;
        }
        if (line.isEmpty()) {
            r.state = TParsedHead::State::Complete;
            // size counts every byte up to and including the blank line, so data.mid(size) starts
            // the body.
            r.size = pos;
            return r;
        }
        const QString text = QString::fromUtf8(line);
        if ((text.startsWith(QLatin1Char(' ')) || text.startsWith(QLatin1Char('\t'))) &&
            !r.head.headers.isEmpty()) {
            // An obsolete folded line continues the previous value.
            r.head.headers.last().second += QLatin1Char(' ') + text.trimmed();
            continue;
        }
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // Lines without a colon, or starting with one, are dropped rather than failing the head.
        if (colon <= 0)
            continue;
        r.head.headers.append({text.left(colon).trimmed(), text.mid(colon + 1).trimmed()});
    }
}

QString mediaType(const QString &contentType)
{
    const qsizetype semi = contentType.indexOf(QLatin1Char(';'));
    // Example: "text/html; charset=utf-8" gives "text/html".
    return (semi >= 0 ? contentType.left(semi) : contentType).trimmed();
}

QString decodeText(const QByteArray &body, const QString &contentType)
{
    const QStringList params = contentType.split(QLatin1Char(';'));
    // The parameters after the media type are scanned, and the first charset Qt knows decides.
    for (qsizetype i = 1; i < params.size(); ++i) {
        const QString p = params.at(i).trimmed();
        if (!p.startsWith(QStringLiteral("charset="), Qt::CaseInsensitive))
            continue;
        QString name = p.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) &&
            name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        const auto enc = QStringConverter::encodingForName(name.toLatin1().constData());
        if (enc) {
            QStringDecoder decoder(*enc);
            return decoder.decode(body);
        }
        // These two names are read as Latin-1 when Qt doesn't know them; any other unknown charset
        // is passed over, and with none usable the body is read as UTF-8.
        if (name.compare(QStringLiteral("us-ascii"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("windows-1252"), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(body);
    }
    return QString::fromUtf8(body);
}

TBodyPlan bodyPlan(const TAnswerHead &head, const QString &method)
{
    TBodyPlan plan;
    const int code = head.httpCode;
    // HEAD answers and 1xx, 204 and 304 answers have no body whatever their headers say, so the
    // plan keeps its default framing.
    if (method.compare(QStringLiteral("HEAD"), Qt::CaseInsensitive) == 0 ||
        (code >= 100 && code < 200) || code == 204 || code == 304)
        return plan;

    QStringList codings;
    for (const QString &v : head.values(QStringLiteral("Transfer-Encoding"))) {
        for (const QString &c : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
            codings << c.trimmed().toLower();
    }
    // Transfer-Encoding wins over Content-Length. A last coding of chunked means chunked; any
    // other last coding means reading until close.
    if (!codings.isEmpty()) {
        plan.framing = codings.last() == u"chunked" ? TBodyPlan::Framing::Chunked
                                                    : TBodyPlan::Framing::UntilClose;
        return plan;
    }

    const QStringList lengths = head.values(QStringLiteral("Content-Length"));
    if (lengths.isEmpty()) {
        plan.framing = TBodyPlan::Framing::UntilClose;
        return plan;
    }
    qint64 length = -1;
    for (const QString &v : lengths) {
        // Repeated or comma-listed lengths must all agree: "10, 10" gives 10, while "10, 12" or
        // "-1" is Invalid. More than 18 digits is refused so toLongLong cannot overflow.
        for (const QString &part : v.split(QLatin1Char(','))) {
            const QString t = part.trimmed();
            if (!isAllDigits(t) || t.size() > 18) {
                plan.framing = TBodyPlan::Framing::Invalid;
                return plan;
            }
            const qint64 n = t.toLongLong();
            if (length >= 0 && n != length) {
                plan.framing = TBodyPlan::Framing::Invalid;
                return plan;
            }
            length = n;
        }
    }
    plan.framing = TBodyPlan::Framing::Length;
    plan.length = length;
    return plan;
}

// ---------------------------------------------------------------------------
// Chunked bodies

bool TChunkedDecoder::takeLine(QByteArray &line)
{
    // Accepts LF or CRLF line ends and removes the line from m_pending.
    const qsizetype nl = m_pending.indexOf('\n');
    if (nl < 0)
        return false;
    line = m_pending.left(nl);
    if (line.endsWith('\r'))
        line.chop(1);
    m_pending.remove(0, nl + 1);
    return true;
}

TChunkedDecoder::State TChunkedDecoder::fail()
{
    m_state = State::Error;
    m_pending.clear();
    return m_state;
}

TChunkedDecoder::State TChunkedDecoder::feed(const QByteArray &bytes)
{
    // After Done or Error, further bytes are ignored and the same state is returned.
    if (m_state != State::NeedMore)
        return m_state;
    m_pending += bytes;
    for (;;) {
        QByteArray line;
        switch (m_step) {
        case Step::Size: {
            // A line end may still follow a CR, hence the one byte of slack.
            if (!takeLine(line))
                return m_pending.size() > kMaxChunkLine + 1 ? fail() : m_state;
            // A size line, extensions included, is limited to kMaxChunkLine bytes.
            if (line.size() > kMaxChunkLine)
                return fail();
            // Chunk extensions after ';' are ignored.
            const qsizetype semi = line.indexOf(';');
            if (semi >= 0)
                line.truncate(semi);
            line = line.trimmed();
            // At most 15 hex digits keeps n below 2^60, so n * 16 + d cannot overflow qint64.
            if (line.isEmpty() || line.size() > 15)
                return fail();
            qint64 n = 0;
            for (char c : line) {
                int d = -1;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                if (d < 0)
                    return fail();
                n = n * 16 + d;
            }
            // The limit is checked before any data is read: with 100 bytes held and a limit of
            // 1000, a size "3E9" (1001) fails at once.
            if (n > m_maxBody - m_body.size())
                return fail();
            // A zero-size chunk is the last one; the trailer follows.
            if (n == 0) {
                m_step = Step::Trailer;
            } else {
                m_left = n;
                m_step = Step::Data;
            }
            break;
        }
        case Step::Data: {
            if (m_pending.isEmpty())
                return m_state;
            // Data may arrive in pieces, and m_left carries what is still owed into the next feed.
            const qsizetype take = qsizetype(qMin<qint64>(m_left, m_pending.size()));
            m_body += m_pending.left(take);
            m_pending.remove(0, take);
            m_left -= take;
            if (m_left == 0)
                m_step = Step::DataEnd;
            break;
        }
        case Step::DataEnd:
            if (!takeLine(line))
                return m_pending.size() > 2 ? fail() : m_state;
            if (!line.isEmpty())
                return fail();
            m_step = Step::Size;
            break;
        case Step::Trailer:
            // Trailer fields are read and discarded until the blank line.
            if (!takeLine(line))
                return m_pending.size() > kMaxChunkLine + 1 ? fail() : m_state;
            if (line.size() > kMaxChunkLine)
                return fail();
            if (line.isEmpty()) {
                // Any bytes after the final blank line are dropped.
                m_state = State::Done;
                m_pending.clear();
                return m_state;
            }
            break;
        }
    }
}

std::optional<QByteArray> decodeChunked(const QByteArray &data, qint64 maxBody)
{
    // One-shot use: the whole chunked body must be in data, and incomplete or bad input gives
    // nullopt.
    TChunkedDecoder d(maxBody);
    if (d.feed(data) != TChunkedDecoder::State::Done)
        return std::nullopt;
    return d.body();
}

// ---------------------------------------------------------------------------
// Authorization

QString basicAuthorization(const QString &username, const QString &password)
{
    // Both parts are needed; an empty user name or password gives an empty string, and
    // buildRequest then sends no Authorization.
    if (username.isEmpty() || password.isEmpty())
        return {};
    return QStringLiteral("Basic ") +
           QString::fromLatin1((username + QLatin1Char(':') + password).toUtf8().toBase64());
}

QList<TDigestChallenge> parseDigestChallenges(const QString &headerValue)
{
    QList<TDigestChallenge> out;
    // Non-Digest challenges are skipped; unknown parameters are ignored, and a missing parameter
    // leaves its field at the default.
    for (const TRawChallenge &raw : splitChallenges(headerValue)) {
        if (raw.scheme.compare(QStringLiteral("Digest"), Qt::CaseInsensitive) != 0)
            continue;
        TDigestChallenge c;
        for (const auto &p : raw.params) {
            // Names arrive lowercased from splitChallenges, so exact comparisons suffice.
            if (p.first == u"realm") {
                c.realm = p.second;
            } else if (p.first == u"nonce") {
                c.nonce = p.second;
            } else if (p.first == u"opaque") {
                c.opaque = p.second;
                c.hasOpaque = true;
            } else if (p.first == u"algorithm") {
                c.algorithm = p.second;
            } else if (p.first == u"qop") {
                c.qop = p.second;
                c.hasQop = true;
            } else if (p.first == u"stale") {
                c.stale = p.second.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
            }
        }
        out.append(c);
    }
    return out;
}

std::optional<TDigestChallenge> parseDigestChallenge(const QString &headerValue)
{
    const QList<TDigestChallenge> all = parseDigestChallenges(headerValue);
    if (all.isEmpty())
        return std::nullopt;
    // Only the first Digest challenge is returned.
    return all.first();
}

std::optional<TDigestAlgorithm> digestAlgorithm(const TDigestChallenge &challenge)
{
    const QString a = challenge.algorithm.trimmed();
    // A missing algorithm means MD5; an unknown one gives nullopt, so callers pass that challenge
    // over.
    if (a.isEmpty() || a.compare(QStringLiteral("MD5"), Qt::CaseInsensitive) == 0)
        return TDigestAlgorithm::MD5;
    if (a.compare(QStringLiteral("MD5-sess"), Qt::CaseInsensitive) == 0)
        return TDigestAlgorithm::MD5Sess;
    if (a.compare(QStringLiteral("SHA-256"), Qt::CaseInsensitive) == 0)
        return TDigestAlgorithm::SHA256;
    if (a.compare(QStringLiteral("SHA-256-sess"), Qt::CaseInsensitive) == 0)
        return TDigestAlgorithm::SHA256Sess;
    return std::nullopt;
}

std::optional<QString> digestQop(const TDigestChallenge &challenge)
{
    // When no qop is offered, the result is an empty string, not nullopt, which selects the form
    // without nc and cnonce. auth is preferred over auth-int, and an offer of neither gives
    // nullopt.
    if (!challenge.hasQop)
        return QString();
    QStringList offered;
    for (const QString &q : challenge.qop.split(QLatin1Char(','), Qt::SkipEmptyParts))
        offered << q.trimmed().toLower();
    if (offered.contains(QStringLiteral("auth")))
        return QStringLiteral("auth");
    if (offered.contains(QStringLiteral("auth-int")))
        return QStringLiteral("auth-int");
    return std::nullopt;
}

std::optional<TDigestChallenge> chooseDigestChallenge(const TAnswerHead &head)
{
    // Across all WWW-Authenticate headers, the first usable SHA-256 challenge returns at once;
    // otherwise the first usable MD5 one is kept. Usable means a known algorithm, an acceptable
    // qop and a nonce.
    std::optional<TDigestChallenge> md5;
    for (const QString &value : head.values(QStringLiteral("WWW-Authenticate"))) {
        for (const TDigestChallenge &c : parseDigestChallenges(value)) {
            const auto algorithm = digestAlgorithm(c);
            if (!algorithm || !digestQop(c) || c.nonce.isEmpty())
                continue;
            if (*algorithm == TDigestAlgorithm::SHA256 ||
                *algorithm == TDigestAlgorithm::SHA256Sess)
                return c;
            if (!md5)
                md5 = c;
        }
    }
    return md5;
}

QString digestResponse(const TDigestChallenge &challenge, const TDigestInput &in)
{
    const auto algorithm = digestAlgorithm(challenge);
    const auto qop = digestQop(challenge);
    if (!algorithm || !qop)
        return {};
    const QChar colon = QLatin1Char(':');
    // HA1 is H(user:realm:password); the -sess variants hash it again with the nonce and cnonce.
    QString ha1 = hashHex(in.username + colon + challenge.realm + colon + in.password, *algorithm);
    if (*algorithm == TDigestAlgorithm::MD5Sess || *algorithm == TDigestAlgorithm::SHA256Sess)
        ha1 = hashHex(ha1 + colon + challenge.nonce + colon + in.cnonce, *algorithm);
    QString a2 = in.method + colon + in.uri;
    // auth-int appends the body's hash to A2, as in "POST:/x:" followed by H(body).
    if (*qop == u"auth-int")
        a2 += colon + bodyHashHex(in.body, *algorithm);
    const QString ha2 = hashHex(a2, *algorithm);
    // With an empty qop the response is H(HA1:nonce:HA2); otherwise nc, cnonce and qop are joined
    // in between.
    if (qop->isEmpty())
        return hashHex(ha1 + colon + challenge.nonce + colon + ha2, *algorithm);
    return hashHex(ha1 + colon + challenge.nonce + colon + in.nc + colon + in.cnonce + colon +
                       *qop + colon + ha2,
                   *algorithm);
}

QString digestAuthorization(const TDigestChallenge &challenge, const TDigestInput &in)
{
    const auto algorithm = digestAlgorithm(challenge);
    const auto qop = digestQop(challenge);
    if (!algorithm || !qop || challenge.nonce.isEmpty())
        return {};
    // Nothing that would end the header line may reach it.
    for (const QString *field : {&in.username, &in.uri, &in.cnonce, &in.nc, &challenge.realm,
                                 &challenge.nonce, &challenge.opaque, &challenge.algorithm}) {
        if (hasControl(*field))
            return {};
    }
    // With a qop, nc and cnonce must be present, since both enter the response.
    if (!qop->isEmpty() && (in.cnonce.isEmpty() || in.nc.isEmpty()))
        return {};
    const QString response = digestResponse(challenge, in);
    QStringList items;
    items << QStringLiteral("username=") + quoted(in.username)
          << QStringLiteral("realm=") + quoted(challenge.realm)
          << QStringLiteral("nonce=") + quoted(challenge.nonce)
          << QStringLiteral("uri=") + quoted(in.uri);
    if (!qop->isEmpty()) {
        // qop and nc are written unquoted; the other values are quoted.
        items << QStringLiteral("qop=") + *qop << QStringLiteral("nc=") + in.nc
              << QStringLiteral("cnonce=") + quoted(in.cnonce);
    }
    items << QStringLiteral("response=") + quoted(response);
    if (challenge.hasOpaque)
        items << QStringLiteral("opaque=") + quoted(challenge.opaque);
    if (!challenge.algorithm.isEmpty())
        items << QStringLiteral("algorithm=") + challenge.algorithm.trimmed();
    return QStringLiteral("Digest ") + items.join(QStringLiteral(", "));
}

QString newCnonce()
{
    const quint32 r = QRandomGenerator::system()->generate();
    // 32 random bits as 8 uppercase hex digits, zero-padded.
    return QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0')).toUpper();
}

// ---------------------------------------------------------------------------
// Redirects

bool isRedirectStatus(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::optional<QString> resolveRedirect(const QString &currentUrl, const QString &location)
{
    const QString loc = location.trimmed();
    // Control characters in Location are refused before any parsing.
    if (loc.isEmpty() || hasControl(loc))
        return std::nullopt;
    const TUrlParts base = parseUrl(currentUrl);
    if (!base.valid)
        return std::nullopt;
    const QUrl resolved =
        QUrl(urlOf(base), QUrl::TolerantMode).resolved(QUrl(loc, QUrl::TolerantMode));
    if (!resolved.isValid())
        return std::nullopt;
    const QString scheme = resolved.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // Fragment and user info are dropped, and the result must pass parseUrl again.
    const QString text =
        resolved.toString(QUrl::FullyEncoded | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    if (!parseUrl(text).valid)
        return std::nullopt;
    return text;
}

bool redirectAllowed(const TUrlParts &from, const TUrlParts &to)
{
    // The target must be valid, and a redirect may not go from https down to http; http to https
    // is allowed.
    return to.valid && (!from.https || to.https);
}

} // namespace kavro::http

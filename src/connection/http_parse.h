#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The plain HTTP/1.1 of the HTTP calls, as pure functions: URL splitting,
// request bytes, the answer head, body framing, chunked decoding, Basic and
// Digest authorization, and redirect resolution.
namespace kavro::http {

inline constexpr qsizetype kMaxHeadSize = 64 * 1024;
inline constexpr int kMaxChunkLine = 4096;

// ---------------------------------------------------------------------------
// URLs

// A URL split the way a call uses it. TLS follows the scheme: "https" uses
// it, "http" or no scheme do not; any other scheme makes the URL invalid.
struct TUrlParts
{
    bool valid = false;
    bool https = false;
    QString host; // IPv6 literals without their brackets
    quint16 port = 80;
    QString path = QStringLiteral("/"); // path and query, never empty
};

TUrlParts parseUrl(const QString &url);
quint16 defaultPort(bool https);
// "https://host:port" in lower case; two URLs share an origin when these match.
QString originOf(const TUrlParts &url);
bool sameOrigin(const TUrlParts &a, const TUrlParts &b);
// The Host header: the host, with ":port" when the port is not the scheme's default.
QString hostHeader(const TUrlParts &url);
QString urlOf(const TUrlParts &url);

// ---------------------------------------------------------------------------
// Request

struct TRequestSpec
{
    QString method; // empty: "POST" with a body, "GET" without
    QString path;   // request target
    QString host;   // value of the Host header
    QByteArray body;
    QString authorization; // value of the Authorization header; empty for none
};

QString effectiveMethod(const QString &method, bool hasBody);
// A method is one token of upper-case letters, digits, "-" or "_".
bool isValidMethod(const QString &method);
QByteArray buildRequest(const TRequestSpec &request);

// ---------------------------------------------------------------------------
// Answer head

struct TAnswerHead
{
    QString statusLine;
    bool isHttp = false;                    // the status line begins with "HTTP/1"
    int httpCode = 0;                       // 0 when the status line holds no three-digit code
    QList<QPair<QString, QString>> headers; // name and trimmed value, in order

    // First value of a header (name compared without case); empty when absent.
    QString value(const QString &name) const;
    QStringList values(const QString &name) const;
    bool has(const QString &name) const;
};

struct TParsedHead
{
    enum class State
    {
        NeedMore, // no empty line yet
        Complete,
        Invalid // the head grew past its limit without ending
    };
    State state = State::NeedMore;
    TAnswerHead head;
    qsizetype size = 0; // bytes of the head, including its empty line
};

// Parses the head at the start of data. Line ends may be CR LF or LF.
TParsedHead parseAnswerHead(const QByteArray &data, qsizetype maxHead = kMaxHeadSize);

// "text/plain; charset=utf-8" gives "text/plain".
QString mediaType(const QString &contentType);
// Decodes a text body by the charset parameter (UTF-8 unless Latin-1 is named).
QString decodeText(const QByteArray &body, const QString &contentType);

struct TBodyPlan
{
    enum class Framing
    {
        None,       // no body follows
        Length,     // exactly length bytes
        Chunked,    // chunked transfer coding
        UntilClose, // everything up to the end of the connection
        Invalid     // conflicting or malformed length
    };
    Framing framing = Framing::None;
    qint64 length = 0;
};
TBodyPlan bodyPlan(const TAnswerHead &head, const QString &method);

// Decodes a chunked body as it arrives. Chunk extensions and trailers are
// read and dropped.
class TChunkedDecoder
{
public:
    enum class State
    {
        NeedMore,
        Done,
        Error
    };

    explicit TChunkedDecoder(qint64 maxBody) : m_maxBody(maxBody) {}

    // Consumes bytes; bytes after the end of the body are ignored.
    State feed(const QByteArray &bytes);
    State state() const { return m_state; }
    const QByteArray &body() const { return m_body; }

private:
    enum class Step
    {
        Size,
        Data,
        DataEnd,
        Trailer
    };
    bool takeLine(QByteArray &line);
    State fail();

    qint64 m_maxBody;
    State m_state = State::NeedMore;
    Step m_step = Step::Size;
    QByteArray m_pending;
    QByteArray m_body;
    qint64 m_left = 0;
};

// A whole chunked body, or nullopt when it is cut or malformed.
std::optional<QByteArray> decodeChunked(const QByteArray &data, qint64 maxBody);

// ---------------------------------------------------------------------------
// Authorization

// "Basic " and the Base64 of user name ":" password; empty unless both are set.
QString basicAuthorization(const QString &username, const QString &password);

struct TDigestChallenge
{
    QString realm;
    QString nonce;
    QString opaque;
    QString algorithm; // as the server wrote it; empty when absent
    QString qop;       // the offered list as written; empty when absent
    bool hasQop = false;
    bool hasOpaque = false;
    bool stale = false;
};

// Every Digest challenge in a WWW-Authenticate value (which may also hold
// challenges of other schemes).
QList<TDigestChallenge> parseDigestChallenges(const QString &headerValue);
// The first Digest challenge of the value.
std::optional<TDigestChallenge> parseDigestChallenge(const QString &headerValue);
// The challenge a client answers: among every WWW-Authenticate header, the
// first usable one, SHA-256 before MD5.
std::optional<TDigestChallenge> chooseDigestChallenge(const TAnswerHead &head);

enum class TDigestAlgorithm
{
    MD5,
    MD5Sess,
    SHA256,
    SHA256Sess
};
std::optional<TDigestAlgorithm> digestAlgorithm(const TDigestChallenge &challenge);
// "auth" when offered, else "auth-int" when offered, else empty (no qop);
// nullopt when a qop list offers neither.
std::optional<QString> digestQop(const TDigestChallenge &challenge);

struct TDigestInput
{
    QString username;
    QString password;
    QString method;
    QString uri;
    QByteArray body; // for "auth-int"
    QString cnonce;
    QString nc = QStringLiteral("00000001");
};

// Response digest of RFC 7616 for the chosen algorithm and qop.
QString digestResponse(const TDigestChallenge &challenge, const TDigestInput &input);
// The Authorization value "Digest username=…"; empty when the challenge asks
// for something unsupported or a field cannot be written.
QString digestAuthorization(const TDigestChallenge &challenge, const TDigestInput &input);
// Eight upper-case hexadecimal digits from the system's random source.
QString newCnonce();

// ---------------------------------------------------------------------------
// Redirects

// 301, 302, 303, 307 and 308.
bool isRedirectStatus(int code);
// Resolves a Location value against the URL it answered; nullopt when it is
// empty or leads to a scheme other than http or https.
std::optional<QString> resolveRedirect(const QString &currentUrl, const QString &location);
// A redirect never leaves TLS for plain HTTP.
bool redirectAllowed(const TUrlParts &from, const TUrlParts &to);

} // namespace kavro::http

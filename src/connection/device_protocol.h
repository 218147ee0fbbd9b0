#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The device's wire formats, as pure functions: request framing, the answer
// header, the persistent set-up line, the persistent stream, the relay
// identification block and the certificate validation code.
namespace kavro::proto {

// One request as written on the wire.
struct TRequestFrame
{
    QString command; // "/iphone/status"
    qint32 version = 0;
    qint32 subversion = -1;             // 1 or more adds "-" and the sub-version
    std::optional<QStringList> options; // nullopt: one empty body line
    QString username;
    QString password;
    QString sharedKey;
    QString appToken; // "GETNEW" when empty
};

// Body length in UTF-16 code units, each line counted with its CR LF.
int requestContentLength(const TRequestFrame &frame);
QByteArray frameRequest(const TRequestFrame &frame);
// Framed text fields cannot add lines: CR and LF are removed from the user
// name, password, shared key and app token.
QString oneLine(const QString &text);

// Status code of an answer's first line ("HTTP/1.1 200 OK"); stray text
// before "HTTP" is dropped. 0 when there is no number.
int statusCodeOfLine(const QString &line);
bool isAcceptedServerLine(const QString &line);

struct THeaderFields
{
    bool hasAppToken = false;
    QString appToken;
    QString contentType;
    qint64 contentLength = 0;
};
// Folds one header line ("Content-Length: 12") into the fields.
void applyHeaderLine(const QString &line, THeaderFields &fields);

// "Persistant OK 2007001": the firmware version (2005000 when no number), or
// nullopt when the set-up was refused.
std::optional<qint32> parsePersistentSetupLine(const QString &line);
inline constexpr qint32 kDefaultFirmwareVersion = 2005000;

// Events of the persistent stream, in arrival order.
struct TStreamEvent
{
    enum class Kind
    {
        Status,
        Answer,
        Ready
    };
    Kind kind;
    QString text; // status text without its "#", or the whole answer block
    // Ready only: the readiness word came right after a status block, which
    // made the connection ready already.
    bool afterStatus = false;
};

// Splits the bytes of a persistent connection into status blocks ("#…"),
// answer blocks (both ended by "§ENDRESULT§") and readiness ("NEXTCOMMAND").
// Markers split across reads, even inside the two-byte "§", are found.
class TPersistentStreamSplitter
{
public:
    static constexpr qsizetype kMaxPending = 32 * 1024 * 1024;

    void feed(const QByteArray &bytes);
    // The next complete event, or nullopt until more bytes arrive. Without an
    // answer expected, text that begins neither a status block, a block ended
    // by the marker nor the readiness word is a stray reply to a poll: it is
    // dropped through its line end (or up to a following "#"), and so is a
    // block ended by the marker that is not a status block.
    std::optional<TStreamEvent> next(bool answerExpected);
    // Every complete event, as if an answer were always expected.
    std::vector<TStreamEvent> takeEvents();
    // A status block has begun and not ended yet.
    bool inStatusBlock() const;
    // Bytes not yet taken as events; past kMaxPending the stream is unusable.
    qsizetype pendingSize() const { return m_buffer.size() - m_pos; }
    bool overflowed() const { return pendingSize() > kMaxPending; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;     // start of what is not taken yet
    qsizetype m_scanned = 0; // bytes after m_pos already searched for the marker
    bool m_lastWasStatus = false;
};

// An answer block of the persistent connection.
struct TPersistentAnswer
{
    bool hasStatus = false; // a status code stood in a usable status line
    qint32 statusCode = 0;
    bool hasBody = false; // a blank line separated header and body
    QString body;
    bool simuPlayback = false;
};
TPersistentAnswer parsePersistentAnswer(const QString &block);

// The 244-byte block sent to the relay before TLS. target is "host port"
// (the device itself is "127.0.0.1 2199"); empty on a bad hash or a target
// that does not fit.
QByteArray buildRelayBlock(const QString &hash, qint32 devId, qint64 cliId,
                           const QString &target = QStringLiteral("127.0.0.1 2199"));
inline constexpr int kRelayBlockSize = 244;
inline constexpr int kRelayTargetMaxChars = 99; // 44 + 2 * 99 + 1 <= 244

// Validation code of a device certificate fingerprint (64 hex digits): the
// number the device's web interface shows its owner. -1 for a bad input.
qint32 validationCode(const QString &fingerprintHex);

} // namespace kavro::proto

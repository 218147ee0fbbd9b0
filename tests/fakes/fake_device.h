#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Ends of blocks on a persistent connection, UTF-8 ("§" is C2 A7): a status
// block ends with kFakeEndResult; the set-up reply and every answer end with
// kFakeEndAndNext, which also tells the client to send its next command.
inline constexpr const char kFakeEndResult[] = "\xC2\xA7"
                                               "ENDRESULT"
                                               "\xC2\xA7";
inline constexpr const char kFakeEndAndNext[] = "\xC2\xA7"
                                                "ENDRESULT"
                                                "\xC2\xA7"
                                                "\xC2\xA7"
                                                "NEXTCOMMAND";

// One scripted answer of the fake device. Written as
//   strayPrefix, statusLine CR LF, serverLine CR LF (left out when empty),
//   "Content-Type: " contentType CR LF (left out when empty),
//   "AppToken: " newAppToken CR LF (when set),
//   "SimuStatus: Playback" CR LF (when simuPlayback),
//   each of extraHeaders CR LF,
//   "Content-Length: " n CR LF, CR LF, body
// and on a persistent connection followed by trailer. n is the body size in
// bytes unless contentLength is 0 or more.
struct FakeAnswer
{
    enum class Kind
    {
        Reply,
        NoAnswer,        // say nothing and keep the connection open
        CloseImmediately // close the connection without a word
    };

    Kind kind = Kind::Reply;
    QByteArray strayPrefix;
    QByteArray statusLine = "HTTP/1.1 200 OK";
    QByteArray serverLine = "Server: kavro/1.0";
    QByteArray contentType = "text/plain";
    QString newAppToken;
    bool simuPlayback = false;
    QList<QByteArray> extraHeaders;
    QByteArray body = "OK";
    int contentLength = -1;
    int delayMs = 0;
    QByteArray trailer = kFakeEndAndNext;

    // Text body (UTF-8) with the given status.
    static FakeAnswer text(const QString &body, int code = 200, const QByteArray &reason = "OK");
    static FakeAnswer binary(const QByteArray &body, const QByteArray &contentType);
    static FakeAnswer noAnswer();
    static FakeAnswer closeImmediately();
    QByteArray encode(bool persistent) const;
};

// One request as the fake device read it.
struct FakeRequest
{
    int sequence = 0;        // order of arrival at this device, from 1
    int connection = 0;      // number of the connection it came on, from 1
    bool persistent = false; // came on a connection after "setPC"
    QString requestLine;     // "POST <path>"
    QString path;
    QStringList headerLines; // the lines between the request line and the empty line
    int declaredLength = -1; // the client's Content-Length; -1 when absent
    int countedLength = 0;   // UTF-16 code units of the body lines plus 2 per line end
    QStringList bodyLines;
    QByteArray raw; // every byte of the request as received
    // The declared length did not end on a line end of the body, or lines
    // followed that it did not cover.
    bool lengthMismatch = false;

    // Value of the header "name: value" (name compared without case).
    QString header(const QString &name) const;
    // Value of the first body line "key=value".
    QString bodyValue(const QString &key) const;
    // The body lines after username, password, sk and version.
    QStringList optionLines() const;
};

// The device's side of the protocol over TLS on 127.0.0.1, ephemeral port,
// in a thread of its own. Every public method is thread-safe; settings apply
// from the next thing the device does.
//
// A connection carries one request whose answer is followed by closing the
// connection, except after "setPC": then the device replies
// "Persistant OK <firmware>" CR LF and "§ENDRESULT§§NEXTCOMMAND" (the first
// readiness, which starts the client's loop), and the connection carries
// polls and further requests:
// - a poll (a "*" line) is answered with "#", the pending status text (lines
//   joined with CR LF, empty when nothing changed) and "§ENDRESULT§", with
//   nothing after it: a status block carries no "NEXTCOMMAND", the client is
//   ready again when the block ends;
// - a request is answered with its answer block (status line, "Server:"
//   line, headers, blank line, body) and "§ENDRESULT§§NEXTCOMMAND".
// The setters below change this per test.
class FakeDevice
{
public:
    FakeDevice();
    ~FakeDevice();
    Q_DISABLE_COPY_MOVE(FakeDevice)

    // Listens on 127.0.0.1 with a port of the system's choice; returns once
    // listening (false when that failed).
    bool start();
    // Closes every connection and the listener; waits until the thread ended.
    void stop();
    bool isRunning() const;
    quint16 port() const;

    // Server certificate for later handshakes; default
    // TestPki::deviceCert("KV-TEST-0001"). TLS 1.2 or later.
    void setCertificate(const QSslCertificate &cert, const QSslKey &key);
    QSslCertificate certificate() const;

    // Answer for a command path, used until replaced.
    void setAnswer(const QString &path, const FakeAnswer &answer);
    // Answer used once for the next request on path, before setAnswer's.
    void queueAnswer(const QString &path, const FakeAnswer &answer);
    // Answer for paths without one of their own (default: status 200, "OK").
    void setDefaultAnswer(const FakeAnswer &answer);
    void clearAnswers();

    // Firmware text in "Persistant OK <firmware>" (default "2007001").
    void setFirmware(const QString &firmware);
    // Replaces the whole reply line to "setPC" (CR LF included), e.g.
    // "Refused\r\n"; empty restores "Persistant OK <firmware>\r\n". A reply
    // that does not begin with "Persistant OK" leaves the connection open but
    // not persistent, without a trailer.
    void setPersistentReply(const QByteArray &line);
    // After "setPC" send only the "Persistant OK" line, no trailer.
    void setNoReadiness(bool on);

    // Status text for the next poll; texts pushed before one poll are joined
    // with CR LF. Pending text goes to the first persistent connection that
    // polls.
    void pushStatus(const QString &text);
    // Before the next answer on a persistent connection, send an extra
    // status block "#<text>§ENDRESULT§" (once; with setNextCommandAfterStatus
    // it ends in "§ENDRESULT§§NEXTCOMMAND" like every status block).
    void setUnsolicitedStatusBeforeAnswer(const QString &text);
    // Write every reply in chunks of 1 to 3 bytes with a pause of pauseMs
    // between them; every multi-byte character is split after its first byte.
    void setSplitWrites(bool on, int pauseMs = 2);
    // Answer polls this late. The status text is taken when the reply goes
    // out, so text pushed meanwhile travels with it, and the choices below
    // between a status block, silence and the odd line are made then too.
    void setPollReplyDelay(int ms);
    // Status blocks (poll replies and the unsolicited block) end with
    // "§ENDRESULT§§NEXTCOMMAND" instead of "§ENDRESULT§" (default off).
    void setNextCommandAfterStatus(bool on);
    // A poll while no status text is pending gets no reply at all (default
    // off); text pushed afterwards waits for the next poll, which is
    // answered as usual. A pushed empty text counts as pending.
    void setQuietIdlePolls(bool on);
    // A poll while no status text is pending is answered with line as it is
    // (CR LF included when wanted, e.g. "OK\r\n"), neither "#" nor
    // "§ENDRESULT§" added; polls with pending text are answered as usual.
    // Empty turns it off (default). Takes precedence over setQuietIdlePolls.
    void setOddPollReply(const QByteArray &line);
    // Measurements: called on the device's thread right after a status block
    // has been handed to the network (not with split writes).
    void setStatusWrittenHook(std::function<void()> hook);
    // Abort every open client connection (the device goes away).
    void dropConnections();

    QList<FakeRequest> requests() const;
    FakeRequest lastRequest() const;
    QStringList paths() const;
    void clearRequests();
    // These wait while running the caller's event loop.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    bool waitForPolls(int count, int timeoutMs = 5000) const;
    bool waitForConnections(int count, int timeoutMs = 5000) const;
    bool waitForOpenConnections(int count, int timeoutMs = 5000) const;

    int pollCount() const;
    int connectionCount() const;     // TCP connections accepted
    int handshakeCount() const;      // TLS handshakes completed
    int openConnectionCount() const; // connections past the handshake still open
    int persistentCount() const;     // connections that became persistent

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};

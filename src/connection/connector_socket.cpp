/*
 * Drives one blocking TLS connection on its worker thread. ConnectSSL handshakes with the device
 * directly. ConnectRLX first opens plain TCP to a relay, sends the relay block and waits for "OK",
 * then starts TLS on that same socket. Either can go on to persistentSetup for a persistent
 * session. Every blocking step goes through waitUntil, which spins a private event loop with a 10
 * ms tick so that stop, Closing and wake from other threads are noticed. Trust is settled in
 * onSslErrors through verifyPeer. Failures set ErrorNr and tear down through xDisconnect, which
 * resets the fields but keeps that number.
 */
#include "connector_socket.h"

#include "app_config.h"
#include "log.h"
#include "thread_handoff.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

TkavroConnectorSocket::TkavroConnectorSocket() : m_loop(std::make_unique<QEventLoop>())
{
    InitComponent();
}

TkavroConnectorSocket::~TkavroConnectorSocket()
{
    // abort drops the link at once, without flushing bytes that are still unsent.
    if (m_socket)
        m_socket->abort();
}

void TkavroConnectorSocket::InitComponent()
{
    Host.clear();
    Port = 2199;
    firmwareversion = kavro::proto::kDefaultFirmwareVersion;
    Username.clear();
    Password.clear();
    SharedKey.clear();
    ContentType.clear();
    Persistant = false;
    FConnectedX = false;
    // stop stays set until ConnectSSL, ConnectRLX or POST clears it. xDisconnect relies on this
    // reset, so AppToken, hash, CertStr and the relay identity survive it, while Host, Port and
    // the credentials do not.
    stop = true;
}

bool TkavroConnectorSocket::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TkavroConnectorSocket::wake()
{
    // The flag is set before the wake, so that the waitForData condition already sees it when the
    // loop returns.
    m_woken = true;
    kavro::handoff::wake(thread());
}

bool TkavroConnectorSocket::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // If the condition already holds, it returns at once without starting a timer or entering the
    // loop.
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop now and then, so a stop from another thread is seen.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        // A negative timeout means no time limit. A stop or Closing ends the wait with false even
        // if the condition was about to hold.
        if (stopped() || (timeoutMs >= 0 && clock.elapsed() >= timeoutMs))
            return false;
        // WaitForMoreEvents blocks until some event arrives, and the 10 ms tick puts an upper
        // bound on that wait.
        m_loop->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool TkavroConnectorSocket::waitForData(int ms, const std::function<bool()> &alsoDone)
{
    if (!isOpen())
        return false;
    // Cleared first, so that a wake that came before this call does not end the new wait at once.
    m_woken = false;
    waitUntil(
        [&] {
            return m_socket->bytesAvailable() > 0 || !isOpen() || m_woken.load() ||
                   (alsoDone && alsoDone());
        },
        ms);
    // The result says whether the connection is still usable, not whether data came. A timeout on
    // an open link returns true.
    return isOpen() && !stopped();
}

void TkavroConnectorSocket::failAndClose(int error)
{
    // xDisconnect resets the fields but restores ErrorNr, so the code set here is what callers see
    // afterwards.
    ErrorNr = error;
    xDisconnect();
}

void TkavroConnectorSocket::onSslErrors()
{
    TPeerCheck check;
    check.deviceCaIssuer = TkavroConfig::deviceCaIssuer();
    check.relayPin = TkavroConfig::relayCertPin();
    check.pinned = CertStr;
    check.manMVC = manMVC;
    m_verdict = kavro::verifyPeer(m_socket->peerCertificate(), check);
    m_peerChecked = true;
    // Account updates go out only when the verdict identifies the device. ValidationCode is always
    // sent then, and NeedNewPin and AdoptCertificate only when flagged.
    if (m_verdict.isDevice && onAccountUpdate) {
        if (m_verdict.needNewPin)
            onAccountUpdate({TAccountUpdate::Kind::NeedNewPin, {}, -1});
        if (m_verdict.adopt)
            onAccountUpdate({TAccountUpdate::Kind::AdoptCertificate, m_verdict.fingerprint, -1});
        onAccountUpdate({TAccountUpdate::Kind::ValidationCode, {}, m_verdict.mvc});
    }
    // Without this call the handshake fails on the errors, because no CA is trusted.
    if (m_verdict.accept)
        m_socket->ignoreSslErrors();
}

bool TkavroConnectorSocket::openTls(bool relay)
{
    m_peerChecked = false;
    m_verdict = {};
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    // Trust comes from the pins alone: with no CA every certificate raises
    // errors, and onSslErrors decides.
    conf.setCaCertificates({});
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(conf);
    // A direct connection runs the check inside the handshake on the worker thread, before the
    // socket decides whether to go on.
    connect(m_socket.get(), &QSslSocket::sslErrors, this, &TkavroConnectorSocket::onSslErrors,
            Qt::DirectConnection);
    // On a relay the TCP link is already up, so TLS starts on it. Otherwise connecting and the
    // handshake happen together.
    if (relay)
        m_socket->startClientEncryption();
    else
        m_socket->connectToHostEncrypted(Host, Port, QIODevice::ReadWrite,
                                         QAbstractSocket::IPv4Protocol);
    fconnecting = true;
    // The budget is connect plus read timeout, 2500 + 20000 = 22500 ms by default. Ending
    // unconnected stops the wait early.
    const bool encrypted = waitUntil(
                               [this] {
                                   return m_socket->isEncrypted() ||
                                          m_socket->state() == QAbstractSocket::UnconnectedState;
                               },
                               connectTimeoutMs + readTimeoutMs) &&
                           m_socket->isEncrypted();
    fconnecting = false;
    if (encrypted && !m_peerChecked)
        onSslErrors(); // the pin decides even when the chain raised no error
    if (!encrypted || !m_verdict.accept) {
        // sslfail marks only a peer that was checked and rejected, not a timeout or a refused
        // connection.
        sslfail = m_peerChecked && !m_verdict.accept;
        return false;
    }
    return true;
}

bool TkavroConnectorSocket::ConnectSSL()
{
    if (trace)
        trace(QStringLiteral("*** B * ConnectSSL"));
    if (Closing)
        return false;
    sslfail = false;
    ErrorNr = 0;
    stop = false;
    // Each connect makes a fresh socket, so the sslErrors connection made in openTls is never
    // doubled.
    m_socket = std::make_unique<QSslSocket>();
    if (!openTls(false)) {
        failAndClose(101);
        return false;
    }
    FConnectedX = true;
    return true;
}

bool TkavroConnectorSocket::ConnectPersistant()
{
    // persistentSetup runs only after TLS succeeded.
    return ConnectSSL() && persistentSetup();
}

bool TkavroConnectorSocket::ConnectRLX(const QString &ihash, bool persistant)
{
    if (Closing)
        return false;
    sslfail = false;
    ErrorNr = 0;
    stop = false;
    hash = ihash;
    m_socket = std::make_unique<QSslSocket>();
    m_socket->connectToHost(Host, Port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    // The wait ends as soon as the TCP connect succeeds or fails, within connectTimeoutMs.
    if (!waitUntil(
            [this] {
                return m_socket->state() == QAbstractSocket::ConnectedState ||
                       m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            connectTimeoutMs) ||
        m_socket->state() != QAbstractSocket::ConnectedState) {
        failAndClose(101);
        return false;
    }
    if (!RLXBeforeConnect()) {
        // The relay step's own ErrorNr (-2 or 1000+n) is kept, rather than being replaced by 101.
        const int error = ErrorNr;
        xDisconnect();
        ErrorNr = error;
        return false;
    }
    if (!openTls(true)) {
        failAndClose(101);
        return false;
    }
    FConnectedX = true;
    // A single-request relay connection is done once TLS is up.
    return !persistant || persistentSetup();
}

bool TkavroConnectorSocket::RLXBeforeConnect()
{
    const QByteArray block = kavro::proto::buildRelayBlock(hash, RLXdevID, cliID);
    // An empty block means the hash was not 64 hex characters or was otherwise unusable, so
    // nothing is sent.
    if (block.isEmpty()) {
        ErrorNr = -2;
        return false;
    }
    // Each round writes the block and reads a 2-byte reply. "WA" plus two more bytes means wait:
    // pause 15 ms and resend, for up to 30 rounds. "OK" means go on.
    for (int round = 0; round < kRelayWaitRounds; ++round) {
        QByteArray reply;
        if (!writeAll(block) || !readExactly(2, reply)) {
            // After a deliberate stop, ErrorNr is left alone, so a close is not reported as a
            // relay failure.
            if (!stopped()) {
                kavro::Log(QStringLiteral("kavroConnectorSocket Error raised, with message : ") +
                           (m_socket ? m_socket->errorString() : QStringLiteral("closed")));
                ErrorNr = -2;
            }
            return false;
        }
        if (reply == "WA") {
            QByteArray filler;
            if (!readExactly(2, filler))
                return false;
            QThread::msleep(15);
            continue;
        }
        kavro::Log(QStringLiteral("recv: ") + QString::fromLatin1(reply));
        if (reply == "OK")
            return true;
        if (reply == "EC") {
            QByteArray digits;
            bool ok = readExactly(3, digits);
            const int n = ok ? digits.toInt(&ok) : 0;
            // Three digits follow "EC"; "EC" then "042" gives 1000 + 42 = 1042. Unreadable digits
            // give -2.
            ErrorNr = ok ? kRelayErrorBase + n : -2;
            return false;
        }
        ErrorNr = -2;
        return false;
    }
    // The relay kept the client waiting too long.
    ErrorNr = -2;
    return false;
}

bool TkavroConnectorSocket::persistentSetup()
{
    // Persistant is set before POST, so POST returns right after writing and the set-up reply line
    // is read below.
    Persistant = true;
    if (!POST(QStringLiteral("setPC"), 2, -1, std::nullopt))
        return false;
    QString line;
    if (!readLine(line)) {
        failAndClose(106);
        return false;
    }
    // The line must start with "Persistant OK". It may carry the firmware version, which replaces
    // the default.
    const auto fw = kavro::proto::parsePersistentSetupLine(line);
    if (!fw) {
        failAndClose(106);
        return false;
    }
    firmwareversion = *fw;
    return true;
}

bool TkavroConnectorSocket::writeAll(const QByteArray &bytes)
{
    if (!isOpen() || stopped())
        return false;
    // A short write counts as failure.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    // Most writes leave at once; only a full send buffer needs the loop.
    m_socket->flush();
    // It waits until the send buffer has drained or the link closes, and fails if the link closed.
    return waitUntil([this] { return m_socket->bytesToWrite() == 0 || !isOpen(); },
                     readTimeoutMs) &&
           isOpen();
}

bool TkavroConnectorSocket::writeln(const QString &S)
{
    return writeAll((S + QStringLiteral("\r\n")).toUtf8());
}

bool TkavroConnectorSocket::readLine(QString &line)
{
    constexpr qint64 kMaxLine = 64 * 1024;
    // The wait also ends when more than 64 KiB is buffered with no newline. canReadLine then fails
    // the read instead of waiting for the full timeout.
    if (!waitUntil(
            [this] {
                return !isOpen() || m_socket->canReadLine() ||
                       m_socket->bytesAvailable() > kMaxLine;
            },
            readTimeoutMs) ||
        !m_socket->canReadLine())
        return false;
    line = QString::fromUtf8(m_socket->readLine(kMaxLine));
    // Every trailing CR and LF is stripped. Readline keeps the last line read.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    Readline = line;
    return true;
}

bool TkavroConnectorSocket::readExactly(qint64 n, QByteArray &out)
{
    if (!m_socket)
        return false;
    // On a timeout or a close with fewer than n bytes buffered, nothing is consumed.
    if (!waitUntil([this, n] { return m_socket->bytesAvailable() >= n || !isOpen(); },
                   readTimeoutMs) ||
        m_socket->bytesAvailable() < n)
        return false;
    out = m_socket->read(n);
    return true;
}

bool TkavroConnectorSocket::POST(const QString &Command, int RequestVersion, int RequestSubVersion,
                                 const std::optional<QStringList> &optionStrings)
{
    if (Closing)
        return false;
    stop = false;
    kavro::proto::TRequestFrame frame;
    frame.command = Command;
    frame.version = RequestVersion;
    frame.subversion = RequestSubVersion;
    frame.options = optionStrings;
    frame.username = Username;
    frame.password = Password;
    frame.sharedKey = SharedKey;
    frame.appToken = AppToken;
    if (!writeAll(kavro::proto::frameRequest(frame))) {
        failAndClose(102);
        return false;
    }
    // In a persistent session the answer is not read here; only the write is done.
    if (Persistant)
        return true;

    if (!waitUntil([this] { return m_socket->bytesAvailable() > 0 || !isOpen(); }, readTimeoutMs) ||
        m_socket->bytesAvailable() == 0) {
        // If stop was set while waiting, the call counts as done, not as failed.
        if (stop)
            return true;
        failAndClose(103);
        return false;
    }
    ErrorNr = 1;
    QString line;
    if (!readLine(line)) {
        failAndClose(104);
        return false;
    }
    StatusCode = kavro::proto::statusCodeOfLine(line);
    // Anything outside 200–299 closes with 110 before the headers are read.
    if (StatusCode < 200 || StatusCode > 299) {
        failAndClose(110);
        return false;
    }
    if (!readLine(line) || !kavro::proto::isAcceptedServerLine(line)) {
        failAndClose(105);
        return false;
    }
    kavro::proto::THeaderFields fields;
    for (;;) {
        if (!readLine(line)) {
            failAndClose(104);
            return false;
        }
        // An empty or one-character line ends the headers.
        if (line.size() <= 1)
            break;
        kavro::proto::applyHeaderLine(line, fields);
    }
    ContentType = fields.contentType;
    ContentLength = fields.contentLength;
    // Only a new, non-empty token that differs from the current one is stored and reported.
    if (fields.hasAppToken && !fields.appToken.isEmpty() && fields.appToken != AppToken) {
        AppToken = fields.appToken;
        if (onAccountUpdate)
            onAccountUpdate({TAccountUpdate::Kind::AppToken, fields.appToken, -1});
    }
    return true;
}

QByteArray TkavroConnectorSocket::readAvailable()
{
    if (!m_socket || Closing)
        return {};
    // What a wait already took in needs no further round of the loop.
    if (m_socket->bytesAvailable() == 0)
        m_loop->processEvents(QEventLoop::AllEvents);
    return m_socket->readAll();
}

QString TkavroConnectorSocket::readBufferUTF8()
{
    return QString::fromUtf8(readAvailable());
}

QByteArray TkavroConnectorSocket::readBuffer()
{
    QByteArray body;
    // Without a positive Content-Length the body is empty and nothing is read.
    if (ContentLength <= 0 || Closing)
        return body;
    // A body over kMaxBody (64 MiB) or one cut short closes the connection with 104.
    if (ContentLength > kMaxBody || !readExactly(ContentLength, body)) {
        failAndClose(104);
        return {};
    }
    return body;
}

QString TkavroConnectorSocket::readCompleteBufferUTF8()
{
    return QString::fromUtf8(readBuffer());
}

void TkavroConnectorSocket::xDisconnect()
{
    // stop is set first, so that any wait still running on this socket ends false.
    stop = true;
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    const int error = ErrorNr;
    InitComponent();
    ErrorNr = error;
}

void TkavroConnectorSocket::CloseCon()
{
    // Only atomics and the wake are touched, never the socket. The worker's current wait returns
    // false within a tick, and the worker aborts the socket itself.
    Closing = true;
    stop = true;
    wake();
}

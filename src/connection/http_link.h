#pragma once

#include "con_thread.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace kavro::http {
// The system's certificate authorities, read once.
const QList<QSslCertificate> &systemAuthorities();
} // namespace kavro::http

// One TCP connection of a worker, optionally with TLS. Every wait is cut into
// short slices so that a stop from another thread ends it within a few
// milliseconds.
class THttpLink
{
public:
    enum class Read
    {
        Data,   // bytes were appended
        Closed, // the peer ended the connection and nothing is left to read
        Failed  // time-out, stop or error
    };

    THttpLink(const std::atomic<bool> &stop, int connectTimeoutMs, int readTimeoutMs)
        : m_stop(stop), m_connectMs(connectTimeoutMs), m_readMs(readTimeoutMs),
          m_loop(std::make_unique<QEventLoop>())
    {}

    ~THttpLink()
    {
        if (m_socket)
            m_socket->abort();
    }

    bool stopped() const { return m_stop.load(); }
    QString errorString() const
    {
        return m_error.isEmpty() && m_socket ? m_socket->errorString() : m_error;
    }

    bool connectTcp(const QString &host, quint16 port)
    {
        m_socket = std::make_unique<QSslSocket>();
        m_socket->connectToHost(host, port);
        waitUntil(
            [this] {
                return m_socket->state() == QAbstractSocket::ConnectedState ||
                       m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            m_connectMs);
        return m_socket->state() == QAbstractSocket::ConnectedState && !stopped();
    }

    // TLS over the open connection, checked against peerName when verify is set.
    bool startTls(const QString &peerName, bool verify, const QList<QSslCertificate> &extraCa)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setProtocol(QSsl::TlsV1_2OrLater);
        if (verify) {
            conf.setCaCertificates(kavro::http::systemAuthorities() + extraCa);
            conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        } else {
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        m_socket->setSslConfiguration(conf);
        m_socket->setPeerVerifyName(peerName);
        QObject::connect(
            m_socket.get(), &QSslSocket::sslErrors, m_socket.get(),
            [this](const QList<QSslError> &errors) {
                QStringList texts;
                for (const QSslError &e : errors)
                    texts << e.errorString();
                m_error = texts.join(QStringLiteral("; "));
            },
            Qt::DirectConnection);
        m_socket->startClientEncryption();
        waitUntil(
            [this] {
                return m_socket->isEncrypted() ||
                       m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            m_readMs);
        return m_socket->isEncrypted() && !stopped();
    }

    bool write(const QByteArray &bytes)
    {
        if (!isOpen() || stopped() || m_socket->write(bytes) != bytes.size())
            return false;
        return waitUntil([this] { return m_socket->bytesToWrite() == 0 || !isOpen(); }, m_readMs) &&
               isOpen();
    }

    Read readSome(QByteArray &into)
    {
        if (!m_socket)
            return Read::Failed;
        waitUntil([this] { return m_socket->bytesAvailable() > 0 || !isOpen(); }, m_readMs);
        if (stopped())
            return Read::Failed;
        if (m_socket->bytesAvailable() > 0) {
            into += m_socket->readAll();
            return Read::Data;
        }
        return isOpen() ? Read::Failed : Read::Closed;
    }

    bool readExactly(qint64 n, QByteArray &out)
    {
        if (!m_socket)
            return false;
        waitUntil([this, n] { return m_socket->bytesAvailable() >= n || !isOpen(); }, m_readMs);
        if (stopped() || m_socket->bytesAvailable() < n)
            return false;
        out = m_socket->read(n);
        return true;
    }

    // A pause that a stop ends early.
    void pause(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

private:
    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        // Wakes the loop now and then, so that a stop from another thread is seen.
        QTimer tick;
        tick.start(10);
        while (!done()) {
            if (stopped() || clock.elapsed() >= timeoutMs)
                return false;
            m_loop->processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    const std::atomic<bool> &m_stop;
    int m_connectMs;
    int m_readMs;
    std::unique_ptr<QEventLoop> m_loop;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_error;
};

namespace kavro::http {

// Relay "WA" rounds before a connection through the relay gives up waiting.
inline constexpr int kRelayWaitRounds = 30;
// Relay results in errorNr besides the relay's own "EC" numbers.
inline constexpr int kRelayFailed = -2;  // no or no usable answer
inline constexpr int kRelayRefused = -5; // the relay answered "#"

// The relay handshake over a link connected to the relay host: block is
// written until the relay answers "OK" (true), waiting between "WA" rounds.
// errorNr tells why it failed: the relay's "EC" number, kRelayFailed or
// kRelayRefused.
bool relayHandshake(THttpLink &link, const QByteArray &block, int &errorNr);
// Connects link to the relay of the ticket and asks it for a way to host
// and port on the device's network.
bool relayOpen(THttpLink &link, const TRelayTicket &ticket, const QString &host, quint16 port,
               int &errorNr);

} // namespace kavro::http

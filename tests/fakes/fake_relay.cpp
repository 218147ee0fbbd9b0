/*
 * A fake relay between client and device on 127.0.0.1. FakeRelayWorker, on the relay's own thread,
 * listens on an ephemeral port and gives each accepted client a RelaySession. A session cuts the
 * incoming bytes into blocks of kBlockSize, records each block in Shared and answers it with the
 * next step of the script copied when the client connected. After an "OK" step it connects to
 * devicePort and copies bytes both ways until either side goes. Counters and recorded blocks live
 * in Shared under its mutex, read by the test's thread.
 */
#include "fake_relay.h"

#include "fake_thread.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

FakeRelayBlock FakeRelayBlock::decode(const QByteArray &block)
{
    FakeRelayBlock b;
    // A block of any other size gives a default FakeRelayBlock with no field filled in.
    if (block.size() != FakeRelay::kBlockSize)
        return b;
    const auto *data = reinterpret_cast<const uchar *>(block.constData());
    // The hash is bytes 0 to 15 and 20 to 35 as hex; the four bytes at 16 in between are the
    // little-endian device id.
    b.hash = QString::fromLatin1((block.mid(0, 16) + block.mid(20, 16)).toHex());
    b.deviceId = qFromLittleEndian<quint32>(data + 16);
    b.clientId = qFromLittleEndian<quint64>(data + 36);
    // Bytes 44 to 71 are read as 28 hex characters, giving up to 14 bytes of address; byte 72 is
    // the flag and every byte from 73 on must be zero for zeroTail.
    b.address = QByteArray::fromHex(block.mid(44, 28));
    b.flag = block.at(72);
    b.zeroTail = true;
    for (int i = 73; i < FakeRelay::kBlockSize; ++i)
        b.zeroTail = b.zeroTail && block.at(i) == 0;
    return b;
}

struct FakeRelay::Shared
{
    mutable QMutex mutex;
    FakeThread thread{"FakeRelay"};
    class FakeRelayWorker *worker = nullptr;

    quint16 port = 0;
    quint16 devicePort = 0;
    // By default the first block is answered "OK" and the session starts forwarding.
    QStringList script{QStringLiteral("OK")};
    QList<QByteArray> blocks;
    int connections = 0;
    int forwards = 0;
    // Sessions alive: raised in a session's constructor, lowered in its destructor.
    int open = 0;
};

namespace {

using Shared = FakeRelay::Shared;

// One client of the relay and, after "OK", its forward to the device.
class RelaySession : public QObject
{
public:
    RelaySession(QTcpSocket *client, Shared *shared, QObject *parent)
        : QObject(parent), m_client(client), m_shared(shared)
    {
        client->setParent(this);
        {
            QMutexLocker lock(&m_shared->mutex);
            // The script is copied per connection, so setScript changes only connections accepted
            // after it.
            m_script = m_shared->script;
            ++m_shared->open;
        }
        connect(client, &QIODevice::readyRead, this, [this] { onClientData(); });
        connect(client, &QAbstractSocket::disconnected, this, [this] {
            m_clientGone = true;
            if (m_upstream)
                m_upstream->disconnectFromHost();
            finishWhenDone();
        });
        // Handles bytes that already arrived before the signal was connected.
        onClientData();
    }

    ~RelaySession() override
    {
        QMutexLocker lock(&m_shared->mutex);
        --m_shared->open;
    }

    void abort()
    {
        if (m_upstream)
            m_upstream->abort();
        m_client->abort();
    }

private:
    void onClientData()
    {
        // Once forwarding, every byte goes to the device. Example: a block and 10 more bytes
        // arrive together; the loop takes the block, "OK" sets m_forwarding and ends the loop, and
        // the 10 bytes wait in m_pending until the forward connects.
        m_pending += m_client->readAll();
        if (m_forwarding) {
            forwardToDevice();
            return;
        }
        // After SILENT or a close, bytes stay buffered and are neither recorded nor answered.
        while (!m_forwarding && !m_silent && !m_closing &&
               m_pending.size() >= FakeRelay::kBlockSize) {
            const QByteArray block = m_pending.left(FakeRelay::kBlockSize);
            m_pending.remove(0, FakeRelay::kBlockSize);
            {
                QMutexLocker lock(&m_shared->mutex);
                m_shared->blocks << block;
            }
            reply();
        }
    }

    void reply()
    {
        // Each block uses up one step: WA writes "WA00" and waits for the next block, HANGUP
        // closes without a word, any other text is written as Latin-1 and then closes, and a
        // used-up script closes.
        if (m_script.isEmpty()) {
            close();
            return;
        }
        const QString step = m_script.takeFirst();
        if (step == u"WA") {
            m_client->write("WA00");
        } else if (step == u"OK") {
            m_client->write("OK");
            openForward();
        } else if (step == u"SILENT") {
            m_silent = true;
        } else if (step == u"HANGUP") {
            close();
        } else {
            m_client->write(step.toLatin1());
            close();
        }
    }

    void close()
    {
        m_closing = true;
        m_client->disconnectFromHost();
    }

    void openForward()
    {
        m_forwarding = true;
        quint16 port = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            port = m_shared->devicePort;
            // Counted even when no device port is set, in which case the client gets "OK" and is
            // then closed.
            ++m_shared->forwards;
        }
        if (port == 0) {
            close();
            return;
        }
        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QAbstractSocket::connected, this, [this] { forwardToDevice(); });
        connect(m_upstream, &QIODevice::readyRead, this,
                [this] { m_client->write(m_upstream->readAll()); });
        connect(m_upstream, &QAbstractSocket::disconnected, this, [this] { upstreamGone(); });
        // A refused connect never emits disconnected, so an error that leaves the socket
        // unconnected counts as the device going away.
        connect(m_upstream, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_upstream->state() == QAbstractSocket::UnconnectedState)
                upstreamGone();
        });
        m_upstream->connectToHost(QHostAddress::LocalHost, port);
    }

    void forwardToDevice()
    {
        if (!m_upstream || m_upstream->state() != QAbstractSocket::ConnectedState)
            return;
        if (!m_pending.isEmpty()) {
            m_upstream->write(m_pending);
            m_pending.clear();
        }
    }

    void upstreamGone()
    {
        // Both disconnected and errorOccurred can report the same loss; only the first one acts.
        if (m_upstreamGone)
            return;
        m_upstreamGone = true;
        m_client->disconnectFromHost();
        finishWhenDone();
    }

    void finishWhenDone()
    {
        // The session deletes itself only when the client is gone and the forward was never opened
        // or is gone too.
        if (m_clientGone && (!m_upstream || m_upstreamGone ||
                             m_upstream->state() == QAbstractSocket::UnconnectedState))
            deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    Shared *m_shared;
    QStringList m_script;
    QByteArray m_pending;
    bool m_forwarding = false;
    bool m_silent = false;
    bool m_closing = false;
    bool m_clientGone = false;
    bool m_upstreamGone = false;
};

} // namespace

// Lives in the relay's thread; owns the listener and every session.
class FakeRelayWorker : public QObject
{
public:
    explicit FakeRelayWorker(Shared *shared) : m_shared(shared) {}

    bool listen()
    {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return false;
        QMutexLocker lock(&m_shared->mutex);
        m_shared->port = m_server->serverPort();
        return true;
    }

    void dropAll()
    {
        // Sessions that already deleted themselves show as null and are skipped; aborting both
        // sockets lets their own handlers finish each session.
        for (const QPointer<RelaySession> &s : std::as_const(m_sessions)) {
            if (s)
                s->abort();
        }
    }

    void shutdown()
    {
        if (m_server)
            m_server->close();
        // Sessions are deleted at once here instead of waiting for their sockets.
        for (const QPointer<RelaySession> &s : std::as_const(m_sessions))
            delete s.data();
        m_sessions.clear();
        delete m_server;
        m_server = nullptr;
    }

private:
    void accept()
    {
        while (m_server->hasPendingConnections()) {
            QTcpSocket *client = m_server->nextPendingConnection();
            {
                QMutexLocker lock(&m_shared->mutex);
                ++m_shared->connections;
            }
            // Drops entries of sessions that deleted themselves, so the list does not grow with
            // every connection.
            m_sessions.removeAll(nullptr);
            m_sessions << new RelaySession(client, m_shared, this);
        }
    }

    Shared *m_shared;
    QTcpServer *m_server = nullptr;
    QList<QPointer<RelaySession>> m_sessions;
};

FakeRelay::FakeRelay() : m_shared(std::make_unique<Shared>()) {}

FakeRelay::~FakeRelay()
{
    stop();
}

bool FakeRelay::start()
{
    return FakeThread::startWorker<FakeRelayWorker>(*m_shared);
}

void FakeRelay::stop()
{
    FakeThread::stopWorker(*m_shared);
}

bool FakeRelay::isRunning() const
{
    return m_shared->thread.isRunning();
}

quint16 FakeRelay::port() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->port;
}

void FakeRelay::setDevicePort(quint16 port)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->devicePort = port;
}

quint16 FakeRelay::devicePort() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->devicePort;
}

void FakeRelay::setScript(const QStringList &script)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->script = script;
}

QList<QByteArray> FakeRelay::blocks() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->blocks;
}

bool FakeRelay::waitForBlocks(int count, int timeoutMs) const
{
    return FakeThread::waitUntil(
        [this, count] {
            QMutexLocker lock(&m_shared->mutex);
            return m_shared->blocks.size() >= count;
        },
        timeoutMs);
}

void FakeRelay::clearBlocks()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->blocks.clear();
}

int FakeRelay::connectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}

int FakeRelay::forwardCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->forwards;
}

int FakeRelay::openConnectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->open;
}

void FakeRelay::dropConnections()
{
    FakeRelayWorker *worker = m_shared->worker;
    // dropAll runs on the relay's thread, where the sessions and their sockets live.
    m_shared->thread.run([worker] { worker->dropAll(); });
}

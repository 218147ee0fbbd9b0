/*
 * A fake device that answers network searches over UDP. The public object keeps every setting and
 * record in Shared under its mutex. FakeDiscoveryWorker, on the fake's own thread, owns the
 * socket, records each datagram it receives and answers the exact search text (or any datagram,
 * with answerAny) to the sender's address and port. Each answer reads the answer bytes, delay,
 * count and silence at the moment a datagram is handled, so a setter affects the next datagram
 * handled after it. The test's thread reads the records and counters through getters and wait
 * helpers that take the same mutex.
 */
#include "fake_discovery.h"

#include "fake_thread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

struct FakeDiscoveryDevice::Shared
{
    // Guards the settings and records that both the test's thread and the fake's thread touch.
    mutable QMutex mutex;
    FakeThread thread{"FakeDiscoveryDevice"};
    class FakeDiscoveryWorker *worker = nullptr;

    QHostAddress address;
    quint16 port = 0;
    QByteArray answer = "Here I am - myhouse";
    int delayMs = 0;
    bool silent = false;
    int answerCount = 1;
    bool answerAny = false;
    QList<FakeDiscoveryDevice::Datagram> received;
    // One per datagram written in full: with answerCount 2 a single search adds 2.
    int answersSent = 0;
};

// Lives in the fake's thread; owns the socket.
class FakeDiscoveryWorker : public QObject
{
public:
    using Shared = FakeDiscoveryDevice::Shared;

    explicit FakeDiscoveryWorker(Shared *shared) : m_shared(shared) {}

    bool listen()
    {
        QHostAddress address;
        {
            QMutexLocker lock(&m_shared->mutex);
            address = m_shared->address;
        }
        m_socket = new QUdpSocket(this);
        connect(m_socket, &QUdpSocket::readyRead, this, [this] { read(); });
        // Port 0 lets the system choose the port; DontShareAddress keeps any other socket from
        // binding the same address and port.
        if (!m_socket->bind(address, 0, QAbstractSocket::DontShareAddress))
            return false;
        QMutexLocker lock(&m_shared->mutex);
        // Published only after a successful bind, so port() stays 0 when listening failed.
        m_shared->port = m_socket->localPort();
        return true;
    }

    // Answers still waiting for their delay are dropped.
    void shutdown()
    {
        // The lambdas of delayed answers find m_socket null and return; the closed socket stays a
        // child of the worker and goes with it.
        if (m_socket)
            m_socket->close();
        m_socket = nullptr;
    }

    // Sends the answer to address:port after the delay, as often as set.
    void respond(const QHostAddress &address, quint16 port)
    {
        QByteArray answer;
        int delayMs = 0;
        int count = 0;
        {
            // The settings are copied under the lock and the lock is released before any write or
            // timer, and the lambda holds its own copies, so a later setter cannot change an
            // answer already scheduled. Example: delay 50 and count 2 give two datagrams 50 ms
            // later and answersSent rises by 2.
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->silent)
                return;
            answer = m_shared->answer;
            delayMs = m_shared->delayMs;
            count = m_shared->answerCount;
        }
        auto send = [this, answer, address, port, count] {
            if (!m_socket)
                return;
            for (int i = 0; i < count; ++i) {
                // A short or failed write (-1) is not counted.
                if (m_socket->writeDatagram(answer, address, port) == answer.size()) {
                    QMutexLocker lock(&m_shared->mutex);
                    ++m_shared->answersSent;
                }
            }
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, this, send);
        else
            send();
    }

private:
    void read()
    {
        // One readyRead can stand for several datagrams, so the loop drains them all; the null
        // check stops it after shutdown.
        while (m_socket && m_socket->hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket->receiveDatagram();
            if (!d.isValid())
                break;
            // The match is exact, line feed included: "Searching kavros" without it is recorded
            // but answered only with answerAny.
            const bool isSearch = d.data() == QByteArray(FakeDiscoveryDevice::kSearchText);
            bool answerIt = false;
            {
                QMutexLocker lock(&m_shared->mutex);
                // Every datagram is recorded, even while silent or when it is not answered.
                m_shared->received.append({d.data(), d.senderAddress(), quint16(d.senderPort())});
                answerIt = isSearch || m_shared->answerAny;
            }
            if (answerIt)
                respond(d.senderAddress(), quint16(d.senderPort()));
        }
    }

    Shared *m_shared;
    QUdpSocket *m_socket = nullptr;
};

FakeDiscoveryDevice::FakeDiscoveryDevice(const QHostAddress &address)
    : m_shared(std::make_unique<Shared>())
{
    m_shared->address = address;
}

FakeDiscoveryDevice::~FakeDiscoveryDevice()
{
    stop();
}

bool FakeDiscoveryDevice::start()
{
    return FakeThread::startWorker<FakeDiscoveryWorker>(*m_shared);
}

void FakeDiscoveryDevice::stop()
{
    FakeThread::stopWorker(*m_shared);
}

bool FakeDiscoveryDevice::isRunning() const
{
    return m_shared->thread.isRunning();
}

QHostAddress FakeDiscoveryDevice::address() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->address;
}

quint16 FakeDiscoveryDevice::port() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->port;
}

void FakeDiscoveryDevice::setName(const QString &name)
{
    setAnswer("Here I am - " + name.toUtf8());
}

void FakeDiscoveryDevice::setAnswer(const QByteArray &answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answer = answer;
}

QByteArray FakeDiscoveryDevice::answer() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->answer;
}

void FakeDiscoveryDevice::setDelayMs(int ms)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->delayMs = ms;
}

void FakeDiscoveryDevice::setSilent(bool silent)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->silent = silent;
}

void FakeDiscoveryDevice::setAnswerCount(int count)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answerCount = count;
}

void FakeDiscoveryDevice::setAnswerAnyDatagram(bool any)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answerAny = any;
}

void FakeDiscoveryDevice::answerAsIfSearched(const QHostAddress &address, quint16 port)
{
    FakeDiscoveryWorker *worker = m_shared->worker;
    // respond runs on the fake's thread, where the worker and its socket live.
    m_shared->thread.run([worker, address, port] { worker->respond(address, port); });
}

QList<FakeDiscoveryDevice::Datagram> FakeDiscoveryDevice::received() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->received;
}

int FakeDiscoveryDevice::searchCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    int n = 0;
    for (const Datagram &d : std::as_const(m_shared->received)) {
        // Only exact copies of the search text count; received() holds every datagram.
        if (d.data == QByteArray(kSearchText))
            ++n;
    }
    return n;
}

int FakeDiscoveryDevice::answersSent() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->answersSent;
}

bool FakeDiscoveryDevice::waitForReceived(int count, int timeoutMs) const
{
    return FakeThread::waitUntil(
        [this, count] {
            QMutexLocker lock(&m_shared->mutex);
            // Compares the number of all received datagrams, not only searches.
            return m_shared->received.size() >= count;
        },
        timeoutMs);
}

bool FakeDiscoveryDevice::waitForAnswersSent(int count, int timeoutMs) const
{
    return FakeThread::waitUntil(
        [this, count] {
            QMutexLocker lock(&m_shared->mutex);
            return m_shared->answersSent >= count;
        },
        timeoutMs);
}

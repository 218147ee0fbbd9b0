#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <memory>

// A device on the local network as the client's search meets it. It listens
// for UDP datagrams on one loopback address (127.0.0.2 unless given; one
// address per fake, so no port is shared) and an ephemeral port, in a thread
// of its own, and answers the search text to the sender's address and port.
// Every public method is thread-safe.
class FakeDiscoveryDevice
{
public:
    // What a client sends: "Searching kavros" and a line feed, 17 bytes.
    static constexpr char kSearchText[] = "Searching kavros\n";

    struct Datagram
    {
        QByteArray data;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    explicit FakeDiscoveryDevice(
        const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.2")));
    ~FakeDiscoveryDevice();
    Q_DISABLE_COPY_MOVE(FakeDiscoveryDevice)

    bool start();
    void stop();
    bool isRunning() const;
    QHostAddress address() const;
    quint16 port() const;

    // The answer "Here I am - " followed by name (UTF-8); "myhouse" by default.
    void setName(const QString &name);
    // Any bytes as the answer instead.
    void setAnswer(const QByteArray &answer);
    QByteArray answer() const;
    // Waits this long after a search before answering.
    void setDelayMs(int ms);
    // Hears searches but never answers.
    void setSilent(bool silent);
    // How many copies of the answer each search gets (2: the device answers twice).
    void setAnswerCount(int count);
    // Also answers datagrams that are not the search text.
    void setAnswerAnyDatagram(bool any);

    // Answers address:port as if a search had come from there (delay, count
    // and silence apply): a second device that hears the same broadcast,
    // which a test on loopback cannot deliver to two addresses.
    void answerAsIfSearched(const QHostAddress &address, quint16 port);

    QList<Datagram> received() const;
    int searchCount() const; // received datagrams that were exactly the search text
    int answersSent() const;
    // Wait while running the caller's event loop.
    bool waitForReceived(int count, int timeoutMs = 5000) const;
    bool waitForAnswersSent(int count, int timeoutMs = 5000) const;

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};

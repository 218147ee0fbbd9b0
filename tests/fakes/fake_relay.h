#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The fields of one 244-byte identification block, as the relay reads them.
struct FakeRelayBlock
{
    QString hash; // bytes 0-15 and 20-35 as 64 lower-case hex digits
    quint32 deviceId = 0;
    quint64 clientId = 0;
    QByteArray address;    // bytes 44-71 read as hex digit pairs ("127.0.0.1 2199")
    char flag = 0;         // byte 72
    bool zeroTail = false; // bytes 73-243 are all zero

    static FakeRelayBlock decode(const QByteArray &block);
};

// The relay service on 127.0.0.1, ephemeral port, plain TCP, in a thread of
// its own. Every public method is thread-safe.
//
// For each client it reads a 244-byte block, records it, and answers with
// the next entry of the script (each connection runs the script from its
// start):
//   "WA"     sends "WA00" and reads the next block;
//   "OK"     sends "OK" and from then on forwards bytes both ways between the
//            client and a new connection to 127.0.0.1:devicePort(), so that
//            TLS runs end to end with the device;
//   "SILENT" sends nothing and keeps the connection open;
//   "HANGUP" closes the connection without a word;
//   anything else (e.g. "EC042", "XX") is sent as it is, then the
//            connection is closed.
// When the script runs out, the connection is closed.
class FakeRelay
{
public:
    static constexpr int kBlockSize = 244;

    FakeRelay();
    ~FakeRelay();
    Q_DISABLE_COPY_MOVE(FakeRelay)

    bool start();
    void stop();
    bool isRunning() const;
    quint16 port() const;

    // Where "OK" connects to (always 127.0.0.1).
    void setDevicePort(quint16 port);
    quint16 devicePort() const;
    // Default ["OK"]; applies to later connections.
    void setScript(const QStringList &script);

    QList<QByteArray> blocks() const;
    // Waits while running the caller's event loop.
    bool waitForBlocks(int count, int timeoutMs = 5000) const;
    void clearBlocks();

    int connectionCount() const; // client connections accepted
    int forwardCount() const;    // connections forwarded to the device
    int openConnectionCount() const;
    // Abort every client connection and its forward.
    void dropConnections();

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};

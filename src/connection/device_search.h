#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QUdpSocket;

// Finding a device on the local network: one UDP broadcast of the search
// text when the main window is first shown; the first device that answers is
// remembered for the whole run and prefills new accounts in the settings.
namespace kavro {

// The text the client broadcasts (17 bytes, no terminator).
inline constexpr char kDiscoverySearchText[] = "Searching kavros\n";
// The port a device is reached on when its answer names none.
inline constexpr int kDiscoveryDefaultPort = 2199;
// Longest remote host name taken from an answer, in bytes.
inline constexpr qsizetype kDiscoveryMaxHostLength = 255;

struct TDiscoveryAnswer
{
    QString localHost;  // the address the answer came from
    QString remoteHost; // the name the device announced; may be empty
    int port = 0;
};

// Reads one datagram of an answer (pure function: no globals, no I/O);
// nullopt when the answer is ignored. Only the first line counts:
//   "Here I am - <name>"         name, port 2199;
//   "Here I am # <port>[-<name>]" port (decimal, 1..65535) and name;
//   any other "Here I am..."     port 2199, no name.
// Anything else, any datagram that carries "Vostel", a bad port and a name
// that is not plain text of at most kDiscoveryMaxHostLength bytes are ignored.
std::optional<TDiscoveryAnswer> parseDiscoveryAnswer(const QByteArray &datagram,
                                                     const QString &senderAddress);

struct TDiscoveryResult
{
    bool found = false;
    QString localHost;
    QString remoteHost;
    int port = 0;
};

// The process-wide result of the search (main thread). Cleared only at start.
const TDiscoveryResult &discoveryResult();
void setDiscoveryResult(const TDiscoveryResult &result); // the searcher and tests

} // namespace kavro

// Sends the search once and stores the first answer in discoveryResult().
// The port stays bound for the whole run, so that a second copy of the
// client cannot bind it and stays quiet. Main thread only.
class TkavroDeviceSearcher : public QObject
{
    Q_OBJECT
public:
    explicit TkavroDeviceSearcher(QObject *parent = nullptr);
    ~TkavroDeviceSearcher() override;
    Q_DISABLE_COPY_MOVE(TkavroDeviceSearcher)

    // Binds the search port and sends the search text once to the configured address and
    // target port. False, and nothing sent and nothing reported, when the port cannot be bound
    // (another program or a second copy of the client holds it), or when the search ran before.
    bool start();
    bool isBound() const;
    // Datagrams read since start, the ignored ones included.
    int datagramsRead() const { return m_datagramsRead; }

signals:
    void found(); // emitted once, when the first device is stored

private:
    void readAnswers();

    QUdpSocket *m_socket = nullptr;
    bool m_started = false;
    int m_datagramsRead = 0;
};

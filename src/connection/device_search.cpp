#include "device_search.h"

#include "app_config.h"
#include "log.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QUdpSocket>

#include <memory>

namespace kavro {

namespace {

// Every answer of a device begins with these words; the two forms below
// also announce a name or a port.
constexpr char kAnswerWords[] = "Here I am";
constexpr char kNameForm[] = "Here I am - ";
constexpr char kPortForm[] = "Here I am # ";
// Answers carrying this word anywhere are never taken.
constexpr char kRefusedWord[] = "Vostel";

// A port written as a decimal number (digits only) in 1..65535.
std::optional<int> decimalPort(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    while (text.size() > 1 && text.front() == '0')
        text = text.sliced(1);
    if (text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (char c : text)
        port = port * 10 + (c - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// The announced name as text: valid UTF-8 without control characters and
// short enough to be a host name; anything else makes the answer worthless
// for an account.
std::optional<QString> hostName(QByteArrayView bytes)
{
    if (bytes.size() > kDiscoveryMaxHostLength)
        return std::nullopt;
    // Stateless: a sequence cut at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    return name;
}

TDiscoveryResult &storedResult()
{
    static TDiscoveryResult result;
    return result;
}

} // namespace

std::optional<TDiscoveryAnswer> parseDiscoveryAnswer(const QByteArray &datagram,
                                                     const QString &senderAddress)
{
    const QByteArrayView data(datagram);
    if (data.contains(QByteArrayView(kRefusedWord)) ||
        !data.startsWith(QByteArrayView(kAnswerWords)))
        return std::nullopt;

    // Only the first line counts; a CR before its LF belongs to the line end.
    QByteArrayView line = data;
    const qsizetype lf = line.indexOf('\n');
    if (lf >= 0) {
        line = line.first(lf);
        if (line.endsWith('\r'))
            line.chop(1);
    }

    TDiscoveryAnswer answer;
    answer.localHost = senderAddress;
    answer.port = kDiscoveryDefaultPort;

    QByteArrayView announcedName;
    if (line.startsWith(QByteArrayView(kNameForm))) {
        announcedName = line.sliced(QByteArrayView(kNameForm).size());
    } else if (line.startsWith(QByteArrayView(kPortForm))) {
        const QByteArrayView rest = line.sliced(QByteArrayView(kPortForm).size());
        const qsizetype dash = rest.indexOf('-');
        const QByteArrayView portText = dash >= 0 ? rest.first(dash) : rest;
        if (dash >= 0)
            announcedName = rest.sliced(dash + 1);
        const std::optional<int> port = decimalPort(portText);
        if (!port)
            return std::nullopt;
        answer.port = *port;
    }

    const std::optional<QString> name = hostName(announcedName);
    if (!name)
        return std::nullopt;
    answer.remoteHost = *name;
    return answer;
}

const TDiscoveryResult &discoveryResult()
{
    return storedResult();
}

void setDiscoveryResult(const TDiscoveryResult &result)
{
    storedResult() = result;
}

} // namespace kavro

TkavroDeviceSearcher::TkavroDeviceSearcher(QObject *parent) : QObject(parent) {}

TkavroDeviceSearcher::~TkavroDeviceSearcher() = default;

bool TkavroDeviceSearcher::start()
{
    if (m_started)
        return false;
    m_started = true;

    // Not shared: while one copy of the client holds the port, a second copy
    // cannot bind it and makes no search.
    auto socket = std::make_unique<QUdpSocket>();
    const quint16 port = TkavroConfig::discoveryPort();
    if (!socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
        if (socket->error() != QAbstractSocket::AddressInUseError)
            kavro::Log(QStringLiteral("Device search: cannot bind UDP port %1: %2")
                           .arg(port)
                           .arg(socket->errorString()));
        return false;
    }
    m_socket = socket.release();
    m_socket->setParent(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &TkavroDeviceSearcher::readAnswers);

    const QString address = TkavroConfig::discoveryAddress();
    const QHostAddress target(address);
    if (target.isNull()) {
        kavro::Log(QStringLiteral("Device search: no valid address \"%1\"").arg(address));
        return true;
    }
    m_socket->writeDatagram(QByteArray(kavro::kDiscoverySearchText), target,
                            TkavroConfig::discoveryTargetPort());
    return true;
}

bool TkavroDeviceSearcher::isBound() const
{
    return m_socket && m_socket->state() == QAbstractSocket::BoundState;
}

void TkavroDeviceSearcher::readAnswers()
{
    bool stored = false;
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        ++m_datagramsRead;
        // The first answer is kept for the whole run; the search's own
        // broadcast coming back is no answer and falls through the parser.
        if (kavro::discoveryResult().found)
            continue;
        QHostAddress sender = datagram.senderAddress();
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        if (isV4)
            sender = QHostAddress(v4);
        const auto answer = kavro::parseDiscoveryAnswer(datagram.data(), sender.toString());
        if (!answer)
            continue;
        kavro::setDiscoveryResult({true, answer->localHost, answer->remoteHost, answer->port});
        stored = true;
    }
    // Reported once every pending datagram is read.
    if (stored)
        emit found();
}

/*
 * Opens a connection through a relay. relayOpen builds the request block for the target host and
 * port and connects the link to the ticket's relay host. relayHandshake then writes the block and
 * reads the relay's two-byte answers until the relay grants the way, refuses or fails.
 * systemAuthorities builds the system CA list once, in a function-local static, on its first call.
 */
#include "http_link.h"

#include "device_protocol.h"
#include "log.h"

#include <QSslConfiguration>

namespace kavro::http {

const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> list = QSslConfiguration::systemCaCertificates();
    return list;
}

bool relayHandshake(THttpLink &link, const QByteArray &block, int &errorNr)
{
    // Read or write failures set kRelayFailed only when no stop was requested, so a stopped link
    // leaves errorNr as the caller had it.
    const auto failed = [&link, &errorNr] {
        if (!link.stopped()) {
            kavro::Log(QStringLiteral("Error raised, with message : ") + link.errorString());
            errorNr = kRelayFailed;
        }
        return false;
    };
    for (int round = 0; round < kRelayWaitRounds; ++round) {
        QByteArray first;
        if (!link.write(block) || !link.readExactly(1, first))
            return failed();
        if (first == "#") {
            errorNr = kRelayRefused;
            return false;
        }
        QByteArray second;
        if (!link.readExactly(1, second))
            return failed();
        const QByteArray reply = first + second;
        // A wait answer carries two more bytes, which are dropped; the block is sent again after a
        // 15 ms pause, for at most kRelayWaitRounds rounds in all.
        if (reply == "WA") {
            QByteArray filler;
            if (!link.readExactly(2, filler))
                return failed();
            link.pause(15);
            continue;
        }
        if (reply == "OK")
            return true;
        if (reply == "EC") {
            QByteArray digits;
            bool ok = link.readExactly(3, digits);
            // Three digits follow "EC", so "EC042" gives errorNr 42; if they can't be read or
            // parsed, kRelayFailed is reported instead.
            const int n = ok ? digits.toInt(&ok) : 0;
            errorNr = ok ? n : kRelayFailed;
            return false;
        }
        errorNr = kRelayFailed;
        return false;
    }
    errorNr = kRelayFailed;
    return false;
}

bool relayOpen(THttpLink &link, const TRelayTicket &ticket, const QString &host, quint16 port,
               int &errorNr)
{
    // The relay opens a way to this host and port on the device's network.
    const QByteArray block = kavro::proto::buildRelayBlock(
        ticket.hash, ticket.devId, ticket.cliId, host + QLatin1Char(' ') + QString::number(port));
    if (block.isEmpty()) {
        errorNr = kRelayFailed;
        return false;
    }
    if (!link.connectTcp(ticket.host, quint16(ticket.port))) {
        if (!link.stopped())
            errorNr = kRelayFailed;
        return false;
    }
    return relayHandshake(link, block, errorNr);
}

} // namespace kavro::http

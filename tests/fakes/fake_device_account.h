#pragma once

#include "settings.h"
#include "test_pki.h"

#include <QHostAddress>
#include <QTcpServer>

#include <memory>

// A port on 127.0.0.1 that nobody listens on (a remote host that refuses).
inline quint16 closedLoopbackPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// An account of the fake device on 127.0.0.1:localPort: its test credentials,
// the device's pinned certificate, profile 7, and a remote host that refuses.
inline std::unique_ptr<TkavroSettings> fakeDeviceAccount(quint16 localPort)
{
    auto a = std::make_unique<TkavroSettings>();
    a->Accountname = QStringLiteral("Test home");
    a->Username = QStringLiteral("user");
    a->Password = QStringLiteral("secret-password");
    a->SharedKey = QStringLiteral("sk");
    a->MD5 = QStringLiteral("abc123");
    a->Profile = 7;
    a->SN = QStringLiteral("KV-1");
    a->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
    a->LocalHost = QStringLiteral("127.0.0.1");
    a->LocalPort = localPort;
    a->RemoteHost = QStringLiteral("127.0.0.1");
    a->RemotePort = closedLoopbackPort();
    return a;
}

#pragma once

#include "app_config.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "quib.h"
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

// A controller connected to the running fake device with that account as
// its only one, on short timers; nullptr when it did not connect in time.
// The device's request list starts empty.
inline std::unique_ptr<TQuib> connectedQuib(FakeDevice &device, IkavroLayoutHost *layout = nullptr)
{
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                           TestPki::caIssuerOneLine());
    auto quib = std::make_unique<TQuib>();
    quib->reconnectIntervalMs = 100;
    quib->activeDelayMs = 100;
    quib->kavroConnector->connectTimeoutMs = 2000;
    quib->kavroConnector->readTimeoutMs = 3000;
    quib->data.accounts.push_back(fakeDeviceAccount(device.port()));
    quib->data.accountnr = 0;
    quib->layout = layout;
    quib->Reconnect();
    TQuib *q = quib.get();
    if (!FakeThread::waitUntil([q] { return q->connected; }, 10000))
        return nullptr;
    device.clearRequests();
    return quib;
}

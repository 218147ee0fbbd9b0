#pragma once
// Shared set-up of the connection tests: a fake device on loopback whose test
// CA is the client's device CA, and helpers to wait for reports.
#include "app_config.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QTcpServer>

class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
        pin = TestPki::sha256Hex(TestPki::deviceCert().certificate);
    }
    void TearDown() override { device.stop(); }

    // A loopback port on which nothing listens.
    static quint16 closedPort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 p = s.serverPort();
        s.close();
        return p;
    }

    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        return FakeThread::waitUntil(done, ms);
    }

    FakeDevice device;
    QString pin;
};

// Closing never waits on a worker: the connector and the controller close at
// once while a relay token fetch, a request or a certificate fetch is still
// under way, and the workers that run on touch nothing the close freed.
#include "app_config.h"
#include "connector.h"
#include "fake_camera.h"
#include "fake_device.h"
#include "fake_thread.h"
#include "fake_web_api.h"
#include "kavro_base.h"
#include "quib.h"
#include "request.h"
#include "settings.h"
#include "settings_file.h"
#include "test_pki.h"
#include "web_api.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

namespace {

constexpr qint64 kCloseBudgetMs = 100;

bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    return FakeThread::waitUntil(done, ms);
}

int closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class ShutdownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
        ASSERT_TRUE(web.start());
        ASSERT_TRUE(dir.isValid());
        const QString caFile = dir.filePath(QStringLiteral("webapi-ca.pem"));
        ASSERT_TRUE(FakeWebApi::writeAuthorityFile(caFile));
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey), web.baseUrl());
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), caFile);
        // Left alone, the calls below would wait this long for the web API.
        TkavroWebApi::setTimeouts(5000, 20000);
        FakeHttpAnswer silent;
        silent.framing = FakeHttpAnswer::Framing::NoAnswer;
        web.setAnswer(QLatin1String(TkavroWebApi::kRLXClientTokenPath), silent);
        web.setAnswer(QLatin1String(TkavroWebApi::kAppCertPath), silent);
    }
    void TearDown() override
    {
        TkavroWebApi::setTimeouts(TkavroWebApi::kConnectTimeoutMs, TkavroWebApi::kReadTimeoutMs);
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), QString());
        // Workers that were let go end within a few milliseconds.
        waitFor([] { return false; }, 100);
        web.stop();
        device.stop();
    }

    std::unique_ptr<TkavroSettings> account(bool relay) const
    {
        auto a = std::make_unique<TkavroSettings>();
        a->Username = QStringLiteral("user");
        a->Password = QStringLiteral("secret");
        a->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
        a->LocalHost = QStringLiteral("127.0.0.1");
        a->LocalPort = device.port();
        a->RemoteHost = relay ? QStringLiteral("home.example") : QString();
        a->useRLX = relay;
        a->cliID = 4711;
        return a;
    }

    static qint64 timed(const std::function<void()> &close)
    {
        QElapsedTimer clock;
        clock.start();
        close();
        return clock.elapsed();
    }

    FakeDevice device;
    FakeWebApi web;
    QTemporaryDir dir;
};

} // namespace

// Either the relay side blocks in its token fetch (the local address does not
// answer), or the local side is connected and carries a request the device
// never answers; a single request waits for its answer as well.
TEST_F(ShutdownTest, ConnectorClosesAtOnceWithWorkersBlocked)
{
    device.setAnswer(QStringLiteral("/iphone/never"), FakeAnswer::noAnswer());
    for (bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "relay fetch" : "requests in flight");
        device.clearRequests();
        web.clearRequests();
        auto a = account(relay);
        if (relay)
            a->LocalPort = closedPort();
        auto connector = std::make_unique<TkavroConnector>();
        connector->settings = a.get();
        connector->relayTicket = makeRelayTicketProvider();
        int reports = 0;
        connector->onRequestFailed = [&](TkavroRequest *) { ++reports; };
        connector->onRequestSucces = [&](TkavroRequest *) { ++reports; };
        connector->Connect();
        if (relay)
            ASSERT_TRUE(web.waitForRequests(1));
        else
            ASSERT_TRUE(waitFor([&] { return connector->activeCon != nullptr; }));

        std::vector<std::unique_ptr<TkavroRequest>> requests;
        for (int i = 0; i < 2; ++i) {
            requests.push_back(std::make_unique<TkavroRequest>());
            requests.back()->postcom = QStringLiteral("/iphone/never");
            requests.back()->postver = 2;
        }
        connector->RequestS(requests[0].get(), QStringLiteral("127.0.0.1"), device.port(), false,
                            a->Username, a->Password, QString(), a->appcert);
        if (!relay)
            connector->Request(requests[1].get(), true);
        ASSERT_TRUE(device.waitForRequests(relay ? 1 : 3));

        EXPECT_LT(timed([&] { connector.reset(); }), kCloseBudgetMs);
        // What the closed connector's workers still do reaches nobody, and
        // freeing the requests and the account under them is safe.
        requests.clear();
        a.reset();
        waitFor([] { return false; }, 100);
        EXPECT_EQ(reports, 0);
    }
}

TEST_F(ShutdownTest, ReconnectDoesNotWaitForTheOldWorkers)
{
    auto a = account(true);
    a->LocalPort = closedPort();
    TkavroConnector connector;
    connector.settings = a.get();
    connector.relayTicket = makeRelayTicketProvider();
    connector.Connect();
    ASSERT_TRUE(web.waitForRequests(1));
    EXPECT_LT(timed([&] { connector.Reconnect(); }), kCloseBudgetMs);
    ASSERT_TRUE(web.waitForRequests(2));
    EXPECT_LT(timed([&] { connector.Disconnect(); }), kCloseBudgetMs);
    // The released workers end and are freed soon after.
    EXPECT_TRUE(waitFor([&] { return connector.threadCount() == 0; }, 2000))
        << connector.threadCount();
}

// The controller closes with a certificate fetch under way and either a
// relay fetch blocked or requests in flight on the local connection.
TEST_F(ShutdownTest, ControllerClosesAtOnceWithEveryFetchUnderWay)
{
    device.setAnswer(QStringLiteral("/iphone/status"), FakeAnswer::noAnswer());
    for (bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "relay fetch" : "requests in flight");
        device.clearRequests();
        web.clearRequests();
        auto quib = std::make_unique<TQuib>();
        quib->data.accounts.push_back(account(relay));
        if (relay)
            quib->data.accounts.front()->LocalPort = closedPort();
        quib->data.accountnr = 0;
        quib->Reconnect();
        if (relay) {
            ASSERT_TRUE(web.waitForRequests(1));
        } else {
            ASSERT_TRUE(waitFor([&] { return quib->kavroConnector->status == 2; }));
            QObject cell;
            quib->getValueForGroup(QStringLiteral("12"), &cell, 0);
            ASSERT_TRUE(device.waitForRequests(2));
        }
        // A rejected certificate makes the controller fetch the pinned one.
        quib->kavroConnector->onSSLFail();
        ASSERT_TRUE(web.waitForRequests(relay ? 2 : 1));

        EXPECT_LT(timed([&] { quib.reset(); }), kCloseBudgetMs);
        waitFor([] { return false; }, 100);
    }
}

// Relay workers renew the account's token over and over while the main
// thread copies the account and writes the settings file.
TEST_F(ShutdownTest, RelayTokenRenewalWhileTheAccountIsCopiedAndSaved)
{
    // A token that is already too old: every ticket asks for a new one.
    web.setReply(QLatin1String(TkavroWebApi::kRLXClientTokenPath),
                 QStringLiteral("00112233445566778899aabbccddeeff 1000 9 127.0.0.1 4433"));
    TkavroSettingsData data;
    data.accounts.push_back(account(true));
    data.accountnr = 0;
    TkavroSettings &a = *data.accounts.front();
    const auto makeProvider = makeRelayTicketProvider();
    std::atomic<bool> stop{false};
    std::atomic<int> tickets{0};
    std::vector<QThread *> workers;
    for (int i = 0; i < 2; ++i) {
        workers.push_back(QThread::create([provider = makeProvider(a), &stop, &tickets] {
            while (!stop)
                if (provider(stop).EC == 0)
                    ++tickets;
        }));
        workers.back()->start();
    }
    const QString path = dir.filePath(QStringLiteral("settings.xcf"));
    int saves = 0;
    while (tickets < 10 && saves < 2000) {
        const TkavroSettings copy = a;
        EXPECT_EQ(copy.Username, QStringLiteral("user"));
        a.Password = QStringLiteral("secret-%1").arg(saves);
        ASSERT_TRUE(TkavroSettingsFile::save(path, data));
        ++saves;
    }
    stop = true;
    for (QThread *w : workers) {
        EXPECT_TRUE(w->wait(5000));
        delete w;
    }
    EXPECT_GE(tickets.load(), 10);
    // Each ticket used its own hash count of the shared token.
    EXPECT_GE(a.relaySession->token().RLXHashVN, 1);
}

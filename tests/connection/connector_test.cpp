/*
 * Tests TkavroConnector against the fixture's FakeDevice. Connect races a local and a remote
 * address, keeps the side that connects first as activeCon, and reports through the callbacks that
 * Events records. The fixture's account points local at the device and remote at a closed port,
 * and tests move either port to choose the winner; the remote side may also come through a
 * FakeRelay using a ticket from relayTicket. Requests travel over the persistent connection
 * (Request) or as single connections (RequestEx, RequestS), and answers, pushed status and
 * failures come back from worker threads, so tests wait with waitFor before checking. LiveLoopTest
 * repeats an idle-loop check over several ways a device may answer polls.
 */
#include "connection_fixture.h"
#include "connector.h"
#include "fake_relay.h"
#include "request.h"
#include "settings.h"

#include <QElapsedTimer>

namespace {

// Records every event of a connector.
struct Events
{
    // Each failed connect as (error, status); in BothSidesFail the status holds the relay ticket's
    // code.
    QList<QPair<int, int>> failed; // error, status
    int succeeded = 0;
    int disconnected = 0;
    QStringList status;
    QList<TkavroRequest *> answered;
    QList<TkavroRequest *> requestFailed;
    int sslFail = 0;
    QList<TAccountUpdate> updates;

    // Replaces every callback of c with one that records here; the lambdas hold this, so an Events
    // must stay at one address while attached.
    void attach(TkavroConnector &c)
    {
        c.onConnectionFailed = [this](int e, int s, const QString &) { failed.append({e, s}); };
        c.onConnectionSucces = [this](int, const QString &) { ++succeeded; };
        c.onConnectionDisconnected = [this](const QString &) { ++disconnected; };
        c.onStatusData = [this](const QString &s) { status.append(s); };
        c.onRequestSucces = [this](TkavroRequest *r) { answered.append(r); };
        c.onRequestFailed = [this](TkavroRequest *r) { requestFailed.append(r); };
        c.onSSLFail = [this] { ++sslFail; };
        c.onAccountUpdate = [this](TkavroSettings *, const TAccountUpdate &u) {
            updates.append(u);
        };
    }
};

class ConnectorTest : public ConnectionTest
{
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        account.Username = QStringLiteral("user");
        account.Password = QStringLiteral("secret");
        account.SharedKey = QStringLiteral("key");
        account.appcert = pin;
        account.LocalHost = QStringLiteral("127.0.0.1");
        account.LocalPort = device.port();
        account.RemoteHost = QStringLiteral("127.0.0.1");
        // Remote points at a port with no listener, so by default only the local side can win.
        account.RemotePort = closedPort();
        connector = std::make_unique<TkavroConnector>();
        connector->settings = &account;
        // Short timeouts keep the failing cases quick.
        connector->connectTimeoutMs = 1000;
        connector->readTimeoutMs = 2000;
        events.attach(*connector);
    }
    void TearDown() override
    {
        connector.reset();
        ConnectionTest::TearDown();
    }

    // The fixture's vector owns the requests, so the pointers handed to the connector stay valid
    // until the test ends.
    TkavroRequest *request(const QString &path, int toDo = 0)
    {
        requests.push_back(std::make_unique<TkavroRequest>());
        TkavroRequest *r = requests.back().get();
        r->postcom = path;
        r->postver = 2;
        r->toDo = toDo;
        return r;
    }

    // Waits for status 2 or a failure event, then returns true only for status 2.
    bool connectAndWait()
    {
        connector->Connect();
        return waitFor([this] { return connector->status == 2 || !events.failed.isEmpty(); }) &&
               connector->status == 2;
    }

    TkavroSettings account;
    std::unique_ptr<TkavroConnector> connector;
    Events events;
    std::vector<std::unique_ptr<TkavroRequest>> requests;
};

} // namespace

TEST_F(ConnectorTest, RaceKeepsTheSideThatConnects)
{
    // Local refused, remote answers.
    account.LocalPort = closedPort();
    account.RemotePort = device.port();
    ASSERT_TRUE(connectAndWait());
    // The remote side won; both race slots are emptied, leaving the winner only in activeCon.
    EXPECT_FALSE(connector->local);
    EXPECT_EQ(events.succeeded, 1);
    EXPECT_TRUE(events.failed.isEmpty());
    EXPECT_NE(connector->activeCon, nullptr);
    EXPECT_EQ(connector->localCon, nullptr);
    EXPECT_EQ(connector->remoteCon, nullptr);

    // Local answers, remote refused.
    connector->Disconnect();
    // Status is 4 after Disconnect.
    EXPECT_EQ(connector->status, 4);
    account.LocalPort = device.port();
    account.RemotePort = closedPort();
    ASSERT_TRUE(connectAndWait());
    EXPECT_TRUE(connector->local);
    EXPECT_EQ(events.succeeded, 2);
    // The losing side ends without an event of the connector.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(events.disconnected, 0);
    EXPECT_TRUE(events.failed.isEmpty());
}

TEST_F(ConnectorTest, BothSidesFailWithTheKeptError)
{
    account.LocalPort = closedPort();
    account.useRLX = true;
    // The relay path gets a ticket with EC 98; with local refused as well, the single failure
    // event carries 111 and the ticket's 98.
    connector->relayTicket = [](TkavroSettings &) -> TRelayTicketProvider {
        return [](const std::atomic<bool> &) {
            TRelayTicket t;
            t.EC = 98; // the web API did not answer
            return t;
        };
    };
    connector->Connect();
    ASSERT_TRUE(waitFor([this] { return !events.failed.isEmpty(); }));
    // An extra wait to catch a second failure event, which must not come.
    waitFor([] { return false; }, 200);
    ASSERT_EQ(events.failed.size(), 1);
    EXPECT_EQ(events.failed[0], (QPair<int, int>{111, 98}));
    // Status is 1 after the failed connect.
    EXPECT_EQ(connector->status, 1);

    // Without relay both fail with the first connect error.
    events.failed.clear();
    account.useRLX = false;
    connector->Connect();
    ASSERT_TRUE(waitFor([this] { return !events.failed.isEmpty(); }));
    EXPECT_EQ(events.failed[0].first, 101);

    // An account without addresses fails at once, with error 0.
    events.failed.clear();
    account.LocalHost.clear();
    account.RemoteHost.clear();
    // No waitFor: the failure is reported within Connect itself.
    connector->Connect();
    ASSERT_EQ(events.failed.size(), 1);
    EXPECT_EQ(events.failed[0], (QPair<int, int>{0, 0}));
}

TEST_F(ConnectorTest, RejectedCertificateFailsTheConnect)
{
    QString wrong = pin;
    // Sets the second hex digit to '0' or '1', whichever it is not, so the pinned value cannot
    // match.
    wrong[1] = wrong[1] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    account.appcert = wrong;
    // Remote is cleared, so only the local side is tried.
    account.RemoteHost.clear();
    connector->Connect();
    ASSERT_TRUE(waitFor([this] { return !events.failed.isEmpty(); }));
    EXPECT_EQ(events.failed[0].first, 101);
    EXPECT_EQ(events.sslFail, 1);
    bool sawCode = false;
    for (const auto &u : events.updates)
        sawCode |= u.kind == TAccountUpdate::Kind::ValidationCode && u.number >= 0;
    EXPECT_TRUE(sawCode);

    // A single request reports the rejected certificate as status 88.
    TkavroRequest *r = request(QStringLiteral("/x"));
    // RequestEx with false and 1 sends a single request to the local address; the rejected
    // certificate there gives ErrorNr 101 and statusCode 88.
    connector->RequestEx(r, false, 1);
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.contains(r); }));
    EXPECT_EQ(r->ErrorNr, 101);
    EXPECT_EQ(r->statusCode, 88);
}

TEST_F(ConnectorTest, PersistentConnectionCarriesRequestsPollsAndPushes)
{
    // The device splits its writes, so the reader must join the pieces of one answer.
    device.setSplitWrites(true, 1);
    FakeAnswer playback = FakeAnswer::text(QStringLiteral("scene list"));
    playback.simuPlayback = true;
    device.setAnswer(QStringLiteral("/iphone/scenes"), playback);
    device.setAnswer(QStringLiteral("/iphone/status"),
                     FakeAnswer::text(QStringLiteral("1/1/1=1"), 404, "Not found"));
    ASSERT_TRUE(connectAndWait());

    TkavroRequest *a = request(QStringLiteral("/iphone/scenes"));
    TkavroRequest *b = request(QStringLiteral("/iphone/status"));
    connector->Request(a, true);
    connector->Request(b, true);
    ASSERT_TRUE(waitFor([&] { return events.answered.size() == 2; }));
    // Answers arrive in the order the requests were sent.
    EXPECT_EQ(events.answered, (QList<TkavroRequest *>{a, b}));
    EXPECT_EQ(a->statusCode, 200);
    // A text answer gives contentType 1.
    EXPECT_EQ(a->contentType, 1);
    EXPECT_EQ(a->requestResultString, QStringLiteral("scene list"));
    EXPECT_TRUE(a->simuPlayback);
    // Answers over the persistent connection are answers whatever their code.
    EXPECT_EQ(b->statusCode, 404);
    EXPECT_FALSE(b->simuPlayback);
    // Both requests used the connection that was already open.
    EXPECT_EQ(device.connectionCount(), 1);

    // Pushed status arrives through the polls.
    device.pushStatus(QStringLiteral("1/2/3=1"));
    ASSERT_TRUE(waitFor([&] { return !events.status.isEmpty(); }));
    EXPECT_EQ(events.status.join(QLatin1Char('\n')), QStringLiteral("1/2/3=1"));
    // At least one poll ran while the push was delivered.
    EXPECT_GE(device.pollCount(), 1);
}

TEST_F(ConnectorTest, LateStatusBlockIsStatusAndTheRequestKeepsWaiting)
{
    ASSERT_TRUE(connectAndWait());
    // The device sends a status block before its answer to the next request.
    device.setUnsolicitedStatusBeforeAnswer(QStringLiteral("4/5/6=22.5"));
    TkavroRequest *r = request(QStringLiteral("/iphone/value"));
    device.setAnswer(QStringLiteral("/iphone/value"),
                     FakeAnswer::text(QStringLiteral("own answer")));
    connector->Request(r, true);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(r); }));
    EXPECT_EQ(r->requestResultString, QStringLiteral("own answer"));
    ASSERT_TRUE(waitFor([&] { return !events.status.isEmpty(); }));
    // The block is delivered as status, not as the request's answer.
    EXPECT_EQ(events.status.first(), QStringLiteral("4/5/6=22.5"));
}

TEST_F(ConnectorTest, RequestsDuringTheRaceAreHeldThenSent)
{
    // Connect returns before the race ends, so the request is held.
    connector->Connect();
    TkavroRequest *r = request(QStringLiteral("/iphone/early"));
    connector->Request(r, true);
    // The held request is sent once a side wins, leaving none held.
    EXPECT_EQ(connector->heldCount(), 1);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(r); }));
    EXPECT_EQ(connector->heldCount(), 0);

    // Held requests fail when no side connects.
    connector->Disconnect();
    // Both ports are now closed, remote from the fixture and local here, so no side connects and
    // the held request fails with 101.
    account.LocalPort = closedPort();
    connector->Connect();
    TkavroRequest *late = request(QStringLiteral("/iphone/late"));
    connector->Request(late, true);
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.contains(late); }));
    EXPECT_EQ(late->ErrorNr, 101);
}

TEST_F(ConnectorTest, RequestsWaitForReadiness)
{
    // The device never signals it is ready, so the request stays queued after set-up.
    device.setNoReadiness(true);
    ASSERT_TRUE(connectAndWait());
    TkavroRequest *r = request(QStringLiteral("/iphone/wait"));
    connector->Request(r, true);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(device.requests().size(), 1); // only "setPC"
    EXPECT_TRUE(events.answered.isEmpty());
    // When the connection ends, the request is told.
    device.dropConnections();
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.contains(r); }));
    // The end of the connection is reported on its own way to the main
    // thread; it may come a moment after the request's failure.
    ASSERT_TRUE(waitFor([&] { return events.disconnected > 0; }));
    EXPECT_EQ(events.disconnected, 1);
}

TEST_F(ConnectorTest, DeviceGoingAwayFailsWaitingRequestsAndDisconnects)
{
    device.setAnswer(QStringLiteral("/iphone/slow"), FakeAnswer::noAnswer());
    ASSERT_TRUE(connectAndWait());
    TkavroRequest *sent = request(QStringLiteral("/iphone/slow"));
    TkavroRequest *queued = request(QStringLiteral("/iphone/next"));
    connector->Request(sent, true);
    // The two requests are setPC and the slow one, so sent is on the wire before queued joins the
    // queue.
    ASSERT_TRUE(device.waitForRequests(2));
    connector->Request(queued, true);
    device.dropConnections();
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.size() == 2; }));
    // The request already sent gets 103; the one still queued gets 102.
    EXPECT_EQ(sent->ErrorNr, 103);
    EXPECT_EQ(queued->ErrorNr, 102);
    ASSERT_TRUE(waitFor([&] { return events.disconnected == 1; }));
    EXPECT_EQ(connector->activeCon, nullptr);
}

TEST_F(ConnectorTest, SingleRequestsChooseTheirAddress)
{
    account.RemotePort = device.port();
    account.LocalPort = closedPort();
    ASSERT_TRUE(connectAndWait());
    ASSERT_FALSE(connector->local);

    TkavroRequest *local = request(QStringLiteral("/iphone/local"));
    connector->RequestEx(local, false, 1); // local even though the remote side is active
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.contains(local); }));
    EXPECT_EQ(local->ErrorNr, 101);

    // A binary answer with its content type; the body must arrive unchanged in requestData.
    FakeAnswer image = FakeAnswer::binary(QByteArray("\x89PNG\r\n\x1a\n", 8), "image/png");
    device.setAnswer(QStringLiteral("/iphone/image"), image);
    TkavroRequest *remote = request(QStringLiteral("/iphone/image"));
    connector->RequestEx(remote, false, 3); // follows the active side
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(remote); }));
    EXPECT_EQ(remote->requestData, QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(remote->statusCode, 200);

    account.LocalHost.clear();
    TkavroRequest *noHost = request(QStringLiteral("/iphone/none"));
    connector->RequestEx(noHost, false, 1);
    // With no local host, the request fails within RequestEx itself, with 102.
    EXPECT_TRUE(events.requestFailed.contains(noHost)); // at once
    EXPECT_EQ(noHost->ErrorNr, 102);

    // An account check with explicit credentials.
    TkavroRequest *check = request(QStringLiteral("/iphone/sn"));
    // Host, port and credentials come from the arguments rather than the account; the body carries
    // "other", and the AppToken header is GETNEW.
    connector->RequestS(check, QStringLiteral("127.0.0.1"), device.port(), false,
                        QStringLiteral("other"), QStringLiteral("pw"), QString(), pin);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(check); }));
    EXPECT_EQ(device.lastRequest().bodyValue(QStringLiteral("username")), QStringLiteral("other"));
    EXPECT_EQ(device.lastRequest().header(QStringLiteral("AppToken")), QStringLiteral("GETNEW"));
}

TEST_F(ConnectorTest, DisconnectDoesNotWaitForBlockedWorkers)
{
    device.setAnswer(QStringLiteral("/iphone/slow"), FakeAnswer::noAnswer());
    ASSERT_TRUE(connectAndWait());
    TkavroRequest *persistentReq = request(QStringLiteral("/iphone/slow"));
    TkavroRequest *single = request(QStringLiteral("/iphone/slow"));
    connector->Request(persistentReq, true);
    connector->RequestEx(single, false, 1);
    // Three requests, all unanswered: setPC, the persistent slow one and the single one.
    ASSERT_TRUE(device.waitForRequests(3));

    QElapsedTimer t;
    t.start();
    // Disconnect returns within 500 ms even though both workers are blocked in reads.
    connector->Disconnect();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_EQ(connector->activeCon, nullptr);
    // The request on the released connection still hears of its end.
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.contains(persistentReq); }));
    // A Disconnect called by the owner raises no disconnected event, and the single request is not
    // failed.
    EXPECT_EQ(events.disconnected, 0);
    EXPECT_FALSE(events.requestFailed.contains(single));

    // At shutdown the blocked single request is aborted without a wait.
    t.restart();
    // Destroying the connector aborts the blocked single request, also within 500 ms.
    connector.reset();
    EXPECT_LT(t.elapsed(), 500);
}

TEST_F(ConnectorTest, NewAppTokenReachesTheAccountOwner)
{
    FakeAnswer a = FakeAnswer::text(QStringLiteral("ok"));
    a.newAppToken = QStringLiteral("fresh");
    device.setAnswer(QStringLiteral("/iphone/token"), a);
    TkavroRequest *r = request(QStringLiteral("/iphone/token"));
    connector->RequestEx(r, false, 1);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(r); }));
    // The account update can arrive after the answer, so it is awaited on its own.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &u : events.updates)
            if (u.kind == TAccountUpdate::Kind::AppToken && u.text == QStringLiteral("fresh"))
                return true;
        return false;
    }));
}

TEST_F(ConnectorTest, RemoteThroughTheRelay)
{
    FakeRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setDevicePort(device.port());
    account.LocalPort = closedPort();
    // A name rather than an address; with useRLX set, the remote side goes through relayTicket.
    account.RemoteHost = QStringLiteral("KV-TEST-0001");
    account.useRLX = true;
    int tickets = 0;
    const quint16 relayPort = relay.port();
    // The factory receives the connector's account and returns a provider, which is called once
    // for this connect.
    connector->relayTicket = [&](TkavroSettings &a) -> TRelayTicketProvider {
        EXPECT_EQ(&a, &account);
        return [&tickets, relayPort](const std::atomic<bool> &) {
            ++tickets;
            TRelayTicket t;
            // A 64-character hash, the relay on loopback, device id 9 and client id 10.
            t.hash = QString(64, QLatin1Char('a'));
            t.host = QStringLiteral("127.0.0.1");
            t.port = relayPort;
            t.devId = 9;
            t.cliId = 10;
            return t;
        };
    };
    ASSERT_TRUE(connectAndWait());
    EXPECT_FALSE(connector->local);
    EXPECT_EQ(tickets, 1);
    TkavroRequest *r = request(QStringLiteral("/iphone/via-relay"));
    connector->Request(r, true);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(r); }));
    // The device id in the block sent to the relay comes from the ticket.
    EXPECT_EQ(FakeRelayBlock::decode(relay.blocks().first()).deviceId, 9u);
    // The provider holds a reference to tickets in this test body, so the connector is destroyed
    // here, before the relay is stopped and before tickets goes away.
    connector.reset();
    relay.stop();
}

namespace {

// The ways a device may answer polls on a persistent connection.
struct DeviceForm
{
    const char *name;
    std::function<void(FakeDevice &)> apply;
};

// Runs the ConnectorTest set-up, then applies one DeviceForm to the device before each test.
class LiveLoopTest : public ConnectorTest, public ::testing::WithParamInterface<DeviceForm>
{
protected:
    void SetUp() override
    {
        ConnectorTest::SetUp();
        GetParam().apply(device);
        // A 500 ms answer timeout, so the 1.5 s idle wait below lasts three times as long.
        connector->answerTimeoutMs = 500;
    }
};

// Each entry names one FakeDevice behaviour; the first leaves the device unchanged.
const DeviceForm kDeviceForms[] = {
    {"StatusBlocksAlone", [](FakeDevice &) {}},
    {"QuietWhenNothingChanged", [](FakeDevice &d) { d.setQuietIdlePolls(true); }},
    {"LatePollReplies", [](FakeDevice &d) { d.setPollReplyDelay(150); }},
    {"OddPollReplies", [](FakeDevice &d) { d.setOddPollReply("OK\r\n"); }},
    {"NextCommandAfterStatus", [](FakeDevice &d) { d.setNextCommandAfterStatus(true); }},
    {"SplitWrites", [](FakeDevice &d) { d.setSplitWrites(true, 1); }},
};

} // namespace

// Each instance's test name is suffixed with the form's name.
INSTANTIATE_TEST_SUITE_P(DeviceForms, LiveLoopTest, ::testing::ValuesIn(kDeviceForms),
                         [](const auto &info) { return std::string(info.param.name); });

// Long after the last change, pushes and taps still travel, and the quiet
// connection outlives the answer timeout several times over.
TEST_P(LiveLoopTest, KeepsPollingSendingAndDeliveringWhileIdle)
{
    ASSERT_TRUE(connectAndWait());
    device.pushStatus(QStringLiteral("S 101 I 1"));
    ASSERT_TRUE(waitFor([&] { return events.status.join(u'\n').contains(u"S 101 I 1"); }));

    // Idle for 1.5 s, three times the answer timeout; the one connection must survive it without a
    // disconnect.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(events.disconnected, 0);
    EXPECT_EQ(device.connectionCount(), 1);
    const int pollsBefore = device.pollCount();
    // Polling goes on: at least two more polls within two seconds.
    ASSERT_TRUE(device.waitForPolls(pollsBefore + 2, 2000));

    device.pushStatus(QStringLiteral("S 101 I 0"));
    ASSERT_TRUE(waitFor([&] { return events.status.join(u'\n').contains(u"S 101 I 0"); }));

    TkavroRequest *tap = request(QStringLiteral("/iphone/send"), 4);
    QElapsedTimer clock;
    clock.start();
    connector->Request(tap, true);
    ASSERT_TRUE(waitFor([&] { return events.answered.contains(tap); }));
    EXPECT_LT(clock.elapsed(), 1000);

    // Ten requests queued at once all get their own answers, in order.
    QList<TkavroRequest *> ten;
    for (int i = 0; i < 10; ++i) {
        const QString path = QStringLiteral("/iphone/r%1").arg(i);
        device.setAnswer(path, FakeAnswer::text(QStringLiteral("answer %1").arg(i)));
        ten.append(request(path));
        connector->Request(ten.last(), true);
    }
    // Eleven answers: the tap plus the ten; mid(1) skips the tap.
    ASSERT_TRUE(waitFor([&] { return events.answered.size() == 11; }));
    EXPECT_EQ(events.answered.mid(1), ten);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ten[i]->requestResultString, QStringLiteral("answer %1").arg(i));
    EXPECT_TRUE(events.requestFailed.isEmpty());
    EXPECT_EQ(events.disconnected, 0);
}

TEST_F(ConnectorTest, UnansweredRequestEndsTheConnectionAfterTheAnswerTimeout)
{
    // With quiet idle polls nothing else arrives, so only the timeout ends the wait for never's
    // answer.
    connector->answerTimeoutMs = 400;
    device.setQuietIdlePolls(true);
    device.setAnswer(QStringLiteral("/iphone/never"), FakeAnswer::noAnswer());
    ASSERT_TRUE(connectAndWait());
    TkavroRequest *never = request(QStringLiteral("/iphone/never"));
    TkavroRequest *queued = request(QStringLiteral("/iphone/after"));
    QElapsedTimer clock;
    clock.start();
    connector->Request(never, true);
    connector->Request(queued, true);
    ASSERT_TRUE(waitFor([&] { return events.requestFailed.size() == 2; }));
    // Both failures come no sooner than the 400 ms timeout: never gets 103, queued gets 102, and
    // one disconnect follows.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(never->ErrorNr, 103);
    EXPECT_EQ(queued->ErrorNr, 102);
    ASSERT_TRUE(waitFor([&] { return events.disconnected == 1; }));
}

TEST_F(ConnectorTest, PortsOutsideTheRangeFailTheConnect)
{
    // 0, -1 and 70000 lie outside 1 to 65535; 65536 + port would land on the device's port if cut
    // to 16 bits, and connectionCount 0 shows nothing reached it.
    for (int port : {0, -1, 70000, 65536 + int(device.port())}) {
        SCOPED_TRACE(port);
        // A fresh record, with its callbacks attached again, for each port.
        events = {};
        events.attach(*connector);
        account.LocalPort = port;
        account.RemoteHost.clear();
        connector->Connect();
        ASSERT_TRUE(waitFor([&] { return !events.failed.isEmpty(); }));
        EXPECT_EQ(events.failed.first().first, 101);
        EXPECT_EQ(device.connectionCount(), 0);
        // Ends the attempt before the next port is tried.
        connector->Disconnect();
    }
}

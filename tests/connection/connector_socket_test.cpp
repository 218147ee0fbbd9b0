/*
 * Drives TkavroConnectorSocket from the test thread against the fixture's FakeDevice, and in the
 * relay cases against a FakeRelay that forwards to that device. socket() builds a client for the
 * loopback device with fixed credentials and the pin it should trust, and collects every account
 * update the socket reports. The tests compare a request's bytes with frameRequest and check which
 * answer headers and status codes lead to which ErrorNr. They also cover how the peer certificate
 * is accepted by pin, typed validation code or relay pin, the persistent "setPC" set-up, a
 * CloseCon from a second thread, and the relay's wait, accept and refusal replies.
 */
#include "connection_fixture.h"
#include "connector_socket.h"
#include "device_protocol.h"
#include "fake_relay.h"

#include <QElapsedTimer>
#include <QThread>

#include <thread>

using namespace kavro::proto;

namespace {
// The socket works from the calling thread; the fake runs in its own.
class SocketTest : public ConnectionTest
{
protected:
    std::unique_ptr<TkavroConnectorSocket> socket(const QString &certStr)
    {
        auto s = std::make_unique<TkavroConnectorSocket>();
        s->Host = QStringLiteral("127.0.0.1");
        s->Port = device.port();
        s->Username = QStringLiteral("u");
        s->Password = QStringLiteral("p");
        s->SharedKey = QStringLiteral("k");
        s->CertStr = certStr;
        // Bounds each blocking read, so a case whose answer never comes fails within 1.5 s.
        s->readTimeoutMs = 1500;
        // Every account update lands in updates, which the tests search by kind.
        s->onAccountUpdate = [this](const TAccountUpdate &u) { updates.push_back(u); };
        return s;
    }
    std::vector<TAccountUpdate> updates;
};
} // namespace

TEST_F(SocketTest, SingleRequestWritesExactBytesAndReadsTheAnswer)
{
    device.setAnswer(QStringLiteral("/iphone/status"),
                     FakeAnswer::text(QStringLiteral("1/2/3=1\r\nvalue é"), 200));
    auto s = socket(pin);
    ASSERT_TRUE(s->ConnectSSL()) << s->ErrorNr;
    EXPECT_FALSE(s->sslfail);
    ASSERT_TRUE(s->POST(QStringLiteral("/iphone/status"), 3, 2,
                        QStringList{QStringLiteral("group=1/2/3")}));
    // After a successful POST ErrorNr is 1, whereas an accepted ConnectSSL alone leaves it at 0.
    EXPECT_EQ(s->ErrorNr, 1);
    EXPECT_EQ(s->StatusCode, 200);
    EXPECT_EQ(s->ContentType, QStringLiteral("text/plain"));
    EXPECT_EQ(s->readCompleteBufferUTF8(), QStringLiteral("1/2/3=1\r\nvalue é"));

    // The device records requests on its own thread, so the test waits before reading lastRequest.
    ASSERT_TRUE(device.waitForRequests(1));
    const FakeRequest r = device.lastRequest();
    // The expected frame is built from the same fields the socket was given, so any difference in
    // framing shows as unequal bytes.
    TRequestFrame f;
    f.command = QStringLiteral("/iphone/status");
    f.version = 3;
    f.subversion = 2;
    f.options = QStringList{QStringLiteral("group=1/2/3")};
    f.username = QStringLiteral("u");
    f.password = QStringLiteral("p");
    f.sharedKey = QStringLiteral("k");
    EXPECT_EQ(r.raw, frameRequest(f));
    EXPECT_FALSE(r.lengthMismatch);
    // A socket with no AppToken set sends "GETNEW".
    EXPECT_EQ(r.header(QStringLiteral("AppToken")), QStringLiteral("GETNEW"));
}

TEST_F(SocketTest, AnswerHeaderRules)
{
    struct Case
    {
        const char *name;
        FakeAnswer answer;
        bool ok;
        int error;
        int status;
    };
    // Junk before the status line must be skipped.
    FakeAnswer stray = FakeAnswer::text(QStringLiteral("x"));
    stray.strayPrefix = "\x01garbage";
    FakeAnswer oldServer = FakeAnswer::text(QStringLiteral("x"));
    oldServer.serverLine = "Server: KAvro Server/1.0";
    FakeAnswer wrongCase = FakeAnswer::text(QStringLiteral("x"));
    wrongCase.serverLine = "Server: KAVRO/1.0";
    FakeAnswer noServer = FakeAnswer::text(QStringLiteral("x"));
    noServer.serverLine = "Server: nginx";
    // The two accepted server lines give 1; a server line that differs, even only in case, gives
    // 105; 401 and 302 give 110 with the status kept; silence and a closed socket give 103 and no
    // status.
    const Case cases[] = {
        {"stray prefix", stray, true, 1, 200},
        {"old server line", oldServer, true, 1, 200},
        {"server line in other case", wrongCase, false, 105, 200},
        {"foreign server", noServer, false, 105, 200},
        {"unauthorized", FakeAnswer::text(QStringLiteral("no"), 401, "Unauthorized"), false, 110,
         401},
        {"moved", FakeAnswer::text(QStringLiteral("no"), 302, "Found"), false, 110, 302},
        {"silence", FakeAnswer::noAnswer(), false, 103, 0},
        {"closed", FakeAnswer::closeImmediately(), false, 103, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        device.setAnswer(QStringLiteral("/x"), c.answer);
        auto s = socket(pin);
        // Shorter than the default, so the silent case ends in 0.4 s.
        s->readTimeoutMs = 400;
        ASSERT_TRUE(s->ConnectSSL());
        // Subversion -1 and no options.
        EXPECT_EQ(s->POST(QStringLiteral("/x"), 2, -1, std::nullopt), c.ok);
        EXPECT_EQ(s->ErrorNr, c.error);
        if (c.status) {
            EXPECT_EQ(s->StatusCode, c.status);
        }
        // Each failing case leaves the socket closed, and each accepted one leaves it open.
        EXPECT_EQ(s->isOpen(), c.ok);
    }
}

TEST_F(SocketTest, NewAppTokenIsReportedOnce)
{
    FakeAnswer a = FakeAnswer::text(QStringLiteral("ok"));
    // The request carries token-1; the answer's token-2 replaces it and is reported exactly once.
    a.newAppToken = QStringLiteral("token-2");
    device.setAnswer(QStringLiteral("/x"), a);
    auto s = socket(pin);
    s->AppToken = QStringLiteral("token-1");
    ASSERT_TRUE(s->ConnectSSL());
    ASSERT_TRUE(s->POST(QStringLiteral("/x"), 2, -1, std::nullopt));
    EXPECT_EQ(s->AppToken, QStringLiteral("token-2"));
    std::vector<QString> tokens;
    for (const auto &u : updates)
        if (u.kind == TAccountUpdate::Kind::AppToken)
            tokens.push_back(u.text);
    EXPECT_EQ(tokens, std::vector<QString>{QStringLiteral("token-2")});
    EXPECT_EQ(device.lastRequest().header(QStringLiteral("AppToken")), QStringLiteral("token-1"));
}

TEST_F(SocketTest, PeerCertificateRules)
{
    const auto lookalike = TestPki::selfSignedDeviceLookalike();
    const QString lookalikePin = TestPki::sha256Hex(lookalike.certificate);
    QString wrongPin = pin;
    // Sets the first hex digit to 'a' or 'b', whichever it is not, so the pin surely differs.
    wrongPin[0] = wrongPin[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');

    // The code the device's web interface shows for its certificate.
    const qint32 code = validationCode(pin);
    struct Case
    {
        const char *name;
        QString certStr;
        qint32 manMVC;
        bool accept;
        bool adopt;
        bool needPin;
    } cases[] = {
        {"pin matches", pin, -1, true, false, false},
        {"pin upper case with colons", TestPki::sha256Colon(TestPki::deviceCert().certificate), -1,
         true, false, false},
        {"pin differs", wrongPin, -1, false, false, false},
        {"no pin yet", QString(), -1, false, false, true},
        {"typed code matches", wrongPin, code, true, true, false},
        {"typed code differs", wrongPin, (code + 1) % 10000000, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        updates.clear();
        auto s = socket(c.certStr);
        s->manMVC = c.manMVC;
        // Accepted connects leave ErrorNr 0; rejected ones give 101 and set sslfail.
        EXPECT_EQ(s->ConnectSSL(), c.accept);
        EXPECT_EQ(s->sslfail, !c.accept);
        EXPECT_EQ(s->ErrorNr, c.accept ? 0 : 101);
        bool adopted = false, needPin = false;
        qint32 seenCode = -1;
        for (const auto &u : updates) {
            adopted |= u.kind == TAccountUpdate::Kind::AdoptCertificate && u.text == pin;
            needPin |= u.kind == TAccountUpdate::Kind::NeedNewPin;
            if (u.kind == TAccountUpdate::Kind::ValidationCode)
                seenCode = u.number;
        }
        EXPECT_EQ(adopted, c.adopt);
        EXPECT_EQ(needPin, c.needPin);
        // The validation code is reported on every connect, whether accepted or rejected.
        EXPECT_EQ(seenCode, code);
    }

    // A certificate that only claims the device CA as issuer is judged by
    // the pin like any other: its own fingerprint is not the pinned one.
    device.setCertificate(lookalike.certificate, lookalike.key);
    EXPECT_FALSE(socket(pin)->ConnectSSL());
    EXPECT_TRUE(socket(lookalikePin)->ConnectSSL());

    // Any other peer is accepted only by the relay pin.
    const auto other = TestPki::otherCert();
    device.setCertificate(other.certificate, other.key);
    EXPECT_FALSE(socket(pin)->ConnectSSL());
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kRelayCertPinKey),
                           TestPki::sha256Colon(other.certificate));
    EXPECT_TRUE(socket(pin)->ConnectSSL());
    // Clears the relay pin so it does not carry over into other tests.
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kRelayCertPinKey), QVariant());
}

TEST_F(SocketTest, PersistentSetUp)
{
    device.setFirmware(QStringLiteral("2008003"));
    auto s = socket(pin);
    ASSERT_TRUE(s->ConnectPersistant()) << s->ErrorNr;
    EXPECT_TRUE(s->Persistant);
    // The firmware string is read as the number 2008003.
    EXPECT_EQ(s->firmwareversion, 2008003);
    EXPECT_EQ(device.lastRequest().path, QStringLiteral("setPC"));
    // The set-up is a "setPC" request with version 2 in its body.
    EXPECT_EQ(device.lastRequest().bodyValue(QStringLiteral("version")), QStringLiteral("2"));

    // With this reply the set-up is refused: ErrorNr 106 and the socket closed.
    device.setPersistentReply("Refused\r\n");
    auto refused = socket(pin);
    EXPECT_FALSE(refused->ConnectPersistant());
    EXPECT_EQ(refused->ErrorNr, 106);
    EXPECT_FALSE(refused->isOpen());
}

TEST_F(SocketTest, CloseConFromAnotherThreadEndsABlockedRead)
{
    device.setAnswer(QStringLiteral("/slow"), FakeAnswer::noAnswer());
    auto s = socket(pin);
    // Twenty seconds, so only CloseCon can account for a POST that returns within 2 s.
    s->readTimeoutMs = 20000;
    ASSERT_TRUE(s->ConnectSSL());
    // The closer thread uses this raw pointer; s stays alive until after the join below.
    TkavroConnectorSocket *raw = s.get();
    std::thread closer([raw] {
        // Waits so that the POST is already blocked in its read when CloseCon runs.
        QThread::msleep(150);
        raw->CloseCon();
    });
    QElapsedTimer t;
    t.start();
    s->POST(QStringLiteral("/slow"), 2, -1, std::nullopt);
    EXPECT_LT(t.elapsed(), 2000);
    // Joined before Closing is read and before s is destroyed.
    closer.join();
    EXPECT_TRUE(s->Closing);
}

namespace {
class RelaySocketTest : public SocketTest
{
protected:
    void SetUp() override
    {
        SocketTest::SetUp();
        ASSERT_TRUE(relay.start());
        // The relay forwards the connections it accepts to the fake device.
        relay.setDevicePort(device.port());
    }
    void TearDown() override
    {
        relay.stop();
        SocketTest::TearDown();
    }
    std::unique_ptr<TkavroConnectorSocket> relaySocket()
    {
        auto s = socket(pin);
        s->Port = relay.port();
        // The device and client ids that the relay block must carry.
        s->RLXdevID = 4711;
        s->cliID = 638000000123LL;
        return s;
    }
    FakeRelay relay;
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef"
                                        "fedcba9876543210fedcba9876543210");
};
} // namespace

TEST_F(RelaySocketTest, WaitThenOkRunsTlsEndToEndWithTheDevice)
{
    // Two waits and then acceptance; one block is sent per round, three in all.
    relay.setScript({QStringLiteral("WA"), QStringLiteral("WA"), QStringLiteral("OK")});
    auto s = relaySocket();
    ASSERT_TRUE(s->ConnectRLX(hash, true)) << s->ErrorNr;
    EXPECT_TRUE(s->Persistant);
    ASSERT_EQ(relay.blocks().size(), 3);
    const QByteArray block = relay.blocks().first();
    // The first block equals buildRelayBlock for the same hash and ids, and also decodes field by
    // field.
    EXPECT_EQ(block, buildRelayBlock(hash, 4711, 638000000123LL));
    const FakeRelayBlock decoded = FakeRelayBlock::decode(block);
    EXPECT_EQ(decoded.hash, hash);
    EXPECT_EQ(decoded.deviceId, 4711u);
    EXPECT_EQ(decoded.clientId, 638000000123ULL);
    EXPECT_EQ(decoded.address, QByteArray("127.0.0.1 2199"));
    EXPECT_EQ(decoded.flag, '0');
    EXPECT_TRUE(decoded.zeroTail);
    // After OK, the TLS session and the persistent set-up run through the relay to the device.
    EXPECT_EQ(device.lastRequest().path, QStringLiteral("setPC"));
}

TEST_F(RelaySocketTest, RelayRefusals)
{
    struct Case
    {
        const char *script;
        int error;
    } cases[] = {{"EC042", 1042}, {"EC101", 1101}, {"XX", -2}, {"HANGUP", -2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        relay.setScript({QString::fromLatin1(c.script)});
        auto s = relaySocket();
        EXPECT_FALSE(s->ConnectRLX(hash, false));
        EXPECT_EQ(s->ErrorNr, c.error);
        EXPECT_FALSE(s->isOpen());
    }
}

TEST_F(RelaySocketTest, EndlessWaitingEndsAfterThirtyRounds)
{
    QStringList script;
    // 40 waits, more than the socket allows, so the round limit ends the attempt rather than the
    // end of the script.
    for (int i = 0; i < 40; ++i)
        script << QStringLiteral("WA");
    relay.setScript(script);
    auto s = relaySocket();
    EXPECT_FALSE(s->ConnectRLX(hash, false));
    EXPECT_EQ(s->ErrorNr, -2);
    // One block is sent per round, so the count equals the limit.
    EXPECT_EQ(relay.blocks().size(), TkavroConnectorSocket::kRelayWaitRounds);
}

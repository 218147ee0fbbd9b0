// The fake peers behave as the connection tests expect.
#include "fake_device.h"
#include "fake_relay.h"
#include "fake_thread.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QtEndian>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// End of an answer (and of the set-up reply), and end of a status block.
const QByteArray kTrailer = kFakeEndAndNext;
const QByteArray kEnd = kFakeEndResult;

// A request as the client frames it; the length counts UTF-16 code units of
// the body lines plus 2 per line end unless length is given.
QByteArray framed(const QString &path, const QStringList &body, int length = -1)
{
    int counted = 0;
    for (const QString &line : body)
        counted += int(line.size()) + 2;
    QByteArray out = "POST " + path.toUtf8() + "\r\n";
    out += "Content-Length: " + QByteArray::number(length >= 0 ? length : counted) + "\r\n";
    out += "AppToken: GETNEW\r\n";
    out += "User-Agent: KAvro/1.0\r\n";
    out += "\r\n";
    for (const QString &line : body)
        out += line.toUtf8() + "\r\n";
    return out;
}

QStringList standardBody(const QString &user = QStringLiteral("u"))
{
    return {u"username="_s + user, u"password=p"_s, u"sk=k"_s, u"version=2"_s, QString()};
}

// Reads until the received bytes end with end (or, when end is empty, until
// the peer closes).
QByteArray readUntil(QTcpSocket &s, const QByteArray &end, int timeoutMs = 5000)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        got += s.readAll();
        if (!end.isEmpty() && got.endsWith(end))
            break;
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        s.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
    }
    return got + s.readAll();
}

// Everything that arrives within ms.
QByteArray readFor(QTcpSocket &s, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        got += s.readAll();
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        s.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
    }
    return got + s.readAll();
}

void configureClient(QSslSocket &s)
{
    // The pin, not the chain, decides in the client; here nothing is checked.
    s.setPeerVerifyMode(QSslSocket::VerifyNone);
    s.setProtocol(QSsl::TlsV1_2);
}

QByteArray relayBlock()
{
    QByteArray block(FakeRelay::kBlockSize, '\0');
    const QByteArray hash = QByteArray::fromHex(QByteArray(64, 'a').replace(0, 4, "0123"));
    block.replace(0, 16, hash.left(16));
    qToLittleEndian<quint32>(4711, block.data() + 16);
    block.replace(20, 16, hash.mid(16));
    qToLittleEndian<quint64>(Q_UINT64_C(0x0102030405060708), block.data() + 36);
    block.replace(44, 28, QByteArray("127.0.0.1 2199").toHex().toUpper());
    block[72] = '0';
    return block;
}

TEST(FakePki, LeafIssuerSignatureAndFingerprints)
{
    const TestPki::Credential ca = TestPki::deviceCa();
    const TestPki::Credential leaf = TestPki::deviceCert();
    ASSERT_FALSE(ca.certificate.isNull());
    ASSERT_FALSE(leaf.certificate.isNull());
    ASSERT_FALSE(leaf.key.isNull());

    EXPECT_EQ(TestPki::caIssuerOneLine(), u"/C=NL/O=kavro test/CN=kavro Test Device CA"_s);
    EXPECT_EQ(TestPki::issuerOneLine(leaf.certificate), TestPki::caIssuerOneLine());
    EXPECT_EQ(TestPki::subjectOneLine(leaf.certificate), u"/C=NL/O=kavro test/CN=KV-TEST-0001"_s);
    EXPECT_TRUE(TestPki::isSignedBy(leaf.certificate, ca.certificate));
    EXPECT_LT(leaf.certificate.effectiveDate(),
              QDateTime::currentDateTimeUtc().addSecs(-20 * 3600));
    EXPECT_GT(leaf.certificate.expiryDate(), QDateTime::currentDateTimeUtc().addYears(9));

    // Same serial, same certificate; another serial, another one.
    EXPECT_EQ(TestPki::deviceCert().certificate, leaf.certificate);
    EXPECT_NE(TestPki::deviceCert(u"KV-TEST-0002"_s).certificate, leaf.certificate);

    const TestPki::Credential lookalike = TestPki::selfSignedDeviceLookalike();
    EXPECT_EQ(TestPki::issuerOneLine(lookalike.certificate), TestPki::caIssuerOneLine());
    EXPECT_FALSE(TestPki::isSignedBy(lookalike.certificate, ca.certificate));
    EXPECT_TRUE(TestPki::isSignedBy(lookalike.certificate, lookalike.certificate));
    const TestPki::Credential other = TestPki::otherCert();
    EXPECT_NE(TestPki::issuerOneLine(other.certificate), TestPki::caIssuerOneLine());
    EXPECT_TRUE(TestPki::isSignedBy(other.certificate, other.certificate));

    const QString hex = TestPki::sha256Hex(leaf.certificate);
    const QString colon = TestPki::sha256Colon(leaf.certificate);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(hex).hasMatch()) << hex.toStdString();
    EXPECT_TRUE(QRegularExpression(u"^([0-9A-F]{2}:){31}[0-9A-F]{2}$"_s).match(colon).hasMatch())
        << colon.toStdString();
    EXPECT_EQ(QString(colon).remove(u':').toLower(), hex);
    EXPECT_NE(TestPki::sha256Hex(lookalike.certificate), hex);
}

TEST(FakeDevice, SingleRequestGetsScriptedAnswerAndIsRecorded)
{
    FakeDevice device;
    FakeAnswer answer = FakeAnswer::text(u"42 \u00a7"_s);
    answer.newAppToken = u"TOK2"_s;
    device.setAnswer(u"getValue"_s, answer);
    ASSERT_TRUE(device.start());
    ASSERT_NE(device.port(), 0);

    QSslSocket s;
    configureClient(s);
    s.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(s.waitForEncrypted(5000)) << s.errorString().toStdString();
    EXPECT_EQ(s.peerCertificate(), TestPki::deviceCert().certificate);
    EXPECT_EQ(TestPki::issuerOneLine(s.peerCertificate()), TestPki::caIssuerOneLine());

    // "ü" is one UTF-16 code unit but two bytes: the length is 43 either way.
    const QByteArray request = framed(u"getValue"_s, standardBody(u"\u00fc"_s));
    ASSERT_TRUE(request.contains("Content-Length: 43\r\n"));
    s.write(request);
    const QByteArray reply = readUntil(s, {});
    EXPECT_EQ(reply, QByteArray("HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\n"
                                "Content-Type: text/plain\r\nAppToken: TOK2\r\n"
                                "Content-Length: 5\r\n\r\n42 \xC2\xA7"));

    ASSERT_TRUE(device.waitForRequests(1));
    const FakeRequest r = device.lastRequest();
    EXPECT_EQ(r.path, u"getValue"_s);
    EXPECT_EQ(r.header(u"apptoken"_s), u"GETNEW"_s);
    EXPECT_EQ(r.header(u"User-Agent"_s), u"KAvro/1.0"_s);
    EXPECT_EQ(r.bodyValue(u"username"_s), u"\u00fc"_s);
    EXPECT_EQ(r.bodyValue(u"version"_s), u"2"_s);
    EXPECT_EQ(r.optionLines(), QStringList{QString()});
    EXPECT_EQ(r.declaredLength, 43);
    EXPECT_EQ(r.countedLength, 43);
    EXPECT_FALSE(r.lengthMismatch);
    EXPECT_FALSE(r.persistent);
    EXPECT_EQ(r.raw, request);
    EXPECT_EQ(device.handshakeCount(), 1);

    // A length that ends inside the body is noticed; the default answer is "OK".
    QSslSocket s2;
    configureClient(s2);
    s2.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(s2.waitForEncrypted(5000));
    s2.write(framed(u"other"_s, standardBody(), 41));
    EXPECT_TRUE(readUntil(s2, {}).endsWith("Content-Length: 2\r\n\r\nOK"));
    ASSERT_TRUE(device.waitForRequests(2));
    EXPECT_TRUE(
        FakeThread::waitUntil([&] { return device.lastRequest().bodyLines.size() == 5; }, 2000));
    EXPECT_TRUE(device.lastRequest().lengthMismatch);
    EXPECT_EQ(device.connectionCount(), 2);
    device.stop();
}

TEST(FakeDevice, PersistentSetUpPollPushedStatusAndAnswer)
{
    FakeDevice device;
    FakeAnswer answer = FakeAnswer::text(u"done"_s);
    answer.simuPlayback = true;
    device.setAnswer(u"setValue"_s, answer);
    ASSERT_TRUE(device.start());

    QSslSocket s;
    configureClient(s);
    s.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(s.waitForEncrypted(5000));
    s.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(s, kTrailer), "Persistant OK 2007001\r\n" + kTrailer);

    // Replies written a few bytes at a time arrive complete and in order.
    device.setSplitWrites(true, 1);
    device.pushStatus(u"1/2/3=1"_s);
    device.pushStatus(u"4/5/6=\u00a7"_s);
    s.write("*\r\n");
    EXPECT_EQ(readUntil(s, kEnd), "#1/2/3=1\r\n4/5/6=\xC2\xA7" + kEnd);
    EXPECT_EQ(device.pollCount(), 1);
    s.write("*\r\n");
    EXPECT_EQ(readUntil(s, kEnd), "#" + kEnd);
    // A status block is not followed by "NEXTCOMMAND".
    EXPECT_EQ(readFor(s, 250), "");
    device.setSplitWrites(false);

    s.write(framed(u"setValue"_s, standardBody()));
    EXPECT_EQ(readUntil(s, kTrailer),
              "HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\nContent-Type: text/plain\r\n"
              "SimuStatus: Playback\r\nContent-Length: 4\r\n\r\ndone" +
                  kTrailer);
    ASSERT_TRUE(device.waitForRequests(2));
    EXPECT_EQ(device.paths(), (QStringList{u"setPC"_s, u"setValue"_s}));
    EXPECT_TRUE(device.lastRequest().persistent);
    EXPECT_FALSE(device.lastRequest().lengthMismatch);
    EXPECT_EQ(device.persistentCount(), 1);
    EXPECT_EQ(device.openConnectionCount(), 1);

    // The device going away closes the stream.
    device.dropConnections();
    readUntil(s, {});
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(device.waitForOpenConnections(0));
}

// How the device answers polls, and the status block it may put before an
// answer, with each poll option.
struct PollCase
{
    const char *name;
    std::function<void(FakeDevice &)> configure;
    int delayMs;          // how late polls are answered
    QByteArray idleReply; // reply to a poll with nothing pending; empty: none
    QByteArray statusEnd; // end of every status block
};

void PrintTo(const PollCase &c, std::ostream *os)
{
    *os << c.name;
}

class FakeDevicePolls : public testing::TestWithParam<PollCase>
{
};

const QByteArray kOdd = "OK\r\n";

const PollCase kPollCases[] = {
    {"Default", [](FakeDevice &) {}, 0, "#" + kEnd, kEnd},
    {"NextCommandAfterStatus", [](FakeDevice &d) { d.setNextCommandAfterStatus(true); }, 0,
     "#" + kTrailer, kTrailer},
    {"QuietIdlePolls", [](FakeDevice &d) { d.setQuietIdlePolls(true); }, 0, {}, kEnd},
    {"PollReplyDelay", [](FakeDevice &d) { d.setPollReplyDelay(150); }, 150, "#" + kEnd, kEnd},
    {"QuietIdlePollsDelayed",
     [](FakeDevice &d) {
         d.setQuietIdlePolls(true);
         d.setPollReplyDelay(150);
     },
     150,
     {},
     kEnd},
    {"OddPollReply", [](FakeDevice &d) { d.setOddPollReply(kOdd); }, 0, kOdd, kEnd},
    {"OddPollReplyWithNextCommand",
     [](FakeDevice &d) {
         d.setOddPollReply(kOdd);
         d.setNextCommandAfterStatus(true);
     },
     0, kOdd, kTrailer},
    {"OddPollReplyBeforeQuiet",
     [](FakeDevice &d) {
         d.setOddPollReply(kOdd);
         d.setQuietIdlePolls(true);
     },
     0, kOdd, kEnd},
};

TEST_P(FakeDevicePolls, IdlePollStatusPollAndAnswers)
{
    const PollCase &c = GetParam();
    FakeDevice device;
    c.configure(device);
    ASSERT_TRUE(device.start());

    QSslSocket s;
    configureClient(s);
    s.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(s.waitForEncrypted(5000));
    s.write(framed(u"setPC"_s, standardBody()));
    // The set-up reply carries the first readiness whatever the poll options.
    EXPECT_EQ(readUntil(s, kTrailer), "Persistant OK 2007001\r\n" + kTrailer);

    // Long enough for a late reply and for anything that might follow it.
    const int settleMs = c.delayMs + 250;
    QElapsedTimer clock;

    // A poll while nothing changed.
    clock.start();
    s.write("*\r\n");
    ASSERT_TRUE(device.waitForPolls(1));
    if (!c.idleReply.isEmpty()) {
        EXPECT_EQ(readUntil(s, c.idleReply), c.idleReply);
        EXPECT_GE(clock.elapsed(), c.delayMs);
    }
    EXPECT_EQ(readFor(s, settleMs), "");

    // Pushed text waits for the next poll; with a delay it is pushed while
    // that poll's reply is held back, and still travels with it.
    const QByteArray statusReply = "#S 1 I 1" + c.statusEnd;
    if (c.delayMs == 0) {
        device.pushStatus(u"S 1 I 1"_s);
        EXPECT_EQ(readFor(s, 150), "");
        s.write("*\r\n");
    } else {
        clock.start();
        s.write("*\r\n");
        ASSERT_TRUE(device.waitForPolls(2));
        device.pushStatus(u"S 1 I 1"_s);
    }
    EXPECT_EQ(readUntil(s, statusReply), statusReply);
    EXPECT_GE(clock.elapsed(), c.delayMs);
    EXPECT_EQ(readFor(s, settleMs), "");

    // The text went with that reply; the next poll finds nothing again.
    s.write("*\r\n");
    ASSERT_TRUE(device.waitForPolls(3));
    if (!c.idleReply.isEmpty())
        EXPECT_EQ(readUntil(s, c.idleReply), c.idleReply);
    EXPECT_EQ(readFor(s, settleMs), "");

    // An answer ends with the readiness for the next command; the status
    // block put before one answer ends like every status block.
    const QByteArray answer = "HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\nContent-Type: "
                              "text/plain\r\nContent-Length: 2\r\n\r\nOK" +
                              kTrailer;
    device.setUnsolicitedStatusBeforeAnswer(u"extra"_s);
    s.write(framed(u"getX"_s, standardBody()));
    EXPECT_EQ(readUntil(s, answer), "#extra" + c.statusEnd + answer);
    s.write(framed(u"getY"_s, standardBody()));
    EXPECT_EQ(readUntil(s, answer), answer);
    EXPECT_EQ(readFor(s, 150), "");

    ASSERT_TRUE(device.waitForRequests(3));
    EXPECT_EQ(device.paths(), (QStringList{u"setPC"_s, u"getX"_s, u"getY"_s}));
    EXPECT_EQ(device.pollCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Options, FakeDevicePolls, testing::ValuesIn(kPollCases),
                         [](const testing::TestParamInfo<PollCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FakeDevice, ScriptedSingleAnswerShapes)
{
    FakeDevice device;
    FakeAnswer stray = FakeAnswer::text(u"denied"_s, 401, "Unauthorized");
    stray.strayPrefix = "xx";
    stray.serverLine = "Server: KAvro Server/1.0";
    stray.delayMs = 50;
    device.setAnswer(u"stray"_s, stray);
    device.setAnswer(u"silent"_s, FakeAnswer::noAnswer());
    device.queueAnswer(u"twice"_s, FakeAnswer::closeImmediately());
    ASSERT_TRUE(device.start());

    const auto exchange = [&device](const QString &path, int timeoutMs = 5000) {
        QSslSocket s;
        configureClient(s);
        s.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
        if (!s.waitForEncrypted(5000))
            return QByteArray("no handshake");
        s.write(framed(path, standardBody()));
        return readUntil(s, {}, timeoutMs);
    };
    EXPECT_EQ(exchange(u"stray"_s), "xxHTTP/1.1 401 Unauthorized\r\nServer: KAvro Server/1.0\r\n"
                                    "Content-Type: text/plain\r\nContent-Length: 6\r\n\r\ndenied");
    EXPECT_EQ(exchange(u"silent"_s, 300), "");
    EXPECT_TRUE(device.waitForOpenConnections(0)); // the client gave up and closed
    // The queued answer is used once, then the default applies.
    EXPECT_EQ(exchange(u"twice"_s), "");
    EXPECT_TRUE(exchange(u"twice"_s).endsWith("\r\n\r\nOK"));
    EXPECT_EQ(device.requests().size(), 4);
}

TEST(FakeDevice, PersistentStreamKnobs)
{
    FakeDevice device;
    device.setFirmware(u"2008003"_s);
    ASSERT_TRUE(device.start());

    QSslSocket s;
    configureClient(s);
    s.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(s.waitForEncrypted(5000));
    s.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(s, kTrailer), "Persistant OK 2008003\r\n" + kTrailer);

    // Lines the declared length did not cover are counted to that request.
    s.write(framed(u"getY"_s, standardBody(), 41));
    readUntil(s, "OK" + kTrailer);
    EXPECT_TRUE(
        FakeThread::waitUntil([&] { return device.lastRequest().bodyLines.size() == 5; }, 2000));
    EXPECT_TRUE(device.lastRequest().lengthMismatch);

    // Set-up refused, and set-up without readiness.
    device.setPersistentReply("Refused\r\n");
    QSslSocket refused;
    configureClient(refused);
    refused.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(refused.waitForEncrypted(5000));
    refused.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(refused, "\r\n"), "Refused\r\n");
    EXPECT_FALSE(refused.waitForReadyRead(100));

    device.setPersistentReply({});
    device.setNoReadiness(true);
    QSslSocket unready;
    configureClient(unready);
    unready.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(unready.waitForEncrypted(5000));
    unready.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(unready, "\r\n"), "Persistant OK 2008003\r\n");
    EXPECT_FALSE(unready.waitForReadyRead(100));
    EXPECT_EQ(device.persistentCount(), 2);
}

TEST(FakeRelay, ForwardsTlsEndToEndAfterWaitThenOk)
{
    FakeDevice device;
    device.setAnswer(u"getInfo"_s, FakeAnswer::text(u"relayed"_s));
    ASSERT_TRUE(device.start());
    FakeRelay relay;
    relay.setDevicePort(device.port());
    relay.setScript({u"WA"_s, u"OK"_s});
    ASSERT_TRUE(relay.start());
    ASSERT_NE(relay.port(), 0);

    QSslSocket s;
    configureClient(s);
    s.connectToHost(u"127.0.0.1"_s, relay.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray block = relayBlock();
    s.write(block);
    EXPECT_EQ(readUntil(s, "WA00"), "WA00");
    s.write(block);
    EXPECT_EQ(readUntil(s, "OK"), "OK");

    s.startClientEncryption();
    ASSERT_TRUE(s.waitForEncrypted(5000)) << s.errorString().toStdString();
    EXPECT_EQ(s.peerCertificate(), device.certificate());
    s.write(framed(u"getInfo"_s, standardBody()));
    EXPECT_TRUE(readUntil(s, {}).endsWith("\r\n\r\nrelayed"));
    ASSERT_TRUE(device.waitForRequests(1));
    EXPECT_EQ(device.lastRequest().path, u"getInfo"_s);

    ASSERT_EQ(relay.blocks().size(), 2);
    EXPECT_EQ(relay.blocks().at(1), block);
    const FakeRelayBlock fields = FakeRelayBlock::decode(relay.blocks().at(0));
    EXPECT_EQ(fields.hash, u"0123"_s + QString(60, u'a'));
    EXPECT_EQ(fields.deviceId, 4711u);
    EXPECT_EQ(fields.clientId, Q_UINT64_C(0x0102030405060708));
    EXPECT_EQ(fields.address, "127.0.0.1 2199");
    EXPECT_EQ(fields.flag, '0');
    EXPECT_TRUE(fields.zeroTail);
    EXPECT_EQ(relay.forwardCount(), 1);
}

TEST(FakeRelay, ErrorCodeReplyEndsTheConnection)
{
    FakeRelay relay;
    relay.setScript({u"EC042"_s});
    ASSERT_TRUE(relay.start());

    QTcpSocket s;
    s.connectToHost(u"127.0.0.1"_s, relay.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(relayBlock());
    EXPECT_EQ(readUntil(s, {}), "EC042");
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(relay.blocks().size(), 1);
    EXPECT_EQ(relay.forwardCount(), 0);
}

TEST(FakeRelay, StopsCleanlyWhileConnectionsAreOpen)
{
    FakeDevice device;
    ASSERT_TRUE(device.start());
    FakeRelay relay;
    relay.setDevicePort(device.port());
    ASSERT_TRUE(relay.start());

    // One stream forwarded and encrypted, one relay client that never sends
    // its block, and one device client stuck before its handshake.
    QSslSocket forwarded;
    configureClient(forwarded);
    forwarded.connectToHost(u"127.0.0.1"_s, relay.port());
    ASSERT_TRUE(forwarded.waitForConnected(5000));
    forwarded.write(relayBlock());
    EXPECT_EQ(readUntil(forwarded, "OK"), "OK");
    forwarded.startClientEncryption();
    ASSERT_TRUE(forwarded.waitForEncrypted(5000));
    forwarded.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(forwarded, kTrailer), "Persistant OK 2007001\r\n" + kTrailer);

    QTcpSocket idle;
    idle.connectToHost(u"127.0.0.1"_s, relay.port());
    ASSERT_TRUE(idle.waitForConnected(5000));
    QTcpSocket raw;
    raw.connectToHost(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(raw.waitForConnected(5000));
    ASSERT_TRUE(device.waitForConnections(2));
    EXPECT_TRUE(FakeThread::waitUntil([&] { return relay.openConnectionCount() == 2; }, 5000));

    relay.stop();
    device.stop();
    EXPECT_FALSE(relay.isRunning());
    EXPECT_FALSE(device.isRunning());
    readUntil(forwarded, {});
    EXPECT_NE(forwarded.state(), QAbstractSocket::ConnectedState);
}

} // namespace

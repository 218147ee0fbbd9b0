// The fake peers behave as the connection tests expect.
#include "fake_camera.h"
#include "fake_device.h"
#include "fake_relay.h"
#include "fake_thread.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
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
    // Each line counts its UTF-16 code units plus 2 for CR LF; for standardBody("ü"): 10+2, 10+2,
    // 4+2, 9+2 and 0+2 give 43.
    int counted = 0;
    for (const QString &line : body)
        counted += int(line.size()) + 2;
    QByteArray out = "POST " + path.toUtf8() + "\r\n";
    // A given length replaces the counted one, so a test can declare e.g. 41 while 43 follow and
    // see how the peer copes.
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
    // The trailing null string makes framed end the body with an empty line, which the device
    // reports back as the single option line.
    return {u"username="_s + user, u"password=p"_s, u"sk=k"_s, u"version=2"_s, QString()};
}

// Reads until the received bytes end with end (or, when end is empty, until
// the peer closes).
QByteArray readUntil(QTcpSocket &s, const QByteArray &end, int timeoutMs = 5000)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // A timed-out read returns what came so far rather than failing, so callers compare the result
    // with the expected bytes.
    while (!deadline.hasExpired()) {
        got += s.readAll();
        if (!end.isEmpty() && got.endsWith(end))
            break;
        // Stops once the peer has closed and nothing is buffered; with an empty end this is the
        // only way out besides the deadline.
        if (s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        // Waits in slices of at most 100 ms; the lower bound of 1 keeps an expired deadline from
        // passing 0 or a negative wait to waitForReadyRead.
        s.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
    }
    // The last readAll picks up bytes that arrived during the final wait, after the loop stopped
    // checking.
    return got + s.readAll();
}

// Everything that arrives within ms.
QByteArray readFor(QTcpSocket &s, int ms)
{
    QByteArray got;
    QDeadlineTimer deadline(ms);
    // With no end marker this always takes the full ms unless the peer closes, which is how the
    // tests prove that nothing more is sent.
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
    // 64 hex digits starting "0123" give the 32 hash bytes that the relay block splits in two
    // around the device id.
    const QByteArray hash = QByteArray::fromHex(QByteArray(64, 'a').replace(0, 4, "0123"));
    block.replace(0, 16, hash.left(16));
    // The device id fills bytes 16-19 and the client id bytes 36-43, both little-endian, between
    // and after the hash halves.
    qToLittleEndian<quint32>(4711, block.data() + 16);
    block.replace(20, 16, hash.mid(16));
    qToLittleEndian<quint64>(Q_UINT64_C(0x0102030405060708), block.data() + 36);
    block.replace(44, 28, QByteArray("127.0.0.1 2199").toHex().toUpper());
    block[72] = '0';
    // Bytes 73-243 stay zero from the constructor, which the decoded block reports as zeroTail.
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

    // The lookalike carries the CA's issuer name but signs itself, so only a signature check, not
    // the issuer text, tells it apart from a real leaf.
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
    // The colon form is the same digest in upper case with separators, so stripping colons and
    // lowering it gives the plain hex.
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
    // Without a serial the device serves TestPki::deviceCert(), the same certificate the test
    // builds here.
    EXPECT_EQ(s.peerCertificate(), TestPki::deviceCert().certificate);
    EXPECT_EQ(TestPki::issuerOneLine(s.peerCertificate()), TestPki::caIssuerOneLine());

    // "ü" is one UTF-16 code unit but two bytes: the length is 43 either way.
    const QByteArray request = framed(u"getValue"_s, standardBody(u"\u00fc"_s));
    ASSERT_TRUE(request.contains("Content-Length: 43\r\n"));
    s.write(request);
    // An empty end reads until the device closes, so this also shows that a non-persistent
    // connection is closed after one answer.
    const QByteArray reply = readUntil(s, {});
    // Content-Length is 5 although the text has 4 characters: "§" takes 2 bytes in UTF-8, giving
    // 2+1+2.
    EXPECT_EQ(reply, QByteArray("HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\n"
                                "Content-Type: text/plain\r\nAppToken: TOK2\r\n"
                                "Content-Length: 5\r\n\r\n42 \xC2\xA7"));

    ASSERT_TRUE(device.waitForRequests(1));
    const FakeRequest r = device.lastRequest();
    EXPECT_EQ(r.path, u"getValue"_s);
    // The header was sent as "AppToken", so the lookup matches names regardless of case.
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
    // 41 declares 2 less than the 43 sent, so the closing empty line lies past the declared end.
    s2.write(framed(u"other"_s, standardBody(), 41));
    EXPECT_TRUE(readUntil(s2, {}).endsWith("Content-Length: 2\r\n\r\nOK"));
    ASSERT_TRUE(device.waitForRequests(2));
    // The request can be recorded before the lines beyond its declared length are added, so wait
    // for all five lines before reading lengthMismatch.
    EXPECT_TRUE(
        FakeThread::waitUntil([&] { return device.lastRequest().bodyLines.size() == 5; }, 2000));
    EXPECT_TRUE(device.lastRequest().lengthMismatch);
    // One connection per socket: s and s2.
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
    // The set-up reply names the default firmware and ends with the readiness trailer.
    EXPECT_EQ(readUntil(s, kTrailer), "Persistant OK 2007001\r\n" + kTrailer);

    // Replies written a few bytes at a time arrive complete and in order.
    device.setSplitWrites(true, 1);
    device.pushStatus(u"1/2/3=1"_s);
    device.pushStatus(u"4/5/6=\u00a7"_s);
    s.write("*\r\n");
    // Both pushed lines travel in one poll reply: a single "#", the lines joined by CR LF, and one
    // end marker.
    EXPECT_EQ(readUntil(s, kEnd), "#1/2/3=1\r\n4/5/6=\xC2\xA7" + kEnd);
    EXPECT_EQ(device.pollCount(), 1);
    s.write("*\r\n");
    // A poll with nothing pending still gets a reply: just "#" and the end marker.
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
    // The set-up connection stays open across the poll and the later command, so only one is open.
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
    // Applied to the device before start, so each case starts from the default options.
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

// Each case maps device options to the bytes a client sees; statusEnd changes only with
// setNextCommandAfterStatus, and in OddPollReplyBeforeQuiet the odd reply is still sent, so it
// takes precedence over quiet idle polls.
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
    // Waiting for the device to count the poll first keeps the quiet cases from passing merely
    // because the poll had not arrived yet.
    ASSERT_TRUE(device.waitForPolls(1));
    if (!c.idleReply.isEmpty()) {
        EXPECT_EQ(readUntil(s, c.idleReply), c.idleReply);
        EXPECT_GE(clock.elapsed(), c.delayMs);
    }
    EXPECT_EQ(readFor(s, settleMs), "");

    // Pushed text waits for the next poll; with a delay it is pushed while
    // that poll's reply is held back, and still travels with it.
    const QByteArray statusReply = "#S 1 I 1" + c.statusEnd;
    // Without a delay the text is pushed first and must not be sent before the poll; with one it
    // is pushed while the device holds the already counted poll back.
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
    // The clock restarted before the second poll, so this checks that the delayed reply waited at
    // least delayMs.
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
    // The extra status block comes before the answer only once and ends like any status block,
    // while the answer itself always ends with kTrailer.
    EXPECT_EQ(readUntil(s, answer), "#extra" + c.statusEnd + answer);
    s.write(framed(u"getY"_s, standardBody()));
    EXPECT_EQ(readUntil(s, answer), answer);
    EXPECT_EQ(readFor(s, 150), "");

    ASSERT_TRUE(device.waitForRequests(3));
    EXPECT_EQ(device.paths(), (QStringList{u"setPC"_s, u"getX"_s, u"getY"_s}));
    // Polls count separately: three polls, and paths lists only the three framed requests.
    EXPECT_EQ(device.pollCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Options, FakeDevicePolls, testing::ValuesIn(kPollCases),
                         [](const testing::TestParamInfo<PollCase> &info) {
                             // Names instances after the case, e.g.
                             // Options/FakeDevicePolls.IdlePollStatusPollAndAnswers/Default.
                             return std::string(info.param.name);
                         });

TEST(FakeDevice, ScriptedSingleAnswerShapes)
{
    FakeDevice device;
    FakeAnswer stray = FakeAnswer::text(u"denied"_s, 401, "Unauthorized");
    // The prefix goes before the status line and serverLine replaces the default Server header;
    // the 50 ms delay only holds the answer back.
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
        // Returning from the lambda destroys the socket, which closes the connection even when the
        // device never answered.
        return readUntil(s, {}, timeoutMs);
    };
    EXPECT_EQ(exchange(u"stray"_s), "xxHTTP/1.1 401 Unauthorized\r\nServer: KAvro Server/1.0\r\n"
                                    "Content-Type: text/plain\r\nContent-Length: 6\r\n\r\ndenied");
    // The 300 ms timeout bounds the wait for the answer that never comes.
    EXPECT_EQ(exchange(u"silent"_s, 300), "");
    EXPECT_TRUE(device.waitForOpenConnections(0)); // the client gave up and closed
    // The queued answer is used once, then the default applies.
    EXPECT_EQ(exchange(u"twice"_s), "");
    EXPECT_TRUE(exchange(u"twice"_s).endsWith("\r\n\r\nOK"));
    // All four connections count, including the one never answered and the one closed at once.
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
    // Reads through the default answer "OK" and the readiness after it; the bytes themselves are
    // not checked.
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
    // After the refusal the device sends nothing more, not even readiness.
    EXPECT_FALSE(refused.waitForReadyRead(100));

    // An empty reply brings back the default set-up line with the firmware.
    device.setPersistentReply({});
    device.setNoReadiness(true);
    QSslSocket unready;
    configureClient(unready);
    unready.connectToHostEncrypted(u"127.0.0.1"_s, device.port());
    ASSERT_TRUE(unready.waitForEncrypted(5000));
    unready.write(framed(u"setPC"_s, standardBody()));
    EXPECT_EQ(readUntil(unready, "\r\n"), "Persistant OK 2008003\r\n");
    EXPECT_FALSE(unready.waitForReadyRead(100));
    // Three set-ups were sent but only two count: the refused one does not.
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
    // The relay speaks plain TCP until it says "OK", so the socket connects unencrypted first.
    s.connectToHost(u"127.0.0.1"_s, relay.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray block = relayBlock();
    s.write(block);
    EXPECT_EQ(readUntil(s, "WA00"), "WA00");
    s.write(block);
    EXPECT_EQ(readUntil(s, "OK"), "OK");

    // TLS starts on the same socket after "OK", so the handshake runs through the relay to the
    // device.
    s.startClientEncryption();
    ASSERT_TRUE(s.waitForEncrypted(5000)) << s.errorString().toStdString();
    // Getting the device's own certificate shows the relay forwarded the handshake rather than
    // ending it itself.
    EXPECT_EQ(s.peerCertificate(), device.certificate());
    s.write(framed(u"getInfo"_s, standardBody()));
    EXPECT_TRUE(readUntil(s, {}).endsWith("\r\n\r\nrelayed"));
    ASSERT_TRUE(device.waitForRequests(1));
    EXPECT_EQ(device.lastRequest().path, u"getInfo"_s);

    ASSERT_EQ(relay.blocks().size(), 2);
    EXPECT_EQ(relay.blocks().at(1), block);
    const FakeRelayBlock fields = FakeRelayBlock::decode(relay.blocks().at(0));
    // The decoded hash joins both halves as "0123" followed by 60 'a', matching how relayBlock
    // built them.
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
    // The error code arrives as sent and the relay then closes, so readUntil returns on the close.
    EXPECT_EQ(readUntil(s, {}), "EC042");
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(relay.blocks().size(), 1);
    // Nothing was forwarded because the script never reached "OK".
    EXPECT_EQ(relay.forwardCount(), 0);
}

TEST(FakeRelay, StopsCleanlyWhileConnectionsAreOpen)
{
    FakeDevice device;
    ASSERT_TRUE(device.start());
    FakeRelay relay;
    relay.setDevicePort(device.port());
    // The default script ["OK"] forwards the first client after its block.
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
    // Two device connections: the one forwarded by the relay and raw.
    ASSERT_TRUE(device.waitForConnections(2));
    // Two relay connections: forwarded and idle; raw went straight to the device.
    EXPECT_TRUE(FakeThread::waitUntil([&] { return relay.openConnectionCount() == 2; }, 5000));

    // Both stops must return even though each fake still has clients attached, and the relay is
    // stopped while its forward is open.
    relay.stop();
    device.stop();
    EXPECT_FALSE(relay.isRunning());
    EXPECT_FALSE(device.isRunning());
    // The encrypted stream must then see its connection end.
    readUntil(forwarded, {});
    EXPECT_NE(forwarded.state(), QAbstractSocket::ConnectedState);
}

// --- Camera streams and still pictures ------------------------------------

QByteArray getRequest(const QString &path, const QByteArray &extraLines = {})
{
    // Ends with an empty line and no body; the Host header is fixed to 127.0.0.1.
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraLines + "\r\n";
}

// Value of a header in a block of header lines ("Name: value"), or a null
// array when it is missing.
QByteArray headerValue(const QByteArray &block, const QByteArray &name)
{
    // Splitting on LF and trimming handles both CR LF and LF line ends; the first matching line
    // wins.
    for (QByteArray line : block.split('\n')) {
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines without a name, such as a status line or the delimiter line.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    // Callers tell a missing header from one with a value by isNull.
    return {};
}

// One part of a multipart stream as it came.
struct StreamPart
{
    QByteArray head; // from the delimiter line to the empty line, line ends included
    QByteArray data;
    QByteArray header(const QByteArray &name) const { return headerValue(head, name); }
};

// A client of a camera stream: sends one GET and splits the answer into its
// head and the parts that begin with the delimiter line ("--" and the
// boundary). Line ends may be CR LF or LF; empty lines between parts are
// skipped. A part with a length is complete after that many bytes; one
// without ends where the next delimiter line begins, less its line ends.
class StreamReader
{
public:
    StreamReader(quint16 port, const QString &path, const QByteArray &delimiter,
                 const QByteArray &extraLines = {})
        : m_delimiter(delimiter)
    {
        m_socket.connectToHost(u"127.0.0.1"_s, port);
        if (m_socket.waitForConnected(5000))
            m_socket.write(getRequest(path, extraLines));
    }

    QByteArray head; // status line and headers, without the empty line
    QList<StreamPart> parts;
    bool closed = false;      // the camera ended the connection
    qsizetype cutLength = -1; // length of a part still incomplete
    qsizetype cutHave = 0;    // and how much of it came
    QByteArray rest;          // bytes not (yet) taken as a part

    // Reads until count parts came, the connection ended or timeoutMs passed.
    void readParts(int count, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Each step waits at most 50 ms, so the loop rechecks the part count, the close and the
        // deadline often.
        while (parts.size() < count && !closed && !deadline.hasExpired())
            step(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
    }
    // Reads whatever comes within ms.
    void readFor(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!closed && !deadline.hasExpired())
            step(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
    }
    void close() { m_socket.abort(); }

private:
    void step(int waitMs)
    {
        m_socket.waitForReadyRead(waitMs);
        rest += m_socket.readAll();
        parse();
        // Once disconnected and drained, a last read and parse take any final bytes before closed
        // is set, so parts sent just before the close still count.
        if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0) {
            rest += m_socket.readAll();
            parse();
            closed = true;
        }
    }

    void parse()
    {
        // The answer head is parsed only once; until it is complete no parts are looked for.
        if (head.isNull()) {
            const qsizetype end = rest.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            head = rest.left(end);
            rest.remove(0, end + 4);
        }
        for (;;) {
            // Blank lines between parts, such as a configured part gap, are dropped before looking
            // for the delimiter.
            while (rest.startsWith("\r\n") || rest.startsWith("\n"))
                rest.remove(0, rest.startsWith('\r') ? 2 : 1);
            // Anything else, including a delimiter only partly received, stays in rest until more
            // bytes come.
            if (!rest.startsWith(m_delimiter))
                return;
            // The head of the part ends with an empty line.
            qsizetype pos = 0;
            qsizetype bodyStart = -1;
            // The part head ends at its first empty line, which may be "" with LF-only line ends
            // or "\r" with CR LF.
            while (bodyStart < 0) {
                const qsizetype nl = rest.indexOf('\n', pos);
                if (nl < 0)
                    return;
                const QByteArray line = rest.mid(pos, nl - pos);
                pos = nl + 1;
                if (line.isEmpty() || line == "\r")
                    bodyStart = pos;
            }
            StreamPart part;
            part.head = rest.left(bodyStart);
            const QByteArray length = part.header("Content-Length");
            qsizetype consumed = 0;
            if (!length.isNull()) {
                const qsizetype n = length.toLongLong();
                // Set before the completeness check, so when the stream stops inside a part,
                // cutLength and cutHave show what it claimed and what came, e.g. 200000000 and
                // 1000.
                cutLength = n;
                cutHave = rest.size() - bodyStart;
                qsizetype end = bodyStart + n;
                // A part is complete only once its n bytes and the line end after them are in,
                // both bytes of CR LF when it starts with CR.
                if (rest.size() < end + 1 || (rest.at(end) == '\r' && rest.size() < end + 2))
                    return;
                part.data = rest.mid(bodyStart, n);
                consumed = end + (rest.at(end) == '\r' ? 2 : 1);
            } else {
                // Without a length the part runs to the LF before the next delimiter line, so it
                // completes only when that delimiter has started to arrive.
                const qsizetype next = rest.indexOf("\n" + m_delimiter, bodyStart);
                if (next < 0)
                    return;
                part.data = rest.mid(bodyStart, next + 1 - bodyStart);
                while (part.data.endsWith('\n') || part.data.endsWith('\r'))
                    part.data.chop(1);
                // Consumes up to that LF, leaving the delimiter at the start of rest for the next
                // round.
                consumed = next + 1;
            }
            // Reset once a part completes, so they only ever describe a part still being received.
            cutLength = -1;
            cutHave = 0;
            rest.remove(0, consumed);
            parts << part;
        }
    }

    QTcpSocket m_socket;
    QByteArray m_delimiter;
};

// One GET and everything until the camera closes.
QByteArray exchange(quint16 port, const QString &path, const QByteArray &extraLines = {})
{
    QTcpSocket s;
    s.connectToHost(u"127.0.0.1"_s, port);
    if (!s.waitForConnected(5000))
        return "no connection";
    s.write(getRequest(path, extraLines));
    // The camera's closing ends the read, so this suits answers framed by close as well as those
    // with a length.
    return readUntil(s, {});
}

// How a stream's options show on the wire.
struct StreamCase
{
    const char *name;
    std::function<void(FakeHttpAnswer &)> configure;
    QByteArray contentType; // of the answer
    QByteArray delimiter;   // the lines that begin parts
    QSize size;             // of every picture
    // Every n-th part, counting from 1, has no Content-Length; 0 means every part has one.
    int noLengthEvery;      // parts without a length
    bool lfOnly;
    QByteArray partType; // Content-Type of parts; null: none
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class FakeCameraStreams : public testing::TestWithParam<StreamCase>
{
};

// Two 64x48 JPEGs that the GivenPictures case streams instead of generated pictures.
const QList<QByteArray> kGivenPictures = {FakeHttpAnswer::jpegPicture(100, {64, 48}),
                                          FakeHttpAnswer::jpegPicture(101, {64, 48}, 30)};

// In DashedNoPartTypeGap the boundary parameter carries the leading dashes while the parts still
// begin with "--kavroframe"; in NoBoundaryEverySecondWithoutLength the header has no boundary at
// all and parts 2, 4 and 6 come without a length.
const StreamCase kStreamCases[] = {
    {"Defaults",
     [](FakeHttpAnswer &) {},
     "multipart/x-mixed-replace; boundary=kavroframe",
     "--kavroframe",
     {320, 240},
     0,
     false,
     "image/jpeg"},
    {"QuotedLfOnlySmallFast",
     [](FakeHttpAnswer &a) {
         a.stream.boundary = "frame:b0und";
         a.stream.boundaryParam = FakeStreamOptions::BoundaryParam::Quoted;
         a.stream.lfOnly = true;
         a.stream.intervalMs = 0;
         a.pictureSize = {160, 120};
         a.pictureQuality = 40;
         a.pictureCycle = 3;
     },
     "multipart/x-mixed-replace; boundary=\"frame:b0und\"",
     "--frame:b0und",
     {160, 120},
     0,
     true,
     "image/jpeg"},
    {"DashedNoPartTypeGap",
     [](FakeHttpAnswer &a) {
         a.stream.boundaryParam = FakeStreamOptions::BoundaryParam::Dashed;
         a.stream.partContentType.clear();
         a.stream.partGap = "\r\n";
     },
     "multipart/x-mixed-replace; boundary=--kavroframe",
     "--kavroframe",
     {320, 240},
     0,
     false,
     {}},
    {"NoBoundaryEverySecondWithoutLength",
     [](FakeHttpAnswer &a) {
         a.stream.boundaryParam = FakeStreamOptions::BoundaryParam::Missing;
         a.stream.noLengthEvery = 2;
         a.stream.partGap = "\r\n";
         a.stream.intervalMs = 10;
     },
     "multipart/x-mixed-replace",
     "--kavroframe",
     {320, 240},
     2,
     false,
     "image/jpeg"},
    {"GivenPictures",
     [](FakeHttpAnswer &a) { a.pictures = kGivenPictures; },
     "multipart/x-mixed-replace; boundary=kavroframe",
     "--kavroframe",
     {64, 48},
     0,
     false,
     "image/jpeg"},
};

TEST_P(FakeCameraStreams, PartsCarryDistinctPicturesAsAnnounced)
{
    const StreamCase &c = GetParam();
    FakeHttpAnswer answer = FakeHttpAnswer::mjpegStream();
    c.configure(answer);
    FakeCamera camera;
    camera.setAnswer(u"/video.mjpg"_s, answer);
    ASSERT_TRUE(camera.start());

    const int count = 6;
    // The query is not part of the recorded path, as checked below, so the answer set for
    // "/video.mjpg" applies.
    StreamReader reader(camera.port(), u"/video.mjpg?fps=5"_s, c.delimiter);
    reader.readParts(count);
    ASSERT_GE(reader.parts.size(), count) << reader.rest.left(200).toStdString();
    EXPECT_TRUE(reader.head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(headerValue(reader.head, "Content-Type"), c.contentType);
    // A stream has no overall length; it runs until one side closes.
    EXPECT_TRUE(headerValue(reader.head, "Content-Length").isNull());

    QSet<QByteArray> distinct;
    for (int i = 0; i < count; ++i) {
        const StreamPart &part = reader.parts.at(i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(part.head.startsWith(c.delimiter + (c.lfOnly ? "\n" : "\r\n")));
        EXPECT_EQ(part.head.contains('\r'), !c.lfOnly);
        EXPECT_EQ(part.header("Content-Type"), c.partType);
        // E.g. noLengthEvery 2: i = 1 gives (1+1) % 2 == 0, so the second part has no length.
        const bool withLength = c.noLengthEvery == 0 || (i + 1) % c.noLengthEvery != 0;
        EXPECT_EQ(part.header("Content-Length").isNull(), !withLength);
        if (withLength) {
            EXPECT_EQ(part.header("Content-Length").toLongLong(), part.data.size());
        }
        EXPECT_EQ(QImage::fromData(part.data, "JPEG").size(), c.size);
        distinct.insert(part.data);
    }
    if (answer.pictures == kGivenPictures) {
        EXPECT_EQ(reader.parts.at(0).data, kGivenPictures.at(0));
        // Part 3 carrying the second picture fits the two pictures being sent in turn (3 mod 2 =
        // 1).
        EXPECT_EQ(reader.parts.at(3).data, kGivenPictures.at(1));
    } else {
        // Generated pictures repeat after pictureCycle, e.g. 3 in QuotedLfOnlySmallFast, so six
        // parts hold min(6, cycle) distinct pictures.
        EXPECT_EQ(distinct.size(), qMin(count, answer.pictureCycle));
    }

    ASSERT_TRUE(camera.waitForRequests(1));
    const int connection = camera.lastRequest().connection;
    EXPECT_EQ(camera.lastRequest().path, u"/video.mjpg"_s);
    EXPECT_TRUE(
        FakeThread::waitUntil([&] { return camera.framesSent(connection) >= count; }, 5000));
    EXPECT_TRUE(camera.isStreaming(connection));
    EXPECT_EQ(camera.streamConnectionCount(), 1);

    // The client going away ends the stream.
    reader.close();
    EXPECT_TRUE(FakeThread::waitUntil([&] { return camera.streamingCount() == 0; }, 5000));
    EXPECT_TRUE(FakeThread::waitUntil([&] { return camera.openConnectionCount() == 0; }, 5000));
    // Once the stream has ended the counters stand still: the total is this one connection's.
    EXPECT_EQ(camera.framesSent(), camera.framesSent(connection));
}

INSTANTIATE_TEST_SUITE_P(Options, FakeCameraStreams, testing::ValuesIn(kStreamCases),
                         [](const testing::TestParamInfo<StreamCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(FakeCamera, StreamFaultsCutTheStream)
{
    using Fault = FakeStreamOptions::Fault;
    const auto faulty = [](Fault fault, int after) {
        FakeStreamOptions o;
        // No interval between parts, so each fault is reached at once.
        o.intervalMs = 0;
        o.fault = fault;
        o.faultAfter = after;
        return FakeHttpAnswer::mjpegStream(o);
    };
    FakeCamera camera;
    // Queued answers are used once each in order, so the four readers below get one fault each on
    // connections 1 to 4.
    camera.queueAnswer(u"/v"_s, faulty(Fault::CloseBetweenParts, 2));
    camera.queueAnswer(u"/v"_s, faulty(Fault::CloseMidFrame, 2));
    camera.queueAnswer(u"/v"_s, faulty(Fault::Oversized, 1));
    camera.queueAnswer(u"/v"_s, faulty(Fault::LongHeaderLine, 1));
    ASSERT_TRUE(camera.start());

    // Closed cleanly after two whole parts.
    StreamReader between(camera.port(), u"/v"_s, "--kavroframe");
    // The large count means only the close or the timeout ends the read.
    between.readParts(100);
    EXPECT_TRUE(between.closed);
    EXPECT_EQ(between.parts.size(), 2);
    // Nothing is left over: the camera closed between parts, not inside one.
    EXPECT_EQ(between.rest, "");
    EXPECT_EQ(camera.framesSent(1), 2);

    // The third part stops halfway through its picture.
    StreamReader mid(camera.port(), u"/v"_s, "--kavroframe");
    mid.readParts(100);
    EXPECT_TRUE(mid.closed);
    EXPECT_EQ(mid.parts.size(), 2);
    EXPECT_GT(mid.cutLength, 1000);
    // Half the picture came before the close, which readParts saw as an incomplete part.
    EXPECT_EQ(mid.cutHave, mid.cutLength / 2);
    EXPECT_EQ(camera.framesSent(2), 2);

    // A part that claims 200,000,000 bytes and brings a thousand.
    StreamReader oversized(camera.port(), u"/v"_s, "--kavroframe");
    oversized.readParts(100);
    EXPECT_TRUE(oversized.closed);
    EXPECT_EQ(oversized.parts.size(), 1);
    EXPECT_EQ(oversized.cutLength, 200000000);
    EXPECT_EQ(oversized.cutHave, 1000);

    // A header line of more than 10,000 bytes, and the stream goes on.
    StreamReader longLine(camera.port(), u"/v"_s, "--kavroframe");
    longLine.readParts(3);
    ASSERT_GE(longLine.parts.size(), 3);
    // The first part is ordinary; the long line arrives with the part after faultAfter.
    EXPECT_LT(longLine.parts.at(0).head.size(), 200);
    EXPECT_GT(longLine.parts.at(1).header("X-Frame-Note").size(), 10000);
    EXPECT_EQ(QImage::fromData(longLine.parts.at(1).data).size(), QSize(320, 240));
    EXPECT_TRUE(camera.isStreaming(4));
    longLine.close();

    EXPECT_TRUE(FakeThread::waitUntil([&] { return camera.streamingCount() == 0; }, 5000));
    // Every one of the four faulty answers opened a stream connection.
    EXPECT_EQ(camera.streamConnectionCount(), 4);
}

TEST(FakeCamera, StallHoldsTheStreamBackWhileOthersAreServed)
{
    FakeStreamOptions o;
    o.intervalMs = 0;
    o.fault = FakeStreamOptions::Fault::Stall;
    o.faultAfter = 2;
    o.stallMs = 2000;
    FakeCamera camera;
    camera.setAnswer(u"/video"_s, FakeHttpAnswer::mjpegStream(o));
    camera.setAnswer(u"/snap.jpg"_s, FakeHttpAnswer::stillPicture());
    ASSERT_TRUE(camera.start());

    StreamReader reader(camera.port(), u"/video"_s, "--kavroframe");
    // The stall begins after two parts, per faultAfter.
    reader.readParts(2);
    ASSERT_EQ(reader.parts.size(), 2);
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return !camera.streams().isEmpty() && camera.streams().at(0).stalled; }, 5000));

    // Nothing more comes for now, yet the connection stays open and a still
    // picture is served meanwhile.
    const QByteArray still = exchange(camera.port(), u"/snap.jpg"_s);
    EXPECT_TRUE(still.startsWith("HTTP/1.1 200 OK\r\n"));
    reader.readFor(200);
    EXPECT_EQ(reader.parts.size(), 2);
    EXPECT_EQ(reader.rest, "");
    EXPECT_FALSE(reader.closed);
    EXPECT_TRUE(camera.streams().at(0).stalled);
    EXPECT_TRUE(camera.isStreaming(1));

    // Then parts go on.
    reader.readParts(5);
    EXPECT_GE(reader.parts.size(), 5);
    EXPECT_FALSE(camera.streams().at(0).stalled);

    // Stopping the camera ends the stream at once.
    camera.stop();
    EXPECT_FALSE(camera.isRunning());
    EXPECT_EQ(camera.streamingCount(), 0);
    // A count that is never reached makes the read end only on the close or after 5 seconds.
    reader.readParts(1000000, 5000);
    EXPECT_TRUE(reader.closed);
}

TEST(FakeCamera, StillPicturesWithAndWithoutLength)
{
    FakeHttpAnswer sized = FakeHttpAnswer::stillPicture();
    sized.pictureSize = {200, 100};
    FakeCamera camera;
    camera.setAnswer(u"/snap.jpg"_s, sized);
    camera.setAnswer(u"/open.jpg"_s,
                     FakeHttpAnswer::stillPicture(FakeHttpAnswer::Framing::UntilClose));
    ASSERT_TRUE(camera.start());

    const auto split = [](const QByteArray &reply) {
        const qsizetype end = reply.indexOf("\r\n\r\n");
        // qMax keeps a missing separator from turning into a negative length for left.
        return std::pair{reply.left(qMax<qsizetype>(0, end)), reply.mid(end + 4)};
    };
    const auto [head1, body1] = split(exchange(camera.port(), u"/snap.jpg"_s));
    // The query makes a second fetch of the same path; the differing bodies show each still is a
    // fresh picture.
    const auto [head2, body2] = split(exchange(camera.port(), u"/snap.jpg?t=2"_s));
    for (const auto &[head, body] : {std::pair{head1, body1}, std::pair{head2, body2}}) {
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_EQ(headerValue(head, "Content-Type"), "image/jpeg");
        EXPECT_EQ(headerValue(head, "Content-Length").toLongLong(), body.size());
        EXPECT_EQ(QImage::fromData(body, "JPEG").size(), QSize(200, 100));
    }
    EXPECT_NE(body1, body2);

    const auto [head3, body3] = split(exchange(camera.port(), u"/open.jpg"_s));
    EXPECT_EQ(headerValue(head3, "Content-Type"), "image/jpeg");
    EXPECT_TRUE(headerValue(head3, "Content-Length").isNull());
    // With UntilClose the body is everything until the camera closes, and the picture has the
    // default 320x240 size.
    EXPECT_EQ(QImage::fromData(body3, "JPEG").size(), QSize(320, 240));
    // All three stills count, and none of them opened a stream.
    EXPECT_EQ(camera.stillsServed(), 3);
    EXPECT_EQ(camera.streamConnectionCount(), 0);
}

TEST(FakeCamera, DigestGuardsAStream)
{
    FakeHttpAnswer answer = FakeHttpAnswer::mjpegStream();
    answer.auth = FakeHttpAnswer::Auth::Digest;
    answer.user = u"viewer"_s;
    answer.password = u"s3cret"_s;
    FakeCamera camera;
    camera.setAnswer(u"/mjpg/video"_s, answer);
    ASSERT_TRUE(camera.start());

    // Without authorization: 401 with a Digest challenge, and no stream.
    const QByteArray denied = exchange(camera.port(), u"/mjpg/video"_s);
    EXPECT_TRUE(denied.startsWith("HTTP/1.1 401 Unauthorized\r\n"));
    const QByteArray challenge = headerValue(denied, "WWW-Authenticate");
    ASSERT_TRUE(challenge.startsWith("Digest ")) << denied.toStdString();
    const auto item = [&challenge](const QByteArray &name) {
        // Takes the quoted value of one challenge parameter, or an empty array when the parameter
        // is missing.
        const QRegularExpression re(QString::fromLatin1(name) + u"=\"([^\"]*)\""_s);
        return re.match(QString::fromLatin1(challenge)).captured(1).toLatin1();
    };
    const QByteArray realm = item("realm");
    const QByteArray nonce = item("nonce");
    EXPECT_EQ(item("qop"), "auth");
    ASSERT_FALSE(nonce.isEmpty());

    // With it (MD5, qop=auth): the stream.
    const auto md5 = [](const QByteArray &s) {
        return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex();
    };
    const QByteArray uri = "/mjpg/video";
    // HA1 hashes user, realm and password, HA2 the method and URI; the response hashes HA1, nonce,
    // a fixed nonce count and client nonce, qop and HA2.
    const QByteArray ha1 = md5("viewer:" + realm + ":s3cret");
    const QByteArray ha2 = md5("GET:" + uri);
    const QByteArray response = md5(ha1 + ":" + nonce + ":00000001:0a4f113b:auth:" + ha2);
    // opaque is echoed back as the challenge gave it.
    const QByteArray authorization = "Authorization: Digest username=\"viewer\", realm=\"" + realm +
                                     "\", nonce=\"" + nonce + "\", uri=\"" + uri +
                                     "\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", response=\"" +
                                     response + "\", opaque=\"" + item("opaque") + "\"\r\n";
    StreamReader reader(camera.port(), u"/mjpg/video"_s, "--kavroframe", authorization);
    reader.readParts(2);
    ASSERT_EQ(reader.parts.size(), 2) << reader.head.toStdString();
    EXPECT_TRUE(reader.head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(QImage::fromData(reader.parts.at(1).data).size(), QSize(320, 240));

    ASSERT_TRUE(camera.waitForRequests(2));
    const QList<FakeHttpRequest> requests = camera.requests();
    EXPECT_FALSE(requests.at(0).authOk);
    EXPECT_TRUE(requests.at(1).authOk) << requests.at(1).authDetail.toStdString();
    EXPECT_EQ(camera.streamConnectionCount(), 1);
    // The stream is on connection 2, the one with the authorization; the denied first connection
    // opened none.
    EXPECT_EQ(camera.streams().at(0).connection, 2);
}

} // namespace

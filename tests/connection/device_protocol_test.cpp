/*
 * Checks the device protocol's wire format from both ends. Requests are built by frameRequest and
 * measured by requestContentLength. Answer headers are read by statusCodeOfLine,
 * isAcceptedServerLine and applyHeaderLine. On the persistent link, TPersistentStreamSplitter
 * turns incoming bytes into readiness, status and answer events, and these must be the same
 * however the bytes are chunked; parsePersistentAnswer then splits an answer block.
 * buildRelayBlock and validationCode are pinned to a fixed byte layout and a fixed number range.
 */
#include "device_protocol.h"

#include <gtest/gtest.h>

using namespace kavro::proto;

namespace {
// One-letter credentials keep lengths easy to count: with sub-version -1 the body is 12 + 12 + 6 +
// 11 + 2 = 43 characters, the base figure used below.
TRequestFrame frame(const char *cmd, int version, int sub)
{
    TRequestFrame f;
    f.command = QString::fromLatin1(cmd);
    f.version = version;
    f.subversion = sub;
    f.username = QStringLiteral("u");
    f.password = QStringLiteral("p");
    f.sharedKey = QStringLiteral("k");
    return f;
}
} // namespace

TEST(RequestFraming, ExactBytes)
{
    // Sub-version -1 sends only the major number, a frame without a token sends GETNEW, and
    // Content-Length covers only the body.
    EXPECT_EQ(frameRequest(frame("setPC", 2, -1)),
              QByteArray("POST setPC\r\n"
                         "Content-Length: 43\r\n"
                         "AppToken: GETNEW\r\n"
                         "User-Agent: KAvro/1.0\r\n"
                         "\r\n"
                         "username=u\r\npassword=p\r\nsk=k\r\nversion=2\r\n\r\n"));

    // Sub-version 2 is appended after a dash. Options follow the version line, one per line, and
    // unlike credentials keep an embedded CR LF. With options present, no extra blank line closes
    // the body.
    TRequestFrame f = frame("/iphone/status", 3, 2);
    f.appToken = QStringLiteral("tok");
    f.options = QStringList{QStringLiteral("group=1/2/3"), QStringLiteral("a\r\nb")};
    // 38 fixed + 3 + 1 + 1 digits, then (11 + 2) and (4 + 2).
    EXPECT_EQ(requestContentLength(f), 38 + 1 + 1 + 1 + 1 + 1 + 13 + 6);
    EXPECT_EQ(frameRequest(f),
              QByteArray("POST /iphone/status\r\nContent-Length: 62\r\nAppToken: tok\r\n"
                         "User-Agent: KAvro/1.0\r\n\r\nusername=u\r\npassword=p\r\nsk=k\r\n"
                         "version=3-2\r\ngroup=1/2/3\r\na\r\nb\r\n"));
}

TEST(RequestFraming, LengthCountsCharactersNotBytes)
{
    // Length counts characters: "jürgen€" adds 6 over "u", while its 10 UTF-8 bytes would add 9.
    TRequestFrame f = frame("x", 2, 0); // sub-version 0 is not sent
    f.username = QStringLiteral("jürgen€");
    EXPECT_EQ(requestContentLength(f), 43 + 6);
    EXPECT_TRUE(frameRequest(f).contains("version=2\r\n"));
    // An empty option list drops the 2 characters of the closing blank line, so that line belongs
    // to the option part.
    f.options = QStringList{};
    EXPECT_EQ(requestContentLength(f), 43 + 6 - 2);
}

TEST(RequestFraming, CredentialsCannotAddLines)
{
    // CR and LF are removed, not escaped, so no value can start a line: the username becomes
    // uversion=9, 9 more than u. The token is a header line, outside the counted body, so it
    // leaves the length unchanged.
    TRequestFrame f = frame("x", 2, -1);
    f.username = QStringLiteral("u\r\nversion=9");
    f.appToken = QStringLiteral("t\nX: y");
    const QByteArray bytes = frameRequest(f);
    EXPECT_TRUE(bytes.contains("username=uversion=9\r\n"));
    EXPECT_TRUE(bytes.contains("AppToken: tX: y\r\n"));
    EXPECT_EQ(requestContentLength(f), 43 + 9);
}

TEST(AnswerHeader, StatusLineAndServerLine)
{
    // HTTP/ is found anywhere in the line, and the digits after the first blank are read; no
    // marker or no digits gives 0.
    const std::pair<const char *, int> lines[] = {{"HTTP/1.1 200 OK", 200},
                                                  {"xx\x01HTTP/1.0 401 Unauthorized", 401},
                                                  {"HTTP/1.1 20", 20},
                                                  {"garbage", 0},
                                                  {"", 0},
                                                  {"HTTP/1.1 abc", 0}};
    for (const auto &[line, code] : lines)
        EXPECT_EQ(statusCodeOfLine(QString::fromLatin1(line)), code) << line;

    // The Server line is compared case-sensitively and whole, so a changed case, a trailing blank
    // or another server is refused.
    EXPECT_TRUE(isAcceptedServerLine(QStringLiteral("Server: kavro/1.0")));
    EXPECT_TRUE(isAcceptedServerLine(QStringLiteral("Server: KAvro Server/1.0")));
    for (const char *bad :
         {"Server: KAVRO/1.0", "server: kavro/1.0", "Server: kavro/1.0 ", "Server: nginx"})
        EXPECT_FALSE(isAcceptedServerLine(QString::fromLatin1(bad))) << bad;
}

TEST(AnswerHeader, HeaderFields)
{
    // Field names match in any case, unknown fields are ignored, and a negative or non-numeric
    // Content-Length resets the length to 0 instead of keeping 1234.
    THeaderFields h;
    for (const char *line : {"AppToken: new-token", "content-type: text/plain; charset=utf-8",
                             "Content-Length: 1234", "X-Other: 1"})
        applyHeaderLine(QString::fromLatin1(line), h);
    EXPECT_TRUE(h.hasAppToken);
    EXPECT_EQ(h.appToken, QStringLiteral("new-token"));
    EXPECT_EQ(h.contentType, QStringLiteral("text/plain; charset=utf-8"));
    EXPECT_EQ(h.contentLength, 1234);
    applyHeaderLine(QStringLiteral("Content-Length: -5"), h);
    EXPECT_EQ(h.contentLength, 0);
    applyHeaderLine(QStringLiteral("Content-Length: x"), h);
    EXPECT_EQ(h.contentLength, 0);
}

TEST(PersistentSetup, FirmwareFromTheSetupLine)
{
    // The prefix must match exactly in case. A missing or non-numeric version falls back to
    // kDefaultFirmwareVersion, and any other line gives no result.
    EXPECT_EQ(parsePersistentSetupLine(QStringLiteral("Persistant OK 2007001")), 2007001);
    EXPECT_EQ(parsePersistentSetupLine(QStringLiteral("Persistant OK")), kDefaultFirmwareVersion);
    EXPECT_EQ(parsePersistentSetupLine(QStringLiteral("Persistant OK beta")),
              kDefaultFirmwareVersion);
    EXPECT_FALSE(parsePersistentSetupLine(QStringLiteral("persistant ok 1")));
    EXPECT_FALSE(parsePersistentSetupLine(QStringLiteral("Refused")));
}

TEST(PersistentStream, SplitsBlocksAndReadinessWhateverTheChunking)
{
    // A block ends with §ENDRESULT§, and NEXTCOMMAND, with or without a leading §, signals
    // readiness. A block opening with # is a status, HTTP text is an answer, and a lone § inside a
    // body is content.
    const QByteArray stream = "\xC2\xA7"
                              "ENDRESULT"
                              "\xC2\xA7"
                              "\xC2\xA7"
                              "NEXTCOMMAND"
                              "#1/2/3=1\r\n1/2/4=0"
                              "\xC2\xA7"
                              "ENDRESULT"
                              "\xC2\xA7"
                              "\xC2\xA7"
                              "NEXTCOMMAND"
                              "HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\n\r\nbody \xC2\xA7 x"
                              "\xC2\xA7"
                              "ENDRESULT"
                              "\xC2\xA7"
                              "NEXTCOMMAND"
                              "#\xC3\xA9t\xC3\xA9"
                              "\xC2\xA7"
                              "ENDRESULT"
                              "\xC2\xA7";
    using K = TStreamEvent::Kind;
    const std::vector<std::pair<K, QString>> want = {
        {K::Ready, {}},
        {K::Status, QStringLiteral("1/2/3=1\r\n1/2/4=0")},
        {K::Ready, {}},
        {K::Answer, QStringLiteral("HTTP/1.1 200 OK\r\nServer: kavro/1.0\r\n\r\nbody § x")},
        {K::Ready, {}},
        {K::Status, QStringLiteral("été")},
    };
    // Small chunks cut markers and multi-byte characters at every position, yet § and été must
    // still decode and nothing may stay pending.
    for (int chunk : {1, 2, 3, 5, 7, 1000}) {
        SCOPED_TRACE(chunk);
        TPersistentStreamSplitter s;
        std::vector<std::pair<K, QString>> got;
        for (qsizetype i = 0; i < stream.size(); i += chunk) {
            s.feed(stream.mid(i, chunk));
            for (const TStreamEvent &e : s.takeEvents())
                got.emplace_back(e.kind, e.text);
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(s.pendingSize(), 0);
    }
}

TEST(PersistentStream, WaitsForIncompleteReadinessAndCapsGrowth)
{
    TPersistentStreamSplitter s;
    // A partial marker yields nothing. The CR LF after NEXTCOMMAND is consumed with it, leaving
    // #a, 2 bytes, pending.
    s.feed("NEXTCOMM");
    EXPECT_TRUE(s.takeEvents().empty());
    s.feed("AND\r\n#a");
    auto e = s.takeEvents();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].kind, TStreamEvent::Kind::Ready);
    EXPECT_EQ(s.pendingSize(), 2);

    // Exactly kMaxPending unmatched bytes are held without overflow; one byte more sets
    // overflowed.
    TPersistentStreamSplitter big;
    big.feed(QByteArray(TPersistentStreamSplitter::kMaxPending, 'x'));
    EXPECT_FALSE(big.next(true));
    EXPECT_FALSE(big.overflowed());
    big.feed("x");
    EXPECT_FALSE(big.next(true));
    EXPECT_TRUE(big.overflowed());
}

// What arrives while no answer is awaited: poll replies, the set-up's
// readiness and status blocks, cut into pieces of every size.
TEST(PersistentStream, WithoutAnAwaitedAnswerStrayPollRepliesAreDropped)
{
    const QByteArray end = "\xC2\xA7"
                           "ENDRESULT"
                           "\xC2\xA7";
    struct Case
    {
        const char *name;
        QByteArray stream;
        QStringList want; // "S:text", "R", "R+" (readiness right after a status block), "A:text"
    };
    // With no answer awaited, text before a # is dropped, whether on its own line or glued to it.
    // A # directly before the end marker gives an empty status, and afterStatus marks readiness
    // that follows a status block.
    const Case cases[] = {
        {"set-up readiness", end + "\xC2\xA7NEXTCOMMAND", {"R"}},
        {"status alone", "#S 1 I 1" + end, {"S:S 1 I 1"}},
        {"status then its readiness",
         "#S 1 I 1" + end + "\xC2\xA7NEXTCOMMAND",
         {"S:S 1 I 1", "R+"}},
        {"odd line before status", "OK\r\n#S 2 I 0" + end, {"S:S 2 I 0"}},
        {"odd lines only", "OK\r\nNOTHING\r\n", {}},
        {"odd text glued to status", "busy#S 3 I 1" + end, {"S:S 3 I 1"}},
        {"empty status", "#" + end + "#S 4 I 1" + end, {"S:", "S:S 4 I 1"}},
        {"odd block ended by the marker", "NOSTATUS" + end + "NEXTCOMMAND", {"R"}},
    };
    for (const Case &c : cases) {
        for (int chunk : {1, 2, 3, 1000}) {
            SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(chunk));
            TPersistentStreamSplitter s;
            QStringList got;
            for (qsizetype i = 0; i < c.stream.size(); i += chunk) {
                s.feed(c.stream.mid(i, chunk));
                // Events are drained after every chunk, and each stream ends outside a block, so
                // inStatusBlock must end false.
                while (auto e = s.next(false)) {
                    if (e->kind == TStreamEvent::Kind::Status)
                        got << QStringLiteral("S:") + e->text;
                    else if (e->kind == TStreamEvent::Kind::Ready)
                        got << (e->afterStatus ? QStringLiteral("R+") : QStringLiteral("R"));
                    else
                        got << QStringLiteral("A:") + e->text;
                }
            }
            EXPECT_EQ(got, c.want);
            EXPECT_FALSE(s.inStatusBlock());
        }
    }
}

TEST(PersistentStream, KnowsWhileAStatusBlockIsUnderWay)
{
    TPersistentStreamSplitter s;
    EXPECT_FALSE(s.inStatusBlock());
    // A # after a line break opens a status block before its end marker arrives, and inStatusBlock
    // reports it meanwhile.
    s.feed("\r\n#S 1 I");
    EXPECT_FALSE(s.next(false));
    EXPECT_TRUE(s.inStatusBlock());
    s.feed(" 1\xC2\xA7"
           "ENDRESULT\xC2\xA7"
           "HTTP/1.1 200 OK");
    // The finished status comes out first; the incomplete HTTP text yields nothing yet and is not
    // a status block.
    auto e = s.next(true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, TStreamEvent::Kind::Status);
    EXPECT_FALSE(s.inStatusBlock());
    // An answer being read is not a status block.
    EXPECT_FALSE(s.next(true));
    EXPECT_FALSE(s.inStatusBlock());
}

TEST(PersistentStream, AnswerBlocks)
{
    // The header ends at the first blank line; everything after it, later blank lines included, is
    // the body.
    const TPersistentAnswer ok = parsePersistentAnswer(
        QStringLiteral("HTTP/1.1 200 OK\r\nSimuStatus: Playback\r\n\r\nline1\r\n\r\nline2"));
    EXPECT_TRUE(ok.hasStatus);
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_TRUE(ok.simuPlayback);
    EXPECT_TRUE(ok.hasBody);
    EXPECT_EQ(ok.body, QStringLiteral("line1\r\n\r\nline2"));

    // SimuStatus only counts in the header.
    EXPECT_FALSE(
        parsePersistentAnswer(QStringLiteral("HTTP/1.1 200 OK\r\n\r\nSimuStatus: Playback"))
            .simuPlayback);
    // Without a blank after the version, or without HTTP/, there is no status, and text with no
    // header end has no body.
    const TPersistentAnswer noSpace =
        parsePersistentAnswer(QStringLiteral("HTTP/1.1 20000000OK\r\n\r\nx"));
    EXPECT_FALSE(noSpace.hasStatus);
    const TPersistentAnswer noHttp = parsePersistentAnswer(QStringLiteral("whatever"));
    EXPECT_FALSE(noHttp.hasStatus);
    EXPECT_FALSE(noHttp.hasBody);
    EXPECT_EQ(parsePersistentAnswer(QStringLiteral("xHTTP/1.0 404 Not found\r\n\r\n")).statusCode,
              404);
}

TEST(RelayBlock, ByteLayout)
{
    // The hex hash fills bytes 0 to 15 and 20 to 35, with the 32-bit value at 16 and the 64-bit
    // value at 36, both little-endian. From 44 come the host as upper-case hex, a '0', then zero
    // bytes to 244.
    const QString hash = QStringLiteral("00112233445566778899aabbccddeeff"
                                        "FFEEDDCCBBAA99887766554433221100");
    const QByteArray b = buildRelayBlock(hash, 0x01020304, 0x1122334455667788LL);
    ASSERT_EQ(b.size(), 244);
    EXPECT_EQ(b.mid(0, 16), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(b.mid(16, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(b.mid(20, 16), QByteArray::fromHex("FFEEDDCCBBAA99887766554433221100"));
    EXPECT_EQ(b.mid(36, 8), QByteArray::fromHex("8877665544332211"));
    EXPECT_EQ(b.mid(44, 28), QByteArray("3132372E302E302E312032313939"));
    EXPECT_EQ(b.at(72), '0');
    EXPECT_EQ(b.mid(73), QByteArray(171, '\0'));

    // "cam.local 80" has 12 characters, giving 24 hex characters and a '0' at 68. 99 characters
    // need 44 + 198 + 1 = 243 bytes and fit; 100 need 245, so the block comes back empty. A short
    // or non-hex hash also gives an empty block.
    const QByteArray cam = buildRelayBlock(hash, 1, 2, QStringLiteral("cam.local 80"));
    EXPECT_EQ(cam.mid(44, 24), QByteArray("63616D2E6C6F63616C203830"));
    EXPECT_EQ(cam.at(68), '0');
    EXPECT_EQ(buildRelayBlock(hash, 1, 2, QString(99, QLatin1Char('a'))).size(), 244);
    EXPECT_TRUE(buildRelayBlock(hash, 1, 2, QString(100, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(buildRelayBlock(hash.left(63), 1, 2).isEmpty());
    EXPECT_TRUE(buildRelayBlock(QString(hash).replace(0, 1, QLatin1Char('g')), 1, 2).isEmpty());
}

TEST(ValidationCode, StableSevenDigitNumber)
{
    // The code stays below 10000000, ignores letter case and changes with one digit here; a wrong
    // length or a non-hex character gives -1.
    const QString fp =
        QStringLiteral("a3f1c2d4e5b60718293a4b5c6d7e8f90a3f1c2d4e5b60718293a4b5c6d7e8f90");
    const qint32 code = validationCode(fp);
    EXPECT_GE(code, 0);
    EXPECT_LT(code, 10000000);
    EXPECT_EQ(validationCode(fp.toUpper()), code);
    QString other = fp;
    other[0] = QLatin1Char('b');
    EXPECT_NE(validationCode(other), code);
    EXPECT_EQ(validationCode(fp.left(62)), -1);
    EXPECT_EQ(validationCode(QString(64, QLatin1Char('z'))), -1);
}

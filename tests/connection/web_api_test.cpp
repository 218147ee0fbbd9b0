/*
 * Tests the web API client against a local TLS fake server: synchronous and asynchronous form
 * posts, the form bodies it builds, relay hashes made from token replies, the pinned app
 * certificate, and relay tickets handed to HTTP workers. Before each test the fixture starts the
 * fake, writes its certificate authority to a temporary file, and points the config's base URL and
 * CA file keys at them. Each test then drives a call and checks what the fake recorded and what
 * came back. Teardown stops the fake, clears the CA key, restores the default timeouts and waits
 * for background workers to finish.
 */
#include "app_config.h"
#include "fake_camera.h"
#include "fake_relay.h"
#include "fake_thread.h"
#include "fake_web_api.h"
#include "http_call.h"
#include "languages.h"
#include "settings.h"
#include "text_util.h"
#include "web_api.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

using namespace kavro::webapi;

namespace {

class WebApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake must be running before its base URL and port are read, and the authority file
        // must exist before the config points at it.
        ASSERT_TRUE(web.start());
        ASSERT_TRUE(dir.isValid());
        caFile = dir.filePath(QStringLiteral("webapi-ca.pem"));
        ASSERT_TRUE(FakeWebApi::writeAuthorityFile(caFile));
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey), web.baseUrl());
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), caFile);
        // Connect and read timeouts in milliseconds; TearDown puts back the class defaults.
        TkavroWebApi::setTimeouts(2000, 3000);

        // The host holds ':', the user a space and '&', and the password '=', ' ', '&' and a
        // non-ASCII letter, so expectAccountForm can see that every value is percent-encoded and
        // decodes back unchanged.
        account.RemoteHost = QStringLiteral("home.example:2199");
        account.Username = QStringLiteral("anna & co");
        account.Password = QStringLiteral("p=ss wörd&x");
        // 44981234567 does not fit in 32 bits, so the form must carry the full 64-bit number.
        account.cliID = 44981234567LL;
    }
    void TearDown() override
    {
        web.stop();
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), QString());
        TkavroWebApi::setTimeouts(TkavroWebApi::kConnectTimeoutMs, TkavroWebApi::kReadTimeoutMs);
        // Every asynchronous call started by the test must end within five seconds, before the
        // fixture's members go away.
        EXPECT_TRUE(THTTPcall::waitForWorkers(5000));
        // The predicate never holds, so this call only lets its 20 ms limit pass.
        FakeThread::waitUntil([] { return false; }, 20);
    }

    // The token reply's validity as the client counts time, so that the token counts as fresh.
    static QString freshValidity()
    {
        return QString::number(kavro::msecsSince1899(QDateTime::currentDateTime()));
    }

    // SHA-256 over marker, decimal count, marker and the raw bytes of the hex token, as 64
    // lowercase hex digits; relayHash("K", 3, "0aff") at the end of RelayHashFromTokenReplies
    // hashes exactly the five bytes "K3K\x0a\xff".
    static QString expectedHash(int vn, const QString &token)
    {
        const QByteArray marker = TkavroConfig::relayHashMarker().toLatin1();
        return QString::fromLatin1(
            QCryptographicHash::hash(marker + QByteArray::number(vn) + marker +
                                         QByteArray::fromHex(token.toLatin1()),
                                     QCryptographicHash::Sha256)
                .toHex());
    }

    // Checks that a request is a form POST whose declared length matches the body and whose four
    // fields decode to the fixture's account.
    void expectAccountForm(const FakeHttpRequest &r) const
    {
        EXPECT_EQ(r.method, QStringLiteral("POST"));
        EXPECT_EQ(r.header(QStringLiteral("Content-Type")),
                  QStringLiteral("application/x-www-form-urlencoded"));
        EXPECT_EQ(r.header(QStringLiteral("Content-Length")).toInt(), r.body.size());
        EXPECT_EQ(r.formValue(QStringLiteral("clientID")), QStringLiteral("44981234567"));
        EXPECT_EQ(r.formValue(QStringLiteral("host")), account.RemoteHost);
        EXPECT_EQ(r.formValue(QStringLiteral("username")), account.Username);
        EXPECT_EQ(r.formValue(QStringLiteral("password")), account.Password);
        // Every value is percent-encoded: four fields, nothing more.
        EXPECT_EQ(r.body.count('&'), 3);
        EXPECT_EQ(r.body.count('='), 4);
    }

    FakeWebApi web;
    QTemporaryDir dir;
    QString caFile;
    TkavroSettings account;
};

// 32 hex digits, so the hash input gets 16 raw token bytes.
const QString kToken = QStringLiteral("00112233445566778899aabbccddeeff");
const QString kPath = QLatin1String(TkavroWebApi::kRLXClientTokenPath);

} // namespace

TEST_F(WebApiTest, PostFormSyncChecksTheServer)
{
    web.setReply(QStringLiteral("/iphone/echo.php"), QStringLiteral("hello wörld"));
    TWebReply r = TkavroWebApi::postFormSync(QStringLiteral("/iphone/echo.php"),
                                             QStringLiteral("a=1&b=%C3%A9"));
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(r.body, QStringLiteral("hello wörld"));
    EXPECT_TRUE(r.error.isEmpty());
    ASSERT_EQ(web.requests().size(), 1);
    const FakeHttpRequest req = web.lastRequest();
    // The whole request is compared byte for byte: Content-Length 12 is the length of
    // "a=1&b=%C3%A9" (six bytes before the escapes, six for the two escapes), and HOST names the
    // fake's loopback port.
    EXPECT_EQ(req.raw, "POST /iphone/echo.php HTTP/1.1\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: 12\r\nACCEPT: */*\r\nHOST: 127.0.0.1:" +
                           QByteArray::number(web.port()) + "\r\n\r\na=1&b=%C3%A9");

    // Redirects within the host are followed.
    web.setAnswer(QStringLiteral("/old.php"), FakeHttpAnswer::redirect("/iphone/echo.php", 307));
    // The 307 is followed with the same POST body, which the fake then records at the target path.
    r = TkavroWebApi::postFormSync(QStringLiteral("/old.php"), QStringLiteral("a=2"));
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_EQ(web.lastRequest().body, QByteArray("a=2"));

    web.setAnswer(QStringLiteral("/err.php"), FakeHttpAnswer::text("oops", 500, "Error"));
    r = TkavroWebApi::postFormSync(QStringLiteral("/err.php"), QStringLiteral("a=1"));
    // A non-200 status is reported as such, with its body dropped.
    EXPECT_EQ(r.httpStatus, 500);
    EXPECT_TRUE(r.body.isEmpty());

    // Without the test authority the server is not trusted and hears nothing.
    web.clearRequests();
    // With no CA file the fake's certificate does not verify: status 0, an error text, and no
    // request reaches the fake.
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), QString());
    r = TkavroWebApi::postFormSync(QStringLiteral("/iphone/echo.php"), QStringLiteral("a=1"));
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(web.requests().isEmpty());

    // A base address without TLS is refused before any traffic.
    const int connections = web.connectionCount();
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiCaFileKey), caFile);
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kWebApiBaseUrlKey),
                           QStringLiteral("http://127.0.0.1:%1").arg(web.port()));
    r = TkavroWebApi::postFormSync(QStringLiteral("/iphone/echo.php"), QStringLiteral("a=1"));
    EXPECT_EQ(r.httpStatus, 0);
    EXPECT_EQ(web.connectionCount(), connections);
    THTTPcall call;
    // The asynchronous start refuses the same plain-HTTP base address by returning false.
    EXPECT_FALSE(TkavroWebApi::start(call, QStringLiteral("/iphone/echo.php")));
}

TEST_F(WebApiTest, FormBodiesAndAsynchronousCalls)
{
    // ':' becomes %3A, a space '+', '&' %26 and '=' %3D.
    EXPECT_EQ(TkavroWebApi::accountForm(7, QStringLiteral("h:1"), QStringLiteral("a b"),
                                        QStringLiteral("p&q=")),
              QStringLiteral("clientID=7&host=h%3A1&username=a+b&password=p%26q%3D"));
    // version=3 is inserted between the account and the snapshot number; '/' becomes %2F.
    EXPECT_EQ(TkavroWebApi::snapshotForm(QStringLiteral("ac/1"), QStringLiteral("12"),
                                         QStringLiteral("cam 2")),
              QStringLiteral("snapac=ac%2F1&version=3&snapshot=12&device=cam+2"));
    EXPECT_EQ(TkavroWebApi::firmwareForm(QStringLiteral("u"), QStringLiteral("SN 1"),
                                         QStringLiteral("de")),
              QStringLiteral("username=u&SN=SN+1&lang=de"));
    // Without a language argument the form uses kavro::currentLanguage(), which the next check
    // requires to be non-empty so the comparison proves something.
    EXPECT_EQ(TkavroWebApi::firmwareForm(QStringLiteral("u"), QStringLiteral("S")),
              QStringLiteral("username=u&SN=S&lang=") + kavro::currentLanguage());
    EXPECT_FALSE(kavro::currentLanguage().isEmpty());

    web.setReply(QLatin1String(TkavroWebApi::kWindowsCheckPath), QStringLiteral("message"));
    web.setAnswer(QLatin1String(TkavroWebApi::kSnapshotPath),
                  FakeHttpAnswer::binary("JPEGDATA", "image/jpeg"));
    struct Result
    {
        bool done = false;
        bool text = false;
        int http = 0;
        QString body;
        QByteArray bytes;
    };
    // Both callbacks write into the caller's Result by reference, so the Result and the call must
    // outlive the worker until done is set.
    const auto start = [](THTTPcall &call, Result &r, const QString &path, const QString &form) {
        call.OnFinished = [&r](THTTPcall *c, int, int h, bool t, const QString &b) {
            r.done = true;
            r.http = h;
            r.text = t;
            r.body = b;
            // Binary bodies are read from BodyStream; the text argument is only used when the
            // reply is text.
            r.bytes = c->BodyStream;
        };
        call.OnFailed = [&r](THTTPcall *, int, int h, bool, const QString &) {
            r.done = true;
            r.http = h;
        };
        return TkavroWebApi::start(call, path, form);
    };
    THTTPcall check;
    Result checked;
    // An empty form makes this a GET; the path carries the version, os=win and the language as a
    // query.
    ASSERT_TRUE(start(check, checked, TkavroWebApi::windowsCheckPath(1002003, QStringLiteral("de")),
                      QString()));
    THTTPcall snap;
    Result snapped;
    ASSERT_TRUE(start(snap, snapped, QLatin1String(TkavroWebApi::kSnapshotPath),
                      TkavroWebApi::snapshotForm(QStringLiteral("ac"), QStringLiteral("3"),
                                                 QStringLiteral("d"))));
    // Both calls run at once; the wait ends only when each has finished or failed.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return checked.done && snapped.done; }, 10000));
    EXPECT_TRUE(checked.text);
    EXPECT_EQ(checked.body, QStringLiteral("message"));
    EXPECT_FALSE(snapped.text);
    EXPECT_EQ(snapped.bytes, QByteArray("JPEGDATA"));
    QStringList targets;
    for (const FakeHttpRequest &r : web.requests())
        targets << r.method + QLatin1Char(' ') + r.target;
    // Sorted because the two requests may reach the fake in either order.
    targets.sort();
    EXPECT_EQ(targets, QStringList({QStringLiteral("GET /iphone/windowscheck.php?cv=1002003&os="
                                                   "win&lang=de"),
                                    QStringLiteral("POST /iphone/getsnapshot.php")}));
}

TEST_F(WebApiTest, RelayHashFromTokenReplies)
{
    // A five-field reply: token, validity, device id, relay host, relay port.
    const QString five =
        kToken + QStringLiteral(" ") + freshValidity() + QStringLiteral(" 77 127.0.0.1 4433\n");
    struct Row
    {
        const char *name;
        bool previousToken; // a five-field reply was taken before
        FakeHttpAnswer reply;
        int ec;
        bool hash;
        int vnUsed; // count in the hash input
    };
    // Four fields keep the stored token, device, host and port and only count on; without a stored
    // token they give -1. "-" with a number gives that number, "-" alone 99, and a non-200 status
    // or a cut body 98.
    const Row rows[] = {
        {"five fields", false, FakeHttpAnswer::text(five.toUtf8()), 0, true, 0},
        {"four fields keep the token", true, FakeHttpAnswer::text("aa 1 2 3"), 0, true, 1},
        {"four fields, no token yet", false, FakeHttpAnswer::text("aa 1 2 3"), -1, false, 0},
        {"error", false, FakeHttpAnswer::text("- 42"), 42, false, 0},
        {"error without number", false, FakeHttpAnswer::text("-"), 99, false, 0},
        {"status not 200", false, FakeHttpAnswer::text("x", 503, "Unavailable"), 98, false, 0},
        {"cut answer", false,
         [] {
             FakeHttpAnswer a = FakeHttpAnswer::text("abc");
             a.framing = FakeHttpAnswer::Framing::CutLength;
             return a;
         }(),
         98, false, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TkavroSettings a = account;
        // -7 is no result code any row expects, so each row proves that ec was written.
        int ec = -7;
        if (row.previousToken) {
            web.setReply(kPath, five);
            // Passing true asks the web API even when a fresh token is stored, which is why each
            // row below makes exactly one request.
            EXPECT_FALSE(getNewRLXHash(a, true, ec).isEmpty());
            EXPECT_EQ(ec, 0);
        }
        web.clearRequests();
        web.setAnswer(kPath, row.reply);
        const QString hash = getNewRLXHash(a, true, ec);
        EXPECT_EQ(ec, row.ec);
        ASSERT_EQ(web.requests().size(), 1);
        expectAccountForm(web.lastRequest());
        EXPECT_EQ(web.lastRequest().path, kPath);
        if (!row.hash) {
            EXPECT_TRUE(hash.isEmpty());
            continue;
        }
        EXPECT_EQ(hash, expectedHash(row.vnUsed, kToken));
        EXPECT_EQ(hash.size(), 64);
        EXPECT_EQ(a.RLXHashID, kToken);
        EXPECT_EQ(a.RLXdevID, 77);
        EXPECT_EQ(a.RLXhost, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(a.RLXport, 4433);
        // The stored count is one past the count that went into the hash, ready for the next hash.
        EXPECT_EQ(a.RLXHashVN, row.vnUsed + 1);
        EXPECT_FALSE(a.nextNewHash);
    }

    // With a fresh token two calls make two hashes and ask the web API once.
    web.setReply(kPath, five);
    web.clearRequests();
    TkavroSettings a = account;
    int ec = -7;
    // With false and a fresh token the second call reuses the token and only raises the count, so
    // h2 uses count 1 with no new request.
    const QString h1 = getNewRLXHash(a, false, ec);
    EXPECT_EQ(ec, 0);
    const QString h2 = getNewRLXHash(a, false, ec);
    EXPECT_EQ(ec, 0);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(h2, expectedHash(1, kToken));
    EXPECT_EQ(web.requests().size(), 1);
    // An old token is renewed.
    a.hashValidto -= kTokenMaxAgeMs + 1000;
    getNewRLXHash(a, false, ec);
    EXPECT_EQ(web.requests().size(), 2);

    // An odd number of hex digits or a non-hex token gives an empty hash instead of a hash over
    // partial bytes.
    EXPECT_EQ(relayHash(QStringLiteral("K"), 3, QStringLiteral("0a0")), QString());
    EXPECT_EQ(relayHash(QStringLiteral("K"), 3, QStringLiteral("zz")), QString());
    EXPECT_EQ(relayHash(QStringLiteral("K"), 3, QStringLiteral("0aff")),
              kavro::sha256Hex(QByteArray("K3K\x0a\xff", 5)));
}

TEST_F(WebApiTest, PinnedCertificate)
{
    // 64 hex digits, the length of a SHA-256 pin.
    const QString pin = QString(64, QLatin1Char('a'));
    struct Row
    {
        const char *name;
        FakeHttpAnswer reply;
        bool stored;
    };
    // Only "OK", a space and the pin, with a 200 status, is stored; a trailing CRLF is allowed.
    // Every other reply returns false and leaves appcert at "previous".
    const Row rows[] = {
        {"ok", FakeHttpAnswer::text("OK " + pin.toLatin1() + "\r\n"), true},
        {"error", FakeHttpAnswer::text("-1 OK"), false},
        {"other text", FakeHttpAnswer::text("NO " + pin.toLatin1()), false},
        {"bare OK", FakeHttpAnswer::text("OK"), false},
        {"not found", FakeHttpAnswer::text("OK " + pin.toLatin1(), 404, "Not Found"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TkavroSettings a = account;
        a.appcert = QStringLiteral("previous");
        web.clearRequests();
        web.setAnswer(QLatin1String(TkavroWebApi::kAppCertPath), row.reply);
        EXPECT_EQ(getNewAppCert(a), row.stored);
        EXPECT_EQ(a.appcert, row.stored ? pin : QStringLiteral("previous"));
        ASSERT_EQ(web.requests().size(), 1);
        expectAccountForm(web.lastRequest());
    }
}

TEST_F(WebApiTest, RelayTicketsForWorkers)
{
    FakeCamera camera;
    ASSERT_TRUE(camera.start());
    camera.setAnswer(QStringLiteral("/snap"), FakeHttpAnswer::text("relayed"));
    FakeRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setDevicePort(camera.port());
    // A four-field reply; its relay host and port point at the fake relay, which forwards to the
    // fake camera.
    web.setReply(kPath, kToken + QLatin1Char(' ') + freshValidity() + QStringLiteral(" 9 ") +
                            QStringLiteral("127.0.0.1 ") + QString::number(relay.port()));

    // The factory makes one ticket provider per account; providers made for the same account share
    // its token and count.
    const auto makeProvider = makeRelayTicketProvider();
    TkavroSettings a = account;
    const TRelayTicketProvider provider = makeProvider(a);
    const std::atomic<bool> go{false};
    const TRelayTicket t1 = provider(go);
    EXPECT_EQ(t1.EC, 0);
    // The first ticket uses count 0.
    EXPECT_EQ(t1.hash, expectedHash(0, kToken));
    EXPECT_EQ(t1.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(t1.port, relay.port());
    EXPECT_EQ(t1.devId, 9);
    EXPECT_EQ(t1.cliId, account.cliID);
    // Every worker of the account shares the token and counts on.
    EXPECT_EQ(makeProvider(a)(go).hash, expectedHash(1, kToken));
    EXPECT_EQ(web.requests().size(), 1);

    // A camera on the device's network, reached through the relay.
    THTTPcall call;
    call.relayTicket = provider;
    bool done = false;
    QString body;
    call.OnFinished = [&](THTTPcall *, int, int, bool, const QString &b) {
        done = true;
        body = b;
    };
    call.OnFailed = [&](THTTPcall *, int, int, bool, const QString &) { done = true; };
    // With relayTicket set, the connection goes through the relay and its block carries a fresh
    // ticket, here the third hash (count 2).
    ASSERT_TRUE(call.Connect(camera.baseUrl() + QStringLiteral("/snap"), true));
    ASSERT_TRUE(FakeThread::waitUntil([&done] { return done; }, 10000));
    EXPECT_EQ(body, QStringLiteral("relayed"));
    ASSERT_EQ(relay.blocks().size(), 1);
    EXPECT_EQ(FakeRelayBlock::decode(relay.blocks().first()).hash, expectedHash(2, kToken));

    // The web API's refusal reaches the worker as the ticket's error.
    TkavroSettings b = account;
    web.setReply(kPath, QStringLiteral("- 17"));
    // A fresh account with no token asks the web API, and the "- 17" refusal becomes the ticket's
    // EC.
    EXPECT_EQ(makeProvider(b)(go).EC, 17);
    relay.stop();
    camera.stop();
}

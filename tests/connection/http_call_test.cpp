/*
 * Tests the camera HTTP client in two layers: first the pure helpers that parse URLs and answer
 * heads, plan and decode bodies, build Digest credentials and resolve redirects, each checked
 * through tables of inputs and expected results; then whole THTTPcall requests against a local
 * fake camera, a fake TLS web API and a fake relay. The HttpCallTest fixture starts the camera
 * before each test and, after it, stops the camera and waits for every worker. Its run helper
 * configures one call from CallOptions, starts it once and blocks until a callback fires. It
 * returns what that callback saw, so tests compare results and the exact bytes the server
 * received.
 */
#include "fake_camera.h"
#include "fake_relay.h"
#include "fake_thread.h"
#include "fake_web_api.h"
#include "http_call.h"
#include "http_parse.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include <functional>
#include <memory>

using namespace kavro::http;

// ---------------------------------------------------------------------------
// Pure parts

TEST(HttpParse, UrlParts)
{
    // One table row: an input URL and the parse expected from it. When valid is false, host, port
    // and path are never compared.
    struct Row
    {
        const char *url;
        bool valid;
        bool https;
        const char *host;
        int port;
        const char *path;
    };
    // The rows fix the defaults: port 80 or 443 by scheme, "/" for a missing path, also before a
    // bare query. A fragment and user info are dropped and IPv6 brackets stripped. A space is
    // percent-encoded. The scheme is matched in any case while the host keeps its case. A port
    // that is not a number falls back to the default.
    const Row rows[] = {
        {"http://cam.local/snap.jpg", true, false, "cam.local", 80, "/snap.jpg"},
        {"https://cam.local/snap.jpg", true, true, "cam.local", 443, "/snap.jpg"},
        {"http://cam.local:8080", true, false, "cam.local", 8080, "/"},
        {"https://cam.local:8443/", true, true, "cam.local", 8443, "/"},
        {"cam.local/a/b?x=1", true, false, "cam.local", 80, "/a/b?x=1"},
        // Only the scheme chooses TLS.
        {"http://cam.local/https/x", true, false, "cam.local", 80, "/https/x"},
        {"http://https.example/", true, false, "https.example", 80, "/"},
        // A colon inside the path is no port.
        {"http://cam.local/a:b", true, false, "cam.local", 80, "/a:b"},
        {"https://cam.local/a:b", true, true, "cam.local", 443, "/a:b"},
        {"http://cam.local?x=1", true, false, "cam.local", 80, "/?x=1"},
        {"http://cam.local:abc/x", true, false, "cam.local", 80, "/x"},
        {"http://cam.local/p#frag", true, false, "cam.local", 80, "/p"},
        {"http://user:pw@cam.local/p", true, false, "cam.local", 80, "/p"},
        {"http://[::1]:8080/p", true, false, "::1", 8080, "/p"},
        {"http://cam.local/a b", true, false, "cam.local", 80, "/a%20b"},
        {"HTTPS://Cam.Local/x", true, true, "Cam.Local", 443, "/x"},
        {"ftp://cam.local/x", false, false, "", 0, ""},
        {"http:///x", false, false, "", 0, ""},
        {"http://cam.local/a\r\nX: y", false, false, "", 0, ""},
        {"", false, false, "", 0, ""},
    };
    // SCOPED_TRACE tags each failure with the URL of its row, since all rows share these checks.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        const TUrlParts u = parseUrl(QString::fromUtf8(r.url));
        EXPECT_EQ(u.valid, r.valid);
        // An invalid parse leaves the other fields undefined for this test, so only the flag is
        // checked.
        if (!r.valid)
            continue;
        EXPECT_EQ(u.https, r.https);
        EXPECT_EQ(u.host, QString::fromUtf8(r.host));
        EXPECT_EQ(u.port, r.port);
        EXPECT_EQ(u.path, QString::fromUtf8(r.path));
    }
    EXPECT_EQ(hostHeader(parseUrl(QStringLiteral("http://cam:80/"))), QStringLiteral("cam"));
    // A port other than the scheme default stays in the Host value.
    EXPECT_EQ(hostHeader(parseUrl(QStringLiteral("https://cam:8443/"))),
              QStringLiteral("cam:8443"));
    // An IPv6 host gets its brackets back in the Host value, so its colons cannot be read as a
    // port separator.
    EXPECT_EQ(hostHeader(parseUrl(QStringLiteral("http://[::1]:81/"))), QStringLiteral("[::1]:81"));
}

// parseAnswerHead reports a state, the parsed head and size, the byte count of the head up to and
// including the empty line, so raw.mid(size) is the first body byte onward.
TEST(HttpParse, AnswerHeadAndFraming)
{
    const QByteArray raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                           "X-Long: a\r\n b\r\nContent-Length: 5\r\n\r\nhello";
    const TParsedHead p = parseAnswerHead(raw);
    ASSERT_EQ(p.state, TParsedHead::State::Complete);
    EXPECT_EQ(p.head.httpCode, 200);
    EXPECT_EQ(raw.mid(p.size), QByteArray("hello"));
    // The lookup uses a lower-case name, so header names match in any case. The folded
    // continuation line " b" is joined to the previous value with one space.
    EXPECT_EQ(p.head.value(QStringLiteral("x-long")), QStringLiteral("a b"));
    // mediaType keeps only the type before ';', dropping parameters such as the charset.
    EXPECT_EQ(mediaType(p.head.value(QStringLiteral("content-type"))),
              QStringLiteral("text/plain"));
    // Without the empty line that ends the head, the parser asks for more bytes instead of
    // failing.
    EXPECT_EQ(parseAnswerHead("HTTP/1.1 200 OK\r\nServer: x\r\n").state,
              TParsedHead::State::NeedMore);
    // 70000 bytes without a line end are refused outright, so a head is not buffered without
    // limit.
    EXPECT_EQ(parseAnswerHead(QByteArray(70000, 'a')).state, TParsedHead::State::Invalid);
    // Bare LF line ends and a status line with no reason phrase are still accepted.
    EXPECT_EQ(parseAnswerHead("HTTP/1.0 404\n\n").head.httpCode, 404);
    // A status code that is not all digits yields httpCode 0, as does the non-HTTP protocol on the
    // next line.
    EXPECT_EQ(parseAnswerHead("HTTP/1.1 2x0 Odd\r\n\r\n").head.httpCode, 0);
    EXPECT_EQ(parseAnswerHead("ICY 200 OK\r\n\r\n").head.httpCode, 0);

    // One framing row: an answer head, the request method and the body plan expected from them.
    struct Row
    {
        const char *head;
        const char *method;
        TBodyPlan::Framing framing;
        qint64 length;
    };
    using F = TBodyPlan::Framing;
    // Equal repeated Content-Length values count once, while differing or negative ones make the
    // framing Invalid. With no length the body runs until close. Chunked wins over a
    // Content-Length. An unknown transfer coding falls back to until-close. A 204 or a HEAD
    // request has no body.
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "GET", F::Length, 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12, 12\r\n\r\n", "GET", F::Length, 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 13\r\n\r\n", "GET", F::Invalid,
         0},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "GET", F::Invalid, 0},
        {"HTTP/1.1 200 OK\r\n\r\n", "GET", F::UntilClose, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", "GET",
         F::Chunked, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "GET", F::UntilClose, 0},
        {"HTTP/1.1 204 No Content\r\n\r\n", "GET", F::None, 0},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "HEAD", F::None, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.head);
        // Each head here is complete, so parseAnswerHead's head is used directly and the method
        // decides the HEAD case.
        const TBodyPlan plan =
            bodyPlan(parseAnswerHead(r.head).head, QString::fromLatin1(r.method));
        EXPECT_EQ(plan.framing, r.framing);
        EXPECT_EQ(plan.length, r.length);
    }
}

TEST(HttpParse, ChunkedDecoding)
{
    // A chunked input, whether decoding must reach the end, and the body expected when it does.
    struct Row
    {
        QByteArray input;
        bool done;
        QByteArray body;
    };
    // Sizes are hex ("A" is ten bytes), chunk extensions after ';' and trailer lines are skipped,
    // and bare LF works as a line end. Rows that never reach the zero chunk, or break the framing,
    // give no body at all.
    const Row rows[] = {
        {"5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, "hello world"},
        {"5;name=v\r\nhello\r\n0\r\nTrailer: x\r\n\r\n", true, "hello"},
        {"A\nabcdefghij\n0\n\n", true, "abcdefghij"},
        {"0\r\n\r\n", true, ""},
        {"5\r\nhel", false, ""},             // cut in a chunk
        {"5\r\nhello\r\n", false, ""},       // no last chunk
        {"5\r\nhelloXX\r\n", false, ""},     // chunk longer than announced
        {"zz\r\nhello\r\n", false, ""},      // no size
        {"ffffffffffffffff\r\n", false, ""}, // beyond any body limit
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.input.toStdString());
        // 1024 is the body limit. The last row announces a size far above it and must be refused,
        // not allocated.
        const auto body = decodeChunked(r.input, 1024);
        EXPECT_EQ(body.has_value(), r.done);
        if (body) {
            EXPECT_EQ(*body, r.body);
        }
    }
    // Fed one byte at a time, the result is the same.
    TChunkedDecoder d(1024);
    const QByteArray whole = "3\r\nabc\r\n2;x\r\nde\r\n0\r\n\r\n";
    for (char c : whole)
        d.feed(QByteArray(1, c));
    EXPECT_EQ(d.state(), TChunkedDecoder::State::Done);
    EXPECT_EQ(d.body(), QByteArray("abcde"));
    // Nine body bytes against a limit of eight: going over the limit fails the whole decode, not
    // just truncates it.
    EXPECT_EQ(decodeChunked("9\r\n123456789\r\n0\r\n\r\n", 8), std::nullopt);
}

TEST(HttpParse, DigestKnownAnswers)
{
    // RFC 2617, 3.5.
    TDigestChallenge c = *parseDigestChallenge(
        QStringLiteral("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                       "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    EXPECT_EQ(c.realm, QStringLiteral("testrealm@host.com"));
    // From the offered list "auth,auth-int" the client picks auth.
    EXPECT_EQ(*digestQop(c), QStringLiteral("auth"));
    // A fixed cnonce makes the response deterministic, so it can be compared with the published
    // value.
    TDigestInput in;
    in.username = QStringLiteral("Mufasa");
    in.password = QStringLiteral("Circle Of Life");
    in.method = QStringLiteral("GET");
    in.uri = QStringLiteral("/dir/index.html");
    in.cnonce = QStringLiteral("0a4f113b");
    EXPECT_EQ(digestResponse(c, in), QStringLiteral("6629fae49393a05397450978507c4ef1"));
    // The header quotes every value except qop and nc, starts nc at 00000001 and repeats opaque as
    // given.
    EXPECT_EQ(digestAuthorization(c, in),
              QStringLiteral("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                             "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                             "uri=\"/dir/index.html\", qop=auth, nc=00000001, "
                             "cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
                             "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));

    // RFC 7616, 3.9.1: the same request with MD5 and with SHA-256.
    const QString rfc7616 = QStringLiteral(
        "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=%1, "
        "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
        "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"");
    // This password differs from the earlier one in the case of one letter, and the expected
    // values below depend on it.
    in.password = QStringLiteral("Circle of Life");
    in.cnonce = QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ");
    EXPECT_EQ(digestResponse(*parseDigestChallenge(rfc7616.arg(QStringLiteral("MD5"))), in),
              QStringLiteral("8ca523f5e9506fed4657c9700eebdbec"));
    EXPECT_EQ(digestResponse(*parseDigestChallenge(rfc7616.arg(QStringLiteral("SHA-256"))), in),
              QStringLiteral("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"));

    // Unsupported offers give no authorization at all.
    EXPECT_TRUE(digestAuthorization(*parseDigestChallenge(QStringLiteral(
                                        "Digest realm=\"r\", nonce=\"n\", qop=\"token\"")),
                                    in)
                    .isEmpty());
    // An algorithm the client does not implement gives an empty authorization instead of one
    // computed with another algorithm.
    EXPECT_TRUE(digestAuthorization(*parseDigestChallenge(QStringLiteral(
                                        "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512")),
                                    in)
                    .isEmpty());
    // A username with CR LF yields no authorization, so no value can split the header into extra
    // lines.
    TDigestInput bad = in;
    bad.username = QStringLiteral("a\r\nX-Injected: 1");
    EXPECT_TRUE(digestAuthorization(*parseDigestChallenge(rfc7616.arg(QStringLiteral("MD5"))), bad)
                    .isEmpty());

    // A header that offers Basic and Digest; quotes and commas inside values.
    const auto both = parseDigestChallenges(QStringLiteral(
        "Basic realm=\"a, b\", Digest realm=\"x \\\"y\\\"\", nonce=abc, stale=TRUE"));
    ASSERT_EQ(both.size(), 1);
    EXPECT_EQ(both[0].realm, QStringLiteral("x \"y\""));
    EXPECT_EQ(both[0].nonce, QStringLiteral("abc"));
    EXPECT_TRUE(both[0].stale);
    EXPECT_FALSE(both[0].hasQop);
    // A fresh client nonce is eight characters long, which the Digest rows later check in sent
    // headers.
    EXPECT_EQ(newCnonce().size(), 8);
}

TEST(HttpParse, RedirectResolution)
{
    // A redirect row: the current URL, the Location value and the expected target, with nullptr
    // for a refused one.
    struct Row
    {
        const char *from;
        const char *location;
        const char *to; // nullptr: refused
    };
    // A relative Location resolves against the directory of the current path and drops its query.
    // A bare "?q" keeps the path. "//host" keeps the current scheme, and a fragment is dropped.
    // Any scheme other than http or https, or an empty Location, is refused.
    const Row rows[] = {
        {"http://cam:81/a/b?x", "/c", "http://cam:81/c"},
        {"http://cam:81/a/b?x", "c?y=1", "http://cam:81/a/c?y=1"},
        {"http://cam:81/a/b", "../d", "http://cam:81/d"},
        {"http://cam:81/a/b", "?q", "http://cam:81/a/b?q"},
        {"https://cam/a", "//other:82/z", "https://other:82/z"},
        {"http://cam/a", "https://other/z#frag", "https://other/z"},
        {"http://cam/a", "ftp://other/z", nullptr},
        {"http://cam/a", "javascript:alert(1)", nullptr},
        {"http://cam/a", "", nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.location);
        const auto to =
            resolveRedirect(QString::fromLatin1(r.from), QString::fromLatin1(r.location));
        // ASSERT rather than EXPECT, so a missing target is never dereferenced below.
        ASSERT_EQ(to.has_value(), r.to != nullptr);
        if (to) {
            EXPECT_EQ(*to, QString::fromLatin1(r.to));
        }
    }
    // Going from https to plain http is refused even on the same host, while the upgrade in the
    // next check is allowed.
    EXPECT_FALSE(redirectAllowed(parseUrl(QStringLiteral("https://a/")),
                                 parseUrl(QStringLiteral("http://a/"))));
    EXPECT_TRUE(redirectAllowed(parseUrl(QStringLiteral("http://a/")),
                                parseUrl(QStringLiteral("https://a/"))));
}

// ---------------------------------------------------------------------------
// Calls against the fake camera

namespace {

// Collects what the one callback reported for a call, so run can return it after the call object
// is gone.
struct CallResult
{
    bool finished = false;
    bool failed = false;
    // The status argument of the callback, compared with the THTTPcallThread codes or 1 for
    // success.
    int status = 0;
    // The HTTP status code of the last answer, 0 when none was read.
    int http = 0;
    bool bodyText = false;
    QString text;
    QByteArray bytes;
    QString contentType;
    // Redirects followed, read from the worker thread inside the callback.
    int redirects = 0;
    int errorNr = 0;
    // Counts both callbacks together, so run can check that exactly one of them fired.
    int callbacks = 0;
};

// Per-call settings, copied onto the THTTPcall by run. Default-constructed values give a plain GET
// without credentials.
struct CallOptions
{
    QString post;
    QString user;
    QString password;
    // Passed as the second argument of Connect. The relayed test sets it together with a ticket
    // provider.
    bool rlx = false;
    QString method;
    TRelayTicketProvider ticket;
    bool verify = false;
    QList<QSslCertificate> ca;
    // Each call gets 3 s to read unless a test shortens it.
    int readTimeoutMs = 3000;
};

class HttpCallTest : public ::testing::Test
{
protected:
    // Every test needs the fake camera listening; ASSERT ends the test at once if it cannot start.
    void SetUp() override { ASSERT_TRUE(camera.start()); }
    void TearDown() override
    {
        camera.stop();
        // Workers run on their own threads and may outlive their calls, so the next test must not
        // start while any is still busy.
        EXPECT_TRUE(THTTPcall::waitForWorkers(5000));
        // Lets the finished workers free themselves.
        FakeThread::waitUntil([] { return false; }, 20);
    }

    // Runs one call to its end on the calling thread. The callbacks capture r by reference and
    // copy everything they need from the call and its worker. Only r is returned; the call is
    // destroyed when run returns.
    static CallResult run(const QString &url, const CallOptions &o = {})
    {
        CallResult r;
        auto call = std::make_unique<THTTPcall>();
        call->post = o.post;
        call->SetAuth(o.user, o.password);
        call->relayTicket = o.ticket;
        call->setVerifyPeer(o.verify, o.ca);
        call->connectTimeoutMs = 2000;
        call->readTimeoutMs = o.readTimeoutMs;
        call->OnFinished = [&r](THTTPcall *c, int s, int h, bool t, const QString &b) {
            r.finished = true;
            ++r.callbacks;
            r.status = s;
            r.http = h;
            r.bodyText = t;
            r.text = b;
            // BodyStream holds the raw bytes, also for answers that are not text, so binary bodies
            // can be compared exactly.
            r.bytes = c->BodyStream;
            r.contentType = c->ContentType;
            r.redirects = c->Thread()->redirects;
        };
        call->OnFailed = [&r](THTTPcall *c, int s, int h, bool, const QString &) {
            r.failed = true;
            ++r.callbacks;
            r.status = s;
            r.http = h;
            r.redirects = c->Thread()->redirects;
            r.errorNr = c->Thread()->ErrorNr;
        };
        // An empty method leaves the choice to the call: GET, or POST when post is set, as the
        // request-bytes test shows.
        EXPECT_TRUE(call->Connect(url, o.rlx, o.method));
        // A call starts only once; a second Connect on the same object must be rejected.
        EXPECT_FALSE(call->Connect(url, o.rlx, o.method)); // once only
        // 15 s covers the slowest rows, such as a chain of redirects with read time-outs.
        EXPECT_TRUE(FakeThread::waitUntil([&r] { return r.finished || r.failed; }, 15000));
        // The predicate never holds, so this waits the full 20 ms, time for a wrong second
        // callback to arrive before the count below.
        FakeThread::waitUntil([] { return false; }, 20);
        EXPECT_EQ(r.callbacks, 1);
        return r;
    }

    QString url(const QString &path) const { return camera.baseUrl() + path; }
    // The expected Host line as the client writes it: upper-case name, and the port, which is
    // never the default 80 for the fake camera.
    QByteArray hostLine() const
    {
        return "HOST: 127.0.0.1:" + QByteArray::number(camera.port()) + "\r\n";
    }

    FakeCamera camera;
};

} // namespace

TEST_F(HttpCallTest, ExactRequestBytes)
{
    camera.setAnswer(QStringLiteral("/snap.jpg"), FakeHttpAnswer::binary("JPEG", "image/jpeg"));
    camera.setAnswer(QStringLiteral("/form"), FakeHttpAnswer::text("done"));

    CallResult r = run(url(QStringLiteral("/snap.jpg?res=1")));
    ASSERT_TRUE(r.finished);
    // The exact request bytes, so header order, the ACCEPT line and the final empty line are all
    // fixed by this check.
    EXPECT_EQ(camera.lastRequest().raw,
              "GET /snap.jpg?res=1 HTTP/1.1\r\nACCEPT: */*\r\n" + hostLine() + "\r\n");

    CallOptions o;
    o.post = QStringLiteral("a=1&b=%C3%A9");
    o.user = QStringLiteral("u");
    o.password = QStringLiteral("p");
    r = run(url(QStringLiteral("/form")), o);
    ASSERT_TRUE(r.finished);
    // Content-Length 12 is the byte length of "a=1&b=%C3%A9" (3 + 1 + 8). The form body is sent as
    // given, not encoded again, and Basic credentials go with the first request without waiting
    // for a challenge.
    EXPECT_EQ(camera.lastRequest().raw,
              "POST /form HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 12\r\nACCEPT: */*\r\n" +
                  hostLine() + "Authorization: Basic dTpw\r\n\r\na=1&b=%C3%A9");

    // Reset all options so the DELETE call carries neither body nor credentials.
    o = {};
    o.method = QStringLiteral("DELETE");
    r = run(url(QStringLiteral("/form")), o);
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(camera.lastRequest().raw.startsWith("DELETE /form HTTP/1.1\r\n"));
    // A method containing CR LF could add request lines, so the call fails before connecting, with
    // the same status as an unusable URL.
    o.method = QStringLiteral("GET /x HTTP/1.1\r\nX:");
    r = run(url(QStringLiteral("/form")), o);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, THTTPcallThread::kNoHost);
}

TEST_F(HttpCallTest, BodyFramingAndCutAnswers)
{
    using F = FakeHttpAnswer::Framing;
    // An answer shape, whether the camera keeps the connection open, an optional interim answer
    // sent first, and whether the call must succeed.
    struct Row
    {
        const char *name;
        F framing;
        QByteArray body;
        bool keepOpen;
        QByteArray interim;
        bool ok;
    };
    const QByteArray text = "The quick brown fox jumps over the lazy dog";
    // The kept-open rows only end if the client stops at the announced length or the zero chunk.
    // The cut rows close the connection early and must fail instead of returning a partial body.
    const Row rows[] = {
        {"length", F::Length, text, false, {}, true},
        {"length, connection kept open", F::Length, text, true, {}, true},
        {"until close", F::UntilClose, text, false, {}, true},
        {"until close, empty", F::UntilClose, {}, false, {}, true},
        {"chunked", F::Chunked, text, false, {}, true},
        {"chunked, connection kept open", F::Chunked, text, true, {}, true},
        {"chunked, empty", F::Chunked, {}, false, {}, true},
        {"after 100 Continue", F::Length, text, false, "HTTP/1.1 100 Continue\r\n\r\n", true},
        {"cut length", F::CutLength, text, false, {}, false},
        {"cut length, nothing sent", F::CutLength, {}, false, {}, false},
        {"cut chunk", F::CutChunked, text, false, {}, false},
        {"cut head", F::CutHead, text, false, {}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeHttpAnswer a = FakeHttpAnswer::text(row.body);
        a.framing = row.framing;
        a.keepOpen = row.keepOpen;
        // Seven-byte chunks split the 43-byte text into seven chunks, testing the join across
        // chunk edges.
        a.chunkSize = 7;
        a.interim = row.interim;
        camera.setAnswer(QStringLiteral("/t"), a);
        CallOptions o;
        o.readTimeoutMs = 1500; // a client that waited for the end would fail
        const CallResult r = run(url(QStringLiteral("/t")), o);
        EXPECT_EQ(r.finished, row.ok);
        if (row.ok) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.http, 200);
            EXPECT_EQ(r.bytes, row.body);
            // An empty body counts as no text even though the answer is text/plain.
            EXPECT_EQ(r.bodyText, !row.body.isEmpty());
            EXPECT_EQ(r.text, QString::fromUtf8(row.body));
        } else {
            // Every cut answer, head or body, ends as a read failure.
            EXPECT_EQ(r.status, THTTPcallThread::kReadFailed);
        }
    }
}

TEST_F(HttpCallTest, ContentTypesAndStatus)
{
    // The explicit length 10 keeps the NUL byte inside the data, which would end the literal as a
    // C string.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    camera.setAnswer(QStringLiteral("/img"), FakeHttpAnswer::binary(jpeg, "image/jpeg"));
    // An XML type with a UTF-8 charset counts as text and is decoded, so é arrives as one
    // character.
    camera.setAnswer(QStringLiteral("/xml"),
                     FakeHttpAnswer::binary("<a>\xC3\xA9</a>", "application/xml; charset=utf-8"));
    // The charset parameter picks the decoding: the byte \xE9 read as ISO-8859-1 becomes é.
    camera.setAnswer(QStringLiteral("/latin"),
                     FakeHttpAnswer::binary("caf\xE9", "text/plain; charset=ISO-8859-1"));
    // application/json is not treated as text here, so the body arrives only as bytes.
    camera.setAnswer(QStringLiteral("/json"), FakeHttpAnswer::binary("{}", "application/json"));
    // A non-2xx answer reaches OnFailed with kStatusNotOk and the real HTTP code.
    camera.setAnswer(QStringLiteral("/gone"), FakeHttpAnswer::text("gone", 410, "Gone"));

    CallResult r = run(url(QStringLiteral("/img")));
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.bodyText);
    EXPECT_EQ(r.bytes, jpeg);
    EXPECT_EQ(r.contentType, QStringLiteral("image/jpeg"));
    r = run(url(QStringLiteral("/xml")));
    EXPECT_TRUE(r.bodyText);
    EXPECT_EQ(r.text, QStringLiteral("<a>é</a>"));
    EXPECT_EQ(r.contentType, QStringLiteral("application/xml"));
    r = run(url(QStringLiteral("/latin")));
    EXPECT_EQ(r.text, QStringLiteral("café"));
    r = run(url(QStringLiteral("/json")));
    EXPECT_FALSE(r.bodyText);
    EXPECT_EQ(r.bytes, QByteArray("{}"));
    r = run(url(QStringLiteral("/gone")));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, THTTPcallThread::kStatusNotOk);
    EXPECT_EQ(r.http, 410);

    // Nothing listens on this port.
    QTcpServer s;
    // Port 0 lets the system pick a free port; closing the server right away leaves that port with
    // no listener.
    ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = s.serverPort();
    s.close();
    r = run(QStringLiteral("http://127.0.0.1:%1/x").arg(closed));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, THTTPcallThread::kConnectFailed);
    // A scheme the client cannot speak fails before any connection, with kNoHost.
    r = run(QStringLiteral("ftp://127.0.0.1/x"));
    EXPECT_EQ(r.status, THTTPcallThread::kNoHost);
}

TEST_F(HttpCallTest, BasicAndDigestAuthorization)
{
    using A = FakeHttpAnswer::Auth;
    // One auth case: what the camera demands and offers, the credentials and body the client
    // sends, whether the call must succeed, and how many requests the camera must see.
    struct Row
    {
        const char *name;
        A auth;
        const char *qop;
        const char *algorithm;
        const char *opaque;
        bool staleOnce;
        const char *user;
        const char *password;
        const char *post;
        bool ok;
        int requests;
    };
    // Basic takes one request because credentials go out at once. Digest takes two: the Basic
    // attempt that draws the challenge, then the Digest answer. A wrong Digest password or a stale
    // refusal still ends at two requests, so the client answers a challenge only once. Without
    // credentials the challenge is not answered.
    const Row rows[] = {
        {"basic", A::Basic, "", "", "", false, "admin", "pa:ss", "", true, 1},
        {"basic, wrong password", A::Basic, "", "", "", false, "admin", "x", "", false, 1},
        {"basic, no credentials", A::Basic, "", "", "", false, "", "", "", false, 1},
        {"digest auth", A::Digest, "auth", "", "op", false, "admin", "pa\"ss", "", true, 2},
        {"digest qop list", A::Digest, "auth,auth-int", "MD5", "op", false, "admin", "pa\"ss", "",
         true, 2},
        {"digest auth-int only", A::Digest, "auth-int", "", "op", false, "admin", "pa\"ss", "a=1",
         true, 2},
        {"digest without qop", A::Digest, "", "", "", false, "admin", "pa\"ss", "", true, 2},
        {"digest MD5-sess", A::Digest, "auth", "MD5-sess", "op", false, "admin", "pa\"ss", "a=1",
         true, 2},
        {"digest SHA-256", A::Digest, "auth", "SHA-256", "op", false, "admin", "pa\"ss", "", true,
         2},
        {"digest, wrong password", A::Digest, "auth", "", "op", false, "admin", "bad", "", false,
         2},
        {"digest, stale nonce", A::Digest, "auth", "", "op", true, "admin", "pa\"ss", "", false, 2},
        {"digest, no credentials", A::Digest, "auth", "", "op", false, "", "", "", false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both lists are cleared so requests() and the single answer belong to this row only.
        camera.clearRequests();
        camera.clearAnswers();
        FakeHttpAnswer a = FakeHttpAnswer::text("secret");
        a.auth = row.auth;
        a.user = QStringLiteral("admin");
        // The camera's passwords hold ':' for Basic and '"' for Digest, characters that must
        // survive encoding or quoting.
        a.password = QString::fromUtf8(row.auth == A::Basic ? "pa:ss" : "pa\"ss");
        a.qop = QString::fromLatin1(row.qop);
        a.algorithm = QString::fromLatin1(row.algorithm);
        a.opaque = QString::fromLatin1(row.opaque);
        a.staleOnce = row.staleOnce;
        camera.setAnswer(QStringLiteral("/cgi/snap"), a);
        CallOptions o;
        o.user = QString::fromUtf8(row.user);
        o.password = QString::fromUtf8(row.password);
        o.post = QString::fromLatin1(row.post);
        const CallResult r = run(url(QStringLiteral("/cgi/snap?ch=1")), o);
        EXPECT_EQ(r.finished, row.ok);
        const QList<FakeHttpRequest> seen = camera.requests();
        ASSERT_EQ(seen.size(), row.requests);
        // A stale refusal follows a correct answer.
        EXPECT_EQ(seen.last().authOk, row.ok || row.staleOnce)
            << seen.last().authDetail.toStdString();
        if (row.ok) {
            EXPECT_EQ(r.text, QStringLiteral("secret"));
        } else {
            EXPECT_EQ(r.status, THTTPcallThread::kStatusNotOk);
            EXPECT_EQ(r.http, 401);
        }
        if (row.auth == A::Digest && row.requests == 2) {
            // The first request offers Basic credentials; the answer to the
            // challenge is Digest only and names what the challenge offered.
            EXPECT_TRUE(seen.first()
                            .header(QStringLiteral("Authorization"))
                            .startsWith(QStringLiteral("Basic ")));
            EXPECT_TRUE(seen.last()
                            .header(QStringLiteral("Authorization"))
                            .startsWith(QStringLiteral("Digest ")));
            const auto &p = seen.last().authParams;
            // The client echoes the first offered qop: "auth,auth-int" gives auth, and "auth-int"
            // alone gives auth-int. No offer means no qop parameter.
            EXPECT_EQ(p.value(QStringLiteral("qop")),
                      QString::fromLatin1(row.qop).section(QLatin1Char(','), 0, 0));
            EXPECT_EQ(p.value(QStringLiteral("algorithm")), QString::fromLatin1(row.algorithm));
            // A cnonce is only sent when a qop was offered.
            if (*row.qop) {
                EXPECT_EQ(p.value(QStringLiteral("cnonce")).size(), 8);
            }
            // The Digest retry resends the body, as a second request would otherwise arrive
            // without it.
            EXPECT_EQ(seen.last().body, QByteArray(row.post));
        }
    }
}

TEST_F(HttpCallTest, Redirects)
{
    // A second fake camera on another port stands for a different origin.
    FakeCamera other;
    ASSERT_TRUE(other.start());
    other.setAnswer(QStringLiteral("/there"), FakeHttpAnswer::text("other"));
    const QByteArray base = camera.baseUrl().toUtf8();
    camera.setAnswer(QStringLiteral("/end"), FakeHttpAnswer::text("end"));
    camera.setAnswer(QStringLiteral("/dir/rel"), FakeHttpAnswer::redirect("end2"));
    camera.setAnswer(QStringLiteral("/dir/end2"), FakeHttpAnswer::text("end2"));
    camera.setAnswer(QStringLiteral("/abs"), FakeHttpAnswer::redirect(base + "/end", 301));
    // Each /cN redirects to /cN+1. The override below turns /c6 into a text answer, so /c1 reaches
    // it after five redirects.
    for (int i = 1; i <= 6; ++i)
        camera.setAnswer(QStringLiteral("/c%1").arg(i),
                         FakeHttpAnswer::redirect("/c" + QByteArray::number(i + 1)));
    camera.setAnswer(QStringLiteral("/c6"), FakeHttpAnswer::text("six"));
    camera.setAnswer(QStringLiteral("/c7"), FakeHttpAnswer::text("seven"));
    // A redirect to itself, which only the redirect limit ends.
    camera.setAnswer(QStringLiteral("/loop"), FakeHttpAnswer::redirect("/loop"));
    camera.setAnswer(QStringLiteral("/ftp"), FakeHttpAnswer::redirect("ftp://127.0.0.1/x"));
    // A redirect with an empty Location, which cannot be followed.
    camera.setAnswer(QStringLiteral("/nowhere"), FakeHttpAnswer::redirect(""));
    camera.setAnswer(QStringLiteral("/away"),
                     FakeHttpAnswer::redirect(other.baseUrl().toUtf8() + "/there"));
    camera.setAnswer(QStringLiteral("/see"), FakeHttpAnswer::redirect("/end", 303));
    camera.setAnswer(QStringLiteral("/keep"), FakeHttpAnswer::redirect("/end", 307));

    struct Row
    {
        const char *name;
        const char *path;
        bool ok;
        const char *body;
        int redirects;
        QStringList paths;
    };
    // From /c0 the sixth redirect is refused after six requests, so at most five are followed. The
    // loop also stops after six requests. A refused scheme or missing Location means no redirect
    // is counted.
    const Row rows[] = {
        {"relative", "/dir/rel", true, "end2", 1, {"/dir/rel", "/dir/end2"}},
        {"absolute", "/abs", true, "end", 1, {"/abs", "/end"}},
        {"five in a row", "/c1", true, "six", 5, {"/c1", "/c2", "/c3", "/c4", "/c5", "/c6"}},
        {"six in a row", "/c0", false, "", 6, {"/c0", "/c1", "/c2", "/c3", "/c4", "/c5"}},
        {"loop", "/loop", false, "", 6, QStringList(6, QStringLiteral("/loop"))},
        {"other scheme", "/ftp", false, "", 0, {"/ftp"}},
        {"no location", "/nowhere", false, "", 0, {"/nowhere"}},
    };
    // /c0 starts a chain one step longer than /c1. It is set here since only the "six in a row"
    // row uses it.
    camera.setAnswer(QStringLiteral("/c0"), FakeHttpAnswer::redirect("/c1"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        camera.clearRequests();
        const CallResult r = run(url(QString::fromLatin1(row.path)));
        EXPECT_EQ(r.finished, row.ok);
        EXPECT_EQ(r.redirects, row.redirects);
        EXPECT_EQ(camera.paths(), row.paths);
        if (row.ok) {
            EXPECT_EQ(r.text, QString::fromLatin1(row.body));
        } else if (row.redirects > 0 || QByteArray(row.name) == "other scheme") {
            EXPECT_EQ(r.status, THTTPcallThread::kRedirectRefused);
        } else {
            EXPECT_EQ(r.status, THTTPcallThread::kStatusNotOk);
        }
    }

    // Within the origin a 301/302/307 keeps method, body and credentials; a
    // 303 asks for a GET without the body.
    CallOptions o;
    o.post = QStringLiteral("x=1");
    o.user = QStringLiteral("u");
    o.password = QStringLiteral("p");
    // /abs answers 301 and /keep answers 307; both are followed with method, body and credentials.
    for (const char *path : {"/abs", "/keep"}) {
        camera.clearRequests();
        EXPECT_TRUE(run(url(QString::fromLatin1(path)), o).finished);
        const FakeHttpRequest last = camera.lastRequest();
        EXPECT_EQ(last.method, QStringLiteral("POST"));
        EXPECT_EQ(last.body, QByteArray("x=1"));
        EXPECT_EQ(last.header(QStringLiteral("Authorization")), QStringLiteral("Basic dTpw"));
    }
    camera.clearRequests();
    EXPECT_TRUE(run(url(QStringLiteral("/see")), o).finished);
    EXPECT_EQ(camera.lastRequest().method, QStringLiteral("GET"));
    EXPECT_TRUE(camera.lastRequest().body.isEmpty());

    // To another origin: neither the body nor the credentials.
    EXPECT_TRUE(run(url(QStringLiteral("/away")), o).finished);
    // Exactly one request at the other origin, so the redirect was not sent there twice.
    ASSERT_EQ(other.requests().size(), 1);
    const FakeHttpRequest there = other.lastRequest();
    EXPECT_EQ(there.method, QStringLiteral("GET"));
    EXPECT_TRUE(there.body.isEmpty());
    EXPECT_FALSE(there.hasHeader(QStringLiteral("Authorization")));
    EXPECT_FALSE(there.hasHeader(QStringLiteral("Content-Length")));
    // Stopped here as the fixture only tears down the main camera.
    other.stop();
}

TEST_F(HttpCallTest, HttpsCameraAndNoWayBackToPlainHttp)
{
    FakeWebApi secure;
    ASSERT_TRUE(secure.start());
    // The TLS server answers /img with a fixed text body.
    secure.setReply(QStringLiteral("/img"), QStringLiteral("tls body"));
    secure.setAnswer(QStringLiteral("/down"),
                     FakeHttpAnswer::redirect(camera.baseUrl().toUtf8() + "/plain"));
    camera.setAnswer(QStringLiteral("/plain"), FakeHttpAnswer::text("plain"));

    // Cameras are reached whatever their certificate.
    CallResult r = run(secure.baseUrl() + QStringLiteral("/img"));
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.text, QStringLiteral("tls body"));
    // A checked call trusts the test authority only when given it.
    CallOptions o;
    o.verify = true;
    r = run(secure.baseUrl() + QStringLiteral("/img"), o);
    // Peer checking without the test authority fails at connect time.
    EXPECT_EQ(r.status, THTTPcallThread::kConnectFailed);
    o.ca = {FakeWebApi::authority()};
    r = run(secure.baseUrl() + QStringLiteral("/img"), o);
    EXPECT_TRUE(r.finished);

    // The https answer redirects to the plain camera. The refusal must happen before that camera
    // gets any request.
    r = run(secure.baseUrl() + QStringLiteral("/down"));
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, THTTPcallThread::kRedirectRefused);
    EXPECT_TRUE(camera.requests().isEmpty());
    secure.stop();
}

// A call made through the fake relay, which forwards to the camera's port.
TEST_F(HttpCallTest, RelayedCall)
{
    FakeRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setDevicePort(camera.port());
    camera.setAnswer(QStringLiteral("/snap"), FakeHttpAnswer::text("through the relay"));
    const QString hash = QStringLiteral("00112233445566778899aabbccddeeff"
                                        "ffeeddccbbaa99887766554433221100");
    int tickets = 0;
    CallOptions o;
    o.rlx = true;
    // The provider runs on the worker once per call. The tickets count proves it is asked for one
    // ticket even when the block is sent twice.
    o.ticket = [&](const std::atomic<bool> &) {
        ++tickets;
        TRelayTicket t;
        t.hash = hash;
        t.host = QStringLiteral("127.0.0.1");
        t.port = relay.port();
        t.devId = 4711;
        t.cliId = 0x0102030405060708LL;
        return t;
    };
    // The relay answers "WA" to the first block and "OK" to the second, so the client must send
    // its block again before the HTTP request.
    relay.setScript({QStringLiteral("WA"), QStringLiteral("OK")});
    CallResult r = run(url(QStringLiteral("/snap")), o);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.text, QStringLiteral("through the relay"));
    EXPECT_EQ(tickets, 1);
    ASSERT_EQ(relay.blocks().size(), 2); // sent again after "WA"
    const QByteArray block = relay.blocks().last();
    const FakeRelayBlock b = FakeRelayBlock::decode(block);
    EXPECT_EQ(b.hash, hash);
    EXPECT_EQ(b.deviceId, 4711u);
    EXPECT_EQ(b.clientId, 0x0102030405060708ULL);
    // The target "host port" as hex digit pairs from offset 44, then "0", then zeros.
    const QByteArray target = "127.0.0.1 " + QByteArray::number(camera.port());
    const qsizetype end = 44 + 2 * target.size();
    EXPECT_EQ(QByteArray::fromHex(block.mid(44, end - 44)), target);
    EXPECT_EQ(block.at(end), '0');
    EXPECT_EQ(block.mid(end + 1), QByteArray(block.size() - end - 1, '\0'));
    EXPECT_EQ(camera.lastRequest().path, QStringLiteral("/snap"));

    // The code after "EC" in the relay answer becomes the worker's ErrorNr, 42 here, and the call
    // fails as a connect failure.
    relay.setScript({QStringLiteral("EC042")});
    r = run(url(QStringLiteral("/snap")), o);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.status, THTTPcallThread::kConnectFailed);
    EXPECT_EQ(r.errorNr, 42);

    // A ticket reporting an error code fails the call with kRelayTokenFailed, and the relay's
    // connection count proves it was never contacted.
    o.ticket = [](const std::atomic<bool> &) {
        TRelayTicket t;
        t.EC = 98;
        return t;
    };
    const int before = relay.connectionCount();
    r = run(url(QStringLiteral("/snap")), o);
    EXPECT_EQ(r.status, THTTPcallThread::kRelayTokenFailed);
    EXPECT_EQ(relay.connectionCount(), before);

    // A target too long for the block is never sent.
    o.ticket = [&](const std::atomic<bool> &) {
        TRelayTicket t;
        t.hash = hash;
        t.host = QStringLiteral("127.0.0.1");
        t.port = relay.port();
        return t;
    };
    // A 120-character host makes the target too long for the block, so the call fails before
    // connecting to the relay.
    r = run(QStringLiteral("http://") + QString(120, QLatin1Char('a')) + QStringLiteral("/x"), o);
    EXPECT_EQ(r.status, THTTPcallThread::kConnectFailed);
    EXPECT_EQ(relay.connectionCount(), before);
    relay.stop();
}

TEST_F(HttpCallTest, DeletedOrDisconnectedCallsStaySilent)
{
    // An answer that never comes keeps the worker waiting to read until it is cancelled.
    camera.setAnswer(QStringLiteral("/slow"), FakeHttpAnswer::noAnswer());
    int callbacks = 0;
    const auto count = [&callbacks](THTTPcall *, int, int, bool, const QString &) { ++callbacks; };
    // Both ways of leaving a running call, deleting it and disconnecting it, must end the worker
    // without any callback.
    for (bool deleteIt : {true, false}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "disconnected");
        camera.clearRequests();
        auto call = std::make_unique<THTTPcall>();
        // A 30 s read time-out, against the 1 s wait below, shows the worker ended by
        // cancellation, not by timing out.
        call->readTimeoutMs = 30000;
        call->OnFinished = count;
        call->OnFailed = count;
        ASSERT_TRUE(call->Connect(url(QStringLiteral("/slow"))));
        // Waiting for the request makes sure the worker is already blocked reading when the call
        // is cancelled.
        ASSERT_TRUE(camera.waitForRequests(1));
        if (deleteIt)
            call.reset();
        else
            call->Disconnect();
        // The worker notices at its next short wait, long before its time-out.
        EXPECT_TRUE(THTTPcall::waitForWorkers(1000));
        // A short extra wait so a late callback would still be counted before the check.
        FakeThread::waitUntil([] { return false; }, 50);
        EXPECT_EQ(callbacks, 0);
        if (call) {
            // After Disconnect the surviving call reports no running worker.
            EXPECT_FALSE(call->ThreadActive);
        }
    }

    // A call deleted by its own callback.
    camera.setAnswer(QStringLiteral("/ok"), FakeHttpAnswer::text("ok"));
    // Held by a raw pointer because the callback deletes the call, which a unique_ptr would delete
    // a second time.
    auto *call = new THTTPcall;
    bool done = false;
    call->OnFinished = [&done](THTTPcall *c, int, int, bool, const QString &) {
        // done is set before delete c, as nothing of the call may be touched after it.
        done = true;
        delete c;
    };
    ASSERT_TRUE(call->Connect(url(QStringLiteral("/ok"))));
    EXPECT_TRUE(FakeThread::waitUntil([&done] { return done; }, 5000));
}

/*
 * Runs web cells through the real page stack and a live web engine. build() makes a one-cell page
 * whose extra settings carry hex-encoded addresses, shows it, and returns the web cell after its
 * first refresh. A small loopback HTTP server serves a fixed page and records the request line of
 * each request, so tests can see what the engine asked for. plainText and waitUntil turn the
 * engine's callbacks into waits with a time limit. The tests cover loading, refused schemes,
 * failed connections, sizing, hiding for popups, the demo page, chart mode and browsers on
 * floor-plan icons.
 */
#include "browser_frame.h"
#include "camera_environment.h"
#include "cell_test_support.h"
#include "cells.h"
#include "fake_cell_actions.h"
#include "list_page.h"
#include "page_component.h"
#include "pages.h"
#include "photo_page.h"
#include "web_cell.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Loads take their time in the engine's processes; this only bounds a hung test.
constexpr int kLoadWaitMs = 60000;

// A web server on 127.0.0.1 with an ephemeral port: every GET of "/" gets the
// page, anything else "404 Not Found".
class LoopbackWebServer : public QObject
{
public:
    // Listening on port 0 lets the system pick a free port; address() reads back the port it
    // picked.
    explicit LoopbackWebServer(QByteArray page) : m_page(std::move(page))
    {
        // One signal can stand for several waiting connections, so the loop takes all of them.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                serve(s);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    }
    // The first line of each request, in order of arrival, for example "GET / HTTP/1.1".
    QStringList requests;

private:
    // Answers one request per connection, then closes it. The socket deletes itself once it is
    // disconnected.
    void serve(QTcpSocket *s)
    {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // Bytes can arrive in pieces. The buffer is shared by the copies of the handler, so it
        // keeps growing until the blank line that ends the headers.
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The request line runs up to the first CRLF.
            const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
            requests << QString::fromLatin1(line);
            // Only a GET of exactly "/" gets the page. "GET /favicon.ico" starts with "GET /f", so
            // it gets the 404.
            const bool root = line.startsWith("GET / ");
            const QByteArray body = root ? m_page : QByteArray("not found");
            // The length is taken from the body. "Connection: close" and the disconnect that
            // follows make the engine open a new connection for each request.
            s->write((root ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                     QByteArray("Content-Type: text/html; charset=utf-8\r\nContent-Length: ") +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_page;
};

// Web cell settings carry addresses as the hex of their UTF-8 bytes: "http" becomes "68747470".
QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

// Runs the event loop until done() holds or the time is up.
bool waitUntil(const std::function<bool()> &done, int ms = kLoadWaitMs)
{
    // Polls every 20 ms. A condition that already holds returns at once; after the deadline it
    // returns false.
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QString plainText(QWebEnginePage *page)
{
    // The text and the flag live on the heap and are shared by the callback. A callback that
    // arrives after a timed-out wait still writes to live storage.
    auto text = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    page->toPlainText([text, done](const QString &t) {
        *text = t;
        *done = true;
    });
    // The wait's result is ignored; after a timeout the text is empty.
    waitUntil([done] { return *done; });
    return *text;
}

class WebCellTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The engine's sandbox does not start for root; the tests run without it.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Runs before each test, so cells are registered before build() makes any.
    void SetUp() override
    {
        kavro::registerCells();
        TkavroWebCell::install();
        TkavroBaseCell::setAnimationsEnabled(false);
    }
    // The stack was built from page.get(), so it goes before the page it points to. The
    // environment source is reset so a demo setting does not carry into the next test.
    void TearDown() override
    {
        stack.reset();
        page.reset();
        kavro::camera::setEnvironmentSource({});
    }

    // Drops the old stack before the page it refers to is replaced. The page has one row, with the
    // extra settings last. Returns the first web cell after one RefreshValues, or nullptr if the
    // page has none.
    TkavroWebCell *build(const QString &extra, QSize size = {600, 700})
    {
        stack.reset();
        page = makeCellPage({{"url", "Web", "", "", extra}});
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->show();
        stack->top()->listpage()->buildAllRows();
        for (TkavroBaseCell *cell : stack->top()->listpage()->cells())
            if (auto *web = qobject_cast<TkavroWebCell *>(cell)) {
                web->RefreshValues();
                return web;
            }
        return nullptr;
    }

    // Waits for the page to have ended a load whose text contains needle.
    QString waitForText(TkavroWebCell *cell, const QString &needle)
    {
        // Reads the whole text again on each poll and returns the last text read, even if the
        // needle never appeared, so failed checks can show what the page held.
        QString text;
        waitUntil(
            [&] {
                QWebEnginePage *p = cell->webv()->page();
                text = p ? plainText(p) : QString();
                return text.contains(needle);
            },
            kLoadWaitMs);
        return text;
    }

    QStringList log;
    FakeCellActions actions{&log};
    // Declared before stack, so by default it is also destroyed after it.
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

} // namespace

TEST_F(WebCellTest, ShowsThePageOfItsAddress)
{
    LoopbackWebServer server(
        "<html><head><title>Loopback heating</title></head>"
        "<body><h1>Boiler</h1><p>Flow temperature 54 degrees</p></body></html>");
    // Only the outside address: it is opened on the local network too.
    TkavroWebCell *cell = build("urlex=" + hex(server.address()));
    ASSERT_NE(cell, nullptr);
    // The cell counts as loaded as soon as build() has refreshed it, before the page has arrived.
    EXPECT_TRUE(cell->loaded);
    EXPECT_EQ(cell->webv()->Homepage, server.address());

    const QString text = waitForText(cell, QStringLiteral("Flow temperature"));
    // The heading ends its own line of text.
    EXPECT_TRUE(text.contains(QLatin1String("Boiler\n")));
    EXPECT_TRUE(text.contains(QLatin1String("Flow temperature 54 degrees")));
    EXPECT_TRUE(waitUntil(
        [&] { return cell->webv()->page()->title() == QLatin1String("Loopback heating"); }));
    EXPECT_TRUE(server.requests.contains(QStringLiteral("GET / HTTP/1.1")));
    EXPECT_TRUE(cell->webv()->isVisible());

    // An optional screenshot, saved to the file named in the variable; the 500 ms wait gives the
    // page time to paint.
    if (const QByteArray shot = qgetenv("KAVRO_WEB_SHOT"); !shot.isEmpty()) {
        QTest::qWait(500);
        cell->grab().save(QString::fromLocal8Bit(shot));
    }

    // Later refreshes do not load the page again (the engine may still ask
    // for other things, such as the site's icon, meanwhile).
    const qsizetype asked = server.requests.count(QStringLiteral("GET / HTTP/1.1"));
    cell->RefreshValues();
    QTest::qWait(300);
    EXPECT_EQ(server.requests.count(QStringLiteral("GET / HTTP/1.1")), asked);
}

TEST_F(WebCellTest, RefusedAddressesShowTheEscapedErrorPage)
{
    const struct
    {
        const char *address;
        const char *shown;
    } cases[] = {
        {.address = "file:///etc/hostname", .shown = "file:///etc/hostname"},
        {.address = "javascript:document.title='ran'", .shown = "javascript:document.title='ran'"},
        {.address = "data:text/html,<title>ran</title>",
         .shown = "data:text/html,<title>ran</title>"},
        // Markup in the address is shown as text.
        {.address = "file:///<b>bold</b><script>document.title='ran'</script>",
         .shown = "file:///<b>bold</b><script>document.title='ran'</script>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        // Each address goes in as the inside address.
        TkavroWebCell *cell = build("url=" + hex(QString::fromUtf8(c.address)));
        ASSERT_NE(cell, nullptr);
        // The refusal code is the same for every scheme, and the address shows exactly as given.
        // Markup in it stays text.
        const QString expected =
            QStringLiteral("Failed to load URL ") + QString::fromUtf8(c.shown) +
            QStringLiteral(" with error net::ERR_DISALLOWED_URL_SCHEME (-301).");
        const QString text = waitForText(cell, expected);
        EXPECT_EQ(text.trimmed(), expected);
        QWebEnginePage *p = cell->webv()->page();
        // A title of "ran" would mean a script in the address had run.
        EXPECT_NE(p->title(), QStringLiteral("ran"));
        // The error page itself is loaded as a data address.
        EXPECT_EQ(p->url().scheme(), QStringLiteral("data"));
        EXPECT_FALSE(p->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    }
}

TEST_F(WebCellTest, AFailedLoadShowsTheErrorPage)
{
    // A port that was just free on loopback: the connection is refused.
    QString address;
    {
        // The listener closes at the end of the block, which frees the port just before the cell
        // connects to it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("http://127.0.0.1:%1/status").arg(probe.serverPort());
    }
    TkavroWebCell *cell = build("url=" + hex(address));
    ASSERT_NE(cell, nullptr);
    const QString text = waitForText(cell, QStringLiteral("Failed to load URL"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to load URL ") + address + " with error "))
        << text.toStdString();
    // The refused connection ends with code -102.
    EXPECT_TRUE(text.contains(QLatin1String("(-102)."))) << text.toStdString();
    EXPECT_FALSE(
        cell->webv()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}

TEST_F(WebCellTest, SizesFollowTheCellWidthAndTheMaximums)
{
    // A "maxh" of 200 in a 600-wide cell: the browser 200 high, the cell 220.
    TkavroWebCell *cell = build(QStringLiteral("maxh=200,maxw=300"));
    ASSERT_NE(cell, nullptr);
    // At 600 wide the room is 580 wide after margins of 10. The maximum width 300 is centred at
    // (600 - 300) / 2 = 150, and the cell is 200 + 20 = 220 high.
    cell->resize(600, cell->height());
    cell->doLayout(nullptr);
    EXPECT_EQ(cell->innerHeight(), 220);
    EXPECT_EQ(cell->webv()->geometry(), QRect(150, 10, 300, 200));
    // Without an address nothing is opened.
    EXPECT_FALSE(cell->webv()->hasBrowser());
}

TEST_F(WebCellTest, HiddenForPopupsAndShownAgainWhereItWas)
{
    TkavroWebCell *cell = build(QStringLiteral("maxh=150"));
    ASSERT_NE(cell, nullptr);
    cell->doLayout(nullptr);
    const QRect before = cell->webv()->geometry();
    ASSERT_TRUE(cell->webv()->isVisible());

    // Hides every website on the stack, as a popup does.
    stack->HideWebsites();
    EXPECT_FALSE(cell->webv()->isVisible());
    // A layout while a popup is open keeps the page hidden.
    cell->doLayout(nullptr);
    EXPECT_FALSE(cell->webv()->isVisible());

    stack->ShowWebsites();
    EXPECT_TRUE(cell->webv()->isVisible());
    // Showing again restores the geometry from before the hide.
    EXPECT_EQ(cell->webv()->geometry(), before);

    // A cell that is about to hide hides its page too.
    cell->willHide();
    EXPECT_FALSE(cell->webv()->isVisible());
}

TEST_F(WebCellTest, ADemoHomeShowsABuiltInPage)
{
    LoopbackWebServer server("<html><body>from the network</body></html>");
    // Demo mode is set through the camera environment; TearDown clears it.
    kavro::camera::setEnvironmentSource([] {
        kavro::camera::TCameraEnvironment env;
        env.demo = true;
        return env;
    });
    TkavroWebCell *cell = build("url=" + hex(server.address()));
    ASSERT_NE(cell, nullptr);
    const QString text = waitForText(cell, QStringLiteral("A web cell shows the page"));
    EXPECT_TRUE(text.contains(QLatin1String("A web cell shows the page"))) << text.toStdString();
    // The built-in page is shown without any request to the server.
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(WebCellTest, ChartModeShowsTheWaitingPageThenTheChart)
{
    TkavroWebCell *cell = build(QString());
    ASSERT_NE(cell, nullptr);
    // Chart mode fixes the sizes whatever the settings: the browser is 420 high and the cell 440.
    cell->setAsSEMChart(false, 0);
    EXPECT_EQ(cell->innerHeight(), 440);
    EXPECT_EQ(cell->webv()->height(), 420);
    ASSERT_TRUE(cell->webv()->hasBrowser());
    // The script can only set this title if the chart page has put the colour block in place of
    // the INSERT marker and let scripts run. The light colours give production the fill #A2D6A2.
    cell->setValue(QString(), QString(),
                   QStringLiteral("<p id=\"c\">Energy today</p><!-- INSERT -->"
                                  "<script>document.title = colors.production.fill;</script>"),
                   42);
    EXPECT_TRUE(waitUntil([&] {
        return cell->webv()->page()->title() == QLatin1String("#A2D6A2");
    })) << cell->webv()->page()->title().toStdString();
}

TEST_F(WebCellTest, FloorPlanIconsGetABrowser)
{
    page = makeCellPage(
        {{"url", "Router", "", "",
          "url=" + hex("file:///etc/hostname") + ",posx=10,posy=10,sizex=300,sizey=200"}});
    // With iex set to 1, the test expects the page to open as a photo page with icons.
    page->iex = 1;
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->resize(1020, 850);
    stack->show();
    auto *photo = dynamic_cast<TkavroPhotoPage *>(stack->top()->page());
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->icons().size(), 1);
    TkavroPhotoIcon *icon = photo->icons().first();
    auto *frame = qobject_cast<TBrowserFrame *>(icon->embeddedView());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->hasBrowser());
    // The file address is refused, so the icon's browser shows the error page.
    EXPECT_TRUE(waitUntil(
        [&] { return plainText(frame->page()).contains(QLatin1String("ERR_DISALLOWED")); }));
    // The photo page hides and shows its icons' browsers in the same way the stack does for cells.
    photo->HideWebsites();
    EXPECT_FALSE(frame->isVisible());
    photo->ShowWebsites();
    EXPECT_TRUE(frame->isVisible());
}

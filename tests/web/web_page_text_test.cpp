/*
 * Checks the plain helpers behind web cells with tables of cases and no browser: reading the
 * cell's extra settings, choosing between the inside and the outside address, the scheme filter,
 * the escaped error page, which load errors replace the page, and the browser and cell sizes. It
 * also checks the energy-chart request and the chart, waiting and window documents built around
 * the INSERT marker. Each table row is checked on its own. SCOPED_TRACE or the values streamed
 * after each check name the failing row.
 */
#include "web_page_text.h"

#include <gtest/gtest.h>

#include <QByteArray>

using namespace kavro::web;

namespace {

// Hex of the UTF-8 bytes, the form in which the settings carry addresses.
QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace

TEST(WebPageText, ReadsTheCellSettings)
{
    struct Case
    {
        QString extra;
        QString urlIn, urlEx;
        int maxw, maxh;
    };
    // The non-ASCII letter checks that the hex is read back as UTF-8.
    const QString in = QStringLiteral("http://192.168.1.20/ä");
    const QString ex = QStringLiteral("https://example.net/cam");
    // A width or height that is missing, empty or not a number reads as -1. An explicit 0 is kept,
    // as in the fourth row.
    const Case cases[] = {
        {.extra = "url=" + hex(in) + ",urlex=" + hex(ex) + ",maxw=400,maxh=200",
         .urlIn = in,
         .urlEx = ex,
         .maxw = 400,
         .maxh = 200},
        {.extra = "urlex=" + hex(ex), .urlIn = "", .urlEx = ex, .maxw = -1, .maxh = -1},
        {.extra = "url=" + hex(in) + ",maxw=wide,maxh=",
         .urlIn = in,
         .urlEx = "",
         .maxw = -1,
         .maxh = -1},
        // Not hexadecimal: no address.
        {.extra = "url=http://x/,maxh=0", .urlIn = "", .urlEx = "", .maxw = -1, .maxh = 0},
        {.extra = "", .urlIn = "", .urlEx = "", .maxw = -1, .maxh = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        const TWebCellExtra x = readWebCellExtra(c.extra);
        EXPECT_EQ(x.urlIn, c.urlIn);
        EXPECT_EQ(x.urlEx, c.urlEx);
        EXPECT_EQ(x.maxw, c.maxw);
        EXPECT_EQ(x.maxh, c.maxh);
    }
}

// On the local network the inside address is chosen, elsewhere the outside one. An empty choice
// falls back to the other address, and when both are empty the result is empty.
TEST(WebPageText, ChoosesTheAddressForTheConnection)
{
    struct Case
    {
        const char *in, *ex;
        bool local;
        const char *chosen;
    };
    const Case cases[] = {
        {.in = "http://in", .ex = "http://ex", .local = true, .chosen = "http://in"},
        {.in = "http://in", .ex = "http://ex", .local = false, .chosen = "http://ex"},
        // Only the outside address: used on the local network too.
        {.in = "", .ex = "http://ex", .local = true, .chosen = "http://ex"},
        {.in = "http://in", .ex = "", .local = false, .chosen = "http://in"},
        {.in = "", .ex = "", .local = true, .chosen = ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseWebAddress(QString::fromUtf8(c.in), QString::fromUtf8(c.ex), c.local),
                  QString::fromUtf8(c.chosen))
            << c.in << " " << c.ex << " " << c.local;
}

TEST(WebPageText, OpensOnlyWebAddresses)
{
    const struct
    {
        const char *address;
        bool allowed;
    } cases[] = {
        {.address = "http://127.0.0.1:8080/index.html", .allowed = true},
        {.address = "https://device.local/", .allowed = true},
        {.address = "HTTP://Device.Local/", .allowed = true},
        {.address = " http://10.0.0.2 ", .allowed = true},
        {.address = "file:///etc/passwd", .allowed = false},
        {.address = "file://host/share", .allowed = false},
        {.address = "javascript:alert(1)", .allowed = false},
        {.address = "data:text/html,<h1>x</h1>", .allowed = false},
        {.address = "ftp://device.local/", .allowed = false},
        {.address = "about:blank", .allowed = false},
        {.address = "qrc:/web/demo.html", .allowed = false},
        {.address = "http://", .allowed = false},
        {.address = "/relative/path", .allowed = false},
        {.address = "", .allowed = false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAllowedWebAddress(QString::fromUtf8(c.address)), c.allowed) << c.address;
}

TEST(WebPageText, ErrorPageEscapesAddressAndError)
{
    // The exact page for plain input: the address, the error text and the code in parentheses
    // inside one heading.
    EXPECT_EQ(loadErrorPage(QStringLiteral("http://x/"), QStringLiteral("net::ERR_FAILED"), -2),
              QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL http://x/ "
                             "with error net::ERR_FAILED (-2).</h2></body></html>"));
    // Both the address and the error text are escaped, with <, >, " and & each replaced, so no tag
    // from either reaches the page.
    const QString page = loadErrorPage(QStringLiteral("file:///<script>alert(\"a&b\")</script>"),
                                       QStringLiteral("<img src=x onerror=alert(1)>"), -301);
    EXPECT_FALSE(page.contains(QLatin1String("<script")));
    EXPECT_FALSE(page.contains(QLatin1String("<img")));
    EXPECT_TRUE(page.contains(
        QLatin1String("file:///&lt;script&gt;alert(&quot;a&amp;b&quot;)&lt;/script&gt;")));
    EXPECT_TRUE(page.contains(QLatin1String("&lt;img src=x onerror=alert(1)&gt; (-301).")));
}

// Among the codes checked, only kAbortedLoad keeps the current page; every other code, positive or
// negative, shows the error page.
TEST(WebPageText, AbortedLoadsKeepThePage)
{
    EXPECT_FALSE(showsLoadErrorPage(kAbortedLoad));
    for (int code : {-2, -105, -106, -301, 404})
        EXPECT_TRUE(showsLoadErrorPage(code)) << code;
}

// Margins of 10 leave 580 of a 600 width. The default browser height is 348, which is 0.6 × 580,
// and the cell adds 20. A maxh below 348 caps the height, while 500 leaves it alone. A maxw of 300
// is centred at x = 150, and 580 changes nothing. A chart is always 420 and 440 high, and maxh is
// ignored. A width of 10 leaves no room: the browser is 0 × 0 and the cell is 20 high.
TEST(WebPageText, BrowserAndCellSizes)
{
    const struct
    {
        int width, maxw, maxh;
        bool chart;
        QRect browser;
        int cell;
    } cases[] = {
        {.width = 600,
         .maxw = -1,
         .maxh = -1,
         .chart = false,
         .browser = {10, 10, 580, 348},
         .cell = 368},
        // A "maxh" of 200 in a 600-wide cell: browser 200 high, cell 220.
        {.width = 600,
         .maxw = -1,
         .maxh = 200,
         .chart = false,
         .browser = {10, 10, 580, 200},
         .cell = 220},
        // A maximum above the proportional height changes nothing.
        {.width = 600,
         .maxw = -1,
         .maxh = 500,
         .chart = false,
         .browser = {10, 10, 580, 348},
         .cell = 368},
        // A narrower maximum width is centred.
        {.width = 600,
         .maxw = 300,
         .maxh = -1,
         .chart = false,
         .browser = {150, 10, 300, 348},
         .cell = 368},
        {.width = 600,
         .maxw = 580,
         .maxh = -1,
         .chart = false,
         .browser = {10, 10, 580, 348},
         .cell = 368},
        // A chart cell is always 440 high.
        {.width = 600,
         .maxw = -1,
         .maxh = 100,
         .chart = true,
         .browser = {10, 10, 580, 420},
         .cell = 440},
        {.width = 10,
         .maxw = -1,
         .maxh = -1,
         .chart = false,
         .browser = {10, 10, 0, 0},
         .cell = 20},
    };
    for (const auto &c : cases) {
        const TWebCellGeometry g = webCellGeometry(c.width, c.maxw, c.maxh, c.chart);
        EXPECT_EQ(g.browser, c.browser) << c.width << " " << c.maxw << " " << c.maxh;
        EXPECT_EQ(g.cellHeight, c.cell) << c.width << " " << c.maxw << " " << c.maxh;
    }
}

TEST(WebPageText, ChartRequestAndDocuments)
{
    // Without split phases the request is combined and asks for chart 1. With phase 2 it is not
    // combined and carries phase 2 and chart 2.
    const TSEMChartRequest all = semChartRequest(false, 0);
    EXPECT_TRUE(all.combined);
    EXPECT_EQ(all.chart, 1);
    const TSEMChartRequest forecast = semChartRequest(true, 2);
    EXPECT_FALSE(forecast.combined);
    EXPECT_EQ(forecast.phase, 2);
    EXPECT_EQ(forecast.chart, 2);

    // The waiting page has a fixed viewport 320 wide and a ring spinner coloured through a CSS
    // variable.
    const QString waiting = semWaitingPage();
    EXPECT_TRUE(waiting.contains(QLatin1String("content=\"width=320\"")));
    EXPECT_TRUE(waiting.contains(QLatin1String("class=\"lds-ring\"")));
    EXPECT_TRUE(waiting.contains(QLatin1String("var(--ring)")));

    const QString raw = QStringLiteral("<div>chart</div><!-- INSERT --><canvas></canvas>");
    // The light page wraps the chart in HTML and BODY with a viewport as wide as the device. A
    // style and the colour script replace the INSERT marker, and nothing sets Chart.defaults.
    const QString light = semChartPage(raw, false);
    EXPECT_TRUE(light.startsWith(QLatin1String(
        "<HTML><BODY><meta name=\"viewport\" content=\"width=device-width, shrink-to-fit=YES\">"
        "<div>chart</div><style>body {}</style><script>var colors = {")));
    EXPECT_TRUE(light.endsWith(QLatin1String("<canvas></canvas></BODY></HTML>")));
    EXPECT_FALSE(light.contains(QLatin1String("<!-- INSERT -->")));
    EXPECT_TRUE(light.contains(QLatin1String("production: {fill: '#A2D6A2', stroke: '#3B863B'}")));
    EXPECT_TRUE(light.contains(
        QLatin1String("annotation2: {stroke: '#774444', text: '#000000', shadow: '#333333'}")));
    EXPECT_FALSE(light.contains(QLatin1String("Chart.defaults")));

    // The dark block also copies the chart colours into Chart.defaults.
    const QString dark = semColorBlock(true);
    EXPECT_TRUE(dark.contains(QLatin1String("consumption: {fill: '#015C82', stroke: '#1e81b0'}")));
    EXPECT_TRUE(dark.contains(QLatin1String("tariff: {fill: '#A2D6A200', stroke: '#a0a0a0'}")));
    EXPECT_TRUE(dark.contains(
        QLatin1String("chart: {backgroundColor: '#fff', borderColor: '#888', color: '#ddd'}")));
    EXPECT_TRUE(dark.contains(
        QLatin1String("Chart.defaults.backgroundColor = colors.chart.backgroundColor; "
                      "Chart.defaults.borderColor = colors.chart.borderColor; "
                      "Chart.defaults.color = colors.chart.color;")));
}

TEST(WebPageText, EnergyWindowPage)
{
    // GRID3 marks that the page offers a choice of phases, and SPLIT that it shows split phases.
    const QString page = QStringLiteral("<div><!-- GRID3 --><!-- SPLIT --><!-- INSERT --></div>");
    EXPECT_TRUE(semHasPhaseChoice(page));
    EXPECT_TRUE(semShowsSplitPhases(page));
    EXPECT_FALSE(semHasPhaseChoice(QStringLiteral("<div>no phases</div>")));
    // The window page uses a viewport 320 wide and a white background, and fills the INSERT marker
    // with its own colour set.
    const QString ready = semWindowPage(page);
    EXPECT_TRUE(ready.startsWith(QStringLiteral(
        "<HTML><BODY><meta name=\"viewport\" content=\"width=320, shrink-to-fit=YES\">")));
    EXPECT_TRUE(ready.endsWith(QStringLiteral("</BODY></HTML>")));
    EXPECT_FALSE(ready.contains(QLatin1String("<!-- INSERT -->")));
    EXPECT_TRUE(ready.contains(QLatin1String("background-color:#FFFFFF")));
    EXPECT_TRUE(ready.contains(QLatin1String("aconsumption: {fill: '#3b7cb3', stroke: '#154c79'}")));
    EXPECT_TRUE(ready.contains(
        QLatin1String("annotation2: {stroke: '#774444', text: '#000000', shadow: '#333333'}")));
    // Even empty input gets the white-background page.
    EXPECT_TRUE(semWindowPage(QString()).contains(QLatin1String("background-color:#FFFFFF")));
}

/*
 * Works out, without any browser, what a web cell needs: its settings from the component's extra
 * text, which address to open, which addresses may be opened, the page for a failed load, the
 * browser's geometry, and the energy-chart documents. The chart documents start from the device's
 * HTML. Its "INSERT" marker is replaced by a colour block made from the light or dark tables, and
 * the result is wrapped in a body with a viewport. The window variant always uses the light
 * colours on white. The "GRID3" and "SPLIT" markers only report which options the page offers.
 */
#include "web_page_text.h"

#include "profile_parser.h"
#include "text_util.h"

#include <algorithm>

namespace kavro::web {

namespace {

int sizeValue(const QString &extra, const QString &key)
{
    // Gives -1 when the key is missing or its trimmed text is not an integer. For example, " 300 "
    // gives 300 and "abc" gives -1.
    bool found = false;
    const QString text = lookupExtra(extra, key, &found).trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    return found && ok ? v : -1;
}

// One chart series: its name as a key in the script, with the fill and stroke colours written into
// it.
struct TFillStroke
{
    const char *name;
    const char *fill;
    const char *stroke;
};

// One annotation's colours, written into the same script object as the series.
struct TAnnotation
{
    const char *name;
    const char *stroke;
    const char *text;
    const char *shadow;
};

// Light and dark colours of the chart's series.
constexpr TFillStroke kLightSeries[] = {
    {.name = "production", .fill = "#A2D6A2", .stroke = "#3B863B"},
    {.name = "aproduction", .fill = "#5b9f5b", .stroke = "#236f23"},
    {.name = "fproduction", .fill = "#5b9f5b", .stroke = "#d9c61c"},
    {.name = "consumption", .fill = "#92bed2", .stroke = "#1e81b0"},
    {.name = "aconsumption", .fill = "#3b7cb3", .stroke = "#154c79"},
    {.name = "tariff", .fill = "#A2D6A200", .stroke = "#000000"},
};
// The dark table has the same names in the same order as the light one; only the colours differ.
constexpr TFillStroke kDarkSeries[] = {
    {.name = "production", .fill = "#285728", .stroke = "#3B863B"},
    {.name = "aproduction", .fill = "#123F12", .stroke = "#236f23"},
    {.name = "fproduction", .fill = "#123F12", .stroke = "#d9c61c"},
    {.name = "consumption", .fill = "#015C82", .stroke = "#1e81b0"},
    {.name = "aconsumption", .fill = "#3b7cb3", .stroke = "#154c79"},
    {.name = "tariff", .fill = "#A2D6A200", .stroke = "#a0a0a0"},
};
constexpr TAnnotation kLightAnnotations[] = {
    {.name = "annotation1", .stroke = "#dd4444", .text = "#bb1f1f", .shadow = "#333333"},
    {.name = "annotation2", .stroke = "#774444", .text = "#000000", .shadow = "#333333"},
    {.name = "annotation3", .stroke = "#dd4444", .text = "#bb1f1f", .shadow = "#333333"},
};
constexpr TAnnotation kDarkAnnotations[] = {
    {.name = "annotation1", .stroke = "#dd4444", .text = "#bb1f1f", .shadow = "#333333"},
    {.name = "annotation2", .stroke = "#774444", .text = "#bbbbbb", .shadow = "#333333"},
    {.name = "annotation3", .stroke = "#dd4444", .text = "#bb1f1f", .shadow = "#333333"},
};

} // namespace

TWebCellExtra readWebCellExtra(const QString &extra)
{
    // Each address is passed through decodeHexUrl, and each size falls back to -1, as sizeValue
    // gives.
    TWebCellExtra r;
    r.urlIn = decodeHexUrl(lookupExtra(extra, QStringLiteral("url")));
    r.urlEx = decodeHexUrl(lookupExtra(extra, QStringLiteral("urlex")));
    r.maxw = sizeValue(extra, QStringLiteral("maxw"));
    r.maxh = sizeValue(extra, QStringLiteral("maxh"));
    return r;
}

QString chooseWebAddress(const QString &urlIn, const QString &urlEx, bool local)
{
    // With both addresses, the connection decides. With one, that one is used. With none, urlEx is
    // returned, which is empty.
    if (!urlIn.isEmpty() && !urlEx.isEmpty())
        return local ? urlIn : urlEx;
    return urlIn.isEmpty() ? urlEx : urlIn;
}

bool isAllowedWebAddress(const QUrl &url)
{
    // Invalid or hostless URLs are refused before the scheme is looked at. The scheme is
    // lower-cased, so "HTTPS" passes.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isAllowedWebAddress(const QString &address)
{
    // Parsed in strict mode after trimming, so malformed text yields an invalid URL and is
    // refused.
    return isAllowedWebAddress(QUrl(address.trimmed(), QUrl::StrictMode));
}

QString refusedAddressText()
{
    return QStringLiteral("net::ERR_DISALLOWED_URL_SCHEME");
}

QString loadErrorPage(const QString &address, const QString &errorText, int errorCode)
{
    // Address and error text are escaped so that neither can add markup to the page.
    return QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL ") +
           address.toHtmlEscaped() + QStringLiteral(" with error ") + errorText.toHtmlEscaped() +
           QStringLiteral(" (") + QString::number(errorCode) +
           QStringLiteral(").</h2></body></html>");
}

bool showsLoadErrorPage(int errorCode)
{
    // Every code except the aborted load gets the error page, kRefusedAddressCode included.
    return errorCode != kAbortedLoad;
}

TWebCellGeometry webCellGeometry(int cellWidth, int maxw, int maxh, bool chart)
{
    // The inner width is never negative, and the browser's height is 0.6 of it. With a width of
    // 500: inner 480, browser 288, cell 308.
    const int inner = std::max(0, cellWidth - 2 * kBrowserMargin);
    int g = int(kBrowserRatio * inner);
    int h = g + 2 * kBrowserMargin;
    // A maxh smaller than the computed height caps it. With maxh 200 in the example above: browser
    // 200, cell 220.
    if (maxh >= 0 && maxh < h - 2 * kBrowserMargin) {
        g = maxh;
        h = maxh + 2 * kBrowserMargin;
    }
    // Chart mode ignores width and maxh and uses the fixed 440/420.
    if (chart) {
        h = kChartCellHeight;
        g = kChartBrowserHeight;
    }
    TWebCellGeometry r;
    r.cellHeight = h;
    // A narrower maxw centres the browser. With width 500 and maxw 300, x = (500 - 300) / 2 = 100.
    if (maxw >= 0 && maxw < inner)
        r.browser = QRect((cellWidth - maxw) / 2, kBrowserMargin, maxw, g);
    else
        r.browser = QRect(kBrowserMargin, kBrowserMargin, inner, g);
    return r;
}

TSEMChartRequest semChartRequest(bool fc, int phase)
{
    // Phase 0 asks for all phases combined, and fc selects chart 2 instead of 1.
    return TSEMChartRequest{.combined = phase == 0, .phase = phase, .chart = fc ? 2 : 1};
}

QString semWaitingPage()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head>"
        "<meta name=\"viewport\" content=\"width=320\">"
        "<style>"
        ".lds-ring{display:inline-block;position:absolute;left:320px;top:200px;"
        "width:80px;height:80px}"
        ".lds-ring div{box-sizing:border-box;display:block;position:absolute;width:64px;"
        "height:64px;margin:8px;border:8px solid var(--ring);border-radius:50%;"
        "animation:lds-ring 1.2s cubic-bezier(0.5,0,0.5,1) infinite;"
        "border-color:var(--ring) transparent transparent transparent}"
        ".lds-ring div:nth-child(1){animation-delay:-0.45s}"
        ".lds-ring div:nth-child(2){animation-delay:-0.3s}"
        ".lds-ring div:nth-child(3){animation-delay:-0.15s}"
        "@keyframes lds-ring{0%{transform:rotate(0deg)}100%{transform:rotate(360deg)}}"
        "</style></head><body>"
        "<div class=\"lds-ring\"><div></div><div></div><div></div><div></div></div>"
        "</body></html>");
}

QString semColorBlock(bool dark)
{
    // Builds a JavaScript object literal, with each entry followed by ", ".
    QString s = QStringLiteral("<style>body {}</style><script>var colors = {");
    for (const TFillStroke &c : dark ? kDarkSeries : kLightSeries)
        s += QStringLiteral("%1: {fill: '%2', stroke: '%3'}, ")
                 .arg(QLatin1String(c.name), QLatin1String(c.fill), QLatin1String(c.stroke));
    for (const TAnnotation &a : dark ? kDarkAnnotations : kLightAnnotations)
        s += QStringLiteral("%1: {stroke: '%2', text: '%3', shadow: '%4'}, ")
                 .arg(QLatin1String(a.name), QLatin1String(a.stroke), QLatin1String(a.text),
                      QLatin1String(a.shadow));
    if (dark)
        s += QStringLiteral(
            "chart: {backgroundColor: '#fff', borderColor: '#888', color: '#ddd'}, ");
    // Removes the trailing ", " of the last entry; the tables are never empty, so there always is
    // one.
    s.chop(2);
    s += QStringLiteral("};");
    // Only the dark block has a chart entry, so only it sets the chart library's defaults from
    // colors.chart.
    if (dark)
        s += QStringLiteral(" Chart.defaults.backgroundColor = colors.chart.backgroundColor; "
                            "Chart.defaults.borderColor = colors.chart.borderColor; "
                            "Chart.defaults.color = colors.chart.color;");
    s += QStringLiteral("</script>");
    return s;
}

QString semChartPage(const QString &htmlraw, bool dark)
{
    QString page = htmlraw;
    // Every marker is replaced. A page without the marker gets no colour block.
    page.replace(QStringLiteral("<!-- INSERT -->"), semColorBlock(dark));
    // The cell's document uses a device-width viewport.
    return QStringLiteral("<HTML><BODY><meta name=\"viewport\" content=\"width=device-width, "
                          "shrink-to-fit=YES\">") +
           page + QStringLiteral("</BODY></HTML>");
}

bool semHasPhaseChoice(const QString &htmlraw)
{
    // The markers are looked for in the raw device HTML, before any replacement.
    return htmlraw.contains(QLatin1String("<!-- GRID3 -->"));
}

bool semShowsSplitPhases(const QString &htmlraw)
{
    return htmlraw.contains(QLatin1String("<!-- SPLIT -->"));
}

QString semWindowPage(const QString &htmlraw)
{
    // The window ignores the theme: white background and the light colours.
    const QString white = QStringLiteral("<style>body{background-color:#FFFFFF;}</style>");
    QString page = htmlraw;
    page.replace(QStringLiteral("<!-- INSERT -->"), white + semColorBlock(false));
    // With no device HTML, the body holds only the white style.
    if (htmlraw.isEmpty())
        page = white;
    // A fixed 320-pixel viewport, unlike the cell's device width.
    return QStringLiteral("<HTML><BODY><meta name=\"viewport\" content=\"width=320, "
                          "shrink-to-fit=YES\">") +
           page + QStringLiteral("</BODY></HTML>");
}

} // namespace kavro::web

#pragma once

#include <QRect>
#include <QString>
#include <QUrl>

// What a web cell decides without a browser: the settings it reads from its
// component, the address it opens, which addresses it opens at all, the page
// shown when a load fails, its size, and the documents of the energy chart.
namespace kavro::web {

// The cell's settings from the component's extra text. Addresses come
// hex-encoded (UTF-8); an unreadable size is -1, no maximum.
struct TWebCellExtra
{
    QString urlIn; // on the local network ("url")
    QString urlEx; // from outside ("urlex")
    int maxw = -1;
    int maxh = -1;
};
TWebCellExtra readWebCellExtra(const QString &extra);

// With both addresses, the local one on the local connection and the outside
// one otherwise; with one address, that one.
QString chooseWebAddress(const QString &urlIn, const QString &urlEx, bool local);

// Web cells open http and https addresses with a host, nothing else: no
// local files, no scripts or documents written into the address.
bool isAllowedWebAddress(const QUrl &url);
bool isAllowedWebAddress(const QString &address);

// The engine's code for a load the user or a new load cut short; it keeps the
// page as it is.
inline constexpr int kAbortedLoad = -3;
// The error reported for an address that is not opened (as the engine names
// a refused scheme).
inline constexpr int kRefusedAddressCode = -301;
QString refusedAddressText();

// The page that replaces one that failed to load. Address and error text are
// HTML-escaped; the page is meant to be shown with scripts off.
QString loadErrorPage(const QString &address, const QString &errorText, int errorCode);
// Whether a failed load with that code gets the error page.
bool showsLoadErrorPage(int errorCode);

// The browser's place in its cell and the cell's height for a cell width.
inline constexpr double kBrowserRatio = 0.6; // height to width
inline constexpr int kBrowserMargin = 10;
inline constexpr int kChartCellHeight = 440;
inline constexpr int kChartBrowserHeight = 420;
struct TWebCellGeometry
{
    QRect browser;
    int cellHeight = 0;
};
TWebCellGeometry webCellGeometry(int cellWidth, int maxw, int maxh, bool chart);

// The energy chart: the request's arguments for a phase (0 = all phases
// together) and whether the forecast chart is wanted.
struct TSEMChartRequest
{
    bool combined = false;
    int phase = 0;
    int chart = 1;
};
TSEMChartRequest semChartRequest(bool fc, int phase);
// The document shown while the chart has not arrived: a spinning ring.
QString semWaitingPage();
// The style and script block that gives the chart its colours.
QString semColorBlock(bool dark);
// The device's chart HTML with the colour block in place of its marker,
// wrapped as the document the browser loads.
QString semChartPage(const QString &htmlraw, bool dark);
// The energy manager's window: whether its chart page offers the phase
// choice and shows split phases, and the page as its browser loads it
// (white, the light colours, a 320-pixel viewport).
bool semHasPhaseChoice(const QString &htmlraw);
bool semShowsSplitPhases(const QString &htmlraw);
QString semWindowPage(const QString &htmlraw);

} // namespace kavro::web

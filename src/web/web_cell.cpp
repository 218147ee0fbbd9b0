/*
 * A web cell that holds a TBrowserFrame and shows either a configured web page or the device's
 * energy chart. The constructor gives the browser a default size and reads the component's extra
 * text through Setextra. RefreshValues then opens the chosen address once, and doLayout resizes
 * cell and browser from the cell's width. In chart mode, setAsSEMChart sends the request through
 * cellActions. The reply comes back through setValue with kSEMHtmlTag, is kept in htmlraw, and is
 * turned into a document by updateSEMHTML. install registers the "url" cell class and the factory
 * for floor-plan icon frames.
 */
#include "web_cell.h"

#include "browser_frame.h"
#include "camera_environment.h"
#include "cell_actions.h"
#include "design.h"
#include "list_page.h"
#include "page_component.h"
#include "photo_page.h"
#include "web_page_text.h"

#include <QFile>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace {

// The reply the controller hands to the cell that asked for a chart.
constexpr int kSEMHtmlTag = 42;

// The frame of a floor-plan icon: the icon's address, opened at once.
QWidget *makeIconWebView(TkavroPhotoIcon *icon, TkavroPageComponent *pc)
{
    auto *frame = new TBrowserFrame(icon);
    // Joins extra and extraraw with a comma so that keys from either text are read. Without a
    // component the text is empty, which gives no addresses.
    const kavro::web::TWebCellExtra x = kavro::web::readWebCellExtra(
        pc ? pc->extra() + QLatin1Char(',') + pc->extraraw() : QString());
    // A demo home loads the bundled page and never sets Homepage.
    if (kavro::web::demoHome()) {
        frame->loadDocument(kavro::web::demoPage());
        return frame;
    }
    frame->Homepage = kavro::web::chooseWebAddress(x.urlIn, x.urlEx, kavro::web::localConnection());
    // With no usable address the browser is never created, and the frame stays blank.
    if (!frame->Homepage.isEmpty())
        frame->CreateBrowser();
    return frame;
}

} // namespace

namespace kavro::web {

QString demoPage()
{
    QFile f(QStringLiteral(":/web/demo.html"));
    // If the resource cannot be opened, the demo page is an empty document.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

bool demoHome()
{
    return kavro::camera::environment().demo;
}

bool localConnection()
{
    return kavro::camera::environment().local;
}

} // namespace kavro::web

TkavroWebCell::TkavroWebCell(QWidget *AOwner, TkavroPageComponent *pc) : TkavroBaseCell(AOwner, pc)
{
    leftLabel()->hide();
    rightLabel()->hide();
    doNotSelectCell = true;
    selectanimation = false;
    m_webv = new TBrowserFrame(this);
    const kavro::web::TWebCellExtra none;
    // The width is at least 320 so the browser has a size before the first layout, and `none`
    // supplies -1 maxima, meaning no limit. A width of 0 becomes 320: inner 300, browser 180 high,
    // cell 200.
    const kavro::web::TWebCellGeometry g =
        kavro::web::webCellGeometry(std::max(width(), 320), none.maxw, none.maxh, false);
    m_webv->setGeometry(g.browser);
    setRowHeight(g.cellHeight);
    if (pc)
        Setextra(pc->extra());
    m_webv->show();
}

TkavroWebCell::~TkavroWebCell() = default;

void TkavroWebCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    const kavro::web::TWebCellExtra x = kavro::web::readWebCellExtra(e);
    urlIn = x.urlIn;
    urlEx = x.urlEx;
    maxw = x.maxw;
    maxh = x.maxh;
}

void TkavroWebCell::RefreshValues()
{
    // A cell opens its address at most once, and chart cells never do because their page comes
    // from the device.
    if (loaded || chart)
        return;
    // The flag is set before the address checks, so an empty address is not tried again on a later
    // refresh.
    loaded = true;
    if (kavro::web::demoHome()) {
        // A demo home sends nothing over the network: a page of our own.
        m_webv->loadDocument(kavro::web::demoPage());
        return;
    }
    const QString address =
        kavro::web::chooseWebAddress(urlIn, urlEx, kavro::web::localConnection());
    if (address.isEmpty())
        return;
    m_webv->Homepage = address;
    m_webv->CreateBrowser();
}

void TkavroWebCell::doLayout(QObject *Sender)
{
    // A nested call made while this layout runs returns at once.
    if (inDoLayout)
        return;
    inDoLayout = true;
    if (!isVis()) {
        m_webv->hide();
        inDoLayout = false;
        return;
    }
    const kavro::web::TWebCellGeometry g =
        kavro::web::webCellGeometry(width(), maxw, maxh, chart != 0);
    if (g.cellHeight != innerHeight())
        setRowHeight(g.cellHeight);
    TkavroBaseCell::doLayout(Sender);
    m_webv->setGeometry(g.browser);
    // Websites hidden for a popup stay hidden through a layout.
    if (!m_websitesHidden)
        m_webv->show();
    // The chart document is rebuilt only when the browser's width has changed; lastw holds the
    // width of the last rebuild.
    if (chart && m_webv->width() != lastw) {
        lastw = m_webv->width();
        updateSEMHTML();
    }
    inDoLayout = false;
}

void TkavroWebCell::placeBrowser()
{
    const kavro::web::TWebCellGeometry g =
        kavro::web::webCellGeometry(width(), maxw, maxh, chart != 0);
    m_webv->setGeometry(g.browser);
}

void TkavroWebCell::resizeEvent(QResizeEvent *e)
{
    TkavroBaseCell::resizeEvent(e);
    // A new width changes the height as well, so it needs a full layout; a height-only resize just
    // puts the browser back in place.
    if (e->size().width() != e->oldSize().width())
        doLayout(this);
    else
        placeBrowser();
}

void TkavroWebCell::willHide()
{
    TkavroBaseCell::willHide();
    m_webv->hide();
}

void TkavroWebCell::didShow()
{
    TkavroBaseCell::didShow();
    doLayout(this);
}

void TkavroWebCell::HideWebsites()
{
    m_websitesHidden = true;
    m_webv->hide();
}

void TkavroWebCell::ShowWebsites()
{
    m_websitesHidden = false;
    if (isVis())
        m_webv->show();
}

void TkavroWebCell::setValue(const QString &id, const QString &eis, const QString &value, int tag)
{
    // Outside chart mode, a reply with the chart tag goes to the base cell like any other value.
    if (tag == kSEMHtmlTag && chart) {
        SEMHTMLLoaded(value);
        return;
    }
    TkavroBaseCell::setValue(id, eis, value, tag);
}

void TkavroWebCell::setAsSEMChart(bool fc, int phase)
{
    semloaded = false;
    chart = 1;
    const kavro::web::TSEMChartRequest r = kavro::web::semChartRequest(fc, phase);
    // The reply comes later through setValue; until then htmlraw is whatever it held before.
    kavro::cellActions().getSEMhtml(this, r.combined, r.phase, r.chart);
    doLayout(this);
    m_webv->CreateBrowser();
    updateSEMHTML();
    // The document is loaded once more 200 ms later, after the layout and browser creation above.
    QTimer::singleShot(200, this, [this] { updateSEMHTML(); });
}

void TkavroWebCell::SEMHTMLLoaded(const QString &html)
{
    htmlraw = html;
    updateSEMHTML();
}

void TkavroWebCell::updateSEMHTML()
{
    // Before the chart has arrived, the spinning ring is shown.
    if (htmlraw.isEmpty()) {
        m_webv->loadDocument(kavro::web::semWaitingPage());
        return;
    }
    m_webv->loadDocument(
        kavro::web::semChartPage(htmlraw, kavro::TkavroDesign::instance().isDark()));
}

void TkavroWebCell::install()
{
    TkavroListPage::registerCellClass(
        QStringLiteral("url"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroWebCell(parent, pc);
        });
    // Floor-plan icons get their frames from makeIconWebView.
    TkavroPhotoIcon::setWebViewFactory(&makeIconWebView);
}

/*
 * Builds the web view of a cell on demand and limits what it shows. The page rejects certificate
 * errors and new windows, and lets the top frame go only to an allowed web address, about:blank,
 * or a data document the frame has just handed over. CreateBrowser and the document loaders all go
 * through ensureView, which makes the view and page once and connects load and title signals to
 * the frame. Addresses are checked before loading; refused addresses and failed loads are replaced
 * by a generated error page shown with scripts off, while the frame's own documents run with
 * scripts on.
 */
#include "browser_frame.h"

#include "web_page_text.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The page of the frame: no new windows, no navigation of the page itself
// away from the web, no certificate exceptions.
class TBrowserPage final : public QWebEnginePage
{
public:
    explicit TBrowserPage(QObject *parent) : QWebEnginePage(parent)
    {
        // Every certificate error is rejected, so such a page fails to load instead of asking the
        // user.
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    }

    // The next data document is one of ours, not one the page navigates to.
    void expectDocument() { m_ownDocument = true; }

protected:
    // Returning null means a request for a new window or tab opens nothing; the view does the same
    // below.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Subframes are not checked here; only the top frame is limited.
        if (!isMainFrame)
            return true;
        // The flag lets exactly one data navigation through and is cleared by it; any later data
        // address goes to isAllowedWebAddress like any other address.
        if (url.scheme() == QLatin1String("data") && m_ownDocument) {
            m_ownDocument = false;
            return true;
        }
        if (url.toString() == QLatin1String("about:blank"))
            return true;
        return kavro::web::isAllowedWebAddress(url);
    }

private:
    bool m_ownDocument = false;
};

class TBrowserView final : public QWebEngineView
{
public:
    using QWebEngineView::QWebEngineView;

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType) override { return nullptr; }
};

} // namespace

TBrowserFrame::TBrowserFrame(QWidget *parent) : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

TBrowserFrame::~TBrowserFrame()
{
    // Set first so that resizes during teardown send no OnBrowserNeedsResize.
    Closing = true;
    // The view and its page are children of the frame and go with it.
    if (m_view)
        emit OnBrowserDestroyed();
}

QWebEnginePage *TBrowserFrame::page() const
{
    return m_view ? m_view->page() : nullptr;
}

void TBrowserFrame::ensureView()
{
    if (m_view)
        return;
    // The view is a child of the frame and the page a child of the view, so both are destroyed
    // with the frame.
    m_view = new TBrowserView(this);
    auto *p = new TBrowserPage(m_view);
    // Failed loads get our page, not the engine's.
    p->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    p->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    p->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_view->setPage(p);
    layout()->addWidget(m_view);
    connect(p, &QWebEnginePage::loadingChanged, this, &TBrowserFrame::loadingChanged);
    connect(p, &QWebEnginePage::titleChanged, this, &TBrowserFrame::OnBrowserTitleChange);
}

void TBrowserFrame::CreateBrowser()
{
    const bool created = !m_view;
    ensureView();
    // Homepage is opened only when this call made the view; a later call leaves the current page
    // as it is.
    if (created && !Homepage.isEmpty())
        openAddress(Homepage);
}

void TBrowserFrame::openAddress(const QString &address)
{
    // m_view is used without a check, so the view must already exist; it is called only from
    // CreateBrowser, after ensureView.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!kavro::web::isAllowedWebAddress(url)) {
        showLoadError(address, kavro::web::refusedAddressText(), kavro::web::kRefusedAddressCode);
        return;
    }
    // Scripts are turned back on because an earlier error page turned them off.
    m_view->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    m_view->page()->load(url);
}

void TBrowserFrame::loadDocument(const QString &html)
{
    ensureView();
    auto *p = static_cast<TBrowserPage *>(m_view->page());
    p->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // Set before setHtml so the data navigation that setHtml starts passes
    // acceptNavigationRequest.
    p->expectDocument();
    p->setHtml(html);
}

void TBrowserFrame::showLoadError(const QString &address, const QString &errorText, int errorCode)
{
    ensureView();
    auto *p = static_cast<TBrowserPage *>(m_view->page());
    p->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    p->expectDocument();
    p->setHtml(kavro::web::loadErrorPage(address, errorText, errorCode));
}

void TBrowserFrame::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit loadEnded(true);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // The error page is shown only for codes showsLoadErrorPage accepts, and not when the
        // failed load was itself an error page, so error pages do not replace each other over and
        // over.
        if (kavro::web::showsLoadErrorPage(info.errorCode()) && !info.isErrorPage())
            showLoadError(info.url().toString(), info.errorString(), info.errorCode());
        emit loadEnded(false);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        emit loadEnded(false);
        break;
    default:
        break;
    }
}

void TBrowserFrame::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Closing is set in the destructor, so no resize signal is sent while the frame is going away.
    if (!Closing)
        emit OnBrowserNeedsResize();
}

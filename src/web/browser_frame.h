#pragma once

#include <QString>
#include <QWidget>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineView;

// The embedded browser of a web cell. The engine draws the page into the
// widget tree, so the page scrolls, clips and hides with the cell like any
// other control, and takes mouse, wheel, touch, key and focus input as the
// widget does. Links that ask for a new tab or window do nothing; only http
// and https addresses are opened; a page that fails to load is replaced by
// an error page shown with scripts off; certificate errors are refused.
class TBrowserFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TBrowserFrame(QWidget *parent = nullptr);
    ~TBrowserFrame() override;

    // The address CreateBrowser opens.
    QString Homepage;
    // Set while the frame is going away.
    bool Closing = false;

    // Creates the browser when there is none and opens Homepage.
    void CreateBrowser();
    bool hasBrowser() const { return m_view != nullptr; }
    // A document of ours (the energy chart, the waiting page, the demo page),
    // loaded as a string with scripts on.
    void loadDocument(const QString &html);
    // The error page for address, loaded with scripts off.
    void showLoadError(const QString &address, const QString &errorText, int errorCode);

    QWebEngineView *view() const { return m_view; }
    QWebEnginePage *page() const;

signals:
    void OnBrowserDestroyed();
    void OnBrowserNeedsResize();
    void OnBrowserTitleChange(const QString &title);
    // A load ended, with the address it was for (tests and the log).
    void loadEnded(bool ok);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void ensureView();
    void openAddress(const QString &address);
    void loadingChanged(const QWebEngineLoadingInfo &info);

    QWebEngineView *m_view = nullptr;
};

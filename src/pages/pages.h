#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class TkavroPageComponent;
class TkavroPageController;
class TkavroPageHeader;
class TkavroStatusRouter;

// The stack of pages of one page frame, like the screens of a phone app:
// opening a page slides it in from the right, back slides it out again.
// It always holds at least one page.
class TkavroPages : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 300;

    // pci may be null: the stack then shows an "emptystartup" page.
    TkavroPages(QWidget *AOwner, TkavroPageComponent *pci);
    ~TkavroPages() override;

    void PushPage(TkavroPageComponent *pagecomponent, bool asFirstPage);
    void popPage();
    void GotoPage(TkavroPageComponent *pagecomponent);
    void GoneToPage(TkavroPageComponent *pagecomponent);
    void willShow();
    void willHide();
    void HideWebsites();
    void ShowWebsites();
    void iconsVisibilityUpdate();
    void processStatusData(const QString &S);
    void RefreshValues(QObject *Sender);
    void RefreshImages();
    void doLayoutE();
    void rescale(double gsf);
    bool isVis(const TkavroPageController *pv) const;
    TkavroPageHeader *getStatusIconHeader() const;
    bool setPreferFullView(TkavroPageController *page, bool yn);

    int count() const { return int(pagesL.size()); }
    TkavroPageController *top() const { return pagesL.isEmpty() ? nullptr : pagesL.last(); }
    bool animating() const { return m_animating; }

    // Where the stack sits in the layout: the frame's target number (-1 when
    // not in a frame) and the layout's handlers for opening pages and for
    // full view. Without an opener pages are pushed on this stack.
    int frameTarget = -1;
    std::function<void(TkavroPages *, TkavroPageComponent *, int target)> gotoPageHandler;
    std::function<bool(TkavroPages *, bool yn)> preferFullViewHandler;
    std::function<void()> layoutDoLayoutE;
    std::function<bool()> frameIsVis;

    // Pages registered with a status router get their values from it.
    void setStatusRouter(TkavroStatusRouter *router, const QList<int> &framePath);

    // Slides run once the main window has been shown; before that pages
    // change at once. Tests leave them off.
    static void setSlidesEnabled(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TkavroPageController *newController(TkavroPageComponent *pc);
    void slide(TkavroPageController *c, int fromX, int toX, bool first);
    void onEndAnimation1();
    void onEndAnimation2();
    void FreePageToPop();
    void releasePage(TkavroPageController *c);
    bool holdsStatusIcon() const;
    void registerPages();
    void layoutE();

    bool m_animating = false;
    QPointer<TkavroPageController> pageToPop;
    QList<TkavroPageController *> pagesL;
    std::unique_ptr<TkavroPageComponent> m_emptyStartup;
    TkavroStatusRouter *m_router = nullptr;
    QList<int> m_framePath;
};

/*
 * Keeps a stack of page controllers in pagesL, bottom first and top last, each sized to fill this
 * widget. PushPage adds a controller and popPage removes the top one. When the shared slide flag
 * is on, the outgoing and incoming pages animate their position for kSlideMs. m_animating blocks
 * further pushes and pops until the end handlers clear it. A page that slides out waits in
 * pageToPop and is freed later. After every change the status icon follows the new top page if the
 * stack held it, and registerPages gives each page a status-router path by its index.
 */
#include "pages.h"

#include "cell_actions.h"
#include "page_component.h"
#include "page_controller.h"
#include "page_header.h"
#include "status_router.h"

#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace {
// One flag for every stack; it starts off.
bool g_slides = false;
}

void TkavroPages::setSlidesEnabled(bool on)
{
    g_slides = on;
}

TkavroPages::TkavroPages(QWidget *AOwner, TkavroPageComponent *pci) : QWidget(AOwner)
{
    // The placeholder component is owned here and outlives the controllers, since members are
    // destroyed after the destructor body runs.
    if (!pci) {
        m_emptyStartup = std::make_unique<TkavroPageComponent>();
        m_emptyStartup->setCType(QStringLiteral("emptystartup"));
        m_emptyStartup->initVisEn();
        pci = m_emptyStartup.get();
    }
    TkavroPageController *first = newController(pci);
    pagesL.append(first);
    first->show();
    first->willShow();
}

TkavroPages::~TkavroPages()
{
    // Controllers go before the placeholder component their cells point at.
    const QList<TkavroPageController *> all = std::exchange(pagesL, {});
    for (TkavroPageController *c : all)
        releasePage(c);
    // Also frees a slid-out page still waiting in pageToPop.
    FreePageToPop();
}

void TkavroPages::releasePage(TkavroPageController *c)
{
    // The one place a page leaves for good. Its cells drop their pending
    // requests and leave the status router as they are destroyed.
    delete c;
}

TkavroPageController *TkavroPages::newController(TkavroPageComponent *pc)
{
    auto *c = new TkavroPageController(this, pc);
    c->setGeometry(0, 0, width(), height());
    return c;
}

void TkavroPages::resizeEvent(QResizeEvent *)
{
    for (TkavroPageController *c : std::as_const(pagesL)) {
        // Pages in mid-slide keep their position. Otherwise the top page sits at x 0 and the
        // others keep their current x, such as -width after a push.
        if (!c->animating)
            c->setGeometry(c == top() ? 0 : c->x(), 0, width(), height());
        c->resize(width(), height());
    }
}

bool TkavroPages::holdsStatusIcon() const
{
    // Any page of the stack may hold it: it travels with the top page.
    const TkavroPageHeader *holder = TkavroPageHeader::statusIconHeader();
    if (!holder)
        return false;
    for (const TkavroPageController *c : pagesL) {
        if (c->pageHeader() == holder)
            return true;
    }
    return false;
}

void TkavroPages::FreePageToPop()
{
    if (TkavroPageController *p = pageToPop) {
        pageToPop = nullptr;
        releasePage(p);
    }
}

void TkavroPages::layoutE()
{
    if (layoutDoLayoutE)
        layoutDoLayoutE();
    else
        doLayoutE();
}

void TkavroPages::slide(TkavroPageController *c, int fromX, int toX, bool first)
{
    // The animation is a child of the page it moves and deletes itself once stopped. The outgoing
    // page is always passed as first, so onEndAnimation1 handles pages leaving and onEndAnimation2
    // the page arriving.
    auto *a = new QPropertyAnimation(c, "pos", c);
    a->setDuration(kSlideMs);
    a->setStartValue(QPoint(fromX, 0));
    a->setEndValue(QPoint(toX, 0));
    if (first)
        connect(a, &QPropertyAnimation::finished, this, [this] { onEndAnimation1(); });
    else
        connect(a, &QPropertyAnimation::finished, this, [this] { onEndAnimation2(); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void TkavroPages::PushPage(TkavroPageComponent *pagecomponent, bool asFirstPage)
{
    // The user action is recorded even when the push is then ignored.
    kavro::cellActions().userAction();
    if (m_animating || !pagecomponent)
        return;
    // Checked before any page is released: deleting the holding header clears the holder, and the
    // check would then fail.
    const bool moveIcon = holdsStatusIcon();
    // Re-pushing the only page as first page does nothing.
    if (asFirstPage && pagesL.size() == 1 && pagesL.first()->pc() == pagecomponent)
        return;

    m_animating = true;
    TkavroPageController *old = top();
    TkavroPageController *added = newController(pagecomponent);
    if (!asFirstPage && old && old->pc())
        added->setBackButton(old->pc()->Name());

    // A first-page push deletes every page under the old top, frees any earlier parked page, and
    // parks the old top in pageToPop so it can still slide out. The stack ends up holding only the
    // added page.
    if (asFirstPage) {
        while (pagesL.size() > 1)
            releasePage(pagesL.takeFirst());
        if (old) {
            // It still slides out, but answers nothing any more.
            old->removeAllSenders();
            FreePageToPop();
            pageToPop = old;
            pagesL.removeAll(old);
        }
    }
    pagesL.append(added);
    if (old)
        old->willHide();

    added->show();
    added->raise();
    // For example, at width 400 the old page moves from 0 to -400 while the new one moves from 400
    // to 0.
    if (g_slides && old) {
        added->move(width(), 0);
        old->animating = true;
        added->animating = true;
        slide(old, 0, -width(), true);
        slide(added, width(), 0, false);
    } else {
        // Without slides the old page just moves off to the left and stays in the stack, unless
        // this is a first-page push, in which case it is freed below.
        if (old)
            old->move(-width(), 0);
        added->move(0, 0);
        m_animating = false;
        if (asFirstPage)
            FreePageToPop();
    }
    if (moveIcon)
        TkavroPageHeader::setStatusIconHeader(added->pageHeader());
    // Indices may have changed, so every page is given its path again.
    registerPages();
    added->willShow();
    // With slides, didShow comes from onEndAnimation2 instead.
    if (!g_slides)
        added->didShow();
}

void TkavroPages::popPage()
{
    kavro::cellActions().userAction();
    // The bottom page is never popped.
    if (pagesL.size() <= 1 || m_animating)
        return;
    const bool moveIcon = holdsStatusIcon();
    m_animating = true;
    TkavroPageController *prev = pagesL.at(pagesL.size() - 2);
    TkavroPageController *topc = pagesL.last();
    topc->willHide();
    if (g_slides) {
        prev->animating = true;
        topc->animating = true;
        slide(topc, 0, width(), true);
        // The top page leaves pagesL at once, so top() already returns prev during the slide; any
        // earlier parked page is freed first.
        FreePageToPop();
        pageToPop = topc;
        pagesL.removeLast();
        slide(prev, -width(), 0, false);
    } else {
        prev->move(0, 0);
        pagesL.removeLast();
        releasePage(topc);
        m_animating = false;
    }
    if (moveIcon)
        TkavroPageHeader::setStatusIconHeader(prev->pageHeader());
    registerPages();
    prev->willShow();
    if (!g_slides)
        prev->didShow();
}

void TkavroPages::onEndAnimation1()
{
    // The finishing animation is a child of the parked page, so the page is freed from a later
    // timer rather than inside this handler.
    if (pageToPop) {
        QTimer::singleShot(10, this, [this] { FreePageToPop(); });
    }
    layoutE();
    // Pushes and pops stay blocked for another 50 ms after the slide ends.
    QTimer::singleShot(50, this, [this] { m_animating = false; });
}

void TkavroPages::onEndAnimation2()
{
    layoutE();
    TkavroPageController *t = top();
    if (!t)
        return;
    t->animating = false;
    t->DoRealign();
    t->didShow();
    // The page may be freed within the 200 ms; the guard then turns null and the relayout is
    // skipped.
    QPointer<TkavroPageController> guard(t);
    QTimer::singleShot(200, this, [guard] {
        if (guard)
            guard->doLayoutE();
    });
}

// With a handler set, the layout decides where the page opens and receives this stack's frame
// target.
void TkavroPages::GotoPage(TkavroPageComponent *pagecomponent)
{
    if (gotoPageHandler)
        gotoPageHandler(this, pagecomponent, frameTarget);
    else
        PushPage(pagecomponent, false);
}

void TkavroPages::GoneToPage(TkavroPageComponent *pagecomponent)
{
    if (TkavroPageController *t = top())
        t->GoneToPage(pagecomponent);
}

void TkavroPages::willShow()
{
    if (TkavroPageController *t = top())
        t->willShow();
}

void TkavroPages::willHide()
{
    if (TkavroPageController *t = top())
        t->willHide();
}

void TkavroPages::HideWebsites()
{
    if (TkavroPageController *t = top())
        t->HideWebsites();
}

void TkavroPages::ShowWebsites()
{
    if (TkavroPageController *t = top())
        t->ShowWebsites();
}

void TkavroPages::iconsVisibilityUpdate()
{
    if (TkavroPageController *t = top())
        t->iconsVisibilityUpdate();
}

void TkavroPages::processStatusData(const QString &S)
{
    // Pages under the top one stay current too.
    const QList<TkavroPageController *> all = pagesL;
    for (TkavroPageController *c : all)
        c->processStatusData(S);
}

void TkavroPages::RefreshValues(QObject *Sender)
{
    const QList<TkavroPageController *> all = pagesL;
    for (TkavroPageController *c : all)
        c->RefreshValues(Sender);
}

void TkavroPages::RefreshImages()
{
    const QList<TkavroPageController *> all = pagesL;
    for (TkavroPageController *c : all)
        c->RefreshImages();
}

void TkavroPages::doLayoutE()
{
    for (qsizetype i = pagesL.size() - 1; i >= 0; --i)
        pagesL.at(i)->doLayoutE();
}

void TkavroPages::rescale(double gsf)
{
    for (qsizetype i = pagesL.size() - 1; i >= 0; --i)
        pagesL.at(i)->rescale(gsf);
    registerPages();
}

bool TkavroPages::isVis(const TkavroPageController *pv) const
{
    // True only for the top page of a visible stack, with the frame's own check defaulting to
    // true.
    if (!isVisible() || pagesL.isEmpty() || pv != pagesL.last())
        return false;
    return frameIsVis ? frameIsVis() : true;
}

TkavroPageHeader *TkavroPages::getStatusIconHeader() const
{
    // Returns the bottom page's header, whether or not it holds the icon.
    return pagesL.isEmpty() ? nullptr : pagesL.first()->getStatusIconHeader();
}

bool TkavroPages::setPreferFullView(TkavroPageController *page, bool yn)
{
    // Only the top page may ask for full view, though any page may ask to leave it. Without a
    // handler the answer is false.
    if (yn && page != top())
        return false;
    return preferFullViewHandler ? preferFullViewHandler(this, yn) : false;
}

void TkavroPages::setStatusRouter(TkavroStatusRouter *router, const QList<int> &framePath)
{
    m_router = router;
    m_framePath = framePath;
    registerPages();
}

void TkavroPages::registerPages()
{
    if (!m_router)
        return;
    // Pages get paths built from the frame path and their index, with the bottom page at 0.
    for (qsizetype i = 0; i < pagesL.size(); ++i)
        pagesL.at(i)->setStatusRouter(m_router, TkavroStatusPlace::pagePath(m_framePath, int(i)));
}

/*
 * A page controller keeps a header strip across its top and one body widget below it, either a
 * photo page from the installed factory or a list page, and passes the page calls it gets on to
 * that body through IkavroPage. buildPage swaps the body: it deletes the old one, picks the new
 * one, places it under the header, applies colours, reattaches the status router and refreshes
 * values. Calls that need a body do nothing while page() is null. Colours come from the design
 * scheme in the grouped look, otherwise from the component's set colours with fixed defaults.
 */
#include "page_controller.h"

#include "cell_actions.h"
#include "design.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page.h"
#include "page_component.h"
#include "page_header.h"
#include "pages.h"

#include <QResizeEvent>

namespace {
// Function-local static, empty until setPhotoPageFactory installs one; while empty every page gets
// a list page.
TkavroPageController::BodyFactory &photoFactory()
{
    static TkavroPageController::BodyFactory f;
    return f;
}
} // namespace

void TkavroPageController::setPhotoPageFactory(BodyFactory factory)
{
    photoFactory() = std::move(factory);
}

TkavroPageController::TkavroPageController(TkavroPages *AOwner, TkavroPageComponent *pci)
    : QWidget(AOwner), xOwner(AOwner), m_pc(pci)
{
    setAutoFillBackground(false);
    // The header must exist before buildPage, which reads its height to place the body.
    m_pageHeader = new TkavroPageHeader(this, pci);
    m_pageHeader->setGeometry(0, 0, width(), 50);
    buildPage();
}

TkavroPageController::~TkavroPageController() = default;

IkavroPage *TkavroPageController::page() const
{
    // Null when there is no body or the body does not implement IkavroPage, which is why every
    // forwarding call checks it.
    return dynamic_cast<IkavroPage *>(m_body);
}

void TkavroPageController::resizeEvent(QResizeEvent *)
{
    const int hh = m_pageHeader->height();
    m_pageHeader->setGeometry(0, 0, width(), hh);
    // The header keeps its height and the body takes the rest; std::max keeps the body height at 0
    // rather than negative, e.g. a 30 px controller under a 50 px header.
    if (m_body)
        m_body->setGeometry(0, hh, width(), std::max(0, height() - hh));
}

void TkavroPageController::buildPage()
{
    // The old body goes first so two bodies never coexist under the controller.
    releaseBody();
    if (m_pc)
        m_pc->fillColors();
    // A photo body is tried only for iex == 1 with a factory installed; if the factory returns
    // null the list page below is used instead.
    if (m_pc && m_pc->iex == 1 && photoFactory())
        m_body = photoFactory()(this, m_pc);
    if (!m_body) {
        m_listpage = new TkavroListPage(this, m_pc);
        m_body = m_listpage;
    }
    m_body->setParent(this);
    const int hh = m_pageHeader->height();
    m_body->setGeometry(0, hh, width(), std::max(0, height() - hh));
    m_body->show();
    applyColors();
    // A fresh body knows nothing of the router, so the stored router and path are handed on again.
    if (m_router)
        setStatusRouter(m_router, m_pagePath);
    RefreshValues(this);
}

void TkavroPageController::releaseBody()
{
    // The one place a body goes before its controller does; its cells drop
    // their requests and leave the status router as they are destroyed.
    QWidget *body = m_body;
    // Pointers are cleared before the delete, so page() already returns null while the old body's
    // cells are being destroyed.
    m_body = nullptr;
    m_listpage = nullptr;
    delete body;
}

void TkavroPageController::applyColors()
{
    IkavroPage *p = page();
    if (!p)
        return;
    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    if (design.designType() == kavro::kDesignOne) {
        // The grouped look takes every colour from its scheme.
        using R = kavro::PaletteRole;
        p->SetfgColor(design.color(R::Text));
        p->SetbgColor(design.color(R::PageBackground));
        p->SetspColor(kavro::designSeparatorColor(design.designType(), design.colorScheme()));
        m_pageHeader->setFgColor(design.color(R::HeaderText));
        m_pageHeader->setBgColor(design.color(R::HeaderBackground));
        return;
    }
    const TkavroPageComponent *c = m_pc;
    const quint32 black = 0xFF000000;
    // Each colour falls back separately; header text uses fgBarColor, else fgColor, else black, so
    // with only fgColor set both texts share it.
    const quint32 fg = c && c->fgColorSet ? c->fgColor : black;
    const quint32 headerFg =
        c && c->fgBarColorSet ? c->fgBarColor : (c && c->fgColorSet ? c->fgColor : black);
    const quint32 bg = c && c->bgColorSet ? c->bgColor : 0xFFFFFFFF;
    const quint32 sp = c && c->spColorSet ? c->spColor : kDefaultSeparator;
    const quint32 headerBg = c && c->bgBarColorSet ? c->bgBarColor : kDefaultHeaderBg;
    p->SetfgColor(fg);
    p->SetbgColor(bg);
    p->SetspColor(sp);
    m_pageHeader->setFgColor(headerFg);
    m_pageHeader->setBgColor(headerBg);
}

void TkavroPageController::gotoPage(TkavroPageComponent *pagecomponent)
{
    if (xOwner)
        xOwner->GotoPage(pagecomponent);
}

void TkavroPageController::GoneToPage(TkavroPageComponent *pagecomponent)
{
    if (IkavroPage *p = page())
        p->GoneToPage(pagecomponent);
}

void TkavroPageController::back()
{
    // While the full view is on, back ends it instead of popping the page.
    if (hasFullScreenEndButton) {
        if (xOwner)
            xOwner->setPreferFullView(this, false);
        hasFullScreenEndButton = false;
        m_pageHeader->removeBackButton();
        doLayout();
        return;
    }
    if (xOwner)
        xOwner->popPage();
}

void TkavroPageController::setBackButton(const QString &name)
{
    m_pageHeader->setBackButton(name);
}

void TkavroPageController::setPreferFullView(bool yn)
{
    // The flag is set only when there is an owner and it accepted the full view.
    hasFullScreenEndButton = xOwner && xOwner->setPreferFullView(this, yn);
    // The empty back button ends the full view.
    if (hasFullScreenEndButton)
        setBackButton(QString());
}

bool TkavroPageController::Confirm(QObject *, const QString &msg)
{
    return kavro::askConfirm(msg);
}

void TkavroPageController::rescale(double gsf)
{
    m_pageHeader->rescale(gsf);
    // Rescaling rebuilds the whole body so its cells are made again at the new scale.
    buildPage();
}

void TkavroPageController::doLayout()
{
    if (IkavroPage *p = page())
        p->doLayout(this);
}

void TkavroPageController::doLayoutE()
{
    // Hidden controllers skip this layout pass.
    if (!isVisible())
        return;
    if (IkavroPage *p = page())
        p->doLayoutFR();
}

void TkavroPageController::DoRealign()
{
    if (IkavroPage *p = page())
        p->DoRealign(this);
}

void TkavroPageController::iconsVisibilityUpdate()
{
    if (IkavroPage *p = page())
        p->iconsVisibilityUpdate();
}

void TkavroPageController::processStatusData(const QString &S)
{
    if (IkavroPage *p = page())
        p->processStatusData(S);
}

void TkavroPageController::RefreshValues(QObject *Sender)
{
    IkavroPage *p = page();
    if (!p)
        return;
    // A call outside the refresh tick sends its own batch.
    const bool own = kavro::cellActions().beginRefresh();
    p->RefreshValues(Sender);
    if (own)
        kavro::cellActions().endRefresh();
}

void TkavroPageController::RefreshImages()
{
    IkavroPage *p = page();
    if (!p)
        return;
    p->RefreshImages();
    // A page with a background image lays out again once images are refreshed.
    if (m_pc && m_pc->bgImageID > 0)
        doLayout();
}

void TkavroPageController::HideWebsites()
{
    if (IkavroPage *p = page())
        p->HideWebsites();
}

void TkavroPageController::ShowWebsites()
{
    if (IkavroPage *p = page())
        p->ShowWebsites();
}

void TkavroPageController::willShow()
{
    if (IkavroPage *p = page())
        p->willShow();
}

void TkavroPageController::didShow()
{
    if (IkavroPage *p = page())
        p->didShow();
}

void TkavroPageController::willHide()
{
    if (IkavroPage *p = page())
        p->willHide();
}

void TkavroPageController::userActive()
{
    if (IkavroPage *p = page())
        p->userActive();
}

void TkavroPageController::removeAllSenders()
{
    if (IkavroPage *p = page())
        p->removeAllSenders();
}

bool TkavroPageController::isVis() const
{
    // Visible only when shown, parented, owned, and the owner also counts this controller as
    // visible.
    return isVisible() && parentWidget() && xOwner && xOwner->isVis(this);
}

void TkavroPageController::setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath)
{
    // Router and path are kept so buildPage can reattach them to a later body; bodies that are
    // neither list pages nor IkavroRoutedPage get no router.
    m_router = router;
    m_pagePath = pagePath;
    if (m_listpage)
        m_listpage->setStatusRouter(router, pagePath);
    else if (auto *routed = dynamic_cast<IkavroRoutedPage *>(m_body))
        routed->setStatusRouter(router, pagePath);
}

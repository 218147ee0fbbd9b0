/*
 * Builds one widget per frame description, recursing through the layout's frame tree. Geometry
 * from the layout's computed map is pushed down from the root, with each frame's rectangle made
 * relative to its parent. Each page frame hosts one page stack made by the layout. When that stack
 * implements IkavroPageStackWidget, navigation goes through it; otherwise the stack widget is
 * replaced by a new one for each page. Refresh and image calls walk the tree, handling the
 * children before the frame itself.
 */
#include "frame_panel.h"

#include "layout_panel.h"
#include "page_component.h"
#include "task_delayed.h"

#include <algorithm>

TkavroFrame::TkavroFrame(const TkavroFrameData *data, TkavroLayout *layout, QWidget *parent)
    : QWidget(parent), m_data(data), m_layout(layout)
{
    setAttribute(Qt::WA_NoSystemBackground, false);
    for (const TkavroFrameData &c : m_data->childeren)
        m_childeren.push_back(new TkavroFrame(&c, layout, this));
}

TkavroFrame::~TkavroFrame() = default;

void TkavroFrame::applyGeometry(const kavro::frames::GeometryMap &g, QPoint origin)
{
    const kavro::frames::Geometry geo = g.value(m_data);
    if (!geo.visible) {
        if (!isHidden())
            hide();
        return;
    }
    // geo.rect is in root coordinates, and subtracting the parent's origin gives the position
    // inside the parent widget: a rect at (100,50) under a parent at (80,0) is placed at (20,50).
    const QRect local = geo.rect.translated(-origin);
    if (geometry() != local)
        setGeometry(local);
    if (isHidden())
        show();
    // Children receive this frame's root-coordinate corner as their origin, which is why the root
    // call passes (0,0).
    for (TkavroFrame *c : m_childeren)
        c->applyGeometry(g, geo.rect.topLeft());
    // The page stack always fills the whole frame.
    if (m_page && m_page->geometry() != rect())
        m_page->setGeometry(rect());
}

TkavroFrame *TkavroFrame::frameFor(const TkavroFrameData *d)
{
    if (m_data == d)
        return this;
    for (TkavroFrame *c : m_childeren)
        if (TkavroFrame *f = c->frameFor(d))
            return f;
    return nullptr;
}

void TkavroFrame::setStack(TkavroPageComponent *pc)
{
    // The one place a stack is released. The old one may be the widget that
    // asked for the new page, so it goes once control is back in the event
    // loop; until then it is hidden.
    if (QWidget *old = m_page.data()) {
        m_page = nullptr;
        old->hide();
        old->deleteLater();
    }
    m_current = pc;
    m_page = m_layout->makePageStack(pc, this);
    if (m_page) {
        m_page->setParent(this);
        m_page->setGeometry(rect());
        m_page->show();
    }
}

void TkavroFrame::InitPages()
{
    if (isPageFrame()) {
        TkavroPageComponent *first = m_layout->getPageComponent(m_data->framePage);
        if (auto *stack = dynamic_cast<IkavroPageStackWidget *>(m_page.data())) {
            stack->returnToFirstPage();
            m_current = first;
        } else {
            setStack(first);
        }
    }
    for (TkavroFrame *c : m_childeren)
        c->InitPages();
}

void TkavroFrame::gotoPage(TkavroPageComponent *pc, bool asFirstPage)
{
    if (!isPageFrame() || !pc)
        return;
    kavro::cancelAllDelayed();
    if (auto *stack = dynamic_cast<IkavroPageStackWidget *>(m_page.data())) {
        stack->gotoPage(pc, asFirstPage);
        m_current = pc;
    } else {
        setStack(pc);
    }
}

void TkavroFrame::RefreshValues()
{
    // Hidden children and their whole subtrees are skipped, so only frames that are shown refresh
    // their values.
    for (TkavroFrame *c : m_childeren)
        if (!c->isHidden())
            c->RefreshValues();
    if (!isPageFrame())
        return;
    if (auto *stack = dynamic_cast<IkavroPageStackWidget *>(m_page.data()))
        stack->refreshValues();
    else if (m_current)
        m_current->refreshValues();
}

void TkavroFrame::refreshImages()
{
    for (TkavroFrame *c : m_childeren)
        c->refreshImages();
    if (auto *stack = dynamic_cast<IkavroPageStackWidget *>(m_page.data()))
        stack->refreshImages();
}

QList<int> TkavroFrame::framePath() const
{
    QList<int> path;
    const TkavroFrame *f = this;
    while (auto *parent = qobject_cast<const TkavroFrame *>(f->parentWidget())) {
        const auto &siblings = parent->m_childeren;
        const auto it = std::find(siblings.begin(), siblings.end(), f);
        // The index of this frame among its parent's children is prepended, so the path reads from
        // the root downwards: [1,0] is the first child of the root's second child.
        path.prepend(int(it - siblings.begin()));
        f = parent;
    }
    return path;
}

bool TkavroFrame::isVis() const
{
    if (isHidden() || !parentWidget())
        return false;
    if (auto *parent = qobject_cast<const TkavroFrame *>(parentWidget()))
        return parent->isVis();
    return true;
}

bool TkavroFrame::hasPages() const
{
    if (isPageFrame() && m_page)
        return true;
    for (const TkavroFrame *c : m_childeren)
        if (c->hasPages())
            return true;
    return false;
}

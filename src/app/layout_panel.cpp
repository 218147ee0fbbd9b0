#include "layout_panel.h"

#include "kavro_base.h"
#include "page_component.h"

#include <QLabel>
#include <QResizeEvent>

TkavroLayout::TkavroLayout(TQuib *quib, TkavroPageComponent *basePage,
                           const TkavroFrameData *rootFrame, TkavroPageStackFactory factory,
                           QWidget *parent)
    : QWidget(parent), m_quib(quib), m_basePage(basePage), m_factory(std::move(factory))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    if (rootFrame) {
        m_frameData = std::make_unique<TkavroFrameData>(*rootFrame);
        m_frame = new TkavroFrame(m_frameData.get(), this, this);
    }
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { RefreshValues(); });
    m_refreshTimer.start();
    if (m_frame) {
        doLayout();
        m_frame->InitPages();
    }
}

TkavroLayout::~TkavroLayout()
{
    m_refreshTimer.stop();
    // The window detaches a layout before it goes; this only keeps the
    // controller from holding a layout that no longer exists.
    if (m_quib && m_quib->layout == this)
        m_quib->layout = nullptr;
}

TkavroPageComponent *TkavroLayout::getPageComponent(int pnr) const
{
    if (!m_basePage)
        return nullptr;
    const QList<TkavroPageComponent *> path = m_basePage->findPage(pnr, 0, 20);
    if (!path.isEmpty())
        return path.last();
    // The start page: the first row of the base page's section.
    const auto &sections = m_basePage->childeren();
    if (sections.empty() || sections.front()->childeren().empty())
        return nullptr;
    return sections.front()->childeren().front();
}

QWidget *TkavroLayout::makePageStack(TkavroPageComponent *firstPage, TkavroFrame *frame)
{
    if (m_factory) {
        TkavroPageStackContext ctx;
        ctx.frame = frame;
        ctx.router = &m_router;
        ctx.framePath = frame->framePath();
        ctx.frameTarget = frame->data()->frameTarget;
        QPointer<TkavroFrame> f(frame);
        ctx.gotoPage = [this, f](TkavroPageComponent *pc, int target) {
            if (f)
                GotoPage(f, pc, target);
        };
        ctx.frameIsVis = [f] { return f && f->isVis(); };
        return m_factory(firstPage, ctx);
    }
    auto *label = new QLabel(firstPage ? firstPage->Name() : QString());
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void TkavroLayout::doLayout()
{
    if (!m_frame)
        return;
    m_geometry = kavro::frames::layoutTree(*m_frameData, size());
    m_frame->applyGeometry(m_geometry, QPoint(0, 0));
}

void TkavroLayout::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    doLayout();
}

void TkavroLayout::GotoPage(TkavroFrame *sender, TkavroPageComponent *pc, int target)
{
    if (!m_frame || !pc)
        return;
    // A page with a PIN opens only after the PIN was confirmed.
    const QString pin = pc->getPIN();
    if (!pin.isEmpty() && !kavro::askPIN(pin))
        return;
    if (target == -1 && sender) {
        sender->gotoPage(pc, false);
        return;
    }
    const TkavroFrameData *d = kavro::frames::targetFrame(
        *m_frameData, m_geometry, sender ? sender->data() : nullptr, target);
    if (TkavroFrame *f = d ? m_frame->frameFor(d) : nullptr)
        f->gotoPage(pc, sender != nullptr && f != sender);
}

void TkavroLayout::gotoPages(const QList<TkavroPageComponent *> &path)
{
    if (path.isEmpty())
        return;
    GotoPage(nullptr, path.last(), -2);
}

void TkavroLayout::GotoPageNr(int i)
{
    if (m_basePage)
        gotoPages(m_basePage->findPage(i, 0, 15));
}

void TkavroLayout::gotoPageName(const QString &name)
{
    if (m_basePage)
        gotoPages(m_basePage->findPageByName(name, 0, 15));
}

void TkavroLayout::returnToPage()
{
    if (m_quib && m_quib->demo != 0)
        return;
    if (m_frame)
        m_frame->InitPages();
}

void TkavroLayout::appWillClose()
{
    m_refreshTimer.stop();
}

void TkavroLayout::processStatusData(const QString &text)
{
    m_router.processStatusData(text);
}

void TkavroLayout::RefreshValues()
{
    if (!m_quib || !m_frame)
        return;
    m_quib->initMultiRequest();
    if (m_quib->connected || m_quib->demo != 0)
        m_frame->RefreshValues();
    m_quib->doMultiRequest();
}

void TkavroLayout::showPage(int pageNr)
{
    GotoPageNr(pageNr);
}

void TkavroLayout::refreshImages()
{
    if (m_frame)
        m_frame->refreshImages();
}

bool TkavroLayout::hasPages() const
{
    return m_frame && m_frame->hasPages();
}

/*
 * Owns a copy of the frame tree and its root TkavroFrame, and recomputes every frame's geometry
 * with layoutTree on each resize. Page requests are routed to the right frame through targetFrame.
 * A timer runs RefreshValues every kRefreshMs, wrapping the frame tree's refresh between
 * initMultiRequest and doMultiRequest. Status text goes to the router, whose alert hook feeds
 * processAlert. An alert may play a sound, show a banner, open its page and fetch a snapshot,
 * which is asked for again from camera 0 when it fails; answers not matching m_lastsnapid are
 * dropped.
 */
#include "layout_panel.h"

#include "alert_frame.h"
#include "alert_rules.h"
#include "camera_view.h"
#include "cell_actions.h"
#include "kavro_base.h"
#include "local_images.h"
#include "page_component.h"
#include "text_util.h"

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
        // The tree is copied so the frames' data pointers stay valid for as long as the layout
        // lives, whatever happens to the source tree.
        m_frameData = std::make_unique<TkavroFrameData>(*rootFrame);
        m_frame = new TkavroFrame(m_frameData.get(), this, this);
    }
    m_alertframe = new TkavroAlertFrame(this);
    // The overlay for full-screen content of the cells, under the alert banner.
    m_topFrame = new QWidget(this);
    m_topFrame->hide();
    // Registers this layout as the global top-frame provider; the destructor clears the service
    // only while this layout is still the owner, so a newer layout's registration is left alone.
    kavro::setTopFrameService({.get = [this] { return getTopFrame(); },
                               .hide = [this] { hideTopFrame(); },
                               .owner = this});
    m_router.setAlertHook([this](const kavro::StatusLine &l) {
        processAlert(l.alertId, l.diftime, l.camera, l.snapshotId,
                     l.hasValue ? l.value : QString());
    });
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { RefreshValues(); });
    m_refreshTimer.start();
    if (m_frame) {
        // Geometry is applied before InitPages, so each new stack is sized to a frame that is
        // already placed.
        doLayout();
        m_frame->InitPages();
    }
}

TkavroLayout::~TkavroLayout()
{
    m_refreshTimer.stop();
    if (kavro::topFrameService().owner == this)
        kavro::setTopFrameService({});
    // The window detaches a layout before it goes; this only keeps the
    // controller from holding a layout that no longer exists.
    if (m_quib && m_quib->layout == this)
        m_quib->layout = nullptr;
}

TkavroPageComponent *TkavroLayout::getPageComponent(int pnr) const
{
    if (!m_basePage)
        return nullptr;
    // The last element of the found path is the page itself.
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
        // The frame is captured through a QPointer, so a stack that outlives its frame (stacks are
        // deleted later) does nothing instead of reaching a freed frame.
        ctx.gotoPage = [this, f](TkavroPageComponent *pc, int target) {
            if (f)
                GotoPage(f, pc, target);
        };
        ctx.frameIsVis = [f] { return f && f->isVis(); };
        return m_factory(firstPage, ctx);
    }
    // Without a factory, a page frame shows only the name of its first page in a label.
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
    m_alertframe->setGeometry(rect());
    m_topFrame->setGeometry(rect());
    // The overlay's direct children, the full-screen content, are resized along with it.
    for (QWidget *w : m_topFrame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setGeometry(m_topFrame->rect());
}

QWidget *TkavroLayout::getTopFrame()
{
    m_topFrame->setGeometry(rect());
    m_topFrame->show();
    m_topFrame->raise();
    // An alert banner stays above everything.
    if (m_alertframe->isVisible())
        m_alertframe->raise();
    return m_topFrame;
}

void TkavroLayout::hideTopFrame()
{
    m_topFrame->hide();
}

void TkavroLayout::GotoPage(TkavroFrame *sender, TkavroPageComponent *pc, int target)
{
    if (!m_frame || !pc)
        return;
    // A page with a PIN opens only after the PIN was confirmed.
    const QString pin = pc->getPIN();
    if (!pin.isEmpty() && !kavro::askPIN(pin))
        return;
    // A -1 target from a known sender stays in that sender's stack; every other case, including -1
    // without a sender, is resolved by targetFrame against the current geometry.
    if (target == -1 && sender) {
        sender->gotoPage(pc, false);
        return;
    }
    const TkavroFrameData *d = kavro::frames::targetFrame(
        *m_frameData, m_geometry, sender ? sender->data() : nullptr, target);
    // asFirstPage is true only when the page came from a different frame's stack; it is false from
    // outside (no sender) or from the same frame.
    if (TkavroFrame *f = d ? m_frame->frameFor(d) : nullptr)
        f->gotoPage(pc, sender != nullptr && f != sender);
}

void TkavroLayout::gotoPages(const QList<TkavroPageComponent *> &path)
{
    if (path.isEmpty())
        return;
    // Only the last page of the path is opened, and it opens in the base frame.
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
    // In a demo the pages stay where they are.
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
    // Pages refresh only when connected or in a demo, but the multi-request bracket always runs.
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

// ---- alerts -----------------------------------------------------------------

void TkavroLayout::processAlert(int AlertID, int diftime, int snapshotcam, int snapshotid,
                                const QString &value)
{
    Q_UNUSED(diftime);
    if (!m_quib || !m_quib->Alerts)
        return;
    TkavroAlert *alert = m_quib->Alerts->FindAlert(AlertID);
    if (!alert)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // This day number is used for the repeat-limit check and is also stored as lastDone below.
    const double today = kavro::dayCountSince1899(now);
    if (!kavro::alert::mayShow(*alert, today))
        return;
    kavro::wakeDisplay();
    kavro::bringToFront();
    const QString text = kavro::alert::fillPlaceholders(alert->Message, value, now);
    // A camera in full screen gives way to the alert.
    TCameraFrame::endAllFullScreen();
    // A message of '-' means no text and no sound; '.' means a sound without a banner.
    const bool noText = text == QLatin1String("-");
    const bool soundOnly = text == QLatin1String(".");
    if (!noText)
        kavro::playSound(alert->Sound);

    // The alert's page: at once, or after the banner when the way to it
    // has a PIN, so that the PIN is asked for over the banner.
    TkavroPageComponent *target = nullptr;
    bool pinOnPath = false;
    if (alert->gotoPage >= 0 && m_basePage) {
        const QList<TkavroPageComponent *> path = m_basePage->findPage(alert->gotoPage, 0, 20);
        if (!path.isEmpty()) {
            target = path.last();
            // A PIN anywhere on the way to the page, not only on the page itself, defers the
            // navigation.
            for (TkavroPageComponent *node : path)
                pinOnPath = pinOnPath || !node->getPIN().isEmpty();
        }
    }
    // The page is held through a QPointer because the deferred navigation runs from a zero-delay
    // timer, and the page may be gone by then.
    const QPointer<TkavroPageComponent> held(target);
    if (target && !pinOnPath)
        GotoPage(nullptr, target, -2);

    // With a snapshot id, ShowMessageWI is used even for the '-' and '.' texts.
    if (snapshotid > 0)
        m_alertframe->ShowMessageWI(text);
    else if (!noText && !soundOnly)
        m_alertframe->ShowMessage(text);
    if (!noText && !soundOnly && onAlertShown)
        onAlertShown(text);

    // The alert counts as shown before anything else can run (a PIN prompt
    // runs the event loop, and a repeat of the alert meanwhile is held back).
    alert->lastDone = today;
    if (m_quib->onAlert)
        m_quib->onAlert();

    if (snapshotid > 0) {
        m_lastsnapid = snapshotid;
        m_snapshotfailedcount = 0;
        m_lastsnapshotcam = snapshotcam;
        const int id = snapshotid;
        // The request is made 200 ms later, and only if no newer alert has replaced m_lastsnapid
        // in the meantime.
        QTimer::singleShot(200, this, [this, id] {
            if (id == m_lastsnapid)
                getSnapShotDelayed();
        });
    } else {
        m_lastsnapid = -1;
    }
    // The PIN prompt waits for the user: it runs after the status text has
    // been handed out, never in the middle of it.
    if (held && pinOnPath)
        QTimer::singleShot(0, this, [this, held] {
            if (held)
                GotoPage(nullptr, held, -2);
        });
}

void TkavroLayout::getSnapShotDelayed()
{
    if (m_quib && m_lastsnapid > 0)
        m_quib->getSnapShot(m_lastsnapid, QString::number(m_lastsnapshotcam), QString(), this);
}

void TkavroLayout::snapshotsucces(int snapid, const QByteArray &data)
{
    if (snapid != m_lastsnapid)
        return;
    const QImage picture = TLocalImages::parseDataToBitmap(data);
    // Data that does not decode to a non-empty image counts as a failure.
    if (picture.width() > 0 && picture.height() > 0) {
        m_alertframe->setImage(picture);
        return;
    }
    snapshotfailed(snapid);
}

void TkavroLayout::snapshotfailed(int snapid)
{
    if (snapid != m_lastsnapid)
        return;
    ++m_snapshotfailedcount;
    // The placeholder picture is set on the first failure only.
    if (m_snapshotfailedcount == 1) {
        if (TLocalImages *images = kavro::cellImages())
            m_alertframe->setImage(images->getResourceImage(QStringLiteral("IM411")));
    }
    // Asked again from camera 0, a few times, with a pause before each.
    if (m_snapshotfailedcount > kSnapshotRetries)
        return;
    // With kSnapshotRetries at 3, failures one to three each schedule another request from camera
    // 0 after snapshotRetryDelayMs, and the fourth failure stops the retries.
    m_lastsnapshotcam = 0;
    QTimer::singleShot(snapshotRetryDelayMs, this, [this, snapid] {
        if (snapid == m_lastsnapid)
            getSnapShotDelayed();
    });
}

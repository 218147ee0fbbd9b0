/*
 * Routes the cells' requests to the process-wide controller and holds the replaceable services the
 * cells read: the installed actions, the image cache, the popup and top-frame services and the
 * clock. Each forwarding call looks up the controller anew by casting IkavroController::instance()
 * to TQuib, and does nothing when that yields null, so cells work unchanged without a controller.
 * kavro::cellActions() returns the installed actions when set, else a static forwarder. The
 * default virtual methods of IkavroCellActions forward too, so an installed subclass inherits
 * them. Services and the clock live in function-local statics built on first use, so set and get
 * calls may come in any order.
 */
#include "cell_actions.h"

#include "quib.h"

#include <QElapsedTimer>

namespace {

// Looked up on every call rather than cached, so a controller created or replaced later is picked
// up. It is null when there is no instance or the instance is not a TQuib.
TQuib *controller()
{
    return dynamic_cast<TQuib *>(IkavroController::instance());
}

class TkavroControllerActions final : public IkavroCellActions
{
public:
    void setValueForGroup(const QString &group, const QString &eis, const QString &value,
                          QObject *sender) override
    {
        if (TQuib *q = controller())
            q->setValueForGroup(group, eis, value, sender);
    }
    void getValueForGroup(const QString &group, QObject *sender, int tag) override
    {
        if (TQuib *q = controller())
            q->getValueForGroup(group, sender, tag);
    }
    void removeAllSenders(QObject *sender) override
    {
        if (TQuib *q = controller())
            q->RemoveAllSenders(sender);
    }
    void userAction() override
    {
        if (TQuib *q = controller())
            q->UserAction();
    }
    // Returns false while the controller already has a multi-get under way, so an outer batch is
    // not restarted. A caller that gets false must not call endRefresh; buildRowsTo in the list
    // page pairs them this way.
    bool beginRefresh() override
    {
        TQuib *q = controller();
        if (!q || q->MultiGetStarted)
            return false;
        q->initMultiRequest();
        return true;
    }
    void endRefresh() override
    {
        if (TQuib *q = controller())
            q->doMultiRequest();
    }
    void pageOpened(int pageNr) override
    {
        if (TQuib *q = controller())
            q->PageOpened(pageNr);
    }
};

// Not owned. setCellActions sets it and cellActions reads it.
IkavroCellActions *g_actions = nullptr;
// Set by setCellImages. While it is null, cellImages falls back to the controller's cache.
TLocalImages *g_images = nullptr;

} // namespace

// onGotoMenu is tested before the call, so nothing happens while it is unassigned.
void IkavroCellActions::gotoMenu(int nr)
{
    TQuib *q = controller();
    if (q && q->onGotoMenu)
        q->onGotoMenu(nr);
}

void IkavroCellActions::gotoAccount(int nr)
{
    if (TQuib *q = controller())
        q->GotoAccount(nr);
}

void IkavroCellActions::gotoAccountPage(int nr, const QString &page)
{
    if (TQuib *q = controller())
        q->GotoAccount(nr, page);
}

void IkavroCellActions::gotoAccountSN(const QString &sn, const QString &page)
{
    if (TQuib *q = controller())
        q->GotoAccount(sn, page);
}

void IkavroCellActions::getSonosImage(const QString &url, QObject *sender)
{
    if (TQuib *q = controller())
        q->getSonosImage(url, sender);
}

// The controller takes the sender first, so the arguments are reordered here.
void IkavroCellActions::getSEMjson(qint64 sid, QObject *sender)
{
    if (TQuib *q = controller())
        q->getSEMjson(sender, sid);
}

void IkavroCellActions::execOnSEM(qint64 sid, const QString &command, QObject *sender)
{
    if (TQuib *q = controller())
        q->execOnSEM(sender, sid, command);
}

void IkavroCellActions::gotoPageNr(int nr)
{
    if (TQuib *q = controller())
        q->GotoPageNr(nr);
}

// Returns -1 when there is no controller to ask.
int IkavroCellActions::activeAccount() const
{
    const TQuib *q = controller();
    return q ? q->accountnr() : -1;
}

void IkavroCellActions::learnScene(int sceneID)
{
    if (TQuib *q = controller())
        q->learnScene(sceneID);
}

void IkavroCellActions::setValueForCID(const QString &value, const QString &CID, int valuetype,
                                       QObject *sender)
{
    if (TQuib *q = controller())
        q->setValueForCID(value, CID, valuetype, sender);
}

void IkavroCellActions::getSEMhtml(QObject *sender, bool combined, int phase, int chart)
{
    if (TQuib *q = controller())
        q->getSEMhtml(sender, combined, phase, chart);
}

void IkavroCellActions::initMultiSend()
{
    if (TQuib *q = controller())
        q->initMultiSend();
}

void IkavroCellActions::doMultiSend()
{
    if (TQuib *q = controller())
        q->doMultiSend();
}

void IkavroCellActions::previewComponents(const QString &lines, QObject *sender)
{
    if (TQuib *q = controller())
        q->previewComponents(lines, sender);
}

namespace kavro {

IkavroCellActions &cellActions()
{
    // An installed action object takes precedence; setCellActions(nullptr) brings this forwarder
    // back.
    static TkavroControllerActions forwarder;
    return g_actions ? *g_actions : forwarder;
}

void setCellActions(IkavroCellActions *actions)
{
    g_actions = actions;
}

TLocalImages *cellImages()
{
    if (g_images)
        return g_images;
    TQuib *q = controller();
    return q ? q->localImages : nullptr;
}

void setCellImages(TLocalImages *images)
{
    g_images = images;
}

double cellPageScale()
{
    const TQuib *q = controller();
    // A zero or negative GSF counts as no scale: GSF 0 gives 1.0, GSF 1.5 gives 1.5.
    return q && q->data.GSF > 0 ? q->data.GSF : 1.0;
}

namespace {
// Function-local statics do not depend on the order in which globals of different files are
// initialised.
std::function<qint64()> &clockOverride()
{
    static std::function<qint64()> clock;
    return clock;
}

TkavroCellPopupService &popupService()
{
    static TkavroCellPopupService service;
    return service;
}
} // namespace

void setCellClock(std::function<qint64()> clock)
{
    clockOverride() = std::move(clock);
}

const TkavroCellPopupService &cellPopupService()
{
    return popupService();
}

void setCellPopupService(TkavroCellPopupService service)
{
    popupService() = std::move(service);
}

namespace {
TkavroTopFrameService &topFrame()
{
    static TkavroTopFrameService service;
    return service;
}
} // namespace

const TkavroTopFrameService &topFrameService()
{
    return topFrame();
}

void setTopFrameService(TkavroTopFrameService service)
{
    topFrame() = std::move(service);
}

qint64 cellClockMs()
{
    // An installed clock is called as it is, so its values are not shifted by one.
    if (clockOverride())
        return clockOverride()();
    // Started on the first call made without an override, so times count from that call; that
    // first call returns about 1.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, so 0 can mean "never".
    return clock.elapsed() + 1;
}

} // namespace kavro

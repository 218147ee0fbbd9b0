/*
 * Builds the presence simulation window: a status button, a panel with the components in the
 * simulation, and a callout that slides out with the components that can be added. Init resets the
 * state and asks the controller for the schedule parts and for the simulation. Those answers
 * arrive in either order, and load1 and load2 let CompleteLoaded run only after both.
 * CompleteLoaded moves each simulation entry's component from parts into eml and builds one scene
 * controller over each list. Selecting an item in one list moves it to the other through
 * moveEntry. The status button sends each new status at once, while OK saves eml only when
 * something changed.
 */
#include "simulation_form.h"

#include "callout_panel.h"
#include "exchange_docs.h"
#include "kavro_base.h"
#include "languages.h"
#include "quib.h"
#include "scene_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

using kavro::translate;

// The detail view is kAddClosedX - 5 wide, so it stays visible beside the closed callout. The
// callout's x is kAddOpenX when open and kAddClosedX when closed.
constexpr int kPanelX = 8, kPanelY = 56, kPanelW = 385, kPanelH = 409;
constexpr int kAddOpenX = 45, kAddClosedX = 360;

// The status pictures ("stop", "play", "rec", "play"), drawn.
QIcon statusIcon(int status)
{
    // Status 2 is drawn as a red circle, 1 and 3 as a green triangle, and any other value as a
    // grey rounded square, each on a transparent 120 by 120 image.
    QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (status == 2) {
        p.setBrush(QColor(0xE0, 0x30, 0x30));
        p.drawEllipse(QRectF(20, 20, 80, 80));
    } else if (status == 1 || status == 3) {
        p.setBrush(QColor(0x30, 0xB0, 0x40));
        QPainterPath tri;
        tri.moveTo(30, 18);
        tri.lineTo(102, 60);
        tri.lineTo(30, 102);
        tri.closeSubpath();
        p.drawPath(tri);
    } else {
        p.setBrush(QColor(0xD0, 0xD0, 0xD0));
        p.drawRoundedRect(QRectF(24, 24, 72, 72), 6, 6);
    }
    return QIcon(QPixmap::fromImage(img));
}

} // namespace

TSimulationForm::TSimulationForm(TQuib &quib, QWidget *parent) : QWidget(parent), m_quib(quib)
{
    // The widgets have fixed geometry here; their texts are set later in Init.
    resize(kWidth, kHeight);
    kavro::applyDialogPanelLook(this);

    m_status = new QPushButton(this);
    m_status->setGeometry(8, 8, 385, 41);
    m_status->setIconSize(QSize(28, 28));
    connect(m_status, &QPushButton::clicked, this, [this] { StatusButtonClick(); });

    auto *panel3 = new QWidget(this);
    panel3->setGeometry(kPanelX, kPanelY, kPanelW, kPanelH);
    m_simuDetail = new QWidget(panel3);
    m_simuDetail->setGeometry(0, 0, kAddClosedX - 5, kPanelH);
    m_addPanel = new TkavroCalloutPanel(panel3);
    // The callout starts closed at kAddClosedX, and each click toggles it.
    m_addPanel->setGeometry(kAddClosedX, 0, TkavroCalloutPanel::kClosedWidth, kPanelH);
    connect(m_addPanel, &TkavroCalloutPanel::clicked, this,
            [this] { ShowAddPanel(!m_addPanel->isOpen()); });

    m_ok = new QPushButton(this);
    m_ok->setGeometry(kWidth - 176, kHeight - 30, 80, 22);
    connect(m_ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    m_cancel = new QPushButton(this);
    m_cancel->setGeometry(kWidth - 88, kHeight - 30, 80, 22);
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TSimulationForm::~TSimulationForm()
{
    // The form is removed from the controller's senders before its views are deleted.
    m_quib.RemoveAllSenders(this);
    freeViews();
}

void TSimulationForm::freeViews()
{
    // Both pointers are nulled so that moveEntry and ShowAddPanel see no views until
    // CompleteLoaded builds them again.
    delete m_scon;
    m_scon = nullptr;
    delete m_scdi;
    m_scdi = nullptr;
}

void TSimulationForm::Init()
{
    changed = false;
    setWindowTitle(translate(QStringLiteral("Presence simulation")));
    m_ok->setText(translate(QStringLiteral("OK")));
    m_cancel->setText(translate(QStringLiteral("Cancel")));
    // The callout is closed and the views freed before the lists they point to are cleared.
    ShowAddPanel(false);
    freeViews();
    eml.clear();
    parts.clear();
    simuparts.clear();
    simustatus = 0;
    readonly = false;
    UpdateStatus();
    // Both flags go false before the requests, so CompleteLoaded waits for both new answers.
    load1 = load2 = false;

    const QPointer<TSimulationForm> self(this);
    // The callbacks are kept by the controller and hold only a QPointer, so answers that arrive
    // after the form is destroyed are ignored.
    m_quib.onPartsItemsLoaded = [self](SceneItems &l) {
        if (self)
            self->PartsLoaded(l);
    };
    m_quib.getScheduleParts(this);
    // The controller passes ro before the status, and the lambda swaps them into SimuLoaded's
    // order.
    m_quib.onSimuItemsLoaded = [self](bool access, SceneItems &l, bool ro, int status) {
        if (self)
            self->SimuLoaded(access, l, status, ro);
    };
    m_quib.getSimulation(this);
}

void TSimulationForm::InitDelayed()
{
    const QPointer<TSimulationForm> self(this);
    // Layout runs now and again after 200 and 400 ms. The timers use this as their context, and
    // self is also checked before the form is touched.
    auto realign = [self] {
        if (!self)
            return;
        if (self->m_scon)
            self->m_scon->doLayoutRows();
        if (self->m_scdi)
            self->m_scdi->doLayoutRows();
        self->update();
    };
    realign();
    QTimer::singleShot(200, this, realign);
    QTimer::singleShot(400, this, realign);
}

void TSimulationForm::UpdateStatus()
{
    static const char *const keys[4] = {"Status stopped", "Status playing", "Status recording",
                                        "Status playing"};
    // Indexes 1 and 3 both read as playing; any status outside 0 to 3 leaves the icon and text as
    // they were.
    if (simustatus < 0 || simustatus > 3)
        return; // an unknown status keeps the text shown
    m_status->setIcon(statusIcon(simustatus));
    m_status->setText(translate(QLatin1String(keys[simustatus])));
}

void TSimulationForm::SimuLoaded(bool access, SceneItems &newparts, int curstatus, bool ro)
{
    // Without access load1 stays false, so this answer never leads to CompleteLoaded.
    if (!access) {
        kavro::showWarning(translate(QStringLiteral("No access")));
        return;
    }
    simustatus = curstatus;
    readonly = ro;
    UpdateStatus();
    // The caller's list is moved from, so the form takes over its entries.
    simuparts = std::move(newparts);
    load1 = true;
    if (load2)
        CompleteLoaded();
}

void TSimulationForm::PartsLoaded(SceneItems &newparts)
{
    // Command entries stay behind in newparts; every other entry is moved into parts.
    parts.clear();
    for (auto &e : newparts)
        if (!e->iscommand)
            parts.push_back(std::move(e));
    load2 = true;
    if (load1)
        CompleteLoaded();
}

void TSimulationForm::CompleteLoaded()
{
    changed = false;
    freeViews();
    eml.clear();
    for (const auto &entry : simuparts) {
        // The last component with that id counts.
        auto found = parts.end();
        // For example, with parts holding ids 5, 7 and 5 and a simulation entry with id 5, the
        // third item moves to eml and the first stays in parts.
        for (auto it = parts.begin(); it != parts.end(); ++it)
            if ((*it)->id == entry->id)
                found = it;
        if (found == parts.end())
            continue; // an id without a component
        eml.push_back(std::move(*found));
        parts.erase(found);
    }
    // Components with a negative rtype are removed from the add list only; eml keeps any it took.
    std::erase_if(parts, [](const std::unique_ptr<SceneListItem> &e) { return e->rtype < 0; });
    kavro::sortSceneItems(eml);
    kavro::sortSceneItems(parts);

    const QPointer<TSimulationForm> self(this);
    // The views keep pointers to eml and parts, so both lists must outlive them. Init and
    // CompleteLoaded therefore free the views before clearing the lists.
    m_scon = new TkavroSceneController(m_simuDetail, true, &eml);
    m_scon->setGeometry(m_simuDetail->rect());
    // A selection in the simulation view removes the item, and a selection in the add view adds
    // it.
    m_scon->onPartSelectItem = [self](SceneListItem *item) {
        if (self)
            self->SimuItemRemove(item);
    };
    m_scon->show();
    m_scdi = new TkavroSceneController(m_addPanel->itemPanel(), true, &parts);
    m_scdi->setGeometry(m_addPanel->itemPanel()->rect());
    m_scdi->onPartSelectItem = [self](SceneListItem *item) {
        if (self)
            self->SimuItemAdded(item);
    };
    m_scdi->show();
}

bool TSimulationForm::refuseWhenReadOnly()
{
    if (!readonly)
        return false;
    kavro::showWarning(translate(QStringLiteral("No access")));
    return true;
}

void TSimulationForm::moveEntry(SceneItems &from, SceneItems &to, SceneListItem *item)
{
    // The read-only check comes first and shows its warning even when no views exist. A null from
    // takeSceneItem leaves everything unchanged.
    if (refuseWhenReadOnly() || !m_scon || !m_scdi)
        return;
    std::unique_ptr<SceneListItem> moved = kavro::takeSceneItem(from, item);
    if (!moved)
        return;
    changed = true;
    // The moved item is marked changed and sorted into its target list. Both views are then
    // rebuilt and the callout is closed.
    m_scon->setDeleteMode(false);
    moved->changed = true;
    to.push_back(std::move(moved));
    kavro::sortSceneItems(to);
    m_scon->Rebuild();
    m_scdi->Rebuild();
    ShowAddPanel(false);
}

void TSimulationForm::SimuItemAdded(SceneListItem *item)
{
    moveEntry(parts, eml, item);
}

void TSimulationForm::SimuItemRemove(SceneListItem *item)
{
    moveEntry(eml, parts, item);
}

void TSimulationForm::ShowAddPanel(bool show)
{
    // The item view is resized to the callout's item panel, and opening the callout jumps to its
    // main item.
    m_addPanel->place(show, kAddOpenX, kAddClosedX);
    if (m_scdi) {
        m_scdi->setGeometry(m_addPanel->itemPanel()->rect());
        if (show)
            m_scdi->setToMainItem();
    }
}

int TSimulationForm::nextStatus(int status)
{
    // Stopped and playing switch between each other, and so do recording and status 3; for
    // example, 2 gives 3. An unknown status stays as it is.
    switch (status) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return status;
    }
}

void TSimulationForm::StatusButtonClick()
{
    if (refuseWhenReadOnly())
        return;
    simustatus = nextStatus(simustatus);
    // The status goes to the controller at once, not on OK, so Cancel does not undo it.
    m_quib.setSimulationStatus(simustatus, this);
    UpdateStatus();
}

void TSimulationForm::OKButtonClick()
{
    // The list is written only when an entry moved. finished with kResultOK is emitted either way.
    if (changed)
        m_quib.saveSimulation(kavro::writeSimulationDocument(kavro::pointers(eml)), this);
    changed = false;
    emit finished(kResultOK);
}

void TSimulationForm::CancelButtonClick()
{
    // Cancel sends nothing to the controller; changes to the list are simply left unsaved.
    emit finished(kResultCancel);
}

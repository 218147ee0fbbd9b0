/*
 * Shows a list of scene entries as page cells and keeps each row bound to its entry. Rebuild turns
 * every visible entry of the list shown now (m_current) into a row through CreateCell, which makes
 * a tappable part row or an editing scene row depending on m_partlist; old rows are hidden,
 * unbound and deleted later. Opening a command group pushes the shown list onto m_previousLists
 * and shows the group's subs after a "Back..." row, which pops it again. Delete mode runs through
 * the event filter and deleteCheck, which share m_markedCell and deleteItem. The shutter popup
 * writes into its entry and asks for one delayed Rebuild.
 */
#include "scene_controller.h"

#include "action_cells.h"
#include "base_cell.h"
#include "cell_actions.h"
#include "dimmer_cell.h"
#include "exchange_docs.h"
#include "kavro_base.h"
#include "languages.h"
#include "rgb_cell.h"
#include "shutter_popup.h"
#include "switch_cell.h"
#include "text_util.h"
#include "value_cells.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Options bit 1: a dimmer with colour temperature, a shutter with slats.
bool optionBit1(const SceneListItem &e)
{
    // Reads bit 1 of options: 6 gives 3, odd, so true; 5 gives 2, even, so false.
    return (e.options / 2) % 2 != 0;
}

QString entryName(const SceneListItem &e)
{
    // Non-command entries with a negative type other than -1 and -2 get their type's name in
    // front, as "<type name> - <name>"; all others show the name alone.
    if (!e.iscommand && e.rtype < 0 && e.rtype != -1 && e.rtype != -2)
        return kavro::actionTypeName(e.rtype) + QStringLiteral(" - ") + e.name;
    return e.name;
}

QString hvacChoices()
{
    QStringList modes;
    // The five mode names, indices 0 to 4, become one comma-separated choice list for the HVAC
    // edit cell.
    for (int i = 0; i < 5; ++i)
        modes << kavro::hvacModeName(i);
    return modes.join(QLatin1Char(','));
}

QString shutterText(const SceneListItem &e)
{
    // With slats both values show, so ival 40 and rval 15 read "40% / 15°"; otherwise only "40%".
    if (optionBit1(e))
        return QStringLiteral("%1% / %2°").arg(e.ival()).arg(e.rval());
    return QStringLiteral("%1%").arg(e.ival());
}

} // namespace

TkavroSceneController::TkavroSceneController(QWidget *owner, bool partlist, SceneItems *items)
    : QScrollArea(owner), m_partlist(partlist), m_items(items), m_current(items)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The area does not resize the content; doLayoutRows sets its size from the rows.
    setWidgetResizable(false);
    // The one palette goes to the area, the content and the viewport, so every gap shows the
    // background colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);
    setAutoFillBackground(true);
    m_content = new QWidget;
    m_content->setPalette(pal);
    m_content->setAutoFillBackground(true);
    setWidget(m_content);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    // The "Back..." row's entry is owned here, with rtype -1 and id 0; createPartCell gives such a
    // row no type label, and SceneItemSelected recognises it by address.
    m_backItem = std::make_unique<SceneListItem>();
    m_backItem->rtype = -1;
    Rebuild();
}

TkavroSceneController::~TkavroSceneController() = default;

void TkavroSceneController::setItems(SceneItems *items)
{
    m_items = items;
    m_current = items;
    // The group stack and the back row are reset too, so no pointer into the previous list's
    // groups survives.
    m_previousLists.clear();
    addBack = false;
    Rebuild();
}

QList<TkavroBaseCell *> TkavroSceneController::cells() const
{
    QList<TkavroBaseCell *> out;
    // Rows already destroyed are skipped, since QPointer turns them null.
    for (const auto &c : m_cells)
        if (c)
            out << c.data();
    return out;
}

SceneListItem *TkavroSceneController::itemOf(const TkavroBaseCell *cell)
{
    return cell ? cell->sceneItem : nullptr;
}

void TkavroSceneController::Rebuild()
{
    // Rows may be rebuilt from their own tap: they go when it is over.
    for (const auto &c : m_cells) {
        if (!c)
            continue;
        c->hide();
        // Until it is gone the row neither edits nor sends anything.
        c->sceneItem = nullptr;
        c->preview = true;
        c->onClickCheck = nullptr;
        c->removeEventFilter(this);
        c->deleteLater();
    }
    // The mark and the delete target referred to old rows, so both are cleared before the new rows
    // exist.
    m_cells.clear();
    m_markedCell = nullptr;
    deleteItem = nullptr;

    QList<SceneListItem *> shown;
    // The back row comes first, before any entry.
    if (addBack) {
        m_backItem->name = kavro::translate(QStringLiteral("Back..."));
        shown << m_backItem.get();
    }
    // Hidden entries get no row; a null list leaves at most the back row.
    if (m_current)
        for (const auto &e : *m_current)
            if (!e->hidden)
                shown << e.get();
    for (SceneListItem *e : shown) {
        TkavroBaseCell *cell = CreateCell(e, m_content);
        // Each row is watched for Enter events, which drive delete-mode marking in eventFilter.
        cell->installEventFilter(this);
        cell->show();
        m_cells << cell;
    }
    doLayoutRows();
}

TkavroBaseCell *TkavroSceneController::CreateCell(SceneListItem *item, QWidget *parent)
{
    TkavroBaseCell *cell =
        m_partlist ? createPartCell(item, parent) : createSceneCell(item, parent);
    // The bound entry is what itemOf, the event filter and the click checks read later; the row
    // takes the controller's width until doLayoutRows places it.
    cell->sceneItem = item;
    cell->forceClassic = true;
    cell->SetbgColor(kBackground);
    cell->SetfgColor(fgColor);
    cell->setRowHeight(kRowHeight);
    cell->resize(width(), kRowHeight);
    return cell;
}

TkavroBaseCell *TkavroSceneController::createPartCell(SceneListItem *item, QWidget *parent)
{
    auto *cell = new TkavroPartCell(parent);
    cell->topLabel()->setText(item->name);
    // Non-command entries get their type as a second line, except the back row (rtype -1 with id
    // 0); a type-0 entry with options bit 1 is labelled "Shutter" instead of its type name.
    if (!item->iscommand && (item->rtype != -1 || item->id != 0)) {
        const QString type = item->rtype == 0 && optionBit1(*item)
                                 ? kavro::translate(QStringLiteral("Shutter"))
                                 : kavro::actionTypeName(item->rtype);
        cell->bottomLabel()->setText(type);
    }
    // Command entries of type 1 are groups: the arrow shows that they open, and SceneItemSelected
    // opens them.
    if (item->iscommand && item->rtype == 1) {
        QLabel *arrow = kavro::makePageArrow(cell);
        cell->setRightBox(arrow);
    }
    // A click goes on only when deleteCheck allows it, which is only outside delete mode.
    cell->onClickCheck = [this, cell, item] { return deleteCheck(cell, item); };
    cell->onPartSelectItem = [this](SceneListItem *e) { SceneItemSelected(e); };
    return cell;
}

TkavroBaseCell *TkavroSceneController::createSceneCell(SceneListItem *item, QWidget *parent)
{
    TkavroBaseCell *cell = nullptr;
    // Builds a send-value row; a non-empty right text is shown on its right label.
    auto plain = [&](const QString &right = QString()) {
        auto *c = new TkavroSendValueCell(parent, nullptr);
        c->leftLabel()->setText(entryName(*item));
        if (!right.isEmpty()) {
            c->rightLabel()->setText(right);
            c->rightLabel()->show();
        }
        return c;
    };
    auto dimmer = [&](int min, int max, int value) {
        auto *c = new TkavroDimmerCell(parent, nullptr);
        c->leftLabel()->setText(item->name);
        c->showSceneLevel(min, max, value);
        return c;
    };
    // Edits go straight into the entry through its setters; csv picks a choice list instead of
    // free text.
    auto edit = [&](bool csv) {
        auto *c = new TkavroEditTextCell(parent, csv);
        c->leftLabel()->setText(item->name);
        TkavroEditTarget target;
        target.iscommand = item->iscommand;
        target.setSval = [item](const QString &s) { item->setSval(s); };
        target.setFval = [item](double v) { item->setFval(v); };
        target.setIval = [item](int v) { item->setIval(v); };
        target.preview = [c] { c->sceneItemChanged(); };
        c->setEditTarget(std::move(target));
        return c;
    };

    // Commands: type 2 is an integer level within ivalmin..ivalmax, 3 a float level, 4 free text,
    // 5 a choice from svalcvs; any other command type is a plain row.
    if (item->iscommand) {
        switch (item->rtype) {
        case 2:
            cell = dimmer(item->ivalmin, item->ivalmax, item->ival());
            break;
        case 3: {
            // A float range is used only when min is below max, else both ends are 0; for min
            // 10.4, max 30.6 and value 20.5 the row gets 10, 31 and 21.
            const bool ranged = item->fvalmin < item->fvalmax;
            cell = dimmer(ranged ? int(std::lround(item->fvalmin)) : 0,
                          ranged ? int(std::lround(item->fvalmax)) : 0,
                          int(std::lround(item->fval())));
            break;
        }
        case 4: {
            auto *c = edit(false);
            c->valueEdit()->setText(item->sval());
            cell = c;
            break;
        }
        case 5: {
            auto *c = edit(true);
            c->setCSV(item->svalcvs, item->sval());
            cell = c;
            break;
        }
        default:
            cell = plain();
            break;
        }
    } else {
        // Parts by rtype: 0 switch, 1 dimmer, 5 colour, 31 HVAC mode, 32 number, 36 shutter; the
        // listed types are plain rows, any other type a bare cell with the name.
        switch (item->rtype) {
        case 0: {
            auto *c = new TkavroSwitchCell(parent, nullptr);
            c->leftLabel()->setText(item->name);
            c->showSceneState(item->ival() != 0);
            cell = c;
            break;
        }
        case 1: {
            auto *c = dimmer(0, 0, item->ival());
            // With options bit 1 the dimmer also shows the colour temperature taken from rval.
            if (optionBit1(*item))
                c->setCTEnabled(item->rval());
            cell = c;
            break;
        }
        case 5: {
            auto *c = new TkavroRGBCell(parent, nullptr);
            c->leftLabel()->setText(item->name);
            // The three channels are packed as opaque ARGB: red 255, green 128 and blue 0 give
            // 0xFFFF8000.
            c->setToColor(0xFF000000u | (quint32(item->rval() & 0xFF) << 16) |
                          (quint32(item->gval() & 0xFF) << 8) | quint32(item->bval() & 0xFF));
            cell = c;
            break;
        }
        case 31: {
            auto *c = edit(true);
            c->setCSV(hvacChoices(), kavro::hvacModeName(item->ival()));
            cell = c;
            break;
        }
        case 32: {
            auto *c = edit(false);
            // The validator lets only digits, minus, comma and point be typed.
            static const QRegularExpression number(QStringLiteral("[-0-9,.]*"));
            c->valueEdit()->setValidator(new QRegularExpressionValidator(number, c));
            c->valueEdit()->setFixedWidth(70);
            c->valueEdit()->setText(kavro::floatToStrPoint(item->fval()));
            cell = c;
            break;
        }
        case 36:
            cell = plain(shutterText(*item));
            break;
        case -1:
        case -2:
        case 2:
        case 3:
        case 4:
        case -5:
        case -6:
        case -7:
        case -8:
            cell = plain();
            break;
        default: {
            auto *c = new TkavroBaseCell(parent, nullptr);
            c->leftLabel()->setText(item->name);
            cell = c;
            break;
        }
        }
    }
    // The preview flag is copied at creation, so a later change of preview reaches existing rows
    // only after a Rebuild.
    cell->preview = preview;
    const bool shutter = !item->iscommand && item->rtype == 36;
    // Shutter rows never pass the click on: outside delete mode they open the shutter popup and
    // return false.
    cell->onClickCheck = [this, cell, item, shutter] {
        if (!deleteCheck(cell, item))
            return false;
        if (shutter) {
            openShutter(item);
            return false;
        }
        return true;
    };
    return cell;
}

void TkavroSceneController::openShutter(SceneListItem *item)
{
    // The popup is shared, so its callback is replaced on every opening; values 1 and 2 are the
    // position and the slats.
    TJalzPopupForm *popup = TJalzPopupForm::shared();
    popup->setName(item->name);
    popup->Init(1, optionBit1(*item) ? 1 : 0);
    popup->setValue(1, item->ival());
    popup->setValue(2, item->rval());
    // Held as a QPointer so a popup that outlives the controller does nothing.
    const QPointer<TkavroSceneController> self(this);
    popup->onJalzChange = [self, item](int kind, int value) {
        if (!self || !self->m_current)
            return;
        // The entry may have left the list since the popup opened.
        const bool present = std::any_of(
            self->m_current->begin(), self->m_current->end(),
            [item](const std::unique_ptr<SceneListItem> &e) { return e.get() == item; });
        if (!present)
            return;
        // Kind 1 is the position, every other kind the slats value.
        if (kind == 1)
            item->setIval(value);
        else
            item->setRval(value);
        // With preview on, the entry's preview line goes out unless it is empty.
        if (self->preview) {
            const QString line = kavro::previewLine(*item);
            if (!line.isEmpty())
                kavro::cellActions().previewComponents(line, self.data());
        }
        self->SceneUpdateJalzItem();
    };
    popup->showPopup();
}

void TkavroSceneController::SceneUpdateJalzItem()
{
    // Several popup changes within kGroupRebuildMs give one Rebuild; the flag is cleared before
    // rebuilding so a later change schedules another.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    const QPointer<TkavroSceneController> self(this);
    QTimer::singleShot(kGroupRebuildMs, this, [self] {
        if (!self)
            return;
        self->m_rebuildPending = false;
        self->Rebuild();
    });
}

void TkavroSceneController::doLayoutRows()
{
    // Rows stack from y 0 at the viewport's width, each at least kRowHeight tall, so three 50-px
    // rows make the content 150 px high.
    const int w = viewport()->width();
    int y = 0;
    for (const auto &c : m_cells) {
        if (!c)
            continue;
        const int h = std::max(c->height(), kRowHeight);
        c->setGeometry(0, y, w, h);
        y += h;
    }
    m_content->resize(w, y);
}

void TkavroSceneController::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    doLayoutRows();
}

void TkavroSceneController::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // Made while hidden, the rows learn the view's width now.
    doLayoutRows();
}

bool TkavroSceneController::eventFilter(QObject *watched, QEvent *event)
{
    // Only Enter on a row still in m_cells counts; the event always goes on to QScrollArea.
    if (event->type() == QEvent::Enter) {
        auto *cell = qobject_cast<TkavroBaseCell *>(watched);
        if (cell && m_cells.contains(cell))
            cellMouseEnter(cell, cell->sceneItem);
    }
    return QScrollArea::eventFilter(watched, event);
}

void TkavroSceneController::setToMainItem()
{
    m_current = m_items;
    m_previousLists.clear();
    addBack = false;
    Rebuild();
}

void TkavroSceneController::goBackList()
{
    // Pops the last opened list, falling back to the items; the back row stays unless the root
    // list is shown again.
    if (!m_previousLists.isEmpty())
        m_current = m_previousLists.takeLast();
    else
        m_current = m_items;
    addBack = m_current != m_items;
    Rebuild();
}

void TkavroSceneController::SelectedPageCell(SceneListItem *group)
{
    if (!group)
        return;
    // m_current now points into the group's subs, so the group entry must stay alive while it is
    // open; the new rows appear kGroupRebuildMs later.
    m_previousLists << m_current;
    m_current = &group->subs;
    addBack = true;
    const QPointer<TkavroSceneController> self(this);
    QTimer::singleShot(kGroupRebuildMs, this, [self] {
        if (self)
            self->Rebuild();
    });
}

void TkavroSceneController::SceneItemSelected(SceneListItem *item)
{
    if (!item)
        return;
    // The back row is recognised by address and goes back after kBackMs.
    if (item == m_backItem.get()) {
        const QPointer<TkavroSceneController> self(this);
        QTimer::singleShot(kBackMs, this, [self] {
            if (self)
                self->goBackList();
        });
        return;
    }
    // Command groups open in place; only other entries reach onPartSelectItem.
    if (item->iscommand && item->rtype == 1) {
        SelectedPageCell(item);
        return;
    }
    if (onPartSelectItem)
        onPartSelectItem(item);
}

void TkavroSceneController::setDeleteMode(bool on)
{
    // Delete mode is entered only when allowdelete is set; leaving it removes any mark.
    candelete = on && allowdelete;
    if (!candelete)
        mark(nullptr, nullptr);
}

void TkavroSceneController::mark(TkavroBaseCell *cell, SceneListItem *item)
{
    // The previous mark gets the background colour back; a destroyed row is null through QPointer
    // and skipped.
    if (m_markedCell)
        m_markedCell->SetbgColor(kBackground);
    m_markedCell = cell;
    deleteItem = item;
    if (cell)
        cell->SetbgColor(kDeleteMark);
}

void TkavroSceneController::cellMouseEnter(TkavroBaseCell *cell, SceneListItem *item)
{
    // The back row is never marked.
    if (candelete && item && item != m_backItem.get())
        mark(cell, item);
}

bool TkavroSceneController::deleteCheck(TkavroBaseCell *cell, SceneListItem *item)
{
    // Outside delete mode the click always goes on; in delete mode it never does, and the back row
    // or a null entry is neither marked nor removed.
    if (!candelete)
        return true;
    if (!item || item == m_backItem.get())
        return false;
    if (item != deleteItem) {
        // Without a pointer to move over rows a first tap marks the row.
        mark(cell, item);
        return false;
    }
    // A second click on the marked row clears the mark before handing the entry to onDeleteItem.
    mark(nullptr, nullptr);
    if (onDeleteItem)
        onDeleteItem(item);
    return false;
}

bool TkavroSceneController::Confirm(QObject *, const QString &msg)
{
    // The sender is ignored; the answer comes from the shared confirm question.
    return kavro::askConfirm(msg);
}

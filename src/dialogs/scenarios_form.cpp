/*
 * Runs the scenario editor. It shows a list of the controller's scenes, a TkavroSceneController
 * over the selected scene's entries (eml), and a callout panel with a second controller over
 * candidates, which are clones of the command tree (scl) plus the components not in the scene
 * (dml). Loading is asynchronous. Init installs the callbacks and requests commands and scenes.
 * The scene's entries and the commands can arrive in either order, and buildEditor runs only when
 * both are in and the loaded id equals currentSceneEdit. Adding and deleting move entries between
 * eml and dml, and changed flags plus delchanged decide the save prompt on switching scene or
 * pressing OK. Every callback holds a QPointer, so a destroyed form is skipped.
 */
#include "scenarios_form.h"

#include "callout_panel.h"
#include "exchange_docs.h"
#include "kavro_base.h"
#include "languages.h"
#include "quib.h"
#include "scene_controller.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

// Each list row stores its scene id and its candelete flag. The "Loading scenarios..." row carries
// id -1, which selectScene and openRename skip.
constexpr int kIdRole = Qt::UserRole;
constexpr int kDeletableRole = Qt::UserRole + 1;

// Geometry of the form (663 wide).
constexpr int kListX = 8, kListY = 8, kListW = 200;
constexpr int kDetailX = 216, kDetailY = 42, kDetailW = 392;
// When closed, the panel starts at 616, past the detail area's right edge (216 + 392 = 608); when
// open, it slides to 300, over the detail area.
constexpr int kPanelOpenX = 300, kPanelClosedX = 616;

using kavro::translate;

} // namespace

TScenariosForm::TScenariosForm(TQuib &quib, QWidget *parent) : QWidget(parent), m_quib(quib)
{
    resize(kWidth, kHeight);
    kavro::applyDialogPanelLook(this);
    const QPalette pal = palette();

    m_list = new QListWidget(this);
    QPalette listPal = m_list->palette();
    listPal.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    listPal.setColor(QPalette::Text, Qt::white);
    listPal.setColor(QPalette::Highlight, QColor(0x46, 0x82, 0xB4));
    listPal.setColor(QPalette::HighlightedText, Qt::white);
    m_list->setPalette(listPal);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse presses on the list's viewport pass through eventFilter, where a right click opens the
    // rename overlay.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // m_fillingList is raised whenever the list is cleared or its selection is set in code, so
        // those changes neither load a scene nor prompt to save.
        if (!m_fillingList)
            selectScene(row);
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openRename(m_list->row(item)); });

    m_addScene = new QPushButton(this);
    connect(m_addScene, &QPushButton::clicked, this, [this] { addScene(); });
    m_deleteScene = new QPushButton(this);
    connect(m_deleteScene, &QPushButton::clicked, this, [this] { deleteScene(); });

    m_deleteParts = new QPushButton(this);
    m_deleteParts->setCheckable(true);
    connect(m_deleteParts, &QPushButton::toggled, this, [this](bool on) { setDeleteParts(on); });
    m_addAction = new QPushButton(this);
    m_addAction->setCheckable(true);
    // ShowAddPanel sets this button's checked state with signals blocked, so the button always
    // matches the panel.
    connect(m_addAction, &QPushButton::clicked, this,
            [this] { ShowAddPanel(!m_addPanel->isOpen()); });
    m_currentSettings = new QPushButton(this);
    connect(m_currentSettings, &QPushButton::clicked, this, [this] { getCurrentSettings(); });
    m_preview = new QCheckBox(this);
    m_preview->setPalette(pal);
    connect(m_preview, &QCheckBox::toggled, this, [this](bool on) { setPreview(on); });

    m_sceneDetail = new QWidget(this);
    m_loading = new QLabel(m_sceneDetail);
    m_loading->setTextFormat(Qt::PlainText);
    m_loading->setPalette(pal);
    m_loading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_loading->setIndent(15);
    m_loading->hide();

    m_addPanel = new TkavroCalloutPanel(this);
    connect(m_addPanel, &TkavroCalloutPanel::clicked, this,
            [this] { ShowAddPanel(!m_addPanel->isOpen()); });

    m_ok = new QPushButton(this);
    connect(m_ok, &QPushButton::clicked, this, [this] { OKClick(); });
    m_cancel = new QPushButton(this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelClick(); });

    // The rename overlay dims the whole form.
    m_renameBG = new QWidget(this);
    // The overlay is black at alpha 180 over the whole form. resizeEvent finds the centred box by
    // its object name.
    QPalette dim = pal;
    dim.setColor(QPalette::Window, QColor(0, 0, 0, 180));
    m_renameBG->setPalette(dim);
    m_renameBG->setAutoFillBackground(true);
    auto *box = new QWidget(m_renameBG);
    box->setObjectName(QStringLiteral("renameBox"));
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    box->setGeometry(0, 0, 320, 120);
    m_renameTitle = new QLabel(box);
    m_renameTitle->setGeometry(15, 10, 290, 22);
    m_renameEdit = new QLineEdit(box);
    m_renameEdit->setGeometry(15, 40, 290, 26);
    m_renameCancel = new QPushButton(box);
    m_renameCancel->setGeometry(135, 80, 80, 26);
    connect(m_renameCancel, &QPushButton::clicked, this, [this] { m_renameBG->hide(); });
    m_renameOK = new QPushButton(box);
    m_renameOK->setGeometry(225, 80, 80, 26);
    m_renameOK->setDefault(true);
    connect(m_renameOK, &QPushButton::clicked, this, [this] { renameOK(); });
    connect(m_renameEdit, &QLineEdit::returnPressed, this, [this] { renameOK(); });
    m_renameBG->hide();

    m_svl = std::make_unique<TSetValueListenerObject>();
    const QPointer<TScenariosForm> self(this);
    // Replies to getCurrentSettings come through these callbacks: setValue once per group, then
    // allSet once the batch is in.
    m_svl->listener.setValue = [self](const QString &id, const QString &eis, const QString &value,
                                      int tag) {
        if (self)
            self->setScenarioValue(id, eis, value, tag);
    };
    m_svl->listener.allSet = [self] {
        if (self)
            self->setScenarioValueDone();
    };
    initLanguage();
}

TScenariosForm::~TScenariosForm()
{
    // Both this form and m_svl are unregistered as senders, so no pending reply reaches them after
    // destruction; freeEditors then deletes the two controllers.
    m_quib.RemoveAllSenders(this);
    m_quib.RemoveAllSenders(m_svl.get());
    freeEditors();
}

void TScenariosForm::initLanguage()
{
    setWindowTitle(translate(QStringLiteral("Scenarios")));
    m_cancel->setText(translate(QStringLiteral("Cancel")));
    m_ok->setText(translate(QStringLiteral("OK")));
    m_renameTitle->setText(translate(QStringLiteral("Rename scenario")));
    m_renameOK->setText(translate(QStringLiteral("OK")));
    m_renameCancel->setText(translate(QStringLiteral("Cancel")));
    m_preview->setText(translate(QStringLiteral("Live preview")));
    m_currentSettings->setText(translate(QStringLiteral("Get current settings")));
    m_deleteScene->setText(translate(QStringLiteral("Delete")));
    m_deleteParts->setText(translate(QStringLiteral("Delete parts")));
    m_addScene->setText(translate(QStringLiteral("Add")));
    m_addAction->setText(translate(QStringLiteral("Add action")));
}

void TScenariosForm::resizeEvent(QResizeEvent *)
{
    const int h = height();
    // The bottom button row sits 34 px above the form's bottom, and the list and detail area end 8
    // px above that row. For example, with a height of 400, bottom is 366, the list is 350 high
    // and the detail area 316.
    const int bottom = h - 34;
    m_list->setGeometry(kListX, kListY, kListW, bottom - 8 - kListY);
    m_addScene->setGeometry(kListX, bottom, 96, 26);
    m_deleteScene->setGeometry(kListX + 104, bottom, 96, 26);
    m_deleteParts->setGeometry(kDetailX, 8, 110, 26);
    m_addAction->setGeometry(kDetailX + 116, 8, 110, 26);
    m_currentSettings->setGeometry(kDetailX + 232, 8, 160, 26);
    m_sceneDetail->setGeometry(kDetailX, kDetailY, kDetailW, bottom - 8 - kDetailY);
    m_loading->setGeometry(0, 0, kDetailW, TkavroSceneController::kRowHeight);
    if (m_scon)
        m_scon->setGeometry(m_sceneDetail->rect());
    // The panel keeps its open or closed x across resizes. A width of 0, before the panel has been
    // placed, falls back to kClosedWidth.
    m_addPanel->setGeometry(m_addPanel->isOpen() ? kPanelOpenX : kPanelClosedX, kDetailY,
                            m_addPanel->width() > 0 ? m_addPanel->width()
                                                    : TkavroCalloutPanel::kClosedWidth,
                            bottom - 8 - kDetailY);
    m_preview->setGeometry(kDetailX, bottom, 200, 26);
    m_ok->setGeometry(width() - 176, bottom + 2, 80, 22);
    m_cancel->setGeometry(width() - 88, bottom + 2, 80, 22);
    m_renameBG->setGeometry(rect());
    if (auto *box = m_renameBG->findChild<QWidget *>(QStringLiteral("renameBox")))
        box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
    if (m_scdi)
        m_scdi->setGeometry(m_addPanel->itemPanel()->rect());
}

bool TScenariosForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::RightButton) {
            // A right click on empty space gives a null item and row -1, which openRename ignores.
            // The press is consumed either way, so a right click never changes the selection.
            openRename(m_list->row(m_list->itemAt(me->position().toPoint())));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- opening

void TScenariosForm::Init()
{
    // Resets to a state with nothing loaded. The preview box is cleared with signals blocked, so
    // setPreview does not run.
    initLanguage();
    m_renameBG->hide();
    leaveDeleteMode();
    {
        const QSignalBlocker block(m_preview);
        m_preview->setChecked(false);
    }
    currentSceneEdit = -1;
    sceneidloaded = -1;
    delchanged = false;
    freeEditors();
    eml.clear();
    dml.clear();
    scl.clear();
    m_sclLoaded = false;
    ShowAddPanel(false);

    m_fillingList = true;
    m_list->clear();
    // A placeholder row with id -1 stands in while the scenes load, and Add and Delete stay
    // disabled until UpdateScenesList.
    auto *loading = new QListWidgetItem(translate(QStringLiteral("Loading scenarios...")));
    loading->setData(kIdRole, -1);
    m_list->addItem(loading);
    m_list->setCurrentRow(-1);
    m_fillingList = false;
    m_addScene->setEnabled(false);
    m_deleteScene->setEnabled(false);
    m_loading->hide();

    const QPointer<TScenariosForm> self(this);
    // These hooks are replaced on each Init. Each one checks the QPointer before reaching the
    // form.
    m_quib.onScenesListLoaded = [self](SceneItems &l, bool canAdd) {
        if (self)
            self->UpdateScenesList(l, canAdd);
    };
    m_quib.onCommandsLoaded = [self](SceneItems &l) {
        if (self)
            self->CommandsLoaded(l);
    };
    // Commands and scenes are requested together; their replies may arrive in either order.
    m_quib.getCommands(this);
    m_quib.getScenes(this);
}

void TScenariosForm::InitDelayed()
{
    const QPointer<TScenariosForm> self(this);
    // Lays the rows out now and again after 200 ms and 400 ms. The timers use this as context, and
    // the QPointer check guards the lambda.
    auto realign = [self] {
        if (self && self->m_scon)
            self->m_scon->doLayoutRows();
        if (self)
            self->update();
    };
    realign();
    QTimer::singleShot(200, this, realign);
    QTimer::singleShot(400, this, realign);
}

// ---- the scene list

void TScenariosForm::UpdateScenesList(SceneItems &list, bool canAdd)
{
    // The list is sorted and refilled with no current row, so no scene loads until the user picks
    // one.
    canaddscene = canAdd;
    m_addScene->setEnabled(canAdd);
    m_deleteScene->setEnabled(false);
    leaveDeleteMode();
    {
        const QSignalBlocker block(m_preview);
        m_preview->setChecked(false);
    }
    if (m_scon)
        m_scon->preview = false;
    kavro::sortSceneItems(list);
    m_fillingList = true;
    m_list->clear();
    for (const auto &scene : list) {
        auto *row = new QListWidgetItem(scene->name);
        row->setData(kIdRole, scene->id);
        row->setData(kDeletableRole, scene->candelete);
        m_list->addItem(row);
    }
    m_list->setCurrentRow(-1);
    m_fillingList = false;
}

QListWidgetItem *TScenariosForm::selectedRow() const
{
    return m_list->currentItem();
}

bool TScenariosForm::sceneLoaded() const
{
    // allowdelete is set only in buildEditor, so this is true only once a scene's editor exists.
    // Delete mode, preview and "Get current settings" refuse to work before that.
    return m_scon && m_scon->allowdelete;
}

void TScenariosForm::selectScene(int row)
{
    ShowAddPanel(false);
    leaveDeleteMode();
    {
        const QSignalBlocker block(m_preview);
        m_preview->setChecked(false);
    }
    if (m_scon)
        m_scon->preview = false;
    // The save prompt applies to the scene still in the editor, before any reset.
    if (haschanged() &&
        kavro::askWarning(translate(QStringLiteral("Scenario has changed, save the changed?"))))
        SaveScene();
    sceneidloaded = -1;
    QListWidgetItem *item = row >= 0 ? m_list->item(row) : nullptr;
    const int id = item ? item->data(kIdRole).toInt() : -1;
    m_deleteScene->setEnabled(item && item->data(kDeletableRole).toBool());
    // An empty selection, the loading row and the scene already being edited stop here; only
    // another scene is fetched.
    if (!item || id < 0 || id == currentSceneEdit)
        return;
    freeEditors();
    eml.clear();
    dml.clear();
    delchanged = false;
    showLoading(QStringLiteral("Loading scenario..."));
    const QPointer<TScenariosForm> self(this);
    m_quib.onSceneItemsLoaded = [self](int sid, SceneItems &in, SceneItems &out) {
        if (self)
            self->SceneDetailsLoaded(sid, in, out);
    };
    // currentSceneEdit is set before the request, and SceneDetailsLoaded drops replies for any
    // other id, so a late reply for an earlier scene is ignored.
    currentSceneEdit = id;
    m_quib.getScene(id, this);
}

void TScenariosForm::showLoading(const QString &key)
{
    m_loading->setText(translate(key));
    m_loading->show();
}

void TScenariosForm::freeEditors()
{
    delete m_scon;
    m_scon = nullptr;
    delete m_scdi;
    m_scdi = nullptr;
}

// ---- the scene's entries

void TScenariosForm::SceneDetailsLoaded(int sceneId, SceneItems &inScene, SceneItems &notInScene)
{
    if (sceneId != currentSceneEdit)
        return;
    sceneidloaded = sceneId;
    freeEditors();
    eml = std::move(inScene);
    dml = std::move(notInScene);
    // Without the command tree the editor waits; CommandsLoaded builds it once the commands
    // arrive.
    if (m_sclLoaded)
        buildEditor();
}

void TScenariosForm::CommandsLoaded(SceneItems &list)
{
    scl = std::move(list);
    m_sclLoaded = true;
    // Builds only when the current scene's entries have already arrived and no editor exists yet.
    if (sceneidloaded >= 0 && sceneidloaded == currentSceneEdit && !m_scon)
        buildEditor();
}

void TScenariosForm::buildEditor()
{
    if (sceneidloaded != currentSceneEdit)
        return;
    leaveDeleteMode();
    {
        const QSignalBlocker block(m_preview);
        m_preview->setChecked(false);
    }
    // Known commands take their names, types and values from the tree; the
    // others stay in the scene, hidden, and are saved as they came.
    kavro::resolveSceneCommands(kavro::pointers(eml), kavro::pointers(scl));
    // After resolving, every entry is marked unchanged, so a freshly loaded scene never triggers
    // the save prompt.
    for (auto &e : eml)
        e->changed = false;
    delchanged = false;
    kavro::sortSceneItems(eml);

    m_loading->hide();
    freeEditors();
    m_scon = new TkavroSceneController(m_sceneDetail, false, &eml);
    m_scon->allowdelete = true;
    m_scon->setGeometry(m_sceneDetail->rect());
    const QPointer<TScenariosForm> self(this);
    m_scon->onDeleteItem = [self](SceneListItem *item) {
        if (self)
            self->SceneItemDelete(item);
    };
    m_scon->show();

    // Candidates are clones of every command in scl followed by the components not in the scene.
    // scl keeps its originals so it can be cloned again for the next scene.
    SceneItems top;
    for (const auto &c : scl)
        top.push_back(c->clone());
    for (auto &e : dml)
        top.push_back(std::move(e));
    dml = std::move(top);
    kavro::sortSceneItems(dml);
    m_scdi = new TkavroSceneController(m_addPanel->itemPanel(), true, &dml);
    m_scdi->setGeometry(m_addPanel->itemPanel()->rect());
    m_scdi->onPartSelectItem = [self](SceneListItem *item) {
        if (self)
            self->SceneItemAdded(item);
    };
    m_scdi->show();
}

bool TScenariosForm::haschanged() const
{
    if (delchanged)
        return true;
    // A scene counts as changed when an entry was deleted or any entry has its changed flag set.
    return std::any_of(eml.begin(), eml.end(),
                       [](const std::unique_ptr<SceneListItem> &e) { return e->changed; });
}

void TScenariosForm::rebuildBoth()
{
    if (m_scon)
        m_scon->Rebuild();
    if (m_scdi)
        m_scdi->Rebuild();
}

void TScenariosForm::previewEntry(const SceneListItem &e)
{
    const QString line = kavro::previewLine(e);
    if (!line.isEmpty())
        m_quib.previewComponents(line, this);
}

void TScenariosForm::SceneItemAdded(SceneListItem *item)
{
    leaveDeleteMode();
    if (!item || !m_scon)
        return;
    SceneListItem *added = nullptr;
    // A component row is moved from dml to eml and so disappears from the candidates. A command
    // row is copied into a new entry, so the same command can be added again.
    if (!item->iscommand) {
        // A row with rtype -1 and id 0 is navigation, not an entry.
        if (item->rtype == -1 && item->id == 0)
            return; // the "Back..." row
        std::unique_ptr<SceneListItem> moved = kavro::takeSceneItem(dml, item);
        if (!moved)
            return;
        moved->changed = true;
        added = moved.get();
        eml.push_back(std::move(moved));
    } else {
        auto e = std::make_unique<SceneListItem>();
        e->cid = item->cid;
        e->setCommand(item->cid);
        // Commands under a parent get the parent's name as a prefix; for example, parent "Lights"
        // and item "On" give "Lights - On".
        e->name =
            item->parent ? item->parent->name + QStringLiteral(" - ") + item->name : item->name;
        e->iscommand = true;
        e->rtype = item->rtype;
        e->setRval(item->rval());
        e->setGval(item->gval());
        e->setBval(item->bval());
        e->setIval(item->ival());
        e->setFval(item->fval());
        e->setSval(item->sval());
        e->svalcvs = item->svalcvs;
        e->ivalmin = item->ivalmin;
        e->ivalmax = item->ivalmax;
        e->fvalmin = item->fvalmin;
        e->fvalmax = item->fvalmax;
        e->id = item->id;
        e->changed = true;
        added = e.get();
        eml.push_back(std::move(e));
    }
    kavro::sortSceneItems(eml);
    // Both controllers are rebuilt because dml lost an item and eml gained one.
    rebuildBoth();
    ShowAddPanel(false);
    if (m_preview->isChecked() && added)
        previewEntry(*added);
}

void TScenariosForm::SceneItemDelete(SceneListItem *item)
{
    std::unique_ptr<SceneListItem> taken = kavro::takeSceneItem(eml, item);
    if (!taken)
        return;
    // A removed component returns to dml so it can be added again. A removed command is destroyed
    // with taken, since the candidates still hold clones of every command.
    if (!taken->iscommand) {
        dml.push_back(std::move(taken));
        kavro::sortSceneItems(dml);
    }
    delchanged = true;
    // At once: no row may keep pointing at an entry that is gone.
    rebuildBoth();
}

// ---- commands of the editor

void TScenariosForm::leaveDeleteMode()
{
    {
        const QSignalBlocker block(m_deleteParts);
        m_deleteParts->setChecked(false);
    }
    if (m_scon)
        m_scon->setDeleteMode(false);
}

void TScenariosForm::setDeleteParts(bool on)
{
    // Delete mode cannot turn on before a scene's editor exists; the button is unchecked again
    // with signals blocked.
    if (on && !sceneLoaded()) {
        const QSignalBlocker block(m_deleteParts);
        m_deleteParts->setChecked(false);
        return;
    }
    if (on)
        ShowAddPanel(false);
    if (m_scon)
        m_scon->setDeleteMode(on);
}

void TScenariosForm::ShowAddPanel(bool show)
{
    if (show)
        leaveDeleteMode();
    {
        const QSignalBlocker block(m_addAction);
        m_addAction->setChecked(show);
    }
    m_addPanel->place(show, kPanelOpenX, kPanelClosedX);
    if (m_scdi) {
        m_scdi->setGeometry(m_addPanel->itemPanel()->rect());
        if (show)
            m_scdi->setToMainItem();
    }
}

void TScenariosForm::setPreview(bool on)
{
    // Preview cannot turn on before a scene's editor exists.
    if (on && !sceneLoaded()) {
        const QSignalBlocker block(m_preview);
        m_preview->setChecked(false);
        return;
    }
    if (!m_scon)
        return;
    m_scon->preview = on;
    if (on)
        for (const auto &e : eml)
            previewEntry(*e);
    m_scon->Rebuild();
}

void TScenariosForm::getCurrentSettings()
{
    if (!sceneLoaded())
        return;
    ShowAddPanel(false);
    // Requests between initMultiRequest and doMultiRequest go out as one batch; answers reach
    // m_svl's setValue and then allSet.
    m_quib.initMultiRequest();
    for (const auto &e : eml) {
        // Only components have group values; commands are no groups.
        if (e->iscommand || e->rtype < 0 || e->rtype >= 100)
            continue;
        // rtype 36 asks for the position group (gval if it is at least 1, else id) and, when fval
        // is positive, the slat group lround(fval). For example, gval 0, id 14 and fval 15.0 ask
        // for groups 14 and 15.
        if (e->rtype == 36) {
            m_quib.getValueForGroup(QString::number(e->gval() >= 1 ? e->gval() : e->id),
                                    m_svl.get(), 0);
            if (e->fval() > 0)
                m_quib.getValueForGroup(QString::number(std::lround(e->fval())), m_svl.get(), 0);
        } else {
            m_quib.getValueForGroup(QString::number(e->id), m_svl.get(), 0);
        }
    }
    m_quib.doMultiRequest();
    // The simulator answers at once and without a batch: its answers are in.
    if (m_quib.demo != 0)
        setScenarioValueDone();
}

void TScenariosForm::setScenarioValue(const QString &id, const QString &, const QString &value, int)
{
    bool okId = false;
    // An id or value that does not parse, or a value that is infinite or NaN, is ignored.
    const int group = id.trimmed().toInt(&okId);
    bool okValue = false;
    const double v = value.trimmed().toDouble(&okValue);
    if (!okId || !okValue || !std::isfinite(v))
        return;
    // The value is clamped to ±2e9 before rounding, so the int stays in range; for example, "3.6"
    // gives 4.
    const int whole = int(std::lround(std::clamp(v, -2.0e9, 2.0e9)));
    for (auto &e : eml) {
        if (e->iscommand || e->rtype < 0 || e->rtype >= 100)
            continue;
        if (e->rtype == 36) {
            // A shutter is asked for by its position and slat groups.
            const int position = e->gval() >= 1 ? e->gval() : e->id;
            const bool hasSlats = e->fval() > 0;
            // The slat match is tested first and sets rval; otherwise a position match sets ival.
            // For example, with groups 14 and 15, an answer for 15 goes to rval.
            if (hasSlats && std::lround(e->fval()) == group)
                e->setRval(whole);
            else if (position == group)
                e->setIval(whole);
            continue;
        }
        if (e->id != group)
            continue;
        // rtype 0, 1 and 31 take the rounded value and 32 takes the exact double; other types stay
        // as they were.
        switch (e->rtype) {
        case 0:
        case 1:
        case 31:
            e->setIval(whole);
            break;
        case 32:
            e->setFval(v);
            break;
        default:
            break;
        }
    }
}

void TScenariosForm::setScenarioValueDone()
{
    // Rebuilding makes the editor show the values that just arrived.
    if (m_scon)
        m_scon->Rebuild();
    ShowAddPanel(false);
}

// ---- scenes

void TScenariosForm::addScene()
{
    // Adding is possible only when the last scene list allowed it.
    if (!canaddscene)
        return;
    leaveDeleteMode();
    freeEditors();
    eml.clear();
    dml.clear();
    delchanged = false;
    sceneidloaded = -1;
    showLoading(QStringLiteral("Loading scenario..."));
    const QPointer<TScenariosForm> self(this);
    m_quib.onSceneAdded = [self](int id, const QString &name) {
        if (self)
            self->SceneAdded(id, name);
    };
    // -2 marks a pending add. SceneAdded accepts the reply only while the value is still -2, so
    // selecting another scene meanwhile discards it.
    currentSceneEdit = -2;
    m_quib.addScene(this);
}

void TScenariosForm::SceneAdded(int newId, const QString &name)
{
    if (currentSceneEdit != -2)
        return;
    // The new row is deletable and is selected with m_fillingList raised, so selectScene does not
    // run; its entries are then fetched as for a selected scene.
    auto *row = new QListWidgetItem(name);
    row->setData(kIdRole, newId);
    row->setData(kDeletableRole, true);
    m_list->addItem(row);
    const QPointer<TScenariosForm> self(this);
    m_quib.onSceneItemsLoaded = [self](int sid, SceneItems &in, SceneItems &out) {
        if (self)
            self->SceneDetailsLoaded(sid, in, out);
    };
    currentSceneEdit = newId;
    m_fillingList = true;
    m_list->setCurrentItem(row);
    m_fillingList = false;
    m_deleteScene->setEnabled(true);
    m_quib.getScene(newId, this);
}

void TScenariosForm::deleteScene()
{
    leaveDeleteMode();
    ShowAddPanel(false);
    QListWidgetItem *row = selectedRow();
    // Needs a selected row and a scene id of at least 0 in currentSceneEdit.
    if (!row || currentSceneEdit < 0)
        return;
    if (!kavro::askConfirm(translate(QStringLiteral("Are you sure?"))))
        return;
    sceneidloaded = 0;
    freeEditors();
    eml.clear();
    dml.clear();
    delchanged = false;
    m_loading->hide();
    // The delete request uses the id before currentSceneEdit falls back to -1.
    m_quib.deleteScene(currentSceneEdit, this);
    currentSceneEdit = -1;
    m_deleteScene->setEnabled(false);
    m_fillingList = true;
    // takeItem detaches the row from the list, and delete frees it.
    delete m_list->takeItem(m_list->row(row));
    m_list->setCurrentRow(-1);
    m_fillingList = false;
}

void TScenariosForm::openRename(int row)
{
    QListWidgetItem *item = row >= 0 ? m_list->item(row) : nullptr;
    // Rows with a negative id, such as the loading row, cannot be renamed. renameid holds the
    // target while the overlay is open.
    if (!item || item->data(kIdRole).toInt() < 0)
        return;
    renameid = item->data(kIdRole).toInt();
    m_renameEdit->setText(item->text());
    m_renameBG->show();
    m_renameBG->raise();
    m_renameEdit->setFocus();
    m_renameEdit->selectAll();
}

void TScenariosForm::renameOK()
{
    // Acts only while the overlay is visible.
    if (!m_renameBG->isVisible())
        return;
    QString name = m_renameEdit->text();
    // Line breaks are removed; for example, "Hall\nway" becomes "Hallway". Every row with that id
    // is renamed at once, without waiting for a reply.
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    m_quib.renameScene(renameid, name, this);
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(kIdRole).toInt() == renameid)
            m_list->item(i)->setText(name);
    }
    m_renameBG->hide();
}

void TScenariosForm::SaveScene()
{
    leaveDeleteMode();
    // Saves only when the entries shown belong to the scene being edited, then clears all change
    // marks.
    if (currentSceneEdit < 0 || sceneidloaded != currentSceneEdit)
        return;
    m_quib.saveScene(kavro::writeSceneDocument(currentSceneEdit, kavro::pointers(eml)), this);
    for (auto &e : eml)
        e->changed = false;
    delchanged = false;
}

void TScenariosForm::OKClick()
{
    if (haschanged() &&
        kavro::askWarning(translate(QStringLiteral("Scenario has changed, save the changed?"))))
        SaveScene();
    // OK is emitted whether or not the user chose to save.
    emit finished(kResultOK);
}

void TScenariosForm::CancelClick()
{
    // With the rename overlay open, Cancel only closes the overlay; the next press closes the
    // form.
    if (m_renameBG->isVisible()) {
        m_renameBG->hide();
        return;
    }
    emit finished(kResultCancel);
}

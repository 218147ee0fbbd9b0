/*
 * Shows one page as a vertically scrolled list of cell widgets and builds its rows lazily.
 * RebuildPage turns the page's first section into PendingRow entries. buildRowsTo then creates
 * cells from the front of that queue until the built height reaches a target; the first paint,
 * scrolling and resizing drive it. A tail widget below the cells keeps the scroll range near its
 * final size. Pending rows stand in for their cells with the status router, or take lines from
 * processStatusData, and replay the kept lines into the cell once it is built. Page-wide state
 * (refreshed, shown, websites hidden, visibility applied, marked page) is kept in flags so that
 * rows built late catch up.
 */
#include "list_page.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "frame_sizing.h"
#include "keyboard_access.h"
#include "page_component.h"
#include "page_controller.h"
#include "status_router.h"
#include "status_text.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A registered row type: its cell factory and, optionally, the function giving the status ids its
// cells listen to.
struct TCellClass
{
    TkavroListPage::CellFactory make;
    TkavroListPage::StatusIdsFunction ids;
};

QHash<QString, TCellClass> &cellClasses()
{
    // A function-local static, so registrations from other files work whatever the order of static
    // initialisation.
    static QHash<QString, TCellClass> classes;
    return classes;
}

std::function<TkavroPageComponent *()> &basePageSource()
{
    // Supplies the root page that subpage links are resolved against. It is empty until
    // setBasePageSource is called.
    static std::function<TkavroPageComponent *()> source;
    return source;
}

// Types whose value comes from the float slot when the row is built.
bool isFloatValueType(const QString &t)
{
    // Matched by exact, case-sensitive type name.
    static const QStringList kTypes{QStringLiteral("freevalue"), QStringLiteral("tempc"),
                                    QStringLiteral("inten"),     QStringLiteral("wind"),
                                    QStringLiteral("press"),     QStringLiteral("humid")};
    return kTypes.contains(t);
}

// Row types that have a control of their own; until it is installed they show
// their name and value.
bool isControlType(const QString &t)
{
    static const QStringList kTypes{
        QStringLiteral("page"),        QStringLiteral("subpage"),     QStringLiteral("switch"),
        QStringLiteral("dimmer"),      QStringLiteral("sendvalue"),   QStringLiteral("url"),
        QStringLiteral("time"),        QStringLiteral("freecontrol"), QStringLiteral("tempcontrol"),
        QStringLiteral("camera"),      QStringLiteral("iconrow"),     QStringLiteral("flextext"),
        QStringLiteral("rgb"),         QStringLiteral("graph"),       QStringLiteral("sonos"),
        QStringLiteral("rtc"),         QStringLiteral("albumcover"),  QStringLiteral("weatherinfo"),
        QStringLiteral("ocppcharger"), QStringLiteral("semelement")};
    // Float value types count as control types too, so their fallback row shows its name and
    // value.
    return isFloatValueType(t) || kTypes.contains(t);
}

bool designOne()
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
}

// Groups the page's rows (design one) or clears the groups.
void groupRows(TkavroPageComponent *page)
{
    // A null page is skipped. The design type passed decides whether rows are grouped or the
    // groups cleared.
    if (page)
        page->setGrouping(kavro::TkavroDesign::instance().designType());
}

// The scrolled content: paints the page's background colour and picture,
// which stay in view while the rows scroll.
class TkavroListContent : public QWidget
{
public:
    // Created without a parent; setWidget in the page's constructor reparents it.
    explicit TkavroListContent(TkavroListPage *page) : QWidget(nullptr), m_page(page) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The first paint reports to the page, which widens how far ahead buildVisibleRows builds.
        if (!m_painted) {
            m_painted = true;
            m_page->firstPainted();
        }
        QPainter p(this);
        const int scrollY = m_page->verticalScrollBar()->value();
        const QSize view = m_page->viewport()->size();
        // Only the band from the scroll position down one view height is filled, since the content
        // can be much taller than the view.
        p.fillRect(QRect(0, scrollY, width(), view.height()),
                   QColor::fromRgba(m_page->GetbgColor()));
        const QImage &img = m_page->backgroundImage();
        if (img.isNull())
            return;
        const QRect r = kavro::frames::fitBackground(m_page->bgImageMode(), img.size(),
                                                     view.width(), view.height(), scrollY);
        // Mode 4 tiles the fitted rectangle; every other mode draws the image once into it.
        if (m_page->bgImageMode() == 4)
            p.drawTiledPixmap(r, QPixmap::fromImage(img));
        else
            p.drawImage(r, img);
    }

private:
    TkavroListPage *m_page;
    bool m_painted = false;
};

} // namespace

QStringList TkavroListPage::statusIdsOfRow(const TkavroPageComponent *pc)
{
    // A registered type with an ids function decides its own ids. Every other type, registered or
    // not, uses the base cell's rule.
    const auto it = cellClasses().constFind(pc->cType());
    if (it != cellClasses().cend() && it->ids)
        return it->ids(pc);
    return TkavroBaseCell::statusIdsOf(pc);
}

// A row below the built ones. It takes the status lines of the ids its cell
// will show and keeps the last line of each kind and id, oldest first.
struct TkavroListPage::PendingRow final : IkavroStatusReceiver
{
    // One kept status or group line. group decides which of the cell's two entry points replays
    // it.
    struct Line
    {
        bool group;
        QString id, value, type;
    };

    // ids is computed once here. The router registers the row under these ids, and
    // offerToPendingRows filters by them.
    PendingRow(TkavroPageComponent *c, bool shadow)
        : pc(c), prevShadow(shadow), ids(statusIdsOfRow(c))
    {}

    void keep(bool group, const QString &id, const QString &value, const QString &type)
    {
        // A new line of the same kind and id replaces the earlier one and moves to the end, so
        // replay follows the arrival order of the latest values. Example: status A=1, B=2, A=3
        // leaves B=2, A=3.
        const auto same = [&](const Line &l) { return l.group == group && l.id == id; };
        lines.erase(std::remove_if(lines.begin(), lines.end(), same), lines.end());
        lines.push_back(Line{group, id, value, type});
    }
    void processStatusString(const QString &id, const QString &value, const QString &type) override
    {
        keep(false, id, value, type);
    }
    void processGroupString(const QString &id, const QString &value, const QString &type) override
    {
        keep(true, id, value, type);
    }

    // Not owned; the page component belongs to the page tree.
    TkavroPageComponent *pc;
    bool prevShadow;
    QStringList ids;
    std::vector<Line> lines;
};

void TkavroListPage::registerCellClass(const QString &type, CellFactory factory,
                                       StatusIdsFunction ids)
{
    // QHash::insert replaces any earlier registration of the same type.
    cellClasses().insert(type, TCellClass{std::move(factory), std::move(ids)});
}

void TkavroListPage::setBasePageSource(std::function<TkavroPageComponent *()> source)
{
    basePageSource() = std::move(source);
}

TkavroListPage::TkavroListPage(TkavroPageController *AOwner, TkavroPageComponent *pci)
    : QScrollArea(AOwner), m_pc(pci), xOwner(AOwner)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The rows take the focus; the page follows it (no focus of its own).
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new TkavroListContent(this);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setAlignment(Qt::AlignTop);
    // The tail is always the layout's last item. appendCell inserts rows just above it, and
    // updateTail sizes it for the rows not built yet.
    m_tail = new QWidget(content);
    m_tail->setFixedHeight(0);
    rows->addWidget(m_tail);
    setWidget(content);

    if (m_pc) {
        // Grouping is applied to the page before RebuildPage reads its rows.
        groupRows(m_pc);
        pageIconColor = m_pc->pageIconColor;
    }
    RebuildPage();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { ViewPortPositionChange(); });
    doLayout(this);

    // DelayedInit runs once after kDelayedInitMs; m_dodi guards it against a second run.
    m_delayedtask = new QTimer(this);
    m_delayedtask->setSingleShot(true);
    connect(m_delayedtask, &QTimer::timeout, this, [this] { DelayedInit(); });
    m_delayedtask->start(kDelayedInitMs);
}

TkavroListPage::~TkavroListPage()
{
    m_delayedtask->stop();
    clearCells();
}

void TkavroListPage::clearCells()
{
    // Last to first. The page owns its rows: this is the one place a row is
    // released before the page goes, and the row's destructor drops its
    // pending requests and leaves the status router.
    m_pending.clear();
    while (!m_cells.isEmpty())
        delete m_cells.takeLast();
    // Forgets the marked page, so a rebuilt list starts without a highlight.
    m_markedPage = nullptr;
    updateTail();
}

void TkavroListPage::appendCell(TkavroBaseCell *cell)
{
    if (!cell)
        return;
    auto *rows = static_cast<QVBoxLayout *>(content()->layout());
    // Inserting at the tail's index keeps the tail last.
    rows->insertWidget(rows->indexOf(m_tail), cell);
    // A row built when scrolled to comes after the row above it for Tab.
    if (!m_cells.isEmpty())
        kavro::placeInTabOrderAfter(m_cells.last(), cell);
    m_cells.append(cell);
    // A new row takes the page's current colours. Its background is cellBackground(), not the page
    // background.
    cell->SetspColor(FspColor);
    cell->SetbgColor(cellBackground());
    cell->SetfgColor(FfgColor);
    cell->show();
}

TkavroBaseCell *TkavroListPage::createCell(TkavroPageComponent *component, bool prevShadow)
{
    return makeCell(component, content(), this, prevShadow);
}

TkavroBaseCell *TkavroListPage::makeCell(TkavroPageComponent *component, QWidget *parent,
                                         TkavroListPage *page, bool prevShadow)
{
    const QString type = component->cType();
    TkavroBaseCell *cell = nullptr;
    QString value;
    bool hasValue = false;
    // Float types take their starting value from currentFValue and time rows from currentIValue.
    // Example: a tempc row holding 21.5 starts with the text "21.5".
    if (isFloatValueType(type)) {
        value = QString::number(component->currentFValue());
        hasValue = true;
    } else if (type == QLatin1String("time")) {
        value = QString::number(component->currentIValue());
        hasValue = true;
    }

    // A registered class wins over the built-in header and fallback rows.
    const auto it = cellClasses().constFind(type);
    if (it != cellClasses().cend()) {
        cell = it->make(parent, page, component, prevShadow);
    } else if (type == QLatin1String("groupheader")) {
        cell = new TkavroBaseCell(parent, component);
        cell->leftLabel()->setText(component->Name().toUpper());
        cell->prevHasShadow = prevShadow;
        cell->isHeader = true;
        cell->setFocusPolicy(Qt::NoFocus);
        cell->updategrouping();
    } else {
        cell = new TkavroBaseCell(parent, component);
        if (isControlType(type)) {
            cell->leftLabel()->setText(component->Name());
            cell->showsPlainValue = true;
        }
    }
    // A factory may return null; buildNextRow then drops the row.
    if (!cell)
        return nullptr;
    // A factory may have made its cell under another parent, so it is moved under the requested
    // one.
    if (cell->parentWidget() != parent)
        cell->setParent(parent);
    if (hasValue) {
        // Only a fallback row writes the text into its right label; every cell also gets the value
        // through setValue.
        if (cell->showsPlainValue)
            cell->rightLabel()->setText(value);
        cell->setValue(component->statusgroup(), QString(), value, 0);
    }
    cell->Setextra(component->extra());
    return cell;
}

void TkavroListPage::RebuildPage()
{
    clearCells();
    if (!m_pc)
        return;
    // An empty startup page is a single cell made from the page itself, with no rows queued.
    if (m_pc->cType() == QLatin1String("emptystartup")) {
        appendCell(createCell(m_pc, false));
        registerCells();
        return;
    }
    if (designOne()) {
        // Design one starts the page with an empty strip above the first card.
        auto *spacer = new TkavroBaseCell(content(), m_pc);
        spacer->isTopSpacer = true;
        spacer->setFocusPolicy(Qt::NoFocus);
        spacer->prevHasShadow = false;
        spacer->selectanimation = false;
        spacer->doNotSelectCell = true;
        spacer->updategrouping();
        appendCell(spacer);
    }
    if (TkavroPageComponent *section = m_pc->getSection(0)) {
        TkavroPageComponent *previous = nullptr;
        for (TkavroPageComponent *row : section->rowCells()) {
            // Each row learns whether the row before it has a bottom shadow margin; the first row
            // gets false.
            const bool prevShadow = previous ? previous->BottomShadowMargin() : false;
            m_pending.push_back(std::make_unique<PendingRow>(row, prevShadow));
            previous = row;
        }
    }
    // Pending rows are registered before any is built, so lines for them are kept from now on.
    // Then only the rows near the view are built.
    registerCells();
    buildVisibleRows();
}

void TkavroListPage::buildVisibleRows()
{
    if (m_pending.empty())
        return;
    // Before the page has its size the screen's height stands for it; after
    // the first paint a whole view more is built ahead, while idle.
    int view = viewport()->height();
    // WA_Resized is unset until the widget has been given a size, and until then the viewport
    // height means nothing. Example: before the first paint on a 1080-pixel screen, the margin is
    // 270, so rows are built down to the scroll position plus 1350.
    if (!testAttribute(Qt::WA_Resized) || view <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        view = screen ? screen->availableGeometry().height() : 1080;
    }
    const int margin = m_painted ? view : view / 4;
    buildRowsTo(verticalScrollBar()->value() + view + margin);
}

void TkavroListPage::buildAllRows()
{
    // Builds every pending row, since builtHeight cannot reach the int maximum.
    buildRowsTo(std::numeric_limits<int>::max());
}

int TkavroListPage::builtHeight() const
{
    int h = 0;
    // Hidden rows count 0, as they take no space in the layout.
    for (const TkavroBaseCell *cell : m_cells) {
        if (!cell->isHidden())
            h += cell->height();
    }
    return h;
}

void TkavroListPage::buildRowsTo(int y)
{
    if (m_pending.empty())
        return;
    int h = builtHeight();
    if (h >= y)
        return;
    // Rows built after a refresh ask for their values themselves, in one batch.
    auto &actions = kavro::cellActions();
    // Only after a refresh do new rows ask for values. When beginRefresh returns false, each
    // request goes alone and endRefresh is not called.
    const bool batch = m_refreshed && actions.beginRefresh();
    // Building stops after the row that reaches y, so the last row built may pass it.
    while (!m_pending.empty() && h < y) {
        TkavroBaseCell *cell = buildNextRow();
        if (cell && !cell->isHidden())
            h += cell->height();
    }
    if (batch)
        actions.endRefresh();
    updateTail();
}

TkavroBaseCell *TkavroListPage::buildNextRow()
{
    // The pending row is taken out before the cell is made, so a null cell drops it for good.
    std::unique_ptr<PendingRow> row = std::move(m_pending.front());
    m_pending.pop_front();
    TkavroBaseCell *cell = createCell(row->pc, row->prevShadow);
    if (!cell)
        return nullptr;
    // The cell's index in the list. Rows are built front first, so it matches the slot
    // registerCells gave this pending row.
    const int slot = int(m_cells.size());
    appendCell(cell);
    if (m_router) {
        // A registered pending row hands its registration over to the cell; otherwise the cell is
        // registered anew.
        if (m_router->isRegistered(row.get())) {
            m_router->handOver(row.get(), cell, cell->statusIds());
        } else {
            TkavroStatusPlace place;
            place.page = m_pagePath;
            place.slot = slot;
            place.pageKind = StatusPageKind::List;
            m_router->registerReceiver(cell, place, cell->statusIds());
        }
    }
    // The kept lines are moved out so the pending row can be released before they are replayed.
    const std::vector<PendingRow::Line> lines = std::move(row->lines);
    row.reset();
    // Handling a line can end with the cell deleted, so alive is checked before each line and
    // after the last one.
    QPointer<TkavroBaseCell> alive(cell);
    for (const PendingRow::Line &l : lines) {
        if (!alive)
            return nullptr;
        if (l.group)
            cell->processGroupString(l.id, l.value, l.type);
        else
            cell->processStatusString(l.id, l.value, l.type);
    }
    if (!alive)
        return nullptr;
    // Catches up with page state set before this row existed: visibility, the marked page,
    // refresh, hidden websites and shown, in that order.
    if (m_visibilityApplied) {
        TkavroPageComponent *c = cell->pagecomponent();
        cell->setVisible(!c || c == m_pc || c->isVisible());
        cell->updategrouping();
        cell->doLayout(this);
    }
    // Only page cells are marked, as in GoneToPage.
    if (m_markedPage && cell->pagecomponent() == m_markedPage && cell->inherits("TkavroPageCell"))
        markPageCell(cell, true);
    if (m_refreshed)
        cell->RefreshValues();
    if (m_websitesHidden)
        cell->HideWebsites();
    if (m_shown) {
        cell->willShow();
        cell->didShow();
    }
    return cell;
}

void TkavroListPage::updateTail()
{
    if (!m_tail)
        return;
    // The rows not built yet take about the height of the built ones each.
    int shown = 0;
    for (const TkavroBaseCell *cell : std::as_const(m_cells)) {
        if (!cell->isHidden() && !cell->isTopSpacer)
            ++shown;
    }
    const int built = builtHeight();
    // Example: three shown rows in 150 pixels give 50 per row, and four pending rows whose vis is
    // not 0 then make a 200-pixel tail. With no shown row, 50 is assumed.
    const int rowHeight = shown > 0 ? std::max(1, built / shown) : 50;
    qint64 rows = 0;
    for (const auto &row : m_pending) {
        if (row->pc->vis != 0)
            ++rows;
    }
    // The qint64 product and the clamp keep a long queue from passing the widget size limit.
    const int h = int(std::min<qint64>(rows * rowHeight, QWIDGETSIZE_MAX));
    // Set only when it changed, so an unchanged tail causes no new layout.
    if (m_tail->height() != h || m_tail->minimumHeight() != h)
        m_tail->setFixedHeight(h);
}

void TkavroListPage::firstPainted()
{
    // Runs once. The zero-delay timer defers the build until pending events have been handled.
    if (m_painted)
        return;
    m_painted = true;
    // The rows just below the view are built as soon as the window is idle.
    QTimer::singleShot(0, this, [this] { buildVisibleRows(); });
}

void TkavroListPage::setStatusRouter(TkavroStatusRouter *router, const QList<int> &pagePath)
{
    m_router = router;
    m_pagePath = pagePath;
    // Registering right away lets the router feed both built cells and pending rows.
    registerCells();
}

void TkavroListPage::registerCells()
{
    if (!m_router)
        return;
    TkavroStatusPlace place;
    place.page = m_pagePath;
    place.pageKind = StatusPageKind::List;
    // Slots follow list order: built cells take 0 to n-1, then pending rows take n, n+1 and on.
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        place.slot = int(i);
        m_router->registerReceiver(m_cells.at(i), place, m_cells.at(i)->statusIds());
    }
    for (size_t k = 0; k < m_pending.size(); ++k) {
        place.slot = int(m_cells.size() + qsizetype(k));
        m_router->registerReceiver(m_pending[k].get(), place, m_pending[k]->ids);
    }
}

void TkavroListPage::SetfgColor(quint32 c)
{
    FfgColor = c;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->SetfgColor(c);
}

quint32 TkavroListPage::cellBackground() const
{
    // Design one's cells take the card colour; classic rows stay clear.
    return designOne() ? kavro::TkavroDesign::instance().color(kavro::PaletteRole::Card) : 0;
}

void TkavroListPage::SetbgColor(quint32 c)
{
    // Design one shows the scheme's page background whatever is asked.
    const quint32 designBg =
        kavro::TkavroDesign::instance().color(kavro::PaletteRole::PageBackground);
    // A zero design background counts as none, so the requested colour is used. Cells get
    // cellBackground() either way.
    FbgColor = designOne() && designBg != 0 ? designBg : c;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->SetbgColor(cellBackground());
    content()->update();
}

void TkavroListPage::SetspColor(quint32 c)
{
    FspColor = c;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->SetspColor(c);
}

void TkavroListPage::iconsVisibilityUpdate()
{
    // Once set, rows built later apply visibility themselves. Cells without a component, and the
    // cell of the page's own component, stay visible.
    m_visibilityApplied = true;
    groupRows(m_pc);
    // Hidden rows take no space; the layout keeps the list order.
    for (qsizetype i = m_cells.size() - 1; i >= 0; --i) {
        TkavroBaseCell *cell = m_cells.at(i);
        TkavroPageComponent *c = cell->pagecomponent();
        cell->setVisible(!c || c == m_pc || c->isVisible());
        cell->updategrouping();
        cell->doLayout(this);
    }
    updateTail();
}

void TkavroListPage::doLayout(QObject *Sender)
{
    doLayoutE(Sender, false);
}

void TkavroListPage::doLayoutFR()
{
    doLayoutE(nullptr, true);
}

void TkavroListPage::doLayoutFR2()
{
    doLayoutE(nullptr, false);
}

void TkavroListPage::doLayoutE(QObject *, bool forceRepaint)
{
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->doLayout(this);
    if (forceRepaint)
        content()->update();
}

TkavroPageComponent *TkavroListPage::resolvePageLink(TkavroPageComponent *pagecomponent)
{
    // Only subpage rows are links, and their value is the target page number looked up under the
    // base page. Other components pass through. A missing base, a non-numeric value or a page not
    // found gives null, which GotoPage ignores.
    if (!pagecomponent || pagecomponent->cType() != QLatin1String("subpage"))
        return pagecomponent;
    TkavroPageComponent *base = basePageSource() ? basePageSource()() : nullptr;
    bool ok = false;
    const int nr = pagecomponent->value().toInt(&ok);
    if (!base || !ok)
        return nullptr;
    const QList<TkavroPageComponent *> path = base->findPage(nr, 0, 15);
    return path.isEmpty() ? nullptr : path.last();
}

void TkavroListPage::GotoPage(TkavroPageComponent *pagecomponent)
{
    if (!xOwner)
        return;
    if (TkavroPageComponent *target = resolvePageLink(pagecomponent))
        xOwner->gotoPage(target);
}

void TkavroListPage::GoneToPage(TkavroPageComponent *pagecomponent)
{
    // Only design one marks rows. markPageCell skips cells already in the wanted state, so no
    // animation runs twice.
    if (!designOne())
        return;
    // The page row of the page shown beside this menu stays highlighted.
    m_markedPage = pagecomponent;
    for (TkavroBaseCell *cell : std::as_const(m_cells)) {
        if (cell->inherits("TkavroPageCell"))
            markPageCell(cell, cell->pagecomponent() == pagecomponent);
    }
}

void TkavroListPage::markPageCell(TkavroBaseCell *cell, bool marked)
{
    if (cell->property("pageselected").toBool() == marked)
        return;
    // One animation runs when a row is marked and another when it is unmarked; the property
    // records the state.
    cell->DoAnimation(marked ? 3 : 4);
    cell->setProperty("pageselected", marked);
}

bool TkavroListPage::Confirm(QObject *Sender, const QString &msg)
{
    // Gives false when there is no owner.
    return xOwner && xOwner->Confirm(Sender, msg);
}

void TkavroListPage::setBGimage(const QImage &bmp, int mode)
{
    // Design one shows no picture behind its cards.
    m_BGbitmap = designOne() ? QImage() : bmp;
    m_bgImageMode = mode;
    content()->update();
}

void TkavroListPage::DoResize(QObject *)
{
    // A resize jumps back to the top, then builds rows for the new view height.
    verticalScrollBar()->setValue(0);
    buildVisibleRows();
    doLayout(this);
}

void TkavroListPage::DoRealign(QObject *)
{
    if (QLayout *l = content()->layout())
        l->activate();
}

void TkavroListPage::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    DoResize(this);
}

void TkavroListPage::DelayedInit()
{
    // Runs once. It applies row visibility for the first time; after that, built rows apply it
    // themselves.
    if (m_dodi)
        return;
    m_dodi = true;
    DoRealign(this);
    m_lastScroll = kavro::cellClockMs();
    verticalScrollBar()->setValue(0);
    doLayout(this);
    content()->update();
    iconsVisibilityUpdate();
}

void TkavroListPage::ViewPortPositionChange()
{
    m_lastScroll = kavro::cellClockMs();
    buildVisibleRows();
    doLayout(this);
    content()->update();
    if (m_dodi)
        m_delayedtask->stop();
}

void TkavroListPage::processStatusData(const QString &S)
{
    const kavro::StatusText text = kavro::parseStatusText(S);
    for (const kavro::StatusLine &l : text.lines) {
        if (l.kind == kavro::StatusLineKind::Status) {
            // Every status line reaches the page component, even with a router. Group lines go
            // only to cells and pending rows, and only when there is no router.
            if (m_pc)
                m_pc->processStatusString(l.id, l.value, l.type, 15);
            // With a router the cells get their lines from it.
            if (m_router)
                continue;
            // Iterates over a copy, so changes to m_cells while a line is handled do not disturb
            // the loop.
            const QList<TkavroBaseCell *> cells = m_cells;
            for (TkavroBaseCell *cell : cells)
                cell->processStatusString(l.id, l.value, l.type);
            offerToPendingRows(l);
        } else if (l.kind == kavro::StatusLineKind::Group && !m_router) {
            const QList<TkavroBaseCell *> cells = m_cells;
            for (TkavroBaseCell *cell : cells)
                cell->processGroupString(l.id, l.value, l.type);
            offerToPendingRows(l);
        }
    }
}

void TkavroListPage::offerToPendingRows(const kavro::StatusLine &l)
{
    for (const auto &row : m_pending) {
        // Only pending rows whose ids contain the line's id keep it.
        if (!row->ids.contains(l.id))
            continue;
        if (l.kind == kavro::StatusLineKind::Group)
            row->processGroupString(l.id, l.value, l.type);
        else
            row->processStatusString(l.id, l.value, l.type);
    }
}

void TkavroListPage::RefreshValues(QObject *)
{
    // Set so that rows built later ask for their values too.
    m_refreshed = true;
    if (m_pc)
        m_pc->refreshValuesDept(2);
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->RefreshValues();
}

void TkavroListPage::RefreshImages()
{
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->RefreshImages();
}

void TkavroListPage::HideWebsites()
{
    m_websitesHidden = true;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->HideWebsites();
}

void TkavroListPage::ShowWebsites()
{
    m_websitesHidden = false;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->ShowWebsites();
}

void TkavroListPage::willShow()
{
    m_shown = true;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->willShow();
}

void TkavroListPage::willHide()
{
    m_shown = false;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->willHide();
}

void TkavroListPage::didShow()
{
    m_shown = true;
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        cell->didShow();
    // After the cells, reports the page number to the controller when the page's value parses as
    // an integer.
    bool ok = false;
    const int nr = m_pc ? m_pc->value().toInt(&ok) : 0;
    if (ok)
        kavro::cellActions().pageOpened(nr);
}

void TkavroListPage::userActive() {}

void TkavroListPage::removeAllSenders()
{
    // Drops the requests of each built cell.
    for (TkavroBaseCell *cell : std::as_const(m_cells))
        kavro::cellActions().removeAllSenders(cell);
}

bool TkavroListPage::isVis() const
{
    // The page counts as visible only when its owner also reports itself visible.
    return isVisible() && parentWidget() && xOwner && xOwner->isVis();
}

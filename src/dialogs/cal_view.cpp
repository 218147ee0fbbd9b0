/*
 * Draws a day or week scheduler as a scroll area of hour rows. A day view has one column; a week
 * view has seven, Monday to Sunday, with a fixed header of weekday names. Hour labels run down the
 * left. addItem creates a hidden TCalItem for each scheduled time, and updateLayout then places
 * every item with itemPlaces, which splits an hour cell among its items. updateLayout also uses
 * continuesCells to find which hour cells are tinted by an action that stays in force until the
 * next item. A click on an item reports its SchedulerTime through onTimeItemClick; a click on
 * empty column space reports a slot number through onTimeClick.
 */
#include "cal_view.h"

// The calendar view of day and week schedulers.

#include "base_cell.h"
#include "design.h"
#include "languages.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

namespace kavro {

QColor getActionColor(const QString &colorName, int variant)
{
    struct Entry
    {
        const char *name;
        QRgb item;
        QRgb continues;
    };
    static const Entry table[] = {
        {"blue", 0xFF36ADF5, 0xFF7BC7F5},   {"yellow", 0xFFFCCA43, 0xFFF9DA83},
        {"green", 0xFF6CDA4B, 0xFF9DE488},  {"orange", 0xFFFA9339, 0xFFF8B67D},
        {"purple", 0xFFC676DC, 0xFFD6A6E4},
    };
    // Any name not in the table, the empty name included, gets this red pair.
    QRgb item = 0xFFFC0D1B;
    QRgb continues = 0xFFF9616A;
    for (const Entry &e : table) {
        if (colorName == QLatin1String(e.name)) {
            item = e.item;
            continues = e.continues;
            break;
        }
    }
    // Variant 2 gives the lighter continues colour, and any other variant gives the item colour.
    return QColor::fromRgba(variant == 2 ? continues : item);
}

} // namespace kavro

namespace {

QColor designColorOr(kavro::PaletteRole role, QRgb fallback)
{
    const quint32 c = kavro::TkavroDesign::instance().color(role);
    // A design colour of 0 counts as unset and gives the fallback instead.
    return QColor::fromRgba(c != 0 ? c : fallback);
}

QColor gridLineColor()
{
    const auto &design = kavro::TkavroDesign::instance();
    const quint32 c = kavro::designSeparatorColor(design.designType(), design.colorScheme());
    return QColor::fromRgba(c != 0 ? c : 0xFFDCDCDC);
}

QFont smallFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(10);
    return f;
}

int clampHour(int hour)
{
    // Out-of-range hours land in the first or the last row rather than outside the grid.
    return std::clamp(hour, 0, TCalView::kHours - 1);
}

// Dark text on the light action colours, white on the others.
quint32 textColorOn(const QColor &fill)
{
    // Weighted luma: the yellow item colour gives about 0.79 and gets black text, while the blue
    // one gives about 0.57 and gets white.
    const double lum = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
    return lum > 0.6 ? 0xFF000000 : 0xFFFFFFFF;
}

// One column of hour cells; a click on it (not on an item) asks for a slot.
class CalColumn : public QWidget
{
public:
    CalColumn(QWidget *parent, TCalView *view, int index)
        : QWidget(parent), m_view(view), m_index(index)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), designColorOr(kavro::PaletteRole::Card, 0xFFFFFFFF));
        // Tinted cells are filled first so that the hour lines are drawn over them.
        for (const TCalCell &cell : m_view->filledCells()) {
            if (cell.column == m_index)
                p.fillRect(
                    QRect(0, cell.hour * TCalView::kRowHeight, width(), TCalView::kRowHeight),
                    cell.color);
        }
        p.setPen(gridLineColor());
        for (int h = 0; h <= TCalView::kHours; ++h) {
            // The last line is pulled up to height - 1 so that it stays inside the column.
            const int y = std::min(h * TCalView::kRowHeight, height() - 1);
            p.drawLine(0, y, width() - 1, y);
        }
        p.drawLine(0, 0, 0, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    }

    // The press is accepted so that this column also receives the matching release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // A release outside the column, after dragging out, asks for nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_view->ColumnMouseUp(m_index, int(event->position().y()));
    }

private:
    TCalView *m_view;
    int m_index;
};

// The scrolled area: hour labels on the left, the columns right of them.
class CalContent : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), designColorOr(kavro::PaletteRole::PageBackground,
                                         palette().color(QPalette::Window).rgba()));
        p.setFont(smallFont(font()));
        p.setPen(designColorOr(kavro::PaletteRole::SecondaryText, 0xFF808080));
        for (int h = 0; h < TCalView::kHours; ++h) {
            const QRect r(0, h * TCalView::kRowHeight, TCalView::kHourGutter - 4,
                          TCalView::kRowHeight);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(h) + QStringLiteral(":00"));
        }
    }
};

// The weekday names over the week view's columns; it follows the
// horizontal scrolling of the columns.
class CalHeader : public QWidget
{
public:
    CalHeader(QWidget *parent, TCalView *view) : QWidget(parent), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), designColorOr(kavro::PaletteRole::PageBackground,
                                         palette().color(QPalette::Window).rgba()));
        p.setFont(smallFont(font()));
        p.setPen(designColorOr(kavro::PaletteRole::SecondaryText, 0xFF808080));
        // The header lies outside the scrolled viewport, so it shifts its titles by the horizontal
        // scroll value itself.
        const int shift = m_view->horizontalScrollBar()->value();
        for (int c = 0; c < m_view->columnCount(); ++c) {
            const QRect r(TCalView::kHourGutter + c * TCalView::kWeekColumnWidth - shift, 0,
                          TCalView::kWeekColumnWidth, height());
            p.drawText(r, Qt::AlignCenter, TCalView::columnTitle(c));
        }
    }

private:
    TCalView *m_view;
};

// A small sun on a horizon line, with an arrow below it pointing up for
// sunrise and down for sunset.
void drawSun(QPainter &p, const QRectF &box, bool rising, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = box.width();
    const double cx = box.center().x();
    // The horizon sits 62% down a square box and the sun's radius is 24% of its side: a 20-pixel
    // box puts the horizon 12.4 pixels down, with a radius of 4.8.
    const double horizon = box.top() + s * 0.62;
    const double r = s * 0.24;
    QPen pen(color, std::max(1.0, s / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(color);
    // The half of the sun above the horizon.
    QPainterPath half;
    half.moveTo(cx - r, horizon);
    // Starting at 180 degrees and sweeping -180 traces the upper half of the circle from its left
    // end to its right end.
    half.arcTo(QRectF(cx - r, horizon - r, 2 * r, 2 * r), 180, -180);
    half.closeSubpath();
    p.drawPath(half);
    // The rays are spread evenly about the vertical and run from 8% to 22% of the side beyond the
    // rim.
    for (int deg : {150, 115, 90, 65, 30}) {
        const double a = deg * std::numbers::pi / 180.0;
        const double r1 = r + s * 0.08;
        const double r2 = r + s * 0.22;
        p.drawLine(QPointF(cx + r1 * std::cos(a), horizon - r1 * std::sin(a)),
                   QPointF(cx + r2 * std::cos(a), horizon - r2 * std::sin(a)));
    }
    p.drawLine(QPointF(box.left(), horizon), QPointF(box.right(), horizon));
    // The arrow in the space under the horizon.
    const double top = horizon + s * 0.1;
    const double bottom = box.bottom();
    const double w = s * 0.2;
    QPolygonF arrow;
    // For sunrise the tip of the arrow is at the top, and for sunset at the bottom.
    if (rising)
        arrow << QPointF(cx, top) << QPointF(cx - w, bottom) << QPointF(cx + w, bottom);
    else
        arrow << QPointF(cx, bottom) << QPointF(cx - w, top) << QPointF(cx + w, top);
    p.setPen(Qt::NoPen);
    p.drawPolygon(arrow);
    p.restore();
}

} // namespace

// ---- TCalItem ----

TCalItem::TCalItem(QWidget *parent, TCalView *view) : QWidget(parent), m_view(view)
{
    m_name = new QLabel(this);
    m_name->setFont(smallFont(m_name->font()));
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect TCalItem::sunRect() const
{
    if (!sunrise && !sunset)
        return {};
    // The sun takes a square of the item's smaller side less 2 pixels, at least 1 pixel, set 1
    // pixel in from the corner.
    const int side = std::max(1, std::min(height(), width()) - 2);
    return QRect(1, 1, side, side);
}

void TCalItem::updateLayout()
{
    m_name->setText(actionname);
    kavro::setTextColor(m_name, textColorOn(color));
    const QRect sun = sunRect();
    // The name starts 2 pixels right of the sun, or 3 pixels in when there is no sun.
    const int x = sun.isEmpty() ? 3 : sun.right() + 2;
    m_name->setGeometry(x, 0, std::max(0, width() - x - 1), height());
    update();
}

void TCalItem::resizeEvent(QResizeEvent *)
{
    updateLayout();
}

void TCalItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One pixel left free on the right and at the bottom keeps neighbours
    // and the hour lines apart.
    p.fillRect(QRect(0, 0, std::max(1, width() - 1), std::max(1, height() - 1)), color);
    const QRect sun = sunRect();
    if (!sun.isEmpty())
        drawSun(p, QRectF(sun).adjusted(0.5, 0.5, -0.5, -0.5), sunrise,
                QColor::fromRgba(textColorOn(color)));
}

void TCalItem::mousePressEvent(QMouseEvent *event)
{
    // Taken here so that the column underneath does not see the click.
    event->accept();
}

void TCalItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Only a left release still over the item counts, and only when the item has a view to report
    // to.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_view)
        m_view->ItemMouseUp(this);
}

// ---- TCalView ----

TCalView::TCalView(QWidget *parent, int SType) : QScrollArea(parent), SType(SType)
{
    setFrameShape(QFrame::NoFrame);
    // The content keeps its fixed size, so the area scrolls instead of squeezing the columns.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_content = new CalContent;
    const int colWidth = columnWidthFor(SType);
    for (int c = 0; c < columnCountFor(SType); ++c) {
        auto *column = new CalColumn(m_content, this, c);
        // The extra pixel of height gives the last hour line a row to be drawn on.
        column->setGeometry(kHourGutter + c * colWidth, 0, colWidth, kHours * kRowHeight + 1);
        m_columns.append(column);
    }
    m_content->setFixedSize(kHourGutter + columnCountFor(SType) * colWidth + 1,
                            kHours * kRowHeight + 1);
    setWidget(m_content);

    if (SType == kWeekView) {
        m_header = new CalHeader(this, this);
        // The top viewport margin makes room for the header. The header is a child of the scroll
        // area itself, so it does not scroll vertically.
        setViewportMargins(0, kHeaderHeight, 0, 0);
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header,
                [this] { m_header->update(); });
        placeHeader();
    }
}

TCalView::~TCalView() = default;

int TCalView::columnCountFor(int stype)
{
    return stype == kDayView ? 1 : 7;
}

int TCalView::columnWidthFor(int stype)
{
    return stype == kDayView ? kDayColumnWidth : kWeekColumnWidth;
}

int TCalView::columnOf(int stype, int wday)
{
    if (stype == kDayView)
        return 0;
    // Week days 1 to 7 map to columns 0 (Monday) to 6.
    if (wday < 1 || wday > 7)
        return 6; // 0 (and anything unknown) is Sunday
    return wday - 1;
}

QString TCalView::columnTitle(int column)
{
    // Weekday names are numbered from Sunday (1) to Saturday (7); the
    // columns run from Monday to Sunday.
    return kavro::weekdayName((column + 1) % 7 + 1);
}

int TCalView::slotFor(int stype, int column, int y)
{
    // The row comes from y. For example, column 2 of a week view at y = 5 * kRowHeight + 3 gives
    // slot 305; a day view gives the row alone, 5.
    const int row = std::clamp(y / kRowHeight, 0, kHours - 1);
    if (stype == kDayView)
        return row;
    return (std::clamp(column, 0, 6) + 1) * 100 + row;
}

QList<TCalItemPlace> TCalView::itemPlaces(int stype, const QList<QPair<int, int>> &wdayHours)
{
    const int colWidth = columnWidthFor(stype);
    QList<TCalItemPlace> places;
    places.reserve(wdayHours.size());
    for (const auto &[wday, hour] : wdayHours) {
        TCalItemPlace place;
        place.column = columnOf(stype, wday);
        const int h = clampHour(hour);
        // samenr counts the earlier items in the same cell and so gives this item's position;
        // samecount counts every item in the cell, this one included.
        for (const TCalItemPlace &before : std::as_const(places)) {
            // The cell is matched by its top edge, which comes from the clamped hour.
            if (before.column == place.column && before.rect.y() == h * kRowHeight)
                ++place.samenr;
        }
        for (const auto &[w2, h2] : wdayHours) {
            if (columnOf(stype, w2) == place.column && clampHour(h2) == h)
                ++place.samecount;
        }
        // One share more than there are items, so that part of the hour
        // stays free to click.
        const int w = colWidth / (place.samecount + 1);
        // Two items in one hour of a column W pixels wide each get W/3, at x 0 and W/3, and the
        // last third stays free.
        place.rect = QRect(place.samenr * w, h * kRowHeight, w, kRowHeight);
        places.append(place);
    }
    return places;
}

QList<TCalCell> TCalView::continuesCells(int stype, const QList<TCalTimeSpot> &spots)
{
    // Cells are numbered column by column as column * kHours + hour, so a week runs from Monday
    // 0:00 to Sunday's last hour as one sequence.
    const int total = columnCountFor(stype) * kHours;
    auto cellOf = [stype](const TCalTimeSpot &s) {
        return columnOf(stype, s.wday) * kHours + clampHour(s.hour);
    };
    QList<int> order(spots.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort by cell, then minute, is stable, so items at equal times keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int ca = cellOf(spots[a]);
        const int cb = cellOf(spots[b]);
        if (ca != cb)
            return ca < cb;
        return spots[a].minute < spots[b].minute;
    });

    QList<QColor> fill(total);
    auto fillRange = [&fill](int from, int to, const QColor &c) {
        for (int i = from; i < to; ++i)
            fill[i] = c;
    };
    for (int k = 0; k < order.size(); ++k) {
        const TCalTimeSpot &s = spots[order[k]];
        if (!s.continues.isValid())
            continue;
        const int start = cellOf(s);
        if (k + 1 < order.size()) {
            // The fill runs from the item's own cell up to, but not including, the next item's
            // cell, whether or not that item continues; a next item in the same cell leaves
            // nothing filled.
            fillRange(start, cellOf(spots[order[k + 1]]), s.continues);
            continue;
        }
        // The last action stays in force to the end and, round again from
        // the start, up to the first item whose action continues.
        fillRange(start, total, s.continues);
        // This wraps round from cell 0 up to the first continuing item. When the last item is
        // itself the first one that continues, the whole grid takes its colour.
        for (int first : order) {
            if (spots[first].continues.isValid()) {
                fillRange(0, cellOf(spots[first]), s.continues);
                break;
            }
        }
    }

    QList<TCalCell> cells;
    for (int i = 0; i < total; ++i) {
        // An invalid colour marks an unfilled cell; each filled one is listed with its column,
        // hour and colour.
        if (fill[i].isValid())
            cells.append({i / kHours, i % kHours, fill[i]});
    }
    return cells;
}

TCalItem *TCalView::addItem(const SchedulerTime &t, int action, const QString &actionName,
                            const QString &colorName, bool continues)
{
    // An action counts only with a positive number and a colour name; otherwise the item is black,
    // with no name and no continuation.
    const bool hasAction = action > 0 && !colorName.isEmpty();
    auto *item = new TCalItem(m_columns.value(columnOf(SType, t.wday)), this);
    item->stime = t;
    SchedulerTime placed = t;
    // A time tied to sunrise or sunset moves only when that time is known (above 0). stime keeps
    // the unmoved time, which is what a click reports.
    if ((t.sunrise && sunrisetime > 0) || (t.sunset && sunsettime > 0))
        placed.updateTime(sunrisetime, sunsettime);
    item->wday = t.wday;
    item->hour = placed.hour;
    item->minute = placed.min;
    item->sunrise = t.sunrise;
    item->sunset = t.sunset;
    item->mindiff = t.diffmin;
    item->action = hasAction ? action : 0;
    item->color = hasAction ? kavro::getActionColor(colorName, 1) : QColor(Qt::black);
    item->actionname = hasAction ? actionName : QString();
    item->continues = hasAction && continues ? kavro::getActionColor(colorName, 2) : QColor();
    // Items stay hidden until updateLayout places them.
    item->hide();
    m_items.append(item);
    return item;
}

void TCalView::removeAllItems()
{
    // Items go later: the one clicked may be the one asking for the rebuild.
    for (TCalItem *item : std::as_const(m_items)) {
        item->hide();
        item->deleteLater();
    }
    m_items.clear();
    m_filled.clear();
    for (QWidget *column : std::as_const(m_columns))
        column->update();
}

void TCalView::updateLayout()
{
    QList<QPair<int, int>> wdayHours;
    QList<TCalTimeSpot> spots;
    for (const TCalItem *item : std::as_const(m_items)) {
        wdayHours.append({item->wday, item->hour});
        spots.append({item->wday, item->hour, item->minute, item->continues});
    }
    const QList<TCalItemPlace> places = itemPlaces(SType, wdayHours);
    for (int i = 0; i < m_items.size(); ++i) {
        TCalItem *item = m_items[i];
        const TCalItemPlace &place = places[i];
        item->samecount = place.samecount;
        item->samenr = place.samenr;
        QWidget *column = m_columns.value(place.column);
        // Each item is kept as a child of the column it is drawn in.
        if (item->parentWidget() != column)
            item->setParent(column);
        item->setGeometry(place.rect);
        item->updateLayout();
        item->show();
    }
    // The tinted cells are recomputed from the same items, and every column repaints so that they
    // show.
    m_filled = continuesCells(SType, spots);
    for (QWidget *column : std::as_const(m_columns))
        column->update();
}

void TCalView::setTo8h()
{
    m_to8hPending = true;
    applyTo8h();
}

void TCalView::applyTo8h()
{
    // Scrolls so that 8:00 is the top row.
    verticalScrollBar()->setValue(8 * kRowHeight);
    // Before the view is shown its scroll range is not known yet; the
    // scroll is repeated when it appears.
    if (isVisible())
        m_to8hPending = false;
}

void TCalView::ItemMouseUp(TCalItem *item)
{
    const SchedulerTime t = item->stime;
    if (onTimeItemClick)
        onTimeItemClick(t);
}

void TCalView::ColumnMouseUp(int column, int y)
{
    const int slot = slotFor(SType, column, y);
    if (onTimeClick)
        onTimeClick(slot);
}

QSize TCalView::sizeHint() const
{
    const int header = m_header ? kHeaderHeight : 0;
    // The width is the whole content plus a vertical scroll bar; the height shows twelve hour rows
    // plus the header.
    return QSize(m_content->width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
                 header + 12 * kRowHeight + 2 * frameWidth());
}

void TCalView::placeHeader()
{
    // The header spans the full width of the scroll area and is kept in place on every resize.
    if (m_header)
        m_header->setGeometry(0, 0, width(), kHeaderHeight);
}

void TCalView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    placeHeader();
}

void TCalView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // A scroll to 8:00 asked for before the view was shown is made again now.
    if (m_to8hPending)
        applyTo8h();
}

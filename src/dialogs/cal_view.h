#pragma once

#include "exchange_records.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class TCalView;

namespace kavro {
// The colour of a day or week scheduler action: variant 1 is the colour of
// its switching times, variant 2 the lighter colour of the hours in which it
// stays in force. "red" and every name not in the table give red; any
// variant other than 2 counts as 1.
QColor getActionColor(const QString &colorName, int variant);
} // namespace kavro

// Where one switching time sits in its column.
struct TCalItemPlace
{
    int column = 0;    // 0-based; week view 0 = Monday .. 6 = Sunday
    int samecount = 0; // items in the same weekday and hour, this one included
    int samenr = 0;    // 0-based position among them, in the order added
    QRect rect;        // in the column's coordinates
    bool operator==(const TCalItemPlace &) const = default;
};

// A switching time as the "continues" filling sees it.
struct TCalTimeSpot
{
    int wday = 0;
    int hour = 0;
    int minute = 0;
    QColor continues; // invalid when its action does not continue
};

// One hour cell filled because an action stays in force over it.
struct TCalCell
{
    int column = 0;
    int hour = 0;
    QColor color;
    bool operator==(const TCalCell &) const = default;
};

// One switching time in a calendar view: a rectangle in the action's colour
// with the action's name and, for sun times, a small sun.
class TCalItem : public QWidget
{
public:
    TCalItem(QWidget *parent, TCalView *view);

    int wday = 0;
    int hour = 0;
    int minute = 0;
    bool sunset = false;
    bool sunrise = false;
    int mindiff = 0;
    int action = 0; // 1-based; 0 for none
    QColor color;   // variant 1, or black without an action
    QString actionname;
    SchedulerTime stime;
    int samecount = 0;
    int samenr = 0;
    QColor continues; // variant 2 while the action stays in force, else invalid

    // Places the name label beside the sun and shows the current fields.
    void updateLayout();
    QLabel *nameLabel() const { return m_name; }
    // The square the sun is drawn in; empty for times that are not sun times.
    QRect sunRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TCalView *m_view = nullptr;
    QLabel *m_name = nullptr;
};

// The calendar of a day scheduler (SType 1: one column for the day) or of a
// week scheduler (SType 0: seven columns Monday..Sunday under a row of
// weekday names), 24 hour rows each, with one item per switching time.
// Items added with addItem appear once updateLayout has run.
class TCalView : public QScrollArea
{
public:
    static constexpr int kWeekView = 0;
    static constexpr int kDayView = 1;
    static constexpr int kRowHeight = 15;
    static constexpr int kHours = 24;
    static constexpr int kWeekColumnWidth = 65;
    static constexpr int kDayColumnWidth = 215;
    static constexpr int kHourGutter = 36; // hour labels left of the columns
    static constexpr int kHeaderHeight = 18;

    TCalView(QWidget *parent, int SType);
    ~TCalView() override;

    const int SType;
    // Today's sun times (HHMM); when set, sun-relative items are placed by them.
    int sunrisetime = 0;
    int sunsettime = 0;

    std::function<void(const SchedulerTime &t)> onTimeItemClick;
    // Week view: weekday (1 Monday .. 7 Sunday) × 100 + hour; day view: hour.
    std::function<void(int slot)> onTimeClick;

    // action is the 1-based number of the time's action; without one
    // (0 or out of range) the caller passes an empty name and colour and
    // the item is black.
    TCalItem *addItem(const SchedulerTime &t, int action, const QString &actionName,
                      const QString &colorName, bool continues);
    void removeAllItems();
    // Places every item and fills the hour cells of continuing actions.
    void updateLayout();
    // Scrolls so that 8:00 is the top row (at once, or when first shown).
    void setTo8h();

    void ItemMouseUp(TCalItem *item);
    // y in the column's coordinates.
    void ColumnMouseUp(int column, int y);

    const QList<TCalItem *> &items() const { return m_items; }
    int columnCount() const { return columnCountFor(SType); }
    QWidget *column(int index) const { return m_columns.value(index); }
    QWidget *content() const { return m_content; }
    QWidget *header() const { return m_header; }
    const QList<TCalCell> &filledCells() const { return m_filled; }
    // Wide enough for the hour labels, all columns and the vertical scroll
    // bar without a horizontal one; about half a day high.
    QSize sizeHint() const override;

    static int columnCountFor(int stype);
    static int columnWidthFor(int stype);
    // The column of a weekday: week view 1..7 = Monday..Sunday with 0 as
    // Sunday; the day view has one column whatever the weekday.
    static int columnOf(int stype, int wday);
    // The weekday name over a week view column (0 = Monday).
    static QString columnTitle(int column);
    // The slot number of a click at y in a column.
    static int slotFor(int stype, int column, int y);
    // Rectangles of items given as (wday, hour) in the order added.
    static QList<TCalItemPlace> itemPlaces(int stype, const QList<QPair<int, int>> &wdayHours);
    // The hour cells filled by continuing actions: from such an item up to
    // the next item; after the last item to the end of the day or week and
    // on from the start up to the first item whose action continues.
    static QList<TCalCell> continuesCells(int stype, const QList<TCalTimeSpot> &spots);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeHeader();
    void applyTo8h();

    QWidget *m_content = nullptr;
    QWidget *m_header = nullptr;
    QList<QWidget *> m_columns;
    QList<TCalItem *> m_items;
    QList<TCalCell> m_filled;
    bool m_to8hPending = false;
};

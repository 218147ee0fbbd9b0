/*
 * A slider that paints its own rounded groove and round thumb from a named design style and
 * handles the mouse itself rather than through QSlider's style. valueAt and pointFor share one
 * geometry: the thumb centre travels from one thumb radius inside one end to one radius inside the
 * other, so painting (pointFor of sliderPosition) and dragging (valueAt) agree. A press sets
 * sliderDown, moves set the slider position, and the release clears sliderDown. Key steps also
 * emit sliderReleased, and wheel events go on to the parent.
 */
#include "track_bar.h"

#include "design.h"
#include "keyboard_access.h"
#include "text_util.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TkavroTrackBar::TkavroTrackBar(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    setRange(0, 100);
    // Reached with Tab; a finger's tap does not take the focus.
    setFocusPolicy(Qt::TabFocus);
    // With a range of 0 to 100, a page step of 10 makes Page Up and Page Down move a tenth of the
    // range.
    setPageStep(10);
    // m_style starts empty, so this call passes the equality check in setStyleLookup and sets the
    // default style.
    setStyleLookup(QStringLiteral("trackbarstyle"));
}

void TkavroTrackBar::setStyleLookup(const QString &styleName)
{
    if (m_style == styleName)
        return;
    m_style = styleName;
    update();
}

void TkavroTrackBar::setScale(double scale)
{
    // Zero or negative scales fall back to 1.0, which keeps the radius and groove thickness
    // positive; the size hint depends on the radius, so the layout is asked to recompute it.
    m_scale = scale > 0 ? scale : 1.0;
    updateGeometry();
    update();
}

double TkavroTrackBar::thumbRadius() const
{
    return 11 * m_scale;
}

QSize TkavroTrackBar::sizeHint() const
{
    // At scale 1 the radius is 11, so the thickness is ceil(22) + 4 = 26 and a horizontal hint is
    // 200 × 26.
    const int thick = int(std::ceil(2 * thumbRadius())) + 4;
    return orientation() == Qt::Horizontal ? QSize(200, thick) : QSize(thick, 200);
}

int TkavroTrackBar::valueAt(const QPoint &p) const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const double r = thumbRadius();
    // A widget no longer than the thumb leaves no travel and maps every point to the minimum.
    const double length = (horizontal ? width() : height()) - 2 * r;
    if (length <= 0)
        return minimum();
    double f = ((horizontal ? p.x() : p.y()) - r) / length;
    f = std::clamp(f, 0.0, 1.0);
    // For a width of 222 at scale 1 the travel is 200; x = 111 gives f = (111 − 11) / 200 = 0.5,
    // which on 0–100 rounds to 50. Points outside the travel clamp to the ends.
    return minimum() + int(std::lround(f * (maximum() - minimum())));
}

QPoint TkavroTrackBar::pointFor(int value) const
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const double r = thumbRadius();
    const double length = (horizontal ? width() : height()) - 2 * r;
    // The span is at least 1, so a range whose minimum equals its maximum does not divide by zero;
    // a negative travel counts as zero, leaving the thumb one radius from the start.
    const int span = std::max(1, maximum() - minimum());
    const double f = double(std::clamp(value, minimum(), maximum()) - minimum()) / span;
    const double along = r + f * std::max(0.0, length);
    return horizontal ? QPoint(int(std::lround(along)), height() / 2)
                      : QPoint(width() / 2, int(std::lround(along)));
}

void TkavroTrackBar::paintEvent(QPaintEvent *)
{
    const kavro::TStyleColors c = kavro::styleColors(m_style);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const bool horizontal = orientation() == Qt::Horizontal;
    const double r = thumbRadius();
    // The groove is 6 px per scale unit but never thinner than 3 px, e.g. 3 rather than 1.5 at
    // scale 0.25.
    const double thick = std::max(3.0, 6 * m_scale);
    QRectF groove = horizontal ? QRectF(r, (height() - thick) / 2, width() - 2 * r, thick)
                               : QRectF((width() - thick) / 2, r, thick, height() - 2 * r);
    // sliderPosition rather than value, so the thumb follows a drag even when tracking is off.
    const QPointF thumb = pointFor(sliderPosition());
    p.setPen(Qt::NoPen);
    // Either gradient colour nonzero paints the style's colour range over the whole groove with no
    // filled part; otherwise the groove uses the track colour and fills up to the thumb with the
    // accent, each with a built-in default when zero.
    if (c.gradientFrom != 0 || c.gradientTo != 0) {
        QLinearGradient g(groove.topLeft(), horizontal ? groove.topRight() : groove.bottomLeft());
        g.setColorAt(0, QColor::fromRgba(c.gradientFrom));
        g.setColorAt(1, QColor::fromRgba(c.gradientTo));
        p.setBrush(g);
        p.drawRoundedRect(groove, thick / 2, thick / 2);
    } else {
        p.setBrush(QColor::fromRgba(c.track != 0 ? c.track : 0xFFB0B0B0));
        p.drawRoundedRect(groove, thick / 2, thick / 2);
        // The filled part ends at the thumb centre: its right edge when horizontal, its bottom
        // edge when vertical, since the minimum is at the top.
        QRectF filled = groove;
        if (horizontal)
            filled.setRight(thumb.x());
        else
            filled.setBottom(thumb.y());
        p.setBrush(QColor::fromRgba(c.accent != 0 ? c.accent : 0xFF2B65AD));
        p.drawRoundedRect(filled, thick / 2, thick / 2);
    }
    // The thumb is light, also on the dark schemes whose card colour it
    // would otherwise take.
    const bool ownThumb = c.foreground != 0 && c.gradientFrom == 0 && c.gradientTo == 0 &&
                          kavro::isLightColor(c.foreground);
    // The style's foreground colours the thumb only for a style without gradient whose foreground
    // is light; any other style gets the fixed light colour.
    p.setBrush(QColor::fromRgba(ownThumb ? c.foreground : 0xFFF2F2F7));
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.drawEllipse(thumb, r - 1, r - 1);
    if (hasFocus())
        kavro::drawFocusMark(p, QRectF(thumb.x() - r - 2, thumb.y() - r - 2, 2 * r + 4, 2 * r + 4),
                             this, r + 2);
}

void TkavroTrackBar::keyPressEvent(QKeyEvent *event)
{
    // A horizontal bar leaves Up and Down to its row, which moves to the
    // next row; a vertical one leaves it Left and Right.
    const int key = event->key();
    const bool across = orientation() == Qt::Horizontal
                            ? key == Qt::Key_Up || key == Qt::Key_Down
                            : key == Qt::Key_Left || key == Qt::Key_Right;
    if (across) {
        // Ignored so the event goes on to the parent, which handles the move between rows.
        event->ignore();
        return;
    }
    // Taken before the base handler, so a key that does not move the thumb, such as Home at the
    // minimum, sends nothing.
    const int before = value();
    QSlider::keyPressEvent(event);
    // A step by key is a whole move: owners that send when the thumb is let
    // go send now.
    if (value() != before && !isSliderDown())
        emit sliderReleased();
}

void TkavroTrackBar::showEvent(QShowEvent *event)
{
    QSlider::showEvent(event);
    // A bar its owner did not name reads as its row's caption.
    if (accessibleName().isEmpty()) {
        // Runs on every show but only fills an empty name, so a name set by the owner is kept.
        const QString caption = kavro::enclosingCellCaption(this);
        if (!caption.isEmpty())
            setAccessibleName(caption);
    }
}

void TkavroTrackBar::focusInEvent(QFocusEvent *event)
{
    QSlider::focusInEvent(event);
    // Focus gained by Tab scrolls the bar into view in any enclosing scroll areas.
    kavro::revealInScrollAreas(this);
}

void TkavroTrackBar::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on an enabled bar starts a drag; any other press goes on to the parent.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // sliderDown is set before the jump so QSlider treats the new position as part of the drag.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().toPoint()));
    event->accept();
}

void TkavroTrackBar::mouseMoveEvent(QMouseEvent *event)
{
    // Moves that are not part of a drag started here are passed on.
    if (!m_dragging) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().toPoint()));
    event->accept();
}

void TkavroTrackBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    // The final position comes from the release point before sliderDown is cleared.
    m_dragging = false;
    setSliderPosition(valueAt(event->position().toPoint()));
    // Without tracking the value follows the position only now.
    setSliderDown(false);
    event->accept();
}

void TkavroTrackBar::wheelEvent(QWheelEvent *event)
{
    // Ignored so the surrounding page scrolls instead of the value changing.
    event->ignore();
}

/*
 * Implements a picture button that can sit on a rounded plate, a square tinted picture, and a
 * lookup of built-in pictures by name. The button's pressed flag chooses the plate and icon
 * colours at paint time. The mouse and keyboard paths both emit pressed and then released, and
 * they move the flag only when the button is not latched, so a latched owner drives the look
 * through setPressed. Each tinted-picture setter schedules a repaint only when its value changes.
 * Painting fetches the picture through cellResourceImage at the square side times the device pixel
 * ratio.
 */
#include "plate_button.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "icon_table.h"
#include "keyboard_access.h"
#include "local_images.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPainter>

#include <algorithm>

TkavroPlateButton::TkavroPlateButton(QWidget *parent) : QWidget(parent)
{
    // Space or Enter: a press and a release; named by its owner, else by
    // its row; a latched plate reads as checked while pressed.
    TkavroKeyControl key;
    key.activate = [this] { click(); };
    key.checked = [this] { return m_latched ? int(m_pressed) : -1; };
    kavro::makeKeyboardControl(this, std::move(key));
}

void TkavroPlateButton::click()
{
    // A slot connected to pressed may delete the button; the guard stops the release steps from
    // running on a destroyed widget.
    QPointer<TkavroPlateButton> self(this);
    if (!m_latched)
        setPressed(true);
    emit pressed();
    if (!self)
        return;
    if (!m_latched)
        setPressed(false);
    emit released();
}

void TkavroPlateButton::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void TkavroPlateButton::setColors(quint32 plate, quint32 icon, quint32 platePressed,
                                  quint32 iconPressed)
{
    m_plate = plate;
    m_icon = icon;
    m_platePressed = platePressed;
    m_iconPressed = iconPressed;
    update();
}

void TkavroPlateButton::useRoundButtonLook(double scale)
{
    const kavro::TkavroDesign &d = kavro::TkavroDesign::instance();
    setColors(d.color(kavro::PaletteRole::RoundButton), d.color(kavro::PaletteRole::RoundButtonIcon),
              d.color(kavro::PaletteRole::RoundButtonPressed),
              d.color(kavro::PaletteRole::RoundButtonIconPressed));
    setCornerRadius(5 * scale);
    // Rounds to the nearest pixel: a scale of 1.5 gives 15.5, which becomes a margin of 16.
    setImageMargin(int(10 * scale + 0.5));
}

void TkavroPlateButton::setCornerRadius(double r)
{
    m_radius = r;
    update();
}

void TkavroPlateButton::setImageMargin(int m)
{
    m_margin = m;
    update();
}

void TkavroPlateButton::setPressed(bool pressed)
{
    // An unchanged state returns early so no repaint is scheduled.
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    update();
}

void TkavroPlateButton::setLatched(bool latched)
{
    m_latched = latched;
}

void TkavroPlateButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const quint32 plate = shownPlateColor();
    // A plate colour of 0 draws no plate; a pressed button without a plate instead draws its
    // picture at 60% of the current opacity, e.g. 0.45 × 0.6 = 0.27 when disabled.
    if (plate != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(plate));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    } else if (m_pressed) {
        p.setOpacity(p.opacity() * 0.6);
    }
    // The margin shrinks every side: 10 on a 40-pixel button leaves 20×20, and a margin of 20
    // leaves an empty area, so nothing is drawn.
    const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    if (m_image.isNull() || area.isEmpty())
        return;
    const QPixmap pm =
        kavro::iconPixmap(m_image, area.size(), devicePixelRatioF(), shownIconColor());
    p.drawPixmap(area, pm);
}

void TkavroPlateButton::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the event goes on to the parent widget.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_latched)
        setPressed(true);
    emit pressed();
}

void TkavroPlateButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_latched)
        setPressed(false);
    emit released();
}

TkavroTintedPicture::TkavroTintedPicture(QWidget *parent, const QString &picture)
    : QWidget(parent), m_picture(picture)
{
}

void TkavroTintedPicture::setPicture(const QString &name)
{
    if (name == m_picture)
        return; // the same picture is not drawn again
    m_picture = name;
    update();
}

void TkavroTintedPicture::setTint(quint32 argb)
{
    if (argb == m_tint)
        return;
    m_tint = argb;
    update();
}

void TkavroTintedPicture::setOpacity(double o)
{
    if (o == m_opacity)
        return;
    m_opacity = o;
    update();
}

void TkavroTintedPicture::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void TkavroTintedPicture::paintEvent(QPaintEvent *)
{
    // The picture fills the largest centred square: a 100×60 widget draws a 60-pixel square
    // starting at x 20.
    const int side = std::min(width(), height());
    if (m_picture.isEmpty() || side <= 0)
        return;
    const qreal dpr = devicePixelRatioF();
    QImage img = kavro::cellResourceImage(m_picture, QSize(side, side) * dpr);
    if (img.isNull())
        return; // a missing picture leaves its place empty
    // A tint of 0 keeps the picture's own colours.
    if (m_tint != 0)
        TLocalImages::colorBitmap(img, m_tint);
    // With the ratio set, the physical-size image is drawn at the logical square size.
    img.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(m_dimmed ? m_opacity * 0.6 : m_opacity);
    p.drawImage(QPointF((width() - side) / 2.0, (height() - side) / 2.0), img);
}

namespace kavro {

QImage cellResourceImage(const QString &name, QSize size)
{
    // The image cache is tried first; a missing cache or a null image falls back to the icon
    // table, and a name unknown to both gives a null image.
    if (TLocalImages *images = cellImages()) {
        const QImage img = images->getResourceImage(name, size);
        if (!img.isNull())
            return img;
    }
    if (const TIconEntry *e = findIconEntry(name))
        return renderIconEntry(*e, size);
    return {};
}

} // namespace kavro

#pragma once

#include <QImage>
#include <QWidget>

// A button of the cells: a picture, in design one on a rounded plate. The
// plate and the picture's tint change with the pressed state; the owner
// sets the colours (0 = no plate / the picture's own colours). Press and
// release are reported; the owner decides what they do.
class TkavroPlateButton : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroPlateButton(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    // Plate and picture colours (32-bit ARGB) for the normal and the pressed
    // look; the margin keeps the picture off the plate's edge.
    void setColors(quint32 plate, quint32 icon, quint32 platePressed, quint32 iconPressed);
    // Design one's round-button plate: the palette's round-button colours,
    // corner radius 5 and a picture margin of 10, times the scale.
    void useRoundButtonLook(double scale);
    void setCornerRadius(double r);
    void setImageMargin(int m);
    void setPressed(bool pressed);
    bool isPressed() const { return m_pressed; }
    // The pressed look follows the state chosen by the owner, not the mouse.
    void setLatched(bool latched);
    quint32 shownPlateColor() const { return m_pressed ? m_platePressed : m_plate; }
    quint32 shownIconColor() const { return m_pressed ? m_iconPressed : m_icon; }

    // A press and a release at once (Space, Enter, a screen reader's press).
    void click();

signals:
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_image;
    quint32 m_plate = 0, m_icon = 0, m_platePressed = 0, m_iconPressed = 0;
    double m_radius = 5;
    int m_margin = 10;
    bool m_pressed = false;
    bool m_latched = false;
};

// A picture of the built-in set by name, scaled into the widget's square,
// tinted (0: the picture's own colours) and drawn at an opacity; dimmed
// further while it is held down by its owner.
class TkavroTintedPicture : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroTintedPicture(QWidget *parent = nullptr, const QString &picture = {});
    void setPicture(const QString &name);
    const QString &picture() const { return m_picture; }
    void setTint(quint32 argb);
    void setOpacity(double o);
    double opacity() const { return m_opacity; }
    void setDimmed(bool dimmed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_picture;
    quint32 m_tint = 0;
    double m_opacity = 1;
    bool m_dimmed = false;
};

namespace kavro {
// A picture of the built-in set by name ("plusz", "design01iconplus"), from
// the image cache when there is one; null when unknown.
QImage cellResourceImage(const QString &name, QSize size);
} // namespace kavro

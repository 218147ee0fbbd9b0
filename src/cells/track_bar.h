#pragma once

#include <QSlider>

// The slider of the cells and their popups, drawn from a named style of the
// design ("trackbarstyle", "trackbarstyleD01C03", "trackbarstyleD01CT", ...):
// a rounded groove, filled up to the value in the style's accent colour or
// showing the style's colour range, and a round thumb. A press anywhere on
// the groove moves the thumb there and starts a drag. The mouse wheel is left
// to the page, which scrolls. A vertical bar has its minimum at the top.
class TkavroTrackBar : public QSlider
{
    Q_OBJECT
public:
    explicit TkavroTrackBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setStyleLookup(const QString &styleName);
    const QString &styleLookup() const { return m_style; }
    // The thumb's diameter and the groove's thickness follow the scale.
    void setScale(double scale);
    // The value a point of the widget stands for.
    int valueAt(const QPoint &p) const;
    // The centre of the thumb for a value, in widget coordinates.
    QPoint pointFor(int value) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // Arrows, Page Up/Down, Home and End move the thumb by keyboard.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    double thumbRadius() const;
    QString m_style;
    double m_scale = 1.0;
    bool m_dragging = false;
};

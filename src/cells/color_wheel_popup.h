#pragma once

#include "style_panel.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class TkavroTrackBar;

// A colour shown as a filled disc or rounded square (32-bit ARGB, alpha
// included), drawn inside the widget's margins. Taps go to the widget below.
class TkavroColorShape : public QWidget
{
    Q_OBJECT
public:
    enum class Shape
    {
        Disc,
        RoundedSquare,
    };
    explicit TkavroColorShape(Shape shape, QWidget *parent = nullptr);

    quint32 fill() const { return m_fill; }
    void setFill(quint32 argb);
    void setCornerRadius(double r);
    // Space between the widget's edges and the shape.
    void setShapeMargins(const QMargins &m);
    QRect shapeRect() const;
    Shape shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shape m_shape;
    quint32 m_fill = 0xFF000000;
    double m_radius = 0;
    QMargins m_margins;
};

// The saturation/lightness square: it shows one hue with the saturation
// growing from left to right and the lightness falling from top (white) to
// bottom (black). A press or drag picks the colour under the pointer.
class TkavroColorQuad : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroColorQuad(QWidget *parent = nullptr);

    // Takes hue, saturation, lightness and opacity from a colour; the square
    // then holds that very colour.
    void setFromColor(quint32 argb);
    // A new hue for the saturation and lightness shown.
    void setHue(double hue);
    quint32 color() const { return m_color; }
    double hue() const { return m_hue; }
    double saturation() const { return m_sat; }
    double lightness() const { return m_lum; }
    // The point of the square standing for a saturation and lightness (0-1).
    QPoint pointFor(double sat, double lum) const;

signals:
    void colorChanged(quint32 argb);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pickAt(const QPointF &p);
    void takeHsl();

    double m_hue = 0;
    double m_sat = 1;
    double m_lum = 0.5;
    double m_alpha = 1;
    quint32 m_color = 0xFFFF0000;
    bool m_dragging = false;
    QImage m_picture;
    double m_pictureHue = -1;
};

// The hue picker: a strip of all hues. Its colour drives the square; a tap
// on the strip gives the square a new hue.
class TkavroHuePicker : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroHuePicker(QWidget *parent = nullptr);

    quint32 color() const { return m_color; }
    // Every colour set is passed on, the same one again too.
    void setColor(quint32 argb);

signals:
    void colorChanged(quint32 argb);
    void hueChanged(double hue);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    quint32 m_color = 0xFFFF0000;
};

// The colour-wheel picture; it reports where a press ends.
class TkavroWheelPicture : public QWidget
{
    Q_OBJECT
public:
    explicit TkavroWheelPicture(const QImage &picture, QWidget *parent = nullptr);
    const QImage &picture() const { return m_picture; }

signals:
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

// One of the three mode buttons: a plate (a disc in the classic look, a
// rounded square in design one) with the mode's symbol drawn on it.
class TkavroRgbModeButton : public QWidget
{
    Q_OBJECT
public:
    enum class Symbol
    {
        Wheel,
        SaturationBrightness,
        Sliders,
    };
    TkavroRgbModeButton(Symbol symbol, bool designOne, QWidget *parent = nullptr);

    Symbol symbol() const { return m_symbol; }
    // Plate and symbol colours (32-bit ARGB).
    void setColors(quint32 plate, quint32 symbol);
    quint32 plateColor() const { return m_plate; }
    quint32 symbolColor() const { return m_symbolColor; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Symbol m_symbol;
    bool m_design;
    quint32 m_plate = 0xFFFFFFFF;
    quint32 m_symbolColor = 0xFF4A4A4A;
    bool m_pressed = false;
};

// The one colour-picking popup of the program: a colour wheel with a
// saturation/lightness square (mode 1), red/green/blue sliders (mode 2), or
// a saturation and a brightness slider (mode 3). Whoever opens it sets its
// colour, pick callback, look and mode; only colours the user makes are
// reported, and only to the opener it belongs to now.
class TColorWheelPopupForm : public QWidget
{
    Q_OBJECT
public:
    using SCSProc = std::function<void(quint32 argb)>;

    static constexpr int kWheelSide = 400;
    static constexpr int kWheelOuterRadius = 188;
    static constexpr int kWheelInnerRadius = 150;
    static constexpr int kQuadSide = 200;
    static constexpr quint32 kSelectedDisc = 0xFF00B0EE;
    static constexpr int kInitDelayMs = 250;
    static constexpr int kSliderResetMs = 350;

    // FormCreate.
    explicit TColorWheelPopupForm(QWidget *parent = nullptr);
    ~TColorWheelPopupForm() override;

    // The shared popup, made (hidden, owned by the window) on first use.
    static TColorWheelPopupForm *shared();
    // The shared popup when it exists.
    static TColorWheelPopupForm *existing();

    // Opens the popup for an opener (a cell, a schedule editor; owner may be
    // null): takes the colour, the pick callback, the look and the mode (1
    // wheel, 2 sliders, 3 saturation and brightness) and shows it through the
    // window's popup service. False when there is no such service (the popup
    // then stays off screen).
    bool openFor(QObject *owner, quint32 color, SCSProc pick, bool designOne, int selectType);
    // Shows the popup as it is set now; false without a popup service.
    bool showPopup();
    // An opener going away: when the popup is its own it leaves the screen
    // and forgets its owner and callback; otherwise nothing changes.
    void release(QObject *owner);

    void FormShow();
    void FormPaint();
    void ColorWheelSelectClick();
    void BriSelectClick();
    void SlidersSelectClick();
    void CloseImageClick();
    void ColorWheelImageMouseUp(QObject *Sender, Qt::MouseButton Button,
                                Qt::KeyboardModifiers Shift, double X, double Y);
    void redSliderChange(QObject *Sender);
    void ColorBox1Paint();
    void UpdateFormPosition();
    void setSelectionType(int st);
    void InitDelayed();
    void DelaySliderReset();
    // The opener's colour; never reported back.
    void SetColor(quint32 c);
    void SetcurrentColor(quint32 c);
    void UserActive();

    quint32 currentColor() const { return FcurrentColor; }
    quint32 baseColor() const { return FbaseColor; }
    quint32 colorBox() const { return ColorBox1; }

    // Colour rules, pure.
    // Mode 2: the colour of the four sliders.
    static quint32 sliderColor(int red, int green, int blue, int alpha);
    // Mode 3: the colour of saturation s and brightness v for a base colour;
    // a base without hue (grey, black) gives the grey of the brightness.
    static quint32 saturationBrightnessColor(quint32 base, double s, double v);
    // Mode 3: the sliders' saturation (largest - smallest channel) and
    // brightness (largest channel) of a colour.
    static void saturationBrightnessOf(quint32 c, int &s, int &v);
    // The dots before the sliders: red, green, blue and white with the
    // colour's red, green, blue and alpha byte as their opacity.
    static std::array<quint32, 4> dotColors(quint32 c);
    // The colour-wheel picture: hues round a ring, transparent elsewhere.
    static const QImage &wheelPicture();

    // The widgets of the form (tests, and openers that place it).
    QWidget *content() const { return ScrollBoxFix1; }
    QWidget *panel() const { return Panel1; }
    QWidget *inner() const { return innerPanel; }
    TkavroWheelPicture *wheelImage() const { return ColorWheelImage; }
    TkavroColorQuad *colorQuad() const { return ColorQuad1; }
    TkavroHuePicker *colorPicker() const { return ColorPicker1; }
    TkavroColorShape *ringCircle() const { return Circle1; }
    TkavroTrackBar *redSlider() const { return m_redSlider; }
    TkavroTrackBar *greenSlider() const { return m_greenSlider; }
    TkavroTrackBar *blueSlider() const { return m_blueSlider; }
    TkavroTrackBar *alphaSlider() const { return m_alphaSlider; }
    // 0 red, 1 green, 2 blue, 3 alpha.
    TkavroColorShape *dot(int i) const { return m_dots.at(size_t(i)); }
    // Mode buttons: set 1 classic, 2 design one; 0 left, 1 centre, 2 right.
    TkavroRgbModeButton *modeButton(int set, int i) const;
    QWidget *classicButtons() const { return buttonsPanel1; }
    QWidget *designButtons() const { return buttonsPanel2; }

    bool settingColor = false;
    SCSProc onColorPick;
    QPointer<QObject> parentCell;
    int SelectType = 1;
    bool DesignOne = false;

private:
    void quadColorChanged(quint32 c);
    void recomputeSaturationBrightness();
    void setSliderQuietly(TkavroTrackBar *slider, int value);
    void placeModeButtons();
    TkavroTrackBar *makeSlider(const char *name);

    quint32 FcurrentColor = 0;
    quint32 FbaseColor = 0;
    quint32 ColorBox1 = 0;

    QWidget *ScrollBoxFix1 = nullptr;
    TkavroStylePanel *Panel1 = nullptr;
    TkavroStylePanel *innerPanel = nullptr;
    TkavroHuePicker *ColorPicker1 = nullptr;
    TkavroColorShape *Circle1 = nullptr;
    TkavroColorShape *Circle2 = nullptr;
    TkavroWheelPicture *ColorWheelImage = nullptr;
    TkavroColorQuad *ColorQuad1 = nullptr;
    TkavroTrackBar *m_redSlider = nullptr;
    TkavroTrackBar *m_greenSlider = nullptr;
    TkavroTrackBar *m_blueSlider = nullptr;
    TkavroTrackBar *m_alphaSlider = nullptr;
    std::array<TkavroColorShape *, 4> m_dots{};
    TkavroStylePanel *buttonsPanel1 = nullptr;
    TkavroStylePanel *buttonsPanel2 = nullptr;
    std::array<TkavroRgbModeButton *, 3> m_classicButtons{};
    std::array<TkavroRgbModeButton *, 3> m_designButtons{};
};

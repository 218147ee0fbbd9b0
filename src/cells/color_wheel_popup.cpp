/*
 * Builds one shared colour-picking popup: a hue ring image over a ring disc that shows the current
 * colour, a saturation and lightness square fed by a hidden hue picker, four channel sliders with
 * tinted dots, and two sets of three mode buttons for the classic and design-one layouts. openFor
 * stores the owner, colour and pick callback, and showPopup hands the ScrollBoxFix1 content to the
 * cell popup service. Wheel clicks, square drags and slider moves all end in SetcurrentColor,
 * which repaints the form and reports to the callback unless settingColor is set. SelectType picks
 * the square (1), RGB sliders (2) or saturation and brightness (3), and FbaseColor keeps the hue
 * source in mode 3.
 */
#include "color_wheel_popup.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "shared_popup.h"
#include "track_bar.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Plate and symbol colour of the classic mode buttons when not selected.
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kFormColor = 0xFF0000AA;

// Form geometry (design units).
constexpr QRect kPanelRect(16, 8, 617, 505);
constexpr QPoint kWheelPos(12, 48);
constexpr QRect kRingCircle(17, 52, 390, 390);
constexpr QRect kBlackCircle(62, 97, 300, 300);
constexpr QPoint kQuadPos(112, 144);
constexpr QRect kClassicButtons(112, 352, 201, 50);
constexpr QRect kDesignButtons(12, 480, 400, 100);
constexpr int kClassicButtonSide = 50;
constexpr int kDesignButtonSide = 80;
constexpr int kDesignSelectedSide = 100;
constexpr int kDotSide = 25;
constexpr int kDotX = 80;
constexpr int kSliderX = 116;
constexpr int kSliderWidth = 225;
constexpr int kSliderHeight = 50;
constexpr int kSatBriX = 76;
constexpr int kSatBriWidth = 275;
// Each slider sits 12 units above its dot row, so their centres line up: a slider at 178 with
// height 50 is centred at 203, and a dot at 190 with side 25 at 202.5.
constexpr int kRowY[4] = {190, 222, 254, 286};
constexpr int kSliderY[4] = {178, 210, 242, 274};
// A wheel pixel this transparent lies outside the ring.
constexpr int kMinWheelAlpha = 10;

// A function-local guarded pointer: it goes null by itself once the popup is destroyed, so
// existing() never returns a dangling form.
QPointer<TColorWheelPopupForm> &sharedPopup()
{
    static QPointer<TColorWheelPopupForm> popup;
    return popup;
}

// The first showing after program start is closed and repeated at once, as
// for the other shared popups: the host sizes the window right only then.
bool &shownBefore()
{
    static bool shown = false;
    return shown;
}

// Picks one byte of an ARGB value, for example shift 16 of 0xFF336699 gives 0x33, i.e. 51.
int channel(quint32 c, int shift)
{
    return int((c >> shift) & 0xFF);
}

QColor argb(quint32 c)
{
    return QColor::fromRgba(c);
}

} // namespace

// ---- painted controls ------------------------------------------------------------------

TkavroColorShape::TkavroColorShape(Shape shape, QWidget *parent) : QWidget(parent), m_shape(shape)
{
    // Shapes only display colour; clicks pass through to whatever lies beneath them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TkavroColorShape::setFill(quint32 argb)
{
    // Skips the repaint when the colour is unchanged.
    if (m_fill == argb)
        return;
    m_fill = argb;
    update();
}

void TkavroColorShape::setCornerRadius(double r)
{
    m_radius = r;
    update();
}

void TkavroColorShape::setShapeMargins(const QMargins &m)
{
    m_margins = m;
    update();
}

QRect TkavroColorShape::shapeRect() const
{
    // The drawn shape is the widget rect shrunk by the margins.
    return rect().marginsRemoved(m_margins);
}

void TkavroColorShape::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(m_fill));
    const QRectF r = shapeRect();
    if (m_shape == Shape::Disc)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, m_radius, m_radius);
}

TkavroColorQuad::TkavroColorQuad(QWidget *parent) : QWidget(parent) {}

void TkavroColorQuad::setFromColor(quint32 c)
{
    const QColor col = argb(c);
    // A grey has no hue of its own: the square keeps the one it shows.
    const double h = col.hslHueF();
    // Qt reports hue -1 for achromatic colours, so only a real hue replaces the stored one.
    if (h >= 0)
        m_hue = h;
    m_sat = col.hslSaturationF();
    m_lum = col.lightnessF();
    m_alpha = col.alphaF();
    m_color = c;
    update();
    // Emits on every call, even when the colour is unchanged; the popup stops the resulting loop
    // in ColorBox1Paint.
    emit colorChanged(m_color);
}

void TkavroColorQuad::setHue(double hue)
{
    m_hue = std::clamp(hue, 0.0, 1.0);
    takeHsl();
}

void TkavroColorQuad::takeHsl()
{
    // Rebuilds the colour from the stored hue, saturation, lightness and alpha, then reports it.
    m_color = QColor::fromHslF(float(m_hue), float(m_sat), float(m_lum), float(m_alpha)).rgba();
    update();
    emit colorChanged(m_color);
}

QPoint TkavroColorQuad::pointFor(double sat, double lum) const
{
    // Saturation runs left to right and lightness bottom to top: in a 201-wide square, saturation
    // 0.5 lands at x 100 and lightness 1 at y 0.
    return {int(std::lround(sat * (width() - 1))), int(std::lround((1 - lum) * (height() - 1)))};
}

void TkavroColorQuad::pickAt(const QPointF &p)
{
    // At least 1 so a one-pixel-wide square does not divide by zero; results are clamped to 0-1.
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    m_sat = std::clamp(p.x() / w, 0.0, 1.0);
    m_lum = std::clamp(1 - p.y() / h, 0.0, 1.0);
    takeHsl();
}

void TkavroColorQuad::paintEvent(QPaintEvent *)
{
    // The gradient is cached and rebuilt only when the size or hue changes, so dragging, which
    // changes only saturation and lightness, repaints from the cached image.
    if (m_picture.size() != size() || m_pictureHue != m_hue) {
        m_picture = QImage(size(), QImage::Format_ARGB32);
        const double w = std::max(1, width() - 1);
        const double h = std::max(1, height() - 1);
        for (int y = 0; y < height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_picture.scanLine(y));
            for (int x = 0; x < width(); ++x)
                line[x] = QColor::fromHslF(float(m_hue), float(x / w), float(1 - y / h)).rgba();
        }
        m_pictureHue = m_hue;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // The marker ring turns black over light areas and white over dark ones.
    p.setPen(QPen(m_lum > 0.6 ? Qt::black : Qt::white, 2));
    p.drawEllipse(QPointF(pointFor(m_sat, m_lum)), 6, 6);
}

void TkavroColorQuad::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag; other presses are ignored so they reach the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    pickAt(event->position());
    event->accept();
}

void TkavroColorQuad::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    pickAt(event->position());
    event->accept();
}

void TkavroColorQuad::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
    event->accept();
}

TkavroHuePicker::TkavroHuePicker(QWidget *parent) : QWidget(parent) {}

void TkavroHuePicker::setColor(quint32 c)
{
    m_color = c;
    update();
    emit colorChanged(c);
}

void TkavroHuePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A vertical hue strip: i % 6 makes the last stop hue 0 again, so red is at both top and
    // bottom.
    QLinearGradient g(0, 0, 0, height());
    for (int i = 0; i <= 6; ++i)
        g.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
    p.fillRect(rect(), g);
    // A grey reports hue -1, clamped to 0, so its line is drawn at the top.
    const double h = std::max(0.0, double(argb(m_color).hsvHueF()));
    p.setPen(QPen(Qt::white, 2));
    const int y = int(std::lround(h * (height() - 1)));
    p.drawLine(0, y, width(), y);
}

void TkavroHuePicker::mousePressEvent(QMouseEvent *event)
{
    // A press chooses only the hue from its height and emits hueChanged, so the square keeps its
    // saturation and lightness; setColor instead emits the whole colour.
    const double h = std::clamp(event->position().y() / std::max(1, height() - 1), 0.0, 1.0);
    m_color = QColor::fromHsvF(float(h), 1, 1).rgba();
    update();
    emit hueChanged(h);
    event->accept();
}

TkavroWheelPicture::TkavroWheelPicture(const QImage &picture, QWidget *parent)
    : QWidget(parent), m_picture(picture)
{
    // The widget takes the image's size, so mouse positions are image pixel coordinates.
    setFixedSize(picture.size());
}

void TkavroWheelPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

void TkavroWheelPicture::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps the matching release on this widget.
    event->accept();
}

void TkavroWheelPicture::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The wheel reacts on release, not on press.
    emit mouseUp(event->button(), event->modifiers(), event->position());
}

TkavroRgbModeButton::TkavroRgbModeButton(Symbol symbol, bool designOne, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_design(designOne)
{
    // The way to choose a colour by key: the sliders take the arrows. (A
    // control first, then named: the name reaches its accessible interface.)
    TkavroKeyControl key;
    // A key activation emits the same clicked signal as a tap.
    key.activate = [this] { emit clicked(); };
    kavro::makeKeyboardControl(this, std::move(key));
    setAccessibleName(symbol == Symbol::Wheel                   ? QStringLiteral("Colour wheel")
                      : symbol == Symbol::SaturationBrightness ? QStringLiteral("Saturation and brightness")
                                                               : QStringLiteral("Sliders"));
}

void TkavroRgbModeButton::setColors(quint32 plate, quint32 symbol)
{
    m_plate = plate;
    m_symbolColor = symbol;
    update();
}

void TkavroRgbModeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(m_plate));
    // Design one draws a rounded square plate; classic draws a disc with a light rim.
    if (m_design) {
        p.drawRoundedRect(r, 15, 15);
    } else {
        p.drawEllipse(r);
        // The white overlay: a light rim round the disc.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2));
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
    }

    // The symbol in the middle half of the plate; the classic symbols keep
    // their colours, design one tints them.
    const double side = std::min(r.width(), r.height()) * 0.5;
    const QRectF s(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    const QColor tint = argb(m_symbolColor);
    switch (m_symbol) {
    case Symbol::Wheel: {
        // The ring line is 22% of the symbol side; the ellipse is inset by half of it so the
        // stroke stays inside the symbol square.
        const double ring = side * 0.22;
        const QRectF mid = s.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
        if (m_design) {
            p.setPen(QPen(tint, ring));
        } else {
            QConicalGradient g(s.center(), 0);
            for (int i = 0; i <= 6; ++i)
                g.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
            p.setPen(QPen(QBrush(g), ring));
        }
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mid);
        break;
    }
    case Symbol::SaturationBrightness: {
        // A sun: half light, half dark.
        p.setPen(QPen(m_design ? tint : QColor(Qt::black), side * 0.08));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(s);
        QPainterPath half;
        half.moveTo(s.center());
        // Qt arcs start at 3 o'clock and run counter-clockwise, so 90 plus 180 degrees fills the
        // left half.
        half.arcTo(s, 90, 180);
        half.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(m_design ? tint : QColor(Qt::black));
        p.drawPath(half);
        break;
    }
    case Symbol::Sliders: {
        static const QColor knobs[3] = {QColor(255, 0, 0), QColor(0, 200, 0), QColor(0, 0, 255)};
        const double pen = side * 0.1;
        for (int i = 0; i < 3; ++i) {
            // Three lines at 15%, 50% and 85% of the side, with knobs at 25%, 50% and 75% across,
            // so the knobs step from left to right.
            const double y = s.top() + side * (0.15 + 0.35 * i);
            p.setPen(QPen(m_design ? tint : QColor(90, 90, 90), pen, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s.left(), y), QPointF(s.right(), y));
            const double x = s.left() + side * (0.25 + 0.25 * i);
            p.setPen(Qt::NoPen);
            p.setBrush(knobs[i]);
            p.drawEllipse(QPointF(x, y), pen * 1.4, pen * 1.4);
        }
        break;
    }
    }
}

void TkavroRgbModeButton::mousePressEvent(QMouseEvent *event)
{
    // A press counts only for the left button.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TkavroRgbModeButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press and a release inside the button; dragging off the button cancels
    // it.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        emit clicked();
}

// ---- the popup -------------------------------------------------------------------------

TColorWheelPopupForm *TColorWheelPopupForm::existing()
{
    // Returns null when the popup was never made or has been destroyed; nothing is created.
    return sharedPopup().data();
}

TColorWheelPopupForm *TColorWheelPopupForm::shared()
{
    return kavro::sharedCellPopup(sharedPopup(), true);
}

TkavroTrackBar *TColorWheelPopupForm::makeSlider(const char *name)
{
    auto *s = new TkavroTrackBar(Qt::Horizontal, innerPanel);
    s->setObjectName(QLatin1String(name));
    // One byte per channel.
    s->setRange(0, 255);
    // All four sliders route here; the handler ignores which one moved and reads them all.
    connect(s, &QSlider::valueChanged, this, [this, s] { redSliderChange(s); });
    return s;
}

TColorWheelPopupForm::TColorWheelPopupForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorWheelPopupForm"));
    resize(640, 520);

    auto *scroll = new TkavroStylePanel(this);
    scroll->setObjectName(QStringLiteral("ScrollBoxFix1"));
    scroll->setStyleLookup(QStringLiteral("panelstylenb"));
    // ScrollBoxFix1 is the content given to the popup service; the form itself only owns it.
    ScrollBoxFix1 = scroll;
    Panel1 = new TkavroStylePanel(ScrollBoxFix1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setStyleLookup(QStringLiteral("panelstylebg"));
    Panel1->setGeometry(kPanelRect);
    innerPanel = new TkavroStylePanel(Panel1);
    innerPanel->setObjectName(QStringLiteral("innerPanel"));
    innerPanel->setGeometry(0, 0, kPanelRect.width(), kPanelRect.height());

    // The hue picker lies behind the wheel, unseen; it feeds the square.
    ColorPicker1 = new TkavroHuePicker(innerPanel);
    ColorPicker1->setObjectName(QStringLiteral("ColorPicker1"));
    ColorPicker1->setGeometry(kWheelPos.x() + 175, kWheelPos.y() + 175, 50, 50);

    Circle1 = new TkavroColorShape(TkavroColorShape::Shape::Disc, innerPanel);
    Circle1->setObjectName(QStringLiteral("Circle1"));
    Circle1->setGeometry(kRingCircle);
    Circle2 = new TkavroColorShape(TkavroColorShape::Shape::Disc, innerPanel);
    Circle2->setObjectName(QStringLiteral("Circle2"));
    Circle2->setGeometry(kBlackCircle);
    // The black disc is concentric with the ring disc (390 at 17,52 against 300 at 62,97), leaving
    // a 45-unit band of the current colour around it.
    Circle2->setFill(0xFF000000);

    // Created after the discs, so the wheel image is drawn over them.
    ColorWheelImage = new TkavroWheelPicture(wheelPicture(), innerPanel);
    ColorWheelImage->setObjectName(QStringLiteral("ColorWheelImage"));
    ColorWheelImage->move(kWheelPos);
    connect(ColorWheelImage, &TkavroWheelPicture::mouseUp, this,
            [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPointF pos) {
                ColorWheelImageMouseUp(ColorWheelImage, b, m, pos.x(), pos.y());
            });

    ColorQuad1 = new TkavroColorQuad(innerPanel);
    ColorQuad1->setObjectName(QStringLiteral("ColorQuad1"));
    ColorQuad1->setGeometry(QRect(kQuadPos, QSize(kQuadSide, kQuadSide)));
    // A full colour from the picker sets the square's hue, saturation and lightness; a hue alone
    // leaves the other two as they are.
    connect(ColorPicker1, &TkavroHuePicker::colorChanged, ColorQuad1,
            &TkavroColorQuad::setFromColor);
    connect(ColorPicker1, &TkavroHuePicker::hueChanged, ColorQuad1, &TkavroColorQuad::setHue);
    // The square's colour feeds SetcurrentColor through quadColorChanged and ColorBox1Paint.
    connect(ColorQuad1, &TkavroColorQuad::colorChanged, this,
            [this](quint32 c) { quadColorChanged(c); });

    static const char *const dotNames[4] = {"redCircle", "greenCircle", "blueCircle",
                                            "alphaCircle"};
    for (int i = 0; i < 4; ++i) {
        auto *d = new TkavroColorShape(TkavroColorShape::Shape::Disc, innerPanel);
        d->setObjectName(QLatin1String(dotNames[i]));
        d->resize(kDotSide, kDotSide);
        m_dots[size_t(i)] = d;
    }
    m_redSlider = makeSlider("redSlider");
    m_greenSlider = makeSlider("greenSlider");
    m_blueSlider = makeSlider("blueSlider");
    m_alphaSlider = makeSlider("alphaSlider");
    m_redSlider->setAccessibleName(QStringLiteral("Red"));
    m_greenSlider->setAccessibleName(QStringLiteral("Green"));
    m_blueSlider->setAccessibleName(QStringLiteral("Blue"));
    m_alphaSlider->setAccessibleName(QStringLiteral("White"));

    buttonsPanel1 = new TkavroStylePanel(innerPanel);
    buttonsPanel1->setObjectName(QStringLiteral("buttonsPanel1"));
    buttonsPanel1->setGeometry(kClassicButtons);
    buttonsPanel2 = new TkavroStylePanel(innerPanel);
    buttonsPanel2->setObjectName(QStringLiteral("buttonsPanel2"));
    buttonsPanel2->setGeometry(kDesignButtons);
    using Symbol = TkavroRgbModeButton::Symbol;
    // Left: wheel, centre: saturation and brightness, right: sliders.
    const Symbol symbols[3] = {Symbol::Wheel, Symbol::SaturationBrightness, Symbol::Sliders};
    static const char *const classicNames[3] = {"LeftButtonPanel1", "CenterButtonPanel1",
                                                "RightButtonPanel1"};
    static const char *const designNames[3] = {"LeftButtonPanel2", "CenterButtonPanel2",
                                               "RightButtonPanel2"};
    // Both button sets call the same three handlers.
    const std::function<void()> taps[3] = {[this] { ColorWheelSelectClick(); },
                                           [this] { BriSelectClick(); },
                                           [this] { SlidersSelectClick(); }};
    for (int i = 0; i < 3; ++i) {
        // The classic button gets design flag false, the design-one button true.
        auto *c = new TkavroRgbModeButton(symbols[i], false, buttonsPanel1);
        c->setObjectName(QLatin1String(classicNames[i]));
        c->resize(kClassicButtonSide, kClassicButtonSide);
        c->setColors(kWhite, kWhite);
        connect(c, &TkavroRgbModeButton::clicked, this, taps[i]);
        m_classicButtons[size_t(i)] = c;
        auto *d = new TkavroRgbModeButton(symbols[i], true, buttonsPanel2);
        d->setObjectName(QLatin1String(designNames[i]));
        d->resize(kDesignButtonSide, kDesignButtonSide);
        connect(d, &TkavroRgbModeButton::clicked, this, taps[i]);
        m_designButtons[size_t(i)] = d;
    }
    m_classicButtons[0]->move(0, 0);
    // Centres the middle button: (201 - 50) / 2 = 75.
    m_classicButtons[1]->move((kClassicButtons.width() - kClassicButtonSide) / 2, 0);
    m_classicButtons[2]->move(kClassicButtons.width() - kClassicButtonSide, 0);

    parentCell = nullptr;
    SetcurrentColor(kFormColor);
    settingColor = false;
    onColorPick = nullptr;
    UpdateFormPosition();
    // The classic layout is the default until FormShow chooses otherwise.
    buttonsPanel2->hide();
}

TColorWheelPopupForm::~TColorWheelPopupForm() = default;

TkavroRgbModeButton *TColorWheelPopupForm::modeButton(int set, int i) const
{
    // An index outside 0-2 gives null; set 2 means the design-one buttons, any other set the
    // classic ones.
    if (i < 0 || i > 2)
        return nullptr;
    return set == 2 ? m_designButtons[size_t(i)] : m_classicButtons[size_t(i)];
}

bool TColorWheelPopupForm::openFor(QObject *owner, quint32 color, SCSProc pick, bool designOne,
                                   int selectType)
{
    parentCell = owner;
    // SetColor runs with settingColor set and before the new callback is stored, so neither the
    // previous nor the new owner hears the starting colour.
    SetColor(color);
    onColorPick = std::move(pick);
    DesignOne = designOne;
    // Out-of-range types are clamped, for example 0 becomes 1 and 7 becomes 3.
    SelectType = std::clamp(selectType, 1, 3);
    return showPopup();
}

bool TColorWheelPopupForm::showPopup()
{
    const TkavroCellPopupService &service = kavro::cellPopupService();
    // Without a show function nothing is opened and the caller gets false.
    if (!service.show)
        return false;
    FormShow();
    QTimer::singleShot(kInitDelayMs, this, [this] { InitDelayed(); });
    service.show(ScrollBoxFix1);
    // shownBefore is static, so the close-and-show repeat happens once per program run.
    if (!shownBefore()) {
        shownBefore() = true;
        if (service.close)
            service.close(ScrollBoxFix1);
        service.show(ScrollBoxFix1);
    }
    return true;
}

void TColorWheelPopupForm::release(QObject *owner)
{
    // Only the current owner can release the popup, so a departing cell cannot close one opened by
    // another.
    if (!owner || parentCell.data() != owner)
        return;
    CloseImageClick();
    parentCell = nullptr;
    onColorPick = nullptr;
}

void TColorWheelPopupForm::CloseImageClick()
{
    const TkavroCellPopupService &service = kavro::cellPopupService();
    if (service.close)
        service.close(ScrollBoxFix1);
    hide();
}

void TColorWheelPopupForm::FormShow()
{
    UpdateFormPosition();
    // The constructor made ScrollBoxFix1 a TkavroStylePanel, so this cast matches.
    auto *scroll = static_cast<TkavroStylePanel *>(ScrollBoxFix1);
    scroll->setStyleLookup(QStringLiteral("panelstylenb"));
    if (DesignOne) {
        resize(617, 635);
        ScrollBoxFix1->resize(497, 635);
        Panel1->setGeometry(kPanelRect.x(), kPanelRect.y(), 477, 605);
        const int scheme = kavro::TkavroDesign::instance().colorScheme();
        QString style = QStringLiteral("panelpopupbgstyled1");
        // Schemes 4, 5 and 6 have their own background style; any other scheme uses the base one.
        if (scheme == 4)
            style = QStringLiteral("panelpopupbgstyled1dm");
        else if (scheme == 5)
            style = QStringLiteral("panelpopupbgstyled1dm5");
        else if (scheme == 6)
            style = QStringLiteral("panelpopupbgstyled1dm6");
        Panel1->setStyleLookup(style);
        // The inner panel is offset 30 units in design one and 100 in classic.
        innerPanel->setGeometry(30, 0, Panel1->width() - 30, Panel1->height());
        buttonsPanel2->show();
        buttonsPanel1->hide();
        buttonsPanel1->setStyleLookup(QStringLiteral("panelstylenb"));
        buttonsPanel2->setStyleLookup(QStringLiteral("panelstylenb"));
    } else {
        resize(617, 505);
        // Wide enough for the panel with its margins on both sides.
        ScrollBoxFix1->resize(kPanelRect.right() + 1 + kPanelRect.x() / 2, 525);
        Panel1->setGeometry(kPanelRect);
        Panel1->setStyleLookup(QStringLiteral("panelstylebg"));
        innerPanel->setGeometry(100, 0, Panel1->width() - 100, Panel1->height());
        innerPanel->setStyleLookup(QStringLiteral("panelstylenb"));
        buttonsPanel1->show();
        buttonsPanel2->hide();
    }
    // Records the size chosen above on the content, after every resize.
    ScrollBoxFix1->setProperty("popupPreferredSize", ScrollBoxFix1->size());
    for (TkavroTrackBar *s : {m_redSlider, m_greenSlider, m_blueSlider, m_alphaSlider})
        s->setStyleLookup(QStringLiteral("trackbarstyle"));
    // Must come last: it places the mode buttons in the panel just shown and, in design one,
    // overrides the generic slider style set above.
    setSelectionType(SelectType);
}

void TColorWheelPopupForm::FormPaint()
{
    ScrollBoxFix1->update();
}

void TColorWheelPopupForm::UpdateFormPosition()
{
    TkavroTrackBar *const sliders[4] = {m_redSlider, m_greenSlider, m_blueSlider, m_alphaSlider};
    for (int i = 0; i < 4; ++i) {
        m_dots[size_t(i)]->move(kDotX, kRowY[i]);
        sliders[i]->setGeometry(kSliderX, kSliderY[i], kSliderWidth, kSliderHeight);
    }
}

void TColorWheelPopupForm::placeModeButtons()
{
    const auto &design = kavro::TkavroDesign::instance();
    // Button order is wheel, saturation, sliders, so type 1 maps to 0, type 3 to 1 and type 2 to
    // 2.
    const int selected = SelectType == 1 ? 0 : (SelectType == 3 ? 1 : 2);
    const int width = buttonsPanel2->width();
    for (int i = 0; i < 3; ++i) {
        const bool on = i == selected;
        TkavroRgbModeButton *d = m_designButtons[size_t(i)];
        const int side = on ? kDesignSelectedSide : kDesignButtonSide;
        // The selected button is 100 wide at y 0, the others 80 at y 10, so all centres sit at 50;
        // in a 400-wide panel a selected middle button starts at 150 and an unselected right one
        // at 320.
        const int x = i == 0 ? 0 : (i == 1 ? width / 2 - side / 2 : width - side);
        d->setGeometry(x, on ? 0 : 10, side, side);
        d->setColors(design.color(on ? kavro::PaletteRole::RoundButtonPressed
                                     : kavro::PaletteRole::RoundButton),
                     design.color(on ? kavro::PaletteRole::RoundButtonIconPressed
                                     : kavro::PaletteRole::RoundButtonIcon));
        m_classicButtons[size_t(i)]->setColors(on ? kSelectedDisc : kWhite, kWhite);
    }
}

void TColorWheelPopupForm::setSliderQuietly(TkavroTrackBar *slider, int value)
{
    // Blocking valueChanged keeps redSliderChange and the pick callback from running; the blocker
    // lifts when it goes out of scope.
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

void TColorWheelPopupForm::setSelectionType(int st)
{
    SelectType = std::clamp(st, 1, 3);
    ColorWheelImage->show();
    m_dots[3]->hide();
    // The alpha slider shows only in mode 3, where it serves as brightness; in mode 2 it is kept
    // in step but hidden.
    m_alphaSlider->setVisible(SelectType == 3);
    placeModeButtons();
    const bool design = DesignOne;
    switch (SelectType) {
    case 1:
        ColorQuad1->show();
        ColorQuad1->raise();
        for (TkavroTrackBar *s : {m_redSlider, m_greenSlider, m_blueSlider})
            s->hide();
        for (int i = 0; i < 3; ++i)
            m_dots[size_t(i)]->hide();
        break;
    case 2: {
        // Loads the sliders from the current colour without reporting a change.
        const quint32 c = FcurrentColor;
        setSliderQuietly(m_redSlider, channel(c, 16));
        setSliderQuietly(m_greenSlider, channel(c, 8));
        setSliderQuietly(m_blueSlider, channel(c, 0));
        setSliderQuietly(m_alphaSlider, channel(c, 24));
        m_greenSlider->setGeometry(kSliderX, kSliderY[1], kSliderWidth, kSliderHeight);
        m_alphaSlider->setGeometry(kSliderX, kSliderY[3], kSliderWidth, kSliderHeight);
        if (design) {
            m_redSlider->setStyleLookup(QStringLiteral("trackbarstyleD01Red"));
            m_greenSlider->setStyleLookup(QStringLiteral("trackbarstyleD01Green"));
            m_blueSlider->setStyleLookup(QStringLiteral("trackbarstyleD01Blue"));
        }
        for (TkavroTrackBar *s : {m_redSlider, m_greenSlider, m_blueSlider})
            s->show();
        for (int i = 0; i < 3; ++i)
            m_dots[size_t(i)]->show();
        ColorQuad1->hide();
        break;
    }
    case 3: {
        // Mode 3 takes the current colour as its base and derives the slider values from it.
        FbaseColor = FcurrentColor;
        int s = 0;
        int v = 0;
        saturationBrightnessOf(FbaseColor, s, v);
        setSliderQuietly(m_greenSlider, s);
        setSliderQuietly(m_alphaSlider, v);
        m_greenSlider->setGeometry(kSatBriX, kSliderY[1], kSatBriWidth, kSliderHeight);
        m_alphaSlider->setGeometry(kSatBriX, kSliderY[3], kSatBriWidth, kSliderHeight);
        if (design) {
            m_greenSlider->setStyleLookup(QStringLiteral("trackbarstyleD01Sat"));
            const int scheme = kavro::TkavroDesign::instance().colorScheme();
            // Gives a two-digit suffix, for example scheme 3 becomes trackbarstyleD01C03; schemes
            // outside 1-6 use 01.
            m_alphaSlider->setStyleLookup(
                QStringLiteral("trackbarstyleD01C%1")
                    .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0')));
        }
        m_redSlider->hide();
        m_blueSlider->hide();
        m_greenSlider->show();
        m_alphaSlider->show();
        for (int i = 0; i < 3; ++i)
            m_dots[size_t(i)]->hide();
        ColorQuad1->hide();
        break;
    }
    }
    // Keeps the two sliders used in every slider mode above the square and the wheel.
    m_greenSlider->raise();
    m_alphaSlider->raise();
    QTimer::singleShot(kSliderResetMs, this, [this] { DelaySliderReset(); });
}

void TColorWheelPopupForm::ColorWheelSelectClick()
{
    UserActive();
    setSelectionType(1);
}

void TColorWheelPopupForm::BriSelectClick()
{
    UserActive();
    setSelectionType(3);
}

void TColorWheelPopupForm::SlidersSelectClick()
{
    UserActive();
    setSelectionType(2);
}

void TColorWheelPopupForm::ColorWheelImageMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers,
                                                  double X, double Y)
{
    UserActive();
    const int x = int(std::lround(X));
    const int y = int(std::lround(Y));
    // Rejects releases outside the wheel square, then outside the actual image.
    if (x < 0 || y < 0 || x >= kWheelSide || y >= kWheelSide)
        return;
    const QImage &picture = ColorWheelImage->picture();
    if (x >= picture.width() || y >= picture.height())
        return;
    const quint32 c = picture.pixel(x, y);
    // Nearly transparent pixels (alpha 10 or less) lie outside the ring, so a click in the centre
    // or the corners does nothing.
    if (qAlpha(c) <= kMinWheelAlpha)
        return;
    switch (SelectType) {
    case 1:
        // Mode 1: the picker passes the colour to the square, whose signal reaches SetcurrentColor
        // and the callback.
        ColorPicker1->setColor(c);
        break;
    case 2:
        // The picker chain already makes this the current colour; the sliders are set quietly to
        // match, so redSliderChange then finds no change.
        ColorPicker1->setColor(c);
        setSliderQuietly(m_redSlider, channel(c, 16));
        setSliderQuietly(m_greenSlider, channel(c, 8));
        setSliderQuietly(m_blueSlider, channel(c, 0));
        setSliderQuietly(m_alphaSlider, channel(c, 24));
        redSliderChange(ColorWheelImage);
        break;
    case 3:
        // Mode 3 takes its hue from the pixel and keeps the saturation and brightness sliders as
        // they are.
        FbaseColor = c;
        recomputeSaturationBrightness();
        break;
    }
}

void TColorWheelPopupForm::recomputeSaturationBrightness()
{
    SetcurrentColor(
        saturationBrightnessColor(FbaseColor, m_greenSlider->value(), m_alphaSlider->value()));
}

void TColorWheelPopupForm::redSliderChange(QObject *)
{
    // The program's own slider settings are no user activity.
    if (!settingColor)
        UserActive();
    if (SelectType == 2) {
        const quint32 c = sliderColor(m_redSlider->value(), m_greenSlider->value(),
                                      m_blueSlider->value(), m_alphaSlider->value());
        // The same colour is not set or reported twice.
        if (c != FcurrentColor)
            SetcurrentColor(c);
    } else if (SelectType == 3) {
        recomputeSaturationBrightness();
    }
}

void TColorWheelPopupForm::quadColorChanged(quint32 c)
{
    ColorBox1 = c;
    ColorBox1Paint();
}

void TColorWheelPopupForm::ColorBox1Paint()
{
    // Stops the loop: SetcurrentColor pushes the colour back into the picker, which returns it
    // here, now equal to FcurrentColor.
    if (ColorBox1 != FcurrentColor)
        SetcurrentColor(ColorBox1);
}

void TColorWheelPopupForm::SetcurrentColor(quint32 c)
{
    FcurrentColor = c;
    // In mode 3 the base stays as the hue source for the sliders; otherwise it follows the current
    // colour.
    if (SelectType != 3)
        FbaseColor = c;
    Circle1->setFill(c);
    // In mode 1 the colour comes from the square, which is left as it is.
    if (SelectType != 1)
        ColorPicker1->setColor(c);
    // Each channel becomes the alpha of a pure dot colour, for example red 51 gives 0x33FF0000;
    // the fourth dot is white tinted by the colour's alpha.
    const std::array<quint32, 4> dots = dotColors(c);
    for (int i = 0; i < 4; ++i)
        m_dots[size_t(i)]->setFill(dots[size_t(i)]);
    if (!settingColor && onColorPick) {
        // The callback may open the popup for someone else.
        const SCSProc pick = onColorPick;
        pick(c);
    }
    FormPaint();
}

void TColorWheelPopupForm::SetColor(quint32 c)
{
    // While set, SetcurrentColor skips the callback and redSliderChange skips UserActive for the
    // whole picker-to-square chain.
    settingColor = true;
    ColorPicker1->setColor(c);
    settingColor = false;
    if (SelectType != 3)
        FbaseColor = c;
}

void TColorWheelPopupForm::InitDelayed()
{
    // Geometry and paint are repeated after 200 and 400 ms as well.
    ScrollBoxFix1->updateGeometry();
    FormPaint();
    QTimer::singleShot(200, this, [this] { ScrollBoxFix1->updateGeometry(); });
    QTimer::singleShot(400, this, [this] { FormPaint(); });
    DelaySliderReset();
}

void TColorWheelPopupForm::DelaySliderReset()
{
    // Each slider at zero is moved to 1 and back, which runs redSliderChange twice with
    // settingColor set: the colour is recomputed and ends where it was, with no callback and no
    // user activity. The alpha slider is not nudged.
    settingColor = true;
    for (TkavroTrackBar *s : {m_redSlider, m_blueSlider, m_greenSlider}) {
        if (s->value() == 0) {
            s->setValue(1);
            s->setValue(0);
        }
    }
    settingColor = false;
}

void TColorWheelPopupForm::UserActive()
{
    // Only owners that are TkavroBaseCell objects hear of activity; other owners and a gone owner
    // are skipped.
    if (auto *cell = qobject_cast<TkavroBaseCell *>(parentCell.data()))
        cell->userActive();
}

// ---- colour rules ----------------------------------------------------------------------

quint32 TColorWheelPopupForm::sliderColor(int red, int green, int blue, int alpha)
{
    // Each value is clamped to a byte, so (red 300, green -5, blue 10, alpha 255) gives
    // 0xFFFF000A.
    auto b = [](int v) { return quint32(std::clamp(v, 0, 255)); };
    return (b(alpha) << 24) | (b(red) << 16) | (b(green) << 8) | b(blue);
}

quint32 TColorWheelPopupForm::saturationBrightnessColor(quint32 base, double s, double v)
{
    auto byte = [](double x) {
        // A hair above the exact value, so that whole results are not lost
        // to the rounding of the division.
        return quint32(std::clamp(int(std::floor(x + 1e-9)), 0, 255));
    };
    const quint32 grey = byte(v);
    const double ch[3] = {double(channel(base, 16)), double(channel(base, 8)),
                          double(channel(base, 0))};
    const double M = std::max({ch[0], ch[1], ch[2]});
    const double m = std::min({ch[0], ch[1], ch[2]});
    // Without a hue there is nothing to saturate: the brightness's grey.
    if (s < 1 || M <= m)
        return 0xFF000000 | (grey << 16) | (grey << 8) | grey;
    // Example: base red 51, green 102, blue 204 with s 153 and v 204 gives M 204, m 51 and k 1;
    // blue stays 204, red becomes 51 and green 102, so the base comes back unchanged.
    const double k = s / (M - m);
    int top = 0;
    // The first channel equal to the maximum wins, so ties favour red, then green, then blue.
    while (ch[top] != M)
        ++top;
    double out[3];
    for (int i = 0; i < 3; ++i) {
        if (i == top)
            out[i] = v;
        else
            out[i] = (M - (M - ch[i]) * k) * v / M;
    }
    // Results are always opaque, so mode 3 drops any alpha.
    return 0xFF000000 | (byte(out[0]) << 16) | (byte(out[1]) << 8) | byte(out[2]);
}

void TColorWheelPopupForm::saturationBrightnessOf(quint32 c, int &s, int &v)
{
    const int r = channel(c, 16);
    const int g = channel(c, 8);
    const int b = channel(c, 0);
    const int M = std::max({r, g, b});
    const int m = std::min({r, g, b});
    // Saturation is the channel spread and brightness the largest channel: red 51, green 102, blue
    // 204 gives s 153 and v 204.
    s = M - m;
    v = M;
}

std::array<quint32, 4> TColorWheelPopupForm::dotColors(quint32 c)
{
    return {(quint32(channel(c, 16)) << 24) | 0x00FF0000u,
            (quint32(channel(c, 8)) << 24) | 0x0000FF00u,
            (quint32(channel(c, 0)) << 24) | 0x000000FFu,
            (quint32(channel(c, 24)) << 24) | 0x00FFFFFFu};
}

const QImage &TColorWheelPopupForm::wheelPicture()
{
    // Built once on first call and shared by every later call.
    static const QImage picture = [] {
        QImage img(kWheelSide, kWheelSide, QImage::Format_ARGB32);
        const double centre = kWheelSide / 2.0;
        constexpr double kPi = 3.14159265358979323846;
        for (int y = 0; y < kWheelSide; ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < kWheelSide; ++x) {
                // Hue 0 (red) to the right, growing counter-clockwise.
                const double dx = x - centre;
                const double dy = centre - y;
                const double d = std::hypot(dx, dy);
                // Coverage gives anti-aliased edges: a pixel 0.2 inside the outer radius gets 0.7,
                // stored as alpha 179.
                const double cover = std::clamp(
                    std::min(kWheelOuterRadius - d, d - kWheelInnerRadius) + 0.5, 0.0, 1.0);
                if (cover <= 0) {
                    line[x] = 0;
                    continue;
                }
                // dy is flipped, so hue grows counter-clockwise on screen with red to the right.
                double hue = std::atan2(dy, dx) * 180 / kPi;
                if (hue < 0)
                    hue += 360;
                const QColor c = QColor::fromHsvF(float(hue / 360.0), 1, 1);
                // Full saturation and value; only the alpha carries the edge coverage.
                line[x] = qRgba(c.red(), c.green(), c.blue(), int(std::lround(cover * 255)));
            }
        }
        return img;
    }();
    return picture;
}

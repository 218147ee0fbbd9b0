/*
 * Builds the welcome row: a background picture picked from the current month, a logo, a slogan
 * picture, a setup button and three demo buttons. TTextButton paints a rounded plate under a
 * caption. TkavroPictureBox paints a built-in picture. Both report a finished left-button tap
 * through a std::function callback. The cell creates every part in its constructor, and placeParts
 * then positions them from the current width and innerHeight. doLayout and resizeEvent both call
 * placeParts again, so the parts follow every size change. The month comes from a source that can
 * be replaced, so the chosen season can be fixed from outside.
 */
#include "empty_start_cell.h"

#include "cell_actions.h"
#include "keyboard_access.h"
#include "languages.h"
#include "local_images.h"

#include <QDate>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// A function-local static, so one override exists from first use and every cell shares it; an
// empty function means no override is set.
std::function<int()> &monthSource()
{
    static std::function<int()> source;
    return source;
}

int currentMonth()
{
    const auto &source = monthSource();
    // Uses the override's month when one is set, otherwise the month of the system date (1-12).
    return source ? source() : QDate::currentDate().month();
}

int px(double v)
{
    // Rounds halves away from zero, e.g. 2.5 gives 3 and -2.5 gives -3, where a plain int cast
    // would truncate both toward zero.
    return int(std::lround(v));
}

} // namespace

// ---------------------------------------------------------------------------
// TTextButton

TTextButton::TTextButton(QWidget *parent) : QWidget(parent)
{
    // A starting size until the owner resizes the button; the label is fitted to it below, and
    // resizeEvent keeps it fitted.
    resize(80, 35);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    // Taps land on the plate.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setGeometry(rect());
    setCursor(Qt::PointingHandCursor);
    // Keyboard activation runs the same onClick as a tap, and the control's name is the caption
    // text.
    TkavroKeyControl key;
    key.activate = [this] {
        if (onClick)
            onClick();
    };
    key.name = [this] { return text(); };
    kavro::makeKeyboardControl(this, std::move(key));
}

void TTextButton::setText(const QString &text)
{
    m_label->setText(text);
}

QString TTextButton::text() const
{
    return m_label->text();
}

void TTextButton::setPlate(quint32 fill, quint32 stroke, double strokeThickness,
                           double cornerRadius)
{
    m_fill = fill;
    m_stroke = stroke;
    m_strokeThickness = strokeThickness;
    m_radius = cornerRadius;
    update();
}

void TTextButton::setCaptionStyle(int pixelSize, quint32 color)
{
    m_textColor = color;
    QFont f = m_label->font();
    f.setPixelSize(pixelSize);
    m_label->setFont(f);
    kavro::setTextColor(m_label, color);
}

void TTextButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
}

void TTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the plate.
    const double half = m_strokeThickness / 2;
    // With a stroke of 3, half is 1.5, so an 80x35 rect shrinks to 77x32 at (1.5, 1.5) and the
    // pen, centred on the edge, stays fully inside the widget.
    const QRectF plate = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setBrush(QColor::fromRgba(m_fill));
    if (m_strokeThickness > 0)
        p.setPen(QPen(QColor::fromRgba(m_stroke), m_strokeThickness));
    else
        p.setPen(Qt::NoPen);
    p.drawRoundedRect(plate, m_radius, m_radius);
}

void TTextButton::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a tap; a press with any other button disarms it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TTextButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs an armed press and a release inside the button, so dragging out before letting
    // go cancels it.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && onClick)
        onClick();
}

// ---------------------------------------------------------------------------
// TkavroPictureBox

TkavroPictureBox::TkavroPictureBox(QWidget *parent) : QWidget(parent) {}

void TkavroPictureBox::setPicture(const QString &name)
{
    m_name = name;
    reload();
}

void TkavroPictureBox::reload()
{
    // Cleared first, so a missing name, an empty size or a failed lookup leaves nothing to paint.
    m_bitmap = QImage();
    const TLocalImages *images = kavro::cellImages();
    if (images && !m_name.isEmpty() && !size().isEmpty()) {
        // Drawn for the screen's pixels, so that it stays sharp.
        const double dpr = devicePixelRatioF();
        // A 100x50 box at a device pixel ratio of 2 asks for a 200x100 image.
        m_bitmap = images->getResourceImage(m_name, (QSizeF(size()) * dpr).toSize());
        if (!m_bitmap.isNull())
            m_bitmap.setDevicePixelRatio(dpr);
    }
    update();
}

void TkavroPictureBox::paintEvent(QPaintEvent *)
{
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Named pictures come at the asked size; anything else is fitted.
    const QSizeF shown =
        m_bitmap.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                        shown.width(), shown.height());
    p.drawImage(target, m_bitmap);
}

void TkavroPictureBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Reloads only when nothing is drawn or the drawn size no longer matches, so a resize to the
    // same size does not fetch the picture again.
    if (m_bitmap.isNull() || m_bitmap.deviceIndependentSize().toSize() != size())
        reload();
}

void TkavroPictureBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TkavroPictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && onTap)
        onTap();
}

// ---------------------------------------------------------------------------
// TkavroEmptyStartCell

TkavroEmptyStartCell::TSeason TkavroEmptyStartCell::seasonForMonth(int month)
{
    // Months 3-5, 6-8 and 9-11 each have their own entry; every other value, including 12, 1, 2
    // and out-of-range numbers, falls to the default.
    switch (month) {
    case 3:
    case 4:
    case 5:
        return {QStringLiteral("lente.jpeg"), 0xFFF2BDD6};
    case 6:
    case 7:
    case 8:
        return {QStringLiteral("zomer.jpeg"), 0xFFCC9E21};
    case 9:
    case 10:
    case 11:
        return {QStringLiteral("herfst.jpeg"), 0xFFB87508};
    default:
        return {QStringLiteral("winter.jpeg"), 0xFF4FC2E8};
    }
}

void TkavroEmptyStartCell::setMonthSource(std::function<int()> source)
{
    monthSource() = std::move(source);
}

TkavroEmptyStartCell::TkavroEmptyStartCell(QWidget *AOwner, TkavroPageComponent *pc,
                                           QWidget *heightOwner)
    : TkavroBaseCell(AOwner, pc), m_heightOwner(heightOwner)
{
    // The screen is pictures and buttons only.
    leftLabel()->hide();
    rightLabel()->hide();
    // The row height is set before any part exists; placeParts returns early until the parts are
    // there.
    setRowHeight(screenHeight());

    // Read once here, so the background and button colours stay as they are while the screen
    // remains open across a month change.
    m_season = seasonForMonth(currentMonth());

    m_BGimage = new TkavroPictureBox(this);
    m_BGimage->setPicture(m_season.image);
    m_Logo = new TkavroPictureBox(this);
    m_Logo->setPicture(QStringLiteral("startuplogo"));
    m_logost = new TkavroPictureBox(this);
    m_logost->setPicture(kavro::currentLanguage() == QLatin1String("nl")
                             ? QStringLiteral("hiuhnltext")
                             : QStringLiteral("hiuhentext"));
    // A tap on any of the pictures selects the cell, just like a tap on a plain row.
    for (TkavroPictureBox *image : {m_BGimage, m_Logo, m_logost})
        image->onTap = [this] { SelectCell(this); };

    m_configButton = makeButton(kavro::translate(QStringLiteral("Setup")).toUpper(), 240, 60);
    m_demo1 = makeButton(QStringLiteral("DEMO 1"), 120, 50);
    m_demo2 = makeButton(QStringLiteral("DEMO 2"), 120, 50);
    m_demo3 = makeButton(QStringLiteral("DEMO 3"), 120, 50);
    m_configButton->onClick = [this] { onClickSetup(); };
    m_demo1->onClick = [this] { onDemo1(); };
    m_demo2->onClick = [this] { onDemo2(); };
    m_demo3->onClick = [this] { onDemo3(); };

    placeParts();
}

TkavroEmptyStartCell::~TkavroEmptyStartCell() = default;

TTextButton *TkavroEmptyStartCell::makeButton(const QString &caption, int width, int height)
{
    auto *button = new TTextButton(this);
    button->resize(width, height);
    button->setText(caption);
    // White plate, outline 3 wide in the season colour, corner radius 3; the caption is 20 px in
    // the same colour.
    button->setPlate(0xFFFFFFFF, m_season.color, 3, 3);
    button->setCaptionStyle(20, m_season.color);
    return button;
}

int TkavroEmptyStartCell::screenHeight() const
{
    const double gsf = kavro::cellPageScale();
    // With an owner, the owner's height is used but never less than 300 scaled, e.g. scale 1.5 and
    // owner 400 give max(400, 450) = 450. Without an owner, or once the QPointer owner is deleted,
    // the result is 500 scaled (750 at 1.5).
    if (m_heightOwner)
        return px(qMax(double(m_heightOwner->height()), 300 * gsf));
    return px(500 * gsf);
}

void TkavroEmptyStartCell::doLayout(QObject *Sender)
{
    const int h = screenHeight();
    // Sets the height only when it differs, so a layout pass does not resize the row again
    // needlessly.
    if (h != innerHeight() || height() != h)
        setRowHeight(h);
    TkavroBaseCell::doLayout(Sender);
    placeParts();
}

void TkavroEmptyStartCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    placeParts();
}

void TkavroEmptyStartCell::placeParts()
{
    // m_BGimage is created first, so while it is null no part exists yet to place.
    if (!m_BGimage)
        return;
    const double w = width();
    const double h = innerHeight();

    // The background keeps 3:2 and covers the whole screen.
    if (w > 1.5 * h) {
        const double bh = w / 1.5;
        m_BGimage->setGeometry(0, px((h - bh) / 2), px(w), px(bh));
    } else {
        const double bw = 1.5 * h;
        m_BGimage->setGeometry(px((w - bw) / 2), 0, px(bw), px(h));
    }

    m_Logo->setGeometry(0, px(h / 5), px(w), px(h / 3));
    // The slogan sits centred in the band above the logo.
    const double sh = h / 6;
    const double sw = 2.5 * sh;
    // For h 600: sh 100, sw 250, y (120 - 100) / 2 = 10.
    m_logost->setGeometry(px((w - sw) / 2), px((h / 5 - sh) / 2), px(sw), px(sh));

    // 240 wide, or w - 10 on narrow screens (w 200 gives 190). The top is at 3/4 of the height but
    // at least 100 above the bottom: h 300 gives min(225, 200) = 200.
    const int cw = w < 250 ? qMax(0, px(w - 10)) : 240;
    m_configButton->setGeometry(px((w - cw) / 2), px(qMin(h * 6 / 8, h - 100)), cw, 60);

    // At 5/8 of the height but at least 170 above the bottom. The three 120-wide buttons at
    // w/2-200, w/2-60 and w/2+80 leave 20 px gaps and together span w/2 ± 200.
    const int dy = px(qMin(h * 5 / 8, h - 170));
    m_demo1->setGeometry(px(w / 2 - 200), dy, 120, 50);
    m_demo2->setGeometry(px(w / 2 - 60), dy, 120, 50);
    m_demo3->setGeometry(px(w / 2 + 80), dy, 120, 50);

    // Keeps the background below the other parts, whatever order they were created in.
    m_BGimage->lower();
}

void TkavroEmptyStartCell::onClickSetup()
{
    // The general settings.
    kavro::cellActions().gotoMenu(1);
}

void TkavroEmptyStartCell::onDemo1()
{
    // The three demo buttons pass -1, -2 and -3 in order.
    kavro::cellActions().gotoAccount(-1);
}

void TkavroEmptyStartCell::onDemo2()
{
    kavro::cellActions().gotoAccount(-2);
}

void TkavroEmptyStartCell::onDemo3()
{
    kavro::cellActions().gotoAccount(-3);
}

/*
 * Shows a weather status as icons, temperatures, a wind or rain block and four forecast slots.
 * TWeatherView reads its settings from the extra text, stores each status string with the current
 * time, turns both into a display record in updateViewData, colours the labels, and then places
 * them for its size in Layout. Taps by mouse or keyboard go through SelectClick to weatherTap and
 * rebuild the display. TkavroWeatherCell hosts one view inside a list row with a margin. It sizes
 * the row from the settings and passes on status values whose group matches the component's status
 * group. install registers the cell class and a view factory for floor-plan icons.
 */
#include "weather_cell.h"

#include "cell_actions.h"
#include "design.h"
#include "icon_table.h"
#include "keyboard_access.h"
#include "list_page.h"
#include "local_images.h"
#include "page_component.h"
#include "photo_page.h"
#include "plate_button.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// A function-local static holds the clock shared by every view and both classes. It is built on
// first use, and while it is empty now() uses the system clock.
std::function<qint64()> &clockHook()
{
    static std::function<qint64()> clock;
    return clock;
}

// Passed to weatherDisplay as the test for whether a picture name exists: either an icon-table
// entry, or a resource image that loads as non-null at 8×8.
bool hasImage(const QString &name)
{
    if (kavro::findIconEntry(name))
        return true;
    return !kavro::cellResourceImage(name, QSize(8, 8)).isNull();
}

// Rounds to the nearest pixel, with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
int px(double v)
{
    return int(std::lround(v));
}

} // namespace

// ---------------------------------------------------------------------------
// TWeatherView

TWeatherView::TWeatherView(QWidget *parent) : QWidget(parent)
{
    // The design is read once here from the global design; setDesignOne can switch it later.
    m_designOne = kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
    // Space or Enter switches between hours and days as a tap does.
    TkavroKeyControl key;
    // Space or Enter takes the same path as a mouse tap: the user action is recorded first, then
    // SelectClick runs.
    key.activate = [this] {
        kavro::cellActions().userAction();
        SelectClick();
    };
    key.name = [this] {
        const QString caption = kavro::enclosingCellCaption(this);
        return caption.isEmpty() ? QStringLiteral("Weather") : caption;
    };
    kavro::makeKeyboardControl(this, std::move(key));
    // Every label must exist before updateViewColors and updateViewData run, because both touch
    // all of them.
    m_shortText = newLabel(Qt::AlignLeft | Qt::AlignVCenter);
    m_icon = newLabel(Qt::AlignCenter);
    m_curTemp = newLabel(Qt::AlignLeft | Qt::AlignVCenter);
    m_maxTemp = newLabel(Qt::AlignLeft | Qt::AlignBottom);
    m_minTemp = newLabel(Qt::AlignLeft | Qt::AlignTop);
    m_blockImage = newLabel(Qt::AlignCenter);
    m_beaufort = newLabel(Qt::AlignLeft | Qt::AlignVCenter);
    m_line1 = newLabel(Qt::AlignHCenter | Qt::AlignVCenter);
    m_line2 = newLabel(Qt::AlignHCenter | Qt::AlignVCenter);
    for (TSlotLabels &s : m_slots) {
        s.title = newLabel(Qt::AlignHCenter | Qt::AlignVCenter);
        s.icon = newLabel(Qt::AlignCenter);
        s.value = newLabel(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // Layout, reached from both calls, returns at once while the widget is still unsized, so
    // placement waits for the first resizeEvent.
    updateViewColors();
    updateViewData();
}

// Plain text keeps status texts from being read as rich text. Mouse transparency lets presses
// reach the view's own mouse handlers.
QLabel *TWeatherView::newLabel(Qt::Alignment align)
{
    auto *l = new QLabel(this);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Seconds since the epoch, either from the installed hook or from the system clock. The function
// is static, and the cell's RefreshValues uses it too.
qint64 TWeatherView::now()
{
    if (const auto &clock = clockHook())
        return clock();
    return QDateTime::currentSecsSinceEpoch();
}

// Replaces the clock for all views; passing an empty function restores the system clock.
void TWeatherView::setClock(std::function<qint64()> clock)
{
    clockHook() = std::move(clock);
}

void TWeatherView::setExtra(const QString &extra)
{
    m_settings = kavro::readWeatherSettings(extra);
    updateViewData();
}

void TWeatherView::setValue(const QString &status)
{
    // The status is parsed into m_data and stamped with now(), so tests that set the clock control
    // the stamp.
    kavro::takeWeatherStatus(m_data, status, now());
    updateViewData();
}

void TWeatherView::setFgColor(quint32 argb)
{
    m_fgColor = argb;
    updateViewColors();
    update();
}

// The description's emptiness decides whether it is visible and where it sits, so the layout is
// redone.
void TWeatherView::setDescription(const QString &text)
{
    m_shortText->setText(text);
    Layout();
}

// Does nothing when the value is unchanged. Otherwise colours and display are rebuilt, because the
// dark flag given to weatherDisplay depends on design one.
void TWeatherView::setDesignOne(bool on)
{
    if (on == m_designOne)
        return;
    m_designOne = on;
    updateViewColors();
    updateViewData();
}

void TWeatherView::setHostedInCell(bool on)
{
    // Inside a cell the view lets mouse events through to the cell, which forwards taps through
    // SelectCell.
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
}

// In design one the palette text colour wins when it is non-zero. Otherwise the foreground colour
// is used, and opaque black 0xFF000000 when that is 0.
quint32 TWeatherView::textColor() const
{
    if (m_designOne)
        if (const quint32 c = kavro::TkavroDesign::instance().color(kavro::PaletteRole::Text))
            return c;
    return m_fgColor != 0 ? m_fgColor : 0xFF000000;
}

// The palette value-text colour in design one when it is non-zero, else the same colour as
// textColor.
quint32 TWeatherView::secondaryColor() const
{
    if (m_designOne)
        if (const quint32 c = kavro::TkavroDesign::instance().color(kavro::PaletteRole::ValueText))
            return c;
    return textColor();
}

// The pixel size is rounded and kept at least 8: a size of 5.2 gives 8 and 13.6 gives 14.
QFont TWeatherView::fontOfSize(double size, bool bold) const
{
    QFont f = m_designOne ? kavro::designFont(kavro::FontRole::Base, 1.0) : font();
    f.setPixelSize(std::max(8, px(size)));
    if (bold)
        f.setWeight(QFont::DemiBold);
    return f;
}

void TWeatherView::updateViewData()
{
    // Dark only when design one is on and the design is dark; this flag and the picture test go
    // into building the display.
    const bool dark = m_designOne && kavro::TkavroDesign::instance().isDark();
    m_shown = kavro::weatherDisplay(m_data, m_settings, now(), dark, hasImage);
    const kavro::TWeatherDisplay &d = m_shown;
    // wtype 1 is the compact single row; any other value adds the day's high and low and a block.
    const bool extended = m_settings.wtype != 1;

    m_curTemp->setText(d.curTemp);
    m_minTemp->setText(d.minTemp);
    m_maxTemp->setText(d.maxTemp);
    m_minTemp->setVisible(extended && !d.error);
    m_maxTemp->setVisible(extended && !d.error);

    const bool block = d.block != kavro::TWeatherDisplay::Block::None;
    m_blockImage->setVisible(block);
    m_line1->setVisible(block);
    m_line2->setVisible(block);
    m_beaufort->setVisible(d.block == kavro::TWeatherDisplay::Block::Wind);
    m_beaufort->setText(d.beaufort);
    m_line1->setText(d.line1);
    m_line2->setText(d.line2);

    // Each slot shows the forecast entry with the same index.
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const TSlotLabels &s = m_slots[i];
        s.title->setText(d.forecast[i].title);
        s.value->setText(d.forecast[i].value);
        for (QLabel *l : {s.title, s.icon, s.value})
            l->setVisible(d.showSlots);
    }
    // Colours are reapplied, and through them Layout runs, because sizes and pictures depend on
    // the new texts and names.
    updateViewColors();
}

void TWeatherView::updateViewColors()
{
    const quint32 text = textColor();
    const quint32 secondary = secondaryColor();
    for (QLabel *l : {m_curTemp, m_shortText})
        kavro::setTextColor(l, text);
    for (QLabel *l : {m_minTemp, m_maxTemp, m_beaufort, m_line1, m_line2})
        kavro::setTextColor(l, secondary);
    for (const TSlotLabels &s : m_slots) {
        kavro::setTextColor(s.title, secondary);
        kavro::setTextColor(s.value, text);
    }
    Layout();
}

// side is in logical pixels. The image is requested at side×dpr device pixels and the pixmap is
// tagged with dpr: side 40 at dpr 2 loads 80×80 and shows as 40×40. An empty name, a side of 0 or
// less, or an image that fails to load clears the label.
void TWeatherView::setPicture(QLabel *label, const QString &name, int side, quint32 tint,
                              double angle) const
{
    if (name.isEmpty() || side <= 0) {
        label->clear();
        return;
    }
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
    const int real = std::max(1, px(side * dpr));
    QImage img = kavro::cellResourceImage(name, QSize(real, real));
    if (img.isNull()) {
        label->clear();
        return;
    }
    // Converted to a 32-bit format with alpha before tinting and turning.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // The pictures are silhouettes: drawn in the colour of the texts.
    if (tint != 0)
        TLocalImages::colorBitmap(img, tint);
    // Turns the picture by angle degrees about its centre onto a transparent canvas of the same
    // size; corners that swing out are cut off.
    if (angle != 0) {
        QImage turned(img.size(), QImage::Format_ARGB32_Premultiplied);
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(img.width() / 2.0, img.height() / 2.0);
        p.rotate(angle);
        p.translate(-img.width() / 2.0, -img.height() / 2.0);
        p.drawImage(0, 0, img);
        p.end();
        img = turned;
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(dpr);
    label->setPixmap(pm);
}

void TWeatherView::Layout()
{
    const kavro::TWeatherDisplay &d = m_shown;
    const double W = width();
    const double H = height();
    if (W <= 0 || H <= 0)
        return;
    const bool extended = m_settings.wtype != 1;
    const bool hasSlots = m_settings.iwf != 0;
    // One band for the main row, one more when extended, one more with forecast slots. For
    // example, extended with slots and H 180 gives rows 3, r 60, a main area of 120 and a 60-pixel
    // slot band.
    const int rows = 1 + (extended ? 1 : 0) + (hasSlots ? 1 : 0);
    const double r = H / rows;
    const double mainH = extended ? 2 * r : r;
    const quint32 tint = textColor();
    // When the display reports an error, the main icon takes the foreground colour if one is set.
    const quint32 mainTint = d.error ? (m_fgColor != 0 ? m_fgColor : tint) : tint;
    const bool hasDesc = !m_shortText->text().isEmpty();
    m_shortText->setVisible(hasDesc);

    if (!extended) {
        // Icon, temperature, and the description on the right.
        const double side = r * 0.9;
        // Compact example with r 60: the icon side is 54 at y 3, the temperature starts at x 66
        // and is at most 156 wide.
        m_icon->setGeometry(0, px((r - side) / 2), px(side), px(side));
        setPicture(m_icon, d.mainIcon, px(side), mainTint);
        m_curTemp->setFont(fontOfSize(r * 0.5, true));
        const double x = side + r * 0.2;
        const double tempW = std::min(W - x, r * 2.6);
        m_curTemp->setGeometry(px(x), 0, px(tempW), px(r));
        m_shortText->setFont(fontOfSize(std::max(11.0, r * 0.24), false));
        m_shortText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The description gets the rest of the width to the right of the temperature, clamped at
        // 0.
        m_shortText->setGeometry(px(x + tempW), 0, std::max(0, px(W - x - tempW)), px(r));
    } else {
        // The description on top; icon, temperatures and the wind or rain
        // block side by side below it.
        const double descH = hasDesc ? std::max(14.0, r * 0.36) : 0;
        // The description band is 0 high without a description, otherwise at least 14 or 0.36 r.
        m_shortText->setFont(fontOfSize(std::max(11.0, r * 0.26), false));
        m_shortText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_shortText->setGeometry(0, 0, px(W), px(descH));
        const double top = descH;
        const double h = mainH - top;
        // The block takes at most 34% of the width or 1.6 h. The icon is at most 92% of h or 26%
        // of the width.
        const double blockW = std::min(W * 0.34, h * 1.6);
        const double side = std::min(h * 0.92, W * 0.26);
        m_icon->setGeometry(0, px(top + (h - side) / 2), px(side), px(side));
        setPicture(m_icon, d.mainIcon, px(side), mainTint);

        // The current temperature as wide as its text, the day's high and
        // low stacked beside it.
        const double x = side + r * 0.2;
        double tempFont = std::min(h * 0.42, r * 0.75);
        const QFont small = fontOfSize(std::max(10.0, h * 0.2), false);
        m_maxTemp->setFont(small);
        m_minTemp->setFont(small);
        const QFontMetricsF smallMetrics(small);
        const double mmNeed = std::max(smallMetrics.horizontalAdvance(m_maxTemp->text()),
                                       smallMetrics.horizontalAdvance(m_minTemp->text())) +
                              4;
        // The current temperature's room is what remains after the icon, the block and the wider
        // of high and low plus 4 px, and never less than 0.
        const double room = std::max(0.0, W - x - blockW - mmNeed);
        QFont big = fontOfSize(tempFont, true);
        double tempNeed = QFontMetricsF(big).horizontalAdvance(m_curTemp->text()) + tempFont * 0.3;
        // When the text needs more than its room, the font scales by room/need with a floor of 10.
        // For example, need 120 and room 90 turn font 30 into 22.5. The width is then capped at
        // room.
        if (tempNeed > room && tempNeed > 0) {
            // Long texts (decimals, Fahrenheit) take a smaller font.
            tempFont = std::max(10.0, tempFont * room / tempNeed);
            big = fontOfSize(tempFont, true);
            tempNeed = QFontMetricsF(big).horizontalAdvance(m_curTemp->text()) + tempFont * 0.3;
        }
        m_curTemp->setFont(big);
        const double tempW = std::min(tempNeed, room);
        m_curTemp->setGeometry(px(x), px(top), px(tempW), px(h));
        const double mmX = x + tempW;
        const double mmW = std::max(0.0, W - blockW - mmX);
        // High above low, each half of h minus 1 px, leaving a 2-pixel gap between them.
        m_maxTemp->setGeometry(px(mmX), px(top), px(mmW), px(h / 2 - 1));
        m_minTemp->setGeometry(px(mmX), px(top + h / 2 + 1), px(mmW), px(h / 2 - 1));

        // The block: its picture (the vane turned to the wind) with the
        // force beside it, and two lines below.
        const double bx = W - blockW;
        const double lineH = std::max(12.0, h * 0.22);
        // The block picture is a square that fits above the two text lines and within half the
        // block width, never below 0.
        const double imgSide = std::max(0.0, std::min(h - 2 * lineH, blockW * 0.5));
        const bool wind = d.block == kavro::TWeatherDisplay::Block::Wind;
        const QFont bft = fontOfSize(imgSide * 0.55, true);
        m_beaufort->setFont(bft);
        // Only the wind block reserves 0.9 × imgSide for the force beside the picture; picture and
        // force are centred together in the block.
        const double bftW = wind ? imgSide * 0.9 : 0;
        const double imgX = bx + (blockW - imgSide - bftW) / 2;
        m_blockImage->setGeometry(px(imgX), px(top), px(imgSide), px(imgSide));
        // Only the wind picture is turned, by the vane angle.
        setPicture(m_blockImage, d.blockIcon, px(imgSide), tint, wind ? d.vaneAngle : 0);
        m_beaufort->setGeometry(px(imgX + imgSide + 2), px(top), px(bftW), px(imgSide));
        const QFont lineFont = fontOfSize(std::max(10.0, lineH * 0.78), false);
        m_line1->setFont(lineFont);
        m_line2->setFont(lineFont);
        m_line1->setGeometry(px(bx), px(top + imgSide), px(blockW), px(lineH));
        m_line2->setGeometry(px(bx), px(top + imgSide + lineH), px(blockW), px(lineH));
    }

    if (hasSlots) {
        // Four slots: time or weekday, the picture, the temperature.
        const double sy = mainH;
        const double sh = H - mainH;
        // The slot band is split into four equal columns. Title and value each take 30% of the
        // band height, and the icon takes the rest, capped at the column width.
        const double sw = W / 4;
        const double titleH = sh * 0.3;
        const double valueH = sh * 0.3;
        const double iconSide = std::max(0.0, std::min(sh - titleH - valueH, sw));
        const QFont titleFont = fontOfSize(std::max(10.0, titleH * 0.72), false);
        const QFont valueFont = fontOfSize(std::max(10.0, valueH * 0.76), false);
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const TSlotLabels &s = m_slots[i];
            const double x = sw * double(i);
            s.title->setFont(titleFont);
            s.value->setFont(valueFont);
            s.title->setGeometry(px(x), px(sy), px(sw), px(titleH));
            s.icon->setGeometry(px(x + (sw - iconSide) / 2), px(sy + titleH), px(iconSide),
                                px(iconSide));
            setPicture(s.icon, d.forecast[i].icon, px(iconSide), tint);
            s.value->setGeometry(px(x), px(sy + titleH + iconSide), px(sw), px(valueH));
        }
    }
}

void TWeatherView::SelectClick()
{
    // When weatherTap returns false the display is left as it is.
    if (!kavro::weatherTap(m_settings))
        return;
    updateViewData();
    update();
}

void TWeatherView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TWeatherView::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms the tap; the event is accepted so the press is not passed on.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TWeatherView::mouseReleaseEvent(QMouseEvent *event)
{
    // A release counts as a tap only when it was armed and ends inside the view; the flag is reset
    // either way.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap) {
        kavro::cellActions().userAction();
        SelectClick();
    }
}

// ---------------------------------------------------------------------------
// TkavroWeatherCell

TkavroWeatherCell::TkavroWeatherCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    // The view covers the row, so the base cell's labels are hidden.
    leftLabel()->hide();
    rightLabel()->hide();
    m_view = new TWeatherView(this);
    m_view->setDesignOne(DesignOne());
    m_view->setHostedInCell(true);
    // A first row height from the page scale; doLayout later replaces it with rowHeightFor.
    setRowHeight(int(45 * kavro::cellPageScale() + 14));
    m_view->move(margin(), margin());
    if (pc) {
        m_view->setDescription(pc->Name());
        // The raw extra text is preferred; the parsed extra is used only when the raw text is
        // empty.
        m_view->setExtra(pc->extraraw().isEmpty() ? pc->extra() : pc->extraraw());
        m_view->setValue(pc->currentSValue());
    }
    placeView();
}

int TkavroWeatherCell::margin() const
{
    return DesignOne() ? 20 : 10;
}

int TkavroWeatherCell::rowHeightFor(const kavro::TWeatherSettings &s, bool designOne, double scale)
{
    const double band = (designOne ? 80 : 60) * scale;
    // Two bands, plus one when extended, minus one without slots. Compact without slots gives 1;
    // extended with slots gives 3, which in design one at scale 1 is 80×3 = 240.
    const int bands = 2 + (s.wtype != 1 ? 1 : 0) - (s.iwf == 0 ? 1 : 0);
    return int(band * bands + 0.5);
}

void TkavroWeatherCell::takeValue(const QString &value)
{
    // The value is also stored on the component, so views built later from it, such as a
    // floor-plan icon's, start with it.
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentSValue(value);
    m_view->setValue(value);
}

void TkavroWeatherCell::processStatusString(const QString &group, const QString &value,
                                            const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    const TkavroPageComponent *c = pagecomponent();
    // Only a non-empty status group that equals the incoming group is taken.
    if (c && !c->statusgroup().isEmpty() && group == c->statusgroup())
        takeValue(value);
}

void TkavroWeatherCell::setValue(const QString &id, const QString &eis, const QString &value,
                                 int tag)
{
    const TkavroPageComponent *c = pagecomponent();
    if (c && !c->statusgroup().isEmpty() && id == c->statusgroup())
        takeValue(value);
}

void TkavroWeatherCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    m_view->setFgColor(c);
    update();
}

void TkavroWeatherCell::doLayout(QObject *Sender)
{
    // The row height is recomputed on every layout but set only when it changes, before the base
    // layout runs.
    const int h = rowHeightFor(m_view->settings(), DesignOne(), kavro::cellPageScale());
    if (h != innerHeight())
        setRowHeight(h);
    TkavroBaseCell::doLayout(Sender);
    placeView();
}

void TkavroWeatherCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    placeView();
}

void TkavroWeatherCell::placeView()
{
    const int m = margin();
    // The view is inset by the margin on every side of the inner height, with sizes clamped at 0.
    m_view->setGeometry(m, m, std::max(0, width() - 2 * m), std::max(0, innerHeight() - 2 * m));
}

void TkavroWeatherCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    const TkavroPageComponent *c = pagecomponent();
    if (!c || c->statusgroup().isEmpty())
        return;
    const qint64 last = m_view->lastcurrent();
    // The value is requested again when there has never been a current value (0) or it is at least
    // kWeatherReevaluateSecs old by now(), so a test clock applies here too.
    if (last == 0 || TWeatherView::now() - last >= kavro::kWeatherReevaluateSecs)
        kavro::cellActions().getValueForGroup(c->statusgroup(), this, 0);
}

void TkavroWeatherCell::SelectCell(QObject *Sender)
{
    // The tap reaches the view only when the base selection steps return true.
    if (baseSelectSteps())
        m_view->SelectClick();
}

void TkavroWeatherCell::install()
{
    TkavroListPage::registerCellClass(
        QStringLiteral("weatherinfo"),
        [](QWidget *parent, TkavroListPage *, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            return new TkavroWeatherCell(parent, pc);
        });
    // The view of a floor-plan icon takes the icon's values and colour.
    TkavroPhotoIcon::setWeatherViewFactory([](TkavroPhotoIcon *icon, TkavroPageComponent *pc) {
        auto *view = new TWeatherView(icon);
        if (pc) {
            view->setExtra(pc->extraraw().isEmpty() ? pc->extra() : pc->extraraw());
            view->setValue(pc->currentSValue());
        }
        return view;
    });
}

/*
 * Draws the title bar at the top of each page and lays out its three parts: a back button on the
 * left, the connection status icon on the right, and the title centred between them. It paints in
 * one of two styles: design one uses the scheme's solid colours and a bottom line, and the other
 * style uses a vertical gradient of the background colour. The status icon image, the header that
 * shows it and the two tap handlers live in file-scope globals shared by every header, so one
 * header at a time shows the icon and setStatusIconHeader moves it. rescale re-reads the design
 * and rebuilds the font, colours and back button at the new scale.
 */
#include "page_header.h"

#include "base_cell.h"
#include "design.h"
#include "keyboard_access.h"
#include "icon_table.h"
#include "local_images.h"
#include "page_component.h"
#include "page_controller.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include <functional>

namespace {
// QPointer turns null by itself if the holding header is destroyed; the destructor also clears it
// explicitly.
QPointer<TkavroPageHeader> g_iconHeader;
QImage g_statusIcon;
std::function<void()> g_statusIconClick;
std::function<void()> g_headerClick;

// A button that shows its icon alone, centred: no frame, no background.
class TIconOnlyButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Draws the pixmap at its device-independent size, centred. For example, a 44x44 pixmap at
    // pixel ratio 2 covers 22x22 logical pixels.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPixmap pm = icon().pixmap(iconSize(), devicePixelRatioF(),
                                         isEnabled() ? QIcon::Normal : QIcon::Disabled);
        const QSize logical = pm.deviceIndependentSize().toSize();
        p.drawPixmap(
            QRect(QPoint((width() - logical.width()) / 2, (height() - logical.height()) / 2),
                  logical),
            pm);
        if (hasFocus())
            kavro::drawFocusMark(p, QRectF(rect()), this, 4);
    }
};
} // namespace

TkavroPageHeader::TkavroPageHeader(TkavroPageController *AOwner, TkavroPageComponent *pc)
    : QWidget(AOwner), xOwner(AOwner), m_pagecomponent(pc)
{
    nameLabel = new QLabel(this);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setText(pc ? pc->Name() : QString());
    // m_design must be set before applyTitleFont and setFgColor, because both read it.
    m_design = kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
    applyTitleFont();
    // The title lets clicks through, so taps on it reach mouseReleaseEvent as header taps.
    nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    statusIcon = new QLabel(this);
    // The fixed 30x30 box sets the size the icon pixmap is rendered at and the right margin in
    // doLayout.
    statusIcon->setFixedSize(30, 30);
    statusIcon->hide();
    statusIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    setFgColor(kDefaultFg);
    setFixedHeight(50);
}

void TkavroPageHeader::applyTitleFont()
{
    QFont f = nameLabel->font();
    if (m_design) {
        // Design one's title font, sized in pixels like the rest of the bar.
        const kavro::TkavroDesign &d = kavro::TkavroDesign::instance();
        const kavro::TFontDef def = d.font(kavro::FontRole::Title);
        f = kavro::makeFont(kavro::TFontDef{def.family, def.weight, 0});
        // Divides the global font scale back out, then applies 0.8 times this header's scale. For
        // example, size 20 at fontScale 1.25 gives base 16; at gsf 1.5 that is 16*0.8*1.5 = 19.2,
        // rounded to 19 px. The 0.01 floor avoids dividing by zero, and the result is never below
        // 1 px.
        const double base = def.size / std::max(0.01, d.fontScale());
        f.setPixelSize(std::max(1, int(base * 0.8 * m_gsf + 0.5)));
    } else {
        f.setBold(true);
    }
    nameLabel->setFont(f);
}

TkavroPageHeader::~TkavroPageHeader()
{
    // A header that goes away while holding the status icon gives it up.
    if (g_iconHeader == this)
        g_iconHeader = nullptr;
}

void TkavroPageHeader::setFgColor(quint32 c)
{
    // Only design one updates FfgColor2; otherwise it keeps its previous value, which starts as
    // kDefaultFg.
    if (m_design) {
        // Design one ignores the value: the scheme's header colours apply.
        const kavro::TkavroDesign &d = kavro::TkavroDesign::instance();
        c = d.color(kavro::PaletteRole::HeaderText);
        FfgColor2 = d.color(kavro::PaletteRole::HeaderAccent);
    }
    FfgColor = c;
    kavro::setTextColor(nameLabel, c);
}

void TkavroPageHeader::setBgColor(quint32 c)
{
    if (m_design)
        c = kavro::TkavroDesign::instance().color(kavro::PaletteRole::HeaderBackground);
    FbgColor = c;
    update();
}

QString TkavroPageHeader::title() const
{
    return nameLabel->text();
}

void TkavroPageHeader::doLayout(QObject *)
{
    // Both margins start at 5 and grow for whichever boxes are shown. For example, an 80-wide back
    // button gives left 95 and the 30-wide icon gives right 50, so side is 95; on a 400-wide bar
    // the title gets x 95 and width 210.
    const int h = height();
    int left = 5;
    int right = 5;
    if (backButtonC) {
        const QSize s = backButtonC->size();
        backButtonC->move(10, (h - s.height()) / 2);
        left = 10 + s.width() + 5;
    }
    if (!statusIcon->isHidden()) {
        statusIcon->move(width() - 10 - statusIcon->width(), (h - statusIcon->height()) / 2);
        right = statusIcon->width() + 20;
    }
    // Centred over the whole bar, clear of both boxes.
    const int side = std::max(left, right);
    nameLabel->setGeometry(side, 5, std::max(0, width() - 2 * side), std::max(0, h - 10));
}

void TkavroPageHeader::rescale(double gsf)
{
    // A scale of zero or less is treated as 1.
    m_gsf = gsf > 0 ? gsf : 1.0;
    // Re-reads the design, so a design switch takes effect on rescale.
    m_design = kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
    setFixedHeight(int(50 * m_gsf));
    applyTitleFont();
    // Passing the stored colours back through the setters lets design one replace them with the
    // current scheme's colours.
    setFgColor(FfgColor);
    setBgColor(FbgColor);
    // Rebuilds the back button at the new size, keeping its saved caption.
    if (backButtonC)
        setBackButton(m_backbuttontext);
    doLayout(this);
}

void TkavroPageHeader::setBackButton(const QString &name)
{
    m_backbuttontext = name;
    // Any earlier button is deleted first, so at most one button exists.
    removeBackButton();
    m_backbuttontext = name;
    if (m_design) {
        // An arrow in the header's accent colour, no caption.
        backButtonC = new TIconOnlyButton(this);
        backButtonC->setObjectName(QStringLiteral("design01icon2"));
        // The arrow alone: the page it goes back to names it.
        backButtonC->setAccessibleName(name.isEmpty() ? QStringLiteral("Back") : name);
        // The side is rounded to the nearest pixel; for example, 22*1.5 = 33.
        const int side = int(22 * m_gsf + 0.5);
        backButtonC->setFixedSize(side, side);
        backButtonC->setFlat(true);
        backButtonC->setCursor(Qt::PointingHandCursor);
        if (const kavro::TIconEntry *e = kavro::findIconEntry(QStringLiteral("design01icon2"))) {
            // The arrow is rendered at twice the button side, tinted with the accent colour, then
            // shown at the side size through iconSize.
            QImage img = kavro::renderIconEntry(*e, QSize(side * 2, side * 2));
            TLocalImages::colorBitmap(img, FfgColor2);
            backButtonC->setIcon(QIcon(QPixmap::fromImage(img)));
            backButtonC->setIconSize(QSize(side, side));
        }
    } else {
        backButtonC = new QPushButton(name, this);
        backButtonC->setObjectName(QStringLiteral("backtoolbutton"));
        backButtonC->setFixedSize(int(80 * m_gsf), int(22 * m_gsf));
        QFont f = backButtonC->font();
        f.setPixelSize(int(12 * m_gsf));
        backButtonC->setFont(f);
    }
    // A click asks the owning controller to go back.
    connect(backButtonC, &QPushButton::clicked, this, [this] { back(this); });
    backButtonC->show();
    doLayout(this);
}

void TkavroPageHeader::removeBackButton()
{
    if (!backButtonC)
        return;
    backButtonC->hide();
    // hide takes the button off screen at once, while deleteLater frees it later from the event
    // loop.
    backButtonC->deleteLater();
    backButtonC = nullptr;
    doLayout(this);
}

void TkavroPageHeader::back(QObject *)
{
    if (xOwner)
        xOwner->back();
}

TkavroPageHeader *TkavroPageHeader::statusIconHeader()
{
    return g_iconHeader;
}

// The previous holder refreshes and hides its icon, then the new holder shows it. Passing the
// current holder again just refreshes it, and passing null leaves no header showing the icon.
void TkavroPageHeader::setStatusIconHeader(TkavroPageHeader *h)
{
    TkavroPageHeader *old = g_iconHeader;
    g_iconHeader = h;
    if (old && old != h)
        old->applyStatusIcon();
    if (h)
        h->applyStatusIcon();
}

void TkavroPageHeader::setStatusIcon(const QImage &icon)
{
    // The image is kept even when no header holds it, so a header that becomes holder later shows
    // it.
    g_statusIcon = icon;
    if (g_iconHeader)
        g_iconHeader->applyStatusIcon();
}

void TkavroPageHeader::setClickHandlers(std::function<void()> statusIconClick,
                                        std::function<void()> headerClick)
{
    g_statusIconClick = std::move(statusIconClick);
    g_headerClick = std::move(headerClick);
}

void TkavroPageHeader::applyStatusIcon()
{
    // The icon shows only on the holding header, and only once an image has been set.
    if (g_iconHeader == this && !g_statusIcon.isNull()) {
        statusIcon->setPixmap(
            kavro::iconPixmap(g_statusIcon, statusIcon->size(), statusIcon->devicePixelRatioF()));
        statusIcon->show();
    } else {
        statusIcon->clear();
        statusIcon->hide();
    }
    // Relayout, because the title's side margin depends on whether the icon is visible.
    doLayout(this);
}

void TkavroPageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_design) {
        // Solid bar with a thin line along its bottom edge.
        p.fillRect(rect(), QColor::fromRgba(FbgColor));
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(kDesignBottomLine));
        return;
    }
    // Fades from 15% lighter at the top to the plain background at the bottom.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor::fromRgba(FbgColor).lighter(115));
    g.setColorAt(1, QColor::fromRgba(FbgColor));
    p.fillRect(rect(), g);
}

void TkavroPageHeader::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A tap inside the visible icon goes to the status handler; any other tap on the bar goes to
    // the header handler. An unset handler does nothing, and the event is accepted either way.
    if (!statusIcon->isHidden() && statusIcon->geometry().contains(event->position().toPoint())) {
        if (g_statusIconClick)
            g_statusIconClick();
    } else if (g_headerClick) {
        g_headerClick();
    }
}

void TkavroPageHeader::resizeEvent(QResizeEvent *)
{
    doLayout(this);
}

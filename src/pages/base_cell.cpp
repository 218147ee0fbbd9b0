/*
 * Draws and drives one row widget of a page, in one of two looks chosen once at construction: a
 * classic row laid out by a QHBoxLayout, or a design-one card placed by hand in layoutDesign and
 * sized by applyDesignShape. Boxes and icons join the row through setLeftBox, setRightBox and
 * placeIcon, which rebuild the placement. A tap or activation key runs SelectCell and
 * baseSelectSteps, which may refuse; otherwise DoAnimation flashes the background (classic) or
 * blends card and text colours (design one). Status texts reach the right label through
 * processStatusString, RefreshValues and setValue, and the destructor unregisters the cell. Free
 * helpers find the page, scale fonts and cache tinted icon pixmaps.
 */
#include "base_cell.h"

#include "cell_actions.h"
#include "exchange_docs.h"
#include "icon_table.h"
#include "keyboard_access.h"
#include "list_page.h"
#include "local_images.h"
#include "page.h"
#include "page_component.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {
// Shared by every cell. While it is false, DoAnimation still records the type but starts no flash.
bool g_animations = true;

// Blends each channel linearly and rounds to the nearest integer. t = 0 gives a and t = 1 gives b;
// channels 0 and 255 at t = 0.5 give 128.
QColor mix(const QColor &a, const QColor &b, double t)
{
    const auto lerp = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

} // namespace

namespace kavro {
// The design's size is divided by its fontScale (at least 0.01, so a zero scale cannot divide by
// zero), multiplied by scale, rounded, and kept at 1 pixel or more. Size 17 at fontScale 1 and
// scale 1.5 gives 26 pixels.
QFont designFont(FontRole role, double scale)
{
    const TFontDef def = TkavroDesign::instance().font(role);
    QFont f = makeFont(TFontDef{def.family, def.weight, 0});
    const double size = def.size / std::max(0.01, TkavroDesign::instance().fontScale());
    f.setPixelSize(std::max(1, int(size * scale + 0.5)));
    return f;
}

// The search starts at the parent, so a page widget never finds itself. Returns null when no
// ancestor is an IkavroPage.
IkavroPage *findPage(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *page = dynamic_cast<IkavroPage *>(p))
            return page;
    }
    return nullptr;
}
} // namespace kavro

void TkavroBaseCell::setAnimationsEnabled(bool on)
{
    g_animations = on;
}

// forceClassic must be set before DesignOne() reads it, and m_design keeps that answer for the
// cell's life. Only the classic look installs a layout, so rebuildRow and doLayout tell the looks
// apart by whether layout() is null.
TkavroBaseCell::TkavroBaseCell(QWidget *AOwner, TkavroPageComponent *pc) : QWidget(AOwner), m_pc(pc)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Reached with Tab and the arrow keys, not taken by a finger's tap.
    setFocusPolicy(Qt::TabFocus);
    kavro::installCellAccessibility();
    m_shownBg = QColor(Qt::transparent);
    // A cell outside pages always draws classic; the look is fixed when the
    // cell is made.
    forceClassic = !pc;
    m_design = DesignOne();
    if (m_design)
        m_SF = kavro::cellPageScale();

    m_leftLabel = new QLabel(this);
    m_leftLabel->setTextFormat(Qt::PlainText);
    m_leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_leftLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_rightLabel = new QLabel(this);
    m_rightLabel->setTextFormat(Qt::PlainText);
    m_rightLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Group headers use the Cell font role in design one and a 35-pixel row in the classic look.
    const bool groupHeader = pc && pc->cType() == QLatin1String("groupheader");
    if (m_design) {
        // Rows of design one are placed by hand (layoutDesign).
        m_leftLabel->setFont(
            kavro::designFont(groupHeader ? kavro::FontRole::Cell : kavro::FontRole::Base, m_SF));
        m_rightLabel->setFont(kavro::designFont(kavro::FontRole::Base, m_SF));
        m_leftLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_rightLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cardShown = QColor::fromRgba(designColor(kavro::PaletteRole::Card));
        m_innerHeight = ds(kDesignRow);
        applyDesignShape();
    } else {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(15, 0, 5, 1);
        row->setSpacing(5);
        rebuildRow();
        setRowHeight(groupHeader ? 35 : 50);
    }

    // Drives the classic background flash: each step stores the colour and repaints. flashTo later
    // replaces this connection.
    m_BGani = new QVariantAnimation(this);
    m_BGani->setDuration(kFlashMs);
    connect(m_BGani, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownBg = v.value<QColor>();
        update();
    });

    // Brings the labels and selectability in line with the component. A cell without a component
    // stays enabled.
    if (pc)
        setEnabledChanged(pc->isEnabled());
}

bool TkavroBaseCell::DesignOne() const
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne && !forceClassic;
}

quint32 TkavroBaseCell::designColor(kavro::PaletteRole role) const
{
    return kavro::TkavroDesign::instance().color(role);
}

int TkavroBaseCell::ds(double v) const
{
    return int(v * m_SF + 0.5);
}

// Ordinary rows are the ones that draw a card: design one, and not a spacer, header, group header
// or welcome screen. A design cell without a component counts as ordinary.
bool TkavroBaseCell::isOrdinaryDesignCell() const
{
    if (!m_design || isTopSpacer || isHeader)
        return false;
    if (!m_pc)
        return true;
    const QString &t = m_pc->cType();
    return t != QLatin1String("groupheader") && t != QLatin1String("emptystartup") &&
           !m_pc->isSpacer();
}

// Sets the card shape and fixed height from the row's kind. Welcome screens keep their height.
// Other non-card rows get a fixed height of one design row, the top-spacer height or the header
// height. Cards get the inner height plus the shadow and the group gap.
void TkavroBaseCell::applyDesignShape()
{
    if (!m_design)
        return;
    const QString type = m_pc ? m_pc->cType() : QString();
    m_bottomMargin = 0;
    if (type == QLatin1String("emptystartup") && !isTopSpacer) {
        // The welcome screen sizes itself.
        m_card.reset();
        return;
    }
    if (!isOrdinaryDesignCell()) {
        m_card.reset();
        int h = kDesignRow; // a spacer row
        // A header is lower by kDesignShadow when prevHasShadow is set.
        if (isTopSpacer)
            h = kDesignTopSpacer;
        else if (isHeader || type == QLatin1String("groupheader"))
            h = prevHasShadow ? kDesignHeader - kDesignShadow : kDesignHeader;
        m_innerHeight = ds(h);
        setFixedHeight(m_innerHeight);
        layoutDesign();
        update();
        return;
    }
    const bool top = m_pc && m_pc->topOfGroup();
    const bool bottom = m_pc && m_pc->bottomOfGroup();
    const bool shadow = m_pc && m_pc->BottomShadowMargin();
    // Chooses the shape by position within the group (top, bottom, both or neither). Clearing
    // m_cardPathSize makes paintRow rebuild its cached path.
    m_card = kavro::TkavroDesign::instance().cardShape(kavro::cardPosition(top, bottom));
    m_cardPathSize = QSize();
    m_innerHeight = std::max(m_innerHeight, ds(kDesignRow));
    // Only rows with BottomShadowMargin get the shadow and the group gap; mouseReleaseEvent leaves
    // that gap out of the tap area.
    m_bottomMargin = shadow ? ds(kDesignGroupGap) : 0;
    setFixedHeight(m_innerHeight + (shadow ? ds(kDesignShadow) : 0) + m_bottomMargin);
    layoutDesign();
    update();
}

// The card area is inset on both sides and only m_innerHeight tall, so the shadow and the gap lie
// below it. The rect is empty without a card.
QRect TkavroBaseCell::cardRect() const
{
    if (!m_card)
        return {};
    const int inset = ds(kDesignCardInset);
    return QRect(inset, 0, std::max(0, width() - 2 * inset), m_innerHeight);
}

// Places labels and boxes by hand in design one. Non-card rows get one left-aligned line. Card
// rows get an optional left box and a bottom-aligned name that ends ds(5) before the right label.
void TkavroBaseCell::layoutDesign()
{
    if (!m_design)
        return;
    const int w = width();
    const int inner = m_innerHeight;
    // The right box at the card's right edge; the labels end before it.
    auto placeRightBox = [&] {
        // Without a right box, the labels end ds(kDesignValueRight) from the right edge.
        if (!m_rightBox)
            return w - ds(kDesignValueRight);
        const QSize s = m_rightBox->size();
        m_rightBox->move(w - ds(kDesignBoxMargin) - s.width(), (inner - s.height()) / 2);
        return m_rightBox->x() - ds(kDesignBoxInner);
    };
    if (!isOrdinaryDesignCell()) {
        // Group headers, spacers and the welcome screen: one centred line.
        const int left = ds(kDesignLabelLeft);
        const int right = placeRightBox();
        // An empty right label takes no width, so the left label can use the whole line.
        const int rlw = m_rightLabel->text().isEmpty() ? 0 : m_rightLabel->sizeHint().width();
        m_rightLabel->setGeometry(right - rlw, 0, rlw, inner);
        m_leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_leftLabel->setGeometry(left, 0, std::max(0, right - rlw - ds(5) - left), inner);
        return;
    }
    int left = ds(kDesignLabelLeft);
    if (m_leftBox) {
        const QSize s = m_leftBox->size();
        m_leftBox->move(ds(kDesignBoxMargin), (inner - s.height()) / 2);
        left = m_leftBox->x() + s.width() + ds(5);
    }
    const int right = placeRightBox();
    const int rlw = m_rightLabel->text().isEmpty() ? 0 : m_rightLabel->sizeHint().width();
    m_rightLabel->setGeometry(right - rlw, 0, rlw, inner);
    const int leftEnd = rlw > 0 ? right - rlw - ds(5) : right;
    // The name sits at the bottom left of the card.
    m_leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_leftLabel->setGeometry(left, 0, std::max(0, leftEnd - left),
                             std::max(0, inner - ds(kDesignLabelBottom)));
}

// Classic rows follow their layout, but design rows must be placed again on every size change.
void TkavroBaseCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_design)
        layoutDesign();
}

TkavroBaseCell::~TkavroBaseCell()
{
    // A cell that goes away hears nothing more: answers to the values it
    // asked for reach nobody, and its status-receiver part leaves the router
    // before the widget itself is taken apart.
    RemoveFromSenders();
}

// Taking items out deletes only the layout items, not the widgets. The order is left box, left
// label with stretch 1, right label, right box, and the left margin shrinks from 15 to 5 when a
// box leads. Design one has no layout and is only placed again.
void TkavroBaseCell::rebuildRow()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (!row) {
        layoutDesign();
        return;
    }
    while (row->count() > 0)
        delete row->takeAt(0);
    if (m_leftBox)
        row->addWidget(m_leftBox, 0, Qt::AlignVCenter);
    row->addWidget(m_leftLabel, 1);
    row->addWidget(m_rightLabel, 0);
    if (m_rightBox)
        row->addWidget(m_rightBox, 0, Qt::AlignVCenter);
    row->setContentsMargins(m_leftBox ? 5 : 15, 0, 5, 1);
}

// A replaced box is hidden but stays a child of the cell and is not deleted. The new box is
// re-parented to the cell.
void TkavroBaseCell::setLeftBox(QWidget *w)
{
    // A box placed again shows again, even when it was hidden meanwhile.
    if (m_leftBox == w) {
        if (w)
            w->show();
        return;
    }
    if (m_leftBox)
        m_leftBox->hide();
    m_leftBox = w;
    if (w) {
        w->setParent(this);
        w->show();
    }
    rebuildRow();
}

// Follows the same rules as setLeftBox, for the right side.
void TkavroBaseCell::setRightBox(QWidget *w)
{
    // A box placed again shows again, even when it was hidden meanwhile.
    if (m_rightBox == w) {
        if (w)
            w->show();
        return;
    }
    if (m_rightBox)
        m_rightBox->hide();
    m_rightBox = w;
    if (w) {
        w->setParent(this);
        w->show();
    }
    rebuildRow();
}

// Classic rows and non-card design rows take h exactly.
void TkavroBaseCell::setRowHeight(int h)
{
    if (m_design && isOrdinaryDesignCell()) {
        // Cards are never lower than a design row.
        m_innerHeight = h;
        applyDesignShape();
        return;
    }
    m_innerHeight = h;
    setFixedHeight(h);
    if (m_design)
        layoutDesign();
}

void TkavroBaseCell::setLabelColor(QLabel *label, quint32 argb)
{
    kavro::setTextColor(label, argb);
}

// Disabled rows show the text colour at half alpha, so 0xFF336699 becomes 0x7F336699. On design
// cards the right label uses the ValueText colour when it is non-zero, saved in m_rightSaved for
// the flash. Classic icons follow the shown colour, or black when it is 0.
void TkavroBaseCell::SetfgColor(quint32 c)
{
    FfgColor = c;
    quint32 shown = c;
    if (!isEnabled)
        shown = (c & 0x00FFFFFF) | (((c >> 24) >> 1) << 24);
    setLabelColor(m_leftLabel, shown);
    // Values show in their own colour in design one.
    quint32 value = c;
    if (m_design && isOrdinaryDesignCell() && designColor(kavro::PaletteRole::ValueText) != 0)
        value = designColor(kavro::PaletteRole::ValueText);
    setLabelColor(m_rightLabel, value);
    m_rightSaved = QColor::fromRgba(value);
    if (!m_design)
        showIconTint(QColor::fromRgba(shown != 0 ? shown : 0xFF000000));
    // Subclasses re-apply their colour-dependent settings.
    Setextra(Fextra);
}

void TkavroBaseCell::SetbgColor(quint32 c)
{
    FbgColor = c;
    update();
}

void TkavroBaseCell::SetspColor(quint32 c)
{
    FspColor = c;
    update();
}

// Headers invert their colours unless the component's raw extra text contains colorinvert=0.
void TkavroBaseCell::Setextra(const QString &e)
{
    Fextra = e;
    if (isHeader)
        headerinvers = !(m_pc && m_pc->extraraw().contains(QLatin1String("colorinvert=0")));
}

// A first letter from A to K becomes 10 to 20 and the second character is dropped, so "C:42" gives
// "1242". Other codes pass unchanged.
QString TkavroBaseCell::decodeEIS(const QString &code)
{
    if (code.isEmpty())
        return code;
    const QChar c = code.at(0);
    if (c >= QLatin1Char('A') && c <= QLatin1Char('K'))
        return QString::number(10 + (c.unicode() - 'A')) + code.mid(2);
    return code;
}

void TkavroBaseCell::SetEIS(const QString &code)
{
    FEIS = decodeEIS(code);
}

// Classic rows run their layout again at once; design rows are placed again.
void TkavroBaseCell::doLayout(QObject *)
{
    if (auto *row = layout())
        row->activate();
    else
        layoutDesign();
}

IkavroPage *TkavroBaseCell::page() const
{
    return kavro::findPage(this);
}

// Steps in order: disabled rows stop; a tap within kScrollHoldMs after the page last scrolled
// stops; the user counts as active; onClickCheck may refuse; then come the flash and the user
// action. False tells the caller that the selection was refused.
bool TkavroBaseCell::baseSelectSteps()
{
    if (doNotSelectCell)
        return false;
    // A finger that just scrolled did not mean to tap; a key always does.
    if (IkavroPage *p = page(); p && !m_keyActivation) {
        const qint64 scrolled = p->lastScrollMs();
        if (scrolled > 0 && kavro::cellClockMs() - scrolled < kScrollHoldMs)
            return false;
    }
    userActive();
    if (onClickCheck && !onClickCheck())
        return false;
    if (selectanimation)
        DoAnimation(1);
    kavro::cellActions().userAction();
    return true;
}

void TkavroBaseCell::SelectCell(QObject *)
{
    baseSelectSteps();
}

void TkavroBaseCell::processGroupString(const QString &, const QString &, const QString &) {}

// A status for the encoded group (en 2 or 3, non-zero encid) reloads everything. A status for the
// status group shows directly in the right label of rows with showsPlainValue.
void TkavroBaseCell::processStatusString(const QString &group, const QString &value,
                                         const QString &)
{
    if (!m_pc)
        return;
    if ((m_pc->en == 2 || m_pc->en == 3) && m_pc->encid != 0 &&
        group == QString::number(m_pc->encid))
        RefreshValues();
    if (showsPlainValue && !m_pc->statusgroup().isEmpty() && group == m_pc->statusgroup())
        m_rightLabel->setText(value);
}

// Brings the enabled state up to date. setValue takes a value only for an id equal to the status
// group.
void TkavroBaseCell::RefreshValues()
{
    if (!m_pc)
        return;
    setEnabled(m_pc->isEnabled());
    // A row of a type without a class of its own still shows its value.
    if (showsPlainValue && !m_pc->statusgroup().isEmpty())
        kavro::cellActions().getValueForGroup(m_pc->statusgroup(), this, 0);
}

void TkavroBaseCell::RefreshImages() {}

void TkavroBaseCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    if (showsPlainValue && m_pc && !id.isEmpty() && id == m_pc->statusgroup())
        m_rightLabel->setText(value);
}

void TkavroBaseCell::willShow() {}
void TkavroBaseCell::willHide() {}
void TkavroBaseCell::didShow() {}
void TkavroBaseCell::HideWebsites() {}
void TkavroBaseCell::ShowWebsites() {}

bool TkavroBaseCell::doLongTap(double, double)
{
    return false;
}

// Design rows recompute their card shape; classic rows apply their height again.
void TkavroBaseCell::updategrouping()
{
    if (m_design) {
        applyDesignShape();
        return;
    }
    setRowHeight(m_innerHeight);
}

// Reacts only to a change. setEnabledChanged also blocks selection of a disabled row and, when a
// text colour is set, dims the left label by halving its alpha.
void TkavroBaseCell::setEnabled(bool e)
{
    if (e != isEnabled)
        setEnabledChanged(e);
}

void TkavroBaseCell::setEnabledChanged(bool e)
{
    isEnabled = e;
    doNotSelectCell = !e;
    if (FfgColor != 0) {
        quint32 shown = FfgColor;
        if (!e)
            shown = (FfgColor & 0x00FFFFFF) | (((FfgColor >> 24) >> 1) << 24);
        setLabelColor(m_leftLabel, shown);
    }
}

// Only preview cells with a scene item ask for components, and only for a non-empty preview line.
void TkavroBaseCell::sceneItemChanged()
{
    if (!preview || !sceneItem)
        return;
    const QString line = kavro::previewLine(*sceneItem);
    if (!line.isEmpty())
        kavro::cellActions().previewComponents(line, this);
}

// Counts as a user action. Answers false without a page.
bool TkavroBaseCell::Confirm(QObject *Sender, const QString &msg)
{
    kavro::cellActions().userAction();
    IkavroPage *p = page();
    return p && p->Confirm(Sender, msg);
}

// Visible only while the cell itself is not hidden and its page answers isVis. No page gives
// false.
bool TkavroBaseCell::isVis() const
{
    if (isHidden())
        return false;
    const IkavroPage *p = page();
    return p && p->isVis();
}

void TkavroBaseCell::userActive()
{
    kavro::cellActions().userAction();
    if (IkavroPage *p = page())
        p->userActive();
}

void TkavroBaseCell::RemoveFromSenders()
{
    kavro::cellActions().removeAllSenders(this);
}

QStringList TkavroBaseCell::statusIds() const
{
    return statusIdsOf(m_pc);
}

// Returns the same ids that processStatusString reacts to: the status group and, for en 2 or 3,
// the non-zero encid as a number. A null component gives an empty list.
QStringList TkavroBaseCell::statusIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids;
    if (!pc)
        return ids;
    if (!pc->statusgroup().isEmpty())
        ids << pc->statusgroup();
    if ((pc->en == 2 || pc->en == 3) && pc->encid != 0)
        ids << QString::number(pc->encid);
    return ids;
}

// Disconnecting every connection from m_BGani to this also drops a finished handler left by an
// earlier fade-back, which would otherwise start another flash; valueChanged is then attached
// again. With fadeBack, the end colour chains one more flash back to transparent, passing false so
// the chain stops there.
void TkavroBaseCell::flashTo(const QColor &from, const QColor &to, bool fadeBack)
{
    m_BGani->stop();
    m_BGani->disconnect(this, nullptr);
    connect(m_BGani, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownBg = v.value<QColor>();
        update();
    });
    m_BGani->setStartValue(from);
    m_BGani->setEndValue(to);
    if (fadeBack) {
        connect(m_BGani, &QVariantAnimation::finished, this,
                [this, to] { flashTo(to, QColor(Qt::transparent), false); });
    }
    m_BGani->start();
}

// Type 4 fades from the flash colour to transparent, type 3 lights up and stays, and any other
// type lights up and fades back.
void TkavroBaseCell::DoAnimation(int aniType)
{
    // Cells without a component never flash.
    if (!m_pc)
        return;
    animationType = aniType;
    if (!g_animations)
        return;
    if (m_design) {
        // The card takes the highlight colour and its texts and icons the
        // light text colour; type 4 releases a held selection.
        runDesignFlash(aniType != 4, false);
        return;
    }
    // The row lights up steel blue after the tap and fades out.
    const QColor flash = QColor::fromRgba(kFlashColor);
    if (aniType == 4)
        flashTo(flash, QColor(Qt::transparent), false);
    else
        flashTo(QColor(Qt::transparent), flash, aniType != 3);
}

// Only design one reverses, and it starts from the selected text colour.
void TkavroBaseCell::DelayedReverse()
{
    if (m_design)
        runDesignFlash(false, true);
}

// The animation and its handlers are made once, on first use. When a forward run ends, types 1 and
// 2 schedule DelayedReverse after kDesignHoldMs or kDesignLongHoldMs. A reverse run ends by
// restoring the accent tint of the icons. Starting again stops a running animation first.
void TkavroBaseCell::runDesignFlash(bool forward, bool fromSelected)
{
    if (!m_designAni) {
        m_designAni = new QVariantAnimation(this);
        m_designAni->setDuration(kFlashMs);
        m_designAni->setStartValue(0.0);
        m_designAni->setEndValue(1.0);
        connect(m_designAni, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { applyFlashColors(v.toDouble()); });
        connect(m_designAni, &QVariantAnimation::finished, this, [this] {
            applyFlashColors(1.0);
            if (m_aniForward) {
                if (animationType == 1 || animationType == 2) {
                    const int hold = animationType == 1 ? kDesignHoldMs : kDesignLongHoldMs;
                    QTimer::singleShot(hold, this, [this] { DelayedReverse(); });
                }
            } else {
                // Back at rest: the icons take their own tint again.
                showIconTint(QColor::fromRgba(designColor(kavro::PaletteRole::Accent)));
            }
        });
    }
    // A value colour already saved by SetfgColor is kept; only an unset one takes ValueText.
    if (forward && m_rightLabel)
        m_rightSaved = m_rightSaved.isValid()
                           ? m_rightSaved
                           : QColor::fromRgba(designColor(kavro::PaletteRole::ValueText));
    m_designAni->stop();
    m_aniForward = forward;
    m_aniFromSelected = fromSelected;
    m_designAni->start();
}

// f rises with t going forward and falls going back. It blends the card towards CardHighlight, the
// left text towards the light colour, the right text from its saved colour and the tinted icon
// from the accent. The light colour is SelectedText when reversing from a held selection,
// otherwise SecondaryText. An empty right label keeps its colour.
void TkavroBaseCell::applyFlashColors(double t)
{
    using R = kavro::PaletteRole;
    const QColor card = QColor::fromRgba(designColor(R::Card));
    const QColor high = QColor::fromRgba(designColor(R::CardHighlight));
    const QColor text = QColor::fromRgba(FfgColor != 0 ? FfgColor : designColor(R::Text));
    const QColor light =
        QColor::fromRgba(designColor(m_aniFromSelected ? R::SelectedText : R::SecondaryText));
    const QColor accent = QColor::fromRgba(designColor(R::Accent));
    const QColor value =
        m_rightSaved.isValid() ? m_rightSaved : QColor::fromRgba(designColor(R::ValueText));
    const double f = m_aniForward ? t : 1.0 - t;
    m_cardShown = mix(card, high, f);
    setLabelColor(m_leftLabel, mix(text, light, f).rgba());
    if (!m_rightLabel->text().isEmpty())
        setLabelColor(m_rightLabel, mix(value, light, f).rgba());
    if (m_iconim && m_iconTinted)
        showIconTint(mix(accent, light, f));
    update();
}

// Codes are replaced case-insensitively, so "5*P;" and "5*p;" both give "5%"; they are handled in
// table order.
QString TkavroBaseCell::decodeUnitText(const QString &text)
{
    static const std::pair<const char *, const char *> kCodes[] = {
        {"*e;", "\u20ac"}, {"*s;", " "}, {"*p;", "%"}, {"*k;", ","}, {"*i;", "="},
        {"*n;", "&"},      {"*g;", "°"}, {"*2;", "²"}, {"*3;", "³"}};
    QString s = text;
    for (const auto &[code, repl] : kCodes)
        s.replace(QString::fromUtf8(code), QString::fromUtf8(repl), Qt::CaseInsensitive);
    return s;
}

// The focus mark surrounds the card in design one, and the whole row otherwise.
void TkavroBaseCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRow(p);
    if (hasFocus())
        kavro::drawFocusMark(p, QRectF(m_design && m_card ? cardRect() : rect()), this,
                             m_design ? 8 * m_SF : 2);
}

// Design one paints nothing without a card. The card path is rebuilt only when the card's size has
// changed.
void TkavroBaseCell::paintRow(QPainter &p)
{
    if (m_design) {
        if (!m_card)
            return;
        const QRect cr = cardRect();
        if (m_cardPathSize != cr.size()) {
            m_cardPathCache = kavro::cardPath(*m_card, QSizeF(cr.size()));
            m_cardPathSize = cr.size();
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(cr.topLeft());
        // A soft shadow below and beside the card: a few widening, faint
        // outlines under a faint copy of the card.
        const bool onPhoto = m_pc && m_pc->inPhotoPage;
        QColor shadow = QColor::fromRgba(designColor(onPhoto ? kavro::PaletteRole::PhotoShadow
                                                             : kavro::PaletteRole::CardShadow));
        const double base = shadow.alphaF();
        p.save();
        p.translate(0, 1.5);
        p.setBrush(Qt::NoBrush);
        for (int i = 4; i >= 1; --i) {
            shadow.setAlphaF(base * 0.07);
            p.setPen(QPen(shadow, 1.5 * i * m_SF));
            p.drawPath(m_cardPathCache);
        }
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(m_cardShown);
        p.drawPath(m_cardPathCache);
        // Rows inside one card are parted by a thin line.
        if (m_pc && !m_pc->bottomOfGroup() && FspColor != 0) {
            p.setRenderHint(QPainter::Antialiasing, false);
            const int x0 = ds(kDesignLabelLeft - kDesignCardInset);
            p.fillRect(QRect(x0, cr.height() - 1, cr.width() - x0, 1), QColor::fromRgba(FspColor));
        }
        return;
    }
    // Classic paint order: the row background if one is set, the flash colour over it, then a
    // 1-pixel separator along the bottom.
    if (FbgColor != 0)
        p.fillRect(rect(), QColor::fromRgba(FbgColor));
    if (m_shownBg.alpha() > 0)
        p.fillRect(rect(), m_shownBg);
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(FspColor));
}

// Untinted icons pass a tint of 0, which iconPixmap takes as keeping the picture's colours.
void TkavroBaseCell::showIconTint(const QColor &c)
{
    if (!m_iconim || m_iconMask.isNull())
        return;
    m_iconim->setPixmap(kavro::iconPixmap(
        m_iconMask, m_iconim->size(), m_iconim->devicePixelRatioF(), m_iconTinted ? c.rgba() : 0));
}

// The picture is requested at twice the design icon size and scaled down in iconPixmap. Without
// local images, device pictures (NR 999) give no image, and placeIcon then leaves the row
// unchanged.
void TkavroBaseCell::setIcon(bool left, int NR, int ID, bool inv)
{
    const QSize want(ds(kDesignIcon) * 2, ds(kDesignIcon) * 2);
    QImage img;
    // Design one tints with the accent colour, the classic look with the
    // row's text colour (built-in icons are drawn black).
    bool tint = true;
    if (TLocalImages *images = kavro::cellImages()) {
        img = images->getIcon(NR, ID, inv, want);
        // A full-colour device picture keeps its colours.
        if (NR == 999 && images->isFullColor(ID) && !images->isMonochrome(ID))
            tint = false;
    } else if (NR != 999) {
        if (const kavro::TIconEntry *e = kavro::findIconEntry(kavro::numberedIconName(NR)))
            img = kavro::renderIconEntry(*e, want);
    }
    placeIcon(left, img, tint);
}

// Replaces the icon label. The box pointer that held the old label is cleared first, so setLeftBox
// or setRightBox takes the new label instead of treating it as the same box. The old label is
// deleted only after the new one is placed. The side is the design icon size, or in the classic
// look the row height minus 10 and at least 1.
void TkavroBaseCell::placeIcon(bool left, const QImage &img, bool tint)
{
    if (img.isNull())
        return;
    m_iconTinted = tint;
    m_iconMask = img;
    QLabel *old = m_iconim;
    m_iconim = new QLabel(this);
    m_iconim->setAlignment(Qt::AlignCenter);
    // A tap on the icon is a tap on the row.
    m_iconim->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = m_design ? ds(kDesignIcon) : std::max(1, m_innerHeight - 10);
    m_iconim->setFixedSize(side, side);
    showIconTint(QColor::fromRgba(m_design ? designColor(kavro::PaletteRole::Accent)
                                           : (FfgColor != 0 ? FfgColor : 0xFF000000)));
    if (left) {
        if (m_leftBox == old)
            m_leftBox = nullptr;
        setLeftBox(m_iconim);
    } else {
        if (m_rightBox == old)
            m_rightBox = nullptr;
        setRightBox(m_iconim);
    }
    delete old;
    doLayout(this);
}

// Only a left-button press can become a tap.
void TkavroBaseCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TkavroBaseCell::mouseReleaseEvent(QMouseEvent *event)
{
    // In design one the gap below a group's last card is no part of the row.
    QRect target = rect();
    if (m_design && m_card)
        target.setHeight(height() - m_bottomMargin);
    // A tap needs both the press and the release inside the row, so sliding out cancels it.
    const bool tap = m_pressed && target.contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        SelectCell(this);
}

// ---- keyboard ---------------------------------------------------------------

QString TkavroBaseCell::accessibleCaption() const
{
    // The shown name, or else the component's Name, with whitespace collapsed.
    QString caption = m_leftLabel ? m_leftLabel->text().simplified() : QString();
    if (caption.isEmpty() && m_pc)
        caption = m_pc->Name().simplified();
    return caption;
}

QString TkavroBaseCell::accessibleValue() const
{
    // Empty while the right label is hidden.
    return m_rightLabel && !m_rightLabel->isHidden() ? m_rightLabel->text().simplified()
                                                     : QString();
}

// m_keyActivation lets baseSelectSteps skip the scroll hold. The QPointer keeps the flag from
// being written to a cell that SelectCell deleted.
void TkavroBaseCell::activateFromKeyboard()
{
    if (isHeader || isTopSpacer)
        return;
    m_keyActivation = true;
    const QPointer<TkavroBaseCell> self(this);
    SelectCell(this);
    if (self)
        m_keyActivation = false;
}

void TkavroBaseCell::keyPressEvent(QKeyEvent *event)
{
    if (kavro::isActivateKey(event)) {
        event->accept();
        // Holding the key down activates only once.
        if (!event->isAutoRepeat())
            activateFromKeyboard();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Menu) {
        // The menu key: the row's long press (its popup or options).
        event->accept();
        if (!isHeader && !isTopSpacer)
            doLongTap(width() / 2.0, height() / 2.0);
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        focusNeighbour(key == Qt::Key_Down);
        return;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
        // The row's first slider that shows takes them.
        for (QAbstractSlider *s : findChildren<QAbstractSlider *>()) {
            if (s->isVisible() && s->isEnabled()) {
                QCoreApplication::sendEvent(s, event);
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

// Among direct sibling cells that are visible and take Tab focus, picks the one whose y is nearest
// and strictly below (or above) this row. Only when moving down finds none is the enclosing list
// page asked to build its remaining rows, and the search is retried once.
void TkavroBaseCell::focusNeighbour(bool down)
{
    // The nearest row above or below among the rows of the same page; rows
    // of a list page that are not built yet are built first.
    const auto candidates = [this] {
        QList<TkavroBaseCell *> out;
        if (QWidget *parent = parentWidget())
            for (TkavroBaseCell *c : parent->findChildren<TkavroBaseCell *>(
                     Qt::FindDirectChildrenOnly))
                if (c != this && c->isVisible() && (c->focusPolicy() & Qt::TabFocus))
                    out << c;
        return out;
    };
    const auto pick = [&](const QList<TkavroBaseCell *> &cells) -> TkavroBaseCell * {
        TkavroBaseCell *best = nullptr;
        for (TkavroBaseCell *c : cells) {
            const int y = c->y();
            if (down ? y <= this->y() : y >= this->y())
                continue;
            if (!best || (down ? y < best->y() : y > best->y()))
                best = c;
        }
        return best;
    };
    TkavroBaseCell *next = pick(candidates());
    if (!next && down) {
        for (QWidget *p = parentWidget(); p; p = p->parentWidget())
            if (auto *list = qobject_cast<TkavroListPage *>(p)) {
                list->buildAllRows();
                next = pick(candidates());
                break;
            }
    }
    if (next)
        next->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TkavroBaseCell::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Scrolls the row into view and repaints it for the focus mark.
    kavro::revealInScrollAreas(this);
    update();
}

void TkavroBaseCell::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

namespace kavro {

// Caches by image, logical size, device pixel ratio (at least 1) and tint as 8 hex digits, so a
// new tint or size makes a new entry. The image is scaled to device pixels keeping its aspect
// ratio, so 24×24 at ratio 2 becomes 48×48, and it is coloured only for a non-zero tint.
QPixmap iconPixmap(const QImage &img, QSize logical, qreal dpr, quint32 tint)
{
    if (img.isNull() || logical.isEmpty())
        return {};
    dpr = std::max<qreal>(dpr, 1.0);
    const QString key = QStringLiteral("kavro-icon:%1:%2x%3@%4:%5")
                            .arg(img.cacheKey())
                            .arg(logical.width())
                            .arg(logical.height())
                            .arg(dpr)
                            .arg(tint, 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage shown = img.scaled(logical * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (tint != 0)
        TLocalImages::colorBitmap(shown, tint);
    pixmap = QPixmap::fromImage(shown);
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Sets only WindowText, the role that QLabel draws its text with by default.
void setTextColor(QWidget *w, quint32 argb)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    w->setPalette(palette);
}

} // namespace kavro

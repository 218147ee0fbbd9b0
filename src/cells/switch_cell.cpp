/*
 * Implements the on/off row and its drawn toggle switch. Setextra parses the extra text into
 * flags, buildImages loads the state pictures and applyForm picks the row's form: the toggle, one
 * state picture, or two buttons shown as labels or, in design one, as plates. A tap on a plain row
 * runs through SelectCell to DoSwitch, which flips fonoff, stores the device value (flipped by
 * "Inv") in the page component and sends it, or writes it into a scene item. Shutters with a
 * position id open the popup set through setShutterPopup and track position and slat statuses.
 * Status answers and pushes redraw the state.
 */
#include "switch_cell.h"

#include "exchange_records.h"

#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "icon_table.h"
#include "local_images.h"
#include "page_component.h"
#include "plate_button.h"

#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// Sent as the type of every value this row writes through the cell actions.
const QString kEIS = QStringLiteral("1.001");
const QString kAreYouSure = QStringLiteral("Are you sure?");
constexpr int kImageSide = 40;
// Height of the classic two-button row, which needs room for the name on top and the state picture
// below.
constexpr int kTwoButtonRow = 75;

struct IconPair
{
    int off;
    int on;
};
// Built-in icon numbers of the sets "SW001" … "SW025" (off, on).
constexpr IconPair kIconSets[] = {
    {1, 2},   {3, 5},   {3, 4},   {4, 5},   {7, 6},   {8, 10},  {8, 9},   {9, 10},  {11, 12},
    {13, 14}, {15, 16}, {17, 18}, {19, 20}, {21, 22}, {23, 24}, {25, 26}, {27, 28}, {29, 33},
    {29, 32}, {29, 31}, {29, 30}, {30, 33}, {34, 35}, {36, 37}, {38, 39}};

// Pictures of the sets "SW001" … "SW025" in design one (off, on); a set
// without names keeps its numbered icons.
struct NamePair
{
    const char *off;
    const char *on;
};
// Indexed by set code minus one, like kIconSets, so both tables need 25 entries in the same order.
constexpr NamePair kDesignSets[] = {
    {"d1in2168", "d1in2095"}, {"d1in2424", "d1in2423"}, {"d1in2424", "d1in2423"},
    {"d1in2424", "d1in2423"}, {"d1in2688", "d1in2686"}, {nullptr, nullptr},
    {nullptr, nullptr},       {"d1in2690", "d1in2691"}, {nullptr, nullptr},
    {nullptr, nullptr},       {nullptr, nullptr},       {nullptr, nullptr},
    {nullptr, nullptr},       {nullptr, nullptr},       {nullptr, nullptr},
    {"d1in1069", "d1in1066"}, {"d1in2671", "d1in2673"}, {nullptr, nullptr},
    {nullptr, nullptr},       {nullptr, nullptr},       {nullptr, nullptr},
    {nullptr, nullptr},       {"d1in2411", "d1in2410"}, {"d1in2317", "d1in2304"},
    {nullptr, nullptr}};

// One popup hook pair shared by every switch cell; as a static local it exists from its first use.
TkavroSwitchCell::ShutterPopup &shutterPopup()
{
    static TkavroSwitchCell::ShutterPopup popup;
    return popup;
}

// Clock override shared by all switch cells; while it is empty, now() falls back to the cell
// clock.
std::function<qint64()> &clockFn()
{
    static std::function<qint64()> clock;
    return clock;
}

// The icon-set code the extra text begins with (1-30 or 999), or 0.
int iconSetCode(const QString &e)
{
    // The code needs exactly three digits after "SW"; e.g. "SW007,twobutton" gives 7, while
    // "SW031" and "SW0x1" give 0.
    if (!e.startsWith(QLatin1String("SW")) || e.size() < 5)
        return 0;
    bool ok = false;
    const int n = e.mid(2, 3).toInt(&ok);
    // toInt alone accepts a leading sign, as in "SW+12", so each of the three characters must also
    // be a digit.
    if (!ok || !e.at(2).isDigit() || !e.at(3).isDigit() || !e.at(4).isDigit())
        return 0;
    return ((n >= 1 && n <= 30) || n == 999) ? n : 0;
}

// The shutter's position and slat ids follow the ids of a plain row.
QStringList withShutterIds(QStringList ids, qint64 posID, qint64 tiltID)
{
    // Zero or negative ids mean the shutter has no such status, so they add nothing.
    if (posID > 0)
        ids << QString::number(posID);
    if (tiltID > 0)
        ids << QString::number(tiltID);
    return ids;
}

// Splits the extra text at commas into key=value pairs; parts without '=' (such as the leading set
// code or "Inv") are dropped, and a later duplicate key overwrites an earlier one. E.g.
// "SW001,confirm=1,stop=12" gives confirm→1 and stop→12.
QHash<QString, QString> extraItems(const QString &e)
{
    QHash<QString, QString> items;
    const QStringList parts = e.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        items.insert(part.left(eq), part.mid(eq + 1));
    }
    return items;
}

void showImage(QLabel *label, const QImage &img)
{
    // A null image clears the label instead of scaling nothing.
    if (img.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(kavro::iconPixmap(img, label->size(), label->devicePixelRatioF()));
}

// Square state picture label, hidden until applyForm shows the form that uses it.
QLabel *makeImage(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedSize(kImageSide, kImageSide);
    l->setAlignment(Qt::AlignCenter);
    l->hide();
    return l;
}

} // namespace

TkavroToggleSwitch::TkavroToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    // A picture of the state: the row takes the taps and the keys.
    setFocusPolicy(Qt::NoFocus);
    // Fixed to the 45×20 hint; design one resizes it afterwards by the scale factor.
    setFixedSize(sizeHint());
}

QSize TkavroToggleSwitch::sizeHint() const
{
    return {45, 20};
}

void TkavroToggleSwitch::setStyleLookup(const QString &styleName)
{
    const kavro::TStyleColors c = kavro::styleColors(styleName);
    // An unknown style keeps the current colours.
    if (!c.found)
        return;
    m_on = QColor::fromRgba(c.accent);
    m_off = QColor::fromRgba(c.track);
    // A style without a foreground colour gets a white knob.
    m_knob = QColor::fromRgba(c.foreground != 0 ? c.foreground : 0xFFFFFFFF);
    update();
}

void TkavroToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor track = isChecked() ? m_on : m_off;
    // When disabled, the track is drawn partly transparent.
    if (!isEnabled())
        track.setAlpha(110);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    // The knob is 4 px smaller than the track height and sits 2 px from the end of its state; e.g.
    // at 45×20 the 19-high track gives a 15-px knob at x 2.5 when off and x 27.5 when on.
    const qreal d = r.height() - 4;
    const qreal x = isChecked() ? r.right() - d - 2 : r.left() + 2;
    p.setBrush(m_knob);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

void TkavroSwitchCell::setShutterPopup(ShutterPopup popup)
{
    shutterPopup() = std::move(popup);
}

void TkavroSwitchCell::setClock(std::function<qint64()> clock)
{
    clockFn() = std::move(clock);
}

qint64 TkavroSwitchCell::now() const
{
    // Uses the override set by setClock if there is one, else the shared cell clock.
    return clockFn() ? clockFn()() : kavro::cellClockMs();
}

TkavroSwitchCell::TkavroSwitchCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    // Starts from the component's stored value; Setextra corrects it once inversion is known.
    fonoff = pc && pc->currentIValue() == 1;

    // Not hit-testable: a tap anywhere on the row operates it.
    m_switch = new TkavroToggleSwitch(this);
    m_switch->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (DesignOne()) {
        const int scheme = kavro::TkavroDesign::instance().colorScheme();
        // Colour schemes 1 to 6 pick their own switch style and any other scheme uses scheme 1,
        // written as two digits; e.g. scheme 3 gives "switchstyleD01C03".
        m_switch->setStyleLookup(
            QStringLiteral("switchstyleD01C%1")
                .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0')));
        // The scale is capped at 1.95, so the switch grows to at most 88×39.
        const double sf = std::min(SF(), 1.95);
        m_switch->setFixedSize(int(45 * sf + 0.5), int(20 * sf + 0.5));
    }
    // Every unblocked toggle reaches DoSwitch with the switch as sender, where it is ignored
    // unless switchclicked is set.
    connect(m_switch, &QAbstractButton::toggled, this, [this] { DoSwitch(m_switch); });

    swImage2 = makeImage(this);
    swImage = makeImage(this);
    swImage3 = makeImage(this);
    swImage3->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter turns presses and releases on the two pictures into SWMouseDown and SWMouseUp.
    swImage->installEventFilter(this);
    swImage2->installEventFilter(this);
    // The two buttons of the two-button form work by key as by finger.
    for (QLabel *label : {swImage, swImage2}) {
        TkavroKeyControl key;
        // A key acts as an immediate press and release, so it is always a short press and never
        // starts a long-press move.
        key.activate = [this, label] {
            SWMouseDown(label);
            SWMouseUp(label);
        };
        key.name = [this, label] { return buttonName(label == swImage); };
        kavro::makeKeyboardControl(label, std::move(key));
    }

    topLabel = new QLabel(this);
    topLabel->setTextFormat(Qt::PlainText);
    topLabel->setAlignment(Qt::AlignCenter);
    topLabel->hide();

    // timer restores the shown switch after a declined confirmation; longtimer decides when a held
    // two-button press counts as long.
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kRestoreMs);
    connect(timer, &QTimer::timeout, this, [this] { UpdateSwitchComp(); });
    longtimer = new QTimer(this);
    longtimer->setSingleShot(true);
    longtimer->setInterval(kLongPressMs);
    connect(longtimer, &QTimer::timeout, this, [this] { LongTimerDone(); });

    showSwitchState();
    applyForm();
    if (pc)
        setEnabledChanged(pc->isEnabled());
}

TkavroSwitchCell::~TkavroSwitchCell() = default;

QString TkavroSwitchCell::deviceValueText(bool shown) const
{
    // Maps the shown state to the device value: equal unless inverted, e.g. shown on with "Inv"
    // gives "0".
    return shown != inverted ? QStringLiteral("1") : QStringLiteral("0");
}

void TkavroSwitchCell::send(const QString &group, const QString &value)
{
    // With a scene item the state is stored there instead of being sent, as the shown state fonoff
    // in 1 or 0; a preview sends nothing.
    if (sceneItem) {
        sceneItem->setIval(fonoff ? 1 : 0);
        sceneItemChanged();
        return;
    }
    if (preview)
        return;
    kavro::cellActions().setValueForGroup(group, kEIS, value, this);
}

bool TkavroSwitchCell::confirmed()
{
    // True without asking while confirmation is off.
    return !confirmb || Confirm(this, kAreYouSure);
}

void TkavroSwitchCell::showSwitchState()
{
    // Blocked so that setting the switch does not fire toggled and send again.
    const QSignalBlocker block(m_switch);
    m_switch->setChecked(fonoff);
    // Screen readers read the row as a check box in this state.
    setProperty("kavroChecked", fonoff);
}

void TkavroSwitchCell::setOnOff(bool v)
{
    fonoff = v;
    // The component keeps the device's value; the shown state derives from it.
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentIValue(v != inverted ? 1 : 0);
}

void TkavroSwitchCell::showSceneState(bool on)
{
    setOnOff(on);
    showSwitchState();
    updateImages();
}

void TkavroSwitchCell::UpdateSwitchComp()
{
    // Stopping also covers a direct call while a restore is still pending.
    timer->stop();
    showSwitchState();
}

void TkavroSwitchCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
    setLabelColor(topLabel, c);
}

void TkavroSwitchCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // An empty text resets only inversion and confirmation; every other flag keeps its value.
    if (e.isEmpty()) {
        inverted = false;
        confirmb = false;
        return;
    }
    inverted = e.contains(QLatin1String("Inv"));
    TkavroPageComponent *c = pagecomponent();
    // Recomputes the shown state now that inversion is known: a stored 1 with "Inv" shows off.
    fonoff = ((c && c->currentIValue() == 1) != inverted);
    showSwitchState();
    // Any "RO" in the text makes setEnabledChanged keep the row disabled.
    old_readonly = e.contains(QLatin1String("RO"));

    const QHash<QString, QString> items = extraItems(e);
    confirmb = items.contains(QStringLiteral("confirm")) &&
               items.value(QStringLiteral("confirm")) != QLatin1String("0");
    // A stop group makes taps alternate between moving and stopping; clearing justStarted makes
    // the first tap move.
    if (items.contains(QStringLiteral("stop"))) {
        stopJalGroup = items.value(QStringLiteral("stop"));
        stopJal = true;
        justStarted = false;
    } else {
        stopJalGroup.clear();
        stopJal = false;
    }
    isJalz = items.contains(QStringLiteral("isJalz"));
    onlypos = items.value(QStringLiteral("onlypos")) == QLatin1String("1");
    posID = items.value(QStringLiteral("posID")).toLongLong();
    tiltID = items.value(QStringLiteral("tiltID")).toLongLong();
    // Position and slat start from the component's stored values, or 50 and 0 without a component.
    if (posID > 0)
        m_pos = c ? c->currentIValue2() : 50;
    if (tiltID > 0)
        m_tilt = c ? c->currentIValue3() : 0;
    // The popup-only mode needs a position id.
    if (posID <= 0)
        onlypos = false;

    const int code = iconSetCode(e);
    m_hasCode = code != 0;
    // Two buttons need a valid set code as well as the flag.
    twobutton = m_hasCode && items.contains(QStringLiteral("twobutton"));
    // Pictures come first, since applyForm and updateImages show them.
    buildImages(e.left(5), items);
    applyForm();
    // Re-applies enabling because the "RO" flag may have changed; the cell's own flag is combined
    // with the component's.
    if (pagecomponent())
        setEnabledChanged(isEnabled && pagecomponent()->isEnabled());
}

void TkavroSwitchCell::buildImages(const QString &, const QHash<QString, QString> &items)
{
    // Everything is reset first, so a text without a code leaves no pictures behind.
    onImage = QImage();
    offImage = QImage();
    positionIcon = 0;
    onImageAnimated = offImageAnimated = false;
    onImageFullColor = offImageFullColor = false;
    jposImages = {};
    if (!m_hasCode)
        return;
    const int code = iconSetCode(extra());
    TLocalImages *images = kavro::cellImages();
    const QSize size(kImageSide * 2, kImageSide * 2);
    // Codes 1-25 are switch sets, 26-30 shutter sets and 999 custom icons.
    if (code >= 1 && code <= 25) {
        const NamePair &names = kDesignSets[code - 1];
        // Design one uses the named picture when the set has one, falling back to the built-in
        // icon table under the same name.
        if (DesignOne() && names.off) {
            auto named = [&](const char *name) {
                const QString n = QString::fromLatin1(name);
                QImage img = images ? images->getResourceImage(n, size) : QImage();
                if (img.isNull())
                    if (const kavro::TIconEntry *e = kavro::findIconEntry(n))
                        img = kavro::renderIconEntry(*e, size);
                return img;
            };
            offImage = named(names.off);
            onImage = named(names.on);
        } else if (images) {
            offImage = images->getIcon(kIconSets[code - 1].off, 0, false, size);
            onImage = images->getIcon(kIconSets[code - 1].on, 0, false, size);
        } else if (DesignOne()) {
            auto numbered = [&](int nr) {
                const kavro::TIconEntry *e = kavro::findIconEntry(kavro::numberedIconName(nr));
                return e ? kavro::renderIconEntry(*e, size) : QImage();
            };
            offImage = numbered(kIconSets[code - 1].off);
            onImage = numbered(kIconSets[code - 1].on);
        }
    } else if (code >= 26 && code <= 30) {
        // Shutter codes 26-30 map to icon families 1-5; e.g. code 27 uses "blinds02-5" for off and
        // "blinds02-1" for on.
        positionIcon = code - 25;
        if (images) {
            offImage =
                images->getResourceImage(QStringLiteral("blinds0%1-5").arg(positionIcon), size);
            onImage =
                images->getResourceImage(QStringLiteral("blinds0%1-1").arg(positionIcon), size);
        }
    } else if (code == 999) {
        auto custom = [&](const char *prefix, bool &animated, bool &fullColor) {
            const QString p = QString::fromLatin1(prefix);
            const QString nrText = items.value(p + QStringLiteral("nr"));
            const QString idText = items.value(p + QStringLiteral("id"));
            // Each state reads its prefix's nr, id and inv keys; "none" becomes -1, and a missing,
            // zero or negative number gives no picture.
            const int nr = nrText == QLatin1String("none") ? -1 : nrText.toInt();
            const int id = idText == QLatin1String("none") ? -1 : idText.toInt();
            const bool inv = items.value(p + QStringLiteral("inv")) == QLatin1String("1");
            if (!images || nr <= 0)
                return QImage();
            // Only number 999 asks the store whether the id is animated or full colour.
            if (nr == 999) {
                animated = images->isAnimated(id);
                fullColor = images->isFullColor(id);
            }
            return images->getIcon(nr, id, inv, size);
        };
        offImage = custom("cicon1", offImageAnimated, offImageFullColor);
        onImage = custom("cicon2", onImageAnimated, onImageFullColor);
        if (offImage.isNull() && onImage.isNull()) {
            // Neither custom image exists: the plain switch.
            m_hasCode = false;
            twobutton = false;
        } else if (images) {
            // A single missing state gets the "IMnone" picture so both states have an image.
            if (offImage.isNull())
                offImage = images->getResourceImage(QStringLiteral("IMnone"), size);
            if (onImage.isNull())
                onImage = images->getResourceImage(QStringLiteral("IMnone"), size);
        }
    }
    // Design one tints every state picture that is neither animated nor
    // meant to keep its colours.
    tintForDesign(offImage, offImageAnimated || offImageFullColor);
    tintForDesign(onImage, onImageAnimated || onImageFullColor);
}

void TkavroSwitchCell::tintForDesign(QImage &img, bool keepColours) const
{
    if (!DesignOne() || img.isNull() || keepColours)
        return;
    // Tints in place with the design's accent colour.
    TLocalImages::colorBitmap(img,
                              kavro::TkavroDesign::instance().color(kavro::PaletteRole::Accent));
}

void TkavroSwitchCell::applyForm()
{
    // A shutter with a position id; this decides the indicator and which labels take mouse input.
    const bool posShutter = isJalz && posID > 0;
    swImage->hide();
    swImage2->hide();
    swImage3->hide();
    topLabel->hide();
    // No set code: the plain row, 50 high, with the toggle on the right.
    if (!m_hasCode) {
        setLeftBox(nullptr);
        setRightBox(m_switch);
        setRowHeight(50);
    } else if (twobutton) {
        m_switch->hide();
        if (posShutter && onlypos) {
            // Operated only through the popup: one button, no indicator.
            setLeftBox(nullptr);
            setRightBox(swImage);
            setRowHeight(50);
        } else if (designPlates()) {
            // Design one: the name stays in the row; two round plates (and
            // for a shutter with a position the indicator) on the right.
            makePlates();
            setLeftBox(nullptr);
            setRightBox(m_plateBox);
            setRowHeight(50);
        } else {
            // The name moves to the top; off at the left, on at the right,
            // the state between them at the bottom.
            if (pagecomponent()) {
                topLabel->setText(pagecomponent()->Name());
                leftLabel()->clear();
            }
            setLeftBox(swImage2);
            setRightBox(swImage);
            setRowHeight(kTwoButtonRow);
            topLabel->show();
            swImage3->show();
        }
    } else {
        m_switch->hide();
        setLeftBox(nullptr);
        setRightBox(swImage);
        setRowHeight(50);
    }
    // The indicator never takes presses; in popup-only mode neither does the single button, so the
    // tap reaches the row and opens the popup.
    if (posShutter) {
        swImage3->setAttribute(Qt::WA_TransparentForMouseEvents);
        swImage->setAttribute(Qt::WA_TransparentForMouseEvents, onlypos);
    }
    // Only the buttons of the classic two-button form are controls of
    // their own; otherwise the row takes the keys.
    const bool ownButtons = m_hasCode && twobutton && !designPlates() && !(posShutter && onlypos);
    for (QLabel *label : {swImage, swImage2})
        label->setFocusPolicy(ownButtons ? Qt::TabFocus : Qt::NoFocus);
    placeTwoButtonParts();
    updateImages();
}

QString TkavroSwitchCell::buttonName(bool on) const
{
    // A shutter's 1 moves it down, its 0 up.
    const QString what = isJalz ? (on ? QStringLiteral("Down") : QStringLiteral("Up"))
                                : (on ? QStringLiteral("On") : QStringLiteral("Off"));
    const QString caption = accessibleCaption();
    return caption.isEmpty() ? what : caption + QStringLiteral(": ") + what;
}

void TkavroSwitchCell::placeTwoButtonParts()
{
    if (designPlates())
        return; // the plates place their own parts
    // The name takes the upper half less 8 px; the state picture is centred 7 px above the bottom.
    // E.g. an inner height of 75 gives a 29-px name strip and the picture at y 28.
    const int h = innerHeight();
    topLabel->setGeometry(5, 4, std::max(0, width() - 10), std::max(0, h / 2 - 8));
    swImage3->move((width() - kImageSide) / 2, h - kImageSide - 7);
    swImage3->raise();
}

void TkavroSwitchCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    placeTwoButtonParts();
}

void TkavroSwitchCell::updateImages()
{
    // A shutter with a position icon shows only its position, not an on/off picture.
    if (isJalz && posID > 0 && positionIcon > 0) {
        updatePositionIcon();
        doLayout(this);
        return;
    }
    if (!m_hasCode) {
        showSwitchState();
    } else if (designPlates()) {
        showPlates();
    } else if (twobutton) {
        // With "Inv" the two buttons swap pictures, and the middle picture follows the same swap.
        showImage(swImage, inverted ? offImage : onImage);
        showImage(swImage2, inverted ? onImage : offImage);
        const QImage &state =
            (fonoff ? (inverted ? offImage : onImage) : (inverted ? onImage : offImage));
        showImage(swImage3, state);
    } else {
        // A one-picture row falls back to the other state's picture when one is missing.
        const QImage &shown = fonoff ? (onImage.isNull() ? offImage : onImage)
                                     : (offImage.isNull() ? onImage : offImage);
        showImage(swImage, shown);
    }
    updatePositionIcon();
    m_switch->setEnabled(isEnabled);
    doLayout(this);
}

// Maps a position to one of five pictures, band 1 at the top of the scale; e.g. 100 gives 1, 50
// gives 3 and 10 gives 5.
int TkavroSwitchCell::positionBandFor(int pos)
{
    if (pos >= 86)
        return 1;
    if (pos >= 63)
        return 2;
    if (pos >= 39)
        return 3;
    if (pos >= 16)
        return 4;
    return 5;
}

void TkavroSwitchCell::updatePositionIcon()
{
    if (!isJalz || posID <= 0 || positionIcon < 1)
        return;
    const int band = positionBandFor(m_pos);
    // Each band's picture is loaded and tinted once, then kept in jposImages until buildImages
    // resets it.
    QImage &pic = jposImages[size_t(band - 1)];
    if (pic.isNull()) {
        if (TLocalImages *images = kavro::cellImages()) {
            pic =
                images->getResourceImage(QStringLiteral("blinds0%1-%2").arg(positionIcon).arg(band),
                                         QSize(kImageSide * 2, kImageSide * 2));
            const kavro::TAlphaColor roundIcon =
                kavro::TkavroDesign::instance().color(kavro::PaletteRole::RoundButtonIcon);
            // Tint: the design's round-button icon colour in design one, else the foreground
            // colour, else black.
            if (!pic.isNull())
                TLocalImages::colorBitmap(pic, DesignOne() && roundIcon != 0
                                                   ? roundIcon
                                                   : (FfgColor != 0 ? FfgColor : 0xFF000000));
        }
    }
    // With plates it shows in the indicator beside them; otherwise it replaces the single picture.
    showImage(designPlates() ? swImage3 : swImage, pic);
}

bool TkavroSwitchCell::designPlates() const
{
    // Design one draws two buttons as plates, except in popup-only mode.
    return DesignOne() && twobutton && !(isJalz && posID > 0 && onlypos);
}

void TkavroSwitchCell::makePlates()
{
    // Plate 50, indicator 30, gap 25 and spacing 10, all scaled; e.g. at SF 1.5 a box without
    // indicator is 75 + 38 + 75 = 188 wide.
    const int plate = int(50 * SF() + 0.5);
    const bool indicator = isJalz && posID > 0;
    const int side = int(30 * SF() + 0.5);
    // The plates are made once and reused each time the form is applied again.
    if (!m_plateBox) {
        m_plateBox = new QWidget(this);
        m_onPlate = new TkavroPlateButton(m_plateBox);
        m_offPlate = new TkavroPlateButton(m_plateBox);
        for (TkavroPlateButton *b : {m_onPlate, m_offPlate}) {
            // The state decides the look; a press shows as pressed while it lasts.
            b->setLatched(true);
            QLabel *as = b == m_onPlate ? swImage : swImage2;
            b->setAccessibleName(buttonName(b == m_onPlate));
            // Plates reuse the label paths, so a plate press acts as a press on swImage or
            // swImage2, long press included.
            connect(b, &TkavroPlateButton::pressed, this, [this, b, as] {
                b->setPressed(true);
                SWMouseDown(as);
            });
            connect(b, &TkavroPlateButton::released, this, [this, as] {
                SWMouseUp(as);
                // After release the plates show the reported state again rather than the press.
                showPlates();
            });
        }
    }
    const int gap = int(25 * SF() + 0.5);
    int x = 0;
    if (indicator) {
        // Moved into the plate box and placed to the left of the plates.
        swImage3->setParent(m_plateBox);
        swImage3->setFixedSize(side, side);
        swImage3->move(0, (plate - side) / 2);
        swImage3->show();
        x = side + int(10 * SF() + 0.5);
    } else {
        swImage3->hide();
    }
    m_onPlate->setGeometry(x, 0, plate, plate);
    m_offPlate->setGeometry(x + plate + gap, 0, plate, plate);
    m_plateBox->setFixedSize(x + 2 * plate + gap, plate);
    for (TkavroPlateButton *b : {m_onPlate, m_offPlate})
        b->useRoundButtonLook(SF());
    const QSize size(kImageSide * 2, kImageSide * 2);
    // Shutter plates show the band 1 and band 5 pictures of their family; other sets show the
    // design's two default icons.
    if (positionIcon > 0) {
        m_onPlate->setImage(
            kavro::cellResourceImage(QStringLiteral("blinds0%1-1").arg(positionIcon), size));
        m_offPlate->setImage(
            kavro::cellResourceImage(QStringLiteral("blinds0%1-5").arg(positionIcon), size));
    } else {
        m_onPlate->setImage(kavro::cellResourceImage(QStringLiteral("design01icon5"), size));
        m_offPlate->setImage(kavro::cellResourceImage(QStringLiteral("design01icon6"), size));
    }
}

void TkavroSwitchCell::showPlates()
{
    if (!m_onPlate)
        return;
    // The button of the state the device reports stands out.
    m_onPlate->setPressed(fonoff);
    m_offPlate->setPressed(!fonoff);
    m_onPlate->setEnabled(isEnabled);
    m_offPlate->setEnabled(isEnabled);
    if (isJalz && posID > 0)
        updatePositionIcon();
}

void TkavroSwitchCell::SelectCell(QObject *Sender)
{
    // The base steps: held back after a scroll, vetoed by onClickCheck.
    if (doNotSelectCell || !baseSelectSteps())
        return;
    // A shutter with a position id opens the popup instead of switching.
    if (isJalz && posID > 0)
        showJalzPopup();
    else
        DoSwitch(nullptr);
}

void TkavroSwitchCell::DoSwitch(QObject *Sender)
{
    if (!isEnabled)
        return;
    const qint64 t = now();
    // The move-or-stop alternation expires after kStopWindowMs, so a later tap starts a new move.
    if (justStarted && t - lastManual > kStopWindowMs)
        justStarted = false;

    // Toggle form: the switch is flipped silently unless it is itself the sender.
    if (rightBox() == m_switch) {
        if (Sender != m_switch) {
            const QSignalBlocker block(m_switch);
            m_switch->setChecked(!m_switch->isChecked());
        } else if (!switchclicked) {
            // A change made by the program.
            return;
        }
        setOnOff(m_switch->isChecked());
        switchclicked = false;
        if (confirmed()) {
            send(pagecomponent() ? pagecomponent()->sendgroup() : QString(),
                 deviceValueText(fonoff));
        } else {
            // A declined confirmation restores fonoff at once and the shown switch after
            // kRestoreMs.
            setOnOff(!fonoff);
            timer->start();
        }
        return;
    }

    if (!confirmed())
        return;
    // A second tap within the window stops the shutter by sending 0 to the stop group instead of
    // switching.
    if (stopJal && justStarted) {
        lastManual = t;
        justStarted = false;
        updateImages();
        send(stopJalGroup, QStringLiteral("0"));
        return;
    }
    // Marks a move as started so that the next tap stops it.
    if (stopJal)
        justStarted = true;
    lastManual = t;
    setOnOff(!fonoff);
    updateImages();
    send(pagecomponent() ? pagecomponent()->sendgroup() : QString(), deviceValueText(fonoff));
}

bool TkavroSwitchCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == swImage || watched == swImage2) {
        auto *label = static_cast<QLabel *>(watched);
        if (event->type() == QEvent::MouseButtonPress) {
            SWMouseDown(label);
            // Presses are consumed so the row does not also select itself.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            SWMouseUp(label);
            return true;
        }
    }
    return TkavroBaseCell::eventFilter(watched, event);
}

void TkavroSwitchCell::SWMouseDown(QLabel *button)
{
    userActive();
    if (!isEnabled)
        return;
    // Popup-only shutter: any press opens the popup.
    if (twobutton && onlypos && posID > 0) {
        showJalzPopup();
        return;
    }
    // The press that follows a doLongTap, which has already sent, is swallowed and marked long so
    // its release sends nothing.
    if (longtap) {
        longtap = false;
        longpressed = true;
        return;
    }
    if (twobutton) {
        longpressed = false;
        // Remembers which button is held; the long-press timer sends its value on expiry.
        longpress1or2 = button == swImage ? 1 : 2;
        longtimer->start();
    } else {
        DoSwitch(button);
    }
}

void TkavroSwitchCell::SWMouseUp(QLabel *button)
{
    if (!isEnabled || !twobutton)
        return;
    longtimer->stop();
    // A long press has already sent its value.
    if (longpressed)
        return;
    // A short press steps or stops.
    if (stopJal && confirmed()) {
        const bool onButton = button == swImage;
        // Sends the pressed button's value to the stop group.
        send(stopJalGroup, deviceValueText(onButton));
    }
}

void TkavroSwitchCell::LongTimerDone()
{
    longtimer->stop();
    // Marked before asking, so the coming release sends nothing even if the user declines.
    longpressed = true;
    // A held press moves.
    if (confirmed())
        send(pagecomponent() ? pagecomponent()->sendgroup() : QString(),
             deviceValueText(longpress1or2 == 1));
}

bool TkavroSwitchCell::doLongTap(double x, double)
{
    userActive();
    if (!isEnabled || !twobutton)
        return false;
    bool onButton;
    // Only the outer 70 px count: the left edge is the off button and the right edge the on
    // button; e.g. in a 400-wide row, x 350 sends on.
    if (x <= 70)
        onButton = false;
    else if (x >= width() - 70)
        onButton = true;
    else
        return false;
    if (!confirmed())
        return false;
    send(pagecomponent() ? pagecomponent()->sendgroup() : QString(), deviceValueText(onButton));
    longtimer->stop();
    // Makes the next SWMouseDown ignore its press.
    longtap = true;
    return true;
}

void TkavroSwitchCell::processStatusString(const QString &group, const QString &value,
                                           const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Positions and slat angles the device pushes count as answers do.
    if ((posID > 0 && group == QString::number(posID)) ||
        (tiltID > 0 && group == QString::number(tiltID))) {
        takeShutterValue(group, value);
        return;
    }
    TkavroPageComponent *c = pagecomponent();
    // Ignores groups other than the status group, and every group while the status group is empty.
    if (!c || c->statusgroup().isEmpty() || group != c->statusgroup())
        return;
    setOnOff((value == QLatin1String("1")) != inverted);
    showSwitchState();
    if (m_hasCode)
        updateImages();
}

void TkavroSwitchCell::setValue(const QString &id, const QString &eis, const QString &value,
                                int tag)
{
    TkavroPageComponent *c = pagecomponent();
    // An answer for the status group sets the state; any id may also carry a shutter value.
    if (c && !c->statusgroup().isEmpty() && id == c->statusgroup()) {
        setOnOff((value == QLatin1String("1")) != inverted);
        showSwitchState();
        if (m_hasCode)
            updateImages();
    }
    takeShutterValue(id, value);
}

void TkavroSwitchCell::takeShutterValue(const QString &id, const QString &value)
{
    TkavroPageComponent *c = pagecomponent();
    if (posID > 0 && id == QString::number(posID)) {
        m_pos = value.toInt();
        if (c)
            c->setCurrentIValue2(m_pos);
        // An open popup follows the new position.
        if (shutterPopup().value)
            shutterPopup().value(this, 1, m_pos);
        updatePositionIcon();
    }
    if (tiltID > 0 && id == QString::number(tiltID)) {
        m_tilt = value.toInt();
        if (c)
            c->setCurrentIValue3(m_tilt);
        if (shutterPopup().value)
            shutterPopup().value(this, 2, m_tilt);
    }
}

QStringList TkavroSwitchCell::statusIds() const
{
    // Also listens to the shutter ids so their pushes arrive here.
    return withShutterIds(TkavroBaseCell::statusIds(), posID, tiltID);
}

QStringList TkavroSwitchCell::statusIdsOf(const TkavroPageComponent *pc)
{
    if (!pc)
        return {};
    // The same ids worked out from the component alone, without a cell.
    const QHash<QString, QString> items = extraItems(pc->extra());
    return withShutterIds(TkavroBaseCell::statusIdsOf(pc),
                          items.value(QStringLiteral("posID")).toLongLong(),
                          items.value(QStringLiteral("tiltID")).toLongLong());
}

void TkavroSwitchCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    TkavroPageComponent *c = pagecomponent();
    auto &actions = kavro::cellActions();
    // Tags 0, 1 and 2 mark the status, position and slat requests.
    if (c && !c->statusgroup().isEmpty())
        actions.getValueForGroup(c->statusgroup(), this, 0);
    if (posID > 0)
        actions.getValueForGroup(QString::number(posID), this, 1);
    if (tiltID > 0)
        actions.getValueForGroup(QString::number(tiltID), this, 2);
}

void TkavroSwitchCell::RefreshImages()
{
    // Parsing the extra text again reloads every picture.
    Setextra(extra());
}

void TkavroSwitchCell::setEnabledChanged(bool e)
{
    // A read-only row stays disabled whatever it is told.
    if (old_readonly)
        e = false;
    TkavroBaseCell::setEnabledChanged(e);
    if (m_switch)
        m_switch->setEnabled(e);
}

// Stores the position and redraws the indicator; nothing is sent.
void TkavroSwitchCell::takeShutterPosition(int pos)
{
    m_pos = pos;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentIValue2(pos);
    updatePositionIcon();
}

void TkavroSwitchCell::takeShutterTilt(int tilt)
{
    m_tilt = tilt;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentIValue3(tilt);
}

void TkavroSwitchCell::showJalzPopup()
{
    // Without a show hook there is no popup and the tap does nothing.
    if (!shutterPopup().show)
        return;
    shutterPopup().show(this);
    // The popup gets the current position (1) and slat angle (2) right after it opens.
    if (shutterPopup().value) {
        shutterPopup().value(this, 1, m_pos);
        shutterPopup().value(this, 2, m_tilt);
    }
}

/*
 * Shows a set point with minus and plus buttons and sends each step to the installation. The shown
 * value is factor × raw value + shift, kept within minval to maxval. Each step either writes the
 * raw set point to the send group or, when a shift group is set, writes a shift value to that
 * group instead. Setextra loads the settings and group names. RefreshValues and
 * processStatusString feed device values into setValue, which updates the set point, the optional
 * second value from the "ct" group and the shift, then refreshes the labels. layoutControls places
 * the controls in one of two looks, chosen by DesignOne.
 */
#include "free_control_cell.h"

#include "cell_actions.h"
#include "design.h"
#include "page_component.h"
#include "plate_button.h"
#include "status_cache.h"
#include "text_util.h"
#include "value_cells.h"

#include <QLabel>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// A shift EIS equal to this text makes press send the shift as a whole number instead of a stepped
// decimal.
const QString TkavroFreeControlCell::kShiftCounterEIS = QStringLiteral("6.010");

namespace {

// Classic look: fixed row height and button side, in unscaled pixels.
constexpr int kClassicRow = 75;
constexpr int kClassicButton = 30;
// Design look: values in design units, multiplied by SF() in layoutControls.
constexpr int kDesignRowMin = 120;
constexpr int kDesignGrow = 40;
constexpr int kDesignPlate = 50;


QLabel *makeLabel(QWidget *parent, Qt::Alignment align)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align);
    l->setWordWrap(false);
    // Taps go to the row and the buttons, never to a label over them.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// Halves only the alpha byte and keeps the colour: 0xFF102030 becomes 0x7F102030. Used to dim the
// title of a disabled row.
quint32 halfAlpha(quint32 c)
{
    return (c & 0x00FFFFFF) | (((c >> 24) >> 1) << 24);
}

// True when the status cache has an entry under the component's slot name with this suffix; the
// constructor uses it to read the second value and the shift only when they exist.
bool hasSlot(const TkavroPageComponent *pc, const char *suffix)
{
    return TkavroStatusCache::instance().contains(pc->slotName(suffix));
}

// Both an empty group and "0" mean that no group is set.
bool isGroup(const QString &g)
{
    return !g.isEmpty() && g != QLatin1String("0");
}

// The decimal a single stands for (its shortest text), so that steps of
// 0.1 go 20.1, 20.2, 20.3 and not 20.300001.
double decimalOf(float v)
{
    return TkavroFreeControlCell::sendText(v).toDouble();
}

} // namespace

TkavroFreeControlCell::TkavroFreeControlCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    // Starting at "never" lets the first status value through the hold check in setValue.
    lastManualSend = kavro::kNeverMs;
    leftLabel()->hide();
    rightLabel()->hide();

    // The two looks use different alignments: the design look puts the title left and the second
    // value right, and uses m_valLabel2 for the set point; the classic look stacks title over
    // value and hides m_valLabel2.
    const bool design = DesignOne();
    m_topLabel = makeLabel(this, design ? Qt::AlignLeft | Qt::AlignVCenter
                                        : Qt::AlignHCenter | Qt::AlignTop);
    m_valLabel = makeLabel(this, design ? Qt::AlignRight | Qt::AlignVCenter
                                        : Qt::AlignHCenter | Qt::AlignBottom);
    m_valLabel2 = makeLabel(this, Qt::AlignCenter);
    m_topLabel->setFont(leftLabel()->font());
    if (design) {
        m_valLabel->setFont(kavro::designFont(kavro::FontRole::Label, SF()));
        m_valLabel2->setFont(kavro::designFont(kavro::FontRole::Value, SF()));
        const quint32 valueColor =
            kavro::TkavroDesign::instance().color(kavro::PaletteRole::ValueText);
        if (valueColor != 0)
            kavro::setTextColor(m_valLabel, valueColor);
    } else {
        m_valLabel->setFont(leftLabel()->font());
        m_valLabel2->hide();
    }

    m_minButton = new TkavroPlateButton(this);
    m_plusButton = new TkavroPlateButton(this);
    // Pressing only shows the plate as pressed; the step itself happens on release, in PlusClick
    // or MinClick.
    connect(m_minButton, &TkavroPlateButton::pressed, this, [this] { onMinButtonDown(); });
    connect(m_minButton, &TkavroPlateButton::released, this, [this] { onMinButtonUp(); });
    connect(m_plusButton, &TkavroPlateButton::pressed, this, [this] { onPlusButtonDown(); });
    connect(m_plusButton, &TkavroPlateButton::released, this, [this] { onPlusButtonUp(); });
    updateButtonImages();

    if (pc) {
        val = float(pc->currentFValue());
        // The second value and the shift are read only when their slots exist, so a missing second
        // value stays empty and shows as missing.
        if (hasSlot(pc, ".F2"))
            ctval = float(pc->currentFValue2());
        if (hasSlot(pc, ".F3"))
            shiftval = pc->currentFValue3();
    }
    layoutControls();
    UpdateValueText();
    if (pc)
        setEnabledChanged(pc->isEnabled());
}

// Adds the "ct" and "shiftread" groups from the component's extra text, so they can be known
// before any cell is built; statusIds does the same from the fields set by Setextra. Each group is
// listed once.
QStringList TkavroFreeControlCell::statusIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids = TkavroBaseCell::statusIdsOf(pc);
    if (!pc)
        return ids;
    for (const char *key : {"ct", "shiftread"}) {
        const QString g = kavro::lookupExtra(pc->extra(), QLatin1String(key)).trimmed();
        if (isGroup(g) && !ids.contains(g))
            ids << g;
    }
    return ids;
}

QStringList TkavroFreeControlCell::statusIds() const
{
    QStringList ids = TkavroBaseCell::statusIds();
    for (const QString &g : {CTgroup, shiftReadGroup}) {
        if (isGroup(g) && !ids.contains(g))
            ids << g;
    }
    return ids;
}

void TkavroFreeControlCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // found is set by every lookupExtra call, so each setting below changes only when its key is
    // present in e; absent keys keep their earlier value.
    bool found = false;
    auto value = [&](const char *key) {
        return kavro::lookupExtra(e, QLatin1String(key), &found).trimmed();
    };
    QString v = value("ct");
    if (found)
        CTgroup = v;
    v = value("st");
    if (found) {
        // A step that is no positive number would never move, or move the wrong way.
        const std::optional<double> s = TkavroFreeValueCell::readNumber(v);
        m_step = s && *s > 0 ? *s : kFallbackStep;
    }
    v = value("minval");
    if (found)
        m_minval = kavro::strToFloatDef(v, 0);
    v = value("maxval");
    if (found)
        m_maxval = kavro::strToFloatDef(v, 0);
    // Reversed limits are put in order, so that the clamps in press always get min ≤ max.
    if (m_minval > m_maxval)
        std::swap(m_minval, m_maxval);
    // units and preunits are not trimmed, so their spaces are kept.
    v = kavro::lookupExtra(e, QStringLiteral("units"), &found);
    if (found)
        m_units = decodeUnitText(v);
    v = kavro::lookupExtra(e, QStringLiteral("preunits"), &found);
    if (found)
        m_preunits = decodeUnitText(v);
    v = value("factor");
    if (found) {
        // The value sent is (shown - shift) / factor: a factor of 0 or no
        // number at all is taken as 1.
        const std::optional<double> f = TkavroFreeValueCell::readNumber(v);
        m_factor = f && *f != 0 ? *f : 1;
    }
    v = value("shift");
    if (found)
        m_shift = kavro::strToFloatDef(v, 0);
    v = value("decimals");
    if (found) {
        bool ok = false;
        const int d = v.toInt(&ok);
        if (ok)
            m_decimals = std::clamp(d, 0, TkavroFreeValueCell::kMaxDecimals);
    }
    v = value("sendEIS");
    if (found)
        m_sendEIS = v;
    v = value("shiftsend");
    if (found)
        shiftGroup = v;
    v = value("shiftread");
    if (found)
        shiftReadGroup = v;

    // The installer's own settings of the shift.
    const TkavroPageComponent *c = pagecomponent();
    // shiftstep and shifteis come from the component's raw extra text, not from e; a step that is
    // not positive becomes 1.
    if (c && !c->extraraw().isEmpty()) {
        v = kavro::lookupExtra(c->extraraw(), QStringLiteral("shiftstep"), &found).trimmed();
        if (found) {
            const std::optional<double> s = TkavroFreeValueCell::readNumber(v);
            shiftValueStep = s && *s > 0 ? *s : 1;
        }
        v = kavro::lookupExtra(c->extraraw(), QStringLiteral("shifteis"), &found).trimmed();
        if (found)
            shiftValueEIS = v;
    }
    UpdateValueText();
}

// The most sends one run of same-direction presses may make: the number of steps that span the
// range, at least 1. Example: 18 to 25 with step 0.5 gives 14.
int TkavroFreeControlCell::pressCap() const
{
    // The tiny subtraction keeps an exact quotient from rounding up: a division that comes out as
    // 14.0000000001 would otherwise give 15. An empty or invalid range fails the n ≥ 1 test and
    // yields 1.
    const double n = std::ceil((m_maxval - m_minval) / m_step - 1e-9);
    if (!(n >= 1))
        return 1;
    return n >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(n);
}

// Text for a value to send; 0, −0 and non-finite values all give "0".
QString TkavroFreeControlCell::sendText(float v)
{
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    char buf[64];
    // Fixed format with no precision gives the shortest text that reads back as the same float, so
    // 20.3f becomes "20.3", not "20.299999".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

void TkavroFreeControlCell::PlusClick()
{
    press(+1);
}

void TkavroFreeControlCell::MinClick()
{
    press(-1);
}

// Takes one step of m_step in the given direction within the limits, stores the new raw value and
// sends it or the shift. The hold time is restarted even when the run cap stops the send.
void TkavroFreeControlCell::press(int direction)
{
    if (!isEnabled)
        return;
    userActive();
    lastManualSend = kavro::cellClockMs();
    // A change of direction, or a device value in setValue (which sets m_runDirection to 0),
    // starts a new run with a send count of 0.
    if (direction != m_runDirection) {
        m_runDirection = direction;
        m_runSends = 0;
    }
    // A run of presses that has gone through the whole range has nothing
    // left to send.
    if (m_runSends >= pressCap())
        return;

    // Example: factor 1, shift 0, step 0.5, limits 18 to 25 and val 24.8: start is 24.8, b becomes
    // 25.3 and is clamped to 25, so 25 is stored and "25" is sent.
    const double shown = m_factor * decimalOf(val) + m_shift;
    // An old value outside the limits (or none) is first brought inside.
    const double start = std::isfinite(shown) ? std::clamp(shown, m_minval, m_maxval) : m_minval;
    double b = start + direction * m_step;
    if (b > m_maxval)
        b = m_maxval;
    if (b < m_minval)
        b = m_minval;
    // Converts the shown value back to the raw value; m_factor is never 0 after Setextra.
    val = float((b - m_shift) / m_factor);

    TkavroPageComponent *c = pagecomponent();
    auto &actions = kavro::cellActions();
    // With no shift group the raw set point is sent; preview rows change the value but send
    // nothing and do not count a send.
    if (shiftGroup.isEmpty()) {
        if (!preview) {
            actions.setValueForGroup(c ? c->sendgroup() : QString(), m_sendEIS, sendText(val),
                                     this);
            ++m_runSends;
        }
    } else if (b != start) {
        // The shift follows the step only while the set point can move:
        // shifting past a limit would take the set point outside it.
        QString text;
        // A decimal shift moves by shiftValueStep; the counter form first rounds to the nearest
        // whole number, so a shift of 2.4 going up gives 3.
        if (shiftValueEIS != kShiftCounterEIS) {
            shiftval += direction * shiftValueStep;
            text = kavro::floatToStrPoint(shiftval);
        } else {
            const double n = std::floor(shiftval + 0.5) + direction;
            shiftval = n;
            text = QString::number(qint64(n));
        }
        if (c)
            c->setCurrentFValue3(shiftval);
        if (!preview) {
            actions.setValueForGroup(shiftGroup, shiftValueEIS, text, this);
            ++m_runSends;
        }
    }
    if (c)
        c->setCurrentFValue(val);
    UpdateValueText();
}

void TkavroFreeControlCell::onPlusButtonDown()
{
    m_plusButton->setPressed(true);
}

void TkavroFreeControlCell::onPlusButtonUp()
{
    m_plusButton->setPressed(false);
    PlusClick();
}

void TkavroFreeControlCell::onMinButtonDown()
{
    m_minButton->setPressed(true);
}

void TkavroFreeControlCell::onMinButtonUp()
{
    m_minButton->setPressed(false);
    MinClick();
}

// The second value exists only when a "ct" group is set.
bool TkavroFreeControlCell::hasSecondValue() const
{
    return isGroup(CTgroup);
}

// Returns the missing text when the shown set point lies outside the limits or is not finite, so
// an out-of-range device value is not shown as if it were valid.
QString TkavroFreeControlCell::setPointText() const
{
    const float shown = float(m_factor) * val + float(m_shift);
    // Float rounding may put a value at a limit a hair beyond it.
    const auto slack = [](double bound) { return 1e-5 * std::max(1.0, std::fabs(bound)); };
    if (!std::isfinite(shown) || shown < m_minval - slack(m_minval) ||
        shown > m_maxval + slack(m_maxval))
        return TkavroFreeValueCell::kMissing;
    return TkavroFreeValueCell::valueText(shown, m_decimals, m_preunits, m_units);
}

// The second value is scaled like the set point but not checked against the limits; with no value
// yet it shows as missing.
QString TkavroFreeControlCell::secondValueText() const
{
    if (!ctval)
        return TkavroFreeValueCell::kMissing;
    const float shown = float(m_factor) * *ctval + float(m_shift);
    if (!std::isfinite(shown))
        return TkavroFreeValueCell::kMissing;
    return TkavroFreeValueCell::valueText(shown, m_decimals, m_preunits, m_units);
}

void TkavroFreeControlCell::UpdateValueText()
{
    const bool second = hasSecondValue();
    if (DesignOne()) {
        m_valLabel2->setText(setPointText());
        // Showing m_valLabel calls layoutControls again, which sets its geometry and can grow the
        // row.
        if (second) {
            m_valLabel->setText(secondValueText());
            m_valLabel->show();
            layoutControls();
        } else {
            m_valLabel->hide();
        }
        return;
    }
    // Classic look shows both values in one label as "second / set point", for example "21.4 /
    // 22.0".
    QString text = setPointText();
    if (second)
        text = secondValueText() + QStringLiteral(" / ") + text;
    m_valLabel->setText(text);
}

void TkavroFreeControlCell::processStatusString(const QString &group, const QString &value,
                                                const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Also while the row is off screen: it shows the device's values when it appears.
    setValue(group, QString(), value, 0);
}

// The tags 0, 1 and 2 are not used by setValue, which matches replies by group instead.
void TkavroFreeControlCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    TkavroPageComponent *c = pagecomponent();
    if (!c)
        return;
    auto &actions = kavro::cellActions();
    actions.getValueForGroup(c->statusgroup(), this, 0);
    if (hasSecondValue())
        actions.getValueForGroup(CTgroup, this, 1);
    if (isGroup(shiftReadGroup))
        actions.getValueForGroup(shiftReadGroup, this, 2);
}

// A value that is empty, not a number or not finite is ignored. One group may match several of the
// cases below, and each match is applied.
void TkavroFreeControlCell::setValue(const QString &id, const QString &, const QString &value, int)
{
    TkavroPageComponent *c = pagecomponent();
    if (!c || id.isEmpty() || value.isEmpty())
        return;
    const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
    if (!v)
        return; // not a number: what is shown stays
    const float f = float(*v);
    if (!std::isfinite(f))
        return;
    bool matched = false;
    if (id == c->statusgroup()) {
        matched = true;
        // For kStatusHoldMs after a press, values from the status group are ignored, so a reply
        // carrying the old value does not jump the display back while the user is stepping.
        if (kavro::cellClockMs() - lastManualSend > kStatusHoldMs) {
            val = f;
            c->setCurrentFValue(f);
            // The device moved the value: a new run of presses may start.
            m_runDirection = 0;
        }
    }
    if (isGroup(CTgroup) && id == CTgroup) {
        matched = true;
        ctval = f;
        c->setCurrentFValue2(f);
    }
    // The shift is kept as the full double read, not as a float.
    if (isGroup(shiftReadGroup) && id == shiftReadGroup) {
        matched = true;
        // The shift keeps the device's decimal: it is sent back stepped.
        shiftval = *v;
        c->setCurrentFValue3(shiftval);
        m_runDirection = 0;
    }
    if (matched)
        UpdateValueText();
}

// The design look uses round plates with the design icons and, when disabled, the disabled palette
// colour; the classic look uses clear plates and picks the icon set by whether the text colour is
// light.
void TkavroFreeControlCell::updateButtonImages()
{
    const QSize size(96, 96);
    if (DesignOne()) {
        for (TkavroPlateButton *b : {m_minButton, m_plusButton}) {
            b->useRoundButtonLook(SF());
            b->setImageMargin(0); // the picture fills the plate
        }
        if (!isEnabled) {
            const kavro::TkavroDesign &d = kavro::TkavroDesign::instance();
            for (TkavroPlateButton *b : {m_minButton, m_plusButton})
                b->setColors(d.color(kavro::PaletteRole::RoundButton),
                             d.color(kavro::PaletteRole::DisabledControl),
                             d.color(kavro::PaletteRole::RoundButtonPressed),
                             d.color(kavro::PaletteRole::DisabledControl));
        }
        m_minButton->setImage(kavro::cellResourceImage(QStringLiteral("design01iconmin"), size));
        m_plusButton->setImage(kavro::cellResourceImage(QStringLiteral("design01iconplus"), size));
        return;
    }
    // A text colour of 0 counts as not light, so the other icon set is used.
    const bool light = m_fg != 0 && kavro::isLightColor(m_fg);
    for (TkavroPlateButton *b : {m_minButton, m_plusButton}) {
        b->setColors(0, 0, 0, 0);
        b->setImageMargin(0);
    }
    m_minButton->setImage(
        kavro::cellResourceImage(light ? QStringLiteral("minw") : QStringLiteral("minz"), size));
    m_plusButton->setImage(
        kavro::cellResourceImage(light ? QStringLiteral("plusw") : QStringLiteral("plusz"), size));
}

// The title is drawn at half alpha while the row is disabled. In the classic look the icons depend
// on the text colour, so they are reloaded.
void TkavroFreeControlCell::SetfgColor(quint32 c)
{
    m_fg = c;
    TkavroBaseCell::SetfgColor(c);
    kavro::setTextColor(m_topLabel, isEnabled ? c : halfAlpha(c));
    if (DesignOne()) {
        kavro::setTextColor(m_valLabel2, c);
    } else {
        kavro::setTextColor(m_valLabel, c);
        updateButtonImages();
    }
}

// Returns when the labels have not been created yet. A text colour of 0 means none was set, so the
// title colour is left as it is.
void TkavroFreeControlCell::setEnabledChanged(bool e)
{
    TkavroBaseCell::setEnabledChanged(e);
    if (!m_topLabel)
        return;
    if (m_fg != 0)
        kavro::setTextColor(m_topLabel, e ? m_fg : halfAlpha(m_fg));
    if (DesignOne())
        updateButtonImages();
}

// m_inLayout guards against re-entry: setRowHeight can resize the row, and resizeEvent calls back
// into this method.
void TkavroFreeControlCell::layoutControls()
{
    if (m_inLayout || !m_topLabel)
        return;
    m_inLayout = true;
    const int w = width();
    if (DesignOne()) {
        // ds turns design units into rounded pixels: with SF() = 2, 50 units become 100 px.
        const auto ds = [this](double v) { return int(v * SF() + 0.5); };
        // A row lower than the minimum grows by kDesignGrow but ends at least at the minimum.
        // Example with SF() = 2: an inner height of 200 is below 240, so the row becomes max(280,
        // 240) = 280.
        if (innerHeight() < ds(kDesignRowMin))
            setRowHeight(std::max(innerHeight() + ds(kDesignGrow), ds(kDesignRowMin)));
        const int plate = ds(kDesignPlate);
        m_topLabel->setGeometry(ds(25), ds(15), std::max(0, w - ds(25) - ds(130)), ds(30));
        m_minButton->setGeometry(ds(25), ds(58), plate, plate);
        m_plusButton->setGeometry(w - ds(76), ds(58), plate, plate);
        m_valLabel2->setGeometry(ds(100), ds(58), std::max(0, w - ds(200)), plate);
        m_valLabel->setGeometry(w - ds(125), ds(5), ds(100), plate);
    } else {
        if (height() != kClassicRow)
            setRowHeight(kClassicRow);
        const int h = height();
        const int side = kClassicButton;
        // With the fixed height of 75, the 30 px buttons are centred at y 22; the labels fill the
        // 45 px margin on each side, with the title in the upper half and the value in the lower
        // half.
        m_minButton->setGeometry(10, (h - side) / 2, side, side);
        m_plusButton->setGeometry(w - 10 - side, (h - side) / 2, side, side);
        const int left = 10 + side + 5;
        const int labelW = std::max(0, w - 2 * left);
        m_topLabel->setGeometry(left, 4, labelW, h / 2 - 8 + 4);
        m_valLabel->setGeometry(left, h / 2, labelW, h / 2 - 4);
    }
    // The buttons are raised to stay above the labels where they overlap; the labels let taps pass
    // through anyway.
    m_minButton->raise();
    m_plusButton->raise();
    m_inLayout = false;
}

void TkavroFreeControlCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutControls();
}

void TkavroFreeControlCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutControls();
}

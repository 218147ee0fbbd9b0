/*
 * Runs one dimmer row of a page: a level slider from 0 to 100, optionally a colour-temperature
 * slider (variant 2) or a colour dot that opens the colour-temperature popup, and, in extended
 * mode, minus and plus buttons around a number field. User changes go through onSliderChange,
 * which sends at most once per kSendIntervalMs and leaves later values flagged for onSliderTimer
 * to send. Device status comes in through processStatusString and is ignored for a hold time after
 * the user's last send. Two shared flags steer the slider handlers: immediatereturn makes them
 * ignore changes the program makes, and donotsend, set through NoSend, keeps user-looking changes
 * from being sent. A row tied to a scene item writes values into that item instead of sending
 * them.
 */
#include "dimmer_cell.h"

#include "exchange_records.h"

#include "action_cells.h"
#include "cell_actions.h"
#include "color_temp_popup.h"
#include "design.h"
#include "page_component.h"
#include "plate_button.h"
#include "text_util.h"
#include "track_bar.h"
#include "value_cells.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

// The type string sent with every level to the send group; kBitEIS goes with the 0 or 1 sent to
// the bit group.
const QString TkavroDimmerCell::kEIS = QStringLiteral("5.001");
const QString TkavroDimmerCell::kBitEIS = QStringLiteral("1.001");

namespace {

// Pixel sides: kDot is the colour dot (never scaled), kClassicButton the classic buttons, and
// kDesignPlate the design-one buttons before scaling by sf.
constexpr int kDot = 20;
constexpr int kClassicButton = 40;
constexpr int kDesignPlate = 50;

// The colour dot of the colour temperature.
class TkavroColorDot : public QWidget
{
public:
    // Mouse events pass through the dot to the widgets below it.
    explicit TkavroColorDot(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(kavro::TAlphaColor c)
    {
        m_color = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 70), 1));
        p.setBrush(QColor::fromRgba(m_color));
        // Inset by half a pixel so the 1-pixel antialiased outline falls inside the widget instead
        // of being cut at its edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    kavro::TAlphaColor m_color = 0;
};

// std::nearbyint under the default rounding mode rounds ties to even: 2.5 gives 2, 3.5 gives 4,
// and 49.5 gives 50.
int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// Trims the text and parses a whole number. For example, " 25 " gives 25, while "2x" or an empty
// string gives the fallback.
int readIntOr(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// Sets donotsend for the lifetime of the guard and restores the earlier value on every exit, so an
// outer guard keeps the flag set after an inner one ends.
class TkavroDimmerCell::NoSend
{
public:
    explicit NoSend(TkavroDimmerCell *cell) : m_cell(cell), m_was(cell->donotsend)
    {
        cell->donotsend = true;
    }
    ~NoSend() { m_cell->donotsend = m_was; }
    NoSend(const NoSend &) = delete;
    NoSend &operator=(const NoSend &) = delete;

private:
    TkavroDimmerCell *m_cell;
    bool m_was;
};

TkavroDimmerCell::TkavroDimmerCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    // Marks that nothing has been sent yet for either the level or the colour temperature.
    lastManualSend = lastManualSendCT = kavro::kNeverMs;
    sliderScale = DesignOne() ? 0.8 * SF() : SF();

    m_box = new QWidget(this);
    m_slider = new TkavroTrackBar(Qt::Horizontal, m_box);
    m_slider->setScale(sliderScale);
    // Each value change of the level slider, drags included, reaches onSliderChange.
    connect(m_slider, &QAbstractSlider::valueChanged, this, [this] { onSliderChange(m_slider); });
    m_sliderCT = new TkavroTrackBar(Qt::Horizontal, m_box);
    m_sliderCT->setScale(sliderScale);
    // With tracking off, the colour-temperature slider reports a new value only when a drag ends,
    // not on every step.
    m_sliderCT->setTracking(false);
    m_sliderCT->hide();
    connect(m_sliderCT, &QAbstractSlider::valueChanged, this,
            [this] { onSliderChange(m_sliderCT); });

    auto *dot = new TkavroColorDot(m_box);
    dot->resize(kDot, kDot);
    dot->hide();
    CTbol = dot;
    // The dot shows 3500 K until Setextra, setCTEnabled or a status message sets CTvalue.
    m_ctDotColor = kavro::kelvinToColor(3500, kelvinRange());
    dot->setColor(m_ctDotColor);

    auto *minB = new TkavroPlateButton(m_box);
    auto *plusB = new TkavroPlateButton(m_box);
    connect(minB, &TkavroPlateButton::pressed, this, [this] { onMinButtonDown(); });
    connect(minB, &TkavroPlateButton::released, this, [this] { onMinButtonUp(); });
    connect(plusB, &TkavroPlateButton::pressed, this, [this] { onPlusButtonDown(); });
    connect(plusB, &TkavroPlateButton::released, this, [this] { onPlusButtonUp(); });
    minB->hide();
    plusB->hide();
    m_minButton = minB;
    m_plusButton = plusB;

    valueedit = new QLineEdit(m_box);
    valueedit->setAlignment(Qt::AlignCenter);
    if (DesignOne()) {
        QFont f = valueedit->font();
        f.setPixelSize(std::max(1, int(16 * SF() + 0.5)));
        valueedit->setFont(f);
    }
    valueedit->setMaxLength(6);
    valueedit->hide();
    connect(valueedit, &QLineEdit::textEdited, this, [this] { onEditChange(); });
    // Lets eventFilter take Return and Enter away from the number field.
    valueedit->installEventFilter(this);

    percentageLabel = new QLabel(this);
    percentageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percentageLabel->hide();

    // Restarted by every slider change, so the repaint comes 100 ms after the last change of a
    // burst.
    delayedtask = new QTimer(this);
    delayedtask->setSingleShot(true);
    delayedtask->setInterval(100);
    connect(delayedtask, &QTimer::timeout, this, [this] { update(); });

    // Runs for the whole life of the row: it sends values held back by the send interval and does
    // the first relayout.
    slidertimer = new QTimer(this);
    slidertimer->setInterval(kTimerMs);
    connect(slidertimer, &QTimer::timeout, this, [this] { onSliderTimer(); });
    slidertimer->start();

    setSliderStyles();
    updateButtonImages(false, false);
    // Only with a page component: the slider starts at 15, and after kSliderSetMs the component's
    // stored level replaces it. Both go through placeSlider, so neither is sent.
    if (pc) {
        leftLabel()->setText(pc->Name());
        placeSlider(m_slider, 15);
        QTimer::singleShot(kSliderSetMs, this, [this] { sliderset(); });
    }
    setRightBox(m_box);
    layoutRow();
    if (pc)
        setEnabledChanged(pc->isEnabled());
}

TkavroDimmerCell::~TkavroDimmerCell()
{
    // A shared popup still pointing at this row is told to forget it before the row is gone.
    if (TColorTempPopupForm *popup = TColorTempPopupForm::shared(false))
        popup->forgetCell(this);
}

qint64 TkavroDimmerCell::now() const
{
    return kavro::cellClockMs();
}

// Adds the colour-temperature group to the base ids when the extra value hasColorTemp is "1" and
// colorTempID is non-zero and not listed yet. For example, ids ["12"] with colorTempID 34 give
// ["12", "34"].
QStringList TkavroDimmerCell::statusIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids = TkavroBaseCell::statusIdsOf(pc);
    if (!pc)
        return ids;
    if (pc->getExtraValue(QStringLiteral("hasColorTemp")).trimmed() == QLatin1String("1")) {
        const quint64 id = pc->getExtraValue(QStringLiteral("colorTempID")).trimmed().toULongLong();
        if (id != 0 && !ids.contains(QString::number(id)))
            ids << QString::number(id);
    }
    return ids;
}

QStringList TkavroDimmerCell::statusIds() const
{
    QStringList ids = TkavroBaseCell::statusIds();
    // Same rule as statusIdsOf, read from the fields that Setextra filled in.
    if (hasColorTemp && colorTempID != 0 && !ids.contains(QString::number(colorTempID)))
        ids << QString::number(colorTempID);
    return ids;
}

// Reads the row's options from the extra string by substring tests and keys, then relays out the
// row and reapplies the enabled state.
void TkavroDimmerCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    TkavroPageComponent *c = pagecomponent();
    auto value = [&](const char *key, bool *found = nullptr) {
        return kavro::lookupExtra(e, QLatin1String(key), found);
    };

    // The icon on the left, as page cells show it.
    kavro::applyRowIcon(this, e, m_iconKey);

    value("onlyoff", &onlyoff);
    value("noonoff", &noonoff);
    old_readonly = e.contains(QLatin1String("RO"));
    TextTop = e.contains(QLatin1String("TextTop"));
    // TextTop wins when both appear; TextBottom is then false.
    TextBottom = !TextTop && e.contains(QLatin1String("TextBottom"));
    if (e.contains(QLatin1String("TextCenter")))
        m_textAlign = Qt::AlignHCenter;
    else if (e.contains(QLatin1String("TextRight")))
        m_textAlign = Qt::AlignRight;
    else
        m_textAlign = Qt::AlignLeft;
    extended = e.contains(QLatin1String("Extended"));
    buttonstep = 10;
    if (extended) {
        // Reads up to three characters after "Step:". For example, "Step:25" gives 25, and an
        // unreadable or non-positive step gives 10.
        const qsizetype at = e.indexOf(QLatin1String("Step:"));
        if (at >= 0) {
            const int step = readIntOr(e.mid(at + 5, 3), 10);
            buttonstep = step > 0 ? step : 10;
        }
    }
    // OE always shows the buttons; without Extended the slider is always shown; Extended alone
    // keeps whatever SelectCell last toggled.
    onlyext = e.contains(QLatin1String("OE"));
    if (onlyext)
        m_showButtons = true;
    else if (!extended)
        m_showButtons = false;
    bitgroup = value("bitgroup").trimmed();

    hasColorTemp = value("hasColorTemp").trimmed() == QLatin1String("1");
    colorTempID = value("colorTempID").trimmed().toULongLong();
    colorTempVariant = readIntOr(value("colortemp"), 1);
    const kavro::TKelvinRange range = kavro::kelvinRange(readIntOr(value("colortempmin"), 0),
                                                         readIntOr(value("colortempmax"), 0));
    CTminvalueK = range.minK;
    CTmaxvalueK = range.maxK;
    // The stored second value is used when it lies inside the range; otherwise 3500 is clamped
    // into the range. With 2700–6500 and a stored 0 this gives 3500; with 4000–6500 it gives 4000.
    if (hasColorTemp) {
        const int k = c ? c->currentIValue2() : 0;
        // A temperature outside the light's range is no temperature it shows.
        CTvalue =
            (k >= CTminvalueK && k <= CTmaxvalueK) ? k : std::clamp(3500, CTminvalueK, CTmaxvalueK);
        placeSlider(m_sliderCT, kavro::kelvinToPosition(CTvalue, kelvinRange()));
    }
    updateCTbol();
    layoutRow();
    if (c)
        setEnabledChanged(isEnabled && c->isEnabled());
}

void TkavroDimmerCell::updategrouping()
{
    TkavroBaseCell::updategrouping();
    Setextra(extra());
}

// Returns the height the row needs. The second slider adds height only in variant 2 while the
// slider is shown. Classic heights are unscaled, for example 75 + 40 = 115 with text above and two
// sliders. Design heights are scaled and rounded: with text and two sliders at SF 1.5, (120 + 40)
// × 1.5 + 0.5 gives 240.
int TkavroDimmerCell::rowHeightFor() const
{
    const bool design = DesignOne();
    const bool full = TextTop || TextBottom;
    const bool ct2 = hasColorTemp && colorTempVariant == 2 && !m_showButtons;
    if (design) {
        int h = full ? 120 : kDesignRow;
        if (ct2)
            h += 40;
        return int(h * SF() + 0.5);
    }
    int h = full ? 75 : 50;
    if (ct2)
        h += full ? 40 : 20;
    return h;
}

// Sizes the box and its children, then either hands the box to the base layout as the right-hand
// box or, with text above or below, places it and the name by hand.
void TkavroDimmerCell::layoutRow()
{
    const bool design = DesignOne();
    const bool full = TextTop || TextBottom;
    const bool ct2 = hasColorTemp && colorTempVariant == 2;
    const bool dot = hasColorTemp && colorTempVariant != 2;
    const int h = rowHeightFor();
    if (innerHeight() != h)
        setRowHeight(h);
    const int w = width();
    const double sf = design ? SF() : 1.0;
    const int sliderH = m_slider->sizeHint().height();
    auto *minB = m_minButton;
    auto *plusB = m_plusButton;

    // The box: the sliders, or the buttons with the number field.
    int boxW = full ? std::max(0, w - int(2 * 20 * sf)) : std::max(60, int(w * 0.375));
    int boxH = 0;
    m_slider->setVisible(!m_showButtons);
    m_sliderCT->setVisible(!m_showButtons && ct2);
    CTbol->setVisible(dot);
    minB->setVisible(m_showButtons);
    plusB->setVisible(m_showButtons);
    valueedit->setVisible(m_showButtons);
    // The buttons row is aligned right: dot, minus, field, plus. For example, classic at width 150
    // needs 40 + 40 + 60 + 20 = 160, so x becomes −10 and is clamped to 0.
    if (m_showButtons) {
        const int side = design ? int(kDesignPlate * sf + 0.5) : kClassicButton;
        const int editW = int(60 * sf);
        boxH = side;
        boxW = full ? boxW : std::min(boxW, 2 * side + editW + int(20 * sf));
        int x = boxW - (2 * side + editW + int(20 * sf));
        x = std::max(0, x);
        if (dot) {
            CTbol->move(x, (boxH - kDot) / 2);
            x += kDot + int(8 * sf);
        }
        minB->setGeometry(x, 0, side, side);
        valueedit->setGeometry(x + side + int(10 * sf), (side - int(32 * sf)) / 2, editW,
                               int(32 * sf));
        plusB->setGeometry(x + side + editW + int(20 * sf), 0, side, side);
    } else {
        // Variant 2 stacks the colour-temperature slider 8·sf below the level slider; the dot,
        // when shown, sits left of the sliders and narrows them.
        boxH = ct2 ? 2 * sliderH + int(8 * sf) : sliderH;
        int x = 0;
        if (dot) {
            CTbol->move(0, (sliderH - kDot) / 2);
            x = kDot + int(6 * sf);
        }
        m_slider->setGeometry(x, 0, std::max(0, boxW - x), sliderH);
        m_sliderCT->setGeometry(x, sliderH + int(8 * sf), std::max(0, boxW - x), sliderH);
    }

    percentageLabel->setVisible(design && full);
    QLabel *name = leftLabel();
    if (!full) {
        m_box->setFixedSize(boxW, boxH);
        setRightBox(m_box);
        name->setAlignment(m_textAlign | (design ? Qt::AlignBottom : Qt::AlignVCenter));
        doLayout(this);
        return;
    }
    // The name above or below a slider across the row.
    setRightBox(nullptr);
    m_box->setParent(this);
    m_box->setFixedSize(boxW, boxH);
    m_box->show();
    const int inner = innerHeight();
    const int margin = int(20 * sf);
    const int textH = int((design ? 40 : 30) * sf);
    // With the text on top, the box sits 12·sf above the bottom but never over the text band;
    // otherwise it sits 10·sf from the top and the text goes below it, kept inside the row.
    const int boxY = TextTop ? std::max(textH, inner - boxH - int(12 * sf)) : int(10 * sf);
    m_box->move(margin, boxY);
    const int textY = TextTop ? int(4 * sf) : std::min(inner - textH, boxY + boxH + int(4 * sf));
    doLayout(this);
    // The name's geometry is set after doLayout, so it is the last placement made for the label.
    name->setAlignment(m_textAlign | Qt::AlignVCenter);
    name->setGeometry(margin, textY, std::max(0, w - 2 * margin), textH);
    percentageLabel->setGeometry(w / 2, textY, std::max(0, w / 2 - margin), textH);
    m_box->raise();
    percentageLabel->raise();
}

void TkavroDimmerCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutRow();
}

void TkavroDimmerCell::setSliderStyles()
{
    // Colour schemes 1 to 6 pick their own style, zero-padded to two digits (scheme 3 gives
    // "trackbarstyleD01C03"); any other scheme uses 01.
    if (DesignOne()) {
        const int scheme = kavro::TkavroDesign::instance().colorScheme();
        m_slider->setStyleLookup(
            QStringLiteral("trackbarstyleD01C%1")
                .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0')));
        m_sliderCT->setStyleLookup(QStringLiteral("trackbarstyleD01CT"));
    } else {
        m_slider->setStyleLookup(QStringLiteral("trackbarstyle"));
        m_sliderCT->setStyleLookup(QStringLiteral("trackbarstyleCT"));
    }
}

void TkavroDimmerCell::updateButtonImages(bool plusPressed, bool minPressed)
{
    auto *minB = m_minButton;
    auto *plusB = m_plusButton;
    const QSize size(96, 96);
    if (DesignOne()) {
        for (TkavroPlateButton *b : {minB, plusB})
            b->useRoundButtonLook(SF());
        minB->setImage(kavro::cellResourceImage(QStringLiteral("design01iconmin"), size));
        plusB->setImage(kavro::cellResourceImage(QStringLiteral("design01iconplus"), size));
    } else {
        // In the classic look, a light foreground picks the white images; a foreground of 0 counts
        // as not light.
        const bool light = m_fg != 0 && kavro::isLightColor(m_fg);
        for (TkavroPlateButton *b : {minB, plusB}) {
            b->setColors(0, 0, 0, 0);
            b->setImageMargin(2);
        }
        minB->setImage(kavro::cellResourceImage(
            light ? QStringLiteral("minw") : QStringLiteral("minz"), size));
        plusB->setImage(kavro::cellResourceImage(
            light ? QStringLiteral("plusw") : QStringLiteral("plusz"), size));
    }
    minB->setPressed(minPressed);
    plusB->setPressed(plusPressed);
}

void TkavroDimmerCell::SetfgColor(quint32 c)
{
    // In design one, only the base class takes the colour; the label and buttons keep their look.
    TkavroBaseCell::SetfgColor(c);
    m_fg = c;
    if (!DesignOne()) {
        setLabelColor(percentageLabel, c);
        updateButtonImages(false, false);
    }
}

void TkavroDimmerCell::setEnabledChanged(bool e)
{
    // A read-only row stays disabled whatever the caller asks.
    if (old_readonly)
        e = false;
    TkavroBaseCell::setEnabledChanged(e);
    m_slider->setEnabled(e);
    m_sliderCT->setEnabled(e);
    valueedit->setEnabled(e);
    m_minButton->setEnabled(e);
    m_plusButton->setEnabled(e);
}

// Sets a slider for the program: immediatereturn makes onSliderChange ignore the change, and the
// earlier flag is restored for nested calls. The value is read back because the slider may clamp
// it. The number field is not overwritten while the user types in it.
void TkavroDimmerCell::placeSlider(TkavroTrackBar *s, int value)
{
    const bool was = immediatereturn;
    immediatereturn = true;
    s->setValue(value);
    immediatereturn = was;
    if (s == m_slider) {
        const int v = s->value();
        if (!valueedit->hasFocus())
            valueedit->setText(QString::number(v));
        percentageLabel->setText(QStringLiteral("%1%").arg(v));
    }
}

void TkavroDimmerCell::sliderset()
{
    TkavroPageComponent *c = pagecomponent();
    if (!c)
        return;
    // A non-finite stored level is ignored; others are rounded and clamped, so 120 gives 100 and
    // 50.5 gives 50.
    const double v = c->currentFValue();
    if (std::isfinite(v))
        placeSlider(m_slider, std::clamp(roundHalfEven(v), 0, 100));
}

void TkavroDimmerCell::sendLevel(int value)
{
    // A scene item takes the value instead of the bus; a preview sends nothing.
    if (sceneItem) {
        takeSceneLevel(value);
        sceneItemChanged();
        return;
    }
    if (preview)
        return;
    TkavroPageComponent *c = pagecomponent();
    kavro::cellActions().setValueForGroup(c ? c->sendgroup() : QString(), kEIS,
                                          QString::number(value), this);
}

void TkavroDimmerCell::sendColorTemperature(int kelvin)
{
    if (sceneItem) {
        sceneItem->setRval(kelvin);
        sceneItemChanged();
        return;
    }
    // Nothing is sent without a colour-temperature group.
    if (preview || colorTempID == 0)
        return;
    kavro::cellActions().setValueForCID(QString::number(kelvin), QString::number(colorTempID), 1,
                                        this);
}

TColorTempPopupForm *TkavroDimmerCell::ownPopup() const
{
    // Returns the popup only while it belongs to this row.
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(false);
    return popup && popup->parentCell() == this ? popup : nullptr;
}

// Mirrors the popup's sliders onto the row's own, then handles the change as the row's. A user
// change is sent at once only when more than kSendIntervalMs has passed since the last send;
// otherwise it is flagged for onSliderTimer. Every change restarts the delayed repaint.
void TkavroDimmerCell::onSliderChange(QObject *Sender)
{
    if (immediatereturn)
        return;
    TColorTempPopupForm *popup = ownPopup();
    TkavroTrackBar *target = nullptr;
    if (popup && Sender == popup->brightnessSlider())
        target = m_slider;
    else if (popup && Sender == popup->temperatureSlider())
        target = m_sliderCT;
    if (target) {
        // The popup's slider moved: the row's own follows without reacting.
        immediatereturn = true;
        target->setValue(static_cast<TkavroTrackBar *>(Sender)->value());
        immediatereturn = false;
        Sender = target;
    }

    const qint64 t = now();
    if (Sender == m_slider) {
        const int v = m_slider->value();
        if (!valueedit->hasFocus())
            valueedit->setText(QString::number(v));
        percentageLabel->setText(QStringLiteral("%1%").arg(v));
        if (isEnabled && !donotsend) {
            userActive();
            takeSceneLevel(v);
            if (t - lastManualSend > kSendIntervalMs) {
                sendLevel(v);
                lastManualSend = t;
                LastValueSend = v;
            }
            sliderchangedmanual = true;
            // The component keeps the level only for enabled, sending changes.
            if (TkavroPageComponent *c = pagecomponent())
                c->setCurrentFValue(v);
        }
    } else if (Sender == m_sliderCT && isEnabled) {
        userActive();
        CTvalue = kavro::positionToKelvin(m_sliderCT->value(), kelvinRange());
        if (sceneItem && !donotsend)
            sceneItem->setRval(CTvalue);
        if (!donotsend) {
            if (t - lastManualSendCT > kSendIntervalMs) {
                sendColorTemperature(CTvalue);
                lastManualSendCT = t;
                LastValueSendCT = CTvalue;
            }
            sliderchangedmanualCT = true;
        }
        // The component takes the colour temperature even when donotsend holds it back from the
        // bus.
        if (TkavroPageComponent *c = pagecomponent())
            c->setCurrentIValue2(CTvalue);
        updateCTbol();
    }
    delayedtask->start();
}

void TkavroDimmerCell::onSliderTimer()
{
    // The first tick lays the row out once more.
    if (firsttime) {
        firsttime = false;
        layoutRow();
    }
    // Disabled or hidden rows keep their pending flags until they are shown again.
    if (!isEnabled || !isVis())
        return;
    const qint64 t = now();
    // Sends the value the user ended on. For example, a quick drag from 20 to 60 sends 20 at once
    // and 60 from here once the interval has passed; a value equal to the last sent one is
    // skipped.
    if (sliderchangedmanual && t - lastManualSend > kSendIntervalMs) {
        const int v = m_slider->value();
        if (v != LastValueSend) {
            sendLevel(v);
            lastManualSend = t;
            LastValueSend = v;
        }
        // Nothing of the user's is left unsent; later changes by the
        // program are never sent by the timer.
        sliderchangedmanual = false;
    }
    if (sliderchangedmanualCT && t - lastManualSendCT > kSendIntervalMs) {
        const int k = kavro::positionToKelvin(m_sliderCT->value(), kelvinRange());
        if (k != LastValueSendCT) {
            sendColorTemperature(k);
            lastManualSendCT = t;
            LastValueSendCT = k;
        }
        sliderchangedmanualCT = false;
    }
}

void TkavroDimmerCell::SelectCell(QObject *Sender)
{
    // The base steps: held back after a scroll, vetoed by onClickCheck.
    if (doNotSelectCell || !baseSelectSteps())
        return;
    // donotsend stays set until return, so slider changes made below are not sent again by
    // onSliderChange; only the explicit sends below go out.
    const NoSend guard(this);
    if (!isEnabled || noonoff)
        return;
    // Rows with a colour dot open the popup instead of toggling.
    if (hasColorTemp && colorTempVariant != 2) {
        showCTpopup();
        return;
    }
    TkavroPageComponent *c = pagecomponent();
    if (!extended || onlyext) {
        if (bitgroup.isEmpty()) {
            // Toggles between off and full: a level above 50, or onlyoff, turns the light off. For
            // example, 30 gives 100 and 80 gives 0.
            const bool off = m_slider->value() > 50 || onlyoff;
            placeSlider(m_slider, off ? 0 : 100);
            if (c)
                c->setCurrentFValue(off ? 0 : 100);
            sendLevel(off ? 0 : 100);
        } else if (m_slider->value() > 0) {
            prevvalue = m_slider->value();
            placeSlider(m_slider, 0);
            if (c)
                c->setCurrentFValue(0);
            if (!preview)
                kavro::cellActions().setValueForGroup(bitgroup, kBitEIS, QStringLiteral("0"), this);
        } else if (!onlyoff) {
            placeSlider(m_slider, prevvalue);
            if (c)
                c->setCurrentFValue(prevvalue);
            if (!preview)
                kavro::cellActions().setValueForGroup(bitgroup, kBitEIS, QStringLiteral("1"), this);
        }
        return;
    }
    // Extended rows without OE switch between the slider and the buttons.
    m_showButtons = !m_showButtons;
    valueedit->setText(QString::number(m_slider->value()));
    layoutRow();
}

void TkavroDimmerCell::onPlusButtonDown()
{
    updateButtonImages(true, false);
    userActive();
    if (isEnabled)
        m_slider->setValue(m_slider->value() + buttonstep);
}

void TkavroDimmerCell::onPlusButtonUp()
{
    updateButtonImages(false, false);
}

void TkavroDimmerCell::onMinButtonDown()
{
    updateButtonImages(false, true);
    userActive();
    if (isEnabled)
        m_slider->setValue(m_slider->value() - buttonstep);
}

void TkavroDimmerCell::onMinButtonUp()
{
    updateButtonImages(false, false);
}

// Keeps only ASCII digits, so "7a5" becomes 75. Four or more digits, or any value above 100, give
// 100; an input with no digits clears the field. The slider change is then sent through
// onSliderChange.
void TkavroDimmerCell::onEditChange()
{
    if (immediatereturn)
        return;
    QString digits;
    for (QChar ch : valueedit->text())
        if (ch.isDigit() && ch.unicode() < 128)
            digits += ch;
    if (digits.isEmpty()) {
        valueedit->clear();
        return;
    }
    // More digits than a level can have clamp to 100 as well.
    const int v = digits.size() > 3 ? 100 : std::clamp(digits.toInt(), 0, 100);
    valueedit->setText(QString::number(v));
    m_slider->setValue(v);
    percentageLabel->setText(QStringLiteral("%1%").arg(v));
}

bool TkavroDimmerCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == valueedit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed and only take focus from the field, which lets placeSlider
        // write into it again.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            valueedit->clearFocus();
            return true;
        }
    }
    return TkavroBaseCell::eventFilter(watched, event);
}

void TkavroDimmerCell::applyStatusLevel(double v)
{
    // A level outside 0-100 is no level: the shown one stays.
    if (v < 0 || v > 100)
        return;
    // A status arriving within kStatusHoldMs of the user's last send is ignored, so the slider
    // stays where the user put it.
    if (now() - lastManualSend <= kStatusHoldMs)
        return;
    const int level = roundHalfEven(v);
    placeSlider(m_slider, level);
    // Clears the pending flag so the timer does not send the user's older value over the device's
    // level.
    sliderchangedmanual = false;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentFValue(v);
    // Popup slot 1 takes the brightness.
    if (TColorTempPopupForm *popup = ownPopup())
        popup->setValue(1, level);
}

void TkavroDimmerCell::applyStatusColorTemperature(double v)
{
    // A temperature outside the light's range, or within kStatusHoldCTMs of the user's last send,
    // is ignored.
    if (v < CTminvalueK || v > CTmaxvalueK)
        return;
    if (now() - lastManualSendCT <= kStatusHoldCTMs)
        return;
    CTvalue = roundHalfEven(v);
    const int position = kavro::kelvinToPosition(CTvalue, kelvinRange());
    placeSlider(m_sliderCT, position);
    sliderchangedmanualCT = false;
    if (TkavroPageComponent *c = pagecomponent())
        c->setCurrentIValue2(CTvalue);
    if (TColorTempPopupForm *popup = ownPopup()) {
        // Popup slot 2 takes the slider position and slot 3 the kelvin value.
        popup->setValue(2, position);
        popup->setValue(3, CTvalue);
    }
    updateCTbol();
}

void TkavroDimmerCell::processStatusString(const QString &group, const QString &value,
                                           const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Also while the row is not on screen: it shows the device's level the
    // moment it appears.
    TkavroPageComponent *c = pagecomponent();
    if (!c)
        return;
    // Text that cannot be read as a number is ignored; one number can update both the level and
    // the colour temperature when the groups match.
    const std::optional<double> v = TkavroFreeValueCell::readNumber(value);
    if (!v)
        return;
    if (!c->statusgroup().isEmpty() && group == c->statusgroup())
        applyStatusLevel(*v);
    if (hasColorTemp && colorTempID != 0 && group == QString::number(colorTempID))
        applyStatusColorTemperature(*v);
}

void TkavroDimmerCell::setValue(const QString &id, const QString &eis, const QString &value,
                                int tag)
{
    TkavroBaseCell::setValue(id, eis, value, tag);
    // Passes the value on as a status, with its eis as the type.
    processStatusString(id, value, eis);
}

void TkavroDimmerCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    TkavroPageComponent *c = pagecomponent();
    if (!c)
        return;
    auto &actions = kavro::cellActions();
    // Asks for the level with tag 0 and, when colour temperature is on, for it with tag 1.
    actions.getValueForGroup(c->statusgroup(), this, 0);
    if (hasColorTemp)
        actions.getValueForGroup(QString::number(colorTempID), this, 1);
}

void TkavroDimmerCell::takeSceneLevel(int value)
{
    if (!sceneItem)
        return;
    // Components and whole-number commands keep a whole number; decimal
    // commands a decimal.
    if (sceneItem->iscommand && sceneItem->rtype != 2)
        sceneItem->setFval(value);
    else
        sceneItem->setIval(value);
}

void TkavroDimmerCell::showSceneLevel(int min, int max, int value)
{
    // The range changes only when min < max; for example, 0 and 0 keep the current range.
    if (min < max) {
        const bool was = immediatereturn;
        immediatereturn = true; // a clamped value is no change of the user
        m_slider->setRange(min, max);
        immediatereturn = was;
    }
    placeSlider(m_slider, value);
}

// Turns on colour temperature whatever the extra string says; colorTempVariant is left as it is.
void TkavroDimmerCell::setCTEnabled(int ctv)
{
    CTvalue = ctv;
    hasColorTemp = true;
    placeSlider(m_sliderCT, kavro::kelvinToPosition(ctv, kelvinRange()));
    updateCTbol();
    layoutRow();
}

void TkavroDimmerCell::updateCTbol()
{
    m_ctDotColor = kavro::kelvinToColor(CTvalue, kelvinRange());
    static_cast<TkavroColorDot *>(CTbol)->setColor(m_ctDotColor);
}

void TkavroDimmerCell::showCTpopup()
{
    // Makes the shared popup when needed, gives it to this row, and copies both slider positions:
    // slot 1 for the level, slot 2 for the colour-temperature position.
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(true);
    popup->openFor(this);
    popup->setValue(1, m_slider->value());
    popup->setValue(2, m_sliderCT->value());
}

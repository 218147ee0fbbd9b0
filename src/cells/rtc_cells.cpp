/*
 * Builds the thermostat rows of a list page: a classic row with a name line, minus and plus
 * set-point buttons, a fan line and up to six mode buttons, and a compact design-one row that
 * shows temperatures and a state icon and opens the shared thermostat popup on tap.
 * TRtcSettings::read turns the component's extra text into flags, and the kavro helpers map icon
 * states, HVAC modes and button numbers to picture names and command suffixes. Status arrives
 * through processStatusString or setValue, is decoded and stored in the component by takeStatus,
 * and is applied by setRTCstatus, which calls UpdateRTC; UpdateRTC ends in layoutRTC. Commands go
 * out through send as the group "rtc<number><suffix>", followed by two delayed refreshes.
 */
#include "rtc_cells.h"

#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "languages.h"
#include "list_page.h"
#include "page_component.h"
#include "plate_button.h"
#include "rtc_popup.h"
#include "text_util.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// Both are 32-bit ARGB with full alpha; they serve as picture tints and as the label colour when
// no foreground is set.
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kBlack = 0xFF000000;

// True only when the key's trimmed value is exactly "1"; a missing key, "0" or "true" all count as
// off.
bool isOne(const QString &extra, const char *key)
{
    return kavro::lookupExtra(extra, QLatin1String(key)).trimmed() == QLatin1String("1");
}

// A flag key that counts by being there, with or without a value.
bool present(const QString &extra, const char *key)
{
    // Splits the extra text on commas and compares the part before any '=' case-insensitively, so
    // "noMode", "NOMODE" and even "noMode=0" all count as present.
    for (const QString &item : extra.split(QLatin1Char(',')))
        if (item.section(QLatin1Char('='), 0, 0)
                .trimmed()
                .compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Uses the default locale's decimal point and falls back to '.' when the locale gives an empty
// string.
QChar decimalPoint()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p.at(0);
}

// The row's pictures are white on a dark row (light foreground).
bool lightForeground(quint32 fg)
{
    // A foreground of 0 means none is set, and the row then keeps its dark pictures.
    return fg != 0 && kavro::isLightColor(fg);
}

// kAutoFan is checked before the negative test, so it shows the translated "AUTO"; any other
// negative speed shows "-", and e.g. 3 shows "3".
QString fanSpeedText(int speed)
{
    if (speed == TRtcState::kAutoFan)
        return kavro::translate(QStringLiteral("AUTO"));
    if (speed < 0)
        return QStringLiteral("-");
    return QString::number(speed);
}

} // namespace

// ---- button -----------------------------------------------------------------

TkavroRtcButton::TkavroRtcButton(QWidget *parent) : QWidget(parent)
{
    // A key press on the button emits the same clicked signal as a mouse click.
    TkavroKeyControl key;
    key.activate = [this] { emit clicked(); };
    kavro::makeKeyboardControl(this, std::move(key));
}

void TkavroRtcButton::setBackground(const QString &name)
{
    // Skips the repaint when the background picture is unchanged.
    if (m_background == name)
        return;
    m_background = name;
    update();
}

void TkavroRtcButton::setPlate(quint32 argb, double radius)
{
    m_plate = argb;
    m_radius = radius;
    update();
}

void TkavroRtcButton::setPicture(const QString &name, quint32 tint)
{
    m_picture = name;
    m_tint = tint;
    update();
}

void TkavroRtcButton::setPictureMargin(int m)
{
    m_margin = m;
    update();
}

// Painting goes plate first, then the background picture stretched over the whole button, then the
// tinted picture inside the margin, so each layer covers the one before.
void TkavroRtcButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    // A plate of 0 means no plate is drawn.
    if (m_plate != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_plate));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (!m_background.isEmpty()) {
        // Images are requested at device pixels so they stay sharp on scaled screens.
        const QImage bg = kavro::cellResourceImage(m_background, size() * dpr);
        if (!bg.isNull())
            p.drawPixmap(rect(), kavro::iconPixmap(bg, size(), dpr));
    }
    // A margin of half the size or more leaves an empty area, and the picture is then skipped.
    const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    if (m_picture.isEmpty() || area.isEmpty())
        return;
    const QImage img = kavro::cellResourceImage(m_picture, area.size() * dpr);
    if (!img.isNull())
        p.drawPixmap(area, kavro::iconPixmap(img, area.size(), dpr, m_tint));
}

void TkavroRtcButton::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a click; any other button disarms it.
    m_down = event->button() == Qt::LeftButton;
    event->accept();
}

void TkavroRtcButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs the armed press and a release inside the button, so dragging out before
    // releasing cancels it.
    const bool click = m_down && rect().contains(event->position().toPoint());
    m_down = false;
    event->accept();
    if (click)
        emit clicked();
}

// ---- settings and tables ----------------------------------------------------

TRtcSettings TRtcSettings::read(const QString &e)
{
    // Keys missing from the extra text fall back as follows: fanSupportAuto and showUnit stay on
    // unless set to "0", and the other switches stay off unless set to "1".
    TRtcSettings s;
    auto value = [&](const char *key) {
        return kavro::lookupExtra(e, QLatin1String(key)).trimmed();
    };
    s.showOnOffIcon = isOne(e, "OFFbutton");
    const QString eco = value("ECObutton");
    // ECObutton "1" or "2" shows the eco icon; "2" selects eco type 2, and any other value gives
    // type 1 even when the icon is hidden.
    s.showEcoIcon = eco == QLatin1String("1") || eco == QLatin1String("2");
    s.showEcoType = eco == QLatin1String("2") ? 2 : 1;
    s.showFanIcon = isOne(e, "FANbutton");
    s.showAwayIcon = isOne(e, "Awaybutton");
    s.showBPIcon = isOne(e, "BPbutton");
    s.heatfan = isOne(e, "heatfan");
    s.coolfan = isOne(e, "coolfan");
    s.showCurrentTemp = isOne(e, "showCurrentTemp");
    s.fanSupportAuto = value("fanSupportAuto") != QLatin1String("0");
    s.canManualHeatCoolChange = isOne(e, "canManualHeatCoolChange");
    s.showUnit = value("showUnit") != QLatin1String("0");
    s.manualCF = isOne(e, "manualCF");
    s.fahrenheit = isOne(e, "CF");
    s.showTempCA = isOne(e, "showTempCA");
    s.showTempSA = isOne(e, "showTempSA");
    // Defaults are a step of 0.5 and a comfort range of 16 to 26 when the keys are missing or not
    // numbers.
    s.stepSize = kavro::rtcStepSize(kavro::strToFloatDef(value("stepSize"), 0.5));
    s.range = kavro::rtcRange(kavro::strToFloatDef(value("minComfTemp"), 16),
                              kavro::strToFloatDef(value("maxComfTemp"), 26));
    // noMode and noHCS are presence flags, so any value of them, even "0", hides the mode buttons
    // or the heat/cool state.
    s.showMode = !present(e, "noMode");
    s.showHeatCoolState = !present(e, "noHCS");
    s.HVACcontrol = isOne(e, "hvaccontrol");
    // Keys HVAC1button to HVAC6button fill showHVACB[0] to showHVACB[5].
    for (int i = 0; i < 6; ++i)
        s.showHVACB[i] = isOne(e, QStringLiteral("HVAC%1button").arg(i + 1).toLatin1().constData());
    return s;
}

QString TRtcSettings::rowUnit() const
{
    // The leading space lets the unit follow a number directly, as in "21.5 °C"; with showUnit
    // off, the row shows no unit at all.
    if (!showUnit)
        return {};
    return fahrenheit ? QStringLiteral(" °F") : QStringLiteral(" °C");
}

QString TRtcSettings::popupUnit() const
{
    // The popup always keeps at least a degree sign, even when the unit is switched off.
    if (!showUnit)
        return QStringLiteral("°");
    return fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

bool TRtcSettings::fanApplies(int heatCoolState) const
{
    // A negative heat/cool state uses the coolfan flag, and zero or positive uses heatfan.
    return heatCoolState < 0 ? coolfan : heatfan;
}

namespace kavro {

QString rtcCommandGroup(int rtcid, const QString &suffix)
{
    // For example, rtcid 3 and suffix ",4,1,0.0" give the group "rtc3,4,1,0.0".
    return QStringLiteral("rtc") + QString::number(rtcid) + suffix;
}

QString rtcModeSuffix(int button, bool hvac)
{
    static const char *const hv[] = {",99,6,0.0", ",99,0,0.0",  ",99,1,0.0",
                                     ",99,3,0.0", ",99,14,0.0", ",99,9,0.0"};
    static const char *const modes[] = {",1,0,0.0", ",2,0,0.0", ",3,0,0.0", ",11,0,0.0",
                                        ",12,0,0.0"};
    // HVAC mode accepts buttons 1 to 6 and the classic mode 1 to 5; anything else gives an empty
    // suffix, which send ignores.
    if (hvac && button >= 1 && button <= 6)
        return QString::fromLatin1(hv[button - 1]);
    if (!hvac && button >= 1 && button <= 5)
        return QString::fromLatin1(modes[button - 1]);
    return {};
}

QString rtcRowIcon(int iconState, int ecoType)
{
    // States 0, 1 and any unlisted value fall to the default picture.
    switch (iconState) {
    case 2:
        return QStringLiteral("rtc008");
    case 3:
        return QStringLiteral("rtc004");
    case 4:
        return QStringLiteral("im475");
    case 5:
        return ecoType == 2 ? QStringLiteral("im226") : QStringLiteral("im474");
    case 6:
        return QStringLiteral("im476");
    case 7:
        return QStringLiteral("rtc003");
    case 8:
        return QStringLiteral("rtc005");
    case 9:
        return QStringLiteral("rtc010");
    default:
        return QStringLiteral("rtc006");
    }
}

// Returns whether button i is shown and which picture it gets. In HVAC mode, button i uses
// "hvac02i" and showHVACB[i-1]; otherwise button 3 is always shown, and button 6 and out-of-range
// values give the empty default.
TRtcModeButton rtcModeButton(const TRtcSettings &set, int i, bool design)
{
    if (i < 1 || i > 6)
        return {};
    if (set.HVACcontrol)
        return {set.showHVACB[i - 1], QStringLiteral("hvac02%1").arg(i)};
    const bool eco2 = set.showEcoType == 2;
    switch (i) {
    case 1:
        return {set.showOnOffIcon, design ? QStringLiteral("rtc008d1") : QStringLiteral("rtc008")};
    case 2:
        if (design)
            return {set.showEcoIcon, eco2 ? QStringLiteral("rtc023d1") : QStringLiteral("rtc022d1")};
        return {set.showEcoIcon, eco2 ? QStringLiteral("im226") : QStringLiteral("im474")};
    case 3:
        return {true, design ? QStringLiteral("rtc021d1") : QStringLiteral("rtc002")};
    case 4:
        return {set.showAwayIcon, design ? QStringLiteral("rtc020d1") : QStringLiteral("im476")};
    case 5:
        return {set.showBPIcon, design ? QStringLiteral("rtc004d1") : QStringLiteral("rtc004")};
    default:
        return {};
    }
}

// States 0 and 4 share the picture of mode button 3, so normal operation shows the same icon as
// that button.
QString rtcDesignIcon(int iconState, int ecoType)
{
    switch (iconState) {
    case 0:
    case 4:
        return QStringLiteral("rtc021d1");
    case 2:
        return QStringLiteral("rtc008d1");
    case 3:
        return QStringLiteral("rtc004d1");
    case 5:
        return ecoType == 2 ? QStringLiteral("rtc023d1") : QStringLiteral("rtc022d1");
    case 6:
        return QStringLiteral("rtc020d1");
    case 7:
        return QStringLiteral("rtc003");
    case 8:
        return QStringLiteral("rtc005");
    case 9:
        return QStringLiteral("rtc010");
    default:
        return QStringLiteral("rtc006");
    }
}

// Gives the button whose picture the state's row icon matches: state 2 shows the picture of button
// 1, state 3 that of button 5, state 5 that of button 2 and state 6 that of button 4. States 0 and
// 4 give button 3, and 0 means no button is marked.
int rtcActiveModeButton(int iconState)
{
    switch (iconState) {
    case 0:
    case 4:
        return 3;
    case 2:
        return 1;
    case 3:
        return 5;
    case 5:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

// The inverse of rtcHvacModeOfButton: e.g. mode 14 gives button 5, and an unknown mode gives 0, so
// no HVAC button is marked active.
int rtcHvacButton(int hvacMode)
{
    switch (hvacMode) {
    case 6:
        return 1;
    case 0:
        return 2;
    case 1:
        return 3;
    case 3:
        return 4;
    case 14:
        return 5;
    case 9:
        return 6;
    default:
        return 0;
    }
}

int rtcHvacModeOfButton(int button)
{
    // Same order as the HVAC suffixes in rtcModeSuffix; out of range gives mode 0.
    static const int modes[] = {6, 0, 1, 3, 14, 9};
    return button >= 1 && button <= 6 ? modes[button - 1] : 0;
}

int rtcNumber(const TkavroPageComponent *pc)
{
    // A missing component or a value that is not an integer gives 0.
    return pc ? strToIntDef(pc->value(), 0) : 0;
}

QString rtcStatusId(const TkavroPageComponent *pc)
{
    // The value is trimmed, so " 7 " gives "rtc7"; a blank value gives no id, and the row then
    // neither asks for nor accepts status.
    if (!pc || pc->value().trimmed().isEmpty())
        return {};
    return QStringLiteral("rtc") + pc->value().trimmed();
}

// Joins the current temperature and the set point with " / ". The unit is added only when the last
// number written is a real temperature, so a missing set point leaves the text without a unit.
QString rtcTempsText(const TRtcState &s, bool withCurrent, bool withSetPoint, const QString &unit)
{
    const QChar dp = decimalPoint();
    QString text;
    double last = TRtcState::kMissingTemp;
    if (withCurrent) {
        text = rtcTemperatureText(s.currentTemp, dp);
        last = s.currentTemp;
    }
    if (withSetPoint) {
        if (!text.isEmpty())
            text += QStringLiteral(" / ");
        text += rtcTemperatureText(s.setPoint, dp);
        last = s.setPoint;
    }
    // A unit only follows a number.
    if (!text.isEmpty() && isRtcTemperature(last))
        text += unit;
    return text;
}

void registerRtcCells()
{
    // The design type picks the row class at creation time. Both classes report the same ids
    // through rtcIdsOf, so one status-id function serves the registration.
    TkavroListPage::registerCellClass(
        QStringLiteral("rtc"),
        [](QWidget *parent, TkavroListPage *page, TkavroPageComponent *pc, bool) -> TkavroBaseCell * {
            if (TkavroDesign::instance().designType() == kDesignOne)
                return new TkavroRTCSmallCell(parent, pc);
            return new TkavroRTCCell(parent, pc);
        },
        &TkavroRTCCell::statusIdsOf);
}

} // namespace kavro

namespace {

// Adds the thermostat's "rtc<n>" id to the base ids, without a duplicate and only when the
// component has a number.
QStringList rtcIdsOf(const TkavroPageComponent *pc)
{
    QStringList ids = TkavroBaseCell::statusIdsOf(pc);
    const QString id = kavro::rtcStatusId(pc);
    if (!id.isEmpty() && !ids.contains(id))
        ids << id;
    return ids;
}

// The decoded status text of a value for this thermostat, stored in the
// component for rows and popups made later; nullopt for another id or
// text that is not Base64.
std::optional<QString> takeStatus(TkavroPageComponent *pc, const QString &id, const QString &value)
{
    // A value for another id, or any value when the component has no number, returns nullopt.
    const QString own = kavro::rtcStatusId(pc);
    if (own.isEmpty() || id != own)
        return std::nullopt;
    std::optional<QString> text = kavro::decodeRtcStatus(value);
    // Only a value that decodes replaces FSValue1, so a bad value keeps the last good state for
    // rows and popups made later.
    if (text)
        pc->FSValue1 = *text;
    return text;
}

} // namespace

// ---- classic row --------------------------------------------------------------

TkavroRTCCell::TkavroRTCCell(QWidget *AOwner, TkavroPageComponent *pc) : TkavroBaseCell(AOwner, pc)
{
    // Starting from kNeverMs makes the fan-panel timeout already expired before any click.
    lastManualSend = kavro::kNeverMs;
    rtcid = kavro::rtcNumber(pc);
    // The name has a line of its own above the controls.
    leftLabel()->hide();
    rightLabel()->hide();
    topLabel = new QLabel(this);
    topLabel->setObjectName(QStringLiteral("topLabel"));
    topLabel->setTextFormat(Qt::PlainText);
    // The filter lets a tap on the name open or close the fan panel, the same as the fan line.
    topLabel->installEventFilter(this);
    valLabel = new QLabel(this);
    valLabel->setObjectName(QStringLiteral("valLabel"));
    valLabel->setAlignment(Qt::AlignCenter);
    // Transparent for mouse events, so taps fall through to the row.
    valLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    mainImage = new QLabel(this);
    mainImage->setObjectName(QStringLiteral("mainImage"));
    mainImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    mainImage->hide();

    minButton = new TkavroPlateButton(this);
    plusButton = new TkavroPlateButton(this);
    minButton->setObjectName(QStringLiteral("minButton"));
    plusButton->setObjectName(QStringLiteral("plusButton"));
    minButton->setAccessibleName(QStringLiteral("Lower"));
    plusButton->setAccessibleName(QStringLiteral("Raise"));
    for (TkavroPlateButton *b : {minButton, plusButton}) {
        // The minus and plus buttons get all four colours set to 0 and show only their images.
        b->setColors(0, 0, 0, 0);
        b->setImageMargin(2);
        connect(b, &TkavroPlateButton::released, this, [this, b] { ButtonClick(b); });
    }

    m_fanLine = new QWidget(this);
    m_fanLine->setObjectName(QStringLiteral("fanLine"));
    m_fanLine->installEventFilter(this);
    // The fan line opens and closes the fan's controls, also by key.
    TkavroKeyControl fanKey;
    fanKey.activate = [this] { ButtonClick(m_fanLine); };
    fanKey.name = [this] { return accessibleCaption() + QStringLiteral(": Fan"); };
    kavro::makeKeyboardControl(m_fanLine, std::move(fanKey));
    fanImage1 = new QLabel(m_fanLine);
    fanImage1->setObjectName(QStringLiteral("fanImage1"));
    fanImage1->setAttribute(Qt::WA_TransparentForMouseEvents);
    valLabel2 = new QLabel(m_fanLine);
    valLabel2->setObjectName(QStringLiteral("valLabel2"));
    valLabel2->setAttribute(Qt::WA_TransparentForMouseEvents);

    buttonsPanel = new QWidget(this);
    buttonsPanel->setObjectName(QStringLiteral("buttonsPanel"));
    // All six mode buttons always exist; UpdateRTC decides which are visible, and layoutRTC
    // spreads only the visible ones.
    for (int i = 0; i < 6; ++i) {
        auto *b = new TkavroRtcButton(buttonsPanel);
        b->setObjectName(QStringLiteral("button%1Panel").arg(i + 1));
        b->setAccessibleName(QStringLiteral("Mode %1").arg(i + 1));
        connect(b, &TkavroRtcButton::clicked, this, [this, b] { ButtonClick(b); });
        m_buttons[i] = b;
    }

    // The tick closes the fan panel once kFanPanelMs has passed since the last click.
    ticktimer = new QTimer(this);
    ticktimer->setInterval(kTickMs);
    connect(ticktimer, &QTimer::timeout, this, [this] { Tick(); });
    ticktimer->start();

    if (pc) {
        topLabel->setText(pc->Name());
        leftLabel()->setText(pc->Name());
    }
    // Runs after all child widgets exist. The base constructor's own call to Setextra stops at the
    // topLabel check.
    Setextra(pc ? pc->extra() : QString());
    // The last state the device reported shows at once.
    if (pc && !pc->FSValue1.isEmpty())
        setRTCstatus(pc->FSValue1);
}

TkavroRTCCell::~TkavroRTCCell() = default;

QStringList TkavroRTCCell::statusIdsOf(const TkavroPageComponent *pc)
{
    return rtcIdsOf(pc);
}

QStringList TkavroRTCCell::statusIds() const
{
    return rtcIdsOf(pagecomponent());
}

TkavroRtcButton *TkavroRTCCell::modeButton(int i) const
{
    // Buttons are numbered 1 to 6; any other number gives nullptr.
    return i >= 1 && i <= 6 ? m_buttons[i - 1] : nullptr;
}

int TkavroRTCCell::rowHeightFor() const
{
    // Starts at 140 design units, takes 40 off without mode buttons and 30 off without the fan
    // line; e.g. with neither at scale 1.5, (140-40-30)*1.5 = 105 pixels.
    int h = 140;
    if (!m_set.showMode)
        h -= 40;
    if (!m_set.showFanIcon)
        h -= 30;
    return int(h * SF() + 0.5);
}

void TkavroRTCCell::SetfgColor(quint32 c)
{
    TkavroBaseCell::SetfgColor(c);
}

void TkavroRTCCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    if (!topLabel)
        return; // the base's constructor; the row is not built yet
    // The settings are read again on every extra change, because showMode and showFanIcon change
    // the row height and the buttons shown.
    m_set = TRtcSettings::read(e);
    const quint32 fg = fgColor();
    // A light foreground means a dark row, so the white "minw" and "plusw" images are used;
    // otherwise "minz" and "plusz".
    const bool light = lightForeground(fg);
    const QSize pic(96, 96);
    minButton->setImage(
        kavro::cellResourceImage(light ? QStringLiteral("minw") : QStringLiteral("minz"), pic));
    plusButton->setImage(
        kavro::cellResourceImage(light ? QStringLiteral("plusw") : QStringLiteral("plusz"), pic));
    for (QLabel *l : {topLabel, valLabel, valLabel2})
        setLabelColor(l, fg != 0 ? fg : kBlack);
    setRowHeight(rowHeightFor());
    UpdateRTC();
}

void TkavroRTCCell::setPicture(QLabel *label, const QString &name, quint32 tint, QSize size)
{
    // The image is loaded at device pixels, then turned into a pixmap of the logical size with the
    // tint.
    const QImage img = kavro::cellResourceImage(name, size * label->devicePixelRatioF());
    label->setPixmap(kavro::iconPixmap(img, size, label->devicePixelRatioF(), tint));
}

void TkavroRTCCell::layoutRTC()
{
    const double s = SF();
    // d turns design units into pixels, rounding to the nearest one.
    auto d = [s](double v) { return int(v * s + 0.5); };
    const int w = width();
    const int h = innerHeight();
    // Vertical bands: the name in 0 to 30, minus and value and plus in 30 to 70, the fan line in
    // 70 to 100, and the buttons 40 units above the bottom of the inner height. mainImage shares
    // the minus button's place, because the two are never shown together.
    topLabel->setGeometry(d(15), 0, std::max(0, w - d(30)), d(30));
    const int vy = d(30);
    const int vh = d(40);
    minButton->setGeometry(d(15), vy, vh, vh);
    plusButton->setGeometry(w - d(15) - vh, vy, vh, vh);
    mainImage->setGeometry(d(15), vy, vh, vh);
    // The value fills the space between the two buttons: at scale 1 and width 400 it starts at 60
    // and is 400 - 2*(20+40) = 280 wide.
    valLabel->setGeometry(d(15) + vh + d(5), vy, std::max(0, w - 2 * (d(20) + vh)), vh);
    m_fanLine->setGeometry(d(15), d(70), std::max(0, w - d(30)), d(30));
    fanImage1->setGeometry(0, d(2), d(26), d(26));
    valLabel2->setGeometry(d(32), 0, std::max(0, m_fanLine->width() - d(32)), d(30));
    const int bh = d(38);
    buttonsPanel->setGeometry(d(15), h - d(40), std::max(0, w - d(30)), bh);
    // The shown mode buttons spread over the row.
    QList<TkavroRtcButton *> shown;
    for (TkavroRtcButton *b : m_buttons)
        if (!b->isHidden())
            shown << b;
    const int n = int(shown.size());
    if (n > 0) {
        // Each visible button is centred in an equal slot: a panel 370 wide with 5 buttons gives
        // slots of 74, with buttons 38 wide at x = 18, 92, 166 and so on.
        const int slot = buttonsPanel->width() / n;
        for (int i = 0; i < n; ++i)
            shown[i]->setGeometry(i * slot + (slot - bh) / 2, 0, bh, bh);
    }
}

void TkavroRTCCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
    layoutRTC();
}

void TkavroRTCCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
    layoutRTC();
}

void TkavroRTCCell::processStatusString(const QString &group, const QString &value,
                                        const QString &ttype)
{
    // The base handles its own groups first; takeStatus then accepts only this thermostat's id.
    TkavroBaseCell::processStatusString(group, value, ttype);
    // Pushed states arrive here, answers through setValue; both are applied
    // also while the row is off screen.
    if (const std::optional<QString> text = takeStatus(pagecomponent(), group, value))
        setRTCstatus(*text);
}

void TkavroRTCCell::setValue(const QString &id, const QString &eis, const QString &value, int tag)
{
    TkavroBaseCell::setValue(id, eis, value, tag);
    if (const std::optional<QString> text = takeStatus(pagecomponent(), id, value))
        setRTCstatus(*text);
}

void TkavroRTCCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    const QString id = kavro::rtcStatusId(pagecomponent());
    // Asks for the thermostat's status group; the answer comes back through setValue.
    if (!id.isEmpty())
        kavro::cellActions().getValueForGroup(id, this, 0);
}

void TkavroRTCCell::setEnabledChanged(bool e)
{
    TkavroBaseCell::setEnabledChanged(e);
    if (!topLabel)
        return;
    const quint32 fg = fgColor();
    // A disabled row halves the name's alpha and keeps its RGB: 0xFF202020 becomes 0x7F202020.
    // With no foreground set, the colour is left as it is.
    if (fg != 0)
        setLabelColor(topLabel, e ? fg : (fg & 0x00FFFFFF) | (((fg >> 24) >> 1) << 24));
}

void TkavroRTCCell::setRTCstatus(const QString &s)
{
    // The previous state is passed in as the base for reading the new text.
    m_state = kavro::readRtcStatusText(s, m_state);
    UpdateRTC();
}

void TkavroRTCCell::UpdateRTC()
{
    const TRtcState &st = m_state;
    const bool light = lightForeground(fgColor());
    const bool operable = st.canOperate;
    const QString unit = m_set.rowUnit();

    // The buttons: which are shown and with which pictures.
    const bool hvac = m_set.HVACcontrol;
    for (int i = 1; i <= 6; ++i) {
        TkavroRtcButton *b = m_buttons[i - 1];
        const kavro::TRtcModeButton mode = kavro::rtcModeButton(m_set, i, false);
        const bool show = mode.show;
        const QString &pic = mode.picture;
        // Pictures are tinted white on a light foreground, otherwise black in HVAC mode and 0 in
        // classic mode; a device that cannot be operated gets kDimTint instead.
        quint32 tint = light ? kWhite : (hvac ? kBlack : 0);
        if (!operable)
            tint = kDimTint;
        b->setPicture(pic, tint);
        // Every button is reset to "KnL0" first, and the branches below set the marked backgrounds
        // afterwards.
        b->setBackground(QStringLiteral("KnL0"));
        b->setVisible(show);
    }
    buttonsPanel->setVisible(m_set.showMode);

    // The fan speed shows only when the fan icon is enabled and fanApplies allows it for the
    // current heat/cool state; otherwise the fan line stays visible but empty.
    showcurfan = m_set.showFanIcon && m_set.fanApplies(st.heatCoolState);
    m_fanLine->setVisible(m_set.showFanIcon);
    // Before the first layout the label has no size, so 26 by 26 is used.
    setPicture(fanImage1, QStringLiteral("rtc001"), light ? 0xCCB3B3B3 : 0xCC4D4D4D,
               fanImage1->size().isEmpty() ? QSize(26, 26) : fanImage1->size());

    TkavroRtcButton *b3 = m_buttons[2];
    // Any non-zero icon state hides minus and plus, whether or not the device can be operated.
    if (st.iconState != 0) {
        // A special state: its icon instead of the set-point controls.
        m_mainImageName = kavro::rtcRowIcon(st.iconState, m_set.showEcoType);
        setPicture(mainImage, m_mainImageName, light ? kWhite : 0,
                   mainImage->size().isEmpty() ? QSize(40, 40) : mainImage->size());
        mainImage->show();
        minButton->hide();
        plusButton->hide();
        if (!hvac) {
            // Marks the button matching the state; rtcActiveModeButton returns 0 when none
            // matches, and nothing is marked then.
            if (const int active = kavro::rtcActiveModeButton(st.iconState))
                m_buttons[active - 1]->setBackground(QStringLiteral("KnD1"));
        }
        // The current temperature shows in a special state only with both showCurrentTemp and
        // showTempCA set, and the set point only with showTempSA.
        if (m_set.showCurrentTemp && m_set.showTempCA)
            valLabel->setText(kavro::rtcTempsText(st, true, m_set.showTempSA, unit));
        else if (m_set.showTempSA)
            valLabel->setText(kavro::rtcTempsText(st, false, true, unit));
        else
            valLabel->clear();
        valLabel2->setText(showcurfan ? fanSpeedText(st.currentFanSpeed) : QString());
    } else {
        m_mainImageName.clear();
        mainImage->hide();
        // Minus and plus are hidden while the device cannot be operated, so ButtonClick's
        // canOperate check guards key presses and other paths.
        minButton->setVisible(operable);
        plusButton->setVisible(operable);
        // The same timeout that Tick checks, applied here so a redraw never shows a panel that has
        // expired.
        if (showfanpanel && kavro::cellClockMs() - lastManualSend > kFanPanelMs)
            showfanpanel = false;
        if (!showcurfan)
            showfanpanel = false;
        // With the fan panel open, minus and plus step the fan.
        if (showfanpanel)
            valLabel->setText(kavro::translate(QStringLiteral("Fan")) + QLatin1Char(' ') +
                              fanSpeedText(st.setFanSpeed));
        else
            valLabel->setText(kavro::rtcTempsText(st, m_set.showCurrentTemp, true, unit));
        QString fan = showcurfan ? fanSpeedText(st.currentFanSpeed) : QString();
        // An automatic set speed appends the translated "AUTO" after the current speed.
        if (showcurfan && st.setFanSpeed == TRtcState::kAutoFan)
            fan += QLatin1Char(' ') + kavro::translate(QStringLiteral("AUTO"));
        valLabel2->setText(fan);
        // Button 3 shows heating or cooling.
        if (!hvac) {
            QString pic = QStringLiteral("rtc002");
            QString bg = QStringLiteral("KnD1");
            if (m_set.showHeatCoolState) {
                // State below -1 gives "rtc007" on "KnB1"; -1 gives "rtc007" on "KnD1"; 0 keeps
                // "rtc002" on "KnD1"; 1 gives "rtc009" on "KnD1"; 2 and above give "rtc009" on
                // "KnR1".
                if (st.heatCoolState < -1) {
                    pic = QStringLiteral("rtc007");
                    bg = QStringLiteral("KnB1");
                } else if (st.heatCoolState == -1) {
                    pic = QStringLiteral("rtc007");
                } else if (st.heatCoolState == 1) {
                    pic = QStringLiteral("rtc009");
                } else if (st.heatCoolState >= 2) {
                    pic = QStringLiteral("rtc009");
                    bg = QStringLiteral("KnR1");
                }
            }
            b3->setPicture(pic, operable ? (light ? kWhite : 0) : kDimTint);
            b3->setBackground(bg);
        }
    }
    // In HVAC mode button 3 keeps its tint but shows "hvac023", and only the button matching
    // HVACcontrolMode gets "KnD1".
    if (hvac) {
        b3->setPicture(QStringLiteral("hvac023"), b3->pictureTint());
        const int active = kavro::rtcHvacButton(st.HVACcontrolMode);
        for (int i = 1; i <= 6; ++i)
            m_buttons[i - 1]->setBackground(i == active ? QStringLiteral("KnD1")
                                                        : QStringLiteral("KnL0"));
    }
    layoutRTC();
}

bool TkavroRTCCell::eventFilter(QObject *watched, QEvent *event)
{
    // A left release on the fan line or the name acts as a click. The press is swallowed as well,
    // so the base filter does not handle half of the pair.
    if ((watched == m_fanLine || watched == topLabel) &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            ButtonClick(watched);
            return true;
        }
    }
    if ((watched == m_fanLine || watched == topLabel) && event->type() == QEvent::MouseButtonPress)
        return true;
    return TkavroBaseCell::eventFilter(watched, event);
}

void TkavroRTCCell::send(const QString &suffix)
{
    // A preview row never sends, and an empty suffix, as from a button with no command, sends
    // nothing.
    if (preview || suffix.isEmpty())
        return;
    // The command is in the group name; the value sent is always "x".
    kavro::cellActions().setValueForGroup(kavro::rtcCommandGroup(rtcid, suffix), QString(),
                                          QStringLiteral("x"), this);
    // The device's answer shows in the refreshes that follow.
    QTimer::singleShot(kRefreshMs1, this, [this] { RefreshValues(); });
    QTimer::singleShot(kRefreshMs2, this, [this] { RefreshValues(); });
}

void TkavroRTCCell::ButtonClick(QObject *Sender)
{
    // A disabled row ignores every control, including the fan line.
    if (!isEnabled)
        return;
    // Any accepted click restarts the fan panel's timeout.
    lastManualSend = kavro::cellClockMs();
    userActive();
    // The fan line, its image and the name only toggle the fan panel, and only when a fan speed is
    // shown.
    if (Sender == m_fanLine || Sender == fanImage1 || Sender == topLabel) {
        if (m_set.showFanIcon && showcurfan) {
            showfanpanel = !showfanpanel;
            UpdateRTC();
        }
        return;
    }
    const TRtcState &st = m_state;
    if (!st.canOperate)
        return;
    const bool hvac = m_set.HVACcontrol;
    if (Sender == minButton) {
        // Minus and plus send ",4,-1,0.0" and ",4,1,0.0", or ",7,-1,0.0" and ",7,1,0.0" while the
        // fan panel is open.
        send(showfanpanel ? QStringLiteral(",7,-1,0.0") : QStringLiteral(",4,-1,0.0"));
        return;
    }
    if (Sender == plusButton) {
        send(showfanpanel ? QStringLiteral(",7,1,0.0") : QStringLiteral(",4,1,0.0"));
        return;
    }
    const auto it = std::find(m_buttons.begin(), m_buttons.end(), Sender);
    if (it == m_buttons.end())
        return;
    // The button's place in m_buttons gives its number, 1 to 6.
    const int button = int(it - m_buttons.begin()) + 1;
    if (hvac || button != 3) {
        send(kavro::rtcModeSuffix(button, hvac));
        return;
    }
    // Button 3: back to normal operation, or heating/cooling switch-over.
    if (st.iconState != 0)
        send(QStringLiteral(",3,0,0.0"));
    else if (m_set.canManualHeatCoolChange)
        send(st.heatCoolState < 0 ? QStringLiteral(",6,1,0.0") : QStringLiteral(",6,-1,0.0"));
}

void TkavroRTCCell::Tick()
{
    // Redraws only when the panel actually closes, so ticks with the panel shut cost nothing.
    if (showfanpanel && kavro::cellClockMs() - lastManualSend > kFanPanelMs) {
        showfanpanel = false;
        UpdateRTC();
    }
}

// ---- design-one row -------------------------------------------------------------

TkavroRTCSmallCell::TkavroRTCSmallCell(QWidget *AOwner, TkavroPageComponent *pc)
    : TkavroBaseCell(AOwner, pc)
{
    rtcid = kavro::rtcNumber(pc);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("rtcBox"));
    // The box ignores the mouse, so taps on the values reach the row and open the popup through
    // SelectCell.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents);
    valLabel2 = new QLabel(m_box);
    valLabel2->setObjectName(QStringLiteral("valLabel2"));
    valLabel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valLabel = new QLabel(m_box);
    valLabel->setObjectName(QStringLiteral("valLabel"));
    valLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mainImage = new QLabel(m_box);
    mainImage->setObjectName(QStringLiteral("mainImage"));
    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    // Fonts and colours come from the design's value and small-text roles, with black as the
    // fallback colour.
    valLabel->setFont(kavro::makeFont(design.font(kavro::FontRole::Value)));
    valLabel2->setFont(kavro::makeFont(design.font(kavro::FontRole::Small)));
    const quint32 value = design.color(kavro::PaletteRole::ValueText);
    const quint32 secondary = design.color(kavro::PaletteRole::SecondaryText);
    setLabelColor(valLabel, value != 0 ? value : kBlack);
    setLabelColor(valLabel2, secondary != 0 ? secondary : kBlack);

    // Runs for the popup's sake; the row itself has nothing to do on it.
    ticktimer = new QTimer(this);
    ticktimer->setInterval(250);
    connect(ticktimer, &QTimer::timeout, this, [this] { Tick(); });
    ticktimer->start();

    if (pc)
        leftLabel()->setText(pc->Name());
    Setextra(pc ? pc->extra() : QString());
    if (pc && !pc->FSValue1.isEmpty())
        setRTCstatus(pc->FSValue1);
}

// Asks for the shared popup with false and, when one is returned, tells it to forget this row.
TkavroRTCSmallCell::~TkavroRTCSmallCell()
{
    if (TRTCPopupForm *popup = TRTCPopupForm::shared(false))
        popup->forgetCell(this);
}

QStringList TkavroRTCSmallCell::statusIdsOf(const TkavroPageComponent *pc)
{
    return rtcIdsOf(pc);
}

QStringList TkavroRTCSmallCell::statusIds() const
{
    return rtcIdsOf(pagecomponent());
}

void TkavroRTCSmallCell::Setextra(const QString &e)
{
    TkavroBaseCell::Setextra(e);
    // m_box is null while the base constructor calls Setextra, and the row is not built yet.
    if (!m_box)
        return;
    m_set = TRtcSettings::read(e);
    UpdateRTC();
}

void TkavroRTCSmallCell::layoutRTC()
{
    const double s = SF();
    auto d = [s](double v) { return int(v * s + 0.5); };
    // At scale 1 the box is 110 wide for text, plus 60 with an icon, and 56 high.
    const int icon = d(50);
    const int textW = d(110);
    const bool withIcon = !mainImage->isHidden();
    const int w = textW + (withIcon ? icon + d(10) : 0);
    const int h = std::max(icon, d(56));
    m_box->setFixedSize(w, h);
    // A second line is used only when the current-temperature text is not empty; valLabel then
    // takes the lower half, widened by 4 units.
    const bool two = !valLabel2->text().isEmpty();
    if (two) {
        valLabel2->setGeometry(0, 0, textW, h / 2 - d(2));
        valLabel->setGeometry(0, h / 2 - d(4), textW, h / 2 + d(4));
    } else {
        valLabel->setGeometry(0, 0, textW, h);
    }
    valLabel2->setVisible(two);
    mainImage->setGeometry(w - icon, (h - icon) / 2, icon, icon);
    // The box goes into the base's right-hand slot before the base layout runs, so the base places
    // it.
    setRightBox(m_box);
    TkavroBaseCell::doLayout(this);
}

// Only the base layout runs here; UpdateRTC already sizes the box through layoutRTC.
void TkavroRTCSmallCell::doLayout(QObject *Sender)
{
    TkavroBaseCell::doLayout(Sender);
}

void TkavroRTCSmallCell::resizeEvent(QResizeEvent *event)
{
    TkavroBaseCell::resizeEvent(event);
}

void TkavroRTCSmallCell::processStatusString(const QString &group, const QString &value,
                                             const QString &ttype)
{
    TkavroBaseCell::processStatusString(group, value, ttype);
    if (const std::optional<QString> text = takeStatus(pagecomponent(), group, value))
        setRTCstatus(*text);
}

void TkavroRTCSmallCell::setValue(const QString &id, const QString &eis, const QString &value,
                                  int tag)
{
    TkavroBaseCell::setValue(id, eis, value, tag);
    if (const std::optional<QString> text = takeStatus(pagecomponent(), id, value))
        setRTCstatus(*text);
}

void TkavroRTCSmallCell::RefreshValues()
{
    TkavroBaseCell::RefreshValues();
    const QString id = kavro::rtcStatusId(pagecomponent());
    if (!id.isEmpty())
        kavro::cellActions().getValueForGroup(id, this, 0);
}

void TkavroRTCSmallCell::setRTCstatus(const QString &s)
{
    m_state = kavro::readRtcStatusText(s, m_state);
    UpdateRTC();
    // The open popup of this row follows.
    TRTCPopupForm *popup = TRTCPopupForm::shared(false);
    // Only a popup opened for this row follows; the popup of another row is left as it is.
    if (popup && popup->parentCell() == this)
        popup->setRTCstatus(s);
}

void TkavroRTCSmallCell::UpdateRTC()
{
    const TRtcState &st = m_state;
    const QString unit = m_set.rowUnit();
    const bool special = st.iconState != 0;
    // In normal state the set point always shows; in a special state it shows only with
    // showTempSA.
    const bool withSet = !special || m_set.showTempSA;
    // The current temperature needs showCurrentTemp, and in a special state also showTempCA.
    const bool withCur = m_set.showCurrentTemp && (!special || m_set.showTempCA);
    const QChar dp = decimalPoint();
    valLabel->setText(withSet ? kavro::rtcTempsText(st, false, true, unit) : QString());
    // The unit follows only a real current temperature.
    valLabel2->setText(withCur ? kavro::rtcTemperatureText(st.currentTemp, dp) +
                                     (kavro::isRtcTemperature(st.currentTemp) ? unit : QString())
                               : QString());
    if (m_set.showMode) {
        QString name;
        // In HVAC mode the icon is that of the active HVAC button, and an unknown mode leaves it
        // empty and hidden.
        if (m_set.HVACcontrol) {
            const int b = kavro::rtcHvacButton(st.HVACcontrolMode);
            if (b > 0)
                name = QStringLiteral("hvac02%1").arg(b);
        } else {
            name = kavro::rtcDesignIcon(st.iconState, m_set.showEcoType);
        }
        m_mainImageName = name;
        const quint32 accent = kavro::TkavroDesign::instance().color(kavro::PaletteRole::Accent);
        // The icon is 50 design units, loaded at device pixels and tinted with the design's accent
        // colour.
        const QSize size(int(50 * SF() + 0.5), int(50 * SF() + 0.5));
        const qreal dpr = mainImage->devicePixelRatioF();
        mainImage->setPixmap(
            name.isEmpty()
                ? QPixmap()
                : kavro::iconPixmap(kavro::cellResourceImage(name, size * dpr), size, dpr, accent));
        mainImage->setVisible(!name.isEmpty());
    } else {
        m_mainImageName.clear();
        mainImage->hide();
    }
    layoutRTC();
}

void TkavroRTCSmallCell::SelectCell(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The base steps: held back after a scroll, vetoed by onClickCheck.
    if (doNotSelectCell || !baseSelectSteps())
        return;
    TkavroPageComponent *pc = pagecomponent();
    // Passing true gets the shared popup even when none exists yet, then opens it for this row.
    TRTCPopupForm *popup = TRTCPopupForm::shared(true);
    popup->openFor(this);
    // The last reported state shows at once.
    if (pc && !pc->FSValue1.isEmpty())
        popup->setRTCstatus(pc->FSValue1);
}

/*
 * Shows one shared popup for a thermostat row, with a dial for the set point, up to six mode
 * buttons, a heating/cooling picture and a fan panel. openFor binds the popup to a row cell, reads
 * that component's settings, lays the form out in FormShow and hands the ScrollBoxFix1 content to
 * the cell popup service. Dial drags, keys and mode buttons only record a pending choice, which
 * Tick sends once the user has paused, or which goes out at once when the popup closes or is
 * opened for another row. Status text from the device passes through setRTCstatus, which keeps any
 * pending choice on screen, and UpdateRTC then redraws everything from m_state and m_set.
 */
#include "rtc_popup.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "languages.h"
#include "page_component.h"
#include "shared_popup.h"
#include "plate_button.h"
#include "style_panel.h"
#include "text_util.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kFormWidth = 617;
constexpr int kPanelWidth = 497;
constexpr int kDial = 250;
constexpr int kDialTop = 64;
// Mode button size; the active button grows to kActiveButton and the pitch leaves a 40 px gap
// between neighbours.
constexpr int kButton = 80;
constexpr int kActiveButton = 100;
constexpr int kButtonPitch = kButton + 40;
// The ring lies within the dial's touch band (0.7 to 1.25 of the radius).
constexpr double kRingRadius = 0.86;

// The single popup instance; a QPointer turns null when the form is destroyed, so a later shared()
// call sees no form.
QPointer<TRTCPopupForm> &sharedPopup()
{
    static QPointer<TRTCPopupForm> popup;
    return popup;
}

// Once per program run the first showing is redone at once, so that the
// window host lays out a content it has never shown with its final size.
bool g_shownBefore = false;

// A colour of 0 counts as unset, so the given fallback is used instead.
quint32 orFallback(quint32 c, quint32 fallback)
{
    return c != 0 ? c : fallback;
}

// The locale's decimal separator, or '.' when the locale gives an empty string.
QChar decimalPoint()
{
    const QString p = QLocale().decimalPoint();
    return p.isEmpty() ? QLatin1Char('.') : p.at(0);
}

// The dial: the full 240° ring, the part up to the set point filled, and the
// knob turned to it.
class TRtcDialPanel : public QWidget
{
public:
    explicit TRtcDialPanel(QWidget *parent) : QWidget(parent) {}

    // Repaints only when the fraction really changes, so repeated status updates with the same set
    // point cost no redraw.
    void setFraction(double r)
    {
        if (r == m_fraction)
            return;
        m_fraction = r;
        update();
    }
    void setKnob(const QString &name)
    {
        m_knob = name;
        update();
    }
    void setColors(quint32 track, quint32 fill)
    {
        m_track = track;
        m_fill = fill;
        update();
    }

protected:
    // All geometry scales with the panel's half width c; for the 250 px dial, c is 125 and the
    // ring radius is 107.5.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double c = width() / 2.0;
        const double radius = c * kRingRadius;
        const QRectF ring(c - radius, c - radius, 2 * radius, 2 * radius);
        // Screen angles run clockwise from three o'clock; Qt's the other way.
        auto arc = [&](double from, double sweep, quint32 color, double penWidth) {
            if (sweep <= 0)
                return;
            QPen pen(QColor::fromRgba(color), penWidth, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            // Qt measures angles in sixteenths of a degree and counts them counterclockwise, hence
            // the factor of 16 and the negated angles.
            p.drawArc(ring, int(-from * 16), int(-sweep * 16));
        };
        const double r = m_fraction;
        // All three arcs start at 150° (lower left) and sweep clockwise over the top; with r =
        // 0.25, the fill covers 60° and the thick track the remaining 180°.
        arc(150, 240, m_track, c * 0.06);                    // ring 1: the whole range
        arc(150 + 240 * r, 240 - 240 * r, m_track, c * 0.1); // ring 2: above the set point
        arc(150, 240 * r, m_fill, c * 0.1);                  // ring 3: up to the set point
        // The knob: its picture turned by the set point.
        const QImage knob = kavro::cellResourceImage(m_knob, size() * devicePixelRatioF());
        p.translate(c, c);
        // The knob sits at the top (270°) before turning, so r = 0 turns it by -120° to 150° and r
        // = 1 turns it by +120° to 30°, matching both ends of the ring.
        p.rotate(240 * r - 120);
        // The knob's half size: 20 px on a 250 px dial. Without a knob picture, a filled circle in
        // the fill colour takes its place.
        const double k = c * 0.16;
        if (!knob.isNull()) {
            p.drawImage(QRectF(-k, -radius - k, 2 * k, 2 * k), knob);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(m_fill));
            p.drawEllipse(QPointF(0, -radius), k, k);
        }
    }

private:
    double m_fraction = 0;
    QString m_knob;
    quint32 m_track = 0x40808080;
    quint32 m_fill = 0xFFE67E22;
};

// Loads the picture at device pixel size so it stays sharp on high-density screens; the tint is
// passed on to iconPixmap.
void setLabelPicture(QLabel *label, const QString &name, quint32 tint)
{
    const qreal dpr = label->devicePixelRatioF();
    const QImage img = kavro::cellResourceImage(name, label->size() * dpr);
    label->setPixmap(kavro::iconPixmap(img, label->size(), dpr, tint));
}

} // namespace

// Delegates to the shared cell-popup helper, which works on the single QPointer held by
// sharedPopup.
TRTCPopupForm *TRTCPopupForm::shared(bool create)
{
    return kavro::sharedCellPopup(sharedPopup(), create);
}

TRTCPopupForm::TRTCPopupForm(QWidget *parent) : QWidget(parent)
{
    hide();
    resize(640, 522);
    // ScrollBoxFix1 is the content that gets handed to the window host; its event filter watches
    // for the host giving it back.
    ScrollBoxFix1 = new QWidget(this);
    ScrollBoxFix1->setObjectName(QStringLiteral("ScrollBoxFix1"));
    ScrollBoxFix1->installEventFilter(this);
    MainPanel = new TkavroStylePanel(ScrollBoxFix1);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));

    TitleLabel = new QLabel(MainPanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setTextFormat(Qt::PlainText);
    TitleLabel->setAlignment(Qt::AlignCenter);
    TitleLabel->setGeometry(0, 15, kPanelWidth, 30);

    CirclePanel = new TRtcDialPanel(MainPanel);
    CirclePanel->setObjectName(QStringLiteral("CirclePanel"));
    CirclePanel->setGeometry((kPanelWidth - kDial) / 2, kDialTop, kDial, kDial);
    CirclePanel->installEventFilter(this);
    // Makes the dial reachable by keyboard and by accessibility tools; its name reads the current
    // set point with one decimal.
    TkavroKeyControl dialKey;
    dialKey.name = [this] {
        return QStringLiteral("Set point %1").arg(QLocale().toString(m_state.setPoint, 'f', 1));
    };
    dialKey.role = QAccessible::Dial;
    kavro::makeKeyboardControl(CirclePanel, std::move(dialKey));
    TempLabel1 = new QLabel(CirclePanel);
    TempLabel1->setObjectName(QStringLiteral("TempLabel1"));
    TempLabel1->setAlignment(Qt::AlignCenter);
    TempLabel1->setGeometry(0, 62, kDial, 50);
    TempLabel2 = new QLabel(CirclePanel);
    TempLabel2->setObjectName(QStringLiteral("TempLabel2"));
    TempLabel2->setAlignment(Qt::AlignCenter);
    TempLabel2->setGeometry(0, 102, kDial, 50);
    // The temperature texts let touches through, so a drag that starts on them still moves the
    // dial.
    for (QLabel *l : {TempLabel1, TempLabel2})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    HeatCoolImage = new QLabel(CirclePanel);
    HeatCoolImage->setObjectName(QStringLiteral("HeatCoolImage"));
    HeatCoolImage->setGeometry((kDial - 40) / 2, 170, 40, 30);
    HeatCoolImage->installEventFilter(this);
    StateIcon = new QLabel(CirclePanel);
    StateIcon->setObjectName(QStringLiteral("StateIcon"));
    StateIcon->setGeometry((kDial - kButton) / 2, 160, kButton, kButton);
    StateIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    ButtonsPanel = new QWidget(MainPanel);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    // Builds six buttons once and reuses them for every thermostat; their visibility, pictures and
    // positions are set later in UpdateRTC.
    for (int i = 0; i < 6; ++i) {
        auto *b = new TkavroRtcButton(ButtonsPanel);
        b->setObjectName(QStringLiteral("Button%1Panel").arg(i + 1));
        b->setAccessibleName(QStringLiteral("Mode %1").arg(i + 1));
        b->setPictureMargin(16);
        auto *shadow = new QGraphicsDropShadowEffect(b);
        shadow->setObjectName(QStringLiteral("Button%1SH").arg(i + 1));
        shadow->setOffset(1 / std::sqrt(2.0), 1 / std::sqrt(2.0)); // distance 1, at 45°
        shadow->setBlurRadius(0.3 * 20);
        shadow->setColor(QColor(0, 0, 0, int(0.4 * 255)));
        // The shadow starts off; layoutModeButtons turns it on only for the active button.
        shadow->setEnabled(false);
        b->setGraphicsEffect(shadow);
        // Button index i (0-5) maps to mode 1-6.
        connect(b, &TkavroRtcButton::clicked, this, [this, i] { setRTCtoMode(i + 1); });
        m_buttons[i] = b;
    }

    FanPanel = new QWidget(MainPanel);
    FanPanel->setObjectName(QStringLiteral("FanPanel"));
    FanPanel->resize(317, 120);
    FanButton1 = new TkavroPlateButton(FanPanel);
    FanButton1->setObjectName(QStringLiteral("FanButton1"));
    FanButton1->setGeometry(0, 20, kButton, kButton);
    FanButton2 = new TkavroPlateButton(FanPanel);
    FanButton2->setObjectName(QStringLiteral("FanButton2"));
    FanButton2->setGeometry(317 - kButton, 20, kButton, kButton);
    FanLabel = new QLabel(FanPanel);
    FanLabel->setObjectName(QStringLiteral("FanLabel"));
    FanLabel->setAlignment(Qt::AlignCenter);
    FanLabel->setGeometry(kButton + 10, 20, 317 - 2 * kButton - 20, kButton);
    // Fan button 1 steps the fan speed down and button 2 steps it up; both fire on release.
    connect(FanButton1, &TkavroPlateButton::released, this, [this] { FanButton1FGClick(); });
    connect(FanButton2, &TkavroPlateButton::released, this, [this] { FanButton2FGClick(); });

    // Created stopped; it is started by FormShow and openFor, and stopped on close.
    ticktimer = new QTimer(this);
    ticktimer->setInterval(kTickMs);
    connect(ticktimer, &QTimer::timeout, this, [this] { Tick(); });
}

TkavroRtcButton *TRTCPopupForm::modeButton(int i) const
{
    // Takes 1-based numbers; anything outside 1-6 gives nullptr.
    return i >= 1 && i <= 6 ? m_buttons[i - 1] : nullptr;
}

bool TRTCPopupForm::designOne() const
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
}

// A null component leaves an empty title and the default settings that read() gives for empty
// text.
void TRTCPopupForm::setPC(TkavroPageComponent *component)
{
    pc = component;
    TitleLabel->setText(component ? component->Name() : QString());
    m_rtcid = kavro::rtcNumber(component);
    m_set = TRtcSettings::read(component ? component->extra() : QString());
    // Another thermostat: nothing of the last one's state stays.
    m_state = TRtcState();
    // Marks the device's set point as unknown until the first status arrives.
    m_oldSetPoint = TRtcState::kMissingTemp;
    ButtonsPanel->setVisible(m_set.showMode);
}

void TRTCPopupForm::openFor(TkavroBaseCell *cell)
{
    if (!cell)
        return;
    // A choice still waiting for the row shown before goes out now.
    sendPending();
    // Must come after sendPending, because setPC replaces m_rtcid and m_state, which the pending
    // commands still need for the previous thermostat.
    setPC(cell->pagecomponent());
    m_parentCell = cell;
    FormShow();
    const TkavroCellPopupService &service = kavro::cellPopupService();
    if (!service.show)
        return;
    service.show(ScrollBoxFix1);
    // Only on the very first opening in a run is the popup shown, closed and shown again.
    if (!g_shownBefore) {
        g_shownBefore = true;
        if (service.close)
            service.close(ScrollBoxFix1);
        service.show(ScrollBoxFix1);
    }
    m_shown = true;
    ticktimer->start();
    // Further repaints and a geometry update follow in InitDelayed, 250 ms after opening.
    QTimer::singleShot(250, this, [this] { InitDelayed(); });
}

// Pending choices go out first, while the state still belongs to this thermostat; the host is
// asked to close only if the popup is shown.
void TRTCPopupForm::closePopup()
{
    sendPending();
    const bool wasShown = m_shown;
    m_shown = false;
    ticktimer->stop();
    if (wasShown && kavro::cellPopupService().close)
        kavro::cellPopupService().close(ScrollBoxFix1);
}

// Reacts only when the given cell is the row this popup belongs to.
void TRTCPopupForm::forgetCell(const QObject *cell)
{
    if (!cell || m_parentCell != cell)
        return;
    closePopup();
    m_parentCell = nullptr;
}

bool TRTCPopupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ScrollBoxFix1) {
        // The window host gives the content back to the popup when it
        // closes it (a tap beside it, the back key): what was chosen goes out.
        if (event->type() == QEvent::ParentChange && ScrollBoxFix1->parentWidget() == this &&
            m_shown) {
            // Clearing m_shown here keeps a later closePopup from asking the host to close the
            // popup a second time.
            m_shown = false;
            ticktimer->stop();
            sendPending();
        }
        return false;
    }
    // Every mouse event on the dial is consumed; only a left-button press starts a drag, and moves
    // count only while the drag lasts.
    if (watched == CirclePanel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                TempPanelMouseDown = true;
                Panel2MouseXY(me->position().x(), me->position().y());
            }
            return true;
        }
        case QEvent::MouseMove: {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (TempPanelMouseDown)
                Panel2MouseXY(me->position().x(), me->position().y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto *me = static_cast<QMouseEvent *>(event);
            if (TempPanelMouseDown)
                Panel2MouseXY(me->position().x(), me->position().y());
            TempPanelMouseDown = false;
            return true;
        }
        // Leaving the dial ends the drag, so coming back with the button still held does not move
        // the set point.
        case QEvent::Leave:
            TempPanelMouseDown = false;
            return false;
        case QEvent::KeyPress: {
            // By key: the arrows move the set point half a degree, Page Up
            // and Page Down two degrees.
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Steps are counted in half degrees; keys other than these four pass through.
            const int steps = key == Qt::Key_Up || key == Qt::Key_Right ? 1
                              : key == Qt::Key_Down || key == Qt::Key_Left ? -1
                              : key == Qt::Key_PageUp                      ? 4
                              : key == Qt::Key_PageDown                    ? -4
                                                                           : 0;
            if (steps == 0)
                return false;
            stepSetPoint(steps);
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == HeatCoolImage && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            HeatCoolImageClick();
        return true;
    }
    // The press is taken here too, so the touch stays with the picture and does not start a dial
    // drag beneath it; only the release acts.
    if (watched == HeatCoolImage && event->type() == QEvent::MouseButtonPress)
        return true;
    return QWidget::eventFilter(watched, event);
}

// Runs on every opening: it sizes the form, picks the style and colours, and clears every pending
// choice before the first UpdateRTC.
void TRTCPopupForm::FormShow()
{
    const bool fan = m_set.showFanIcon;
    // With the fan panel and the mode row, the height is 635; with the fan but no mode row, it is
    // 515, and MainPanel gets h - 30 starting at y 15.
    int h = fan ? 635 : 505;
    if (!m_set.showMode)
        h -= 120;
    ScrollBoxFix1->setFixedSize(kFormWidth, h);
    ScrollBoxFix1->setProperty("popupPreferredSize", QSize(kFormWidth, h));
    MainPanel->setGeometry((kFormWidth - kPanelWidth) / 2, 15, kPanelWidth, h - 30);
    // The mode row starts 10 px below the dial, at y 324; the fan panel follows it, or takes its
    // place when mode buttons are hidden.
    const int buttonsY = kDialTop + kDial + 10;
    ButtonsPanel->setGeometry((kPanelWidth - 477) / 2, buttonsY, 477, 120);
    FanPanel->move((kPanelWidth - FanPanel->width()) / 2,
                   m_set.showMode ? buttonsY + 120 : buttonsY);

    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    const int scheme = design.colorScheme();
    // Colour schemes 4 to 6 count as dark and get the dark knob picture.
    const bool dark = scheme >= 4 && scheme <= 6;
    QString style = QStringLiteral("panelpopupbgstyled1");
    // Scheme 4 appends "dm" to the style name, and schemes 5 and 6 append "dm5" or "dm6"; outside
    // design one, a fixed panel style is used.
    if (scheme == 4)
        style += QStringLiteral("dm");
    else if (scheme == 5 || scheme == 6)
        style += QStringLiteral("dm%1").arg(scheme);
    MainPanel->setStyleLookup(designOne() ? style : QStringLiteral("panelstylebg"));
    const quint32 panelText = kavro::styleColors(MainPanel->styleLookup()).foreground;
    auto *dial = static_cast<TRtcDialPanel *>(CirclePanel);
    dial->setKnob(dark ? QStringLiteral("rtcdesign01-r4dm") : QStringLiteral("rtcdesign01-r4"));
    dial->setColors(orFallback(design.color(kavro::PaletteRole::DisabledControl), 0x40808080),
                    orFallback(design.color(kavro::PaletteRole::Accent), 0xFFE67E22));

    // Nothing chosen yet.
    m_modePending = false;
    m_setPointPending = false;
    m_setToMode = -1;
    m_setToSetPoint = kNoSetPoint;
    ignoreNextStatus = false;
    TempPanelMouseDown = false;
    // UpdateRTC shows again only the buttons that the settings ask for.
    for (TkavroRtcButton *b : m_buttons)
        b->hide();

    // Label colours fall back to the panel style's text colour, and to opaque white when that is
    // unset as well.
    const quint32 fallback = orFallback(panelText, 0xFFFFFFFF);
    TitleLabel->setFont(kavro::makeFont(design.font(kavro::FontRole::Title)));
    kavro::setTextColor(TitleLabel,
                        orFallback(design.color(kavro::PaletteRole::HeaderText), fallback));
    TempLabel1->setFont(kavro::makeFont(design.font(kavro::FontRole::Value)));
    kavro::setTextColor(TempLabel1,
                        orFallback(design.color(kavro::PaletteRole::ValueText), fallback));
    TempLabel2->setFont(kavro::makeFont(design.font(kavro::FontRole::LargeValue)));
    kavro::setTextColor(TempLabel2,
                        orFallback(design.color(kavro::PaletteRole::InfoText), fallback));
    FanLabel->setFont(kavro::makeFont(design.font(kavro::FontRole::Value)));
    kavro::setTextColor(FanLabel, orFallback(design.color(kavro::PaletteRole::InfoText), fallback));
    for (TkavroPlateButton *b : {FanButton1, FanButton2}) {
        b->useRoundButtonLook(1);
        b->setCornerRadius(8);
        b->setImageMargin(18);
    }
    FanButton1->setImage(kavro::cellResourceImage(QStringLiteral("rtc036d1"), {96, 96}));
    FanButton2->setImage(kavro::cellResourceImage(QStringLiteral("rtc035d1"), {96, 96}));
    ticktimer->start();
    UpdateRTC();
}

void TRTCPopupForm::UpdateFormPosition()
{
    // The window host centres the content over the main window; a popup
    // shown on its own is centred on its parent.
    if (QWidget *p = parentWidget())
        move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

// Nudges the content to repaint now and again at 400 ms, with a geometry update at 200 ms in
// between.
void TRTCPopupForm::InitDelayed()
{
    ScrollBoxFix1->update();
    QTimer::singleShot(200, this, [this] { ScrollBoxFix1->updateGeometry(); });
    QTimer::singleShot(400, this, [this] { ScrollBoxFix1->update(); });
}

// Refreshes go through the parent row; without one, nothing happens.
void TRTCPopupForm::RefreshValues()
{
    if (m_parentCell)
        m_parentCell->RefreshValues();
}

void TRTCPopupForm::UserActive()
{
    if (m_parentCell)
        m_parentCell->userActive();
}

// Runs whenever the device reports a thermostat status for this popup.
void TRTCPopupForm::setRTCstatus(const QString &s)
{
    // After a mode button is picked, the next status is dropped whole, so the shown mode does not
    // flip back before the command has gone out.
    if (ignoreNextStatus) {
        ignoreNextStatus = false;
        return;
    }
    // The device's set point is what the steps start from; what the user
    // chose shows until it is sent.
    TRtcState base = m_state;
    base.setPoint = m_oldSetPoint;
    // The text is read over the last known state, with the device's own set point as its base
    // rather than the one the user is dragging.
    TRtcState next = kavro::readRtcStatusText(s, base);
    m_oldSetPoint = next.setPoint;
    if (m_setPointPending)
        next.setPoint = m_setToSetPoint;
    if (m_modePending) {
        next.iconState = m_state.iconState;
        next.HVACcontrolMode = m_state.HVACcontrolMode;
    }
    m_state = next;
    UpdateRTC();
}

// For example, with range 10-30 and set point 21, the fraction is 0.55; an unknown set point
// leaves the knob at the start of the ring.
double TRTCPopupForm::dialFraction() const
{
    if (!kavro::isRtcTemperature(m_state.setPoint))
        return 0;
    const kavro::TRtcRange r = m_set.range;
    return std::clamp((m_state.setPoint - r.min) / (r.max - r.min), 0.0, 1.0);
}

// Uses the same angle scheme as the painter: f = 0 gives -210° (the 150° start) and f = 0.5 gives
// -90°, straight up.
QPoint TRTCPopupForm::dialPointFor(double setPoint) const
{
    const kavro::TRtcRange r = m_set.range;
    const double f = std::clamp((setPoint - r.min) / (r.max - r.min), 0.0, 1.0);
    const double a = (240 * f - 210) * std::numbers::pi / 180;
    const double c = CirclePanel->width() / 2.0;
    const double radius = c * kRingRadius;
    return QPoint(int(std::lround(c + radius * std::cos(a))),
                  int(std::lround(c + radius * std::sin(a))));
}

// Turns a touch on the dial into a set point.
void TRTCPopupForm::Panel2MouseXY(double X, double Y)
{
    if (!m_state.canOperate)
        return;
    const double c = CirclePanel->width() / 2.0;
    const double dx = X - c;
    const double dy = Y - c;
    const double d = std::hypot(dx, dy);
    // For c = 125, only touches between 87.5 px and 156.25 px from the centre count, a band around
    // the 107.5 px ring.
    if (d <= 0.7 * c || d >= 1.25 * c)
        return;
    double a;
    if (dx == 0)
        a = dy < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
    else
        a = std::atan(dy / dx) + (dx < 0 ? std::numbers::pi : 0);
    // atan with the quadrant fix gives angles from -π/2 to 3π/2; angles past 2 rad wrap to
    // negative values, so the ring runs through one continuous range.
    if (a > 2)
        a -= 2 * std::numbers::pi;
    // The constants are 210° and 240° in radians, so f runs from 0 at the ring's start to 1 at its
    // end; a touch straight above the centre (a = -π/2) gives 0.5, and the bottom gap falls
    // outside 0-1.
    const double f = (a + 3.6651914) / 4.188790202140808;
    if (f < 0 || f > 1)
        return;
    takeSetPoint(kavro::rtcDialSetPoint(f, m_set.range));
}

// For example, with range 10-30 and set point 21, Page Up adds 2 degrees, so 23 is passed on as f
// = 0.65 and turned back into a set point.
void TRTCPopupForm::stepSetPoint(int halfDegrees)
{
    if (!m_state.canOperate)
        return;
    const kavro::TRtcRange r = kavro::rtcRange(m_set.range.min, m_set.range.max);
    if (!(r.max > r.min))
        return;
    const double f = (m_state.setPoint + 0.5 * halfDegrees - r.min) / (r.max - r.min);
    takeSetPoint(kavro::rtcDialSetPoint(f, m_set.range));
}

// Every new value restarts the send delay, so while the user drags, nothing goes out until the set
// point has rested for kSendDelayMs.
void TRTCPopupForm::takeSetPoint(double v)
{
    m_state.setPoint = v;
    m_setToSetPoint = v;
    m_setPointPending = true;
    sendSetPointAt = kavro::cellClockMs();
    UserActive();
    UpdateRTC();
}

// Called every kTickMs while the popup is open, and sends each pending choice once its delay has
// passed.
void TRTCPopupForm::Tick()
{
    const qint64 now = kavro::cellClockMs();
    if (m_modePending && now - sendModeAfter > kSendDelayMs)
        sendMode();
    if (m_setPointPending && now - sendSetPointAt > kSendDelayMs)
        sendSetPoint();
}

// Skips empty suffixes, such as a mode button without a command, and does nothing while the
// thermostat can't be operated.
void TRTCPopupForm::send(const QString &suffix)
{
    if (suffix.isEmpty() || !m_state.canOperate)
        return;
    kavro::cellActions().setValueForGroup(kavro::rtcCommandGroup(m_rtcid, suffix), QString(),
                                          QStringLiteral("x"), this);
}

// Each delay is a separate single shot tied to this form, so it is dropped if the form is
// destroyed first.
void TRTCPopupForm::refreshLater(std::initializer_list<int> delays)
{
    for (int ms : delays)
        QTimer::singleShot(ms, this, [this] { RefreshValues(); });
}

// The flag and the mode are cleared before sending, so calling this twice sends the mode only
// once; -1 means no mode was chosen.
void TRTCPopupForm::sendMode()
{
    if (!m_modePending)
        return;
    m_modePending = false;
    const int mode = m_setToMode;
    m_setToMode = -1;
    if (mode == -1 || !m_state.canOperate)
        return;
    send(kavro::rtcModeSuffix(mode, m_set.HVACcontrol));
    refreshLater({500});
}

void TRTCPopupForm::sendSetPoint()
{
    if (!m_setPointPending)
        return;
    m_setPointPending = false;
    if (!m_state.canOperate)
        return;
    // The change goes out as single-step commands; for example, if the helper returns three steps
    // up with a step size of 0.5 from 21, three ",4,1,0.0" commands are sent and the base becomes
    // 22.5.
    const kavro::TRtcSteps steps =
        kavro::rtcSetPointSteps(m_oldSetPoint, m_setToSetPoint, m_set.stepSize, m_set.range);
    if (steps.count == 0)
        return;
    const QString suffix =
        steps.direction < 0 ? QStringLiteral(",4,-1,0.0") : QStringLiteral(",4,1,0.0");
    for (int i = 0; i < steps.count; ++i)
        send(suffix);
    // Until the device reports, further steps start where these end.
    m_oldSetPoint = std::clamp(m_oldSetPoint, m_set.range.min, m_set.range.max) +
                    steps.direction * steps.count * m_set.stepSize;
    refreshLater({100, 500});
}

// Mode goes first, then the set point; each does nothing when nothing is pending.
void TRTCPopupForm::sendPending()
{
    sendMode();
    sendSetPoint();
}

// Picking a mode drops any pending set point and shows the device's set point again, if it is
// known.
void TRTCPopupForm::setRTCtoMode(int m)
{
    if (!m_state.canOperate || m < 1 || m > 6)
        return;
    UserActive();
    m_setPointPending = false;
    if (kavro::isRtcTemperature(m_oldSetPoint))
        m_state.setPoint = m_oldSetPoint;
    // Starts the send delay; another pick before it ends replaces m_setToMode, so only the last
    // pick goes out.
    sendModeAfter = kavro::cellClockMs();
    m_setToMode = m;
    m_modePending = true;
    if (m_set.HVACcontrol) {
        m_state.HVACcontrolMode = kavro::rtcHvacModeOfButton(m);
        if (m == 1)
            m_state.iconState = 2;
    } else {
        // In the ordinary buttons, the icon state that button 1-6 leads to, shown until the device
        // reports; for example, button 2 shows state 5.
        static const int states[] = {2, 5, 0, 6, 3, 0};
        m_state.iconState = states[m - 1];
    }
    ignoreNextStatus = true;
    UpdateRTC();
}

// Only with manual heat/cool change enabled; a negative state sends +1, any other state sends -1.
void TRTCPopupForm::HeatCoolImageClick()
{
    if (!m_state.canOperate || !m_set.canManualHeatCoolChange)
        return;
    UserActive();
    send(m_state.heatCoolState < 0 ? QStringLiteral(",6,1,0.0") : QStringLiteral(",6,-1,0.0"));
    refreshLater({100, 500});
}

void TRTCPopupForm::FanButton1FGClick()
{
    if (!m_state.canOperate)
        return;
    UserActive();
    send(QStringLiteral(",7,-1,0.0"));
    refreshLater({100, 500});
}

void TRTCPopupForm::FanButton2FGClick()
{
    if (!m_state.canOperate)
        return;
    UserActive();
    send(QStringLiteral(",7,1,0.0"));
    refreshLater({100, 500});
}

// Places the visible buttons side by side, 120 px apart.
void TRTCPopupForm::layoutModeButtons()
{
    QList<int> shown;
    for (int i = 1; i <= 6; ++i)
        if (!m_buttons[i - 1]->isHidden())
            shown << i;
    const int n = int(shown.size());
    const int mid = ButtonsPanel->width() / 2;
    // The active button sits in the middle; without one the row is centred.
    const qsizetype at = shown.indexOf(m_activeButton);
    // With four buttons and none active, the offset is 238 - 220 = 18, so the buttons span 18-458;
    // if the second is active, the offset is 78, which puts its centre at 238.
    const int offset =
        at >= 0 ? mid - (int(at) * kButtonPitch + kButton / 2) : mid - (n * kButtonPitch - 40) / 2;
    for (int j = 0; j < n; ++j) {
        TkavroRtcButton *b = m_buttons[shown[j] - 1];
        const int x = offset + j * kButtonPitch;
        const bool active = shown[j] == m_activeButton;
        // The active button grows by 20 px around the same centre; at y 0 instead of 10, its
        // centre stays on the same line as the others.
        if (active)
            b->setGeometry(x - (kActiveButton - kButton) / 2, 0, kActiveButton, kActiveButton);
        else
            b->setGeometry(x, 10, kButton, kButton);
        b->graphicsEffect()->setEnabled(active);
    }
}

// Redraws the whole form from m_state and m_set; called after every status and every user choice.
void TRTCPopupForm::UpdateRTC()
{
    const TRtcState &st = m_state;
    const QChar dp = decimalPoint();
    const QString unit = m_set.popupUnit();
    auto temp = [&](double t) {
        return kavro::rtcTemperatureText(t, dp) + (kavro::isRtcTemperature(t) ? unit : QString());
    };
    TempLabel1->setVisible(m_set.showCurrentTemp);
    TempLabel1->setText(m_set.showCurrentTemp ? temp(st.currentTemp) : QString());
    TempLabel2->setText(temp(st.setPoint));

    const bool operable = st.canOperate;
    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    const quint32 accent = design.color(kavro::PaletteRole::Accent);
    // Icon states 0 and 4 count as comfort: only then are the heating/cooling picture and the fan
    // panel shown, and otherwise the state icon takes their place.
    const bool comfort = st.iconState == 0 || st.iconState == 4;

    // A heating/cooling state of -2 gets its own picture, any other negative state shares one, 2
    // has its own, and every other value uses the last.
    if (st.heatCoolState == -2)
        m_heatCoolPicture = QStringLiteral("rtc030d1");
    else if (st.heatCoolState < 0)
        m_heatCoolPicture = QStringLiteral("rtc031d1");
    else if (st.heatCoolState == 2)
        m_heatCoolPicture = QStringLiteral("rtc032d1");
    else
        m_heatCoolPicture = QStringLiteral("rtc033d1");
    setLabelPicture(HeatCoolImage, m_heatCoolPicture, operable ? 0 : kDimTint);
    HeatCoolImage->setVisible(comfort && m_set.showHeatCoolState);
    m_stateIconPicture =
        comfort ? QString() : kavro::rtcDesignIcon(st.iconState, m_set.showEcoType);
    if (!comfort)
        setLabelPicture(StateIcon, m_stateIconPicture, operable ? accent : kDimTint);
    StateIcon->setVisible(!comfort);

    FanPanel->setVisible(m_set.showFanIcon && m_set.fanApplies(st.heatCoolState) && comfort);
    QString setFan;
    // The fan text shows the current speed and then the set one, for example "2 / 3", or the
    // translated AUTO text in place of the set speed in automatic mode; values outside 0-100 show
    // as "-".
    if (st.setFanSpeed == TRtcState::kAutoFan)
        setFan = kavro::translate(QStringLiteral("AUTO"));
    else if (st.setFanSpeed < 0 || st.setFanSpeed > 100)
        setFan = QStringLiteral("-");
    else
        setFan = QString::number(st.setFanSpeed);
    FanLabel->setText(
        (st.currentFanSpeed < 0 ? QStringLiteral("-") : QString::number(st.currentFanSpeed)) +
        QStringLiteral(" / ") + setFan);
    FanButton1->setEnabled(operable);
    FanButton2->setEnabled(operable);

    // The mode buttons.
    const bool hvac = m_set.HVACcontrol;
    m_activeButton =
        hvac ? kavro::rtcHvacButton(st.HVACcontrolMode) : kavro::rtcActiveModeButton(st.iconState);
    const quint32 plate = design.color(kavro::PaletteRole::RoundButton);
    const quint32 platePressed = design.color(kavro::PaletteRole::RoundButtonPressed);
    const quint32 icon = design.color(kavro::PaletteRole::RoundButtonIcon);
    const quint32 iconPressed = design.color(kavro::PaletteRole::RoundButtonIconPressed);
    for (int i = 1; i <= 6; ++i) {
        TkavroRtcButton *b = m_buttons[i - 1];
        const kavro::TRtcModeButton mode = kavro::rtcModeButton(m_set, i, true);
        const bool show = mode.show;
        const QString &pic = mode.picture;
        // A button looks pressed only while the thermostat can be operated; otherwise every
        // picture gets the dim tint.
        const bool active = operable && i == m_activeButton;
        b->setPlate(active ? platePressed : plate, 8);
        b->setPicture(pic, !operable ? kDimTint : (active ? iconPressed : icon));
        b->setVisible(show);
    }
    ButtonsPanel->setVisible(m_set.showMode);
    layoutModeButtons();

    // Comes last so the dial reflects the set point chosen above, including one still pending.
    static_cast<TRtcDialPanel *>(CirclePanel)->setFraction(dialFraction());
}

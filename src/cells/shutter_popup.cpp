/*
 * Drives the popup that moves a shutter and turns its slats. `TJalzDial` draws a 100-degree ring
 * with a thumb and three slat pictures, and hands its presses, moves, releases and key steps to
 * callbacks. `TJalzPopupForm` is made once and shared by every switch cell. `install` registers it
 * with the cells: opening sets the component, IDs and owning cell in turn, and later values reach
 * the popup only from that cell. A slider release sends the position. A press on the ring starts a
 * tilt drag that is sent when the finger is lifted or slides off the ring, and a key step is sent
 * at once.
 */
#include "shutter_popup.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "keyboard_access.h"
#include "page_component.h"
#include "shared_popup.h"
#include "style_panel.h"
#include "track_bar.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Geometry of the popup, in the units of its panel.
constexpr int kPanelX = 16;
constexpr int kPanelY = 32;
constexpr int kDialPos = 95;     // the touch area at 95,95 of the panel
constexpr int kSliderThick = 40; // across the slider
// The slider's centre when the dial is shown, keeping it at the panel's left side.
constexpr int kSliderLeftCentre = -16 + TJalzPopupForm::kSliderLength / 2;
constexpr int kTitleTop = 15;
constexpr int kTitleHeight = 30;
constexpr QSize kPercentSize{100, 42};
// The ring that takes the angle: radius and angle limits of a point.
constexpr double kRingInner = 150;
constexpr double kRingOuter = 180;
// A touch counts up to 54 degrees either side, a little past the drawn arc's 50. `takeAngle` then
// clamps it to ±50, so the ends are easy to reach.
constexpr double kRingAngle = 54;
constexpr double kArcHalf = 50; // the arc spans -50 ... 50 degrees
// Panel1 (350 x 350 at 105,105 of the panel) turns the thumb at its right edge.
constexpr double kThumbRadius = 13;
// The thumb sits at 165, the middle of the 150–180 ring that accepts touches.
constexpr double kThumbDistance = 165;
// The three slat pictures, 100 x 50, in the touch area's coordinates.
constexpr QRectF kSlatBoxes[] = {{125, 105, 100, 50}, {125, 140, 100, 50}, {125, 175, 100, 50}};

// The `QPointer` clears itself when the popup is deleted, and `sharedCellPopup` then builds a new
// one on the next `shared()` call.
QPointer<TJalzPopupForm> &sharedPopup()
{
    static QPointer<TJalzPopupForm> popup;
    return popup;
}

QColor argb(kavro::TAlphaColor c)
{
    return QColor::fromRgba(c);
}

// Appends the scheme as two digits to the prefix, for example scheme 4 gives "04". A scheme
// outside 1–6 falls back to "01".
QString schemeStyle(const char *prefix, int scheme)
{
    return QStringLiteral("%1%2")
        .arg(QLatin1String(prefix))
        .arg(scheme >= 1 && scheme <= 6 ? scheme : 1, 2, 10, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------------------

TJalzDial::TJalzDial(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel2"));
    // Only the arcs, thumb and slats are painted, so the panel behind shows through the rest.
    setAttribute(Qt::WA_TranslucentBackground);
    resize(kSide, kSide);
}

void TJalzDial::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The arrows give one step of a tenth. Home and End give the `kSlatsToEnd` marker, which
    // `onStep` turns into the end of the ring.
    const int step = key == Qt::Key_Up || key == Qt::Key_Right   ? 1
                     : key == Qt::Key_Down || key == Qt::Key_Left ? -1
                     : key == Qt::Key_End                         ? kSlatsToEnd
                     : key == Qt::Key_Home                        ? -kSlatsToEnd
                                                                  : 0;
    // Other keys, or a dial with no step handler, go to the base class so the parent can still see
    // them.
    if (step == 0 || !onStep) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    onStep(step);
}

void TJalzDial::setSweep(int p)
{
    p = std::clamp(p, 0, 100);
    // An unchanged sweep skips the repaint.
    if (p == m_sweep)
        return;
    m_sweep = p;
    update();
}

void TJalzDial::setColors(const QColor &arc1, const QColor &arc2, const QColor &slat,
                          bool designThumb)
{
    m_arc1 = arc1;
    m_arc2 = arc2;
    m_slat = slat;
    m_designThumb = designThumb;
    update();
}

void TJalzDial::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Angles run clockwise from three o'clock: -50 is up, 50 down. Qt counts
    // the other way round, in sixteenths of a degree.
    const double inset = kArcOffset + kArcStroke / 2.0;
    // Inset by half the stroke, so that the thick pen stays inside the `kArcSide` box placed at
    // `kArcOffset`.
    const QRectF arc(inset, inset, kArcSide - kArcStroke, kArcSide - kArcStroke);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_arc1, kArcStroke, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, int(kArcHalf * 16), int(-2 * kArcHalf * 16));
    if (m_sweep > 0) {
        p.setPen(QPen(m_arc2, kArcStroke, Qt::SolidLine, Qt::RoundCap));
        // Same start as the full arc, drawn clockwise for `m_sweep` degrees. A sweep of 30 colours
        // the top 30 of the 100 degrees.
        p.drawArc(arc, int(kArcHalf * 16), -m_sweep * 16);
    }

    p.save();
    p.translate(kSide / 2.0, kSide / 2.0);
    // Sweep 0 turns the thumb to -50 (top), 50 leaves it at three o'clock, and 100 turns it to +50
    // (bottom).
    p.rotate(m_sweep - kArcHalf);
    drawThumb(p);
    p.restore();

    for (const QRectF &box : kSlatBoxes) {
        p.save();
        p.translate(box.center());
        // The slats turn 1.5 times as fast as the thumb: sweep 0 gives -75 degrees, 50 gives flat,
        // and 100 gives +75.
        p.rotate(1.5 * m_sweep - 75);
        drawSlat(p, QRectF(-box.width() / 2, -box.height() / 2, box.width(), box.height()));
        p.restore();
    }
}

void TJalzDial::drawThumb(QPainter &p) const
{
    // The thumb is drawn on the unrotated x axis; the caller's rotation carries it round the ring.
    const QPointF c(kThumbDistance, 0);
    if (m_designThumb) {
        // A white knob ringed in the angle's colour, with a soft shadow.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(c + QPointF(0, 1.5), kThumbRadius + 1, kThumbRadius + 1);
        p.setBrush(Qt::white);
        p.setPen(QPen(m_arc2, 3));
        p.drawEllipse(c, kThumbRadius - 1.5, kThumbRadius - 1.5);
    } else {
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        p.drawEllipse(c, kThumbRadius, kThumbRadius);
    }
}

void TJalzDial::drawSlat(QPainter &p, const QRectF &box) const
{
    // One slat seen from its end: a thin, slightly bowed blade across the box.
    const double half = box.width() / 2 - 4;
    QPainterPath blade;
    // The path is centred on the origin, so the caller's translate and rotate turn the slat about
    // its own middle.
    blade.moveTo(-half, 3);
    blade.quadTo(0, -9, half, 3);
    blade.quadTo(half + 3, 6, half, 8);
    blade.quadTo(0, -3, -half, 8);
    blade.quadTo(-half - 3, 6, -half, 3);
    blade.closeSubpath();
    p.setPen(QPen(m_slat.darker(130), 1));
    p.setBrush(m_slat);
    p.drawPath(blade);
}

void TJalzDial::mousePressEvent(QMouseEvent *event)
{
    // Only the left button reaches the callbacks; other buttons are ignored so they pass on.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (onPress)
        onPress(event->position());
    event->accept();
}

void TJalzDial::mouseMoveEvent(QMouseEvent *event)
{
    if (onMove)
        onMove(event->position());
    event->accept();
}

void TJalzDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (onRelease)
        onRelease(event->position());
    event->accept();
}

// ---------------------------------------------------------------------------

void TJalzPopupForm::install()
{
    // Registers the hooks through which every switch cell opens the shared popup and feeds it new
    // values.
    TkavroSwitchCell::ShutterPopup popup;
    popup.show = [](TkavroSwitchCell *cell) {
        if (!cell)
            return;
        TJalzPopupForm *form = shared();
        // `setPC` drops the previous owner, so `setParentCell` must come after it. `FormShow`
        // inside `showPopup` reads the owner's design, so the owner must be set before that.
        form->setPC(cell->pagecomponent());
        form->Init(cell->shutterPosID(), cell->shutterTiltID());
        form->setParentCell(cell);
        form->showPopup();
        // Lays the content out again once the host has had time to place it.
        QTimer::singleShot(kInitDelayMs, form, &TJalzPopupForm::InitDelayed);
    };
    popup.value = [](TkavroSwitchCell *cell, int kind, int value) {
        // Only the cell that owns the popup now moves it.
        TJalzPopupForm *form = shared(false);
        if (form && cell && form->parentCell == cell)
            form->setValue(kind, value);
    };
    TkavroSwitchCell::setShutterPopup(std::move(popup));
}

TJalzPopupForm *TJalzPopupForm::shared(bool create)
{
    return kavro::sharedCellPopup(sharedPopup(), create);
}

TJalzPopupForm::TJalzPopupForm(QWidget *parent) : QWidget(parent)
{
    // Stays hidden: only `m_scrollBox` is ever put on screen, through the popup service.
    hide();
    resize(676, 664);

    m_scrollBox = new QWidget(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBoxFix1"));
    m_scrollBox->resize(kContentWidth, kContentHeight);
    m_scrollBox->setProperty("popupPreferredSize", QSize(kContentWidth, kContentHeight));

    auto *panel = new TkavroStylePanel(m_scrollBox);
    panel->setObjectName(QStringLiteral("MainPanel"));
    m_mainPanel = panel;

    m_titleLabel = new QLabel(m_mainPanel);
    m_titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);

    m_percentLabel = new QLabel(m_mainPanel);
    m_percentLabel->setObjectName(QStringLiteral("percentLabel"));
    m_percentLabel->setTextFormat(Qt::PlainText);
    m_percentLabel->setAlignment(Qt::AlignCenter);

    m_dial = new TJalzDial(m_mainPanel);
    m_dial->onPress = [this](const QPointF &pt) { Panel1MouseDown(pt); };
    m_dial->onMove = [this](const QPointF &pt) { Panel1MouseMove(pt); };
    m_dial->onRelease = [this](const QPointF &pt) { Panel1MouseUp(pt); };
    // By key: the arrows turn the slats a tenth of the ring, Home and End to
    // either end; each step is sent.
    m_dial->onStep = [this](int tenths) {
        UserActive();
        // Adds ten degrees per step to the current angle, for example tilt 45 gives 25 + 10 = 35
        // degrees, which becomes tilt 63.
        const double theta = tilt / 1.8 + tenths * (kArcHalf / 5);
        takeAngle(tenths == TJalzDial::kSlatsToEnd    ? kArcHalf
                  : tenths == -TJalzDial::kSlatsToEnd ? -kArcHalf
                                                      : theta,
                  true);
    };
    TkavroKeyControl slatKey;
    slatKey.name = [this] { return QStringLiteral("Slats %1").arg(tilt); };
    slatKey.role = QAccessible::Dial;
    kavro::makeKeyboardControl(m_dial, std::move(slatKey));

    m_trackBar = new TkavroTrackBar(Qt::Vertical, m_mainPanel);
    m_trackBar->setObjectName(QStringLiteral("TrackBar1"));
    m_trackBar->setRange(0, 100);
    // The shutter moves once, to where the finger is lifted.
    m_trackBar->setTracking(false);
    // With tracking off, dragging the slider fires `valueChanged` only on release; keyboard and
    // page steps still fire it each time.
    connect(m_trackBar, &QAbstractSlider::valueChanged, this, &TJalzPopupForm::onSliderChange);
    connect(m_trackBar, &QAbstractSlider::sliderPressed, this, &TJalzPopupForm::UserActive);
    connect(m_trackBar, &QAbstractSlider::sliderMoved, this,
            [this](int v) { m_percentLabel->setText(QStringLiteral("%1 %").arg(v)); });

    // IDs of 0 hide the dial and centre the slider until a cell opens the popup. Sweep 50 puts the
    // thumb in the middle.
    Init(0, 0);
    showPercent();
    setToArc(50);
}

TJalzPopupForm::~TJalzPopupForm()
{
    // Drops the hook on the owning cell's `destroyed` signal.
    disconnect(m_ownerGone);
}

void TJalzPopupForm::forgetOwners()
{
    // Without an owner, slider changes reach no cell and send nothing, and tilt is neither taken
    // nor sent.
    disconnect(m_ownerGone);
    parentCell = nullptr;
    onJalzChange = nullptr;
}

void TJalzPopupForm::setPC(TkavroPageComponent *component)
{
    // A new component starts with no owning cell or listener; the caller sets them afterwards.
    forgetOwners();
    m_pc = component;
    m_titleLabel->setText(component ? component->Name() : QString());
}

void TJalzPopupForm::setName(const QString &n)
{
    forgetOwners();
    m_pc = nullptr;
    m_titleLabel->setText(n);
}

void TJalzPopupForm::setParentCell(TkavroSwitchCell *cell)
{
    // Only the current owner's `destroyed` signal stays connected, so the death of an earlier cell
    // can't close the popup for a newer one.
    disconnect(m_ownerGone);
    parentCell = cell;
    onJalzChange = nullptr;
    if (cell) {
        // Connected only while the cell owns the popup: a shutter that is
        // gone can no longer be operated, so its popup goes too.
        m_ownerGone = connect(cell, &QObject::destroyed, this, [this] {
            disconnect(m_ownerGone);
            closePopup();
        });
    }
}

void TJalzPopupForm::Init(qint64 posid, qint64 tiltid)
{
    posID = posid;
    tiltID = tiltid;
    // Cancels any drag left over, so a late release sends nothing.
    mouseD = false;
    // The dial appears only for a shutter whose tilt has an ID.
    m_dial->setVisible(tiltID > 0);
    realign();
}

void TJalzPopupForm::realign()
{
    m_scrollBox->resize(kContentWidth, kContentHeight);
    m_mainPanel->setGeometry(kPanelX, kPanelY, kPanelSide, kPanelSide);
    m_titleLabel->setGeometry(0, kTitleTop, kPanelSide, kTitleHeight);
    m_dial->setGeometry(kDialPos, kDialPos, TJalzDial::kSide, TJalzDial::kSide);
    // Beside the dial the slider stands at the left; alone it is centred.
    const int centreX = tiltID > 0 ? kSliderLeftCentre : kPanelSide / 2;
    // Centres the slider vertically; the percent label sits 4 units above its top.
    const int top = (kPanelSide - kSliderLength) / 2;
    m_trackBar->setGeometry(centreX - kSliderThick / 2, top, kSliderThick, kSliderLength);
    m_percentLabel->setGeometry(centreX - kPercentSize.width() / 2, top - kPercentSize.height() - 4,
                                kPercentSize.width(), kPercentSize.height());
    m_dial->raise();
    m_trackBar->raise();
}

void TJalzPopupForm::showPopup()
{
    FormShow();
    const TkavroCellPopupService &service = kavro::cellPopupService();
    if (!service.show)
        return;
    service.show(m_scrollBox);
    if (!m_shownOnce) {
        // The host lays out a content it has never shown only on the second
        // showing, so the first one is redone at once.
        m_shownOnce = true;
        if (service.close)
            service.close(m_scrollBox);
        service.show(m_scrollBox);
    }
}

void TJalzPopupForm::closePopup()
{
    // Ending the drag here means a release that arrives after closing is ignored by
    // `Panel1MouseUp`.
    mouseD = false;
    const TkavroCellPopupService &service = kavro::cellPopupService();
    if (service.close)
        service.close(m_scrollBox);
}

void TJalzPopupForm::FormShow()
{
    const kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
    // Without an owning cell, the plain style is used.
    m_design = parentCell && parentCell->DesignOne();
    auto *panel = static_cast<TkavroStylePanel *>(m_mainPanel);
    QColor text(Qt::white);
    if (m_design) {
        const int scheme = design.colorScheme();
        switch (scheme) {
        case 4:
            m_panelStyle = QStringLiteral("panelpopupbgstyled1dm");
            break;
        case 5:
            m_panelStyle = QStringLiteral("panelpopupbgstyled1dm5");
            break;
        case 6:
            m_panelStyle = QStringLiteral("panelpopupbgstyled1dm6");
            break;
        default:
            m_panelStyle = QStringLiteral("panelpopupbgstyled1");
        }
        const QColor accent = argb(design.color(kavro::PaletteRole::Accent));
        // Scheme 6 gets a darker base ring and the secondary text colour for the swept part; the
        // others use a lighter grey and the accent colour.
        const QColor arc1 = argb(scheme == 6 ? 0xFF727272 : 0xFFA0A0A0);
        const QColor arc2 =
            scheme == 6 ? argb(design.color(kavro::PaletteRole::SecondaryText)) : accent;
        m_dial->setColors(arc1, arc2, accent, true);
        m_trackBar->setStyleLookup(schemeStyle("trackbarstyleD01XXC", scheme));
        text = argb(design.color(kavro::PaletteRole::HeaderText));
    } else {
        m_panelStyle = QStringLiteral("panelstylebg");
        m_dial->setColors(argb(0xFF6E796D), QColor(Qt::white), QColor(0xFFD6D6D6), false);
        m_trackBar->setStyleLookup(QStringLiteral("trackbarstyle"));
    }
    panel->setStyleLookup(m_panelStyle);
    kavro::setTextColor(m_titleLabel, text.rgba());
    kavro::setTextColor(m_percentLabel, text.rgba());
    m_titleLabel->setFont(kavro::makeFont(design.font(kavro::FontRole::Title)));
    m_percentLabel->setFont(kavro::makeFont(design.font(kavro::FontRole::Label)));
    // Redraws the dial for the stored tilt: -90 gives sweep 0, 0 gives 50, and 90 gives 100.
    setToArc(int(std::lround((tilt + 90) / 1.8)));
}

void TJalzPopupForm::InitDelayed()
{
    realign();
    m_scrollBox->update();
    // Repeats the layout after 200 and 400 ms. The timers are tied to the popup, so they are
    // dropped if it is deleted first.
    for (int ms : {200, 400}) {
        QTimer::singleShot(ms, this, [this] {
            realign();
            m_scrollBox->update();
        });
    }
}

void TJalzPopupForm::RefreshValues()
{
    if (parentCell)
        parentCell->RefreshValues();
}

void TJalzPopupForm::UserActive()
{
    if (parentCell)
        parentCell->userActive();
}

void TJalzPopupForm::setValue(int x, int v)
{
    // Marks the change as coming from the cell, so `onSliderChange` neither echoes it back nor
    // sends it.
    fromS = true;
    if (x == 1) {
        pos = std::clamp(v, 0, 100);
        // A value that arrives while the finger is on the slider waits:
        // the release sends the finger's position anyway.
        if (!m_trackBar->isSliderDown()) {
            // Signals are blocked as well, so setting the value here never reaches
            // `onSliderChange`.
            donotsend = true;
            const QSignalBlocker block(m_trackBar);
            m_trackBar->setValue(pos);
            donotsend = false;
        }
        showPercent();
    } else if (x == 2) {
        // Out-of-range tilt is clamped, for example 120 becomes 90 and so sweep 100.
        tilt = std::clamp(v, -90, 90);
        setToArc(int(std::lround((tilt + 90) / 1.8)));
    }
    fromS = false;
}

void TJalzPopupForm::setToArc(int p)
{
    m_dial->setSweep(std::clamp(p, 0, 100));
    m_dial->raise();
    m_trackBar->raise();
}

TkavroPageComponent *TJalzPopupForm::pc() const
{
    return m_pc;
}

int TJalzPopupForm::sweep() const
{
    return m_dial->sweep();
}

bool TJalzPopupForm::dialVisible() const
{
    return !m_dial->isHidden();
}

void TJalzPopupForm::showPercent()
{
    m_percentLabel->setText(QStringLiteral("%1 %").arg(pos));
}

// Runs on slider release or key steps. The owning cell takes the position first; it is sent only
// when the position has an ID and the change isn't an echo.
void TJalzPopupForm::onSliderChange(int value)
{
    if (fromS)
        return;
    pos = value;
    if (parentCell) {
        parentCell->takeShutterPosition(pos);
        if (!donotsend && posID > 0)
            kavro::cellActions().setValueForCID(QString::number(pos), QString::number(posID), 1,
                                                parentCell);
    }
    if (auto listener = onJalzChange)
        listener(1, pos);
    showPercent();
}

TJalzPopupForm::RingPoint TJalzPopupForm::evaluate(const QPointF &pt) const
{
    RingPoint r;
    const double w = m_dial->width();
    const double h = m_dial->height();
    // Only the right half of the dial counts.
    if (pt.x() <= w / 2)
        return r;
    const double dx = pt.x() - w / 2;
    const double dy = pt.y() - h / 2;
    const double radius = std::hypot(dx, dy);
    // Positive theta lies below centre, since y grows downward. For example dx 160 and dy 0 give
    // theta 0 and radius 160, which is on the ring; dx and dy both 100 give radius about 141,
    // which is inside the hole.
    r.theta = std::atan(dy / dx) * 180 / std::numbers::pi;
    r.onRing =
        radius > kRingInner && radius < kRingOuter && r.theta > -kRingAngle && r.theta < kRingAngle;
    return r;
}

void TJalzPopupForm::Panel1MouseDown(const QPointF &pt)
{
    // Any press keeps the owner active, even one that misses the ring.
    UserActive();
    // Only a press on the ring starts a drag; the hole and the rest do nothing.
    const RingPoint r = evaluate(pt);
    if (!r.onRing)
        return;
    mouseD = true;
    takeAngle(r.theta, false);
}

void TJalzPopupForm::Panel1MouseMove(const QPointF &pt)
{
    if (!mouseD)
        return;
    const RingPoint r = evaluate(pt);
    // Sliding off the ring during a drag ends it and sends the last angle.
    if (r.onRing)
        takeAngle(r.theta, false);
    else
        leaveRing();
}

void TJalzPopupForm::Panel1MouseUp(const QPointF &pt)
{
    // A drag that already ended (or never started) sends nothing more.
    if (!mouseD)
        return;
    const RingPoint r = evaluate(pt);
    // Cleared before `takeAngle` sends, so a repeated release can't send again.
    mouseD = false;
    if (r.onRing)
        takeAngle(r.theta, true);
    else
        leaveRing();
}

void TJalzPopupForm::takeAngle(double theta, bool final)
{
    // Clamping then mapping: theta -12.3 gives sweep round(37.7) = 38 and tilt round(-22.14) =
    // -22; theta 60 is cut to 50, giving sweep 100 and tilt 90.
    theta = std::clamp(theta, -kArcHalf, kArcHalf);
    setToArc(int(std::lround(theta + kArcHalf)));
    tilt = int(std::lround(1.8 * theta));
    if (parentCell)
        parentCell->takeShutterTilt(tilt);
    if (final)
        sendTilt();
    if (auto listener = onJalzChange)
        listener(2, tilt);
}

void TJalzPopupForm::leaveRing()
{
    // The pointer slid off the ring: the drag ends with the last angle.
    mouseD = false;
    if (parentCell)
        parentCell->takeShutterTilt(tilt);
    sendTilt();
}

void TJalzPopupForm::sendTilt()
{
    // Sent as decimal text, and only when the tilt has an ID and a cell owns the popup.
    if (parentCell && tiltID > 0)
        kavro::cellActions().setValueForCID(QString::number(tilt), QString::number(tiltID), 1,
                                            parentCell);
}

/*
 * Tests the shutter popup that a switch cell opens when its shutter config carries position and
 * slat ids. Each test builds a standalone cell, taps it open and drives the popup's dial, slider
 * and keys with synthetic mouse and key events. It then checks what reaches FakeCellActions, what
 * the popup shows and what the logging popup service was asked to show or close. One popup
 * instance is shared by every cell and by name-based openers, so the tests also cover handing it
 * from owner to owner and dropping the owner. A device fixture repeats the send path end to end,
 * in the device's own send format.
 */
#include "base_cell.h"
#include "cell_device_fixture.h"
#include "cells.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "page_component.h"
#include "shutter_popup.h"
#include "switch_cell.h"
#include "track_bar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// The tests expect sends to use posID 40 for the slider and tiltID 74 for the dial.
const QString kVenetian =
    QStringLiteral("SW029,twobutton=1,stop=2/1/12,isJalz=1,posID=40,tiltID=74");

// A left-button press, move or release at p, in w's coordinates.
void mouse(QWidget *w, QEvent::Type type, QPointF p)
{
    // Press and release report the left button as the one that changed; a move reports none.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The held-buttons mask is empty only on release, so a move between press and release is seen
    // as a drag with the left button down.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton);
    // The global position is mapped from the widget, so code reading either coordinate sees the
    // same point.
    QMouseEvent e(type, p, w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A point of the dial at an angle (degrees clockwise from three o'clock)
// and a distance from its centre.
QPointF dialPoint(double deg, double r = 165)
{
    // Widget y grows downward, so a positive angle turns clockwise: 90 gives (c, c + r), straight
    // below the centre.
    const double a = deg * std::numbers::pi / 180;
    // With the default radius 165, the point falls inside the 150 to 180 ring the dial tests
    // describe.
    const double c = TJalzDial::kSide / 2.0;
    return {c + r * std::cos(a), c + r * std::sin(a)};
}

// Press, a single move and release, all in slider values mapped to pixels by the bar itself.
void dragSlider(TkavroTrackBar *bar, int from, int to)
{
    mouse(bar, QEvent::MouseButtonPress, bar->pointFor(from));
    mouse(bar, QEvent::MouseMove, bar->pointFor(to));
    mouse(bar, QEvent::MouseButtonRelease, bar->pointFor(to));
}

// Angles here use dialPoint's default radius, so both ends sit on the ring.
void dragDial(QWidget *dial, double from, double to)
{
    mouse(dial, QEvent::MouseButtonPress, dialPoint(from));
    mouse(dial, QEvent::MouseMove, dialPoint(to));
    mouse(dial, QEvent::MouseButtonRelease, dialPoint(to));
}

// Records what the popup-window service is asked to do.
struct PopupServiceLog
{
    // Each entry is "show " or "close " followed by the widget's object name, in call order.
    QStringList calls;
    void install()
    {
        TkavroCellPopupService service;
        // The lambdas capture this, so the log must stay alive until remove() installs an empty
        // service.
        service.show = [this](QWidget *c) { calls << QStringLiteral("show ") + c->objectName(); };
        service.close = [this](QWidget *c) { calls << QStringLiteral("close ") + c->objectName(); };
        kavro::setCellPopupService(service);
    }
    // Installing a default-constructed service leaves no callbacks, which the first-showing test
    // uses to check that nothing is shown.
    static void remove() { kavro::setCellPopupService({}); }
};

class ShutterPopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cells are registered and animations turned off before any cell is built, so popup state
        // changes happen at once rather than over time.
        kavro::registerCells();
        TkavroBaseCell::setAnimationsEnabled(false);
        service.install();
    }
    void TearDown() override
    {
        // shared(false) hands back the existing popup without creating one. Deleting it means the
        // next test starts with no popup, owner or listener left over.
        delete TJalzPopupForm::shared(false);
        PopupServiceLog::remove();
        // The design is a process-wide singleton, so it goes back to classic scheme 0 after
        // LookFollowsTheCellsDesign changes it.
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
    }

    // A switch cell of its own component, outside any page.
    TkavroSwitchCell *shutter(const QString &name, const QString &extra = kVenetian)
    {
        // The cell keeps only a raw pointer to this component. Components are declared before
        // cells, so they are destroyed after them.
        auto pc = std::make_unique<TkavroPageComponent>();
        pc->setCType(QStringLiteral("switch"));
        pc->setName(name);
        pc->setStatusgroup(QStringLiteral("2/1/10"));
        pc->setSendgroup(QStringLiteral("2/1/11"));
        // The same config string goes to the component, its raw copy and the cell, so every reader
        // sees one set of ids.
        pc->setExtra(extra);
        pc->setExtraraw(extra);
        pc->Init();
        auto cell = std::make_unique<TkavroSwitchCell>(nullptr, pc.get());
        cell->Setextra(extra);
        components.push_back(std::move(pc));
        cells.push_back(std::move(cell));
        return cells.back().get();
    }
    // A tap on the row; the shared popup it opened.
    TJalzPopupForm *open(TkavroSwitchCell *cell)
    {
        // A null argument stands for the tap that selects the row.
        cell->SelectCell(nullptr);
        return TJalzPopupForm::shared(false);
    }
    void destroy(TkavroSwitchCell *cell)
    {
        // The slot is reset, not erased: the cell dies at once, mid-test, while the vector keeps
        // its other entries in place.
        for (auto &c : cells)
            if (c.get() == cell)
                c.reset();
    }

    // log is declared before actions, so it already exists when actions receives its address.
    // Clearing it also empties actions.sends().
    QStringList log;
    FakeCellActions actions{&log};
    PopupServiceLog service;
    std::vector<std::unique_ptr<TkavroPageComponent>> components;
    std::vector<std::unique_ptr<TkavroSwitchCell>> cells;
};

// The ring (150 < r < 180, -54 < angle < 54, right half) is the only place
// that starts a drag; the angle is sent once, when the drag ends.
TEST_F(ShutterPopupTest, DialSendsTheAngleOnceWhenTheDragEnds)
{
    // One synthetic mouse event, at dialPoint(deg, r).
    struct Step
    {
        QEvent::Type type;
        double deg, r;
        int sendsAfter; // sends recorded once the step is done
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        QStringList sends;
        // Expected slat angle and dial sweep after the last step. Sweep maps -90..90 onto 0..100,
        // so 72 gives (72 + 90) / 1.8 = 90.
        int tilt, sweep;
    };
    constexpr auto P = QEvent::MouseButtonPress;
    constexpr auto M = QEvent::MouseMove;
    constexpr auto R = QEvent::MouseButtonRelease;
    // Expected tilts are the dial angle scaled from the 108-degree ring to the 180-degree range
    // and snapped to 18: 40 gives 66.7, so 72; 30 gives 50, so 54; 52 gives 86.7, so 90.
    const Case cases[] = {
        {"a press in the left half does nothing",
         {{P, 180, 165, 0}, {M, 20, 165, 0}, {R, 20, 165, 0}},
         {},
         0,
         50},
        {"a press in the hole does nothing",
         {{P, 0, 100, 0}, {M, 20, 165, 0}, {R, 20, 165, 0}},
         {},
         0,
         50},
        {"a press outside the ring does nothing", {{P, 10, 185, 0}, {R, 10, 185, 0}}, {}, 0, 50},
        {"a drag along the ring sends on release",
         {{P, 0, 165, 0}, {M, 20, 165, 0}, {M, 40, 170, 0}, {R, 40, 165, 1}},
         {"cid 74 1 72"},
         72,
         90},
        {"leaving the ring at radius 190 ends the drag",
         {{P, 0, 165, 0}, {M, 30, 165, 0}, {M, 30, 190, 1}, {M, 35, 165, 1}, {R, 35, 165, 1}},
         {"cid 74 1 54"},
         54,
         80},
        {"60 degrees is off the ring and ends the drag",
         {{P, 40, 165, 0}, {M, 60, 165, 1}, {R, 60, 165, 1}},
         {"cid 74 1 72"},
         72,
         90},
        {"52 degrees clamps to the end of the arc",
         {{P, 40, 165, 0}, {M, 52, 165, 0}, {R, 52, 165, 1}},
         {"cid 74 1 90"},
         90,
         100},
        {"-53 degrees clamps to the start of the arc",
         {{P, -40, 165, 0}, {M, -53, 165, 0}, {R, -53, 165, 1}},
         {"cid 74 1 -90"},
         -90,
         0},
        {"a release off the ring sends the last angle",
         {{P, 10, 165, 0}, {R, 10, 120, 1}},
         {"cid 74 1 18"},
         18,
         60},
    };

    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the value's kind: 1 for position, 2 for slat angle. Each case
        // resets the tilt to 0 so all cases start alike.
        cell->setValue(QStringLiteral("74"), QString(), QStringLiteral("0"), 2);
        TJalzPopupForm *popup = open(cell);
        ASSERT_NE(popup, nullptr);
        // Sweep 50 confirms that the reset to tilt 0 reached the reopened popup.
        ASSERT_EQ(popup->sweep(), 50);
        // Sends from earlier cases are dropped, so sendsAfter counts only this case's sends.
        log.clear();
        for (const Step &s : c.steps) {
            // Events go straight to the dial widget, so its own hit test decides whether the ring
            // was touched.
            mouse(popup->dial(), s.type, dialPoint(s.deg, s.r));
            EXPECT_EQ(actions.sends().size(), s.sendsAfter);
        }
        EXPECT_EQ(actions.sends(), c.sends);
        // Every case must end out of the drag state, including cases that left the ring before the
        // release.
        EXPECT_FALSE(popup->dragging());
        EXPECT_EQ(popup->slatAngle(), c.tilt);
        EXPECT_EQ(cell->shutterTilt(), c.tilt);
        EXPECT_EQ(popup->sweep(), c.sweep);
        // lastSender is only meaningful when something was sent.
        if (!c.sends.isEmpty()) {
            EXPECT_EQ(actions.lastSender, cell);
        }
    }
}

// By key the ring turns a tenth of its arc per arrow, Home and End go to
// its ends; every key sends the angle. The position slider takes the arrows
// too and sends each step.
TEST_F(ShutterPopupTest, DialAndSliderWorkByKey)
{
    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    cell->setValue(QStringLiteral("74"), QString(), QStringLiteral("0"), 2);
    cell->setValue(QStringLiteral("40"), QString(), QStringLiteral("50"), 1);
    TJalzPopupForm *popup = open(cell);
    ASSERT_NE(popup, nullptr);
    // The dial must take Tab focus, or key presses would never reach it.
    EXPECT_TRUE(popup->dial()->focusPolicy() & Qt::TabFocus);
    log.clear();
    const struct
    {
        Qt::Key key;
        int tilt;
    } keys[] = {{Qt::Key_Right, 18}, {Qt::Key_Up, 36}, {Qt::Key_Left, 18},
                {Qt::Key_End, 90},   {Qt::Key_Up, 90}, {Qt::Key_Home, -90}};
    // Built as keys are pressed. Up at the end of the arc still sends 90 again, so the list has
    // one entry per key, repeats included.
    QStringList expected;
    for (const auto &k : keys) {
        QTest::keyClick(popup->dial(), k.key);
        EXPECT_EQ(popup->slatAngle(), k.tilt) << k.key;
        expected << QStringLiteral("cid 74 1 %1").arg(k.tilt);
    }
    // Six keys, six sends; the last key, Home, leaves the cell's tilt at -90.
    EXPECT_EQ(actions.sends(), expected);
    EXPECT_EQ(cell->shutterTilt(), -90);

    log.clear();
    // PageUp moves the slider from 50 to 60, and that one step is sent.
    QTest::keyClick(popup->trackBar(), Qt::Key_PageUp);
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 40 1 60")});
}

TEST_F(ShutterPopupTest, SliderSendsThePositionOnceOnRelease)
{
    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    cell->setValue(QStringLiteral("40"), QString(), QStringLiteral("50"), 1);
    TJalzPopupForm *popup = open(cell);
    ASSERT_NE(popup, nullptr);
    TkavroTrackBar *bar = popup->trackBar();
    EXPECT_EQ(bar->value(), 50); // the cell's last known position
    EXPECT_EQ(popup->percentLabel()->text(), QStringLiteral("50 %"));

    // The press lands at 20 and the move goes to 60, yet nothing is sent until the button is
    // released.
    mouse(bar, QEvent::MouseButtonPress, bar->pointFor(20));
    mouse(bar, QEvent::MouseMove, bar->pointFor(60));
    EXPECT_TRUE(actions.sends().isEmpty());
    mouse(bar, QEvent::MouseButtonRelease, bar->pointFor(60));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 40 1 60")});
    EXPECT_EQ(actions.lastSender, cell);
    EXPECT_EQ(popup->position(), 60);
    EXPECT_EQ(cell->shutterPos(), 60);
    EXPECT_EQ(popup->percentLabel()->text(), QStringLiteral("60 %"));
}

TEST_F(ShutterPopupTest, WithoutSlatIdTheDialIsHiddenAndOnlyPositionsAreSent)
{
    // The default config has a tiltID, so the dial shows and the slider stands beside it.
    TJalzPopupForm *popup = open(shutter(QStringLiteral("Blind")));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->dialVisible());
    const int besideDial = popup->trackBar()->geometry().center().x();

    // This config has a posID but no tiltID.
    TkavroSwitchCell *roller =
        shutter(QStringLiteral("Roller"), QStringLiteral("SW026,isJalz=1,posID=41"));
    popup = open(roller);
    EXPECT_FALSE(popup->dialVisible());
    // Without a tiltID the slat id is 0; the dial stays hidden and ignores drags.
    EXPECT_EQ(popup->slatID(), 0);
    // Alone the slider stands in the middle of the panel.
    EXPECT_LT(besideDial, popup->trackBar()->geometry().center().x());
    EXPECT_NEAR(popup->trackBar()->geometry().center().x(), TJalzPopupForm::kPanelSide / 2, 1);

    log.clear();
    // A drag over the hidden dial must send nothing; only the slider's 25 to posID 41 is expected.
    dragDial(popup->dial(), 0, 30);
    dragSlider(popup->trackBar(), 50, 25);
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 41 1 25")});
}

TEST_F(ShutterPopupTest, ValuesFromOutsideMoveThePopupWithoutSending)
{
    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    TJalzPopupForm *popup = open(cell);
    ASSERT_NE(popup, nullptr);

    // A status value for posID 40 moves the slider, the position and the label, but must not send
    // anything back.
    cell->setValue(QStringLiteral("40"), QString(), QStringLiteral("35"), 1);
    EXPECT_EQ(popup->trackBar()->value(), 35);
    EXPECT_EQ(popup->position(), 35);
    EXPECT_EQ(popup->percentLabel()->text(), QStringLiteral("35 %"));

    const struct
    {
        const char *angle;
        int sweep;
        double slats;
    } angles[] = {{"-90", 0, -75}, {"0", 50, 0}, {"54", 80, 45}, {"90", 100, 75}};
    for (const auto &a : angles) {
        SCOPED_TRACE(a.angle);
        // The angle is set through the cell, as a device status would be, and the popup follows
        // it.
        cell->setValue(QStringLiteral("74"), QString(), QLatin1String(a.angle), 2);
        EXPECT_EQ(popup->slatAngle(), QByteArray(a.angle).toInt());
        EXPECT_EQ(popup->sweep(), a.sweep);
        EXPECT_EQ(popup->dial()->sweep(), a.sweep);
        EXPECT_DOUBLE_EQ(popup->slatRotation(), a.slats);
    }
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(ShutterPopupTest, ThePopupFollowsTheLastOpeningCell)
{
    TkavroSwitchCell *living = shutter(QStringLiteral("Living"));
    TkavroSwitchCell *kitchen =
        shutter(QStringLiteral("Kitchen"), QStringLiteral("SW029,isJalz=1,posID=50,tiltID=84"));
    TJalzPopupForm *popup = open(living);
    // The second tap returns the same popup object, which now belongs to the kitchen cell and its
    // posID 50.
    ASSERT_EQ(open(kitchen), popup);
    EXPECT_EQ(popup->parentCell.data(), kitchen);
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Kitchen"));
    EXPECT_EQ(popup->positionID(), 50);

    // The other cell's values leave it alone; the owner's move it.
    const int slider = popup->trackBar()->value();
    // Captured before the living cell's updates, to show that values from a cell that no longer
    // owns the popup do not reach it.
    const int sweep = popup->sweep();
    living->setValue(QStringLiteral("40"), QString(), QStringLiteral("10"), 1);
    living->setValue(QStringLiteral("74"), QString(), QStringLiteral("90"), 2);
    EXPECT_EQ(popup->trackBar()->value(), slider);
    EXPECT_EQ(popup->sweep(), sweep);
    kitchen->setValue(QStringLiteral("50"), QString(), QStringLiteral("25"), 1);
    EXPECT_EQ(popup->trackBar()->value(), 25);

    // Both drags send with the kitchen's ids, 50 and 84; a 30-degree turn toward negative becomes
    // -54.
    dragSlider(popup->trackBar(), 25, 75);
    dragDial(popup->dial(), 0, -30);
    EXPECT_EQ(actions.sends(),
              (QStringList{QStringLiteral("cid 50 1 75"), QStringLiteral("cid 84 1 -54")}));
    // The living cell's position stays at the 10 set through it; the slider send updated only the
    // kitchen cell.
    EXPECT_EQ(living->shutterPos(), 10);
    EXPECT_EQ(kitchen->shutterPos(), 75);

    // The cell that lost the popup may go; the popup stays.
    service.calls.clear();
    // Destroying a cell that no longer owns the popup must not close it.
    destroy(living);
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(popup->parentCell.data(), kitchen);

    // The owner goes: its popup closes and nothing more is sent for it.
    destroy(kitchen);
    // Only the owner's destruction closes the popup, with exactly one close call.
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("close ScrollBoxFix1")});
    EXPECT_TRUE(popup->parentCell.isNull());
    log.clear();
    // The popup still exists after its owner died; these drags check that it has stopped sending.
    dragSlider(popup->trackBar(), 75, 10);
    dragDial(popup->dial(), 0, 20);
    EXPECT_TRUE(actions.sends().isEmpty());
}

// The scene and schedule editors open the popup by name and listen; a cell
// that opens it afterwards drops the listener.
TEST_F(ShutterPopupTest, ListenerHearsAnOpeningByNameUntilACellOpens)
{
    // Called with the default argument, unlike shared(false) elsewhere, here at the start of the
    // test.
    TJalzPopupForm *popup = TJalzPopupForm::shared();
    QList<std::pair<int, int>> heard;
    popup->setName(QStringLiteral("Blind at sunset"));
    // Sets the position and slat ids directly, with no cell or component behind the popup.
    popup->Init(40, 74);
    // Kind 1 is position and kind 2 is slat angle, matching setValue below.
    popup->onJalzChange = [&](int kind, int value) { heard.append({kind, value}); };
    popup->setValue(1, 30);
    popup->setValue(2, 0);
    popup->showPopup();
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Blind at sunset"));
    EXPECT_EQ(popup->pc(), nullptr);
    EXPECT_FALSE(popup->designMode());
    EXPECT_TRUE(heard.isEmpty()); // values set by the program are not reported

    dragSlider(popup->trackBar(), 30, 80);
    dragDial(popup->dial(), 0, 20);
    // The dial drag reports on press (0), on the move (36) and again on release (36); the slider
    // reports only its released 80.
    EXPECT_EQ(heard, (QList<std::pair<int, int>>{{1, 80}, {2, 0}, {2, 36}, {2, 36}}));
    // Without a cell nothing goes to the device.
    EXPECT_TRUE(actions.sends().isEmpty());

    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    ASSERT_EQ(open(cell), popup);
    // Opening from a cell clears the listener, so the editor that set it stops hearing the cell's
    // changes.
    EXPECT_FALSE(popup->onJalzChange);
    heard.clear();
    dragSlider(popup->trackBar(), 50, 90);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 40 1 90")});
}

TEST_F(ShutterPopupTest, TheFirstShowingIsRedoneOnceThroughTheService)
{
    TkavroSwitchCell *cell = shutter(QStringLiteral("Living"));
    TJalzPopupForm *popup = open(cell);
    ASSERT_NE(popup, nullptr);
    // On the first opening the popup is shown, closed and shown again.
    EXPECT_EQ(service.calls, (QStringList{QStringLiteral("show ScrollBoxFix1"),
                                          QStringLiteral("close ScrollBoxFix1"),
                                          QStringLiteral("show ScrollBoxFix1")}));
    // The content carries its preferred size as a dynamic property set to the form's fixed content
    // size.
    EXPECT_EQ(popup->content()->property("popupPreferredSize").toSize(),
              QSize(TJalzPopupForm::kContentWidth, TJalzPopupForm::kContentHeight));
    service.calls.clear();
    // Later openings show the popup only once.
    open(cell);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("show ScrollBoxFix1")});

    // Without the service nothing is shown, and the popup still takes its cell.
    PopupServiceLog::remove();
    // After remove() the show callback is gone, but opening still moves ownership to the new cell.
    service.calls.clear();
    TkavroSwitchCell *other = shutter(QStringLiteral("Kitchen"));
    open(other);
    EXPECT_TRUE(service.calls.isEmpty());
    EXPECT_EQ(popup->parentCell.data(), other);
}

TEST_F(ShutterPopupTest, LookFollowsTheCellsDesign)
{
    using kavro::PaletteRole;
    struct Case
    {
        int type, scheme;
        const char *slider, *panel;
        QRgb arc1;
    };
    // Each case sets a design and scheme, then checks slider style, panel style, arc colours and
    // label colours on a fresh cell's popup.
    const Case cases[] = {
        {kavro::kDesignClassic, 0, "trackbarstyle", "panelstylebg", 0xFF6E796D},
        {kavro::kDesignOne, 1, "trackbarstyleD01XXC01", "panelpopupbgstyled1", 0xFFA0A0A0},
        {kavro::kDesignOne, 4, "trackbarstyleD01XXC04", "panelpopupbgstyled1dm", 0xFFA0A0A0},
        {kavro::kDesignOne, 5, "trackbarstyleD01XXC05", "panelpopupbgstyled1dm5", 0xFFA0A0A0},
        {kavro::kDesignOne, 6, "trackbarstyleD01XXC06", "panelpopupbgstyled1dm6", 0xFF727272},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel);
        kavro::TkavroDesign &design = kavro::TkavroDesign::instance();
        design.setDesign(c.type, c.scheme, false, false);
        TJalzPopupForm *popup = open(shutter(QStringLiteral("Living")));
        ASSERT_NE(popup, nullptr);
        const bool one = c.type == kavro::kDesignOne;
        EXPECT_EQ(popup->designMode(), one);
        EXPECT_EQ(popup->trackBar()->styleLookup(), QLatin1String(c.slider));
        EXPECT_EQ(popup->panelStyle(), QLatin1String(c.panel));
        EXPECT_EQ(popup->dial()->arc1Color().rgba(), c.arc1);
        const QRgb accent = design.color(PaletteRole::Accent);
        // Classic uses white for the second arc; design one uses the secondary text colour in
        // scheme 6 and the accent colour otherwise.
        const QRgb arc2 = !one            ? 0xFFFFFFFF
                          : c.scheme == 6 ? QRgb(design.color(PaletteRole::SecondaryText))
                                          : accent;
        EXPECT_EQ(popup->dial()->arc2Color().rgba(), arc2);
        if (one) {
            EXPECT_EQ(popup->dial()->slatColor().rgba(), accent);
        }
        const QRgb text = one ? QRgb(design.color(PaletteRole::HeaderText)) : 0xFFFFFFFF;
        EXPECT_EQ(popup->titleLabel()->palette().color(QPalette::WindowText).rgba(), text);
        EXPECT_EQ(popup->percentLabel()->palette().color(QPalette::WindowText).rgba(), text);
    }

    // Opened by name the popup draws classic.
    TJalzPopupForm *popup = TJalzPopupForm::shared();
    // The design is still design one, scheme 6, from the last case, so the classic look below
    // comes from opening by name, not from the design.
    popup->setName(QStringLiteral("Scene blind"));
    // A slat id of 0 opens the popup without a slat id.
    popup->Init(40, 0);
    popup->showPopup();
    EXPECT_FALSE(popup->designMode());
    EXPECT_EQ(popup->trackBar()->styleLookup(), QStringLiteral("trackbarstyle"));
}

// A tap on a venetian-blind row opens the popup; the slider and the dial
// reach the device as component-id values.
class ShutterPopupDeviceTest : public CellDeviceFixture
{
protected:
    // The popup service is installed after the base fixture's SetUp.
    void SetUp() override
    {
        CellDeviceFixture::SetUp();
        service.install();
    }
    void TearDown() override
    {
        // The popup and the service go before the base fixture tears down its device state.
        delete TJalzPopupForm::shared(false);
        PopupServiceLog::remove();
        CellDeviceFixture::TearDown();
    }
    PopupServiceLog service;
};

TEST_F(ShutterPopupDeviceTest, SliderAndDialSendToThePositionAndSlatIds)
{
    // Built through the device fixture with the same config, so ids 40 and 74 reach the device.
    const QList<TkavroBaseCell *> rows =
        build({{"switch", "Living blind", "2/1/10", "2/1/11", kVenetian}});
    auto *cell = qobject_cast<TkavroSwitchCell *>(rows.value(0));
    ASSERT_NE(cell, nullptr);
    // The name line above the buttons is part of the row's tap area.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 10));
    // The click, 10 pixels from the top, hits the name line; the popup it opened is fetched
    // without creating one.
    TJalzPopupForm *popup = TJalzPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentCell.data(), cell);
    EXPECT_TRUE(service.calls.contains(QStringLiteral("show ScrollBoxFix1")));
    EXPECT_TRUE(popup->dialVisible());

    dragSlider(popup->trackBar(), 50, 70);
    // Sends arrive asynchronously, so each one is awaited before the next drag.
    ASSERT_TRUE(waitForSends(1));
    dragDial(popup->dial(), 0, 30);
    ASSERT_TRUE(waitForSends(2));
    // Component-id values reach the device as integers: 70 from the slider and 54 from a 30-degree
    // turn of the dial.
    EXPECT_EQ(sends(), (QStringList{QStringLiteral("cid=40,type=i,value=70"),
                                    QStringLiteral("cid=74,type=i,value=54")}));
}

} // namespace

/*
 * Pure decision functions for the main window: they take geometry, times and settings as values
 * and return results, so the window applies them and tests can call them without a display.
 * idleTick is the only one with state, kept in a TIdleState that the caller holds between timer
 * ticks. autoHidePlacement and autoShowGeometry are used as a pair, the caller keeping the
 * geometry from before hiding and passing it back as saved.
 */
#include "window_modes.h"

#include "settings.h"

namespace kavro::window {

bool idleTick(TIdleState &s, qint64 nowMs, bool activeNow, int limitSeconds)
{
    // Leaving the front counts as the last activity.
    if (s.previousActiveApplication && !activeNow)
        s.lastUserActiveMs = nowMs;
    const double elapsed = double(nowMs - s.lastUserActiveMs) / 1000.0;
    bool act = false;
    // A limit below 1 switches to a fixed 30-second rule that fires only when the previous tick
    // saw the application in the background; for example, left at 0 ms and still away at 31000 ms
    // gives 31 > 30, so true.
    if (limitSeconds < 1)
        act = !s.previousActiveApplication && elapsed > 30;
    else
        act = elapsed > limitSeconds;
    // Restarting the count after firing keeps it from firing on every later tick; with a 60-second
    // limit the next firing needs another 60 seconds.
    if (act)
        s.lastUserActiveMs = nowMs;
    s.previousActiveApplication = activeNow;
    return act;
}

QPoint snapToEdges(const QRect &window, const QSize &screen)
{
    QPoint p = window.topLeft();
    // Each axis checks the near edge first and then the far edge, so a window wider than the
    // screen minus 50 ends at the far edge; for example x 1100, width 800 on a 1920-wide screen
    // gives 1900 > 1870, so x becomes 1120.
    if (p.x() < 50)
        p.setX(0);
    if (p.x() + window.width() > screen.width() - 50)
        p.setX(screen.width() - window.width());
    if (p.y() < 50)
        p.setY(0);
    if (p.y() + window.height() > screen.height() - 50)
        p.setY(screen.height() - window.height());
    return p;
}

THidePlacement autoHidePlacement(const QRect &window, const QSize &screen)
{
    THidePlacement r;
    r.topLeft = window.topLeft();
    const int l = window.left(), t = window.top(), w = window.width(), h = window.height();
    // Edges are tried in the order top, left, right, bottom, so a window in the top-left corner
    // hides at the top; for example height 600 at the top moves y to -597.
    if (t == 0) {
        r.edge = HideEdge::Top;
        r.topLeft.setY(3 - h);
    } else if (l == 0) {
        r.edge = HideEdge::Left;
        r.topLeft.setX(3 - w);
    } else if (l == screen.width() - w) {
        r.edge = HideEdge::Right;
        r.topLeft.setX(screen.width() - 3);
    } else if (t == screen.height() - h) {
        r.edge = HideEdge::Bottom;
        r.topLeft.setY(screen.height() - 3);
    }
    return r;
}

QRect autoShowGeometry(HideEdge edge, const QRect &hidden, const QRect &saved)
{
    // The saved geometry is where the window was before it was pushed away;
    // a window hidden at the top or left comes back to it like the others.
    if (edge == HideEdge::None)
        return hidden;
    return saved;
}

qint64 autoShowDelayMs(qint64 hiddenAtMs, qint64 nowMs)
{
    const qint64 since = nowMs - hiddenAtMs;
    // For example, hidden at 5000 ms and asked at 5400 ms gives a 600 ms wait; asked at 6200 ms
    // gives 0.
    return since >= 1000 ? 0 : 1000 - since;
}

TStoredGeometry storedGeometry(bool fullScreenOrMaximized, int windowState, const QRect &current,
                               const QRect &lastNormal)
{
    TStoredGeometry g;
    // For example, a maximised window stores lastNormal with state 9; a normal one stores its
    // current geometry with windowState as given.
    const QRect &r = fullScreenOrMaximized ? lastNormal : current;
    g.WinLeft = r.left();
    g.WinTop = r.top();
    g.WinWidth = r.width();
    g.WinHeight = r.height();
    g.WinState = fullScreenOrMaximized ? 9 : windowState;
    return g;
}

bool isSetUp(const TkavroSettings *a)
{
    // Either host is enough, but the user name and the password must both be non-empty; a null
    // account is never set up.
    return a && !(a->LocalHost.isEmpty() && a->RemoteHost.isEmpty()) && !a->Username.isEmpty() &&
           !a->Password.isEmpty();
}

TMenuEnabling menuEnabling(const TkavroSettings *a, bool demoMode)
{
    TMenuEnabling m;
    const bool setUp = isSetUp(a);
    // Without a set-up account every item stays disabled, in demo mode too.
    if (!setUp)
        return m;
    // In demo mode only scenarios, schedulers and style settings are enabled, whatever the
    // account's own flags say.
    if (demoMode) {
        m.Scenarios = m.Schedulers = m.StyleSettings = true;
        return m;
    }
    m.KNXenable = m.KNXdisable = m.ReloadProfile = true;
    m.SonosAuth = true;
    m.Scenarios = a->mainConfigScenesEnabled;
    m.Schedulers = a->mainConfigSchedulerEnabled;
    m.AlertLog = a->mainConfigAlertsEnabled;
    m.Simulation = a->mainConfigSimulationEnabled;
    // SEM needs both the device's setup and the account's switch.
    m.SEM = a->deviceHasSEMSetup && a->mainConfigSEMEnabled;
    m.StyleSettings = a->forceDesign == 0;
    return m;
}

QByteArray preferredPlatform(bool waylandSession, bool xDisplay, bool platformChosen)
{
    // For example, a Wayland session with XWayland and no platform chosen gives "xcb"; every other
    // combination gives an empty array.
    if (waylandSession && xDisplay && !platformChosen)
        return QByteArrayLiteral("xcb");
    return {};
}

QString placementWarning()
{
    return QStringLiteral(
        "kavro: this display does not let programs place their windows; the window "
        "position options, snapping, auto-hide and stay-on-top are off (they need X11)\n");
}

} // namespace kavro::window

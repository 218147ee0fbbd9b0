#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class TkavroSettings;

// The main window's decisions that need no window: return to the start page
// after inactivity, edge snapping, auto-hide and auto-show, the geometry
// stored at close and the enabling of the menu items.
namespace kavro::window {

// Return to the start page after a time without user activity.
struct TIdleState
{
    qint64 lastUserActiveMs = 0;
    bool previousActiveApplication = true;
};

// One tick of the inactivity timer. limitSeconds is the active account's
// returnToPageTime (60 without an account). True when the pages should go
// back to their first page now; the state is updated either way.
bool idleTick(TIdleState &s, qint64 nowMs, bool activeNow, int limitSeconds);

// Where a normal window is moved when it comes within 50 units of a screen
// edge; the same point when no edge is near.
QPoint snapToEdges(const QRect &window, const QSize &screen);

// Auto-hide: the window is pushed behind the first edge it touches exactly,
// leaving a 3-unit strip on screen.
enum class HideEdge
{
    None,
    Top,
    Left,
    Right,
    Bottom
};
struct THidePlacement
{
    HideEdge edge = HideEdge::None;
    QPoint topLeft;
};
THidePlacement autoHidePlacement(const QRect &window, const QSize &screen);
// The geometry the window takes when it comes back: the one it had before
// it was hidden, whichever edge it was hidden at (the top edge included).
QRect autoShowGeometry(HideEdge edge, const QRect &hidden, const QRect &saved);
// Auto-show is not done within a second of hiding; the caller waits for the
// remaining time (0 = now) instead of dropping the request.
qint64 autoShowDelayMs(qint64 hiddenAtMs, qint64 nowMs);

// The geometry and state written to the settings at close. A full-screen or
// maximised window keeps its last normal geometry, with state 9.
struct TStoredGeometry
{
    int WinLeft = 0, WinTop = 0, WinWidth = 0, WinHeight = 0, WinState = 0;
};
TStoredGeometry storedGeometry(bool fullScreenOrMaximized, int windowState, const QRect &current,
                               const QRect &lastNormal);

// An account is set up when it has a host, a user name and a password.
bool isSetUp(const TkavroSettings *account);

struct TMenuEnabling
{
    bool KNXenable = false, KNXdisable = false, ReloadProfile = false, AlertLog = false;
    bool Scenarios = false, Schedulers = false, StyleSettings = false, Simulation = false;
    bool SEM = false, SonosAuth = false;
};
TMenuEnabling menuEnabling(const TkavroSettings *account, bool demoMode);

// Window placement, stay-on-top and auto-hide need X11. Under a Wayland
// session that also offers X (XWayland) the client asks for the xcb
// platform, unless the user chose a platform. The platform to ask for, or
// empty to leave Qt's choice.
QByteArray preferredPlatform(bool waylandSession, bool xDisplay, bool platformChosen);
// The line the client prints when it runs where windows cannot be placed.
QString placementWarning();

} // namespace kavro::window

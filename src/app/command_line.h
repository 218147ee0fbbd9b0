#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The program's command line, read into values as a pure function so every
// option can be checked without a window.
namespace kavro {

enum class StartWindowState
{
    Normal,
    Minimized,
    Maximized
};

// A tap on a control, for automation: the first visible control showing
// caption is tapped ms after the window first shows.
struct TTap
{
    QString caption;
    int ms = 0;
    bool operator==(const TTap &) const = default;
};

// A picture of the main window, with any popup or dialog that is open, ms
// after the window first shows.
struct TShot
{
    QString file;
    int ms = 0;
    bool operator==(const TShot &) const = default;
};

struct TCommandLine
{
    // Target geometry to apply at the first activation (left, top, width, height).
    int wwl = 0, WWt = 0, WWw = 0, WWh = 0;
    std::optional<StartWindowState> ws; // set when an option asked for a state
    bool kioskMode = false;
    QString kioskPIN;
    QString kioskPinFile; // read by the caller; its first line is the PIN
    bool openFullscreen = false;
    QString screenshot; // a PNG of the window once the first layout is shown
    int quitAfterMs = -1;
    bool quitWhenShown = false; // close once the first layout has been painted
    QList<TTap> taps;
    QList<TTap> menus; // menu entries to open by caption key, with their times
    QList<TShot> shots;
    int demo = 0;        // 1..3: start that demo instead of the active account
    int demoIfUnset = 0; // 1..3: start that demo when no account is set up
    bool help = false;
};

// args without the program name. window is the window's geometry at that
// moment (the position options use its size, not an earlier "--size");
// screen is the screen's size. Unknown arguments are ignored.
TCommandLine parseCommandLine(const QStringList &args, const QRect &window, const QSize &screen);

// The text "--help" prints.
QString commandLineHelp();

} // namespace kavro

#pragma once

#include "command_line.h"

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class TLocalImages;
class TQuib;
struct TkavroSettingsData;

// The start of the client apart from the window's own work. The window runs
// these steps in this order, its own steps (menus, palette, timers) in
// between: prepareProcess, makeController, makeImageCache, loadSettings,
// applyAccountDesign, storedPlacement (the window takes its last geometry),
// activate, then either a demo or the cached layout of the active account
// followed by the connection.
namespace kavro::startup {

// Before the window has its parts: the list of languages, the shared unit
// (data folder, delayed tasks, fonts, image folder, status cache, version
// number), the log "log.txt" in the data folder, then the system's language.
// Returns the language chosen.
QString prepareProcess();

// The controller in that language, with the demo simulator that lives as
// long as the controller does.
std::unique_ptr<TQuib> makeController(const QString &language);

// The local image cache, handed to the controller.
std::unique_ptr<TLocalImages> makeImageCache(TQuib &quib);

// "settings.xcf" in the data folder.
QString settingsPath();
// Reads the settings file; a missing or damaged file leaves the controller's
// defaults and start-up goes on.
void loadSettings(TQuib &quib);

// How the window stood when it was closed last: its normal geometry (when
// one was stored) and its state; state 9 stands for full screen.
struct TStoredPlacement
{
    std::optional<QRect> geometry;
    bool fullScreen = false;
    std::optional<StartWindowState> state;
};
TStoredPlacement storedPlacement(const TkavroSettingsData &d);

// The look of the active account, or the classic look without one. A running
// demo keeps its own look.
void applyAccountDesign(const TQuib &quib);

// Makes the controller active and loads the active account's images.
void activate(TQuib &quib, TLocalImages &images);

// The demo the command line asks for: "--demo", else "--demo-if-unset" when
// the active account is not set up; 0 for none (only 1-3 start one).
int demoToStart(const TCommandLine &cmd, const TQuib &quib);

// Demo n (1-3) takes over: its look (demo 1 and 2 design one with schemes 4
// and 1, demo 3 classic), the account's connection closed, the demo images.
// False for any other n.
bool enterDemo(TQuib &quib, TLocalImages &images, int n);
// The demo profile of demo n in the controller's language replaces the model.
void loadDemoProfile(TQuib &quib, int n);

// The cached pages of the active account show at once, before the device
// answers; then the controller connects.
void showCachedLayoutAndReconnect(TQuib &quib);

// The PIN in the first line of a kiosk PIN file; nothing when it cannot be read.
std::optional<QString> readKioskPin(const QString &path);

} // namespace kavro::startup

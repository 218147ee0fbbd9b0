#pragma once

#include "callbacks.h"

#include <QString>

#include <functional>

// Process-wide helpers: folders, identity, version, message-box hooks,
// opening addresses and sounds.
namespace kavro {

// The data folder (with a trailing "/"), created 0700 when missing. It is the
// application-data location, so XDG_DATA_HOME moves it.
QString getDataFolder();
QString dataFilePath(const QString &name);
// The folder that holds the named pictures' folder "Images" (with a trailing
// "/"): the program's own folder, or <prefix>/share/kavro/ for an installed
// program when only that one has "Images".
QString getAppFolder();
// The same choice for a program in programFolder.
QString appFolderFor(const QString &programFolder);

// Start-up of the shared helpers: data folder, "LImages", status cache and
// version number. Safe to call more than once.
void initBase();
// Shutdown: stops the delayed tasks.
void finalizeBase();

QString getDeviceID();
QString getDeviceName();

struct AppVersion
{
    int major = 0, minor = 0, release = 0, build = 0;
};
AppVersion getAppVersion();
int appVersionNumber(); // major * 1000000 + minor * 1000 + release

void setMarkerFile(bool on);
bool markerFileExists();

// Message boxes. The main window installs the handlers; without one a call
// does nothing and answers false. Every text passes through translate.
struct MessageHooks
{
    std::function<void(const QString &title, const QString &message)> showMessage;
    std::function<bool(const QString &title, const QString &message)> askQuestion;
    // Shows a PIN prompt; check tells whether the typed PIN is the right one.
    std::function<bool(const QString &title, const std::function<bool(const QString &)> &check)>
        askPIN;
    std::function<bool(const QString &message, const QString &title, const QString &button1,
                       const QString &button2)>
        askChoice;
};
void setMessageHooks(MessageHooks hooks);
void showWarning(const QString &message);
bool askWarning(const QString &message);
bool askConfirm(const QString &message);
bool askPIN(const QString &storedPin);
bool askChoice(const QString &message, const QString &title, const QString &button1,
               const QString &button2);

// What openURL would do with a text from a profile, the device or the web API.
struct OpenTarget
{
    enum class Kind
    {
        Rejected,
        Url,
        LocalFile
    };
    Kind kind = Kind::Rejected;
    QString target; // the address, or the local path
};
OpenTarget resolveOpenTarget(const QString &text);

// Opens http and https addresses; an "open " local file only after the user
// confirms, and never an executable. The opener is installed by the shell.
void setUrlOpener(std::function<bool(const QString &url)> opener);
bool openURL(const QString &text);

// The sound an alert names: a sound the client ships (":/sounds/<name>.wav")
// when name is a plain base name of one, else the default sound.
QString soundFile(const QString &name);
// Plays soundFile(name) through the player the shell installs; failures are
// ignored. Without a player or a name nothing plays.
void setSoundPlayer(std::function<void(const QString &path)> player);
void playSound(const QString &name);

// The window services the shell installs: powering the screen on and
// bringing the main window to the front. Without them nothing happens.
struct WindowHooks
{
    std::function<void()> wakeDisplay;
    std::function<void()> bringToFront;
};
void setWindowHooks(WindowHooks hooks);
void wakeDisplay();
void bringToFront();
// True for a plain file name from outside: no path separators, no "..".
bool isPlainName(const QString &name);

} // namespace kavro

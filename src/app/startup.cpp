/*
 * Carries out the client's start-up steps as free functions that the main window calls in turn, so
 * each step can also be run on its own. The controller and the image cache come back as unique
 * pointers owned by the caller, and the controller is given the cache's address, so the cache has
 * to stay alive while the controller uses it. The settings, design and demo steps all read and
 * change the same controller object.
 */
#include "startup.h"

#include "demo_controller.h"
#include "design.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "log.h"
#include "quib.h"
#include "settings_file.h"
#include "window_modes.h"

#include <QFile>

namespace kavro::startup {

// The language list is filled before the default language is chosen from it, and the log path is
// built only after initBase has set up the data folder that dataFilePath resolves against.
QString prepareProcess()
{
    initLanguageList();
    initBase();
    openLog(dataFilePath(QStringLiteral("log.txt")));
    return initDefaultLanguage();
}

std::unique_ptr<TQuib> makeController(const QString &language)
{
    auto quib = std::make_unique<TQuib>();
    quib->Lang = language;
    // Owned by the controller as its child.
    new TDemoController(quib.get());
    return quib;
}

std::unique_ptr<TLocalImages> makeImageCache(TQuib &quib)
{
    auto images = std::make_unique<TLocalImages>();
    quib.setLocalImages(images.get());
    return images;
}

QString settingsPath()
{
    return dataFilePath(QLatin1String(TkavroSettingsFile::kFileName));
}

void loadSettings(TQuib &quib)
{
    quib.loadSettings(settingsPath());
}

TStoredPlacement storedPlacement(const TkavroSettingsData &d)
{
    TStoredPlacement p;
    // A negative WinLeft means no geometry was stored, so geometry stays empty; for example
    // WinLeft 100, WinTop 50, 800 by 600 gives QRect(100, 50, 800, 600).
    if (d.WinLeft >= 0)
        p.geometry = QRect(d.WinLeft, d.WinTop, d.WinWidth, d.WinHeight);
    // Any state other than 1, 2 or 9 leaves both fullScreen and state unset, which the window
    // treats as a normal start.
    if (d.WinState == 9)
        p.fullScreen = true;
    else if (d.WinState == 1)
        p.state = StartWindowState::Minimized;
    else if (d.WinState == 2)
        p.state = StartWindowState::Maximized;
    return p;
}

void applyAccountDesign(const TQuib &quib)
{
    if (quib.demo != 0)
        return;
    TkavroDesign &design = TkavroDesign::instance();
    if (const TkavroSettings *a = quib.activeAccount())
        design.setDesign(a->designType, a->designColorScheme, a->autoDarkMode, false);
    else
        design.setDesign(kDesignClassic, 0, false, false);
}

void activate(TQuib &quib, TLocalImages &images)
{
    quib.setActive(true);
    // The active account's image list is loaded before the first fetch is started.
    images.Load(quib.data.accountnr);
    images.tryLoadNextImage();
}

int demoToStart(const TCommandLine &cmd, const TQuib &quib)
{
    // demoIfUnset applies only when no explicit demo was given; for example demo 0, demoIfUnset 2
    // and an account without a password gives 2, while an explicit demo always wins. The value is
    // not range-checked here; enterDemo rejects anything outside 1 to 3.
    if (cmd.demo == 0 && cmd.demoIfUnset > 0 && !window::isSetUp(quib.activeAccount()))
        return cmd.demoIfUnset;
    return cmd.demo;
}

bool enterDemo(TQuib &quib, TLocalImages &images, int n)
{
    if (n < 1 || n > 3)
        return false;
    TkavroDesign &design = TkavroDesign::instance();
    if (n == 1)
        design.setDesign(kDesignOne, 4, false, false);
    else if (n == 2)
        design.setDesign(kDesignOne, 1, false, false);
    else
        design.setDesign(kDesignClassic, 0, false, false);
    // The demo home needs no device: the account's connection is closed.
    quib.Disconnect();
    quib.demo = n;
    images.setDemoMode(true);
    return true;
}

void loadDemoProfile(TQuib &quib, int n)
{
    // The resource name joins the demo number and the upper-cased language; for example demo 2
    // with language "de" asks for "Demo2DE".
    const QString name = QStringLiteral("Demo%1%2").arg(n).arg(quib.Lang.toUpper());
    const QString xml = demoResourceText(name);
    // A missing resource leaves the current model untouched and only logs the name that was looked
    // for.
    if (xml.isEmpty()) {
        Log(QStringLiteral("No demo profile ") + name);
        return;
    }
    Log(QStringLiteral("Demo %1 started").arg(n));
    quib.parseProfileXML(xml);
}

void showCachedLayoutAndReconnect(TQuib &quib)
{
    quib.loadLayout();
    quib.Reconnect();
}

std::optional<QString> readKioskPin(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("Kiosk PIN file could not be read"));
        return std::nullopt;
    }
    // Only the first line is used, with whitespace and the line break trimmed; an empty first line
    // gives an empty string, not nullopt.
    return QString::fromUtf8(f.readLine()).trimmed();
}

} // namespace kavro::startup

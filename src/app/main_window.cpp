/*
 * The desktop client's main window: it builds the menus and an in-window popup host, wires the
 * controller's callbacks to its navigation and loading methods, and owns the layout widget that
 * shows the profile's pages. The controller reports a new model through onLayoutChanged, and
 * replaceLayout then removes the old layout before building one over the controller's current page
 * tree. Timers drive the return to a page after idling, hiding the menu bar, auto-hiding at a
 * screen edge and turning a maximised window into full screen. Menu dialogs are made on first use,
 * shown through the popup host and closed from their finished signal. Closing runs
 * closeApplication at most once, which disconnects and writes the status cache and window
 * placement.
 */
#include "main_window.h"

#include "alert_log_form.h"
#include "app_config.h"
#include "base_cell.h"
#include "camera_environment.h"
#include "connector.h"
#include "cell_actions.h"
#include "clean_screen.h"
#include "design.h"
#include "desktop_notifier.h"
#include "device_search.h"
#include "intro_panel.h"
#include "kavro_base.h"
#include "languages.h"
#include "layout_panel.h"
#include "list_page.h"
#include "local_images.h"
#include "log.h"
#include "message_boxes.h"
#include "page_component.h"
#include "pin_gate.h"
#include "pin_prompt.h"
#include "popups.h"
#include "profile_parser.h"
#include "quib.h"
#include "firmware_form.h"
#include "scenarios_form.h"
#include "scheduler_form.h"
#include "settings_dialog.h"
#include "simulation_form.h"
#include "startup.h"
#include "status_cache.h"
#include "task_delayed.h"
#include "tray_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QToolButton>
#include <QVBoxLayout>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSoundEffect>

#include <functional>

#include <cstdio>

namespace {

// Process-wide factory that each new main window copies in its constructor, so
// setDefaultPageStackFactory only reaches windows made after it is called.
TkavroPageStackFactory &defaultPageStackFactory()
{
    // A function-local static, built on the first call and shared by the getter and the setter.
    static TkavroPageStackFactory factory;
    return factory;
}

// Wall-clock milliseconds, used for the idle timestamps and the auto-hide delay.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

TkavroMainForm::TkavroMainForm(const QStringList &args, QWidget *parent)
    : QMainWindow(parent), m_pageFactory(defaultPageStackFactory())
{
    // Setup order matters: the popup host and message hooks come before the controller is made, so
    // messages raised while it starts and loads settings can already show inside the window.
    setWindowTitle(QStringLiteral("kavro"));
    resize(886, 800);
    // The idle clock starts now, so the first idle tick measures from the window's creation.
    m_idle.lastUserActiveMs = nowMs();
    m_idle.previousActiveApplication = true;
    // The language returned here is handed to makeController further down.
    const QString lang = kavro::startup::prepareProcess();

    MainPanel = new QWidget(this);
    auto *box = new QVBoxLayout(MainPanel);
    box->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(MainPanel);
    // Messages, questions and dialogs show over the pages, inside the window.
    m_popups = new TkavroPopupHost(MainPanel);
    kavro::app::installMessageHooks(m_popups);
    // A global hook that captures this; the destructor clears it.
    kavro::setTitledPinPrompt([this](const QString &title, const QString &text,
                                     const std::function<bool(const QString &)> &check) {
        return m_popups->popupPIN(title, check, text);
    });
    // The cells' popups (colour temperature, shutter, colour wheel) show as
    // popup windows that a tap on the background closes.
    TkavroCellPopupService cellPopups;
    // The service is held globally, so it captures a guarded pointer and does nothing once the
    // host is gone.
    cellPopups.show = [popups = QPointer<TkavroPopupHost>(m_popups)](QWidget *content) {
        if (content)
            content->setProperty("kavroCellPopup", true);
        if (popups)
            popups->popupWindow2(content, false, true, false);
    };
    cellPopups.close = [popups = QPointer<TkavroPopupHost>(m_popups)](QWidget *content) {
        if (popups)
            popups->closePopupWindow2(content);
    };
    // Yields null once the main window has been destroyed.
    cellPopups.window = [self = QPointer<QWidget>(this)]() -> QWidget * { return self; };
    kavro::setCellPopupService(std::move(cellPopups));
    // Escape with nothing stacked cancels the settings' PIN panel first.
    m_popups->onCloseWindowFirst = [this] {
        // Returns true only when it cancelled the PIN panel itself; false leaves the close to the
        // host.
        if (m_settings && m_popups->windowItem() == m_settings && m_settings->pinPanelOpen()) {
            m_settings->cancelPinPanel();
            return true;
        }
        return false;
    };
    createMenus();
    // The menu bar is not installed yet, so this call returns at once without creating a bar.
    showMenuBar(false);
    InitLanguage();
    // Runs before the controller exists; the tray text callback checks for a missing controller
    // and gives an empty string until then.
    installAlertServices();

    // The controller; the page source and camera environment below hold guarded pointers to it.
    m_quib = kavro::startup::makeController(lang);
    // Sub-page rows find their page in the profile's page tree.
    TkavroListPage::setBasePageSource(
        [quib = QPointer<TQuib>(m_quib.get())]() -> TkavroPageComponent * {
            // Null once the controller is gone, or when it has no page tree.
            return quib ? quib->basePage.get() : nullptr;
        });
    // Cameras follow how the device is reached.
    kavro::camera::setEnvironmentSource(
        [quib = QPointer<TQuib>(m_quib.get())]() -> kavro::camera::TCameraEnvironment {
            // Example: with no connector, local is true; with a remote connector and an account
            // using RLX, local is false and accountUsesRLX true. A relay ticket is asked for only
            // when account, connector and ticket callback all exist.
            kavro::camera::TCameraEnvironment env;
            if (!quib)
                return env;
            env.demo = quib->demo != 0;
            TkavroSettings *a = quib->activeAccount();
            TkavroConnector *c = quib->kavroConnector;
            env.local = !c || c->local;
            env.accountUsesRLX = a && a->useRLX;
            if (a && c && c->relayTicket)
                env.relayTicket = c->relayTicket(*a);
            return env;
        });
    m_quib->onLayoutChanged = [this] { LayoutChanged(); };
    m_quib->onAlert = [this] { AlertReceived(); };
    m_quib->onUserAction = [this] { UserAction(); };
    m_quib->onGotoAccount = [this](int nr) { GotoAccount(nr); };
    // If GotoAccount returns early (the same account, no demo), the page is still looked up in the
    // current layout.
    m_quib->onGotoAccountPage = [this](int nr, const QString &page) {
        GotoAccount(nr);
        GotoAccountPageName(page);
    };
    m_quib->onGotoMenu = [this](int nr) { GotoMenu(nr); };
    m_quib->onShowLoadingForm = [this] { ShowLoadingForm(); };
    m_quib->onHideLoadingForm = [this] { HideLoadingForm(); };
    // A failed profile load only takes the loading popup away.
    m_quib->onLoadProfileFailed = [this] { HideLoadingForm(); };
    // A scene, schedule or simulation reply that could not be read whole:
    // nothing of it is shown, the user hears why.
    m_quib->onExchangeError = [](int kind, const QString &error) {
        // Shown as the translated text for the kind followed by the raw error in parentheses.
        kavro::showWarning(kavro::translate(TQuib::exchangeErrorText(kind)) + QStringLiteral(" (") +
                           error + QLatin1Char(')'));
    };
    m_quib->shell.askValidationCode = [this](const QString &title, const QString &text,
                                             int expected) {
        // Connection warnings wait while the code is asked for.
        m_quib->OtherWarning = true;
        // The popup's result is the callback's answer.
        return m_popups->popupMVC(title, text, expected);
    };
    m_images = kavro::startup::makeImageCache(*m_quib);
    kavro::startup::loadSettings(*m_quib);
    // Design and menu texts are applied again now that the stored settings are loaded.
    applyDesign();
    showMenuBar(false);
    InitLanguage();

    const kavro::startup::TStoredPlacement stored = kavro::startup::storedPlacement(m_quib->data);
    if (stored.geometry) {
        // m_settingSize makes resizeEvent and moveEvent skip remembering geometry and restarting
        // MaximizeTimer while the stored rectangle is applied.
        m_settingSize = true;
        setGeometry(*stored.geometry);
        m_settingSize = false;
        // The stored rectangle becomes the normal-size rectangle that leaving full screen and
        // closing fall back to.
        m_saveRect = *stored.geometry;
    }
    m_openFullscreen = stored.fullScreen;
    m_ws = stored.state;

    kavro::startup::activate(*m_quib, *m_images);

    // The current geometry and screen size go to the parser along with the arguments; the
    // resulting rectangle is what showStart applies.
    m_cmd = kavro::parseCommandLine(args, geometry(), screenSize());
    // A positive demo number starts that demo; otherwise the cached layout is shown and
    // reconnection begins.
    if (const int demo = kavro::startup::demoToStart(m_cmd, *m_quib); demo > 0)
        startDemo(demo);
    else
        kavro::startup::showCachedLayoutAndReconnect(*m_quib);

    if (!m_cmd.kioskPinFile.isEmpty()) {
        // When the file can be read its PIN replaces the one from the arguments; otherwise the
        // earlier PIN stays.
        if (const std::optional<QString> pin = kavro::startup::readKioskPin(m_cmd.kioskPinFile))
            m_cmd.kioskPIN = *pin;
    }
    // The command line can only turn full screen on and only replaces the stored state when it
    // gives a non-zero one.
    if (m_cmd.openFullscreen)
        m_openFullscreen = true;
    if (m_cmd.ws)
        m_ws = m_cmd.ws;
    // Only when no stored geometry was valid does the command-line rectangle become the normal
    // one.
    if (!m_saveRect.isValid())
        m_saveRect = QRect(m_cmd.wwl, m_cmd.WWt, m_cmd.WWw, m_cmd.WWh);

    // Every five seconds idleTick checks for a return to the start page; setIdleIntervalMs can
    // change the period.
    inactiveTimer.setInterval(5000);
    connect(&inactiveTimer, &QTimer::timeout, this, [this] { idleTick(); });
    inactiveTimer.start();
    // Once a second the menu bar is hidden again when nothing in it is in use.
    MenuTimer.setInterval(1000);
    connect(&MenuTimer, &QTimer::timeout, this, [this] { menuTimerTick(); });
    MenuTimer.start();
    // Its interval is set here but it starts only on the first showEvent.
    HideTimer.setInterval(250);
    connect(&HideTimer, &QTimer::timeout, this, [this] { hideTimerTick(); });
    // Restarted by resizes and by becoming maximised; 50 ms after the last of these, a window
    // still maximised and not in full screen goes full screen, so maximising means full screen.
    MaximizeTimer.setSingleShot(true);
    MaximizeTimer.setInterval(50);
    connect(&MaximizeTimer, &QTimer::timeout, this, [this] {
        if (isMaximized() && !m_fullScreenActive)
            setToFullScreen(true);
    });
    // Each button starts hidden; UpdateFSButtons shows and places them.
    auto fsButton = [this](QStyle::StandardPixmap icon, auto slot) {
        auto *b = new QToolButton(this);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->hide();
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    FSCloseButton = fsButton(QStyle::SP_TitleBarCloseButton, [this] { close(); });
    FSNormButton = fsButton(QStyle::SP_TitleBarNormalButton, [this] { setToFullScreen(false); });
    // Minimising leaves full screen first and minimises 750 ms later.
    FSMinButton = fsButton(QStyle::SP_TitleBarMinButton, [this] {
        setToFullScreen(false);
        QTimer::singleShot(750, this, [this] { Tominimize(); });
    });

    // An application-wide filter, so presses, keys and wheel turns in any child count as activity
    // and reach the menu and popup key handling; the destructor removes it.
    qApp->installEventFilter(this);

    // Work the first page need not wait for follows its first paint, or
    // comes after a second when nothing is painted (a minimised start).
    QTimer::singleShot(1000, this, [this] { afterFirstPaint(); });

    // A value of zero quits on the next pass of the event loop; negative values set no timer.
    if (m_cmd.quitAfterMs >= 0)
        QTimer::singleShot(m_cmd.quitAfterMs, this, [this] { quitNow(); });
}

TkavroMainForm::~TkavroMainForm()
{
    // The filter goes first so no event reaches the window while it is torn down; closeApplication
    // does nothing when closeEvent already ran it.
    qApp->removeEventFilter(this);
    closeApplication();
    // A layout made after the close sequence goes too, while the controller
    // it talks to is still there; so does the settings dialog.
    replaceLayout(NextLayout::None);
    delete m_settings;
    // These forms are held by QPointer (openMenuForm takes them as QPointer references), so one
    // already deleted is null and its delete does nothing.
    delete m_scenes;
    delete m_simulation;
    delete m_scheduler;
    // The global hooks capture this and are cleared so nothing calls into a destroyed window.
    kavro::setTitledPinPrompt({});
    kavro::setCellPopupService({});
    TkavroListPage::setBasePageSource({});
}

TkavroLayout *TkavroMainForm::layout() const
{
    // Null when no layout is shown.
    return m_layout.data();
}

void TkavroMainForm::setDefaultPageStackFactory(TkavroPageStackFactory factory)
{
    defaultPageStackFactory() = std::move(factory);
}

void TkavroMainForm::setPageStackFactory(TkavroPageStackFactory factory)
{
    // A shown layout is rebuilt at once so it uses the new factory; without one the factory
    // applies to the next layout.
    m_pageFactory = std::move(factory);
    if (m_layout)
        LayoutChanged();
}

void TkavroMainForm::setIdleIntervalMs(int ms)
{
    inactiveTimer.setInterval(ms);
}

// ---- menus -------------------------------------------------------------------

void TkavroMainForm::createMenus()
{
    // Actions are made with empty texts; InitLanguage fills them and dereferences each one, so it
    // must run after this.
    kavroMenu = new QMenu(this);
    AboutAction = kavroMenu->addAction(QString(), this, [this] { showAbout(); });
    CleanScreenAction = kavroMenu->addAction(QString(), this, [this] { ShowCleanScreen(); });
    kavroMenu->addSeparator();
    // Item i starts demo i+1 through a negative account number. Example: i=1 with no demo running
    // calls GotoAccount(-2), which starts demo 2; while demo 2 runs it calls GotoAccount with the
    // active account, which passes GotoAccount's guard because a demo runs and so ends the demo.
    for (int i = 0; i < 3; ++i)
        MenuStartDemo[i] = kavroMenu->addAction(QString(), this, [this, i] {
            // While demo i+1 runs its item ends it by reopening the account.
            if (m_quib->demo == i + 1)
                GotoAccount(m_quib->data.accountnr);
            else
                GotoAccount(-(i + 1));
        });
    // The items say Start or End according to the demo running when the menu opens.
    connect(kavroMenu, &QMenu::aboutToShow, this, [this] { refreshDemoItems(); });
    kavroMenu->addSeparator();
    // Quit goes through GotoMenu(-1), which forces the close past the tray.
    QuitAction = kavroMenu->addAction(QString(), this, [this] { GotoMenu(-1); });
    QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Added to the window too, so the shortcut works while the menu bar is hidden.
    addAction(QuitAction);

    ViewMenu = new QMenu(this);
    FullscreenAction = ViewMenu->addAction(QString());
    FullscreenAction->setCheckable(true);
    // Its checked state is set by setToFullScreen and read by UpdateFSButtons.
    FullscreenAction->setShortcut(QKeySequence::FullScreen);
    connect(FullscreenAction, &QAction::triggered, this, [this](bool on) { setToFullScreen(on); });
    addAction(FullscreenAction);
    AlertLogAction = ViewMenu->addAction(QString(), this, [this] { AlertLogMenuClick(); });

    ActionsMenu = new QMenu(this);
    KNXenableAction = ActionsMenu->addAction(QString(), this, [this] {
        // Remote access is never switched while a demo runs.
        if (m_quib->demo == 0)
            m_quib->enableRemoteAccess();
    });
    KNXdisableAction = ActionsMenu->addAction(QString(), this, [this] {
        if (m_quib->demo == 0)
            m_quib->disableRemoteAccess();
    });
    ActionsMenu->addSeparator();
    FirmwareAction = ActionsMenu->addAction(QString(), this, [this] { FirmwareUpdateAction(); });
    ReloadProfileAction = ActionsMenu->addAction(QString(), this, [this] { LoadProfile(); });

    SettingsMenu = new QMenu(this);
    // The literal name is both the dispatch key for openMenuDialog and the menu's initial key;
    // names openMenuDialog does not know go to onOpenDialog.
    auto dialog = [this](const char *name) {
        return SettingsMenu->addAction(QString(), this, [this, name] {
            showMenuBar(false);
            openMenuDialog(QLatin1String(name));
        });
    };
    GeneralSettingsAction = dialog("Open settings");
    GeneralSettingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addAction(GeneralSettingsAction);
    StyleSettingsAction = dialog("DesignStyle");
    ScenariosAction = dialog("Scenarios");
    SchedulersAction = dialog("Scheduler");
    SimulationAction = dialog("Presence simulation");
    SEMAction = dialog("SEM");
    SonosAuthAction = dialog("Link your Sonos account");

    // Belongs to no menu and works only through its shortcut on the window.
    MinimizeAction = new QAction(this);
    MinimizeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(MinimizeAction, &QAction::triggered, this, [this] { Tominimize(); });
    addAction(MinimizeAction);
}

void TkavroMainForm::InitLanguage()
{
    using kavro::translate;
    kavroMenu->setTitle(QStringLiteral("kavro"));
    // Each text is looked up by its English key; the method runs again after the settings dialog
    // closes.
    AboutAction->setText(translate(QStringLiteral("About")));
    CleanScreenAction->setText(translate(QStringLiteral("ScreenClean")));
    QuitAction->setText(translate(QStringLiteral("Quit")));
    ViewMenu->setTitle(translate(QStringLiteral("View")));
    FullscreenAction->setText(translate(QStringLiteral("Fullscreen")));
    AlertLogAction->setText(translate(QStringLiteral("Alerts log")));
    ActionsMenu->setTitle(translate(QStringLiteral("Actions")));
    KNXenableAction->setText(translate(QStringLiteral("Enable remote KNX access")));
    KNXdisableAction->setText(translate(QStringLiteral("Disable remote KNX access")));
    FirmwareAction->setText(translate(QStringLiteral("Update device firmware")));
    ReloadProfileAction->setText(translate(QStringLiteral("Reload profile")));
    SettingsMenu->setTitle(translate(QStringLiteral("Settings")));
    GeneralSettingsAction->setText(translate(QStringLiteral("Open settings")));
    StyleSettingsAction->setText(translate(QStringLiteral("DesignStyle")));
    ScenariosAction->setText(translate(QStringLiteral("Scenarios")));
    SchedulersAction->setText(translate(QStringLiteral("Scheduler")));
    SimulationAction->setText(translate(QStringLiteral("Presence simulation")));
    SEMAction->setText(translate(QStringLiteral("SEM")));
    SonosAuthAction->setText(translate(QStringLiteral("Link your Sonos account")));
    refreshDemoItems();
    if (m_tray)
        m_tray->retranslate();
}

void TkavroMainForm::refreshDemoItems()
{
    // Zero while no controller exists, which is the case on the first call from the constructor.
    const int running = m_quib ? m_quib->demo : 0;
    for (int i = 0; i < 3; ++i) {
        if (!MenuStartDemo[i])
            continue;
        // Example: with demo 2 running, item index 1 reads End demo 2 and the others Start demo 1
        // and Start demo 3.
        const QString key =
            running == i + 1 ? QStringLiteral("End demo %1") : QStringLiteral("Start demo %1");
        MenuStartDemo[i]->setText(kavro::translate(key.arg(i + 1)));
    }
}

void TkavroMainForm::updateMenu()
{
    const TkavroSettings *a = m_quib->activeAccount();
    // Most items follow menuEnabling for the active account and demo state; firmware needs a
    // set-up account and no demo.
    const kavro::window::TMenuEnabling m = kavro::window::menuEnabling(a, m_quib->demo != 0);
    KNXenableAction->setEnabled(m.KNXenable);
    KNXdisableAction->setEnabled(m.KNXdisable);
    ReloadProfileAction->setEnabled(m.ReloadProfile);
    AlertLogAction->setEnabled(m.AlertLog);
    ScenariosAction->setEnabled(m.Scenarios);
    SchedulersAction->setEnabled(m.Schedulers);
    StyleSettingsAction->setEnabled(m.StyleSettings);
    SimulationAction->setEnabled(m.Simulation);
    SEMAction->setEnabled(m.SEM);
    SonosAuthAction->setEnabled(m.SonosAuth);
    FirmwareAction->setEnabled(kavro::window::isSetUp(a) && m_quib->demo == 0);
}

void TkavroMainForm::afterFirstPaint()
{
    // Runs once: from the timer set in the constructor or from the first paint of the layout,
    // whichever comes first, and never after close.
    if (m_afterFirstPaintDone || m_closed)
        return;
    m_afterFirstPaintDone = true;
    installMenuBar();
    startDeviceSearch();
    // logind announces sleep and wake-up on the system bus.
    QDBusConnection bus = QDBusConnection::systemBus();
    // The old-style connect needs prepareForSleep to be a slot; without a system bus no sleep
    // handling is set up.
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void TkavroMainForm::startDeviceSearch()
{
    // Once per run; a demo home sends nothing over the network, so the
    // search waits until an account is shown.
    if (m_searcher || m_quib->demo != 0)
        return;
    m_searcher = new TkavroDeviceSearcher(this);
    m_searcher->start();
}

void TkavroMainForm::installMenuBar()
{
    // Installed once; the bar starts hidden and the four menus are added in this order.
    if (m_menuBarInstalled || m_closed)
        return;
    m_menuBarInstalled = true;
    QMenuBar *bar = menuBar();
    bar->setVisible(false);
    for (QMenu *menu : {kavroMenu, ViewMenu, ActionsMenu, SettingsMenu})
        bar->addMenu(menu);
}

bool TkavroMainForm::menuBarShown() const
{
    // The flag is checked first because menuBar() would create a bar that was never installed.
    return m_menuBarInstalled && menuBar()->isVisible();
}

void TkavroMainForm::showMenuBar(bool show)
{
    // In kiosk mode the bar is never shown; hiding it before installation does nothing, so no bar
    // is made early.
    if (show && m_cmd.kioskMode)
        return;
    if (!show && !m_menuBarInstalled)
        return;
    installMenuBar();
    menuBar()->setVisible(show);
    // Hiding gives the keyboard back to the window when a layout is shown.
    if (!show && m_layout)
        setFocus();
}

void TkavroMainForm::menuTimerTick()
{
    if (!menuBarShown())
        return;
    QWidget *focus = QApplication::focusWidget();
    // The bar counts as in use while a popup menu is open, the focus is in the bar or it has an
    // active action; otherwise it hides within a second.
    const bool inMenu = QApplication::activePopupWidget() ||
                        (focus && (focus == menuBar() || menuBar()->isAncestorOf(focus)));
    if (!inMenu && !menuBar()->activeAction())
        showMenuBar(false);
}

// ---- layout and navigation ------------------------------------------------------

void TkavroMainForm::replaceLayout(NextLayout next)
{
    // Example order: the controller first stops pointing at the layout and drops its pending
    // senders, the guarded pointer is cleared, and only then the widget is deleted.
    if (TkavroLayout *old = m_layout.data()) {
        // The old layout hears nothing more before it goes: the controller
        // hands it no status text and pending answers reach nobody. Its
        // pages point into the controller's previous model, which the
        // controller frees right after a new layout is made, so it goes now.
        m_quib->layout = nullptr;
        m_quib->RemoveAllSenders(nullptr);
        m_layout = nullptr;
        delete old;
    }
    // None only removes the layout, as the destructor, closing and suspend need.
    if (next == NextLayout::None)
        return;
    // The new layout takes the controller's page tree and start frame as they are now, so this
    // must follow the controller's new model.
    auto *l = new TkavroLayout(m_quib.get(), m_quib->basePage.get(), m_quib->XMLstartFrame.get(),
                               m_pageFactory, MainPanel);
    MainPanel->layout()->addWidget(l);
    m_layout = l;
    // From here the controller talks to this layout, and alerts it shows go to notifyAlert.
    m_quib->layout = l;
    l->onAlertShown = [this](const QString &text) { notifyAlert(text); };
    l->show();
}

void TkavroMainForm::LayoutChanged()
{
    UserActive();
    replaceLayout(NextLayout::FromModel);
    const TkavroPageComponent *base = m_quib->basePage.get();
    // The logged name is the first cell of the first section, or empty when either is missing.
    const TkavroPageComponent *section = base ? base->getSection(0) : nullptr;
    const TkavroPageComponent *start = section ? section->getCell(0) : nullptr;
    kavro::Log(QStringLiteral("Layout shown: ") + (start ? start->Name() : QString()));
    // A new layout ends the loading; popups stay over it.
    HideLoadingForm();
    // The new layout is a later sibling of the host under MainPanel and would otherwise lie above
    // it.
    m_popups->raise();
    updateMenu();
    m_images->tryLoadNextImage();
}

void TkavroMainForm::ShowLoadingForm()
{
    // Only one loading popup at a time; m_loadingId is zero when none is shown.
    if (m_loadingId != 0)
        return;
    m_loadingId = m_popups->showPopup(QString(), QStringLiteral("Loading . . ."), QString(),
                                      QString(), QString(), {}, {}, false);
    // It has no button: should the device never answer, it does not stay.
    const int id = m_loadingId;
    // The id check keeps an old timer from closing a newer popup: shown as 5, closed, shown again
    // as 7; when the timer for 5 fires, 7 differs and the popup stays.
    QTimer::singleShot(kLoadingPopupMaxMs, this, [this, id] {
        if (m_loadingId == id)
            HideLoadingForm();
    });
}

void TkavroMainForm::HideLoadingForm()
{
    if (m_loadingId == 0)
        return;
    m_popups->closePopup(m_loadingId);
    m_loadingId = 0;
}

void TkavroMainForm::LoadProfile()
{
    // Delayed tasks and web calls for the current profile are dropped before the profile is
    // reloaded and the connection restarted.
    kavro::cancelAllDelayed();
    m_quib->cancelAllHTTPcalls();
    m_quib->reloadConfigProxy(nullptr);
    m_quib->Reconnect();
}

void TkavroMainForm::UserAction()
{
    // An action in the controller closes an open menu bar.
    if (menuBarShown())
        showMenuBar(false);
}

void TkavroMainForm::AlertReceived()
{
    // An alert brings an edge-hidden window back after 250 ms.
    if (m_autoHiding)
        QTimer::singleShot(250, this, [this] { AutoShow(); });
}

void TkavroMainForm::notifyAlert(const QString &text)
{
    // Desktop notifications appear only when the window is not active and the setting allows them.
    if (isActiveWindow() || !TkavroConfig::desktopNotifications())
        return;
    const TkavroSettings *a = m_quib->activeAccount();
    // The account name is the title unless a demo runs or the name is empty; then the title is
    // kavro.
    const QString title = a && m_quib->demo == 0 && !a->Accountname.isEmpty()
                              ? a->Accountname
                              : QStringLiteral("kavro");
    m_notifier->notify(title, text);
}

void TkavroMainForm::installAlertServices()
{
    // The sound player and window hooks are global and are not cleared by the destructor; the
    // guarded pointer makes them do nothing once the window is gone.
    const QPointer<TkavroMainForm> self(this);
    kavro::setSoundPlayer([self](const QString &path) {
        if (self)
            self->playSoundFile(path);
    });
    kavro::setWindowHooks({[self] {
                               if (self)
                                   self->wakeDisplay();
                           },
                           [self] {
                               if (self)
                                   self->bringToFront();
                           }});
    m_notifier = new TkavroDesktopNotifier(QDBusConnection::sessionBus(), this);
    // The tray icon, where the desktop has a tray (never on a kiosk panel).
    if (!m_cmd.kioskMode && TkavroTrayIcon::available()) {
        m_tray = new TkavroTrayIcon(this, [self] {
            if (!self || !self->m_quib)
                return QString();
            // The tooltip text is chosen in order: demo, connected, not connected.
            const char *key = self->m_quib->demo != 0  ? "Tray demo"
                              : self->m_quib->connected ? "Tray connected"
                                                        : "Tray not connected";
            return kavro::translate(QLatin1String(key));
        }, this);
        m_tray->onShowWindow = [self] {
            if (self)
                self->bringToFront();
        };
        m_tray->onQuit = [self] {
            if (self)
                self->GotoMenu(-1);
        };
    }
}

void TkavroMainForm::playSoundFile(const QString &path)
{
    // One player for every alert, made when first needed; without a sound
    // card it plays nothing and says nothing.
    if (!m_sound)
        m_sound = new QSoundEffect(this);
    // Resource paths become qrc URLs, so a path such as ":/x.wav" becomes "qrc:/x.wav".
    const QUrl source(QStringLiteral("qrc") + path);
    // The source is set only when it changes, so repeating the same alert sound does not reload
    // it.
    if (m_sound->source() != source)
        m_sound->setSource(source);
    m_sound->setVolume(1.0);
    m_sound->play();
}

void TkavroMainForm::wakeDisplay()
{
    // A pointer that moved counts as activity for the screen saver; the
    // desktop's screen saver is also told so on the session bus.
    const QPoint at = QCursor::pos();
    // The pointer moves one pixel right and returns to its place 40 ms later.
    QCursor::setPos(at + QPoint(1, 0));
    QTimer::singleShot(40, this, [at] { QCursor::setPos(at); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity")));
}

void TkavroMainForm::bringToFront()
{
    // A minimised window is restored, a hidden one shown; either way it is raised and given focus.
    if (isMinimized())
        showNormal();
    else if (isHidden())
        show(); // closed to the tray
    raise();
    activateWindow();
}

void TkavroMainForm::HeaderClick()
{
    // Outside kiosk mode a header click toggles the menu bar.
    if (m_cmd.kioskMode)
        return;
    showMenuBar(!menuBarShown());
}

void TkavroMainForm::StatusIconClicked()
{
    if (!m_cmd.kioskMode) {
        HeaderClick();
        return;
    }
    // In kiosk mode an empty PIN leaves full screen at once; otherwise the PIN must be entered
    // correctly.
    if (m_cmd.kioskPIN.isEmpty() || kavro::askPIN(m_cmd.kioskPIN))
        setToFullScreen(false);
}

void TkavroMainForm::GotoAccount(int nr)
{
    TkavroSettingsData &d = m_quib->data;
    // The active account again, or an index beyond the list, changes nothing
    // unless a demo runs (then the active account comes back).
    if (nr >= 0 && m_quib->demo == 0 && (nr == d.accountnr || size_t(nr) >= d.accounts.size()))
        return;
    kavro::cancelAllDelayed();
    m_quib->cancelAllHTTPcalls();
    // Negative numbers name a demo, so -nr is the demo to start.
    if (nr < 0) {
        startDemo(-nr);
        return;
    }
    m_quib->demo = 0;
    m_images->setDemoMode(false);
    startDeviceSearch();
    refreshDemoItems();
    AlertLogAction->setEnabled(true);
    // The connection is dropped before the account changes, and settings are saved only when the
    // number really changed.
    m_quib->Disconnect();
    if (size_t(nr) < d.accounts.size()) {
        const bool changed = nr != d.accountnr;
        d.accountnr = nr;
        if (changed)
            m_quib->saveSettings();
    }
    applyDesign();
    kavro::startup::activate(*m_quib, *m_images);
    // Without an account this shows the start screen again.
    kavro::startup::showCachedLayoutAndReconnect(*m_quib);
    updateMenu();
    m_quib->getSerialNumber();
}

void TkavroMainForm::startDemo(int n)
{
    if (!kavro::startup::enterDemo(*m_quib, *m_images, n))
        return;
    refreshDemoItems();
    AlertLogAction->setEnabled(false);
    applyDesign();
    kavro::startup::loadDemoProfile(*m_quib, n);
    updateMenu();
}

namespace {
// A press and a release at local, as a finger would give them.
void clickAt(QWidget *under, const QPointF &local)
{
    // The press may delete the widget, for example by closing a popup, so the release is sent only
    // if it still exists.
    const QPointF global = under->mapToGlobal(local);
    QPointer<QWidget> guard(under);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(under, &press);
    if (guard) {
        // The release reports no buttons held, as the button has just been let go.
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(guard, &release);
    }
}
} // namespace

bool TkavroMainForm::tapControl(const QString &caption)
{
    // Rows further down the shown pages are built first, as if scrolled to.
    for (TkavroListPage *page : findChildren<TkavroListPage *>()) {
        if (page->isVisible())
            page->buildAllRows();
    }
    QWidget *target = findCaption(caption);
    if (!target) {
        // A row of a dialog's list: a click on it selects it.
        for (QListWidget *list : findChildren<QListWidget *>()) {
            if (!list->isVisible())
                continue;
            // The whole text, else its first line (rows of two lines).
            QList<QListWidgetItem *> rows = list->findItems(caption, Qt::MatchExactly);
            if (rows.isEmpty())
                rows = list->findItems(caption + QLatin1Char('\n'), Qt::MatchStartsWith);
            if (rows.isEmpty())
                continue;
            list->scrollToItem(rows.first());
            const QRect r = list->visualItemRect(rows.first());
            clickAt(list->viewport(), QPointF(r.center()));
            kavro::Log(QStringLiteral("Tapped ") + caption);
            return true;
        }
        kavro::Log(QStringLiteral("Nothing to tap: ") + caption);
        // Nothing found is logged and reported as false.
        return false;
    }
    // A press and a release where the caption is drawn, as a finger would:
    // the widget under that point gets them (a label passes them on to its
    // row or button).
    const QPointF at = QRectF(target->rect()).center();
    const QPointF global = target->mapToGlobal(at);
    QWidget *window = target->window();
    // The deepest widget at the caption's centre takes the click; if it is unrelated to the target
    // (something else covers it), the target itself takes it.
    QWidget *under = window->childAt(window->mapFromGlobal(global.toPoint()));
    if (!under || !(under == target || target->isAncestorOf(under) || under->isAncestorOf(target)))
        under = target;
    clickAt(under, under->mapFromGlobal(global));
    kavro::Log(QStringLiteral("Tapped ") + caption);
    return true;
}

QWidget *TkavroMainForm::findCaption(const QString &caption) const
{
    // Windows in front first: a dialog of its own, then this window (whose
    // in-window popups lie over its pages).
    QList<QWidget *> windows;
    // Other visible top-level windows come first, in the order QApplication gives them, and this
    // window last.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && w->isWindow())
            windows << w;
    }
    windows << const_cast<TkavroMainForm *>(this);
    const auto shows = [&](QWidget *w) {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return QString(b->text()).remove(QLatin1Char('&')) == caption;
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text() == caption;
        return false;
    };
    // Picture buttons by the name they give assistive technology, when no
    // text shows the caption.
    const auto named = [&](QWidget *w) {
        // Buttons and labels are left out here, since the first pass already compared their texts.
        return !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLabel *>(w) &&
               !w->accessibleName().isEmpty() && w->accessibleName() == caption;
    };
    // Two passes: every window is searched by shown text before any is searched by accessible
    // name.
    for (const auto &matches : {std::function<bool(QWidget *)>(shows),
                                std::function<bool(QWidget *)>(named)}) {
        for (QWidget *window : windows) {
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!w->isVisible() || !matches(w))
                    continue;
                // Only what is not covered by something else.
                const QPoint centre = w->mapTo(window, w->rect().center());
                QWidget *top = window->childAt(centre);
                // The widget counts only when the top widget at its centre is itself, inside it or
                // one of its ancestors.
                if (!top || top == w || w->isAncestorOf(top) || top->isAncestorOf(w))
                    return w;
            }
        }
    }
    return nullptr;
}

void TkavroMainForm::GotoAccountPageName(const QString &name)
{
    // Profiles carry the name as the hexadecimal digits of its UTF-8 text.
    const QString decoded = kavro::decodeHexUrl(name);
    // An empty decoded name, or no layout, leaves the page as it is.
    if (m_layout && !decoded.isEmpty())
        m_layout->gotoPageName(decoded);
}

void TkavroMainForm::GotoMenu(int nr)
{
    kavro::Log(QStringLiteral("Menu %1").arg(nr));
    // Numbers 0, 1 and 9 all open the general settings; in kiosk mode Quit does nothing.
    switch (nr) {
    case -1:
        // Quit ends the client, also when closing would keep it in the tray.
        if (!m_cmd.kioskMode) {
            m_forceClose = true;
            close();
        }
        return;
    case 0:
    case 1:
    case 9:
        GeneralSettingsMenuClick();
        return;
    case 2:
        ScenariosMenuClick();
        return;
    case 3:
        SchedulersMenuClick();
        return;
    case 4:
        AlertLogMenuClick();
        return;
    case 6:
        SimulationMenuClick();
        return;
    case 21:
        ShowCleanScreen();
        return;
    default:
        // The energy window is not part of this client yet; other numbers
        // open nothing.
        return;
    }
}

void TkavroMainForm::openMenuDialog(const QString &name)
{
    // Matched by exact name; any other name, such as "SEM" or "DesignStyle", goes to onOpenDialog
    // when one is set.
    if (name == QLatin1String("Open settings"))
        GeneralSettingsMenuClick();
    else if (name == QLatin1String("Scenarios"))
        ScenariosMenuClick();
    else if (name == QLatin1String("Presence simulation"))
        SimulationMenuClick();
    else if (name == QLatin1String("Scheduler"))
        SchedulersMenuClick();
    else if (name == QLatin1String("Alerts log"))
        AlertLogMenuClick();
    else if (name == QLatin1String("Update device firmware"))
        FirmwareUpdateAction();
    else if (onOpenDialog)
        onOpenDialog(name);
}

TAlertLogForm *TkavroMainForm::alertLogForm() const
{
    // These give null until the form is first opened, and for the QPointer-held forms also after
    // one is deleted.
    return m_alertLog;
}

TFirmwareUpdateForm *TkavroMainForm::firmwareForm() const
{
    return m_firmware;
}

TScenariosForm *TkavroMainForm::scenariosForm() const
{
    return m_scenes;
}

TSimulationForm *TkavroMainForm::simulationForm() const
{
    return m_simulation;
}

TSchedulerForm *TkavroMainForm::schedulerForm() const
{
    return m_scheduler;
}

template <class Form>
void TkavroMainForm::openMenuForm(QPointer<Form> &form, TkavroFeature feature,
                                  void (TkavroMainForm::*done)(int))
{
    // Opening again the form already shown does nothing; a disallowed feature opens nothing.
    showMenuBar(false);
    if (form && m_popups->windowItem() == form)
        return;
    if (!kavro::featureAllowed(m_quib->data, feature))
        return;
    if (!form) {
        // Made hidden on first use; finished is connected only here, so done runs once per finish.
        form = new Form(*m_quib, this);
        form->hide();
        connect(form, &Form::finished, this, [this, done](int result) { (this->*done)(result); });
    }
    // Init runs on every opening; InitDelayed runs 250 ms after showing, only if the form still
    // exists.
    form->Init();
    m_popups->popupWindow(form);
    const QPointer<Form> shown(form);
    QTimer::singleShot(250, this, [shown] {
        if (shown)
            shown->InitDelayed();
    });
}

void TkavroMainForm::closeMenuForm(QWidget *form)
{
    const QPointer<QWidget> shown(form);
    // The popup is closed 50 ms later, after the finished handling has returned, and only if the
    // form still exists; the keyboard goes back to the window at once.
    QTimer::singleShot(50, this, [this, shown] {
        if (shown)
            m_popups->closePopupWindow2(shown);
    });
    setFocus();
}

void TkavroMainForm::ScenariosMenuClick()
{
    openMenuForm(m_scenes, TkavroFeature::Scenes, &TkavroMainForm::ScenariosDone);
}

void TkavroMainForm::ScenariosDone(int)
{
    closeMenuForm(m_scenes);
}

void TkavroMainForm::SchedulersMenuClick()
{
    openMenuForm(m_scheduler, TkavroFeature::Scheduler, &TkavroMainForm::SchedulersDone);
}

void TkavroMainForm::SchedulersDone(int)
{
    closeMenuForm(m_scheduler);
}

void TkavroMainForm::AlertLogMenuClick()
{
    // In a demo the alert log shows a warning instead.
    if (m_quib->demo != 0) {
        // The simulator records no alerts.
        showMenuBar(false);
        kavro::showWarning(
            kavro::translate(QStringLiteral("This option is not available for demonstration")));
        return;
    }
    openMenuForm(m_alertLog, TkavroFeature::Alerts, &TkavroMainForm::AlertLogDone);
}

void TkavroMainForm::AlertLogDone(int)
{
    closeMenuForm(m_alertLog);
}

void TkavroMainForm::FirmwareUpdateAction()
{
    showMenuBar(false);
    // The firmware form is a window of its own, not a popup; while it is visible a second request
    // does nothing.
    if (m_firmware && m_firmware->isVisible())
        return;
    if (!kavro::featureAllowed(m_quib->data, TkavroFeature::FirmwareUpdate))
        return;
    if (!m_firmware)
        m_firmware = new TFirmwareUpdateForm(*m_quib, this);
    m_firmware->Init();
    m_firmware->show();
    // Centred on the window.
    m_firmware->move(geometry().center() - m_firmware->rect().center());
}

void TkavroMainForm::SimulationMenuClick()
{
    // In a demo the presence simulation shows a warning instead.
    if (m_quib->demo != 0) {
        // The simulator has no presence simulation.
        showMenuBar(false);
        kavro::showWarning(
            kavro::translate(QStringLiteral("This option is not available for demonstration")));
        return;
    }
    openMenuForm(m_simulation, TkavroFeature::Simulation, &TkavroMainForm::SimulationDone);
}

void TkavroMainForm::SimulationDone(int)
{
    closeMenuForm(m_simulation);
}

void TkavroMainForm::GeneralSettingsMenuClick()
{
    if (m_settings && m_popups->windowItem() == m_settings)
        return;
    showMenuBar(false);
    // The account number and user name are noted before the dialog opens so GeneralSettingsDone
    // can tell what changed; a disallowed feature resets inConfigMenu.
    m_quib->inConfigMenu = true;
    m_lastAccountNr = m_quib->data.accountnr;
    const TkavroSettings *a = m_quib->activeAccount();
    m_lastUserName = a ? a->Username : QString();
    if (!kavro::featureAllowed(m_quib->data, TkavroFeature::GeneralSettings)) {
        m_quib->inConfigMenu = false;
        return;
    }
    if (!m_settings) {
        // Made once, hidden; its finished signal leads to GeneralSettingsDone.
        m_settings = new TkavroSettingsDialog(*m_quib, this);
        m_settings->hide();
        connect(m_settings, &TkavroSettingsDialog::finished, this,
                [this](int result) { GeneralSettingsDone(result); });
    }
    m_settings->Init();
    m_popups->popupWindow(m_settings);
}

void TkavroMainForm::GeneralSettingsDone(int modalResult)
{
    if (m_settings)
        m_popups->closePopupWindow2(m_settings);
    setFocus();
    m_quib->inConfigMenu = false;
    InitLanguage();
    TkavroSettingsData &d = m_quib->data;
    // The dialog's chosen account is read here but applied only on reload and only when it lies
    // within the list.
    const int selected = m_settings ? m_settings->selectedAccount() : d.accountnr;
    const TkavroSettings *a = m_quib->activeAccount();
    const bool otherAccount = d.accountnr != m_lastAccountNr;
    const bool otherUser = a && a->Username != m_lastUserName;
    // Example: OK with the same account and user, no demo and no reload flag gives no reload, only
    // a reconnect; OK after switching account, or Load profile, gives a reload.
    const bool reload = (modalResult == TkavroSettingsDialog::kResultOK &&
                         (m_quib->demo != 0 || otherAccount || otherUser)) ||
                        modalResult == TkavroSettingsDialog::kResultLoadProfile ||
                        (m_settings && m_settings->NeedToReloadLayoutAndSaveSettings);
    // The reload flag is consumed so the next closing starts clean.
    if (m_settings)
        m_settings->NeedToReloadLayoutAndSaveSettings = false;
    if (reload) {
        if (m_quib->demo != 0) {
            m_quib->demo = 0;
            m_images->setDemoMode(false);
            refreshDemoItems();
            AlertLogAction->setEnabled(true);
        }
        if (selected >= 0 && size_t(selected) < d.accounts.size())
            d.accountnr = selected;
        m_quib->saveSettings();
        applyDesign();
        kavro::startup::activate(*m_quib, *m_images);
        m_quib->loadLayout();
        updateMenu();
    } else if (modalResult == TkavroSettingsDialog::kResultCancel) {
        d.accountnr = m_lastAccountNr;
    }
    UpdateFSButtons();
    startDeviceSearch();
    // A chosen profile comes from the device once connected.
    if (modalResult == TkavroSettingsDialog::kResultLoadProfile) {
        ShowLoadingForm();
        LoadProfile();
    } else
        m_quib->Reconnect();
}

// ---- window modes ---------------------------------------------------------------

QSize TkavroMainForm::screenSize() const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen a 1920×1080 size is assumed.
    return s ? s->geometry().size() : QSize(1920, 1080);
}

bool TkavroMainForm::canPlaceWindows() const
{
    // Wayland does not let a program place its own window.
    const QString p = QGuiApplication::platformName();
    // Every other platform returns false, which turns off auto-hide and edge snapping.
    return p == QLatin1String("xcb") || p == QLatin1String("windows");
}

int TkavroMainForm::windowStateCode() const
{
    // 1 for minimised, 2 for maximised, 0 otherwise; minimised is checked first.
    if (isMinimized())
        return 1;
    if (isMaximized())
        return 2;
    return 0;
}

bool TkavroMainForm::isActiveApplication() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TkavroMainForm::rememberNormalGeometry()
{
    m_saveRect = geometry();
}

void TkavroMainForm::showStart()
{
    const QRect target(m_cmd.wwl, m_cmd.WWt, m_cmd.WWw, m_cmd.WWh);
    m_settingSize = true;
    // The rectangle is applied without being remembered as normal geometry; a minimised start is
    // ignored in kiosk mode.
    if (target != geometry())
        setGeometry(target);
    m_settingSize = false;
    if (m_ws == kavro::StartWindowState::Maximized)
        showMaximized();
    else if (m_ws == kavro::StartWindowState::Minimized && !m_cmd.kioskMode)
        showMinimized();
    else
        show();
}

void TkavroMainForm::setToFullScreen(bool fs)
{
    m_fullScreenActive = fs;
    m_settingSize = true;
    // Normal geometry is remembered only from a plain normal window with no pending maximise
    // check, so a maximised or full-screen rectangle never becomes the one restored.
    if (!isMaximized() && !isFullScreen() && !isMinimized() && !MaximizeTimer.isActive())
        rememberNormalGeometry();
    FullscreenAction->setChecked(fs);
    if (fs) {
        showMenuBar(false);
        showFullScreen();
    } else {
        // Leaving full screen returns to the remembered normal rectangle when it is valid.
        showNormal();
        if (m_saveRect.isValid())
            setGeometry(m_saveRect);
    }
    m_settingSize = false;
    UpdateFSButtons();
}

bool TkavroMainForm::fsButtonsShown() const
{
    return FSCloseButton && !FSCloseButton->isHidden();
}

void TkavroMainForm::UpdateFSButtons()
{
    // Shown only when the setting is on, kiosk mode is off and full screen is checked.
    const bool show = m_quib->data.FSButtons && !m_cmd.kioskMode && FullscreenAction->isChecked();
    // A scale of zero or less counts as 1. Example: scale 1.5 gives 50-pixel buttons at y 9,
    // placed 60, 120 and 180 pixels left of the right edge; scale 1 gives 33 pixels at y 6 and 40,
    // 80, 120.
    const double gsf = m_quib->data.GSF > 0 ? m_quib->data.GSF : 1.0;
    const int side = int(50 * gsf * 2 / 3);
    const int y = int(gsf * 6);
    const struct
    {
        QToolButton *button;
        int offset;
    } places[] = {{FSCloseButton, 40}, {FSNormButton, 80}, {FSMinButton, 120}};
    for (const auto &p : places) {
        p.button->setVisible(show);
        if (!show)
            continue;
        p.button->setIconSize(QSize(side, side));
        p.button->setGeometry(width() - int(gsf * p.offset), y, side, side);
        p.button->raise();
    }
}

void TkavroMainForm::Tominimize()
{
    // Kiosk mode never minimises.
    if (!m_cmd.kioskMode)
        showMinimized();
}

void TkavroMainForm::UserActive()
{
    m_idle.lastUserActiveMs = nowMs();
}

void TkavroMainForm::idleTick()
{
    const TkavroSettings *a = m_quib->activeAccount();
    // Without an account the limit is 60; the page is returned to only when the account's
    // returnToPage is zero or more.
    const int limit = a ? a->returnToPageTime : 60;
    if (kavro::window::idleTick(m_idle, nowMs(), isActiveApplication(), limit) && m_layout && a &&
        a->returnToPage >= 0)
        m_layout->returnToPage();
}

void TkavroMainForm::hideTimerTick()
{
    // Every 250 ms after the first show: auto-hides a normal window when the application is not
    // active and windows can be placed.
    if (!canPlaceWindows() || !m_quib->data.autohide || m_autoHiding)
        return;
    if (!isMaximized() && !isFullScreen() && !isMinimized() && !MaximizeTimer.isActive() &&
        !isActiveApplication())
        AutoHide();
}

void TkavroMainForm::AutoHide()
{
    if (m_autoHiding || m_fullScreenActive || isFullScreen() || !canPlaceWindows())
        return;
    const QRect frame = frameGeometry();
    // Placements with no edge leave the window where it is.
    const kavro::window::THidePlacement p = kavro::window::autoHidePlacement(frame, screenSize());
    if (p.edge == kavro::window::HideEdge::None)
        return;
    m_hiddenAtMs = nowMs();
    m_hideSavedFrame = frame;
    m_hideEdge = p.edge;
    m_autoHiding = true;
    // Changing a window flag hides a shown window in Qt, hence the show afterwards; the frame,
    // time and edge are kept for AutoShow.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    move(p.topLeft);
    show();
}

void TkavroMainForm::AutoShow()
{
    if (!m_autoHiding)
        return;
    // Asked for within a second of hiding: done when the second is over.
    const qint64 wait = kavro::window::autoShowDelayMs(m_hiddenAtMs, nowMs());
    // The pending flag keeps repeated requests within the wait to a single timer.
    if (wait > 0) {
        if (!m_autoShowPending) {
            m_autoShowPending = true;
            QTimer::singleShot(int(wait), this, [this] {
                m_autoShowPending = false;
                AutoShow();
            });
        }
        return;
    }
    const QRect back =
        kavro::window::autoShowGeometry(m_hideEdge, frameGeometry(), m_hideSavedFrame);
    m_autoHiding = false;
    m_hideEdge = kavro::window::HideEdge::None;
    // The flag change hides the window again, so it is shown, raised and activated.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    move(back.topLeft());
    show();
    raise();
    activateWindow();
    updateMenu();
}

// ---- events ---------------------------------------------------------------------

void TkavroMainForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    UserActive();
    showMenuBar(false);
    // The first show starts auto-hide checks and schedules the screenshot, command-line taps, menu
    // openings and pictures relative to it.
    if (m_firstShow) {
        m_firstShow = false;
        HideTimer.start();
        updateMenu();
        if (!m_cmd.screenshot.isEmpty())
            QTimer::singleShot(1000, this, [this] { takeScreenshot(); });
        for (const kavro::TTap &tap : std::as_const(m_cmd.taps))
            QTimer::singleShot(tap.ms, this,
                               [this, caption = tap.caption] { tapControl(caption); });
        for (const kavro::TTap &menu : std::as_const(m_cmd.menus))
            QTimer::singleShot(menu.ms, this,
                               [this, name = menu.caption] { openMenuDialog(name); });
        for (const kavro::TShot &shot : std::as_const(m_cmd.shots))
            QTimer::singleShot(shot.ms, this, [this, file = shot.file] { saveShot(file); });
    }
    // A full-screen start happens once, 250 ms after showing.
    if (m_openFullscreen) {
        m_openFullscreen = false;
        QTimer::singleShot(250, this, [this] { setToFullScreen(true); });
    }
    // Runs on each show; it returns at once once the introduction is done.
    ShowIntro();
}

void TkavroMainForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    UserActive();
    // Full-screen buttons follow the new width.
    if (fsButtonsShown())
        UpdateFSButtons();
    if (m_settingSize)
        return;
    // Only a plain normal window, not auto-hidden and not at x 0 or left of it, has its geometry
    // remembered.
    if (!isMaximized() && !isFullScreen() && !isMinimized() && !m_fullScreenActive &&
        !m_autoHiding && x() > 0)
        rememberNormalGeometry();
    // Each resize restarts the 50 ms maximise check.
    MaximizeTimer.start();
}

void TkavroMainForm::moveEvent(QMoveEvent *e)
{
    QMainWindow::moveEvent(e);
    if (m_settingSize || m_autoHiding || isMaximized() || isFullScreen() || isMinimized() ||
        m_fullScreenActive || !isVisible())
        return;
    // Snapping happens only when the window has moved away from the remembered top-left corner;
    // the remembered corner then follows the window.
    if (canPlaceWindows() && m_quib->data.autosnap &&
        geometry().topLeft() != m_saveRect.topLeft()) {
        const QPoint p = kavro::window::snapToEdges(frameGeometry(), screenSize());
        if (p != frameGeometry().topLeft())
            move(p);
    }
    m_saveRect.moveTopLeft(geometry().topLeft());
}

void TkavroMainForm::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        // Becoming maximised starts the check that turns it into full screen.
        if (isMaximized() && !m_fullScreenActive)
            MaximizeTimer.start();
    } else if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            if (m_autoHiding)
                QTimer::singleShot(250, this, [this] { AutoShow(); });
        } else if (!isActiveApplication() && !m_closing && m_quib->data.autohide) {
            AutoHide();
        }
    }
}

void TkavroMainForm::enterEvent(QEnterEvent *e)
{
    QMainWindow::enterEvent(e);
    // The pointer entering an edge-hidden window brings it back after 250 ms.
    if (m_autoHiding)
        QTimer::singleShot(250, this, [this] { AutoShow(); });
}

bool TkavroMainForm::eventFilter(QObject *o, QEvent *e)
{
    const QEvent::Type t = e->type();
    if (m_cmd.quitWhenShown && !m_quitScheduled && t == QEvent::Paint && o == m_layout.data()) {
        // Closes after this paint has finished, before the work that waited
        // for the first paint.
        m_quitScheduled = true;
        kavro::Log(QStringLiteral("First layout painted"));
        // A high-priority posted event closes the window before the zero-delay afterFirstPaint
        // call below gets to run.
        QCoreApplication::postEvent(this, new QEvent(quitEventType()), Qt::HighEventPriority);
    }
    // Paints of the layout before afterFirstPaint has run queue it once; its own flag stops
    // repeats.
    if (!m_afterFirstPaintDone && t == QEvent::Paint && o == m_layout.data())
        QTimer::singleShot(0, this, [this] { afterFirstPaint(); });
    if (t != QEvent::MouseButtonPress && t != QEvent::KeyPress && t != QEvent::Wheel)
        return QMainWindow::eventFilter(o, e);
    auto *w = qobject_cast<QWidget *>(o);
    // Only presses, keys and wheel turns in this window count as activity.
    if (!w || w->window() != this)
        return QMainWindow::eventFilter(o, e);
    UserActive();
    if (t == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Keys are handled in this order: a shown message takes Enter and Escape, then Tab moves
        // within a popup window, Enter closes a cell popup, Escape closes the popup window, and
        // F10 or Alt shows the menu bar.
        if ((enter || k->key() == Qt::Key_Escape) && m_popups->messageShown() &&
            m_popups->messageKey(k->key()))
            return true;
        // Tab without Shift moves forward, Shift+Tab or Backtab backward; Control or Alt leaves
        // the key alone.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            m_popups->windowShown() && !m_popups->messageShown() &&
            m_popups->moveFocusInWindow(k->key() == Qt::Key_Tab &&
                                        !(k->modifiers() & Qt::ShiftModifier)))
            return true;
        // Enter closes a cell's popup (its changes are already sent), unless
        // a button or an entry of it has the keyboard.
        if (enter && m_popups->windowShown() && m_popups->windowItem() &&
            m_popups->windowItem()->property("kavroCellPopup").toBool() &&
            !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w)) {
            m_popups->closePopupWindow();
            return true;
        }
        if (k->key() == Qt::Key_Escape && m_popups->windowShown()) {
            // The settings end through their own Cancel (the PIN panel first),
            // so that what they changed meanwhile is put back.
            if (m_settings && m_popups->windowItem() == m_settings &&
                m_popups->stackedWindowCount() == 0 && !m_settings->pinPanelOpen())
                m_settings->CancelClick();
            else if (m_scenes && m_popups->windowItem() == m_scenes)
                m_scenes->CancelClick(); // the rename overlay first
            else if (m_scheduler && m_popups->windowItem() == m_scheduler)
                m_scheduler->CancelClick(); // an open popup or the detail first
            else
                m_popups->closePopupWindow();
            return true;
        }
        if ((k->key() == Qt::Key_F10 || k->key() == Qt::Key_Alt) && !m_cmd.kioskMode &&
            !menuBarShown()) {
            showMenuBar(true);
            // F10 is consumed; Alt passes on to its target.
            return k->key() == Qt::Key_F10;
        }
    } else if (t == QEvent::MouseButtonPress && MainPanel->isAncestorOf(w)) {
        // A press on the pages hides the menu bar.
        showMenuBar(false);
    }
    return QMainWindow::eventFilter(o, e);
}

// ---- introduction, About, screenshot ---------------------------------------------

void TkavroMainForm::ShowIntro()
{
    if (m_quib->data.introdone >= 1 || m_intro)
        return;
    // Runs that take pictures or quit on their own are not a first visit.
    if (!m_cmd.screenshot.isEmpty() || m_cmd.quitWhenShown)
        return;
    const auto &accounts = m_quib->data.accounts;
    // Example: one account with an empty user name counts as not set up; two accounts, or one with
    // a user name, count as set up.
    const bool setUp =
        accounts.size() > 1 || (!accounts.empty() && !accounts.front()->Username.isEmpty());
    m_intro = new TIntroPanel(setUp, MainPanel);
    m_intro->onShowDesign = [this] {
        if (onOpenDialog)
            onOpenDialog(QStringLiteral("DesignStyle"));
    };
    QPointer<TIntroPanel> intro = m_intro;
    m_intro->onFinished = [this, intro] {
        if (!intro)
            return;
        m_popups->closePopupWindow2(intro);
        intro->deleteLater();
    };
    // Without the panel background; a click beside it closes it.
    m_popups->popupWindow2(m_intro, false, true, true);
    // Saved at once, so the introduction stays done even if the program is killed.
    m_quib->data.introdone = 1;
    // introdone is set before the panel is closed, so a later show never opens it again.
    m_quib->saveSettings();
}

void TkavroMainForm::showAbout()
{
    showMenuBar(false);
    const kavro::AppVersion v = kavro::getAppVersion();
    const QString platform = QSysInfo::prettyProductName() + QStringLiteral(" (") +
                             QGuiApplication::platformName() + QLatin1Char(')');
    QString first = kavro::translate(QStringLiteral("kavro application for Windows version "));
    // The word Windows in the translated text is replaced with the platform's name and its Qt
    // platform in parentheses, followed by major.minor.release.
    first.replace(QLatin1String("Windows"), platform);
    first += QStringLiteral("%1.%2.%3").arg(v.major).arg(v.minor).arg(v.release);
    QMessageBox box(QMessageBox::NoIcon, kavro::translate(QStringLiteral("About")),
                    first + QStringLiteral("\n\n") +
                        kavro::translate(QStringLiteral("kavro home automation")),
                    QMessageBox::Ok, this);
    box.exec();
}

void TkavroMainForm::ShowCleanScreen()
{
    showMenuBar(false);
    // Made once and reused.
    if (!m_cleanScreen)
        m_cleanScreen = new TCleanScreenForm(this);
    m_cleanScreen->start();
    m_cleanScreen->showFullScreen();
}

QImage TkavroMainForm::windowPicture()
{
    // The window with whatever is open over it: in-window popups are part of
    // it, dialogs of their own are drawn at their place.
    QImage img = grab().toImage();
    QPainter p(&img);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Minimised windows, tooltips and the desktop are not drawn; each other window is painted
        // at its place relative to this one.
        if (w == this || !w->isVisible() || w->isMinimized() || !w->isWindow())
            continue;
        if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop)
            continue;
        p.drawPixmap(mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
    }
    return img;
}

bool TkavroMainForm::saveShot(const QString &file)
{
    // Returns false and prints the file name when the picture cannot be written.
    const bool ok = windowPicture().save(file, "PNG");
    if (!ok)
        std::fprintf(stderr, "kavro: picture not written to %s\n", qPrintable(file));
    return ok;
}

void TkavroMainForm::takeScreenshot()
{
    // Taken once, and only this window is grabbed, without the windows saveShot adds.
    if (m_screenshotDone || m_cmd.screenshot.isEmpty())
        return;
    m_screenshotDone = true;
    if (grab().save(m_cmd.screenshot, "PNG"))
        kavro::Log(QStringLiteral("Screenshot saved"));
    else
        std::fprintf(stderr, "kavro: screenshot not written to %s\n", qPrintable(m_cmd.screenshot));
}

// ---- sleep and resume --------------------------------------------------------------

void TkavroMainForm::prepareForSleep(bool sleeping)
{
    // logind sends true before sleeping and false after waking.
    if (sleeping)
        suspend();
    else
        resume();
}

void TkavroMainForm::suspend()
{
    kavro::Log(QStringLiteral("Suspend"));
    // With the graphics fix the layout is dropped and rebuilt on wake-up.
    if (kavro::markerFileExists() && m_layout) {
        replaceLayout(NextLayout::None);
        m_suspended = true;
    }
    m_quib->setActive(false);
    m_quib->Disconnect();
}

void TkavroMainForm::resume()
{
    kavro::Log(QStringLiteral("Resume"));
    if (m_suspended) {
        m_suspended = false;
        m_quib->loadLayout();
    }
    m_quib->setActive(true);
    m_quib->Reconnect();
}

// ---- closing ----------------------------------------------------------------------

QEvent::Type TkavroMainForm::quitEventType()
{
    // Registered on the first call and reused afterwards.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void TkavroMainForm::customEvent(QEvent *e)
{
    if (e->type() == quitEventType())
        quitNow();
}

void TkavroMainForm::quitNow()
{
    // A pending screenshot is taken before closing; open dialogs are rejected so their loops end.
    if (!m_cmd.screenshot.isEmpty())
        takeScreenshot();
    // Forcing the close goes past both kiosk mode and the tray.
    m_forceClose = true;
    for (QDialog *d : findChildren<QDialog *>())
        d->reject();
    close();
}

void TkavroMainForm::closeEvent(QCloseEvent *e)
{
    // In kiosk mode only a forced close, from Quit or quitNow, closes the window.
    if (m_cmd.kioskMode && !m_forceClose) {
        e->ignore();
        return;
    }
    // With the setting on, the window goes to the tray and the client keeps
    // its connection for alerts, which bring the window back.
    if (!m_forceClose && m_tray && m_tray->keepsRunning()) {
        e->ignore();
        hide();
        return;
    }
    closeApplication();
    e->accept();
}

void TkavroMainForm::closeApplication()
{
    // Runs once; m_closing keeps changeEvent from auto-hiding while closing.
    if (m_closed || !m_quib)
        return;
    m_closed = true;
    m_closing = true;
    inactiveTimer.stop();
    MenuTimer.stop();
    HideTimer.stop();
    MaximizeTimer.stop();

    // The layout hears of the close before the controller is deactivated and disconnected, and is
    // then removed.
    if (m_layout)
        m_layout->appWillClose();
    m_quib->setActive(false);
    m_quib->Disconnect();
    m_quib->kavroConnector->CloseCon();
    replaceLayout(NextLayout::None);

    TkavroStatusCache::instance().save(kavro::dataFilePath(QStringLiteral("status.xlf")));

    const bool fsOrMax = m_fullScreenActive || isFullScreen() || isMaximized();
    // An auto-hidden window sits at an edge, so the remembered normal rectangle is stored instead
    // of its current one.
    QRect current = m_autoHiding ? m_saveRect : geometry();
    const kavro::window::TStoredGeometry g = kavro::window::storedGeometry(
        fsOrMax, windowStateCode(), current, m_saveRect.isValid() ? m_saveRect : current);
    TkavroSettingsData &d = m_quib->data;
    d.WinLeft = g.WinLeft;
    d.WinTop = g.WinTop;
    d.WinWidth = g.WinWidth;
    d.WinHeight = g.WinHeight;
    d.WinState = g.WinState;
    m_quib->saveSettings(kavro::startup::settingsPath());
}

void TkavroMainForm::applyDesign()
{
    kavro::startup::applyAccountDesign(*m_quib);
    const kavro::TAlphaColor bg =
        kavro::TkavroDesign::instance().color(kavro::PaletteRole::PageBackground);
    // A zero colour leaves the palette unchanged.
    if (bg == 0)
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(bg));
    setPalette(pal);
}

#pragma once

#include "command_line.h"
#include "frame_panel.h"
#include "pin_gate.h"
#include "window_modes.h"

#include <QEvent>

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QToolButton;
class QSoundEffect;
class TAlertLogForm;
class TCleanScreenForm;
class TFirmwareUpdateForm;
class TkavroDesktopNotifier;
class TkavroTrayIcon;
class TIntroPanel;
class TkavroPopupHost;
class TkavroDeviceSearcher;
class TkavroSettingsDialog;
class TScenariosForm;
class TSchedulerForm;
class TSimulationForm;
class TLocalImages;
class TQuib;
class TkavroLayout;

// The main window: the layout in its client area, window modes (normal,
// maximised turned full screen, minimised, full screen, kiosk, auto-hide at a
// screen edge), the menu bar, the introduction, the return to the start page
// after inactivity, sleep and resume, and the orderly close. It owns the
// controller and the image cache; the start-up steps that are not its own
// work live in startup.h, and the constructor runs them in order.
class TkavroMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // args: the command line without the program name.
    explicit TkavroMainForm(const QStringList &args, QWidget *parent = nullptr);
    ~TkavroMainForm() override;

    TQuib *quib() const { return m_quib.get(); }
    TkavroLayout *layout() const;
    // Message popups and popup windows over the pages.
    TkavroPopupHost *popups() const { return m_popups; }
    bool kioskMode() const { return m_cmd.kioskMode; }
    bool fullScreenActive() const { return m_fullScreenActive; }

    // Makes the page stacks of page frames; the layout is rebuilt with it.
    void setPageStackFactory(TkavroPageStackFactory factory);
    // The factory windows made afterwards start with, so that the cached
    // layout is built once, with its pages.
    static void setDefaultPageStackFactory(TkavroPageStackFactory factory);
    // Tests shorten the inactivity check.
    void setIdleIntervalMs(int ms);

    // Shows the window in the state the settings and the command line ask for.
    void showStart();
    // Opens a dialog of the menu by its caption ("Open settings",
    // "Scenarios", "Presence simulation", ...). Dialogs this window does not
    // make itself go to onOpenDialog.
    void openMenuDialog(const QString &name);
    std::function<void(const QString &name)> onOpenDialog;
    // The scene editor, the schedule editor and the presence simulation
    // (behind their PIN flags) and their ends.
    void ScenariosMenuClick();
    void ScenariosDone(int modalResult);
    void SimulationMenuClick();
    void SimulationDone(int modalResult);
    void SchedulersMenuClick();
    void SchedulersDone(int modalResult);
    // The alert log (behind its PIN flag) and its end; the firmware window
    // (behind its PIN flag), a modal window of its own.
    void AlertLogMenuClick();
    void AlertLogDone(int modalResult);
    void FirmwareUpdateAction();
    TAlertLogForm *alertLogForm() const;
    TFirmwareUpdateForm *firmwareForm() const;
    TScenariosForm *scenariosForm() const;
    TSchedulerForm *schedulerForm() const;
    TSimulationForm *simulationForm() const;

    // Called by the controller after a new model was loaded.
    void LayoutChanged();
    void LoadProfile();
    // The general settings dialog (behind the settings PIN) and its end.
    void GeneralSettingsMenuClick();
    void GeneralSettingsDone(int modalResult);
    // The "Loading . . ." popup while a profile comes from the device.
    void ShowLoadingForm();
    void HideLoadingForm();
    static constexpr int kLoadingPopupMaxMs = 60000;
    void UserAction();
    void AlertReceived();
    // An alert's text on the desktop while the window is not active (when
    // the setting allows it).
    void notifyAlert(const QString &text);
    TkavroDesktopNotifier *notifier() const { return m_notifier; }
    // The tray icon; null where the desktop has no tray.
    TkavroTrayIcon *trayIcon() const { return m_tray; }
    void HeaderClick();
    void StatusIconClicked();
    // An account by index, or demo -nr for nr < 0; the active account
    // while a demo runs ends the demo.
    void GotoAccount(int nr);
    void startDemo(int n);
    // Taps the first visible control showing caption (automation).
    bool tapControl(const QString &caption);
    void GotoAccountPageName(const QString &name);
    void GotoMenu(int nr);
    void setToFullScreen(bool fs);
    // The close, restore and minimise buttons drawn in full screen.
    void UpdateFSButtons();
    bool fsButtonsShown() const;
    void AutoHide();
    void AutoShow();
    void Tominimize();
    void UserActive();
    void updateMenu();
    void ShowIntro();
    void showAbout();
    void ShowCleanScreen();
    // The close sequence; runs once.
    void closeApplication();
    // Closes through the close sequence even in kiosk mode.
    void quitNow();
    // Sleep and resume of the computer.
    void suspend();
    void resume();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void changeEvent(QEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void customEvent(QEvent *e) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    enum class NextLayout
    {
        None,      // only the shown layout goes
        FromModel, // a new one is built from the controller's model
    };
    // The only place a layout is released and replaced.
    void replaceLayout(NextLayout next);
    void createMenus();
    // The opening and closing of the menu's dialogs: made on first use,
    // behind their PIN flag, shown as popup windows.
    template <class Form>
    void openMenuForm(QPointer<Form> &form, TkavroFeature feature,
                      void (TkavroMainForm::*done)(int));
    void closeMenuForm(QWidget *form);
    static QEvent::Type quitEventType();
    // The menu bar is made when it is first needed or once the first page
    // has been painted: making it loads the image readers, which the first
    // page need not wait for.
    void installMenuBar();
    // The search for a device on the local network (prefills new accounts).
    void startDeviceSearch();
    // Sounds, waking the screen and raising the window for alerts.
    void installAlertServices();
    void playSoundFile(const QString &path);
    void wakeDisplay();
    void bringToFront();
    // Connects to the power messages, makes the menu bar and starts the
    // device search.
    void afterFirstPaint();
    bool menuBarShown() const;
    void InitLanguage();
    void applyDesign();
    void rememberNormalGeometry();
    void idleTick();
    void hideTimerTick();
    void menuTimerTick();
    void showMenuBar(bool show);
    void refreshDemoItems();
    void takeScreenshot();
    // The first uncovered control (button, label, row) showing caption.
    QWidget *findCaption(const QString &caption) const;
    QImage windowPicture();
    bool saveShot(const QString &file);
    bool isActiveApplication() const;
    QSize screenSize() const;
    bool canPlaceWindows() const;
    int windowStateCode() const;

    kavro::TCommandLine m_cmd;
    // The image cache outlives the controller, which hands it images.
    std::unique_ptr<TLocalImages> m_images;
    std::unique_ptr<TQuib> m_quib;
    QWidget *MainPanel = nullptr;
    QPointer<TkavroLayout> m_layout;
    QPointer<TIntroPanel> m_intro;
    TkavroPopupHost *m_popups = nullptr;
    TkavroDeviceSearcher *m_searcher = nullptr;
    // The general settings: made on first use; what to restore after Cancel.
    QPointer<TkavroSettingsDialog> m_settings;
    QPointer<TScenariosForm> m_scenes;
    QPointer<TSimulationForm> m_simulation;
    QPointer<TSchedulerForm> m_scheduler;
    QPointer<TAlertLogForm> m_alertLog;
    QPointer<TFirmwareUpdateForm> m_firmware;
    TkavroDesktopNotifier *m_notifier = nullptr;
    TkavroTrayIcon *m_tray = nullptr;
    QSoundEffect *m_sound = nullptr;
    int m_lastAccountNr = -1;
    int m_loadingId = 0;
    QString m_lastUserName;
    QPointer<TCleanScreenForm> m_cleanScreen;
    TkavroPageStackFactory m_pageFactory;

    QAction *AboutAction = nullptr, *CleanScreenAction = nullptr, *QuitAction = nullptr,
            *FullscreenAction = nullptr, *AlertLogAction = nullptr, *KNXenableAction = nullptr,
            *KNXdisableAction = nullptr, *FirmwareAction = nullptr, *ReloadProfileAction = nullptr,
            *GeneralSettingsAction = nullptr, *StyleSettingsAction = nullptr,
            *ScenariosAction = nullptr, *SchedulersAction = nullptr, *SimulationAction = nullptr,
            *SEMAction = nullptr, *SonosAuthAction = nullptr, *MinimizeAction = nullptr;
    QAction *MenuStartDemo[3] = {nullptr, nullptr, nullptr};
    QMenu *kavroMenu = nullptr, *ViewMenu = nullptr, *ActionsMenu = nullptr,
          *SettingsMenu = nullptr;

    QToolButton *FSCloseButton = nullptr, *FSMinButton = nullptr, *FSNormButton = nullptr;

    QTimer inactiveTimer;
    QTimer MenuTimer;
    QTimer HideTimer;
    QTimer MaximizeTimer;
    kavro::window::TIdleState m_idle;

    QRect m_saveRect; // last normal geometry
    bool m_settingSize = false;
    bool m_fullScreenActive = false;
    bool m_openFullscreen = false;
    bool m_firstShow = true;
    bool m_closing = false;
    bool m_closed = false;
    bool m_forceClose = false;
    bool m_suspended = false;
    bool m_screenshotDone = false;
    bool m_quitScheduled = false;
    bool m_menuBarInstalled = false;
    bool m_afterFirstPaintDone = false;
    bool m_autoHiding = false;
    kavro::window::HideEdge m_hideEdge = kavro::window::HideEdge::None;
    qint64 m_hiddenAtMs = 0;
    bool m_autoShowPending = false;
    QRect m_hideSavedFrame;
    std::optional<kavro::StartWindowState> m_ws;
};

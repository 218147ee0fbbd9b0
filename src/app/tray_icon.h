#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The icon in the desktop's tray: its tool tip tells the connection state,
// a click (or "Show kavro") brings the window back, "Quit" ends the client.
// Made only where the desktop offers a tray; with the setting on, closing
// the window hides it and the client keeps watching for alerts.
class TkavroTrayIcon : public QObject
{
    Q_OBJECT
public:
    // state: the text of the connection state now, asked every few seconds.
    TkavroTrayIcon(QWidget *window, std::function<QString()> state, QObject *parent = nullptr);
    ~TkavroTrayIcon() override;

    // Whether the desktop offers a tray (tests can say so).
    static bool available();
    static void setAvailableForTests(int available); // -1: ask the desktop

    // True when the window's close only hides it (the setting, a tray).
    bool keepsRunning() const;
    QString toolTip() const;
    QAction *showAction() const { return m_show; }
    QAction *quitAction() const { return m_quit; }
    // Texts in the user's language.
    void retranslate();
    // Asks for the state now.
    void refresh();

    std::function<void()> onShowWindow;
    std::function<void()> onQuit;

private:
    QPointer<QWidget> m_window;
    std::function<QString()> m_state;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_show = nullptr;
    QAction *m_quit = nullptr;
    QTimer m_poll;
};

/*
 * Builds the tray icon, its context menu with two entries and a two-second timer that keeps the
 * tool tip in step with the state callback. The menu entries and clicks on the icon only call the
 * onShowWindow and onQuit hooks, which the owner assigns after construction; until then they do
 * nothing. Texts are set through retranslate, which also refreshes the tool tip.
 */
#include "tray_icon.h"

#include "app_config.h"
#include "languages.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
// Any value of 0 or more overrides the desktop, and every value other than 1 reads as no tray.
int g_availableOverride = -1;
constexpr int kPollMs = 2000;
} // namespace

TkavroTrayIcon::TkavroTrayIcon(QWidget *window, std::function<QString()> state, QObject *parent)
    : QObject(parent), m_window(window), m_state(std::move(state))
{
    // The menu's parent is the window, not this object, so the destructor deletes it itself.
    m_menu = new QMenu(window);
    m_show = m_menu->addAction(QString(), this, [this] {
        if (onShowWindow)
            onShowWindow();
    });
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QString(), this, [this] {
        if (onQuit)
            onQuit();
    });
    m_icon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Single and double clicks show the window; the context click is left to the menu,
                // and other reasons are ignored.
                if ((reason == QSystemTrayIcon::Trigger ||
                     reason == QSystemTrayIcon::DoubleClick) &&
                    onShowWindow)
                    onShowWindow();
            });
    retranslate();
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { refresh(); });
    m_poll.start();
    m_icon->show();
}

TkavroTrayIcon::~TkavroTrayIcon()
{
    m_icon->hide();
    delete m_menu;
}

bool TkavroTrayIcon::available()
{
    if (g_availableOverride >= 0)
        return g_availableOverride == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TkavroTrayIcon::setAvailableForTests(int available)
{
    g_availableOverride = available;
}

bool TkavroTrayIcon::keepsRunning() const
{
    // Both the setting and an actual tray are needed, so a desktop without a tray never leaves a
    // hidden window with no way back.
    return TkavroConfig::keepInTray() && available();
}

QString TkavroTrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

void TkavroTrayIcon::retranslate()
{
    m_show->setText(kavro::translate(QStringLiteral("Show kavro")));
    m_quit->setText(kavro::translate(QStringLiteral("Quit")));
    refresh();
}

void TkavroTrayIcon::refresh()
{
    const QString state = m_state ? m_state() : QString();
    const QString tip =
        state.isEmpty() ? QStringLiteral("kavro") : QStringLiteral("kavro: ") + state;
    // The tool tip is set only when its text changed, so the poll does not touch the icon while
    // the state stays the same; for example an empty state gives "kavro", "connected" gives
    // "kavro: connected".
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
}

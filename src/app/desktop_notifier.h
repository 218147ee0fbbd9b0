#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// Alerts on the desktop through the freedesktop notification service on the
// session bus. Calls are made without waiting; without a bus or a service
// nothing happens and nothing fails.
class TkavroDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";

    explicit TkavroDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject *parent = nullptr);

    // A notification with the application's name; the next one replaces
    // the previous one while that is still shown. The texts are plain text.
    void notify(const QString &summary, const QString &body);
    // The id the service gave the last notification; 0 before an answer.
    uint lastId() const { return m_lastId; }

    // Notification bodies may be read as markup: <, > and & are escaped.
    static QString plainBody(const QString &text);

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};

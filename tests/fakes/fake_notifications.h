#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// One call of org.freedesktop.Notifications.Notify as the service got it.
struct FakeNotification
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

class FakeNotificationsObject;

// A private D-Bus session bus (its own dbus-daemon, ended with this object)
// with the desktop notification service of the freedesktop specification on
// it: Notify answers increasing ids from 1, GetCapabilities answers "body",
// GetServerInformation names this fake, CloseNotification is accepted. The
// service runs on the thread that made this object; its event loop must run.
class FakeNotifications
{
public:
    FakeNotifications();
    ~FakeNotifications();
    Q_DISABLE_COPY_MOVE(FakeNotifications)

    // Starts the bus; with withService also the notification service. False
    // when the bus did not start (dbus-daemon missing).
    bool start(bool withService = true);
    // The address to put into DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }
    QList<FakeNotification> notifications() const;

private:
    QTemporaryDir m_socketDir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<FakeNotificationsObject> m_object;
};

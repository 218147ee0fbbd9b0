/*
 * A private session bus for tests: start launches dbus-daemon with its socket in a temporary
 * folder, reads the bus address from the daemon's first output line, connects under a unique
 * connection name and, when asked, registers FakeNotificationsObject as the notification service,
 * whose public slots become the interface's methods. Each Notify call is stored in the object and
 * read back through notifications(). The destructor disconnects from the bus, deletes the object
 * and then kills the daemon.
 */
#include "fake_notifications.h"

#include <QDBusAbstractAdaptor>
#include <QStandardPaths>
#include <QUuid>

// The service's object: its slots are the interface's methods.
class FakeNotificationsObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<FakeNotification> received;
    uint nextId = 1;

public slots:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expire_timeout)
    {
        received << FakeNotification{app_name, replaces_id, app_icon, summary,
                                     body,     actions,     hints,    expire_timeout};
        // A call that replaces an id gets that id back without advancing nextId: two new calls get
        // 1 and 2, then one replacing 5 gets 5 and the next new call gets 3.
        return replaces_id != 0 ? replaces_id : nextId++;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // The non-const reference parameters become the method's extra output arguments on the bus.
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version)
    {
        vendor = QStringLiteral("kavro tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("fake notifications");
    }
    void CloseNotification(uint) {}
};

FakeNotifications::FakeNotifications() = default;

FakeNotifications::~FakeNotifications()
{
    // The connection goes before the object it exports, then the daemon is killed, with up to 3
    // seconds to end.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_object.reset();
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

bool FakeNotifications::start(bool withService)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return false;
    // The bus's socket lives in a folder of its own that goes with this object.
    if (!m_socketDir.isValid())
        return false;
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address"),
                            QStringLiteral("--address=unix:dir=") + m_socketDir.path()});
    if (!m_daemon.waitForStarted(5000))
        return false;
    // With --print-address the daemon writes its address as one line on standard output; each wait
    // for it lasts up to 5 seconds.
    while (!m_daemon.canReadLine())
        if (!m_daemon.waitForReadyRead(5000))
            return false;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    // A unique name keeps each fake on a connection of its own instead of reusing one opened under
    // the same name.
    m_connectionName = QStringLiteral("fake-notifications-") + QUuid::createUuid().toString();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected())
        return false;
    // Without the service the bus runs with no owner of the notification name on it.
    if (!withService)
        return true;
    m_object = std::make_unique<FakeNotificationsObject>();
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_object.get(),
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QList<FakeNotification> FakeNotifications::notifications() const
{
    // Empty when start ran without the service or did not get that far.
    return m_object ? m_object->received : QList<FakeNotification>();
}

#include "fake_notifications.moc"

/*
 * Sends desktop notifications by calling Notify on the freedesktop notification service without
 * waiting for the answer. Each answer's id is kept and passed as the replaces id of the next call,
 * so a new notification takes the place of one still shown. When the bus is not connected, nothing
 * is sent.
 */
#include "desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
// A longer text is cut: the service shows a few lines anyway.
constexpr qsizetype kMaxBody = 1000;
constexpr int kExpireMs = -1; // the service's own default
} // namespace

TkavroDesktopNotifier::TkavroDesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

// The text is cut to kMaxBody characters before it is escaped, so the result can be longer than
// the limit: 1000 '&' characters become 5000.
QString TkavroDesktopNotifier::plainBody(const QString &text)
{
    return text.left(kMaxBody).toHtmlEscaped();
}

void TkavroDesktopNotifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService),
        QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("net.kavro.kavro"));
    // The arguments follow the Notify signature: application name, replaces id, icon, summary,
    // body, actions, hints and expire timeout.
    call << QStringLiteral("kavro") << m_lastId << QStringLiteral("kavro") << summary.left(200)
         << plainBody(body) << QStringList() << hints << kExpireMs;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isValid())
            m_lastId = reply.value();
        w->deleteLater();
    });
}

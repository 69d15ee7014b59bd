/*
 * Sends one Notify call over the session bus and returns without a result: a failed send is
 * dropped, so the caller cannot tell whether anything was shown.
 */
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void DesktopNotification::show(const QString &summary, const QString &body)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString appId = QStringLiteral(BRINDLEWICK_APP_ID);
    // The desktop entry lets the server show the application's name and icon.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    // Notify matches arguments by position and type, hence the explicit uint and int.
    notify << QStringLiteral("Brindlewick") << uint(0) << appId << summary << body << QStringList() << hints
           << int(-1);
    (void)QDBusConnection::sessionBus().send(notify);
}

/*
 * Asks the session bus whether a file manager service is available and has it show given items.
 * isOwned accepts a service that is running or that the bus can start, and showItems makes a
 * blocking call that may last until the timeout.
 */
#include "FileManager1.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace FileManager1 {

namespace {

// A running file manager answers at once; a started one needs a moment.
constexpr int kShowItemsTimeoutMs = 5000;

QString serviceName()
{
    return QString::fromLatin1(kServiceName);
}

bool isActivatable(const QDBusConnection &bus)
{
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = bus.call(call);
    // A failed query counts as not activatable.
    return names.isValid() && names.value().contains(serviceName());
}

} // namespace

bool isOwned()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(serviceName());
    // The second bus call is made only when no running service was found.
    return (registered.isValid() && registered.value()) || isActivatable(bus);
}

bool showItems(const QStringList &fileUrls)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), QString::fromLatin1(kObjectPath), serviceName(),
                                                       QStringLiteral("ShowItems"));
    call << fileUrls << QString();
    const QDBusMessage answer = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    // An error or a timeout gives false, though after a timeout the file manager may still show
    // the items.
    return answer.type() == QDBusMessage::ReplyMessage;
}

} // namespace FileManager1

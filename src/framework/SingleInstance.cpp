/*
 * Decides at launch whether this process serves the session or passes its paths on. claim exports
 * the object, then asks for the service name; if that fails, it calls Open at that name over the
 * bus and derives the outcome from the answer. In the owning process, Open filters the paths and
 * queues openRequested, so an event loop has to run there for the signal to go out.
 */
#include "SingleInstance.h"

#include "PosixFs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <cstdio>

namespace {
constexpr int kHandOverTimeoutMs = 10000;
}

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent), mServiceName(std::move(serviceName))
{
    qDBusRegisterMetaType<QByteArrayList>();
}

SingleInstance::~SingleInstance()
{
    // Only a claim that returned Primary leaves a name and an object to release.
    if (!mRegistered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(mServiceName);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

QByteArray SingleInstance::absolutePath(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    std::string absolute;
    // A failure becomes an empty array, which callers have to check for before using the path.
    if (posixfs::absolutePath({path.constData(), static_cast<std::size_t>(path.size())}, absolute) != 0)
        return {};
    return {absolute.data(), static_cast<qsizetype>(absolute.size())};
}

SingleInstance::Outcome SingleInstance::claim(const QByteArrayList &absolutePaths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Alone;
    // The object is there before the name, so no call can arrive too early.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAllSlots))
        return Alone;
    // Without queueing, a taken name is reported at once instead of being granted later; without
    // replacement, a later launch cannot take the name over.
    const auto reply = bus.interface()->registerService(mServiceName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        mRegistered = true;
        return Primary;
    }
    bus.unregisterObject(QString::fromLatin1(kObjectPath));

    QDBusMessage call = QDBusMessage::createMethodCall(mServiceName, QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kServiceName), QStringLiteral("Open"));
    call << QVariant::fromValue(absolutePaths);
    // Blocks this launch for at most 10000 ms. A timeout arrives as an error message, not a reply,
    // so it ends in Alone just like a refusal.
    const QDBusMessage answer = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return HandedOver;
    std::fprintf(stderr, "brindlewick: the running instance did not take the folders (%s); opening a new window\n",
                 qPrintable(answer.errorMessage()));
    return Alone;
}

void SingleInstance::Open(const QByteArrayList &paths)
{
    QByteArrayList accepted;
    for (const QByteArray &path : paths) {
        // "/a/b" is accepted and "a/b" is refused; so is a path with an embedded null byte, which
        // would be cut short as a C string.
        if (path.startsWith('/') && !path.contains('\0'))
            accepted.append(path);
        else
            std::fprintf(stderr, "brindlewick: ignored a handed-over path that is not absolute: %s\n", path.constData());
    }
    // The caller waits for the reply, which goes out when this returns:
    // the folders are handled from the event loop, so that nothing they
    // lead to (a message, say) holds the other launch.
    QMetaObject::invokeMethod(this, [this, accepted] { Q_EMIT openRequested(accepted); }, Qt::QueuedConnection);
}

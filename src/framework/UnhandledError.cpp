/*
 * Writes an exception to standard error and then, if an application object exists, beeps and shows
 * a message box on that object's thread. The heading is shared between threads, so setHeading and
 * showAlert both take gHeadingLock.
 */
#include "UnhandledError.h"

#include "Beep.h"
#include "MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace {
std::mutex gHeadingLock;
LocalizedText gHeading{"Tr.An_error_occured", "An error occurred:"};

void showAlert(const QString &message)
{
    // Copied under the lock, so that the lock is free again while the message box is open.
    LocalizedText heading;
    {
        std::lock_guard lock(gHeadingLock);
        heading = gHeading;
    }
    Beep::sound();
    MessageBox::show(heading.text() + QLatin1Char('\n') + message);
}
} // namespace

void UnhandledError::setHeading(LocalizedText heading)
{
    std::lock_guard lock(gHeadingLock);
    gHeading = heading;
}

void UnhandledError::report(const std::exception &error)
{
    // Copied out here because error may be gone by the time a queued alert runs.
    const QString message = QString::fromUtf8(error.what());
    std::fprintf(stderr, "brindlewick: unhandled error: %s\n", error.what());
    std::fflush(stderr);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        showAlert(message);
    else
        QMetaObject::invokeMethod(app, [message] { showAlert(message); }, Qt::QueuedConnection);
}

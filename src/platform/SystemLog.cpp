/*
 * Passes each line to the installed sink, or to syslog without one; the sink runs outside the
 * lock, so it may call setSink.
 */
#include "SystemLog.h"

#include <mutex>

#include <syslog.h>

namespace SystemLog {

namespace {

std::mutex gLock;
Sink gSink;

} // namespace

void write(const QByteArray &line)
{
    Sink sink;
    {
        std::lock_guard lock(gLock);
        sink = gSink;
    }
    if (sink)
        sink(line);
    else
        ::syslog(LOG_WARNING, "%s", line.constData());
}

Sink setSink(Sink sink)
{
    std::lock_guard lock(gLock);
    std::swap(gSink, sink);
    return sink;
}

} // namespace SystemLog

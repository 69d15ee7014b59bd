/*
 * Identifies this process by its process ID and brings it forward through a handler the
 * application supplies. The handler sits behind a mutex in a single object that is never freed,
 * and SetFrontProcess runs it in the calling thread.
 */
#include "ProcessManager.h"

#include <unistd.h>

#include <mutex>

namespace {

// Never destroyed: the application clears the handler from a destructor that
// may run during the process's exit.
struct Front
{
    std::mutex lock;
    std::function<void()> handler;
};

Front &front()
{
    static Front *const instance = new Front;
    return *instance;
}

} // namespace

OSErr GetCurrentProcess(ProcessSerialNumber *psn)
{
    if (!psn)
        return paramErr;
    psn->highLongOfPSN = 0;
    psn->lowLongOfPSN = static_cast<std::uint32_t>(::getpid());
    return noErr;
}

OSStatus SetFrontProcess(const ProcessSerialNumber *psn)
{
    if (!psn)
        return paramErr;
    const bool self = psn->highLongOfPSN == 0
        && (psn->lowLongOfPSN == kCurrentProcess || psn->lowLongOfPSN == static_cast<std::uint32_t>(::getpid()));
    if (!self)
        return procNotFound;
    // Copied under the lock but called after it is let go, so the handler may call
    // setFrontProcessHandler itself without deadlocking.
    std::function<void()> handler;
    {
        std::lock_guard guard(front().lock);
        handler = front().handler;
    }
    if (!handler)
        return procNotFound;
    handler();
    return noErr;
}

namespace ProcessManager {

void setFrontProcessHandler(std::function<void()> handler)
{
    std::lock_guard guard(front().lock);
    front().handler = std::move(handler);
}

} // namespace ProcessManager

#include "ProcessManager.h"

#include <unistd.h>

#include <mutex>

namespace {
std::mutex gLock;
std::function<void()> gFrontHandler;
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
    std::function<void()> handler;
    {
        std::lock_guard guard(gLock);
        handler = gFrontHandler;
    }
    if (!handler)
        return procNotFound;
    handler();
    return noErr;
}

namespace ProcessManager {

void setFrontProcessHandler(std::function<void()> handler)
{
    std::lock_guard guard(gLock);
    gFrontHandler = std::move(handler);
}

} // namespace ProcessManager

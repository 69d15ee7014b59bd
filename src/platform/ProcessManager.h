#pragma once

#include "MacTypes.h"

#include <functional>

// The Process Manager: this process and bringing it to the front.
struct ProcessSerialNumber
{
    std::uint32_t highLongOfPSN = 0;
    std::uint32_t lowLongOfPSN = 0;
};

// Stands for this process wherever a serial number is asked for.
constexpr std::uint32_t kCurrentProcess = 2;

// The serial number of this process.
OSErr GetCurrentProcess(ProcessSerialNumber *psn);

// Makes the process the front process: for this process, raises and
// activates its main window. Another process gives procNotFound, as does
// this one while nobody has said how to bring it forward.
OSStatus SetFrontProcess(const ProcessSerialNumber *psn);

namespace ProcessManager {

// What SetFrontProcess does for this process; the application framework
// sets it, so that this layer needs no windows. An empty function clears it.
void setFrontProcessHandler(std::function<void()> handler);

} // namespace ProcessManager

#pragma once

#include <functional>

// The system alert sound. Tests replace the sound with a hook of their own
// and read how often it was sounded.
namespace Beep {

void sound();

// Times sound() was called since the process started.
[[nodiscard]] int count();

// Called instead of the sound while set; an empty function restores it.
void setHook(std::function<void()> hook);

} // namespace Beep

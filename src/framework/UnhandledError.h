#pragma once

#include "LocalizedText.h"

#include <exception>
#include <stdexcept>
#include <utility>

// The report of errors that no handler caught: a line on standard error, the
// system beep and an alert with the heading and the message. The application
// goes on. Safe to call from any thread: the alert is shown on the main
// thread.
namespace UnhandledError {

void report(const std::exception &error);

// The alert's first line; the application sets its own translated text.
void setHeading(LocalizedText heading);

// Runs fn and reports whatever it throws, so that no exception ever crosses
// the event loop. Returns false when fn threw.
template<typename Fn>
bool guard(Fn &&fn)
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception &e) {
        report(e);
    } catch (...) {
        report(std::runtime_error("unknown error"));
    }
    return false;
}

} // namespace UnhandledError

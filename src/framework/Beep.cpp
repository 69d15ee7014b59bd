/*
 * Counts each request for the alert sound, then hands it to the hook, or to Qt's beep when none is
 * set.
 */
#include "Beep.h"

#include <QApplication>

#include <atomic>

namespace {
std::atomic<int> gBeeps{0};
std::function<void()> &hook()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void Beep::sound()
{
    ++gBeeps;
    if (hook())
        hook()();
    else
        QApplication::beep();
}

int Beep::count()
{
    return gBeeps.load();
}

void Beep::setHook(std::function<void()> h)
{
    hook() = std::move(h);
}

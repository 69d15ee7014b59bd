/*
 * Drives Action from a QTimer and keeps mMode in step with it, so a single shot reads as Off once
 * it has fired.
 */
#include "Timer.h"

#include "UnhandledError.h"

#include <QThread>

Timer::Timer(QObject *parent) : QObject(parent)
{
    mTimer.setTimerType(Qt::PreciseTimer);
    connect(&mTimer, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setMode(Mode mode)
{
    mMode = mode;
    if (mode == Off) {
        mTimer.stop();
        return;
    }
    mTimer.setSingleShot(mode == Single);
    mTimer.start(mPeriod);
}

void Timer::setModeFromAnyThread(Mode mode)
{
    if (QThread::currentThread() == thread()) {
        setMode(mode);
        return;
    }
    QMetaObject::invokeMethod(this, [this, mode] { setMode(mode); }, Qt::QueuedConnection);
}

void Timer::setPeriod(int milliseconds)
{
    mPeriod = qMax(0, milliseconds);
    // A running timer starts its new period from now; a stopped one stays stopped.
    if (mTimer.isActive())
        mTimer.start(mPeriod);
}

void Timer::fire()
{
    // Changed before Action runs, so Action can rearm the timer with setMode.
    if (mMode == Single)
        mMode = Off;
    if (Action)
        UnhandledError::guard(Action);
}

#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A timer of a window: off, single (fires once, then is off) or repeating,
// with a period in milliseconds. A period of 0 fires at the next turn of the
// event loop. Action runs on the thread that owns the timer; what it throws
// goes to the report of unhandled errors.
class Timer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Timer)
public:
    enum Mode { Off, Single, Multiple };

    explicit Timer(QObject *parent = nullptr);

    [[nodiscard]] Mode mode() const { return mMode; }
    // Single and Multiple (re)start the period from now; Off stops.
    void setMode(Mode mode);
    // The same, from any thread: the change is queued to the timer's own
    // thread (the window's event loop), so a worker never touches it.
    void setModeFromAnyThread(Mode mode);

    [[nodiscard]] int period() const { return mPeriod; }
    void setPeriod(int milliseconds);

    std::function<void()> Action;

private:
    void fire();

    QTimer mTimer;
    Mode mMode = Off;
    int mPeriod = 0;
};

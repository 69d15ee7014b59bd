#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Raised inside a thread at its next yield point once Kill was asked for.
// The thread body may catch it to end quietly; Thread catches it anyway.
class ThreadKilled
{
};

// A worker thread whose body is the Run callback. Besides start and kill it
// can be suspended and resumed: the body calls yield() at its safe points,
// which raises ThreadKilled after a kill and waits there while the thread is
// suspended. Errors thrown by the body other than the kill go to the report
// of unhandled errors.
class Thread : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Thread)
public:
    enum State { Running, Waiting, Suspended, NotRunning };

    // Deep real trees need more than a default thread stack.
    static constexpr std::size_t kDefaultStackSize = 64u << 20;
    // 5 is a normal priority; lower numbers run behind the window.
    static constexpr int kNormalPriority = 5;

    explicit Thread(QObject *parent = nullptr);
    ~Thread() override;

    // Runs Run on a new thread. Throws std::logic_error when the thread is
    // already running.
    void Start();
    // NotRunning until Start and again once the body has returned.
    [[nodiscard]] State state() const;

    // The thread waits at its next yield point until Resume.
    void Suspend();
    void Resume();
    // Ends the thread at its next yield point, also when it is suspended or
    // waiting there. Does not wait for it.
    void Kill();
    // Waits until the body has ended, at most timeoutMs (-1: no limit).
    // True when the thread is not running.
    bool Wait(int timeoutMs = -1);

    [[nodiscard]] int priority() const { return mPriority; }
    void setPriority(int priority);
    [[nodiscard]] std::size_t stackSize() const { return mStackSize; }
    void setStackSize(std::size_t bytes);

    // Called by the body. Throws ThreadKilled after Kill; blocks while the
    // thread is suspended.
    void yield();
    // Waits the given time, or until Kill (then throws ThreadKilled); the
    // state is Waiting meanwhile.
    void sleep(int milliseconds);

    // Whether a hold or a stop was asked for: the thread's next yield
    // waits or ends.
    [[nodiscard]] bool requestPending() const { return mRequestPending.load(std::memory_order_acquire); }
    // True on the thread's own body.
    [[nodiscard]] bool isCurrent() const;

    std::function<void()> Run;

private:
    class Worker;
    void body();

    std::unique_ptr<Worker> mWorker;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    // Fast path for yield: any of the requests below is pending.
    std::atomic<bool> mRequestPending{false};
    bool mKillRequested = false;
    bool mSuspendRequested = false;
    State mState = NotRunning;
    int mPriority = kNormalPriority;
    std::size_t mStackSize = kDefaultStackSize;
};

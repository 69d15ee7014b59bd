/*
 * Runs the Run callback on a QThread and lets other threads steer it cooperatively. Suspend,
 * Resume and Kill set flags under mLock; the body acts on them when it calls yield or sleep, where
 * a kill surfaces as ThreadKilled. mRequestPending mirrors the flags so that yield can usually
 * return without locking. A body that reaches neither call runs to its end, and the destructor
 * waits for it.
 */
#include "Thread.h"

#include "UnhandledError.h"

#include <QThread>

#include <chrono>
#include <stdexcept>

class Thread::Worker : public QThread
{
public:
    explicit Worker(Thread &owner) : mOwner(owner) {}

protected:
    void run() override { mOwner.body(); }

private:
    Thread &mOwner;
};

namespace {
// The Thread whose body runs on the calling thread, if any: asked at every
// yield point of a walk, so kept where asking costs nothing.
thread_local const Thread *tCurrentThread = nullptr;

QThread::Priority qtPriority(int priority)
{
    // With a normal priority of 5, 1 and below map to lowest, 2 to 4 to low, and 6 and above to
    // high.
    if (priority <= 1)
        return QThread::LowestPriority;
    if (priority < Thread::kNormalPriority)
        return QThread::LowPriority;
    if (priority == Thread::kNormalPriority)
        return QThread::NormalPriority;
    return QThread::HighPriority;
}
} // namespace

Thread::Thread(QObject *parent) : QObject(parent), mWorker(std::make_unique<Worker>(*this)) {}

Thread::~Thread()
{
    // The kill also wakes a suspended body, which would otherwise keep the wait below from ending.
    // The body uses this object's members, so it has to finish first.
    Kill();
    mWorker->wait();
}

void Thread::Start()
{
    {
        std::lock_guard lock(mLock);
        if (mState != NotRunning)
            throw std::logic_error("the thread is already running");
    }
    // The body may have returned while the thread itself is still finishing.
    mWorker->wait();
    {
        std::lock_guard lock(mLock);
        mKillRequested = false;
        mSuspendRequested = false;
        mRequestPending = false;
        // Set before the worker starts, so a second Start throws and an early Kill is kept for the
        // first yield.
        mState = Running;
    }
    mWorker->setStackSize(static_cast<uint>(mStackSize));
    mWorker->start(qtPriority(mPriority));
}

Thread::State Thread::state() const
{
    std::lock_guard lock(mLock);
    return mState;
}

void Thread::Suspend()
{
    {
        std::lock_guard lock(mLock);
        if (mState == NotRunning)
            return;
        mSuspendRequested = true;
        mRequestPending = true;
        if (mState == Running)
            mState = Suspended;
    }
    // A body that suspends itself blocks here until another thread resumes or kills it.
    if (isCurrent())
        yield();
}

void Thread::Resume()
{
    std::lock_guard lock(mLock);
    mSuspendRequested = false;
    // A kill survives a resume, so yield must still take the slow path for it.
    mRequestPending = mKillRequested;
    if (mState == Suspended)
        mState = Running;
    mWake.notify_all();
}

void Thread::Kill()
{
    {
        std::lock_guard lock(mLock);
        if (mState == NotRunning)
            return;
        mKillRequested = true;
        mRequestPending = true;
        mWake.notify_all();
    }
    if (isCurrent())
        throw ThreadKilled();
}

bool Thread::Wait(int timeoutMs)
{
    // A body waiting for its own end would never return.
    if (isCurrent())
        return false;
    if (timeoutMs < 0)
        return mWorker->wait();
    return mWorker->wait(QDeadlineTimer(timeoutMs));
}

void Thread::setPriority(int priority)
{
    mPriority = priority;
    if (mWorker->isRunning())
        mWorker->setPriority(qtPriority(priority));
}

void Thread::setStackSize(std::size_t bytes)
{
    mStackSize = bytes;
}

bool Thread::isCurrent() const
{
    return tCurrentThread == this;
}

void Thread::yield()
{
    if (!mRequestPending.load(std::memory_order_acquire))
        return;
    std::unique_lock lock(mLock);
    // The flags are checked again after each wake, which covers spurious wakeups and a Resume
    // quickly followed by another Suspend.
    while (true) {
        if (mKillRequested)
            throw ThreadKilled();
        if (!mSuspendRequested)
            break;
        mState = Suspended;
        mWake.wait(lock);
    }
    mState = Running;
}

void Thread::sleep(int milliseconds)
{
    std::unique_lock lock(mLock);
    if (mKillRequested)
        throw ThreadKilled();
    mState = Waiting;
    // Only a kill cuts the sleep short. With sleep(100) and a Suspend after 30 ms, the full time
    // passes and the yield below then blocks.
    mWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mKillRequested; });
    mState = Running;
    if (mKillRequested)
        throw ThreadKilled();
    // yield may lock mLock itself, and the mutex is not recursive.
    lock.unlock();
    yield();
}

void Thread::body()
{
    tCurrentThread = this;
    if (Run) {
        UnhandledError::guard([this] {
            try {
                Run();
            } catch (const ThreadKilled &) {
                // Killed: the body ends quietly.
            }
        });
    }
    tCurrentThread = nullptr;
    std::lock_guard lock(mLock);
    mState = NotRunning;
    mKillRequested = false;
    mSuspendRequested = false;
    mRequestPending = false;
}

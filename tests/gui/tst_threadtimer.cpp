// Threads (suspend, resume, kill, errors) and timers (modes, arming from
// another thread).
#include "Beep.h"
#include "MessageBox.h"
#include "Thread.h"
#include "Timer.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <stdexcept>

// Runs real threads and timers and checks what a caller sees from outside: the state, whether Wait
// succeeds, how often an action ran, and the messages and beeps an error causes. Thread bodies and
// tests talk through atomics because they run at the same time, and waits carry a bound so that a
// hang fails the test. initTestCase runs before the tests and routes message texts into mMessages.
// That list is shared, so a test that looks at it first clears it or notes its size.
class TstThreadTimer : public QObject
{
    Q_OBJECT

private:
    QStringList mMessages;

private Q_SLOTS:
    void initTestCase()
    {
        MessageBox::setPresenter([this](const QString &text) { mMessages.append(text); });
        // The hook does nothing, yet errorInTheBodyIsReported expects Beep::count() to rise, so
        // the count has to be kept apart from the hook.
        Beep::setHook([] {});
    }

    void startRunsTheBodyAndEndsNotRunning()
    {
        Thread thread;
        QCOMPARE(thread.state(), Thread::NotRunning);
        std::atomic<bool> ran{false};
        thread.Run = [&] { ran = true; };
        thread.Start();
        QVERIFY(thread.Wait(5000));
        QVERIFY(ran.load());
        QCOMPARE(thread.state(), Thread::NotRunning);
        // A thread can be started again once its body has returned.
        ran = false;
        thread.Start();
        QVERIFY(thread.Wait(5000));
        QVERIFY(ran.load());
    }

    void startWhileRunningIsRefused()
    {
        Thread thread;
        std::atomic<bool> release{false};
        thread.Run = [&] {
            // Keeps the body running until the test lets go, so the second Start is certain to
            // meet a running thread.
            while (!release)
                thread.sleep(1);
        };
        thread.Start();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, thread.Start());
        release = true;
        QVERIFY(thread.Wait(5000));
    }

    void suspendHoldsAtYieldUntilResume()
    {
        Thread thread;
        std::atomic<int> steps{0};
        std::atomic<bool> stop{false};
        thread.Run = [&] {
            while (!stop) {
                ++steps;
                thread.yield();
            }
        };
        thread.Start();
        QTRY_VERIFY(steps.load() > 0);
        thread.Suspend();
        // The state changes with the request itself, even if the body has not reached its yield
        // point yet.
        QCOMPARE(thread.state(), Thread::Suspended);
        // After the request the body takes at most one more step before it
        // stops at its yield point, however slowly the machine runs.
        const int held = steps.load();
        QTest::qWait(50);
        QVERIFY(steps.load() <= held + 1);
        // By now the body should be parked, so the next reading must match exactly, where the
        // first one allowed a step already under way.
        const int parked = steps.load();
        QTest::qWait(20);
        QCOMPARE(steps.load(), parked);
        thread.Resume();
        QTRY_VERIFY(steps.load() > held);
        QCOMPARE(thread.state(), Thread::Running);
        // The loop tests the flag only between yields, so the thread has to be resumed first or it
        // would never see it.
        stop = true;
        QVERIFY(thread.Wait(5000));
    }

    void killEndsTheBodyQuietly_data()
    {
        QTest::addColumn<bool>("suspendedFirst");
        QTest::newRow("running") << false;
        QTest::newRow("suspended at a yield point") << true;
    }

    void killEndsTheBodyQuietly()
    {
        QFETCH(bool, suspendedFirst);
        Thread thread;
        std::atomic<int> steps{0};
        std::atomic<bool> pastLoop{false};
        thread.Run = [&] {
            while (true) {
                ++steps;
                thread.yield();
            }
            // The loop has no exit of its own, so Kill must take the body out through yield; the
            // flag would show it running on past that point.
            pastLoop = true;
        };
        thread.Start();
        QTRY_VERIFY(steps.load() > 0);
        if (suspendedFirst) {
            thread.Suspend();
            QTest::qWait(20);
        }
        const qsizetype messagesBefore = mMessages.size();
        thread.Kill();
        QVERIFY(thread.Wait(5000));
        QCOMPARE(thread.state(), Thread::NotRunning);
        QVERIFY(!pastLoop.load());
        // Lets a message posted from the thread arrive; without this the comparison could pass
        // just because it came too early.
        QCoreApplication::processEvents();
        QCOMPARE(mMessages.size(), messagesBefore); // the kill is no error
    }

    void killInterruptsSleep()
    {
        Thread thread;
        std::atomic<bool> sleeping{false};
        thread.Run = [&] {
            sleeping = true;
            thread.sleep(60000);
        };
        thread.Start();
        QTRY_VERIFY(sleeping.load());
        // The flag is set just before the sleep begins, so only the Waiting state shows that Kill
        // will meet a sleeping thread.
        QTRY_COMPARE(thread.state(), Thread::Waiting);
        thread.Kill();
        QVERIFY(thread.Wait(5000));
    }

    void errorInTheBodyIsReported()
    {
        Thread thread;
        thread.Run = [] { throw std::runtime_error("disk on fire"); };
        mMessages.clear();
        // The count runs on across tests, so the check below is on the difference.
        const int beeps = Beep::count();
        thread.Start();
        QVERIFY(thread.Wait(5000));
        // The message may arrive through the event loop after Wait has returned, hence the
        // retrying comparison.
        QTRY_COMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages.constFirst(), QStringLiteral("An error occurred:\ndisk on fire"));
        QCOMPARE(Beep::count(), beeps + 1);
        QCOMPARE(thread.state(), Thread::NotRunning);
    }

    void singleTimerFiresOnceThenIsOff()
    {
        Timer timer;
        int fired = 0;
        timer.Action = [&] { ++fired; };
        timer.setPeriod(0);
        timer.setMode(Timer::Single);
        QTRY_COMPARE(fired, 1);
        QCOMPARE(timer.mode(), Timer::Off);
        // Leaves time for a second firing that must not come.
        QTest::qWait(30);
        QCOMPARE(fired, 1);
    }

    void repeatingTimerFiresUntilOff()
    {
        Timer timer;
        int fired = 0;
        timer.Action = [&] {
            // Turns the timer off from inside its own action: the third call makes fired 3, and no
            // fourth may follow.
            if (++fired == 3)
                timer.setMode(Timer::Off);
        };
        timer.setPeriod(5);
        timer.setMode(Timer::Multiple);
        QTRY_COMPARE(fired, 3);
        QTest::qWait(40);
        QCOMPARE(fired, 3);
    }

    void armedFromAnotherThreadFiresOnItsOwn()
    {
        Timer timer;
        Qt::HANDLE firedOn = nullptr;
        timer.Action = [&] { firedOn = QThread::currentThreadId(); };
        Thread worker;
        // Only the arming happens on the worker, which has ended before the firing is awaited.
        worker.Run = [&] { timer.setModeFromAnyThread(Timer::Single); };
        worker.Start();
        QVERIFY(worker.Wait(5000));
        // Spins this thread's event loop, where the timer fires; firedOn is thus written and read
        // on one thread and needs no atomic.
        QTRY_VERIFY(firedOn != nullptr);
        QCOMPARE(firedOn, QThread::currentThreadId());
    }

    void errorInATimerActionIsReported()
    {
        Timer timer;
        timer.Action = [] { throw std::runtime_error("bad tick"); };
        mMessages.clear();
        timer.setMode(Timer::Single);
        QTRY_COMPARE(mMessages.size(), 1);
        QCOMPARE(mMessages.constFirst(), QStringLiteral("An error occurred:\nbad tick"));
    }
};

QTEST_MAIN(TstThreadTimer)
#include "tst_threadtimer.moc"

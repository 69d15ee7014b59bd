// Descriptors closed in batches: each one given is closed by the time its
// batch is, and no other descriptor ever is, whatever order they come in.
#include "CloseBatch.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

class TstCloseBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closesWhatItIsGivenAndNothingElse_data()
    {
        // Indices into a block of descriptors with adjacent numbers, in the
        // order they are given; the others stay with their owner.
        QTest::addColumn<std::vector<int>>("given");
        QTest::newRow("leaving a chain of folders: downward") << std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
        QTest::newRow("folder after folder: upward") << std::vector<int>{0, 1, 2, 3, 4, 5};
        QTest::newRow("gaps held by others") << std::vector<int>{0, 1, 3, 4, 6, 8, 9};
        QTest::newRow("back and forth") << std::vector<int>{5, 6, 4, 7, 3, 9, 0};
        std::vector<int> many(150);
        for (int i = 0; i < 150; ++i)
            many[static_cast<std::size_t>(i)] = i;
        QTest::newRow("more than a batch holds") << many;
    }

    void closesWhatItIsGivenAndNothingElse()
    {
        QFETCH(std::vector<int>, given);
        // 160 descriptors with adjacent numbers, where none are taken.
        constexpr int kBlock = 160;
        int base = 300;
        while (base < 900) {
            int taken = -1;
            for (int n = base; n < base + kBlock && taken < 0; ++n) {
                if (isOpen(n))
                    taken = n;
            }
            if (taken < 0)
                break;
            base = taken + 1;
        }
        QVERIFY(base < 900);
        const UniqueFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(root.isValid());
        std::vector<UniqueFd> block;
        for (int i = 0; i < kBlock; ++i) {
            block.emplace_back(::dup3(root.get(), base + i, O_CLOEXEC));
            QCOMPARE(block.back().get(), base + i);
        }
        std::vector<int> numbers;
        for (const UniqueFd &fd : block)
            numbers.push_back(fd.get());
        std::vector<bool> isGiven(block.size(), false);
        {
            CloseBatch batch;
            for (int i : given) {
                isGiven[static_cast<std::size_t>(i)] = true;
                batch.closeLater(std::move(block[static_cast<std::size_t>(i)]));
                QVERIFY(batch.size() < CloseBatch::kMaxBatch);
            }
            // Nothing that was not given is closed, whatever full batches closed so far.
            for (std::size_t i = 0; i < block.size(); ++i) {
                if (!isGiven[i])
                    QVERIFY2(isOpen(numbers[i]), qPrintable(QString::number(i)));
            }
            const bool waiting = batch.size() > 0;
            QCOMPARE(batch.flush(), waiting);
            QCOMPARE(batch.size(), 0);
            QVERIFY(!batch.flush());
        }
        for (std::size_t i = 0; i < block.size(); ++i)
            QCOMPARE(isOpen(numbers[i]), !isGiven[i]);
    }

    void closesTheLastRunWhenItGoes()
    {
        UniqueFd a(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int n = a.get();
        QVERIFY(n >= 0);
        {
            CloseBatch batch;
            batch.closeLater(std::move(a));
            QVERIFY(isOpen(n));
        }
        QVERIFY(!isOpen(n));
    }

    // Threads share a batch: one fills it and takes it out, and a flush on
    // another thread must not return while that batch, which holds numbers
    // given before the flush, is still being closed.
    void flushWaitsForABatchAnotherThreadTookOut()
    {
        const UniqueFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(root.isValid());
        std::vector<int> given;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> tookOut;
        std::atomic<bool> first{true};
        CloseBatch batch;
        // Holds the first batch taken out; the flush's own goes through.
        batch.setBeforeCloseForTesting([&, released] {
            if (first.exchange(false)) {
                tookOut.set_value();
                released.wait();
            }
        });
        for (int i = 0; i < CloseBatch::kMaxBatch - 1; ++i) {
            UniqueFd fd(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
            given.push_back(fd.get());
            batch.closeLater(std::move(fd));
        }
        // The 64th fills the batch: that thread takes it out and is held.
        std::thread filler([&] { batch.closeLater(UniqueFd(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0))); });
        tookOut.get_future().wait();
        auto flushed = std::async(std::launch::async, [&] { return batch.flush(); });
        // Returned early: then everything given must already be closed.
        bool returnedWithOneOpen = false;
        if (flushed.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready)
            returnedWithOneOpen = std::any_of(given.begin(), given.end(), isOpen);
        release.set_value();
        filler.join();
        QVERIFY2(!returnedWithOneOpen, "flush returned while a batch taken out before it was still open");
        QVERIFY(!flushed.get()); // nothing was left in the batch itself
        for (int fd : given)
            QVERIFY(!isOpen(fd));
    }
};

QTEST_GUILESS_MAIN(TstCloseBatch)
#include "tst_closebatch.moc"

// A descriptor with several owners: open while any owner holds it, closed
// once (through the closer, when one is given) after the last lets go.
#include "SharedFd.h"

#include <QTest>

#include <fcntl.h>

#include <vector>

namespace {

// fcntl() fails with EBADF on a closed descriptor. The number can be given out again by the next
// open(), so it has to be asked before anything else is opened.
bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

// Keeps what it is handed instead of closing it, so the test can count the handovers. Each
// UniqueFd closes when taken is cleared or destroyed.
class RecordingCloser final : public FdCloser
{
public:
    void closeLater(UniqueFd fd) override { taken.push_back(std::move(fd)); }
    std::vector<UniqueFd> taken;
};

} // namespace

class TstSharedFd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closedOnceAfterTheLastOwner_data()
    {
        QTest::addColumn<bool>("withCloser");
        QTest::addColumn<bool>("copied");
        QTest::newRow("one owner, copied") << false << true;
        QTest::newRow("through a closer, copied") << true << true;
        QTest::newRow("one owner, moved only") << false << false;
        QTest::newRow("through a closer, moved only") << true << false;
    }

    void closedOnceAfterTheLastOwner()
    {
        QFETCH(bool, withCloser);
        QFETCH(bool, copied);
        // Declared ahead of the owners: locals are destroyed in reverse order, so it is still
        // there when the last of them lets go.
        RecordingCloser closer;
        UniqueFd opened(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int fd = opened.get();
        QVERIFY(fd >= 0);
        // On the heap so this owner can be destroyed on its own further down, after it was moved
        // from.
        auto first = std::make_unique<SharedFd>(std::move(opened), withCloser ? &closer : nullptr);
        SharedFd moved = std::move(*first);
        QVERIFY(!*first && moved && moved.get() == fd);
        SharedFd last;
        if (copied) {
            SharedFd copy = moved;
            last = copy;
            QCOMPARE(copy.get(), fd);
            QCOMPARE(last.get(), fd);
            moved.reset();
            copy.reset();
        } else {
            // Moved over an owner of another descriptor, which lets that go.
            UniqueFd other(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const int otherFd = other.get();
            last = SharedFd(std::move(other), withCloser ? &closer : nullptr);
            last = std::move(moved);
            QVERIFY(!moved);
            QCOMPARE(closer.taken.size(), std::size_t{withCloser ? 1u : 0u});
            if (!withCloser)
                QVERIFY(!isOpen(otherFd));
            // Drops the other descriptor, so the count of one at the end is about fd alone.
            closer.taken.clear();
        }
        // Destroying the emptied first owner must not count as letting go of fd.
        first.reset();
        QVERIFY(isOpen(fd));
        QCOMPARE(last.get(), fd);
        last.reset();
        QVERIFY(!last);
        if (withCloser) {
            QCOMPARE(closer.taken.size(), std::size_t{1});
            QCOMPARE(closer.taken.front().get(), fd);
            // Handed over, not closed: the closer decides when.
            QVERIFY(isOpen(fd));
        } else {
            QVERIFY(closer.taken.empty());
            QVERIFY(!isOpen(fd));
        }
    }
};

QTEST_GUILESS_MAIN(TstSharedFd)
#include "tst_sharedfd.moc"

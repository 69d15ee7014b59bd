// A descriptor with several owners: open while any owner holds it, closed
// once (through the closer, when one is given) after the last lets go.
#include "SharedFd.h"

#include <QTest>

#include <fcntl.h>

#include <vector>

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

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
        QTest::newRow("one owner until copied") << false;
        QTest::newRow("through a closer") << true;
    }

    void closedOnceAfterTheLastOwner()
    {
        QFETCH(bool, withCloser);
        RecordingCloser closer;
        UniqueFd opened(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const int fd = opened.get();
        QVERIFY(fd >= 0);
        auto first = std::make_unique<SharedFd>(std::move(opened), withCloser ? &closer : nullptr);
        SharedFd moved = std::move(*first);
        QVERIFY(!*first && moved && moved.get() == fd);
        SharedFd copy = moved;
        SharedFd assigned;
        assigned = copy;
        QCOMPARE(copy.get(), fd);
        QCOMPARE(assigned.get(), fd);
        moved.reset();
        copy.reset();
        first.reset();
        QVERIFY(isOpen(fd));
        QCOMPARE(assigned.get(), fd);
        assigned.reset();
        QVERIFY(!assigned);
        if (withCloser) {
            QCOMPARE(closer.taken.size(), std::size_t{1});
            QCOMPARE(closer.taken.front().get(), fd);
            QVERIFY(isOpen(fd));
        } else {
            QVERIFY(closer.taken.empty());
            QVERIFY(!isOpen(fd));
        }
    }
};

QTEST_GUILESS_MAIN(TstSharedFd)
#include "tst_sharedfd.moc"

#include <QAction>
#include <QPlainTextEdit>
#include <QDialog>
#include "WindowSettings.h"
#include "MenuBar1.h"
#include "MainWindow.h"
#include "TreeFixture.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>

namespace {

using S = WindowTestSupport;

enum class State { Idle, Scheduled, Running, Stopping, Ended, Finished };

QString statePath(const TreeFixture &tree)
{
    return QString::fromUtf8(tree.root());
}

// Puts the window into a state, with fixture as the folder of the run.
void reach(State state, const TreeFixture &fixture)
{
    MainWindow &w = S::window();
    switch (state) {
    case State::Idle:
        QFAIL("Idle is only the state before the first run");
        return;
    case State::Finished:
        S::gateOpen = true;
        QTRY_VERIFY(S::finished());
        QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
        QTRY_VERIFY(S::finished());
        return;
    case State::Scheduled:
        reach(State::Finished, fixture);
        QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
        return;
    case State::Running:
        reach(State::Scheduled, fixture);
        S::gateOpen = false;
        QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning);
        return;
    case State::Stopping:
        reach(State::Running, fixture);
        w.againOrStopBut()->click();
        return;
    case State::Ended:
        // The body has returned and armed endedTimer, which has not fired:
        // wait for the thread without running the event loop.
        reach(State::Running, fixture);
        S::gateOpen = true;
        QVERIFY(w.searchThread()->Wait(10000));
        return;
    }
}

// The controls of each state, and the status line with the run's folder.
void verify(State state, const QString &folder, bool stopped = false)
{
    MainWindow &w = S::window();
    const bool busy = state == State::Running || state == State::Stopping || state == State::Ended;
    if (state == State::Scheduled) {
        QCOMPARE(w.startTimer()->mode(), Timer::Single);
        QCOMPARE(w.searchThread()->state(), Thread::NotRunning);
        QCOMPARE(w.mStartDir.nativePath(), folder.toUtf8());
        return;
    }
    if (busy) {
        QVERIFY(state == State::Ended || w.searchThread()->state() != Thread::NotRunning);
        QCOMPARE(w.mStop.load(), state == State::Stopping);
        QCOMPARE(w.againOrStopBut()->text(), QStringLiteral("&Stop"));
        QVERIFY(w.againOrStopBut()->isEnabled() && w.againOrStopBut()->isVisible());
        QVERIFY(!w.ignoreHiddenChk()->isEnabled());
        QVERIFY(w.busyWheel()->isVisible());
        QCOMPARE(w.tickleTimer()->mode(), Timer::Multiple);
        // The status line's own words, then the live counts once they are
        // drawn.
        const QString status = w.statusLbl()->text();
        const QString searching = QStringLiteral("Searching ") + folder;
        QVERIFY2(status == searching || status.startsWith(searching + QStringLiteral(": ")), qPrintable(status));
        return;
    }
    if (state == State::Finished) {
        QTRY_VERIFY(S::finished());
        QVERIFY(w.againOrStopBut()->isEnabled() && w.againOrStopBut()->isVisible());
        QVERIFY(w.ignoreHiddenChk()->isEnabled());
        QVERIFY(!w.busyWheel()->isVisible());
        QCOMPARE(w.tickleTimer()->mode(), Timer::Off);
        const QString searched =
            QStringLiteral("Searched ") + folder + (stopped ? QStringLiteral(" (incomplete)") : QString()) + QStringLiteral(": ");
        const QString status = w.statusLbl()->text();
        QVERIFY2(status.startsWith(searched), qPrintable(status));
        const QString counts = status.mid(searched.size());
        QVERIFY2(counts == QLatin1String("no empty folders") || counts == QLatin1String("1 empty folder")
                     || QRegularExpression(QStringLiteral("^[0-9,]+ empty folders$")).match(counts).hasMatch(),
                 qPrintable(status));
        QCOMPARE(w.mStop.load(), stopped); // left set after a stop until the next run
    }
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestSearchRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleThenFirstRun();
    void transitions_data();
    void transitions();
    void dropOfTwoFoldersSearchesBoth();
    void liveAndFinalCounts();
    void searchAgainUsesTheCurrentCheckBox();
    void aliasIsFollowed();
    void deletedFolderEndsAtOnce();
    void errorOnTheSearchThreadEndsTheRun();
    void burstsArriveInOrderExactlyOnce();
    void findsReachTheListWhileTheRunGoesOn();
    void emptyFiringChangesNothing();
    void kernelFileSystemIsNotSearched();
    void searchesLookWhereTheSettingsSay();
    void closeDuringRunEndsTheProcess();
};

void TestSearchRun::idleThenFirstRun()
{
    MainWindow &w = S::window();
    QVERIFY(!w.againOrStopBut()->isVisible());
    QVERIFY(!w.againOrStopBut()->isEnabled());
    QVERIFY(w.mStartDir.isNull());
    QCOMPARE(w.statusLbl()->text(), QStringLiteral("Drag a folder into this window to search inside for empty folders."));

    TreeFixture fixture({"A/.DS_Store", "A/B/", "keep.txt"});
    const int beeps = S::beeps;
    QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
    verify(State::Scheduled, statePath(fixture));
    QVERIFY(!w.againOrStopBut()->isVisible()); // nothing shows before the run starts
    verify(State::Finished, statePath(fixture));
    QCOMPARE(S::rows(), (QStringList{"B", "A"}));
    QCOMPARE(S::beeps, beeps + 1); // "Beep when finished" starts checked
}

void TestSearchRun::transitions_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<QString>("event");
    QTest::addColumn<State>("to");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("Finished, Search") << State::Finished << "search other" << State::Scheduled << false;
    QTest::newRow("Finished, button") << State::Finished << "button" << State::Scheduled << false;
    QTest::newRow("Scheduled, Search") << State::Scheduled << "search other" << State::Scheduled << false;
    QTest::newRow("Scheduled, startTimer") << State::Scheduled << "events" << State::Running << false;
    QTest::newRow("Running, button") << State::Running << "button" << State::Stopping << false;
    QTest::newRow("Stopping, button") << State::Stopping << "button" << State::Stopping << false;
    QTest::newRow("Running, traverse returns") << State::Running << "open gate" << State::Finished << false;
    QTest::newRow("Stopping, traverse returns") << State::Stopping << "open gate" << State::Finished << true;
    QTest::newRow("Running, Search") << State::Running << "search other" << State::Running << false;
    QTest::newRow("Stopping, Search") << State::Stopping << "search other" << State::Stopping << false;
    QTest::newRow("Ended, Search") << State::Ended << "search other" << State::Scheduled << false;
    QTest::newRow("Ended, button") << State::Ended << "button" << State::Scheduled << false;
}

void TestSearchRun::transitions()
{
    QFETCH(State, from);
    QFETCH(QString, event);
    QFETCH(State, to);
    QFETCH(bool, stopped);

    MainWindow &w = S::window();
    TreeFixture first({"x/.DS_Store", "keep.txt"});
    TreeFixture other({"y/"});
    reach(from, first);
    const int beeps = S::beeps;
    const int messages = S::messages.size();
    bool accepted = false;

    if (event == QLatin1String("search other"))
        accepted = w.Search(FolderItem::fromPath(other.root()));
    else if (event == QLatin1String("button"))
        w.againOrStopBut()->click();
    else if (event == QLatin1String("open gate"))
        S::gateOpen = true;
    else if (event == QLatin1String("events")) {
        S::gateOpen = false; // hold the run, so that it is seen running
        QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning);
    }

    const bool refused = (from == State::Running || from == State::Stopping) && event == QLatin1String("search other");
    const bool folderChanged = event == QLatin1String("search other") && !refused;
    verify(to, statePath(folderChanged ? other : first), stopped);
    if (to == State::Scheduled) {
        // The next run, held at its start: it shows as running, whatever
        // of the previous run was still on its way, and the previous run's
        // end (and only it) has beeped.
        S::gateOpen = false;
        QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning && w.startTimer()->mode() == Timer::Off);
        QTest::qWait(20);
        verify(State::Running, statePath(folderChanged ? other : first));
        QCOMPARE(S::beeps, beeps + (from == State::Ended ? 1 : 0));
        QCOMPARE(w.endedTimer()->mode(), Timer::Off);
    }
    if (refused) {
        QVERIFY(!accepted);
        QCOMPARE(S::beeps, beeps + 1);
        QCOMPARE(S::messages.mid(messages), QStringList{"Search is still busy"});
        QCOMPARE(w.mStartDir.nativePath(), first.root());
    }
    if (to == State::Finished)
        QCOMPARE(S::beeps, beeps + 1); // after a stopped run too
    const int beepsBeforeSettling = S::beeps;

    // Whatever came next, the window settles on the folder last accepted.
    S::gateOpen = true;
    if (to == State::Scheduled)
        QTRY_VERIFY(S::finished());
    QTRY_VERIFY(S::finished());
    const bool endsStopped = stopped || to == State::Stopping; // stopped at its first entry: nothing found
    const QStringList expected = endsStopped     ? QStringList{}
                                 : folderChanged ? QStringList{"y", FolderItem::fromPath(other.root()).displayName()}
                                                 : QStringList{"x"};
    QCOMPARE(S::rows(), expected);
    QCOMPARE(S::beeps, beepsBeforeSettling + (to == State::Finished ? 0 : 1)); // each run's end beeps once
}

void TestSearchRun::dropOfTwoFoldersSearchesBoth()
{
    MainWindow &w = S::window();
    TreeFixture first({"One/", "keep"});
    TreeFixture second({"Two/", "keep"});
    QTRY_VERIFY(S::finished());
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + first.root().toPercentEncoding("/") + "\r\nfile://" + second.root().toPercentEncoding("/") + "\r\n");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // One run over both, named by their number.
    verify(State::Finished, QStringLiteral("2 folders"));
    QCOMPARE(w.statusLbl()->text(), QStringLiteral("Searched 2 folders: 2 empty folders"));
    QCOMPARE(S::rows(), (QStringList{"One", "Two"}));
    QCOMPARE(w.mStartDir.nativePath(), first.root());
}

// While a run goes on, the status line counts the folders looked at and the
// empty ones found; at its end, how many were found.
void TestSearchRun::liveAndFinalCounts()
{
    MainWindow &w = S::window();
    TreeFixture fixture({"A/", "B/", "C/x/", "D/keep"});
    const QString root = statePath(fixture);
    QTRY_VERIFY(S::finished());
    S::gateOpen = false;
    QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
    // Held at its first yield point: one folder listed, nothing found yet.
    const QRegularExpression live(QRegularExpression::escape(QStringLiteral("Searching ") + root)
                                  + QStringLiteral(": [0-9]+ looked at, [0-9]+ empty, 0:0[0-9]$"));
    QTRY_VERIFY2(live.match(w.statusLbl()->text()).hasMatch(), qPrintable(w.statusLbl()->text()));
    S::gateOpen = true;
    QTRY_VERIFY(S::finished());
    QCOMPARE(w.statusLbl()->text(), QStringLiteral("Searched ") + root + QStringLiteral(": 4 empty folders"));

    TreeFixture none({"keep"});
    QVERIFY(w.Search(FolderItem::fromPath(none.root())));
    QTRY_VERIFY(S::finished() && w.statusLbl()->text().startsWith(QLatin1String("Searched")));
    QCOMPARE(w.statusLbl()->text(), QStringLiteral("Searched ") + statePath(none) + QStringLiteral(": no empty folders"));

    TreeFixture one({"keep", "A/"});
    QVERIFY(w.Search(FolderItem::fromPath(one.root())));
    QTRY_VERIFY(S::finished() && w.statusLbl()->text().startsWith(QLatin1String("Searched")));
    QCOMPARE(w.statusLbl()->text(), QStringLiteral("Searched ") + statePath(one) + QStringLiteral(": 1 empty folder"));
}

void TestSearchRun::searchAgainUsesTheCurrentCheckBox()
{
    MainWindow &w = S::window();
    TreeFixture fixture({"A/.git/", "B/"});
    reach(State::Finished, fixture);
    QCOMPARE(S::rows().size(), 4); // .git, A, B and the root
    w.ignoreHiddenChk()->setChecked(true);
    w.againOrStopBut()->click();
    verify(State::Finished, statePath(fixture));
    QVERIFY(w.mIgnoreHidden);
    QCOMPARE(S::rows(), QStringList{"B"}); // the list was emptied first
    w.ignoreHiddenChk()->setChecked(false);
}

void TestSearchRun::aliasIsFollowed()
{
    MainWindow &w = S::window();
    TreeFixture fixture({"Target/E/", "Target/keep", "link -> Target"});
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(fixture.path("link"))));
    verify(State::Finished, QString::fromUtf8(fixture.path("Target")));
    QCOMPARE(S::rows(), QStringList{"E"});

    fixture.add("dangling -> nowhere");
    QVERIFY(!w.Search(FolderItem::fromPath(fixture.path("dangling"))));
    QVERIFY(!w.Search(FolderItem()));
}

void TestSearchRun::deletedFolderEndsAtOnce()
{
    MainWindow &w = S::window();
    TreeFixture fixture({"Gone/"});
    QTRY_VERIFY(S::finished());
    QVERIFY(w.Search(FolderItem::fromPath(fixture.path("Gone"))));
    QVERIFY(QDir(QString::fromUtf8(fixture.path("Gone"))).removeRecursively());
    verify(State::Finished, QString::fromUtf8(fixture.path("Gone")));
    QCOMPARE(S::rows(), QStringList{});
}

void TestSearchRun::errorOnTheSearchThreadEndsTheRun()
{
    MainWindow &w = S::window();
    TreeFixture fixture({"A/", "B/"});
    QTRY_VERIFY(S::finished());
    const int messages = S::messages.size();
    S::failOnce = true;
    QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
    verify(State::Finished, statePath(fixture), true);
    QTRY_COMPARE(S::messages.size(), messages + 1);
    QVERIFY(S::messages.last().startsWith(QLatin1String("An error occurred:")));
    QVERIFY(S::messages.last().contains(QLatin1String("the disk went away")));
}

void TestSearchRun::burstsArriveInOrderExactlyOnce()
{
    // The order the search reports in, from the search itself.
    TreeFixture fixture;
    for (int i = 0; i < 300; ++i)
        fixture.add("d" + QByteArray::number(i % 7) + "/e" + QByteArray::number(i) + "/" + (i % 3 ? ".DS_Store" : ""));
    EmptyFolderSearch reference;
    bool isEmpty = false;
    QVERIFY(reference.traverse(FolderItem::fromPath(fixture.root()), isEmpty));
    QStringList expected;
    for (const FoundItem &item : reference.takeFoundItems())
        expected << item.folder.displayName();

    // All of it queued before the window's next turn: one batch.
    // The run is held at its start until it is seen running, so that a run
    // faster than the test's first look cannot end unseen.
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    S::gateOpen = false;
    QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
    QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning);
    S::gateOpen = true;
    QVERIFY(w.searchThread()->Wait(10000));
    QTRY_VERIFY(S::finished());
    QCOMPARE(S::rows(), expected);

    // Found while the window is busy with earlier batches: in order, once.
    S::gateOpen = false;
    w.againOrStopBut()->click();
    QTRY_VERIFY(w.searchThread()->state() != Thread::NotRunning);
    S::gateOpen = true;
    while (w.searchThread()->state() != Thread::NotRunning) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    QTRY_VERIFY(S::finished());
    QTRY_COMPARE(S::rows(), expected);
}

void TestSearchRun::findsReachTheListWhileTheRunGoesOn()
{
    // Folders found in a quick burst do not each wake the window; those
    // found right after a wake still reach the list while the run goes on,
    // not only at its end. Here only the first find of a run wakes the
    // window; the run is held at its last yield, after every find.
    TreeFixture fixture({"keep.txt"});
    for (int i = 0; i < 3; ++i)
        fixture.add("e" + QByteArray::number(i) + "/");
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    std::atomic<int> yields{0};
    std::atomic<int> holdAt{-1};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    MainWindow::setSearchHookForTesting([&] {
        if (++yields != holdAt)
            return;
        held = true;
        while (!release) {
            MainWindow::instance().searchThread()->yield();
            QThread::msleep(1);
        }
    });
    MainWindow::setFoundWakeIntervalForTesting(std::chrono::hours(1));
    QVERIFY(w.Search(FolderItem::fromPath(fixture.root())));
    QTRY_VERIFY(S::finished());
    QCOMPARE(S::rows().size(), 3);

    holdAt = yields.exchange(0);
    w.againOrStopBut()->click();
    QTRY_VERIFY(held);
    QTRY_COMPARE(S::rows().size(), 3);
    QVERIFY(w.searchThread()->state() != Thread::NotRunning);
    release = true;
    QTRY_VERIFY(S::finished());
    MainWindow::setSearchHookForTesting(S::standardHook);
    MainWindow::setFoundWakeIntervalForTesting(std::chrono::milliseconds(5));
    QCOMPARE(S::rows().size(), 3);
}

void TestSearchRun::emptyFiringChangesNothing()
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    const QStringList before = S::rows();
    w.foundTimer()->setMode(Timer::Single);
    QTRY_COMPARE(w.foundTimer()->mode(), Timer::Off);
    w.foundTimer_Action();
    QCOMPARE(S::rows(), before);
}

namespace {

// The child process of closeDuringRunEndsTheProcess: closes the window
// while a run is held at its gate.
int closeDuringRun(const QByteArray &folder)
{
    MainWindow &w = S::window();
    S::gateOpen = false;
    w.Search(FolderItem::fromPath(folder));
    while (w.searchThread()->state() == Thread::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("running\n");
    std::fflush(stdout);
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    QCoreApplication::exec();
    std::printf("still running\n");
    return 3;
}

} // namespace

void TestSearchRun::closeDuringRunEndsTheProcess()
{
    TreeFixture fixture({"A/"});
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--close-during-run"), statePath(fixture)});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), QByteArray("running\n"));
}

// A folder on one of the kernel's own file systems is refused with why, and
// nothing is searched.
void TestSearchRun::kernelFileSystemIsNotSearched()
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    S::messages.clear();
    const QString status = w.statusLbl()->text();
    QVERIFY(!w.Search(FolderItem::fromPath("/sys/kernel")));
    QCOMPARE(S::messages.size(), 1);
    QVERIFY2(S::messages[0].startsWith(QLatin1String("/sys/kernel is not searched: it is on sysfs")),
             qPrintable(S::messages[0]));
    QCOMPARE(w.startTimer()->mode(), Timer::Off);
    QCOMPARE(w.statusLbl()->text(), status);
}

// Edit ▸ Excluded Folders… and Stay on This Volume are kept, and the next
// run leaves out what they say.
void TestSearchRun::searchesLookWhereTheSettingsSay()
{
    MainWindow &w = S::window();
    QTRY_VERIFY(S::finished());
    TreeFixture tree({"A/node_modules/", "B/", "keep"});
    // The dialog, answered with one pattern.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog && dialog->objectName() == QLatin1String("excludedFoldersDialog"));
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("patterns"))->setPlainText(QStringLiteral("node_modules\n"));
        dialog->accept();
    });
    QVERIFY(w.handleMenuCommand(QStringLiteral("EditExcludedFolders")));
    QCOMPARE(WindowSettings().excludedFolders(), QByteArrayList{"node_modules"});
    QAction *stay = MenuBar1::instance().item(QStringLiteral("EditStayOnThisVolume"));
    QVERIFY(stay->isCheckable());
    stay->setChecked(true); // as choosing the item does, before its command runs
    QVERIFY(w.handleMenuCommand(QStringLiteral("EditStayOnThisVolume")));
    QVERIFY(WindowSettings().stayOnThisVolume());

    QVERIFY(w.Search(FolderItem::fromPath(tree.root())));
    QTRY_VERIFY(S::finished() && w.statusLbl()->text().startsWith(QLatin1String("Searched")));
    QCOMPARE(S::rows(), QStringList{"B"});
    QVERIFY(w.mOneFileSystem);

    stay->setChecked(false);
    QVERIFY(w.handleMenuCommand(QStringLiteral("EditStayOnThisVolume")));
    WindowSettings().setExcludedFolders({});
    QVERIFY(!WindowSettings().stayOnThisVolume());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--close-during-run") == 0)
        return closeDuringRun(argv[2]);
    TestSearchRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_searchrun.moc"

// Measures the main window offscreen:
//   - a search run from Search to its end, against brindlewick-cli on the
//     same tree in the same run;
//   - the longest stall of the window's event loop during that run;
//   - Reload of 100,000 found-folder rows and the longest stall of the
//     event loop during it; expanding and collapsing a row
//     with 1,000 names; memory per row;
//   - the Trash command on 20,000 found folders, against
//     brindlewick-cli --trash on the same tree, and the longest stall of the
//     event loop during it.
//
//   gui_bench TREE [SCRATCH]     (QT_QPA_PLATFORM=offscreen)
//
// GUI_BENCH_ROWS=N makes the Reload and memory rows N instead of 100,000
// (1000000 for the Reload of a million rows).
// GUI_BENCH_SEARCH_ONLY=1 stops after the search runs.
// GUI_BENCH_RUNS=N times N search runs (default 7: on a shared machine single
// runs spread by a tenth or more either way; the median of 7 moves less).

#include "MainWindow.h"
#include "MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until done() holds. It sleeps between events, as the
// application's own loop does: a loop that polls would take a processor
// from the search it measures.
void runUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The longest gap between two turns of the event loop, while it runs.
class StallProbe
{
public:
    StallProbe()
    {
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this] {
            const qint64 now = mClock.nsecsElapsed();
            if (mLast > 0)
                mLongest = std::max(mLongest, now - mLast);
            mLast = now;
        });
    }
    void start()
    {
        // The first gap counts from now: the work measured may start at once.
        mLongest = 0;
        mClock.start();
        mLast = 1;
        mTimer.start();
    }
    double stopMs()
    {
        mTimer.stop();
        return static_cast<double>(mLongest) / 1e6;
    }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    qint64 mLast = 0;
    qint64 mLongest = 0;
};

// Processor time the calling thread has used so far, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cliSeconds(const QString &tree)
{
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(BRINDLEWICK_CLI), {tree});
    cli.waitForFinished(-1);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Runs the event loop until the window shows a run's end, then waits for the
// search thread's body to return. The thread posts the end before it
// returns, and its return posts nothing: a loop that waited for the thread's
// state too could sleep on until some unrelated event (a layout timer 50 ms
// later, or none at all), and count that time as the window's.
void runUntilFinished(MainWindow &window)
{
    runUntil([&] {
        return window.endedTimer()->mode() == Timer::Off && window.startTimer()->mode() == Timer::Off
            && window.foundTimer()->mode() == Timer::Off
            && window.statusLbl()->text().startsWith(QLatin1String("Searched"));
    });
    window.searchThread()->Wait();
}

} // namespace

int main(int argc, char **argv)
{
    // The bench's runs never enter the user's recent folders or settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_bench TREE [SCRATCH]\n");
        return 2;
    }
    const QString tree = QString::fromLocal8Bit(argv[1]);
    const QByteArray scratch = argc > 2 ? QByteArray(argv[2]) : QByteArray("/tmp/brindlewick-gui-bench");
    MessageBox::setPresenter([](const QString &text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
    MainWindow &window = MainWindow::instance();
    window.beepWhenFinishedChk()->setChecked(false);

    // A search run, kRuns times, each beside a run of brindlewick-cli; then
    // three more with the stall probe. The probe wakes the window's thread
    // every millisecond, which the application never does, so the timed runs
    // go without it.
    std::vector<double> guiRuns, cliRuns, stalls, windowCpu;
    int rows = 0;
    StallProbe probe;
    const auto searchRun = [&] {
        window.Search(FolderItem::fromPath(QFile::encodeName(tree)));
        runUntilFinished(window);
        rows = window.resultsList()->listCount();
    };
    const int kRuns =
        qEnvironmentVariableIsSet("GUI_BENCH_RUNS") ? std::max(1, qEnvironmentVariableIntValue("GUI_BENCH_RUNS")) : 7;
    for (int i = 0; i < kRuns; ++i) {
        cliRuns.push_back(cliSeconds(tree));
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuSeconds();
        searchRun();
        guiRuns.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        windowCpu.push_back(threadCpuSeconds() - cpuBefore);
    }
    for (int i = 0; i < 3; ++i) {
        probe.start();
        searchRun();
        stalls.push_back(probe.stopMs());
    }
    std::printf("search run: window %.3f s, brindlewick-cli %.3f s, ratio %.2f (medians of %d; %d rows)\n",
                median(guiRuns), median(cliRuns), median(guiRuns) / median(cliRuns), kRuns, rows);
    // The window's own thread takes processor time from the search it shows.
    std::printf("window thread: %.1f ms of processor time per run (median of %d)\n", median(windowCpu) * 1e3, kRuns);
    std::printf("longest event-loop stall during a run: %.1f ms (worst of 3)\n",
                *std::max_element(stalls.begin(), stalls.end()));

    if (qEnvironmentVariableIsSet("GUI_BENCH_SEARCH_ONLY")) {
        std::fflush(stdout);
        std::_Exit(0);
    }

    // 100,000 real folders as found-folder rows.
    const int kRows = qEnvironmentVariableIsSet("GUI_BENCH_ROWS") ? qEnvironmentVariableIntValue("GUI_BENCH_ROWS") : 100000;
    ::mkdir(scratch.constData(), 0755);
    const int scratchFd = ::open(scratch.constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kRows; ++i)
        ::mkdirat(scratchFd, ("folder-" + QByteArray::number(i)).constData(), 0755);
    ::close(scratchFd);
    window.resultsList()->removeAllRows();
    QCoreApplication::processEvents();
    const long before = residentKb();
    window.resultsList()->beginBatch();
    for (int i = 0; i < kRows; ++i)
        window.addToList(FolderItem::fromPath(scratch + "/folder-" + QByteArray::number(i)), {".DS_Store"});
    window.resultsList()->endBatch();
    QCoreApplication::processEvents();
    const long after = residentKb();
    std::printf("memory: %.0f bytes per found-folder row (%d rows, %.1f MB)\n",
                static_cast<double>(after - before) * 1024 / kRows, kRows, static_cast<double>(after - before) / 1024);

    // Reload checks the rows off the window thread; it is done when the
    // window has applied the result.
    const auto reload = [&](double &stallMs) {
        probe.start();
        QElapsedTimer clock;
        clock.start();
        window.Reload();
        runUntil([&] { return !window.isRefreshing(); });
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // What the refresh leaves to later turns (the view's layout, rows
        // freed in slices) counts too.
        QElapsedTimer after;
        after.start();
        runUntil([&] { return after.elapsed() >= 300; });
        stallMs = probe.stopMs();
        return ms;
    };
    std::vector<double> reloads, reloadStalls;
    for (int i = 0; i < 3; ++i) {
        double stall = 0;
        reloads.push_back(reload(stall));
        reloadStalls.push_back(stall);
    }
    std::printf("Reload of %d rows: %.0f ms (median of 3; %d rows kept)\n", kRows, median(reloads),
                window.resultsList()->listCount());
    std::printf("longest event-loop stall during a Reload of %d rows: %.1f ms (worst of 3)\n", kRows,
                *std::max_element(reloadStalls.begin(), reloadStalls.end()));

    // Every other folder gone: the refresh drops 50,000 scattered rows.
    for (int i = 0; i < kRows; i += 2)
        ::rmdir((scratch + "/folder-" + QByteArray::number(i)).constData());
    double removalStall = 0;
    const double removal = reload(removalStall);
    std::printf("Reload dropping %d of %d rows: %.0f ms, longest event-loop stall %.1f ms (%d rows kept)\n",
                kRows / 2, kRows, removal, removalStall, window.resultsList()->listCount());
    for (int i = 0; i < kRows; i += 2)
        ::mkdir((scratch + "/folder-" + QByteArray::number(i)).constData(), 0755);

    // A row with 1,000 names, at the end of the 100,000.
    QByteArrayList names;
    for (int i = 0; i < 1000; ++i)
        names << ".name-" + QByteArray::number(i);
    window.addToList(FolderItem::fromPath(scratch + "/folder-0"), names);
    const int row = window.resultsList()->lastIndex();
    window.resultsList()->scrollToBottom();
    QCoreApplication::processEvents();
    std::vector<double> expands, collapses;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.resultsList()->setRowExpanded(row, true);
        window.resultsList()->viewport()->repaint();
        expands.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        window.resultsList()->setRowExpanded(row, false);
        window.resultsList()->viewport()->repaint();
        collapses.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("row with 1,000 names: expand %.1f ms, collapse %.1f ms (medians of 5)\n", median(expands),
                median(collapses));

    // The Trash command on 20,000 found folders (200 top-most, each with 99
    // empty folders inside), against brindlewick-cli --trash on a tree of the
    // same shape; both move into a Trash in the scratch folder.
    const QByteArray dataHome = scratch + "/data";
    qputenv("XDG_DATA_HOME", dataHome);
    const auto makeTrashTree = [](const QByteArray &root) {
        ::mkdir(root.constData(), 0755);
        for (int i = 0; i < 200; ++i) {
            const QByteArray top = root + "/t" + QByteArray::number(i);
            ::mkdir(top.constData(), 0755);
            for (int j = 0; j < 99; ++j)
                ::mkdir((top + "/s" + QByteArray::number(j)).constData(), 0755);
        }
    };
    const QByteArray windowTree = scratch + "/trash-window";
    makeTrashTree(windowTree);
    if (!window.Search(FolderItem::fromPath(windowTree)))
        return 1;
    runUntilFinished(window);
    window.resultsList()->selectAll();
    const int trashRows = window.resultsList()->listCount();
    QElapsedTimer trashClock;
    probe.start();
    trashClock.start();
    window.deleteBut()->click();
    runUntil([&] { return !window.isCleaningUp(); });
    const double windowTrash = static_cast<double>(trashClock.nsecsElapsed()) / 1e9;
    const double trashStall = probe.stopMs();

    const QByteArray cliTree = scratch + "/trash-cli";
    makeTrashTree(cliTree);
    QProcess cli;
    cli.setStandardOutputFile(QProcess::nullDevice());
    trashClock.restart();
    cli.start(QStringLiteral(BRINDLEWICK_CLI), {QStringLiteral("--trash"), QFile::decodeName(cliTree)});
    cli.waitForFinished(-1);
    const double cliTrash = static_cast<double>(trashClock.nsecsElapsed()) / 1e9;
    std::printf("Trash of %d folders: window %.3f s, brindlewick-cli --trash %.3f s, longest event-loop stall %.1f ms\n",
                trashRows, windowTrash, cliTrash, trashStall);
    QDir(QFile::decodeName(dataHome)).removeRecursively();
    QDir(QFile::decodeName(windowTree)).removeRecursively();
    QDir(QFile::decodeName(cliTree)).removeRecursively();

    std::fflush(stdout);
    std::_Exit(0); // as closing the window does
}

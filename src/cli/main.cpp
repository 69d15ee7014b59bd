#include "CliCleanup.h"
#include "CliSearch.h"
#include "CommandLine.h"
#include "ListingPrefetcher.h"
#include "PosixFs.h"

#include <QFile>

#include <atomic>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kExitUnlisted = 1;
constexpr int kExitUsage = 2;

// The signal (SIGINT, SIGTERM) that asked a clean-up to end, 0 while none.
std::atomic<int> gStopSignal{0};
std::atomic<bool> *gSearchStop = nullptr;

void stopOnSignal(int signal)
{
    gStopSignal.store(signal);
    if (gSearchStop)
        gSearchStop->store(true);
}

// A clean-up ends between two folders when it is interrupted: the folder
// under way is finished and reported. Without SA_RESTART, so that a
// question waiting for its answer ends too.
void catchStopSignals()
{
    struct sigaction action{};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void printError(const QByteArray &message)
{
    (void)writeAll(STDERR_FILENO, "brindlewick-cli: " + message + '\n');
}

// The canonical path of a folder argument (absolute, links resolved, no
// "." or ".."), as the window gives a folder dropped on it; a relative one
// is taken from the real current folder, and paths of any length work.
QByteArray canonicalFolder(const QByteArray &arg, QByteArray &problem)
{
    std::string path;
    struct stat st;
    if (const int error = posixfs::canonicalPath({arg.constData(), static_cast<std::size_t>(arg.size())}, path, &st);
        error != 0) {
        problem = arg + ": " + std::strerror(error);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = arg + ": not a folder";
        return {};
    }
    const QByteArray folder(path.data(), static_cast<qsizetype>(path.size()));
    if (const QByteArray type = EmptyFolderSearch::kernelFileSystemOf(folder); !type.isEmpty()) {
        problem = arg + ": not searched: it is on " + type
            + ", a file system of the kernel's own, which holds no files to clean up";
        return {};
    }
    return folder;
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe shows up as EPIPE from write, which ends the search.
    ::signal(SIGPIPE, SIG_IGN);
    EmptyFolderSearch::raiseDescriptorLimit();

    const CommandLine commandLine = CommandLine::parse(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return writeAll(STDOUT_FILENO, CommandLine::helpText()) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        return writeAll(STDOUT_FILENO, "brindlewick-cli " BRINDLEWICK_VERSION "\n") == 0 ? 0 : 1;
    case CommandLine::Action::UsageError:
        printError(commandLine.error.toLocal8Bit() + "\nTry 'brindlewick-cli --help' for more information.");
        return kExitUsage;
    case CommandLine::Action::Search:
        break;
    }
    // Deleting for good asks first; with nobody to ask, nothing is done.
    if (commandLine.deleteNoTrash && !commandLine.yes && ::isatty(STDIN_FILENO) != 1) {
        printError("--delete asks before it deletes anything, and there is no terminal to ask on; "
                   "add --yes to delete without asking");
        return kExitUsage;
    }

    // A folder that cannot be searched is named, and the others are
    // searched all the same.
    QByteArrayList folders;
    bool badFolder = false;
    for (const QByteArray &arg : commandLine.folders) {
        QByteArray problem;
        const QByteArray path = canonicalFolder(arg, problem);
        if (path.isEmpty()) {
            printError(problem);
            badFolder = true;
            continue;
        }
        folders.append(path);
    }

    ResultWriter writer(STDOUT_FILENO, {commandLine.names, commandLine.json, commandLine.nullTerminated},
                        ::isatty(STDOUT_FILENO) != 1);
    ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    CliSearch search(writer, STDERR_FILENO, progress, ::isatty(STDOUT_FILENO) == 1);
    search.mIgnoreHidden = commandLine.ignoreHiddenFolders;
    search.mOneFileSystem = commandLine.oneFileSystem;
    search.mExcludePatterns = commandLine.excludePatterns;
    search.mReportNames = commandLine.names || commandLine.json;
    // Only a clean-up compares a folder with the one found.
    search.mReportIds = commandLine.trash;
    search.mListingThreads = commandLine.jobs != 0 ? commandLine.jobs : ListingPrefetcher::defaultThreads();
    // By default more listings stay in flight while they wait on the disk;
    // -j N asks for N threads, always.
    search.mMaxListingThreads = commandLine.jobs != 0 ? 0 : ListingPrefetcher::defaultMaxThreads();
    QList<FoundItem> found;
    if (commandLine.trash) {
        search.collectInto(&found);
        search.skipTrashFolders();
        gSearchStop = &search.mStop;
        catchStopSignals();
    }
    search.searchFolders(folders);
    writer.flush();
    progress.clear();
    if (search.outputClosed() && search.outputError() != EPIPE) {
        printError(QByteArray("cannot write the results: ") + std::strerror(search.outputError()));
        return kExitUnlisted;
    }
    if (!commandLine.trash)
        return search.hadUnlistedFolders() || badFolder ? kExitUnlisted : 0;

    gSearchStop = nullptr;
    if (gStopSignal.load() != 0) {
        printError("interrupted: nothing was moved or deleted");
        return 128 + gStopSignal.load();
    }

    // The folders given are the roots: they stay, whatever is found.
    // As many folders are acted on side by side as threads searched.
    CliCleanup cleanup({writer.formatUsed(), commandLine.ignoreHiddenFolders, folders, search.mListingThreads},
                       STDOUT_FILENO, STDERR_FILENO);
    cleanup.setStopFlag(&gStopSignal);
    const QList<FoundItem> noTrash = cleanup.moveToTrash(CliCleanup::topMost(found, folders));
    bool noTrashHandled = noTrash.isEmpty();
    if (!noTrash.isEmpty() && gStopSignal.load() == 0) {
        noTrashHandled = true;
        if (!commandLine.deleteNoTrash)
            cleanup.leave(noTrash, false);
        else if (commandLine.yes || CliCleanup::confirmDeletion(noTrash, STDIN_FILENO, STDERR_FILENO, &gStopSignal))
            cleanup.deletePermanently(noTrash);
        else if (gStopSignal.load() == 0)
            cleanup.leave(noTrash, true);
        else
            noTrashHandled = false;
    }
    if (gStopSignal.load() != 0) {
        const qsizetype untouched = cleanup.notDone() + (noTrashHandled ? 0 : noTrash.size());
        printError("interrupted: " + QByteArray::number(untouched) + (untouched == 1 ? " folder was" : " folders were")
                   + " left as found");
    }
    const bool reportLost = cleanup.outputError() != 0 && cleanup.outputError() != EPIPE;
    if (reportLost)
        printError(QByteArray("cannot write the report: ") + std::strerror(cleanup.outputError()));
    if (gStopSignal.load() != 0)
        return 128 + gStopSignal.load();
    return search.hadUnlistedFolders() || badFolder || cleanup.hadFailures() || reportLost ? kExitUnlisted : 0;
}

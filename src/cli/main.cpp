#include "CliSearch.h"
#include "CommandLine.h"
#include "ListingPrefetcher.h"
#include "PosixFs.h"

#include <QFile>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kExitUnlisted = 1;
constexpr int kExitUsage = 2;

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
    return {path.data(), static_cast<qsizetype>(path.size())};
}

} // namespace

int main(int argc, char **argv)
{
    // A closed pipe shows up as EPIPE from write, which ends the search.
    ::signal(SIGPIPE, SIG_IGN);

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

    ResultWriter writer(STDOUT_FILENO, {commandLine.names, commandLine.json, commandLine.nullTerminated});
    ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    CliSearch search(writer, STDERR_FILENO, progress, ::isatty(STDOUT_FILENO) == 1);
    search.mIgnoreHidden = commandLine.ignoreHiddenFolders;
    search.mListingThreads = commandLine.jobs != 0 ? commandLine.jobs : ListingPrefetcher::defaultThreads();
    search.searchFolders(folders);
    progress.clear();
    if (search.outputClosed() && search.outputError() != EPIPE) {
        printError(QByteArray("cannot write the results: ") + std::strerror(search.outputError()));
        return kExitUnlisted;
    }
    return search.hadUnlistedFolders() || badFolder ? kExitUnlisted : 0;
}

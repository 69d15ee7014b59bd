#include "CliCleanup.h"
#include "CliSearch.h"
#include "CommandLine.h"

#include <QFile>

#include <signal.h>
#include <stdlib.h>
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

// The absolute path of a folder argument, with links resolved, as the
// window resolves an alias that is dropped on it.
QByteArray absoluteFolder(const QByteArray &arg, QByteArray &problem)
{
    struct stat st;
    if (::stat(arg.constData(), &st) != 0) {
        problem = arg + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = arg + ": not a folder";
        return {};
    }
    if (char *real = ::realpath(arg.constData(), nullptr)) {
        QByteArray path(real);
        ::free(real);
        return path;
    }
    return FolderItem::fromPath(arg).nativePath();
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
    // Deleting for good asks first; with nobody to ask, nothing is done.
    if (commandLine.deleteNoTrash && !commandLine.yes && ::isatty(STDIN_FILENO) != 1) {
        printError("--delete asks before it deletes anything, and there is no terminal to ask on; "
                   "add --yes to delete without asking");
        return kExitUsage;
    }

    QList<FolderItem> folders;
    QByteArrayList roots;
    for (const QByteArray &arg : commandLine.folders) {
        QByteArray problem;
        const QByteArray path = absoluteFolder(arg, problem);
        if (path.isEmpty()) {
            printError(problem);
            return kExitUsage;
        }
        folders.append(FolderItem::fromPath(path));
        roots.append(folders.last().nativePath());
    }

    ResultWriter writer(STDOUT_FILENO, {commandLine.names, commandLine.json, commandLine.nullTerminated});
    ProgressLine progress(STDERR_FILENO, ::isatty(STDERR_FILENO) == 1);
    CliSearch search(writer, STDERR_FILENO, progress, ::isatty(STDOUT_FILENO) == 1);
    search.mIgnoreHidden = commandLine.ignoreHiddenFolders;
    QList<FoundItem> found;
    if (commandLine.trash)
        search.collectInto(&found);
    for (const FolderItem &folder : folders) {
        search.searchFolder(folder);
        if (search.outputClosed())
            break;
    }
    progress.clear();
    if (search.outputClosed() && search.outputError() != EPIPE) {
        printError(QByteArray("cannot write the results: ") + std::strerror(search.outputError()));
        return kExitUnlisted;
    }
    if (!commandLine.trash)
        return search.hadUnlistedFolders() ? kExitUnlisted : 0;

    CliCleanup cleanup({writer.formatUsed(), commandLine.ignoreHiddenFolders}, STDOUT_FILENO, STDERR_FILENO);
    const QList<FoundItem> noTrash = cleanup.moveToTrash(CliCleanup::topMost(found, roots));
    if (!noTrash.isEmpty()) {
        if (!commandLine.deleteNoTrash)
            cleanup.leave(noTrash, false);
        else if (commandLine.yes || CliCleanup::confirmDeletion(noTrash, STDIN_FILENO, STDERR_FILENO))
            cleanup.deletePermanently(noTrash);
        else
            cleanup.leave(noTrash, true);
    }
    if (cleanup.outputError() != 0 && cleanup.outputError() != EPIPE)
        printError(QByteArray("cannot write the report: ") + std::strerror(cleanup.outputError()));
    const bool reportLost = cleanup.outputError() != 0 && cleanup.outputError() != EPIPE;
    return search.hadUnlistedFolders() || cleanup.hadFailures() || reportLost ? kExitUnlisted : 0;
}

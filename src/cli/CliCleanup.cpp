/*
 * Turns the folders a search found into removals and a report. topMost cuts the list down first;
 * its result is meant for moveToTrash, and what that returns for deletePermanently or leave, with
 * confirmDeletion to ask in between. Both removal steps run through actOnEach, which builds a
 * target for each folder and hands the batch to EmptyFolderRemoval. Results end in report, which
 * writes the output and keeps the failure count and the first output error for the caller to read
 * afterwards.
 */
#include "CliCleanup.h"

#include "FreedesktopTrash.h"
#include "JsonText.h"
#include "TerminalText.h"

#include <QSet>

#include <unistd.h>

#include <cerrno>

namespace {

// One hook for the whole process, shared by all instances and read without a lock, so it has to be
// set before a step starts. Empty means no call.
std::function<void(const QByteArray &, bool)> gHook;

// The parent folder of an absolute path, as a path ("/" for a top folder).
QByteArray parentOf(const QByteArray &path)
{
    // In "/a/b" the last slash is at 2, which gives "/a". In "/a" it is at 0, and keeping one
    // character gives "/" instead of an empty path.
    const qsizetype slash = path.lastIndexOf('/');
    return path.left(slash > 0 ? slash : 1);
}

bool isInside(const QByteArray &path, const QByteArray &folder)
{
    // The added slash keeps "/ab" from counting as inside "/a". The root needs its own case
    // because appending a slash to it would give "//". A folder is not inside itself.
    return folder == "/" ? path.startsWith('/') && path != "/" : path.startsWith(folder + '/');
}

} // namespace

CliCleanup::CliCleanup(Options options, int outFd, int errorFd)
    : mOptions(std::move(options)), mOutFd(outFd), mErrorFd(errorFd), mErrorOnTerminal(::isatty(errorFd) == 1)
{
}

void CliCleanup::setHookForTesting(std::function<void(const QByteArray &, bool)> hook)
{
    gHook = std::move(hook);
}

QList<FoundItem> CliCleanup::topMost(const QList<FoundItem> &found, const QByteArrayList &roots)
{
    // A searched folder stays, and so does every folder that holds one.
    QSet<QByteArray> staying;
    // Copied, because the walk up overwrites it. The root "/a/b" inserts "/a/b", "/a" and "/".
    // Roots must be absolute, as the walk ends at "/".
    for (QByteArray root : roots) {
        staying.insert(root);
        while (root != "/" && !root.isEmpty()) {
            root = parentOf(root);
            staying.insert(root);
        }
    }
    // Filled completely before the selection below, since a parent may come later in found than
    // the folders inside it.
    QSet<QByteArray> candidates;
    for (const FoundItem &item : found) {
        const QByteArray path = item.folder.nativePath();
        if (!staying.contains(path))
            candidates.insert(path);
    }
    QList<FoundItem> result;
    QSet<QByteArray> taken;
    for (const FoundItem &item : found) {
        const QByteArray path = item.folder.nativePath();
        if (!candidates.contains(path) || taken.contains(path))
            continue;
        // One level up is enough: of the candidates "/a", "/a/b" and "/a/b/c", the last two each
        // have a candidate parent and only "/a" remains. A searched root is no candidate, so
        // folders directly under it are kept.
        if (candidates.contains(parentOf(path)))
            continue; // it goes with its parent
        taken.insert(path);
        result.append(item);
    }
    return result;
}

EmptyFolderRemoval::Target CliCleanup::targetOf(const FoundItem &item) const
{
    const QByteArray path = item.folder.nativePath();
    // The innermost searched folder the item lies in.
    QByteArray root;
    // Searched folders may nest: with "/a" and "/a/b" as roots, "/a/b/c" gets "/a/b", the longer
    // match. If no root holds the item, root stays empty.
    for (const QByteArray &candidate : mOptions.roots) {
        if (isInside(path, candidate) && candidate.size() > root.size())
            root = candidate;
    }
    return EmptyFolderRemoval::Target{path, root, item.id, mOptions.ignoreHidden};
}

void CliCleanup::actOnEach(const QList<FoundItem> &folders, bool deleting,
                           const std::function<void(const FoundItem &, const EmptyFolderRemoval::Action &)> &done)
{
    // Read once for the folders of this step, the searched folders among them.
    const ProtectedFolders protection(mOptions.roots);
    // Shared by the moves of one step; deletions do not use it.
    FreedesktopTrash::Bins bins;
    const auto act = [&](std::size_t i) {
        const FoundItem &item = folders[qsizetype(i)];
        if (gHook)
            gHook(item.folder.nativePath(), deleting);
        const EmptyFolderRemoval::Target target = targetOf(item);
        return deleting ? EmptyFolderRemoval::deleteForGood(target, protection)
                        : EmptyFolderRemoval::moveToTrash(target, protection, &bins);
    };
    // The index ties each result back to its folder. The last callback answers whether to stop,
    // which is false as long as no stop flag was set.
    const std::size_t handed = EmptyFolderRemoval::actOnAll(
        std::size_t(folders.size()), mOptions.threads, act,
        [&](std::size_t i, const EmptyFolderRemoval::Action &action) { done(folders[qsizetype(i)], action); },
        [&] { return mStop && mStop->load() != 0; });
    // With 10 folders of which 4 were handed over before a stop, 6 are added. The count runs on
    // over the steps of one clean-up.
    mNotDone += static_cast<int>(folders.size() - qsizetype(handed));
}

QList<FoundItem> CliCleanup::moveToTrash(const QList<FoundItem> &folders)
{
    QList<FoundItem> noTrash;
    actOnEach(folders, false, [&](const FoundItem &item, const EmptyFolderRemoval::Action &action) {
        // Not reported yet: the folder gets its one record from deletePermanently or leave, so the
        // returned list has to go to one of them.
        if (action.outcome == Outcome::NoTrash)
            noTrash.append(item);
        else
            report(item, action.outcome, action.why, action.protectedReason);
    });
    return noTrash;
}

void CliCleanup::deletePermanently(const QList<FoundItem> &folders)
{
    actOnEach(folders, true, [&](const FoundItem &item, const EmptyFolderRemoval::Action &action) {
        report(item, action.outcome, action.why, action.protectedReason);
    });
}

// Touches nothing on disk, but report counts each folder as a failure, also when the user chose to
// keep it.
void CliCleanup::leave(const QList<FoundItem> &folders, bool declined)
{
    const QString why = declined ? QStringLiteral("its volume has no Trash, and deleting it was declined")
                                 : QStringLiteral("its volume has no Trash (--delete deletes it)");
    for (const FoundItem &item : folders)
        report(item, Outcome::NoTrash, why);
}

bool CliCleanup::confirmDeletion(const QList<FoundItem> &folders, int inFd, int errorFd,
                                 const std::atomic<int> *stop)
{
    // Limits the names, not the count: with 13 folders ten are named, "... and 3 more" follows,
    // and the question still says 13.
    constexpr qsizetype kNamed = 10;
    const bool terminal = ::isatty(errorFd) == 1;
    QByteArray question = "These folders are on a volume without a Trash:\n";
    for (qsizetype i = 0; i < folders.size() && i < kNamed; ++i) {
        const QByteArray path = folders[i].folder.nativePath();
        question += "  " + (terminal ? TerminalText::escaped(path) : path) + '\n';
    }
    if (folders.size() > kNamed)
        question += "  ... and " + QByteArray::number(folders.size() - kNamed) + " more\n";
    question += "Delete " + QByteArray::number(folders.size())
        + (folders.size() == 1 ? " folder" : " folders") + " permanently? They cannot be restored. [y/N] ";
    // A question that could not be shown counts as a no.
    if (writeAll(errorFd, question) != 0)
        return false;

    QByteArray answer;
    char c;
    // Reads byte by byte so that input after the newline stays unread in inFd.
    for (;;) {
        const ssize_t n = ::read(inFd, &c, 1);
        // A signal that interrupts the read ends the question with a no if the stop flag is set;
        // otherwise the read starts again.
        if (n < 0 && errno == EINTR) {
            if (stop && stop->load() != 0)
                return false;
            continue;
        }
        // End of input and read errors end the answer as a newline does. With nothing typed that
        // is a no, but a "y" without a newline still counts.
        if (n <= 0 || c == '\n')
            break;
        answer += c;
    }
    answer = answer.trimmed().toLower();
    return answer == "y" || answer == "yes";
}

const char *CliCleanup::outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Trashed: return "trashed";
    case Outcome::Deleted: return "deleted";
    case Outcome::NoTrash: return "no-trash";
    case Outcome::Kept: return "kept";
    case Outcome::Failed: return "failed";
    }
    // A value the switch does not name is reported as a failure.
    return "failed";
}

void CliCleanup::report(const FoundItem &item, Outcome outcome, const QString &error, const QString &protectedReason)
{
    const bool removed = outcome == Outcome::Trashed || outcome == Outcome::Deleted;
    if (!removed) {
        // Folders left on purpose, as Kept or NoTrash, count here too, not just those that failed.
        ++mFailures;
        QByteArray line = "brindlewick-cli: ";
        switch (outcome) {
        case Outcome::NoTrash: line += "left "; break;
        case Outcome::Kept: line += "kept "; break;
        default: line += "cannot remove "; break;
        }
        const QByteArray said = item.folder.nativePath() + ": " + error.toLocal8Bit();
        // Escaped before the newline is added, so that the line's own end stays a real newline.
        line += mErrorOnTerminal ? TerminalText::escaped(said) : said;
        line += '\n';
        (void)writeAll(mErrorFd, line);
    }

    QByteArray out;
    if (mOptions.format.json) {
        out = ResultWriter::format(item, mOptions.format);
        out.chop(2); // "}\n": the record goes on
        out += ",\"result\":";
        JsonText::appendString(out, outcomeName(outcome));
        if (!removed) {
            out += ",\"error\":";
            JsonText::appendString(out, error.toUtf8());
        }
        if (!protectedReason.isEmpty()) {
            out += ",\"protected\":";
            JsonText::appendString(out, protectedReason.toUtf8());
        }
        out += "}\n";
    } else if (removed) {
        // Without JSON, a folder that stays leaves out empty and appears on the error output
        // alone.
        out = ResultWriter::format(item, mOptions.format);
    }
    // After a failed write nothing more is written here, and the first error is the one kept.
    // Removals are not stopped by it.
    if (!out.isEmpty() && mOutputError == 0)
        mOutputError = writeAll(mOutFd, out);
}

#include "CliCleanup.h"

#include "EmptyFolderRemoval.h"
#include "EmptyFolderSearch.h"
#include "FreedesktopTrash.h"
#include "JsonText.h"
#include "PosixFs.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::function<void(const QByteArray &, bool)> gHook;

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString trashText(int code)
{
    switch (code) {
    case FreedesktopTrash::kNotFound: return QStringLiteral("it no longer exists");
    case FreedesktopTrash::kPermissionDenied: return systemText(EACCES);
    case FreedesktopTrash::kDiskFull: return systemText(ENOSPC);
    case FreedesktopTrash::kWriteProtected: return systemText(EROFS);
    case FreedesktopTrash::kBusy: return systemText(EBUSY);
    case FreedesktopTrash::kBadName: return QStringLiteral("its name cannot be recorded in the Trash");
    case FreedesktopTrash::kCancelled: return QStringLiteral("cancelled");
    default: return QStringLiteral("the Trash refused it (error %1)").arg(code);
    }
}

// The parent folder of an absolute path, as a path ("/" for a top folder).
std::string_view parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return {path.constData(), static_cast<std::size_t>(slash > 0 ? slash : 1)};
}

// Whether the folders above path are reached without a symbolic link: the
// folder that the path leads to is the one met by walking down from "/"
// without following any link. A found path held none when it was found; a
// link put in its place since then could lead the move or the deletion
// anywhere.
bool reachedWithoutLinks(const QByteArray &path)
{
    const std::string_view parent = parentOf(path);
    int error = 0;
    UniqueFd walked = posixfs::openDirectory("/", error);
    std::size_t at = 1;
    while (walked && at < parent.size()) {
        std::size_t end = parent.find('/', at);
        if (end == std::string_view::npos)
            end = parent.size();
        if (end > at) {
            const std::string name(parent.substr(at, end - at));
            walked = posixfs::openDirectoryAt(walked.get(), name.c_str(), error);
        }
        at = end + 1;
    }
    if (!walked)
        return false;
    const UniqueFd resolved = posixfs::openDirectory(parent, error);
    struct stat a, b;
    return resolved && ::fstat(walked.get(), &a) == 0 && ::fstat(resolved.get(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

} // namespace

CliCleanup::CliCleanup(Options options, int outFd, int errorFd)
    : mOptions(options), mOutFd(outFd), mErrorFd(errorFd)
{
}

void CliCleanup::setHookForTesting(std::function<void(const QByteArray &, bool)> hook)
{
    gHook = std::move(hook);
}

QList<FoundItem> CliCleanup::topMost(const QList<FoundItem> &found, const QByteArrayList &roots)
{
    const QSet<QByteArray> rootSet(roots.begin(), roots.end());
    QSet<QByteArray> candidates;
    for (const FoundItem &item : found) {
        const QByteArray path = item.folder.nativePath();
        if (!rootSet.contains(path))
            candidates.insert(path);
    }
    QList<FoundItem> result;
    QSet<QByteArray> taken;
    for (const FoundItem &item : found) {
        const QByteArray path = item.folder.nativePath();
        if (!candidates.contains(path) || taken.contains(path))
            continue;
        const std::string_view parent = parentOf(path);
        if (candidates.contains(QByteArray(parent.data(), static_cast<qsizetype>(parent.size()))))
            continue; // it goes with its parent
        taken.insert(path);
        result.append(item);
    }
    return result;
}

QString CliCleanup::recheck(const QByteArray &path, Outcome &outcome) const
{
    outcome = Outcome::Failed;
    struct stat st;
    if (const int error = posixfs::lstatPath({path.constData(), static_cast<std::size_t>(path.size())}, st))
        return error == ENOENT ? QStringLiteral("it no longer exists") : systemText(error);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is now a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is no longer a folder");
    if (!reachedWithoutLinks(path))
        return QStringLiteral("a folder above it was replaced or is now a symbolic link");
    struct stat parent;
    if (posixfs::lstatPath(parentOf(path), parent) != 0 || parent.st_dev != st.st_dev)
        return QStringLiteral("it is a volume of its own");

    const EmptyFolderRemoval::Recheck recheck = EmptyFolderRemoval::recheckFolder(path, mOptions.ignoreHidden);
    if (recheck.unreadableError != 0) {
        return QStringLiteral("%1 could not be read: %2")
            .arg(QFile::decodeName(recheck.unreadablePath), systemText(recheck.unreadableError));
    }
    if (!recheck.isEmpty) {
        outcome = Outcome::Kept;
        return QStringLiteral("it is no longer empty");
    }
    return {};
}

bool CliCleanup::stillToGo(const FoundItem &item, const QByteArray &path, bool deleting)
{
    if (gHook)
        gHook(path, deleting);
    Outcome outcome;
    if (const QString why = recheck(path, outcome); !why.isEmpty()) {
        report(item, outcome, why);
        return false;
    }
    return true;
}

QList<FoundItem> CliCleanup::moveToTrash(const QList<FoundItem> &folders)
{
    QList<FoundItem> noTrash;
    for (const FoundItem &item : folders) {
        const QByteArray path = item.folder.nativePath();
        if (!stillToGo(item, path, false))
            continue;
        const int code = FreedesktopTrash::moveToTrash(path);
        if (code == FreedesktopTrash::kMoved)
            report(item, Outcome::Trashed);
        else if (code == FreedesktopTrash::kNoTrashOnVolume)
            noTrash.append(item);
        else
            report(item, Outcome::Failed, trashText(code));
    }
    return noTrash;
}

void CliCleanup::deletePermanently(const QList<FoundItem> &folders)
{
    for (const FoundItem &item : folders) {
        const QByteArray path = item.folder.nativePath();
        if (!stillToGo(item, path, true))
            continue;
        const EmptyFolderRemoval::Result result = EmptyFolderRemoval::removeFolder(path);
        if (result.removed())
            report(item, Outcome::Deleted);
        else
            report(item, result.error == ENOTEMPTY ? Outcome::Kept : Outcome::Failed, result.message);
    }
}

void CliCleanup::leave(const QList<FoundItem> &folders, bool declined)
{
    const QString why = declined ? QStringLiteral("its volume has no Trash, and deleting it was declined")
                                 : QStringLiteral("its volume has no Trash (--delete deletes it)");
    for (const FoundItem &item : folders)
        report(item, Outcome::NoTrash, why);
}

bool CliCleanup::confirmDeletion(const QList<FoundItem> &folders, int inFd, int errorFd)
{
    constexpr qsizetype kNamed = 10;
    QByteArray question = "These folders are on a volume without a Trash:\n";
    for (qsizetype i = 0; i < folders.size() && i < kNamed; ++i)
        question += "  " + folders[i].folder.nativePath() + '\n';
    if (folders.size() > kNamed)
        question += "  ... and " + QByteArray::number(folders.size() - kNamed) + " more\n";
    question += "Delete " + QByteArray::number(folders.size())
        + (folders.size() == 1 ? " folder" : " folders") + " permanently? They cannot be restored. [y/N] ";
    if (writeAll(errorFd, question) != 0)
        return false;

    QByteArray answer;
    char c;
    for (;;) {
        const ssize_t n = ::read(inFd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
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
    return "failed";
}

void CliCleanup::report(const FoundItem &item, Outcome outcome, const QString &error)
{
    const bool removed = outcome == Outcome::Trashed || outcome == Outcome::Deleted;
    if (!removed) {
        ++mFailures;
        QByteArray line = "brindlewick-cli: ";
        switch (outcome) {
        case Outcome::NoTrash: line += "left "; break;
        case Outcome::Kept: line += "kept "; break;
        default: line += "cannot remove "; break;
        }
        line += item.folder.nativePath();
        line += ": ";
        line += error.toLocal8Bit();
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
        out += "}\n";
    } else if (removed) {
        out = ResultWriter::format(item, mOptions.format);
    }
    if (!out.isEmpty() && mOutputError == 0)
        mOutputError = writeAll(mOutFd, out);
}

/*
 * Searches a list of folders one by one and passes on what each traversal meets. searchFolders
 * notes which later folders overlap the current one and starts traverse, which reports back
 * through the overridden methods. Results are written at once or collected, and a failed write
 * sets mStop. The sets of reported paths last for the whole run, so overlapping folders do not
 * repeat a path.
 */
#include "CliSearch.h"

#include <sys/stat.h>

#include <cstring>

CliSearch::CliSearch(ResultWriter &writer, int errorFd, ProgressLine &progress, bool resultsOnTerminal)
    : mWriter(writer), mErrorFd(errorFd), mProgress(progress), mResultsOnTerminal(resultsOnTerminal)
{
}

namespace {

// Whether path is folder or lies inside it.
bool isWithin(const QByteArray &path, const QByteArray &folder)
{
    if (folder == "/")
        return true;
    // The prefix must end at a slash or at the end of path: "/ab" starts with "/a" but is not
    // within it.
    return path.startsWith(folder) && (path.size() == folder.size() || path.at(folder.size()) == '/');
}

} // namespace

void CliSearch::searchFolders(const QByteArrayList &folders)
{
    for (qsizetype i = 0; i < folders.size() && !outputClosed(); ++i) {
        const QByteArray &folder = folders[i];
        // indexOf gives the first position, so a smaller one means a repeat.
        if (folders.indexOf(folder) < i)
            continue; // searched already
        mLaterOverlapping.clear();
        for (qsizetype j = i + 1; j < folders.size(); ++j) {
            if (folders[j] != folder && (isWithin(folders[j], folder) || isWithin(folder, folders[j])))
                mLaterOverlapping.append(folders[j]);
        }
        bool isEmpty = false;
        traverse(FolderItem::fromPath(folder), isEmpty);
    }
}

bool CliSearch::firstReport(QSet<QByteArray> &reported, const QByteArray &path) const
{
    if (!reported.isEmpty() && reported.contains(path))
        return false;
    // Only paths a later search can meet are remembered, which keeps the set small: while "/a" is
    // searched before "/a/b", "/a/b/c" is stored and "/a/d" is not.
    for (const QByteArray &later : mLaterOverlapping) {
        if (isWithin(path, later)) {
            reported.insert(path);
            break;
        }
    }
    return true;
}

void CliSearch::found(const FolderItem &folder, QByteArrayList names, FileId id)
{
    if (!firstReport(mReported, folder.nativePath()))
        return;
    ++mEmptyFound;
    if (mCollected) {
        mCollected->append(FoundItem{folder, std::move(names), id});
        return;
    }
    if (mResultsOnTerminal)
        mProgress.clear();
    if (!mWriter.write(FoundItem{folder, std::move(names), id}))
        mStop = true; // nobody reads any more: end quietly
}

bool CliSearch::mayEnter(int parentFd, int folderFd, std::string_view name, const QByteArray &)
{
    return !mTrashFolders || !mTrashFolders->isTrash(parentFd, name, folderFd);
}

void CliSearch::folderNotListed(const FolderItem &folder, int error)
{
    ++mUnlisted;
    if (!firstReport(mReportedUnlisted, folder.nativePath()))
        return;
    // Folders found before come first when both outputs go to one file.
    if (!mWriter.flush())
        mStop = true;
    mProgress.clear();
    QByteArray line = "brindlewick-cli: cannot list ";
    line += folder.nativePath();
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    (void)writeAll(mErrorFd, line);
}

void CliSearch::yieldPoint()
{
    // Every 256th call lets the writer flush, and every 4096th updates the progress line; the
    // others cost just the increment.
    if ((++mYields & 0xFF) == 0) {
        mWriter.flushIfStale();
        if ((mYields & 0xFFF) == 0)
            mProgress.update(foldersSearched(), mEmptyFound);
    }
}

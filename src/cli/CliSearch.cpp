#include "CliSearch.h"

#include <cstring>

CliSearch::CliSearch(ResultWriter &writer, int errorFd, ProgressLine &progress, bool resultsOnTerminal)
    : mWriter(writer), mErrorFd(errorFd), mProgress(progress), mResultsOnTerminal(resultsOnTerminal)
{
}

void CliSearch::searchFolder(const FolderItem &folder)
{
    bool isEmpty = false;
    traverse(folder, isEmpty);
}

void CliSearch::found(const FolderItem &folder, QByteArrayList names)
{
    ++mEmptyFound;
    if (mCollected) {
        mCollected->append(FoundItem{folder, std::move(names)});
        return;
    }
    if (mResultsOnTerminal)
        mProgress.clear();
    if (!mWriter.write(FoundItem{folder, std::move(names)}))
        mStop = true; // nobody reads any more: end quietly
}

void CliSearch::folderNotListed(const FolderItem &folder, int error)
{
    ++mUnlisted;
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
    if ((++mYields & 0xFFF) == 0)
        mProgress.update(foldersSearched(), mEmptyFound);
}

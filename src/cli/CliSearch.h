#pragma once

#include "EmptyFolderSearch.h"
#include "ProgressLine.h"
#include "ResultWriter.h"

// The search as the command runs it: each empty folder is written out as soon
// as it is found, each folder that cannot be listed is named on stderr, and a
// progress line is kept up to date on a terminal.
class CliSearch final : public EmptyFolderSearch
{
public:
    // resultsOnTerminal: results go to the terminal that shows the progress
    // line, which must then make way for each of them.
    CliSearch(ResultWriter &writer, int errorFd, ProgressLine &progress, bool resultsOnTerminal);

    // Searches one folder, given as the user typed it.
    void searchFolder(const FolderItem &folder);
    // Found folders are kept in found, in the order found, instead of being
    // written out (for --trash, which reports what it did with them).
    void collectInto(QList<FoundItem> *found) { mCollected = found; }

    [[nodiscard]] bool hadUnlistedFolders() const { return mUnlisted > 0; }
    [[nodiscard]] bool outputClosed() const { return mWriter.failed(); }
    [[nodiscard]] int outputError() const { return mWriter.error(); }
    [[nodiscard]] std::uint64_t emptyFound() const { return mEmptyFound; }

protected:
    void found(const FolderItem &folder, QByteArrayList names) override;
    void folderNotListed(const FolderItem &folder, int error) override;
    void yieldPoint() override;

private:
    ResultWriter &mWriter;
    int mErrorFd;
    ProgressLine &mProgress;
    bool mResultsOnTerminal;
    QList<FoundItem> *mCollected = nullptr;
    std::uint64_t mEmptyFound = 0;
    std::uint64_t mUnlisted = 0;
    unsigned mYields = 0;
};

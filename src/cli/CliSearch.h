#pragma once

#include "EmptyFolderSearch.h"
#include "ProgressLine.h"
#include "ResultWriter.h"

#include "FreedesktopTrash.h"

#include <QSet>

#include <optional>

// The search as the command runs it: each empty folder is written out as soon
// as it is found, each folder that cannot be listed is named on stderr, and a
// progress line is kept up to date on a terminal.
class CliSearch final : public EmptyFolderSearch
{
public:
    // resultsOnTerminal: results go to the terminal that shows the progress
    // line, which must then make way for each of them.
    CliSearch(ResultWriter &writer, int errorFd, ProgressLine &progress, bool resultsOnTerminal);

    // Searches the folders (canonical paths) one after the other. Each
    // folder is reported once, however the folders repeat or nest: a folder
    // given twice is searched once, and what a search reports is not
    // reported again by the search of a folder around or inside it.
    void searchFolders(const QByteArrayList &folders);
    // Found folders are kept in found, in the order found, instead of being
    // written out (for --trash, which reports what it did with them).
    void collectInto(QList<FoundItem> *found) { mCollected = found; }
    // Trash folders are not looked into and count as content: a search for
    // a clean-up never offers what is already in the Trash.
    void skipTrashFolders() { mTrashFolders.emplace(); }

    [[nodiscard]] bool hadUnlistedFolders() const { return mUnlisted > 0; }
    [[nodiscard]] bool outputClosed() const { return mWriter.failed(); }
    [[nodiscard]] int outputError() const { return mWriter.error(); }
    [[nodiscard]] std::uint64_t emptyFound() const { return mEmptyFound; }

protected:
    void found(const FolderItem &folder, QByteArrayList names, FileId id) override;
    void folderNotListed(const FolderItem &folder, int error) override;
    void yieldPoint() override;
    bool mayEnter(int parentFd, int folderFd, std::string_view name, const QByteArray &path) override;

private:
    ResultWriter &mWriter;
    int mErrorFd;
    ProgressLine &mProgress;
    bool mResultsOnTerminal;
    // Whether path is reportable once more, and whether to remember it
    // because a later folder of the run may meet it again.
    [[nodiscard]] bool firstReport(QSet<QByteArray> &reported, const QByteArray &path) const;

    QByteArrayList mLaterOverlapping; // later folders around or inside the one being searched
    QSet<QByteArray> mReported;       // found folders a later search may meet again
    QSet<QByteArray> mReportedUnlisted;
    QList<FoundItem> *mCollected = nullptr;
    std::uint64_t mEmptyFound = 0;
    std::uint64_t mUnlisted = 0;
    unsigned mYields = 0;
    std::optional<FreedesktopTrash::TrashFolders> mTrashFolders;
};

#pragma once

#include "EmptyFolderRemoval.h"
#include "FoundItem.h"
#include "ResultWriter.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// What brindlewick-cli --trash does with the empty folders a search found:
// each top-most one goes to the Trash with everything in it, and those on a
// volume without a Trash are deleted (--delete) or left in place. Each
// folder goes through EmptyFolderRemoval, which checks it again at the
// moment it goes; a folder that stays is named on stderr with why.
class CliCleanup
{
public:
    using Outcome = EmptyFolderRemoval::Outcome;

    struct Options
    {
        ResultWriter::Format format; // how a removed folder is printed
        bool ignoreHidden = false;   // the rule of the search, for the re-check
        QByteArrayList roots;        // the searched folders; none: "/"
        unsigned threads = 1;        // folders acted on side by side
    };

    CliCleanup(Options options, int outFd, int errorFd);

    // The folders that go: every found folder that is not one of the searched
    // roots nor holds one, and whose parent was not found as well (a found
    // folder inside another goes with it). Each once, in the order found.
    [[nodiscard]] static QList<FoundItem> topMost(const QList<FoundItem> &found, const QByteArrayList &roots);

    // Moves each folder to the Trash; returns those whose volume has no
    // Trash, untouched, for deletePermanently or leave.
    [[nodiscard]] QList<FoundItem> moveToTrash(const QList<FoundItem> &folders);
    // Deletes each folder that is still empty, bottom-up, links never
    // followed.
    void deletePermanently(const QList<FoundItem> &folders);
    // Reports folders on a volume without a Trash as left in place; declined:
    // the user said no to deleting them.
    void leave(const QList<FoundItem> &folders, bool declined);

    // Asks once, on errorFd, whether to delete the folders for good, naming
    // them and how many; reads the answer, a line, from inFd. Only "y" or
    // "yes" (any case) says yes, and nothing does once *stop is set. On a
    // terminal, control characters in the names are shown escaped.
    [[nodiscard]] static bool confirmDeletion(const QList<FoundItem> &folders, int inFd, int errorFd,
                                              const std::atomic<int> *stop = nullptr);

    // Ends the clean-up between two folders once *stop is not 0 (the number
    // of the signal that asked); the folders under way are finished first.
    void setStopFlag(const std::atomic<int> *stop) { mStop = stop; }
    // Folders not handled because the clean-up was stopped.
    [[nodiscard]] int notDone() const { return mNotDone; }

    // Some folder was left in place or could not be handled.
    [[nodiscard]] bool hadFailures() const { return mFailures > 0; }
    // The report could not be written (errno), 0 if it could.
    [[nodiscard]] int outputError() const { return mOutputError; }

    // How the outcome is named in the JSON report.
    [[nodiscard]] static const char *outcomeName(Outcome outcome);

    // Runs just before a folder is checked again for its move or deletion;
    // tests change the tree there. The flag says whether it is the deletion.
    static void setHookForTesting(std::function<void(const QByteArray &path, bool deleting)> hook);

private:
    [[nodiscard]] EmptyFolderRemoval::Target targetOf(const FoundItem &item) const;
    // Hands each folder to the clean-up core, until a stop; done gets what
    // became of it.
    void actOnEach(const QList<FoundItem> &folders, bool deleting,
                   const std::function<void(const FoundItem &, const EmptyFolderRemoval::Action &)> &done);
    void report(const FoundItem &item, Outcome outcome, const QString &error = {},
                const QString &protectedReason = {});

    Options mOptions;
    int mOutFd;
    int mErrorFd;
    bool mErrorOnTerminal;
    const std::atomic<int> *mStop = nullptr;
    int mNotDone = 0;
    int mFailures = 0;
    int mOutputError = 0;
};

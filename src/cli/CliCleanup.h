#pragma once

#include "FoundItem.h"
#include "ResultWriter.h"

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <functional>

// What brindlewick-cli --trash does with the empty folders a search found:
// each top-most one goes to the Trash with everything in it, and those on a
// volume without a Trash are deleted (--delete) or left in place. Every
// folder is checked again at the moment it goes: it must still be where it
// was found, reached without a symbolic link, and empty by the search's
// rule; a folder that fails the check stays and is named on stderr.
class CliCleanup
{
public:
    enum class Outcome {
        Trashed, // moved to the Trash
        Deleted, // deleted for good
        NoTrash, // left: its volume has no Trash
        Kept,    // left: it is no longer empty
        Failed,  // could not be moved or deleted
    };

    struct Options
    {
        ResultWriter::Format format; // how a removed folder is printed
        bool ignoreHidden = false;   // the rule of the search, for the re-check
    };

    CliCleanup(Options options, int outFd, int errorFd);

    // The folders that go: every found folder that is not one of the searched
    // roots and whose parent was not found as well (a found folder inside
    // another goes with it). Each once, in the order found.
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
    // "yes" (any case) says yes.
    [[nodiscard]] static bool confirmDeletion(const QList<FoundItem> &folders, int inFd, int errorFd);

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
    // Why the folder may not go now (outcome Kept or Failed), or empty.
    [[nodiscard]] QString recheck(const QByteArray &path, Outcome &outcome) const;
    // Runs the test hook and the re-check of item (at path) just before it
    // is moved or deleted; false (and reported) when it must stay.
    [[nodiscard]] bool stillToGo(const FoundItem &item, const QByteArray &path, bool deleting);
    void report(const FoundItem &item, Outcome outcome, const QString &error = {});

    Options mOptions;
    int mOutFd;
    int mErrorFd;
    int mFailures = 0;
    int mOutputError = 0;
};

#pragma once

#include <QByteArrayList>
#include <QString>

// The command line of brindlewick-cli.
struct CommandLine
{
    enum class Action { Search, Help, Version, UsageError };

    Action action = Action::Search;
    QString error; // for UsageError
    bool names = false;
    bool json = false;
    bool nullTerminated = false;
    bool ignoreHiddenFolders = false;
    bool oneFileSystem = false;     // don't enter folders on other file systems
    QByteArrayList excludePatterns; // --exclude, as given
    unsigned jobs = 0; // threads that list folders; 0: the default
    bool trash = false;         // move the top-most empty folders to the Trash
    bool deleteNoTrash = false; // ... and delete those on a volume without one
    bool yes = false;           // delete without asking
    QByteArrayList folders; // as given, raw bytes

    [[nodiscard]] static CommandLine parse(int argc, const char *const *argv);
    [[nodiscard]] static QByteArray helpText();
};

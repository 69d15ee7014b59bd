#pragma once

#include "FolderItem.h"

#include <QByteArrayList>
#include <QList>

class SingleInstance;

// The start-up routines, in the order _Main runs them.
namespace Startup {

// The options that need no window: --help (-h) and --version.
struct Options
{
    bool help = false;
    bool version = false;
};
[[nodiscard]] Options parseOptions(int argc, char **argv);

// Runs the application: early start-up, late start-up, then the event loop
// until the application quits. argv's arguments are folders to open; when
// another instance runs in the session they are handed to it instead.
int _Main(int argc, char **argv);

// Dark appearance, file types, the application object with its version
// data and menu bar, and its menu handlers. False when a step failed (it was
// reported).
bool _EarlyStartup();
void _InitFileTypes();
void _NewAppInstance();
void _ApplicationAddMenuHandlers();

// Opens the default window.
void _LateStartup();
void _MakeDefaultView();

// Folders that a later launch hands over reach the open-document event.
void connectHandOff(SingleInstance &instance);

// The items of the command-line arguments; a path that does not exist is
// reported on standard error and kept, for the window to name.
[[nodiscard]] QList<FolderItem> itemsFromArguments(const QByteArrayList &arguments);

} // namespace Startup

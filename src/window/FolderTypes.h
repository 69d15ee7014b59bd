#pragma once

#include "FileType.h"

#include <QList>
#include <QString>

// The kinds of item the application accepts: folders only.
namespace FolderTypes {

// Builds the folder type; start-up runs it once.
void _Initialize();

// The folder type ("special/folder"); a record with an empty name until
// _Initialize has run.
[[nodiscard]] const FileType &SpecialFolder();
// Every type of the module, in order.
[[nodiscard]] const QList<FileType> &AllTypes();
// The names of all types, ";"-separated, as a drop target takes them.
[[nodiscard]] QString All();

} // namespace FolderTypes

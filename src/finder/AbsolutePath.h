#pragma once

#include "FolderItem.h"

#include <QString>

// The item's absolute path as text to show: no trailing separator (except
// for "/" itself); bytes that are not UTF-8 are shown as "\xNN". The same
// location always gives the same text.
[[nodiscard]] QString AbsolutePath(const FolderItem &item);

#pragma once

#include "FolderItem.h"

#include <QString>
#include <QStringList>

// A kind of item the application accepts, e.g. for drops. The classic type
// and creator codes are four-character codes; "special/folder" is the kind
// that stands for folders.
struct FileType
{
    QString name;
    QStringList extensions;
    QString macType;
    QString macCreator;
    QString mimeType;
    bool imported = false;
    QStringList conformsTo;

    static constexpr char kSpecialFolder[] = "special/folder";

    // Whether the item on disk is of this kind. A folder matches
    // "special/folder", and so does an alias (symbolic link) whose target is
    // a folder, since the alias stands for that folder. Otherwise the name's
    // extension decides.
    [[nodiscard]] bool matches(const FolderItem &item) const;
};

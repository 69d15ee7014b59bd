/*
 * Keeps the accepted file types in file-local variables that _Initialize() fills. The getters
 * return references to them, so running it again changes what callers already hold.
 */
#include "FolderTypes.h"

namespace {
FileType pSpecialFolder;
QList<FileType> pAllFileTypes;
} // namespace

void FolderTypes::_Initialize()
{
    FileType type;
    type.name = QString::fromLatin1(FileType::kSpecialFolder);
    type.extensions = {};
    type.macType = QStringLiteral("fold");
    type.macCreator = QStringLiteral("MACS");
    type.mimeType = QString();
    type.imported = true;
    type.conformsTo = {};
    pSpecialFolder = type;
    // Emptied first, so a repeated call leaves one entry, not two.
    pAllFileTypes.clear();
    pAllFileTypes.append(pSpecialFolder);
}

const FileType &FolderTypes::SpecialFolder()
{
    return pSpecialFolder;
}

const QList<FileType> &FolderTypes::AllTypes()
{
    return pAllFileTypes;
}

QString FolderTypes::All()
{
    QStringList names;
    for (const FileType &type : std::as_const(pAllFileTypes))
        names.append(type.name);
    return names.join(QLatin1Char(';'));
}

#pragma once

#include <QByteArrayList>

#include <optional>

class QWidget;

// The small dialog of Edit ▸ Excluded Folders…: the patterns of the folders
// searches leave out, one a line.
namespace ExcludedFoldersDialog {

// Shows the patterns for editing; the new list, or nothing when cancelled.
[[nodiscard]] std::optional<QByteArrayList> edit(QWidget *parent, const QByteArrayList &patterns);

} // namespace ExcludedFoldersDialog

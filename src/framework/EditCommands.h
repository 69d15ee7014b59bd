#pragma once

#include <QString>

#include <optional>

class QWidget;

// The standard editing commands of the Edit menu, carried out by the focused
// control's own operations (a text field cuts its selection, a list copies
// its selected rows), and the test of whether that control can carry one out
// now, which enables and disables the Edit items.
namespace EditCommands {

enum class Command { Undo, Cut, Copy, Paste, Clear, SelectAll };

// The command of an Edit item's name ("EditUndo", "EditCut", "EditCopy",
// "EditPaste", "EditClear", "EditSelectAll"); none for any other name.
[[nodiscard]] std::optional<Command> fromItemName(const QString &name);

// Whether the control can carry out the command now. False for no control
// and for controls that do no editing.
[[nodiscard]] bool canPerform(const QWidget *control, Command command);

// Carries out the command on the control; false when it cannot.
bool perform(QWidget *control, Command command);

} // namespace EditCommands

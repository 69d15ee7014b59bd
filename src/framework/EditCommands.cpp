/*
 * Maps Edit menu item names to commands and carries them out on whichever supported control is
 * given. canPerform() picks the control's type by cast and asks a matching check; perform()
 * repeats that check and then calls the matching action. The actions rely on this order and do not
 * test the control's state themselves. A new control type needs a branch in both methods, or its
 * commands would have no effect.
 */
#include "EditCommands.h"

#include "HierarchicalListBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

using Command = EditCommands::Command;

bool clipboardHasText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

bool canEdit(const QLineEdit *field, Command command)
{
    const bool writable = !field->isReadOnly();
    const bool shown = field->echoMode() == QLineEdit::Normal; // a password never leaves the field
    switch (command) {
    case Command::Undo:
        return writable && field->isUndoAvailable();
    case Command::Cut:
        return writable && shown && field->hasSelectedText();
    case Command::Copy:
        return shown && field->hasSelectedText();
    case Command::Paste:
        // Read-only fields refuse it, and so does a clipboard without text, such as one holding
        // only an image.
        return writable && clipboardHasText();
    case Command::Clear:
        // Clear needs no shown text, unlike Cut, because it puts nothing on the clipboard: a
        // selected part of a password can be deleted.
        return writable && field->hasSelectedText();
    case Command::SelectAll:
        return !field->text().isEmpty();
    }
    return false;
}

void edit(QLineEdit *field, Command command)
{
    switch (command) {
    case Command::Undo:
        field->undo();
        break;
    case Command::Cut:
        field->cut();
        break;
    case Command::Copy:
        field->copy();
        break;
    case Command::Paste:
        field->paste();
        break;
    case Command::Clear:
        // With a selection del() removes just that; without one it would delete the character to
        // the right of the cursor, so the check in canEdit() matters.
        field->del();
        break;
    case Command::SelectAll:
        field->selectAll();
        break;
    }
}

// QTextEdit and QPlainTextEdit share these operations without a common
// base that has them.
template<typename Text>
bool canEditText(const Text *text, Command command)
{
    const bool writable = !text->isReadOnly();
    const bool selected = text->textCursor().hasSelection();
    switch (command) {
    case Command::Undo:
        return writable && text->document()->isUndoAvailable();
    case Command::Cut:
        return writable && selected;
    case Command::Copy:
        return selected;
    case Command::Paste:
        // Asks the control itself, not clipboardHasText(), as a rich text editor can also accept
        // other formats.
        return writable && text->canPaste();
    case Command::Clear:
        return writable && selected;
    case Command::SelectAll:
        return !text->document()->isEmpty();
    }
    return false;
}

template<typename Text>
void editText(Text *text, Command command)
{
    switch (command) {
    case Command::Undo:
        text->undo();
        break;
    case Command::Cut:
        text->cut();
        break;
    case Command::Copy:
        text->copy();
        break;
    case Command::Paste:
        text->paste();
        break;
    case Command::Clear:
        // textCursor() returns a copy, but the copy edits the same document, so the text goes
        // without setting the cursor back.
        text->textCursor().removeSelectedText();
        break;
    case Command::SelectAll:
        text->selectAll();
        break;
    }
}

bool isSelectable(const QLabel *label)
{
    // Either flag is enough: text selectable by mouse alone can still be copied from the menu.
    return label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool canEdit(const QLabel *label, Command command)
{
    if (!isSelectable(label))
        return false;
    if (command == Command::Copy)
        return label->hasSelectedText();
    if (command == Command::SelectAll)
        return !label->text().isEmpty();
    return false;
}

void edit(QLabel *label, Command command)
{
    // QLabel has no public copy operation, so the selected text is put on the clipboard here.
    if (command == Command::Copy)
        QGuiApplication::clipboard()->setText(label->selectedText());
    else if (command == Command::SelectAll)
        label->setSelection(0, int(label->text().size()));
}

// The list is read-only: it copies and selects, nothing else.
bool canEdit(const HierarchicalListBox *list, Command command)
{
    if (command == Command::Copy)
        return list->canCopy();
    if (command == Command::SelectAll)
        return list->canSelectAll();
    return false;
}

void edit(HierarchicalListBox *list, Command command)
{
    if (command == Command::Copy)
        list->copySelectedRows();
    else if (command == Command::SelectAll)
        list->selectAll();
}

} // namespace

std::optional<EditCommands::Command> EditCommands::fromItemName(const QString &name)
{
    static const QHash<QString, Command> kItems = {
        {QStringLiteral("EditUndo"), Command::Undo},   {QStringLiteral("EditCut"), Command::Cut},
        {QStringLiteral("EditCopy"), Command::Copy},   {QStringLiteral("EditPaste"), Command::Paste},
        {QStringLiteral("EditClear"), Command::Clear}, {QStringLiteral("EditSelectAll"), Command::SelectAll},
    };
    const auto it = kItems.constFind(name);
    // An unknown name gives no value, which makes dispatchMenuCommand() report the command as not
    // handled. Matching is case-sensitive, so "editcopy" is not found.
    if (it == kItems.constEnd())
        return std::nullopt;
    return it.value();
}

bool EditCommands::canPerform(const QWidget *control, Command command)
{
    // A null control is normal here: it is what editTarget() gives when nothing has the focus.
    if (!control || !control->isEnabled())
        return false;
    if (const auto *field = qobject_cast<const QLineEdit *>(control))
        return canEdit(field, command);
    if (const auto *text = qobject_cast<const QTextEdit *>(control))
        return canEditText(text, command);
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(control))
        return canEditText(text, command);
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return canEdit(label, command);
    if (const auto *list = qobject_cast<const HierarchicalListBox *>(control))
        return canEdit(list, command);
    return false;
}

bool EditCommands::perform(QWidget *control, Command command)
{
    // Checked again because the state may have changed since the menu items were updated, and
    // because a command can arrive without them, through dispatchMenuCommand().
    if (!canPerform(control, command))
        return false;
    if (auto *field = qobject_cast<QLineEdit *>(control))
        edit(field, command);
    else if (auto *text = qobject_cast<QTextEdit *>(control))
        editText(text, command);
    else if (auto *text = qobject_cast<QPlainTextEdit *>(control))
        editText(text, command);
    else if (auto *label = qobject_cast<QLabel *>(control))
        edit(label, command);
    else if (auto *list = qobject_cast<HierarchicalListBox *>(control))
        edit(list, command);
    return true;
}

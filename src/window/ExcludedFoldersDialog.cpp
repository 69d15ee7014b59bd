/*
 * Shows the patterns as lines of text in a modal dialog and turns the edited text back into a
 * list. Cancelling gives nullopt, while accepting an emptied text gives an empty list, so callers
 * can tell "no change" from "no patterns".
 */
#include "ExcludedFoldersDialog.h"

#include "Tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ExcludedFoldersDialog {

std::optional<QByteArrayList> edit(QWidget *parent, const QByteArrayList &patterns)
{
    // On the stack and parent of the widgets below, so they are freed on every return, yet the
    // text can still be read after exec().
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("excludedFoldersDialog"));
    dialog.setWindowTitle(Tr::Excluded_Folders_2);
    auto *layout = new QVBoxLayout(&dialog);
    auto *explanation = new QLabel(Tr::Folders_that_match_one_o, &dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("patterns"));
    QStringList lines;
    for (const QByteArray &pattern : patterns)
        lines << QString::fromUtf8(pattern);
    text->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 260);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QByteArrayList edited;
    for (const QString &line : text->toPlainText().split(QLatin1Char('\n'))) {
        // Trimmed before the checks: the lines "a", " a " and "" give the single pattern "a", at
        // its first place.
        const QByteArray pattern = line.trimmed().toUtf8();
        if (!pattern.isEmpty() && !edited.contains(pattern))
            edited.append(pattern);
    }
    return edited;
}

} // namespace ExcludedFoldersDialog

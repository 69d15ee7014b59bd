// The three-button alert of the main window: the one place where a command
// asks the user to choose.

#include "MainWindow.h"

#include "Tr.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Characters, not UTF-16 units: a caption of one character outside the
// basic plane is still one character.
qsizetype characters(const QString &text)
{
    return text.toUcs4().size();
}

QMessageBox::Icon iconFor(const QString &keyword)
{
    if (keyword == QLatin1String("ask"))
        return QMessageBox::Question;
    if (keyword == QLatin1String("note"))
        return QMessageBox::Information;
    if (keyword == QLatin1String("stop"))
        return QMessageBox::Critical;
    return QMessageBox::NoIcon;
}

} // namespace

qint64 MainWindow::ShowMessageDialog(QWidget *owner, const QString &icon, const QString &actionCaption,
                                     const QString &cancelCaption, const QString &altCaption,
                                     const QString &message, const QString &explanation)
{
    QMessageBox box(owner);
    box.setIcon(iconFor(icon));

    QPushButton *action = box.addButton(QMessageBox::Ok);
    if (characters(actionCaption) > 1)
        action->setText(actionCaption);

    QPushButton *cancel = nullptr;
    if (!cancelCaption.isEmpty()) {
        cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText(characters(cancelCaption) > 1 ? cancelCaption : QString(Tr::Cancel));
        // Return, Escape and closing the alert all cancel: the action may
        // be one that cannot be undone, and is only ever a click away.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    }

    QPushButton *alternate = nullptr;
    if (!altCaption.isEmpty())
        alternate = box.addButton(altCaption, QMessageBox::ActionRole);

    box.setText(message);
    box.setInformativeText(explanation);

    if (owner) {
        // The alert belongs to its window: bring that forward first.
        QWidget *window = owner->window();
        window->show();
        window->raise();
        window->activateWindow();
        box.setWindowModality(Qt::WindowModal);
    } else {
        box.setWindowModality(Qt::ApplicationModal);
    }
    box.exec();

    const QAbstractButton *pressed = box.clickedButton();
    if (pressed == nullptr)
        return 0;
    if (pressed == action)
        return 1;
    if (pressed == cancel)
        return 2;
    if (pressed == alternate)
        return 3;
    return 0;
}

/*
 * Hands a message to the presenter if one is set, otherwise to a modal dialog that blocks until
 * dismissed.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {
std::function<void(const QString &)> &presenter()
{
    // Built on first use, so static initialization order does not matter.
    static std::function<void(const QString &)> p;
    return p;
}
} // namespace

void MessageBox::show(const QString &text)
{
    if (presenter()) {
        presenter()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void MessageBox::setPresenter(std::function<void(const QString &)> p)
{
    presenter() = std::move(p);
}

#pragma once

#include <QString>

#include <functional>

// The plain modal message box: one text and a button that dismisses it.
// A presenter set by tests receives the text instead, so that nothing ever
// waits for a click that will not come.
namespace MessageBox {

// Shows the text and returns when the user has dismissed it.
void show(const QString &text);

// Replaces the dialog while set; an empty function restores it.
void setPresenter(std::function<void(const QString &)> presenter);

} // namespace MessageBox

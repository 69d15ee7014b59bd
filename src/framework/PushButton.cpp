/*
 * Calls the Action set at the time of a click through UnhandledError::guard.
 */
#include "PushButton.h"

#include "UnhandledError.h"

PushButton::PushButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (Action)
            UnhandledError::guard(Action);
    });
}

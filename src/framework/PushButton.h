#pragma once

#include <QPushButton>

#include <functional>

// A push button. Action runs when it is pressed. The window's default button
// is also pressed by Return or Enter when no control takes the key.
class PushButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PushButton)
public:
    explicit PushButton(QWidget *parent = nullptr);

    std::function<void()> Action;
};

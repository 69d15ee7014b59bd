#pragma once

#include <QLabel>

// A text label: one line unless it is made multiline, and not selectable
// unless asked for.
class Label : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Label)
public:
    explicit Label(QWidget *parent = nullptr);

    void setMultiline(bool multiline) { setWordWrap(multiline); }
    void setSelectable(bool selectable);
    [[nodiscard]] bool isSelectable() const;
    void setUnderline(bool underline);
};

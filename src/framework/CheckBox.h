#pragma once

#include <QCheckBox>

// A check box with a two-state value.
class CheckBox : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckBox)
public:
    explicit CheckBox(QWidget *parent = nullptr) : QCheckBox(parent) {}

    [[nodiscard]] bool value() const { return isChecked(); }
    void setValue(bool checked) { setChecked(checked); }
};

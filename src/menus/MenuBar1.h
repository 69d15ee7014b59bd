#pragma once

#include "MenuBar.h"

// The application's menus: File, Edit and Help. One instance, shared by the
// application and its windows.
class MenuBar1 : public MenuBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBar1)
public:
    // The shared menu bar, built on first use.
    [[nodiscard]] static MenuBar1 &instance();

private:
    MenuBar1() = default;
    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
};

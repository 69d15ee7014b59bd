#pragma once

#include "LocalizedText.h"

// The application's own texts: the Quit and Delete menu captions and its
// name. `App` offers them as App::kFileQuit, App::kEditClear and App::Name;
// they live here, below the windows and menus, so that those can use them
// without depending on the application.
struct AppTexts
{
    static constexpr LocalizedText kFileQuit{"App.kFileQuit", "&Quit"};
    static constexpr LocalizedText kEditClear{"App.kEditClear", "&Delete"};
    static constexpr LocalizedText Name{"App.Name", "Brindlewick"};
};

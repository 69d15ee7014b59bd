#pragma once

#include "Label.h"
#include "Window.h"

// The small fixed-size window of the About command: name, description,
// version, credit and web address. One at a time.
class AboutWin : public Window
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutWin)
public:
    // The open About window, made and opened when there is none.
    [[nodiscard]] static AboutWin &instance();
    // The open About window or nullptr.
    [[nodiscard]] static AboutWin *existing();

    [[nodiscard]] Label *Label1() const { return mLabel1; }
    [[nodiscard]] Label *Label2() const { return mLabel2; }
    [[nodiscard]] Label *Label3() const { return mLabel3; }
    [[nodiscard]] Label *Label4() const { return mLabel4; }
    [[nodiscard]] Label *versionLbl() const { return mVersionLbl; }

    bool _FileClose_Action();

protected:
    void Layout() override;
    void CreateControls() override;
    void AddMenuHandlers() override;
    void Event_Open() override;

private:
    AboutWin();
    void _CreateControls0();

    Label *mLabel1 = nullptr;
    Label *mLabel2 = nullptr;
    Label *mLabel3 = nullptr;
    Label *mLabel4 = nullptr;
    Label *mVersionLbl = nullptr;
};

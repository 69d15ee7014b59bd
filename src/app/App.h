#pragma once

#include "Application.h"
#include "AppTexts.h"

// The application object: brings up the main window, hands every folder the
// system asks it to open to the main window's search, tracks whether the
// application is active, and answers About.
class App : public Application
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(App)
public:
    static constexpr LocalizedText kFileQuit = AppTexts::kFileQuit;
    static constexpr LocalizedText kEditClear = AppTexts::kEditClear;
    static constexpr LocalizedText Name = AppTexts::Name;

    // Made by start-up; the accessor then returns it.
    App();
    ~App() override;

    // The one application object; start-up must have made it.
    [[nodiscard]] static App &instance();

    [[nodiscard]] bool IsActive() const override { return mIsActive; }

    // Menu command "FileAbout": shows the About window.
    bool _FileAbout_Action();

    // The application's events, public so that start-up and tests can send
    // them the way the system does.
    void Event_NewDocument() override;
    void Event_OpenDocument(const FolderItem &item) override;
    // Several items at once are searched in one run.
    void Event_OpenDocuments(const QList<FolderItem> &items) override;
    void Event_Open() override;
    void Event_Activate() override;
    void Event_Deactivate() override;
    // The Finder's answer to a delete event is processed and the results
    // list refreshed; every event counts as not handled.
    bool Event_HandleAppleEvent(AppleEvent &event, const QString &eventClass, const QString &eventID) override;

private:
    void Constructor() {}

    bool mIsActive = false;
};

/*
 * Receives the application's events and passes the work on: opened folders go to the main window's
 * search and a Finder reply leads to a reload. A global pointer, set by the constructor and
 * cleared by the destructor, is what instance() hands out.
 */
#include "App.h"

#include "AboutWin.h"
#include "FinderAppleEvents.h"
#include "MainWindow.h"
#include "ObjcRuntime.h"

#include <stdexcept>

namespace {
App *gApp = nullptr;
}

App::App()
{
    Constructor();
    gApp = this;
}

App::~App()
{
    // Destroying an older App must not unregister a newer one.
    if (gApp == this)
        gApp = nullptr;
}

App &App::instance()
{
    if (!gApp)
        throw std::logic_error("the application object does not exist yet");
    return *gApp;
}

void App::Event_NewDocument()
{
    setQuitWhenLastWindowCloses(true);
}

void App::Event_OpenDocument(const FolderItem &item)
{
    setQuitWhenLastWindowCloses(true);
    (void)MainWindow::instance().Search(item);
}

void App::Event_OpenDocuments(const QList<FolderItem> &items)
{
    // An empty list does not stop here; it goes on to Search.
    if (items.size() == 1) {
        Event_OpenDocument(items.constFirst());
        return;
    }
    setQuitWhenLastWindowCloses(true);
    (void)MainWindow::instance().Search(items);
}

void App::Event_Open()
{
    // Keep the system from grouping the windows into tabs, where it can.
    const Class window = NSClassFromString("NSWindow");
    const SEL tabbing = sel_registerName("setAllowsAutomaticWindowTabbing:");
    // Asked first because an unknown Objective-C selector would raise an exception.
    if (objc_msgSend<bool>(window, sel_registerName("respondsToSelector:"), tabbing))
        objc_msgSend<void>(window, tabbing, false);
}

void App::Event_Activate()
{
    mIsActive = true;
}

void App::Event_Deactivate()
{
    mIsActive = false;
}

bool App::Event_HandleAppleEvent(AppleEvent &event, const QString &eventClass, const QString &eventID)
{
    if (eventClass == QLatin1String("aevt") && eventID == QLatin1String("ansr")) {
        FinderAppleEvents::ProcessReply(event);
        MainWindow::instance().Reload();
    }
    return false;
}

bool App::_FileAbout_Action()
{
    // instance() opens only a new window, so one already open is brought to the front here.
    AboutWin &about = AboutWin::instance();
    about.show();
    about.raise();
    about.activateWindow();
    return true;
}

#pragma once

#include "AppleEvent.h"
#include "FolderItem.h"
#include "MenuBar.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>



// The application object: application-level events, the menu bar, the
// version data and menu commands. Needs a QApplication; there is one at a
// time, reached through current().
class Application : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Application)
public:
    struct Version
    {
        int major = 0;
        int minor = 0;
        int bug = 0;
        int stageCode = 0;
        int nonRelease = 0;
        QString shortVersion;
        QString longVersion;
        QString packageInfo;
    };

    Application();
    ~Application() override;

    [[nodiscard]] static Application *current();

    void setVersion(const Version &version) { mVersion = version; }
    [[nodiscard]] const Version &version() const { return mVersion; }

    // Whether this is the active (front-most) application.
    [[nodiscard]] virtual bool IsActive() const { return mActive; }

    // The menu bar; its Edit items are enabled only while the focused
    // control (or a handler of the front window or the application) can
    // carry them out.
    void setMenuBar(MenuBar *menus);
    [[nodiscard]] MenuBar *menuBar() const { return mMenuBar; }

    // Whether the application quits when its last window closes.
    void setQuitWhenLastWindowCloses(bool quit);
    [[nodiscard]] bool quitWhenLastWindowCloses() const;

    // With support on, the application takes the system's colours, dark ones
    // included; without it, the standard light palette of its style.
    static void setSupportsDarkAppearance(bool supported);
    [[nodiscard]] static bool supportsDarkAppearance();

    // Installs the translations of the user's languages: the application's
    // own (baseName_<lang>.qm in directory) and Qt's for its standard
    // dialogs. True when one of the application's own was found.
    static bool installTranslations(const QString &baseName, const QString &directory);

    void addMenuHandler(const QString &name, std::function<bool()> handler);
    // Sends a menu command to the front window's handler, then to the
    // application's; "FileQuit" falls back to quit(), the Edit items to the
    // focused control's own operation. False when nobody handled it.
    bool dispatchMenuCommand(const QString &name);

    // Closes every window (each gets its close event), then leaves the event
    // loop.
    void quit();

    // Queues an open-document event for each item and raises the front
    // window; with no items, only raises it.
    void openDocuments(const QList<FolderItem> &items);

    // Sends the open event, then the open-document events for the items, or
    // the new-document event when there are none. Called once the event loop
    // runs.
    void deliverLaunchEvents(const QList<FolderItem> &items);

    // Enables each Edit item that the focused control can carry out now and
    // disables the others.
    void updateEditItems();

    // The control the Edit commands act on: the focused one, or, while the
    // menu bar or a menu has the focus (a menu opened from the keyboard), the
    // one that had it before.
    [[nodiscard]] QWidget *editTarget() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual void Event_Open() {}
    virtual void Event_NewDocument() {}
    virtual void Event_OpenDocument(const FolderItem &) {}
    // Items to open together (a launch with several, a hand-off of several);
    // by default each goes to Event_OpenDocument in turn.
    virtual void Event_OpenDocuments(const QList<FolderItem> &items);
    // An Apple event that came in, with its class and ID as four-character
    // texts; true when it was handled.
    virtual bool Event_HandleAppleEvent(AppleEvent &, const QString &, const QString &) { return false; }
    virtual void Event_Activate() {}
    virtual void Event_Deactivate() {}

private:
    void applicationStateChanged(Qt::ApplicationState state);
    bool receiveAppleEvent(const AEDesc &event);
    // Raises and activates the application's active window, else the one
    // last active, else the first open one.
    void bringFrontWindowForward();

    static Application *sCurrent;
    Version mVersion;
    QPointer<MenuBar> mMenuBar;
    QPointer<QWidget> mLastActiveWindow;
    QPointer<QWidget> mEditTarget;
    QHash<QString, std::function<bool()>> mMenuHandlers;
    bool mActive = false;
};

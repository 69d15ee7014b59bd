/*
 * Ties Qt's application-wide signals, the menu bar and incoming Apple events to overridable event
 * methods. Menu commands pass through dispatchMenuCommand(), which tries the active window, then
 * the registered handlers, then built-in fallbacks. The enabling of the Edit items is worked out
 * from the same sources, with the focused control found by editTarget(). Two remembered widgets,
 * the last active window and the last edit control, are guarded pointers that turn null when the
 * widget is destroyed. The constructor hooks everything up, so the QApplication must exist before
 * it runs.
 */
#include "Application.h"

#include "EditCommands.h"
#include "MenuBar.h"
#include "ProcessManager.h"
#include "UnhandledError.h"
#include "Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>
#include <QWindow>

namespace {

// The Edit items whose enabling follows the focused control.
const QStringList kEditItems = {
    QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),   QStringLiteral("EditCopy"),
    QStringLiteral("EditPaste"), QStringLiteral("EditClear"), QStringLiteral("EditSelectAll"),
};

} // namespace

Application *Application::sCurrent = nullptr;

Application::Application()
{
    sCurrent = this;
    // Windows are closed by their own rules; the setting decides only about
    // the last one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Application::applicationStateChanged);
    // The Edit items follow the focused control: when the focus moves, when
    // a menu opens, and just before a key is matched against the shortcuts.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Alt opens the menu bar by taking the focus: the Edit commands
        // still concern the control the user was in.
        if (now && !qobject_cast<QMenuBar *>(now) && !qobject_cast<QMenu *>(now))
            mEditTarget = now;
        updateEditItems();
    });
    // A filter on the application object sees the events of every object in the main thread, which
    // eventFilter() needs to catch shortcut keys wherever they are typed.
    qApp->installEventFilter(this);
    // Every Apple event that comes in goes to Event_HandleAppleEvent.
    (void)AEInstallEventHandler(typeWildCard, typeWildCard, [this](const AEDesc &event, AEDesc &) {
        return receiveAppleEvent(event) ? noErr : errAEEventNotHandled;
    });
    ProcessManager::setFrontProcessHandler([this] { bringFrontWindowForward(); });
    // The window that comes forward with the application is the one last
    // active.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        // A null focus window, as when another application comes forward, matches nothing here, so
        // the remembered window survives until bringFrontWindowForward() needs it.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (focused && w->windowHandle() == focused && qobject_cast<Window *>(w))
                mLastActiveWindow = w;
        }
    });
}

void Application::setMenuBar(MenuBar *menus)
{
    mMenuBar = menus;
    if (!menus)
        return;
    for (QMenu *menu : menus->menus())
        connect(menu, &QMenu::aboutToShow, this, &Application::updateEditItems, Qt::UniqueConnection);
    updateEditItems();
}

void Application::updateEditItems()
{
    // The pointer clears itself when the menu bar is destroyed, so a late focus change ends here.
    if (!mMenuBar)
        return;
    QWidget *focus = editTarget();
    const auto *front = qobject_cast<const Window *>(QApplication::activeWindow());
    for (const QString &name : kEditItems) {
        QAction *item = mMenuBar->item(name);
        if (!item)
            continue;
        // A registered application handler keeps its item enabled whatever the focus is, for
        // example a handler named EditCopy with no control focused.
        const bool handled = (front && front->menuCommandEnabled(name)) || mMenuHandlers.contains(name);
        // Dereferencing works only because every name in kEditItems is also in the table of
        // fromItemName(); a name added here must be added there.
        item->setEnabled(handled || EditCommands::canPerform(focus, *EditCommands::fromItemName(name)));
    }
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride before it matches a key to a shortcut, and a disabled action does
    // not fire, so the items must be brought up to date here, for instance after a selection
    // change that moved no focus.
    if (event->type() == QEvent::ShortcutOverride)
        updateEditItems();
    return QObject::eventFilter(watched, event);
}

Application::~Application()
{
    // Only the current object clears the shared pointer and handlers; an older one destroyed after
    // a newer was made must leave them alone.
    if (sCurrent == this) {
        sCurrent = nullptr;
        (void)AERemoveEventHandler(typeWildCard, typeWildCard);
        ProcessManager::setFrontProcessHandler({});
    }
}

bool Application::receiveAppleEvent(const AEDesc &event)
{
    AppleEvent received = AppleEvent::fromDesc(event);
    bool handled = false;
    UnhandledError::guard(
        [&] { handled = Event_HandleAppleEvent(received, received.eventClass(), received.eventID()); });
    return handled;
}

void Application::bringFrontWindowForward()
{
    QWidget *front = qobject_cast<Window *>(QApplication::activeWindow());
    if (!front && mLastActiveWindow && mLastActiveWindow->isVisible())
        front = mLastActiveWindow;
    if (!front) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<Window *>(w) && w->isVisible()) {
                front = w;
                break;
            }
        }
    }
    if (!front)
        return;
    if (front->isMinimized())
        front->showNormal();
    front->raise();
    front->activateWindow();
}

QWidget *Application::editTarget() const
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && (qobject_cast<QMenuBar *>(focus) || qobject_cast<QMenu *>(focus))) {
        // The remembered control counts only if it shares the window of the focused menu widget;
        // otherwise a command could change a control in another window.
        if (mEditTarget && mEditTarget->window() == focus->window())
            return mEditTarget;
        return nullptr;
    }
    return focus;
}

Application *Application::current()
{
    return sCurrent;
}

void Application::setQuitWhenLastWindowCloses(bool quit)
{
    QGuiApplication::setQuitOnLastWindowClosed(quit);
}

bool Application::quitWhenLastWindowCloses() const
{
    return QGuiApplication::quitOnLastWindowClosed();
}

namespace {
bool gDarkAppearance = true;
}

bool Application::supportsDarkAppearance()
{
    return gDarkAppearance;
}

void Application::setSupportsDarkAppearance(bool supported)
{
    gDarkAppearance = supported;
    if (!supported)
        QApplication::setPalette(QApplication::style()->standardPalette());
}

bool Application::installTranslations(const QString &baseName, const QString &directory)
{
    const QLocale locale;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // Qt searches the translator installed last first, so the application's own texts win over
    // Qt's where both translate a string.
    auto *own = new QTranslator(QCoreApplication::instance());
    if (own->load(locale, baseName, QStringLiteral("_"), directory)) {
        QCoreApplication::installTranslator(own);
        return true;
    }
    delete own;
    return false;
}

void Application::addMenuHandler(const QString &name, std::function<bool()> handler)
{
    mMenuHandlers.insert(name, std::move(handler));
}

bool Application::dispatchMenuCommand(const QString &name)
{
    if (auto *window = qobject_cast<Window *>(QApplication::activeWindow())) {
        if (window->handleMenuCommand(name))
            return true;
    }
    const auto it = mMenuHandlers.constFind(name);
    if (it != mMenuHandlers.constEnd()) {
        bool handled = false;
        // A copy, so that the function stays alive if the handler replaces its own entry in the
        // table while it runs.
        const std::function<bool()> handler = it.value();
        UnhandledError::guard([&] { handled = handler(); });
        if (handled)
            return true;
    }
    // Checked after the handlers, so a handler for FileQuit that returns true replaces the
    // quitting; one that returns false lets it go ahead.
    if (name == QLatin1String("FileQuit")) {
        quit();
        return true;
    }
    // The standard editing commands go to the focused control's own
    // operations.
    if (const auto command = EditCommands::fromItemName(name))
        return EditCommands::perform(editTarget(), *command);
    return false;
}

void Application::quit()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<Window *>(w) && w->isVisible())
            w->close();
    }
    QCoreApplication::quit();
}

void Application::Event_OpenDocuments(const QList<FolderItem> &items)
{
    for (const FolderItem &item : items)
        UnhandledError::guard([&] { Event_OpenDocument(item); });
}

void Application::openDocuments(const QList<FolderItem> &items)
{
    if (!items.isEmpty())
        UnhandledError::guard([&] { Event_OpenDocuments(items); });
    bringFrontWindowForward();
}

void Application::deliverLaunchEvents(const QList<FolderItem> &items)
{
    UnhandledError::guard([this] { Event_Open(); });
    if (items.isEmpty()) {
        UnhandledError::guard([this] { Event_NewDocument(); });
        return;
    }
    UnhandledError::guard([&] { Event_OpenDocuments(items); });
}

void Application::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    // Qt has several inactive states; going from inactive to hidden leaves active false and must
    // not send a second deactivate event.
    if (active == mActive)
        return;
    // Set before the event goes out, so IsActive() already gives the new state inside the
    // handlers.
    mActive = active;
    if (active)
        UnhandledError::guard([this] { Event_Activate(); });
    else
        UnhandledError::guard([this] { Event_Deactivate(); });
}

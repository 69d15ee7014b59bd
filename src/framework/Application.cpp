#include "Application.h"

#include "MenuBar.h"
#include "ProcessManager.h"
#include "UnhandledError.h"
#include "Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QTranslator>
#include <QWindow>

namespace {

// The standard editing commands go to the focused control as the key that
// the platform binds to them, so each control edits in its own way.
bool sendStandardEditCommand(const QString &name)
{
    static const QHash<QString, QKeySequence::StandardKey> kCommands = {
        {QStringLiteral("EditUndo"), QKeySequence::Undo},   {QStringLiteral("EditCut"), QKeySequence::Cut},
        {QStringLiteral("EditCopy"), QKeySequence::Copy},   {QStringLiteral("EditPaste"), QKeySequence::Paste},
        {QStringLiteral("EditClear"), QKeySequence::Delete}, {QStringLiteral("EditSelectAll"), QKeySequence::SelectAll},
    };
    const auto it = kCommands.constFind(name);
    QWidget *focus = QApplication::focusWidget();
    if (it == kCommands.constEnd() || !focus)
        return false;
    const QList<QKeySequence> keys = QKeySequence::keyBindings(it.value());
    if (keys.isEmpty())
        return false;
    const QKeyCombination combo = keys.constFirst()[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
    return press.isAccepted();
}

} // namespace

Application *Application::sCurrent = nullptr;

Application::Application()
{
    sCurrent = this;
    // Windows are closed by their own rules; the setting decides only about
    // the last one.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Application::applicationStateChanged);
    // Every Apple event that comes in goes to Event_HandleAppleEvent.
    (void)AEInstallEventHandler(typeWildCard, typeWildCard, [this](const AEDesc &event, AEDesc &) {
        return receiveAppleEvent(event) ? noErr : errAEEventNotHandled;
    });
    ProcessManager::setFrontProcessHandler([this] { bringFrontWindowForward(); });
    // The window that comes forward with the application is the one last
    // active.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (focused && w->windowHandle() == focused && qobject_cast<Window *>(w))
                mLastActiveWindow = w;
        }
    });
}

Application::~Application()
{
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
        const std::function<bool()> handler = it.value();
        UnhandledError::guard([&] { handled = handler(); });
        if (handled)
            return true;
    }
    if (name == QLatin1String("FileQuit")) {
        quit();
        return true;
    }
    return sendStandardEditCommand(name);
}

void Application::quit()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<Window *>(w) && w->isVisible())
            w->close();
    }
    QCoreApplication::quit();
}

void Application::openDocuments(const QList<FolderItem> &items)
{
    for (const FolderItem &item : items)
        UnhandledError::guard([&] { Event_OpenDocument(item); });
    bringFrontWindowForward();
}

void Application::deliverLaunchEvents(const QList<FolderItem> &items)
{
    UnhandledError::guard([this] { Event_Open(); });
    if (items.isEmpty()) {
        UnhandledError::guard([this] { Event_NewDocument(); });
        return;
    }
    for (const FolderItem &item : items)
        UnhandledError::guard([&] { Event_OpenDocument(item); });
}

void Application::applicationStateChanged(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == mActive)
        return;
    mActive = active;
    if (active)
        UnhandledError::guard([this] { Event_Activate(); });
    else
        UnhandledError::guard([this] { Event_Deactivate(); });
}

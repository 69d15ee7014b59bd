#include "Startup.h"

#include "App.h"
#include "EmptyFolderSearch.h"
#include "Beep.h"
#include "FinderStandIn.h"
#include "FolderOpener.h"
#include "MessageBox.h"
#include "FolderTypes.h"
#include "MainWindow.h"
#include "MenuBar1.h"
#include "SingleInstance.h"
#include "Tr.h"
#include "UnhandledError.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {
std::unique_ptr<App> gAppObject;
}

void Startup::_InitFileTypes()
{
    FolderTypes::_Initialize();
}

void Startup::_NewAppInstance()
{
    gAppObject = std::make_unique<App>();
    App &app = *gAppObject;
    Application::Version version;
    version.major = 1;
    version.minor = 3;
    version.bug = 1;
    version.stageCode = 3;
    version.nonRelease = 3;
    version.shortVersion = QStringLiteral("1.3.1");
    version.longVersion = QStringLiteral("© 2015–2024 Kellvane, www.kellvane.example");
    version.packageInfo = QString();
    app.setVersion(version);
    app.setMenuBar(&MenuBar1::instance());
}

void Startup::_ApplicationAddMenuHandlers()
{
    App::instance().addMenuHandler(QStringLiteral("FileAbout"), [] { return App::instance()._FileAbout_Action(); });
}

bool Startup::_EarlyStartup()
{
    return UnhandledError::guard([] {
        UnhandledError::setHeading(Tr::An_error_occured);
        Application::setSupportsDarkAppearance(true);
        _InitFileTypes();
        _NewAppInstance();
        _ApplicationAddMenuHandlers();
    });
}

void Startup::_MakeDefaultView()
{
    (void)MainWindow::instance();
}

void Startup::_LateStartup()
{
    _MakeDefaultView();
}

QList<FolderItem> Startup::itemsFromArguments(const QByteArrayList &arguments)
{
    QList<FolderItem> items;
    for (const QByteArray &argument : arguments) {
        const FolderItem item = FolderItem::fromPath(SingleInstance::absolutePath(argument));
        if (!item || !item.exists()) {
            std::fprintf(stderr, "brindlewick: %s: no such file or folder\n", argument.constData());
            continue;
        }
        items.append(item);
    }
    return items;
}

void Startup::connectHandOff(SingleInstance &instance)
{
    QObject::connect(&instance, &SingleInstance::openRequested, &App::instance(), [](const QByteArrayList &handed) {
        QList<FolderItem> items;
        for (const QByteArray &path : handed)
            items.append(FolderItem::fromPath(path));
        App::instance().openDocuments(items);
    });
}

int Startup::_Main(int argc, char **argv)
{
    EmptyFolderSearch::raiseDescriptorLimit();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindlewick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brindlewick"));
    QApplication::setApplicationVersion(QStringLiteral(BRINDLEWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(BRINDLEWICK_APP_ID));
    Application::installTranslations(QStringLiteral("brindlewick"), QStringLiteral(":/i18n"));

    // QApplication has taken its own options out of argv; the rest are
    // folders, as bytes.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const QList<FolderItem> items = itemsFromArguments(arguments);

    SingleInstance instance;
    QByteArrayList paths;
    for (const FolderItem &item : items)
        paths.append(item.nativePath());
    if (instance.claim(paths) == SingleInstance::HandedOver)
        return 0;

    // The file manager that the Apple events to 'MACS' reach. When folders
    // cannot be shown, the user hears why.
    FinderStandIn finder;
    FolderOpener::setReporter([](const QString &message) {
        QMetaObject::invokeMethod(qApp, [message] {
            Beep::sound();
            MessageBox::show(message);
        }, Qt::QueuedConnection);
    });

    if (!_EarlyStartup())
        return 1;
    connectHandOff(instance);
    _LateStartup();
    QTimer::singleShot(0, &App::instance(), [items] { App::instance().deliverLaunchEvents(items); });
    const int status = QApplication::exec();
    gAppObject.reset();
    return status;
}

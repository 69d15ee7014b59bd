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
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::unique_ptr<App> gAppObject;

constexpr char kUsage[] =
    "Usage: brindlewick [FOLDER...]\n"
    "Opens the Brindlewick window, which finds folders that are empty apart from\n"
    "invisible files and moves them to the Trash. The FOLDERs given are searched\n"
    "in one run; when Brindlewick already runs, they are searched in its window.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "To search without a window, use brindlewick-cli (see brindlewick-cli --help).\n";

constexpr char kNoDisplay[] =
    "brindlewick: there is no display to open the window on.\n"
    "To search without a window, use the headless command: brindlewick-cli FOLDER...\n";

// Qt ends the process with an abort when no platform can be started (no
// X server, no Wayland compositor): the user is told why instead, and the
// process ends with status 1.
QtMessageHandler gQtHandler = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        // Qt's own warnings before this one say which display was tried.
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (gQtHandler)
        gQtHandler(type, context, message);
}

} // namespace

Startup::Options Startup::parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break; // the rest are folders, whatever their names
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            options.help = true;
        else if (std::strcmp(argv[i], "--version") == 0)
            options.version = true;
    }
    return options;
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
        // The installed theme's icon where there is one, else the one built in.
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(BRINDLEWICK_APP_ID),
                                                     QIcon(QStringLiteral(":/icons/" BRINDLEWICK_APP_ID ".svg"))));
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
        if (!item) {
            std::fprintf(stderr, "brindlewick: %s: no such file or folder\n", argument.constData());
            continue;
        }
        // A missing path or a file still goes to the window, which names it
        // where the user looks.
        if (!item.exists())
            std::fprintf(stderr, "brindlewick: %s: no such file or folder\n", argument.constData());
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
    // Help and version need no window, and no display.
    const Options options = parseOptions(argc, argv);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brindlewick %s\n", BRINDLEWICK_VERSION);
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    EmptyFolderSearch::raiseDescriptorLimit();
    gQtHandler = qInstallMessageHandler(startupMessages);
    QApplication qapp(argc, argv);
    qInstallMessageHandler(gQtHandler);
    QApplication::setApplicationName(QStringLiteral("Brindlewick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Brindlewick"));
    QApplication::setApplicationVersion(QStringLiteral(BRINDLEWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(BRINDLEWICK_APP_ID));
    Application::installTranslations(QStringLiteral("brindlewick"), QStringLiteral(":/i18n"));

    // QApplication has taken its own options out of argv; the rest are
    // folders, as bytes ("--" only ends the options).
    QByteArrayList arguments;
    bool folderOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (!folderOnly && std::strcmp(argv[i], "--") == 0) {
            folderOnly = true;
            continue;
        }
        arguments.append(QByteArray(argv[i]));
    }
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

// What the main window keeps between runs: its size, the list's column
// widths, both check boxes and the recent folders, in the configuration
// folder of XDG_CONFIG_HOME (a temporary one here, never the user's).
#include "MainWindow.h"
#include "TempConfigHome.h"
#include "TreeFixture.h"
#include "WindowSettings.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdio>

namespace {

using S = WindowTestSupport;

// Child mode "--first FOLDER": the user makes the window larger, widens a
// column, flips both check boxes, searches FOLDER and closes the window.
int firstRun(const char *folder)
{
    MainWindow &w = S::window();
    w.resize(760, 470);
    w.move(40, 30);
    w.resultsList()->setColumnWidth(0, 201);
    w.ignoreHiddenChk()->click();
    w.beepWhenFinishedChk()->click();
    if (!w.Search(FolderItem::fromPath(folder)))
        return 2;
    if (!QTest::qWaitFor([] { return S::finished() && S::window().mStartDirs.size() == 1; }, 10000))
        return 3;
    w.close(); // ends the process
    return 4;
}

// Child mode "--second": the window as it comes back, one fact a line.
int secondRun()
{
    MainWindow &w = S::window();
    QTest::qWait(50);
    std::printf("size %dx%d\n", w.width(), w.height());
    std::printf("column %d\n", w.resultsList()->columnWidth(0));
    std::printf("ignore %d beep %d\n", int(w.ignoreHiddenChk()->value()), int(w.beepWhenFinishedChk()->value()));
    for (const QByteArray &folder : WindowSettings().recentFolders())
        std::printf("recent %s\n", folder.constData());
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts from no settings at all.
    void init()
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("brindlewick"),
                        QStringLiteral("brindlewick"));
        store.clear();
        store.sync();
    }

    void recentFolders_data()
    {
        QTest::addColumn<QList<QByteArrayList>>("runs");
        QTest::addColumn<QByteArrayList>("recent");
        QTest::newRow("latest first") << QList<QByteArrayList>{{"/a"}, {"/b"}, {"/c"}}
                                      << QByteArrayList{"/c", "/b", "/a"};
        QTest::newRow("a folder again moves to the top, once")
            << QList<QByteArrayList>{{"/a"}, {"/b"}, {"/a"}} << QByteArrayList{"/a", "/b"};
        QTest::newRow("a run of several keeps its order")
            << QList<QByteArrayList>{{"/z"}, {"/a", "/b", "/c"}} << QByteArrayList{"/a", "/b", "/c", "/z"};
        QTest::newRow("names that are not UTF-8 stay bytes")
            << QList<QByteArrayList>{{"/n\xff", "/tab\there"}} << QByteArrayList{"/n\xff", "/tab\there"};
        QByteArrayList twelve, lastTen;
        for (int i = 1; i <= 12; ++i)
            twelve << "/f" + QByteArray::number(i);
        for (int i = 12; i >= 3; --i)
            lastTen << "/f" + QByteArray::number(i);
        QList<QByteArrayList> oneByOne;
        for (const QByteArray &f : twelve)
            oneByOne << QByteArrayList{f};
        QTest::newRow("ten at most") << oneByOne << lastTen;
    }

    void recentFolders()
    {
        QFETCH(QList<QByteArrayList>, runs);
        QFETCH(QByteArrayList, recent);
        for (const QByteArrayList &run : runs)
            WindowSettings().addRecentFolders(run);
        QCOMPARE(WindowSettings().recentFolders(), recent);
    }

    // Everything lands in the configuration folder given, and a value
    // never set reads as none.
    void storedInTheConfigurationFolder()
    {
        WindowSettings settings;
        QVERIFY(!settings.ignoreHidden());
        QVERIFY(!settings.beepWhenFinished());
        settings.setIgnoreHidden(true);
        settings.setBeepWhenFinished(false);
        QCOMPARE(WindowSettings().ignoreHidden(), std::optional<bool>(true));
        QCOMPARE(WindowSettings().beepWhenFinished(), std::optional<bool>(false));
        const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/brindlewick/brindlewick.conf");
        QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    // A window closed at one size, with its settings changed, comes back
    // the same in the next run of the program.
    void theWindowComesBackAsItWasLeft()
    {
        TreeFixture tree({"Searched/"});
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--first"), QFile::decodeName(tree.path("Searched"))});
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);

        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second")});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        const QByteArray facts = second.readAllStandardOutput();
        QVERIFY2(facts.contains("size 760x470\n"), facts.constData());
        QVERIFY2(facts.contains("column 201\n"), facts.constData());
        QVERIFY2(facts.contains("ignore 1 beep 0\n"), facts.constData());
        QVERIFY2(facts.contains("recent " + tree.path("Searched") + '\n'), facts.constData());
    }
};

int main(int argc, char **argv)
{
    // The children inherit the folder: a first run's settings reach the
    // second.
    static TempConfigHome config;
    QApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--first") == 0)
        return firstRun(argv[2]);
    if (argc > 1 && qstrcmp(argv[1], "--second") == 0)
        return secondRun();
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"

// A second launch hands its folder to the running instance over the
// session bus and ends; the folder reaches the first instance's
// open-document event. Runs under its own dbus-run-session.
#include "App.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

class TstHandOff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLaunchHandsItsFolderOver()
    {
        MessageBox::setPresenter([](const QString &) {});
        QVERIFY(Startup::_EarlyStartup());
        SingleInstance instance;
        QCOMPARE(instance.claim({}), SingleInstance::Primary);
        Startup::connectHandOff(instance);
        Startup::_LateStartup();

        TreeFixture tree({"empty folder/", "Übersicht/"});
        const QList<QByteArray> folders = {"empty folder", "Übersicht"};
        for (const QByteArray &name : folders) {
            QProcess second;
            // A relative path: the second launch makes it absolute.
            second.setWorkingDirectory(QFile::decodeName(tree.root()));
            second.start(QStringLiteral(BRINDLEWICK_APP), {QFile::decodeName(name)});
            QVERIFY(second.waitForStarted());
            // The first instance answers from its event loop.
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(MainWindow::instance().mStartDir.nativePath(), tree.path(name));
            MainWindow::instance().startTimer()->setMode(Timer::Off);
        }
    }

    void refusesRelativePaths()
    {
        SingleInstance instance(QStringLiteral("org.brindlewick.Test"));
        QByteArrayList received;
        connect(&instance, &SingleInstance::openRequested, this, [&](const QByteArrayList &p) { received = p; });
        instance.Open({"relative/path", "/abs"});
        QCOMPARE(received, (QByteArrayList{"/abs"}));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstHandOff test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_handoff.moc"

// A second launch hands its folder to the running instance over the
// session bus and ends; the folder reaches the first instance's
// open-document event. Runs under its own dbus-run-session.
#include "App.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "TempConfigHome.h"
#include "Thread.h"
#include "TreeFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

class TstHandOff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MessageBox::setPresenter([](const QString &) {});
        QVERIFY(Startup::_EarlyStartup());
        Startup::_LateStartup();
    }

    void secondLaunchHandsItsFolderOver()
    {
        SingleInstance instance;
        QCOMPARE(instance.claim({}), SingleInstance::Primary);
        Startup::connectHandOff(instance);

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

    // A folder handed over while a search runs gets the "still busy"
    // message; the second launch must not wait for it to be dismissed.
    void handOffRepliesBeforeTheFolderIsHandled()
    {
        SingleInstance instance;
        QCOMPARE(instance.claim({}), SingleInstance::Primary);
        Startup::connectHandOff(instance);
        MainWindow &w = MainWindow::instance();
        Thread *thread = w.searchThread();
        thread->Run = [thread] {
            while (true)
                thread->sleep(5);
        };
        thread->Start();

        TreeFixture tree({"A/"});
        QProcess second;
        QStringList shown;
        bool endedWhileShown = false;
        // A modal message: it stays up until the second launch has ended,
        // or gives up after 15 s.
        MessageBox::setPresenter([&](const QString &text) {
            shown << text;
            QDeadlineTimer limit(15000);
            while (second.state() != QProcess::NotRunning && !limit.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            endedWhileShown = second.state() == QProcess::NotRunning;
        });
        second.start(QStringLiteral(BRINDLEWICK_APP), {QFile::decodeName(tree.path("A"))});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && second.state() == QProcess::NotRunning, 20000);
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished();
        }
        QCOMPARE(shown, QStringList{"Search is still busy"});
        QVERIFY(endedWhileShown);
        QCOMPARE(second.exitCode(), 0);

        MessageBox::setPresenter([](const QString &) {});
        thread->Kill();
        QVERIFY(thread->Wait(10000));
        thread->Run = [&w] { w.searchThread_Run(); };
    }

    void refusesRelativePaths()
    {
        SingleInstance instance(QStringLiteral("org.brindlewick.Test"));
        QByteArrayList received;
        connect(&instance, &SingleInstance::openRequested, this, [&](const QByteArrayList &p) { received = p; });
        instance.Open({"relative/path", "/abs"});
        QTRY_COMPARE(received, (QByteArrayList{"/abs"}));
    }
};

int main(int argc, char **argv)
{
    TempConfigHome config;
    QApplication app(argc, argv);
    TstHandOff test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_handoff.moc"

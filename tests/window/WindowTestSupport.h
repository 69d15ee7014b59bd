#pragma once

#include "Beep.h"
#include "FolderTypes.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "TempConfigHome.h"
#include "Thread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <utility>
#include <stdexcept>

// Seams of the main window for its tests: the beep and the message box are
// recorded instead of shown, and a gate can hold the search thread at its
// yield points (a held run stays Running until the gate opens; it still
// honours a kill).
struct WindowTestSupport
{
    static inline std::atomic<bool> gateOpen{true};
    static inline std::atomic<bool> failOnce{false};
    // Turns the held run has taken at the gate: grows while it is held and
    // not suspended.
    static inline std::atomic<int> heldTurns{0};
    static inline QStringList messages;
    static inline int beeps = 0;

    static MainWindow &window()
    {
        static bool installed = false;
        if (!installed) {
            installed = true;
            static TempConfigHome config; // before the window reads its settings
            FolderTypes::_Initialize(); // as start-up does, before the window is built
            Beep::setHook([] { ++beeps; });
            MessageBox::setPresenter([](const QString &text) { messages << text; });
            MainWindow::setSearchHookForTesting(standardHook);
        }
        return MainWindow::instance();
    }

    // The hook the window's tests run with: a failure on request, and the
    // gate.
    static void standardHook()
    {
        if (failOnce.exchange(false))
            throw std::runtime_error("the disk went away");
        while (!gateOpen) {
            MainWindow::instance().searchThread()->yield();
            ++heldTurns;
            QThread::msleep(1);
        }
    }

    // Column 0 texts of all rows, child rows indented.
    static QStringList rows()
    {
        HierarchicalListBox *list = window().resultsList();
        QStringList result;
        for (int row = 0; row < list->listCount(); ++row)
            result << (list->rows()->rowDepth(row) ? QStringLiteral("  ") : QString()) + list->cell(row, 0);
        return result;
    }

    // Runs inspect on the next alert (a QMessageBox) once it is up, from the
    // alert's own event loop. An alert that inspect leaves open is closed,
    // so that a failed check never leaves the test waiting.
    static void whenAlertShows(const std::function<void(QMessageBox *)> &inspect)
    {
        auto *poll = new QTimer;
        pollers << poll;
        QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            inspect(box);
            if (box->isVisible())
                box->done(-1);
        });
        poll->start(5);
    }

    // Forgets the alerts waited for that never came.
    static void stopWaitingForAlerts()
    {
        for (const QPointer<QTimer> &poll : std::exchange(pollers, {}))
            delete poll.data();
    }
    static inline QList<QPointer<QTimer>> pollers;

    static bool finished()
    {
        MainWindow &w = window();
        return w.searchThread()->state() == Thread::NotRunning && w.startTimer()->mode() == Timer::Off
            && w.endedTimer()->mode() == Timer::Off && w.foundTimer()->mode() == Timer::Off
            && w.againOrStopBut()->text() == QLatin1String("&Search Again");
    }
};

#pragma once

#include "Beep.h"
#include "FolderTypes.h"
#include "MainWindow.h"
#include "MessageBox.h"
#include "Thread.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <stdexcept>

// Seams of the main window for its tests: the beep and the message box are
// recorded instead of shown, and a gate can hold the search thread at its
// yield points (a held run stays Running until the gate opens; it still
// honours a kill).
struct WindowTestSupport
{
    static inline std::atomic<bool> gateOpen{true};
    static inline std::atomic<bool> failOnce{false};
    static inline QStringList messages;
    static inline int beeps = 0;

    static MainWindow &window()
    {
        static bool installed = false;
        if (!installed) {
            installed = true;
            FolderTypes::_Initialize(); // as start-up does, before the window is built
            Beep::setHook([] { ++beeps; });
            MessageBox::setPresenter([](const QString &text) { messages << text; });
            MainWindow::setSearchHookForTesting([] {
                if (failOnce.exchange(false))
                    throw std::runtime_error("the disk went away");
                while (!gateOpen) {
                    MainWindow::instance().searchThread()->yield();
                    QThread::msleep(1);
                }
            });
        }
        return MainWindow::instance();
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

    static bool finished()
    {
        MainWindow &w = window();
        return w.searchThread()->state() == Thread::NotRunning && w.startTimer()->mode() == Timer::Off
            && w.endedTimer()->mode() == Timer::Off && w.foundTimer()->mode() == Timer::Off
            && w.againOrStopBut()->text() == QLatin1String("Search Again");
    }
};

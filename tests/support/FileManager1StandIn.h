#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the tests' own file manager (filemanager1-standin) on the session bus
// and reads back the calls it received. Needs a session bus of the test's
// own (dbus-run-session).
class FileManager1StandIn
{
public:
    struct Call
    {
        QString method;
        QStringList uris;
        QString startupId;
    };

    FileManager1StandIn() = default;
    ~FileManager1StandIn();
    FileManager1StandIn(const FileManager1StandIn &) = delete;
    FileManager1StandIn &operator=(const FileManager1StandIn &) = delete;

    // Starts it and waits until it owns the name. With refuse, it answers
    // every call with an error (it still records the call).
    [[nodiscard]] bool start(bool refuse = false);
    // Stops it and waits until the name is free again.
    void stop();

    // The calls received so far, in order.
    [[nodiscard]] QList<Call> calls() const;
    // The URIs of every ShowItems call, one list a call.
    [[nodiscard]] QList<QStringList> shownItems() const;

private:
    QTemporaryDir mDir;
    QProcess mProcess;
};

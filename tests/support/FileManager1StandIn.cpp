/*
 * Runs a helper program that takes the file manager's name on the session bus, and reads back the
 * calls it logged. start() gives the helper the path of a log in a temporary folder and returns
 * once it has printed "ready" and the bus lists the name. calls() parses that log afresh each
 * time, and shownItems() filters the result. stop() ends the process and waits for the name to go,
 * so that a later start() doesn't mistake the old owner for the new one.
 */
#include "FileManager1StandIn.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

const QString kName = QStringLiteral("org.freedesktop.FileManager1");

bool nameOwned()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus connection interface() is null, which counts as not owned.
    return bus.interface() && bus.interface()->isServiceRegistered(kName).value();
}

// Polls every 10 ms for up to 10 seconds, for the name to appear or to vanish.
bool waitForName(bool owned)
{
    const QDeadlineTimer deadline(10000);
    while (nameOwned() != owned) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

FileManager1StandIn::~FileManager1StandIn()
{
    stop();
}

bool FileManager1StandIn::start(bool refuse)
{
    if (!mDir.isValid() || mProcess.state() != QProcess::NotRunning)
        return false;
    QStringList args{mDir.filePath(QStringLiteral("calls.jsonl"))};
    if (refuse)
        args << QStringLiteral("--refuse");
    // The helper's errors show up in the test's own output, while its standard output stays piped
    // for the "ready" line.
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(QStringLiteral(BW_FILEMANAGER1_STANDIN), args);
    if (!mProcess.waitForStarted() || !mProcess.waitForReadyRead(10000))
        return false;
    return mProcess.readLine().trimmed() == "ready" && waitForName(true);
}

void FileManager1StandIn::stop()
{
    if (mProcess.state() == QProcess::NotRunning)
        return;
    mProcess.terminate();
    // A helper that ignores the polite request for 5 seconds is killed.
    if (!mProcess.waitForFinished(5000)) {
        mProcess.kill();
        mProcess.waitForFinished();
    }
    (void)waitForName(false);
}

QList<FileManager1StandIn::Call> FileManager1StandIn::calls() const
{
    QList<Call> result;
    QFile file(mDir.filePath(QStringLiteral("calls.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    while (!file.atEnd()) {
        // A line that isn't a JSON object yields a call with empty fields.
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        QStringList uris;
        for (const QJsonValue &uri : line.value(QStringLiteral("uris")).toArray())
            uris << uri.toString();
        result.append({line.value(QStringLiteral("method")).toString(), uris,
                       line.value(QStringLiteral("startupId")).toString()});
    }
    return result;
}

QList<QStringList> FileManager1StandIn::shownItems() const
{
    QList<QStringList> result;
    for (const Call &call : calls()) {
        if (call.method == QLatin1String("ShowItems"))
            result.append(call.uris);
    }
    return result;
}

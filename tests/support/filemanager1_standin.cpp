// A file manager for the tests: owns org.freedesktop.FileManager1 on the
// session bus and appends every call it receives to a record file, one JSON
// object a line ({"method": ..., "uris": [...], "startupId": ...}).
//
//   filemanager1-standin RECORD-FILE [--refuse]
//
// With --refuse every call is answered with an error. Prints "ready" once
// the name is owned.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <cstdio>

class FileManagerStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FileManagerStandIn(QString recordPath, bool refuse) : mRecordPath(std::move(recordPath)), mRefuse(refuse) {}

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId) { record(QStringLiteral("ShowItems"), uris, startupId); }
    void ShowFolders(const QStringList &uris, const QString &startupId) { record(QStringLiteral("ShowFolders"), uris, startupId); }
    void ShowItemProperties(const QStringList &uris, const QString &startupId)
    {
        record(QStringLiteral("ShowItemProperties"), uris, startupId);
    }

private:
    void record(const QString &method, const QStringList &uris, const QString &startupId)
    {
        // On disk before the caller has its answer.
        {
            QFile file(mRecordPath);
            if (file.open(QIODevice::Append)) {
                const QJsonObject call{{QStringLiteral("method"), method},
                                       {QStringLiteral("uris"), QJsonArray::fromStringList(uris)},
                                       {QStringLiteral("startupId"), startupId}};
                file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
            }
        }
        if (mRefuse)
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
    }

    QString mRecordPath;
    bool mRefuse;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: filemanager1-standin RECORD-FILE [--refuse]\n");
        return 2;
    }
    FileManagerStandIn standIn(args.at(1), args.contains(QStringLiteral("--refuse")));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "filemanager1-standin: cannot own org.freedesktop.FileManager1: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "filemanager1_standin.moc"

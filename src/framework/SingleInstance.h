#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>

// One running instance per user session: the first launch owns a name on the
// session bus; a later launch hands its folders (absolute paths, as bytes) to
// that instance and ends. Without a session bus every launch runs on its own.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.brindlewick.Brindlewick")
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    enum Outcome {
        // This process owns the name and receives the folders of later launches.
        Primary,
        // Another instance took the folders; this process should end.
        HandedOver,
        // No session bus, or the owner did not answer: run on its own.
        Alone,
    };

    static constexpr char kServiceName[] = "org.brindlewick.Brindlewick";
    static constexpr char kObjectPath[] = "/org/brindlewick/Brindlewick";

    explicit SingleInstance(QString serviceName = QString::fromLatin1(kServiceName), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or hands the paths to its owner.
    [[nodiscard]] Outcome claim(const QByteArrayList &absolutePaths);

    // Absolute form of a command-line path (relative ones are taken from the
    // real current folder), without touching the bytes of the name; empty
    // when the current folder is gone.
    [[nodiscard]] static QByteArray absolutePath(const QByteArray &path);

public Q_SLOTS:
    // Called over the bus by a later launch; paths that are not absolute are
    // refused with a message on standard error. Replies at once:
    // openRequested follows from the event loop.
    void Open(const QByteArrayList &paths);

Q_SIGNALS:
    void openRequested(const QByteArrayList &paths);

private:
    QString mServiceName;
    bool mRegistered = false;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Stands in for the Finder ('MACS') while it lives: answers every event
// without an error and records it. Replaces whatever receiver had the
// signature, and leaves it free when it goes.
class FinderRecorder
{
public:
    struct Event
    {
        QString eventClass;
        QString eventID;
        QStringList urls; // the direct object's file references, in order
        bool hasDirectObject = false;
    };

    FinderRecorder();
    ~FinderRecorder();
    FinderRecorder(const FinderRecorder &) = delete;
    FinderRecorder &operator=(const FinderRecorder &) = delete;

    [[nodiscard]] QList<Event> events() const;
    // Waits until at least count events came in (queued sends arrive on the
    // receiver's thread); false after a few seconds.
    [[nodiscard]] bool waitForEvents(int count) const;

private:
    struct State;
    std::shared_ptr<State> mState;
};

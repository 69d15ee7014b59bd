/*
 * Registers a receiver for the 'MACS' signature that turns each Apple event into a plain record.
 * The receiver appends to a state shared with the recorder, under a lock, because events may
 * arrive on another thread. events() hands out a copy, and waitForEvents() polls it until enough
 * have come or 5 seconds have passed.
 */
#include "FinderRecorder.h"

#include "AEManager.h"

#include <QDeadlineTimer>
#include <QThread>

#include <mutex>

struct FinderRecorder::State
{
    mutable std::mutex lock;
    QList<Event> events;
};

namespace {

QString code(OSType value)
{
    return QString::fromStdString(AEFourCharText(value));
}

OSType attribute(const AEDesc &event, AEKeyword keyword)
{
    // Stays zero when the event lacks the attribute, as the call's result is ignored.
    OSType value = 0;
    DescType type = 0;
    Size size = 0;
    (void)AEGetAttributePtr(&event, keyword, typeType, &type, &value, sizeof value, &size);
    return value;
}

} // namespace

FinderRecorder::FinderRecorder() : mState(std::make_shared<State>())
{
    // The receiver holds a weak pointer, so it doesn't keep the state alive. An event that arrives
    // after the recorder is gone finds no state and is answered without being recorded.
    std::weak_ptr<State> weak = mState;
    (void)AERegisterReceiver(FourCharCode("MACS"), [weak](const AEDesc &event, AEDesc &) -> OSErr {
        Event recorded;
        recorded.eventClass = code(attribute(event, keyEventClassAttr));
        recorded.eventID = code(attribute(event, keyEventIDAttr));
        AEDescList list;
        if (AEGetParamDesc(&event, keyDirectObject, typeAEList, &list) == noErr) {
            recorded.hasDirectObject = true;
            long count = 0;
            (void)AECountItems(&list, &count);
            // Apple event lists count from 1.
            for (long i = 1; i <= count; ++i) {
                AEKeyword keyword = 0;
                AEDesc item;
                // An item that can't be had as a file URL is left out, so urls can be shorter than
                // the list.
                if (AEGetNthDesc(&list, i, typeFileURL, &keyword, &item) != noErr)
                    continue;
                QByteArray url(static_cast<qsizetype>(AEGetDescDataSize(&item)), '\0');
                (void)AEGetDescData(&item, url.data(), url.size());
                recorded.urls << QString::fromUtf8(url);
                (void)AEDisposeDesc(&item);
            }
            (void)AEDisposeDesc(&list);
        }
        if (const auto state = weak.lock()) {
            std::lock_guard lock(state->lock);
            state->events.append(recorded);
        }
        return noErr;
    });
}

FinderRecorder::~FinderRecorder()
{
    (void)AEUnregisterReceiver(FourCharCode("MACS"));
}

QList<FinderRecorder::Event> FinderRecorder::events() const
{
    std::lock_guard lock(mState->lock);
    return mState->events;
}

bool FinderRecorder::waitForEvents(int count) const
{
    const QDeadlineTimer deadline(5000);
    while (events().size() < count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

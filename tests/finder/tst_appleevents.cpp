// Apple events: the event manager's descriptors, coercions and delivery, and
// the Finder events module with the application's handler of the answers,
// against a Finder of the test's own.
#include "AEManager.h"
#include "App.h"
#include "AppleEvent.h"
#include "FinderAppleEvents.h"
#include "FolderTypes.h"
#include "MainWindow.h"
#include "ProcessManager.h"
#include "TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>

#include <cstring>
#include <functional>
#include <mutex>

namespace {

// The test's Finder registers under this signature, and events made for "MACS" reach it.
constexpr OSType kFinder = FourCharCode("MACS");

// The bytes are copied, so the result stays valid after the source is gone.
QByteArray bytesOf(const void *data, std::size_t size)
{
    return {static_cast<const char *>(data), static_cast<qsizetype>(size)};
}

// Gives the value as it lies in memory, in the machine's own byte order, which is how descriptors
// hold numbers here. An int16 of -43 is D5 FF on a little-endian machine.
template<typename T>
QByteArray bytesOf(T value)
{
    return bytesOf(&value, sizeof value);
}

// What the test's Finder was sent.
struct Received
{
    // Plain copies taken while the event is being handled, so the test can still read them after
    // the event is gone.
    QString eventClass;
    QString eventID;
    bool hasDirectObject = false;
    QList<QByteArray> items; // paths of the direct object's file references
    AESendMode sendMode = 0;
    long timeout = 0;
};

// A Finder of the test's own, registered as 'MACS': it records every event,
// may hold each one until the test lets it go, and answers as told.
class TestFinder
{
public:
    // Fills in the answer; runs on the receiver's thread.
    std::function<OSErr(const AppleEvent &event, AEDesc &reply)> answer;
    // While set, every event waits for release().
    bool holding = false;

    // The receiver decodes the event, records it, waits at the gate if told to and then answers.
    // It runs on another thread, so answer and holding have to be set before the first event is
    // sent.
    TestFinder()
    {
        (void)AERegisterReceiver(kFinder, [this](const AEDesc &event, AEDesc &reply) {
            const AppleEvent received = AppleEvent::fromDesc(event);
            Received r;
            r.eventClass = received.eventClass();
            r.eventID = received.eventID();
            DescType type = 0;
            Size size = 0;
            // Asked separately because an empty list and a missing parameter both leave items
            // empty.
            r.hasDirectObject = AESizeOfParam(&event, keyDirectObject, &type, &size) == noErr;
            for (const FolderItem &item : received.descListParam(QStringLiteral("----")).folderItems())
                r.items.append(item.nativePath());
            // An attribute that is missing leaves its zero in place.
            std::int32_t mode = 0, ticks = 0;
            (void)AEGetAttributePtr(&event, FourCharCode("smod"), typeSInt32, nullptr, &mode, sizeof mode, nullptr);
            (void)AEGetAttributePtr(&event, keyTimeoutAttr, typeSInt32, nullptr, &ticks, sizeof ticks, nullptr);
            r.sendMode = mode;
            r.timeout = ticks;
            {
                // The lock covers just the append. Holding it through the wait below would block
                // received() until the event was let go.
                std::lock_guard guard(mLock);
                mReceived.append(r);
            }
            // The event is already recorded at this point, so a test can look at it while the
            // answer is held back.
            if (holding)
                mGate.acquire();
            // Without an answer function the reply is left as it came and the event counts as
            // handled.
            return answer ? answer(received, reply) : noErr;
        });
    }
    ~TestFinder()
    {
        // Handlers still waiting at the gate are let through before the receiver is removed, so
        // that a test which ends early leaves none blocked. The semaphore starts at zero and a
        // hundred is far more than a test here sends.
        mGate.release(100);
        (void)AEUnregisterReceiver(kFinder);
    }
    // The registered function keeps a pointer to this object, so a copy would not be the one
    // receiving events.
    TestFinder(const TestFinder &) = delete;
    TestFinder &operator=(const TestFinder &) = delete;

    void release() { mGate.release(); }

    // Returns a copy made under the lock, because the receiver's thread may append at any moment.
    [[nodiscard]] QList<Received> received() const
    {
        std::lock_guard guard(mLock);
        return mReceived;
    }

private:
    mutable std::mutex mLock;
    QList<Received> mReceived;
    QSemaphore mGate;
};

// Puts an error number (as the type given) and text into an answer.
std::function<OSErr(const AppleEvent &, AEDesc &)> answering(DescType numberType, QByteArray number,
                                                              DescType textType = 0, QByteArray text = {})
{
    // The captures are copies, since the function runs later on another thread, when the arguments
    // are gone. A text type of zero means that no text is put in.
    return [=](const AppleEvent &, AEDesc &reply) {
        (void)AEPutParamPtr(&reply, keyErrorNumber, numberType, number.constData(), number.size());
        if (textType != 0)
            (void)AEPutParamPtr(&reply, keyErrorString, textType, text.constData(), text.size());
        return noErr;
    };
}

// Sends 'test'/'echo' to the test's Finder and waits for its answer, so
// that the test can read the reply's parameters.
AppleEvent answeredEvent()
{
    std::optional<AppleEvent> event = AppleEvent::create(QStringLiteral("test"), QStringLiteral("echo"),
                                                         QStringLiteral("MACS"));
    event->setTimeout(5);
    // QFAIL returns without a value and cannot be used in a function that returns an event, so a
    // missing answer ends the run. The caller must have a TestFinder alive at this point.
    if (!event->send())
        qFatal("the test's Finder did not answer");
    return *event;
}

} // namespace

// Tests the event manager first and then the Finder module on top of it, with a TestFinder playing
// the receiving application. Events travel to it on another thread, and queued answers come back
// through the Qt event loop, so tests of queued events wait with QTRY_COMPARE. Declaring a
// TestFinder registers the receiver and leaving its scope removes it; tests for a missing Finder
// simply declare none. One App and one main window serve the whole run, so init() resets the state
// they share before each test and data row.
class TstAppleEvents : public QObject
{
    Q_OBJECT

    std::unique_ptr<App> mApp;
    // How often the application asked to come to the front since init().
    int mFrontRequests = 0;

    // Calls the application's own event methods directly, so the active state does not depend on
    // what the window system does.
    void setActive(bool active)
    {
        if (active)
            mApp->Event_Activate();
        else
            mApp->Event_Deactivate();
    }

private Q_SLOTS:
    void initTestCase()
    {
        FolderTypes::_Initialize();
        // Both last for the whole run, which is why init() has to clear what a test leaves in
        // them.
        mApp = std::make_unique<App>();
        (void)MainWindow::instance();
    }

    void init()
    {
        // The application is brought forward by counting, not by a window.
        mFrontRequests = 0;
        // The handler takes the place of really switching processes, so requests can be counted
        // without a visible window.
        ProcessManager::setFrontProcessHandler([this] { ++mFrontRequests; });
        // This flag is global and outlives a test; a leftover true would make the next answer ask
        // for the front.
        FinderAppleEvents::gAppWasFront = false;
        setActive(false);
        MainWindow::instance().resultsList()->removeAllRows();
    }

    // ---- the event manager ------------------------------------------

    void descriptorSizes_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("data");
        // The expected size is simply the number of bytes stored: 2 for shor, 4 for long, 8 for
        // comp.
        QTest::newRow("shor") << QByteArray("shor") << bytesOf(std::int16_t(-43));
        QTest::newRow("long") << QByteArray("long") << bytesOf(std::int32_t(-5000));
        QTest::newRow("comp") << QByteArray("comp") << bytesOf(std::int64_t(1) << 40);
        // The literal is split because "e" is also a hex digit and would be read as part of the
        // escape before it.
        QTest::newRow("utf8") << QByteArray("utf8") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e");
        // A parameter with no bytes is still present: its type is found and its size is zero.
        QTest::newRow("empty text") << QByteArray("utf8") << QByteArray();
        QTest::newRow("furl") << QByteArray("furl") << QByteArray("file:///tmp/a%20b");
    }

    void descriptorSizes()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, data);
        OSType code = 0;
        QVERIFY(AEFourCharFromText(type.toStdString(), code));
        AERecord record;
        // The true asks for a record, whose items are found by keyword, and not for a plain list.
        QCOMPARE(AECreateList(nullptr, 0, true, &record), noErr);
        QCOMPARE(AEPutParamPtr(&record, FourCharCode("data"), code, data.constData(), data.size()), noErr);
        DescType stored = 0;
        // Starts at -1 so that a size of zero must have been written by the call.
        Size size = -1;
        QCOMPARE(AESizeOfParam(&record, FourCharCode("data"), &stored, &size), noErr);
        QCOMPARE(QByteArray::fromStdString(AEFourCharText(stored)), type);
        QCOMPARE(size, Size(data.size()));
        QCOMPARE(AESizeOfParam(&record, FourCharCode("none"), &stored, &size), errAEDescNotFound);
        // A descriptor that holds a single value has no parameters. That is a different error from
        // a record that lacks the key.
        AEDesc scalar;
        QCOMPARE(AECreateDesc(code, data.constData(), data.size(), &scalar), noErr);
        QCOMPARE(AESizeOfParam(&scalar, FourCharCode("data"), &stored, &size), errAEWrongDataType);
    }

    // Numbers convert among themselves while they fit, and text converts between encodings.
    // Numbers and text do not convert into each other, so even "12" is refused as a long.
    void coercions_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray utf8Text("Fehler \xc3\xbc");
        QTest::newRow("long to long") << QByteArray("long") << bytesOf(std::int32_t(-5000)) << QByteArray("long")
                                      << 0 << bytesOf(std::int32_t(-5000));
        QTest::newRow("shor to long") << QByteArray("shor") << bytesOf(std::int16_t(-43)) << QByteArray("long") << 0
                                      << bytesOf(std::int32_t(-43));
        QTest::newRow("comp to long") << QByteArray("comp") << bytesOf(std::int64_t(-120)) << QByteArray("long")
                                      << 0 << bytesOf(std::int32_t(-120));
        // 2^40 is above 2147483647, the largest 32-bit value. The conversion fails and does not
        // cut the number down; 70000 fails as a shor in the same way, the limit there being 32767.
        QTest::newRow("comp too large for long")
            << QByteArray("comp") << bytesOf(std::int64_t(1) << 40) << QByteArray("long") << int(errAECoercionFail)
            << QByteArray();
        QTest::newRow("long to shor, too large")
            << QByteArray("long") << bytesOf(std::int32_t(70000)) << QByteArray("shor") << int(errAECoercionFail)
            << QByteArray();
        QTest::newRow("text to long") << QByteArray("utf8") << QByteArray("12") << QByteArray("long")
                                      << int(errAECoercionFail) << QByteArray();
        QTest::newRow("long to text") << QByteArray("long") << bytesOf(std::int32_t(1)) << QByteArray("utf8")
                                      << int(errAECoercionFail) << QByteArray();
        QTest::newRow("utf8 to utf8") << QByteArray("utf8") << utf8Text << QByteArray("utf8") << 0 << utf8Text;
        // The single byte FC becomes the two bytes C3 BC, so the result is one byte longer than
        // what was stored.
        QTest::newRow("Latin-1 to utf8") << QByteArray("TEXT") << QByteArray("Fehler \xfc") << QByteArray("utf8")
                                         << 0 << utf8Text;
        const QString text = QString::fromUtf8(utf8Text);
        // The size is given in bytes, two for each UTF-16 unit.
        QTest::newRow("utxt to utf8") << QByteArray("utxt")
                                      << bytesOf(text.utf16(), static_cast<std::size_t>(text.size()) * 2)
                                      << QByteArray("utf8") << 0 << utf8Text;
        // Three bytes cannot be a whole number of two-byte units.
        QTest::newRow("odd utxt") << QByteArray("utxt") << QByteArray("abc") << QByteArray("utf8")
                                  << int(errAECoercionFail) << QByteArray();
        // The wildcard asks for no conversion: the bytes come back as stored, along with their own
        // type.
        QTest::newRow("any type") << QByteArray("shor") << bytesOf(std::int16_t(7)) << QByteArray("****") << 0
                                  << bytesOf(std::int16_t(7));
    }

    void coercions()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, to);
        QFETCH(int, error);
        QFETCH(QByteArray, expected);
        OSType fromCode = 0, toCode = 0;
        QVERIFY(AEFourCharFromText(from.toStdString(), fromCode));
        QVERIFY(AEFourCharFromText(to.toStdString(), toCode));
        AERecord record;
        QCOMPARE(AECreateList(nullptr, 0, true, &record), noErr);
        QCOMPARE(AEPutParamPtr(&record, keyErrorNumber, fromCode, data.constData(), data.size()), noErr);

        // Larger than the longest expected result, so the first read gets the whole value.
        char buffer[64] = {};
        DescType actualType = 0;
        Size actualSize = -1;
        const OSErr err = AEGetParamPtr(&record, keyErrorNumber, toCode, &actualType, buffer, sizeof buffer, &actualSize);
        QCOMPARE(int(err), error);
        if (error != 0)
            return;
        // The type reported is that of the bytes delivered, which for a wildcard is the stored
        // one.
        QCOMPARE(actualType, toCode == typeWildCard ? fromCode : toCode);
        QCOMPARE(QByteArray(buffer, actualSize), expected);
        // A smaller buffer gets the first bytes; the size is still the whole.
        char small[2] = {'x', 'x'};
        QCOMPARE(AEGetParamPtr(&record, keyErrorNumber, toCode, nullptr, small, 1, &actualSize), noErr);
        QCOMPARE(actualSize, Size(expected.size()));
        // The second byte lies past the size that was passed and has to keep its marker.
        QCOMPARE(small[1], 'x');
        if (!expected.isEmpty())
            QCOMPARE(small[0], expected[0]);
    }

    void sendErrors_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withReply");
        QTest::addColumn<int>("error");
        QTest::newRow("no such application") << QByteArray("NONE") << int(kAEWaitReply) << true << int(procNotFound);
        // The mode says that interaction is allowed but not what to do about the reply, and that
        // choice is required.
        QTest::newRow("no reply mode") << QByteArray("MACS") << int(kAECanInteract) << true
                                       << int(errAEUnknownSendMode);
        QTest::newRow("unknown mode bits") << QByteArray("MACS") << int(kAEQueueReply | 0x4000) << true
                                           << int(errAEUnknownSendMode);
        // A caller who waits has to supply a place for the answer.
        QTest::newRow("waiting without a reply record") << QByteArray("MACS") << int(kAEWaitReply) << false
                                                        << int(paramErr);
    }

    void sendErrors()
    {
        QFETCH(QByteArray, signature);
        QFETCH(int, mode);
        QFETCH(bool, withReply);
        QFETCH(int, error);
        TestFinder finder;
        std::optional<AppleEvent> event = AppleEvent::create("test", "none", QString::fromLatin1(signature));
        QVERIFY(event);
        AEDesc reply;
        QCOMPARE(int(AESend(event->eventPtr(), withReply ? &reply : nullptr, mode, kAENormalPriority, 60, nullptr,
                            nullptr)),
                 error);
        // Delivery happens on another thread, so an event sent by mistake would need a moment to
        // show up.
        QTest::qWait(20);
        QVERIFY(finder.received().isEmpty());
    }

    void waitedAnswerTimesOut()
    {
        TestFinder finder;
        // The Finder gets the event but does not answer, which forces the timeout. It has to be
        // set before sending.
        finder.holding = true;
        std::optional<AppleEvent> event = AppleEvent::create("test", "slow", "MACS");
        AEDesc reply;
        // The timeout is 6 ticks of a sixtieth of a second each, a tenth of a second.
        QCOMPARE(AESend(event->eventPtr(), &reply, kAEWaitReply, kAENormalPriority, 6, nullptr, nullptr),
                 errAETimeout);
        // After a timeout the reply is still a null descriptor, with nothing half filled in.
        QCOMPARE(reply.descriptorType, typeNull);
        finder.release();
    }

    // A queued answer comes in later through the event loop as 'aevt'/'ansr'
    // with the error the handler gave, and the event's return ID.
    void queuedAnswerArrivesThroughTheEventLoop()
    {
        TestFinder finder;
        // The handler puts nothing into the reply and just returns an error; the number found
        // below was made from that return value.
        finder.answer = [](const AppleEvent &, AEDesc &) { return OSErr(-5000); };
        // The installed handler refers to this local list, so it has to be removed again before
        // the function ends.
        QList<AEDesc> incoming;
        (void)AEInstallEventHandler(kCoreEventClass, kAEAnswer, [&](const AEDesc &event, AEDesc &) {
            incoming.append(event);
            return noErr;
        });
        std::optional<AppleEvent> event = AppleEvent::create("core", "delo", "MACS");
        QCOMPARE(AESend(event->eventPtr(), nullptr, kAEQueueReply, kAENormalPriority, 0, nullptr, nullptr), noErr);
        // Even if the Finder has already answered, nothing can arrive until the event loop runs,
        // which happens inside QTRY_COMPARE.
        QVERIFY(incoming.isEmpty());
        QTRY_COMPARE(incoming.size(), 1);
        (void)AERemoveEventHandler(kCoreEventClass, kAEAnswer);

        std::int32_t number = 0;
        QCOMPARE(AEGetParamPtr(&incoming[0], keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr),
                 noErr);
        QCOMPARE(number, -5000);
        // The two start out different, so that two failed reads could not pass for a match.
        std::int16_t sent = 0, answered = 1;
        (void)AEGetAttributePtr(event->eventPtr(), keyReturnIDAttr, typeSInt16, nullptr, &sent, sizeof sent, nullptr);
        (void)AEGetAttributePtr(&incoming[0], keyReturnIDAttr, typeSInt16, nullptr, &answered, sizeof answered,
                                nullptr);
        QCOMPARE(answered, sent);
    }

    // Class, ID and signature must each have exactly four characters, each of which fits one byte.
    // The last row has four characters, but the euro sign is not in Latin-1.
    void eventCreation_data()
    {
        QTest::addColumn<QString>("eventClass");
        QTest::addColumn<QString>("eventID");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("made");
        QTest::newRow("four characters each") << "core" << "delo" << "MACS" << true;
        QTest::newRow("short class") << "cor" << "delo" << "MACS" << false;
        QTest::newRow("long ID") << "core" << "delete" << "MACS" << false;
        QTest::newRow("no signature") << "core" << "delo" << "" << false;
        QTest::newRow("beyond Latin-1") << "core" << "del\u20ac" << "MACS" << false;
    }

    void eventCreation()
    {
        QFETCH(QString, eventClass);
        QFETCH(QString, eventID);
        QFETCH(QString, signature);
        QFETCH(bool, made);
        const std::optional<AppleEvent> event = AppleEvent::create(eventClass, eventID, signature);
        QCOMPARE(event.has_value(), made);
        if (made) {
            QCOMPARE(event->eventClass(), eventClass);
            QCOMPARE(event->eventID(), eventID);
            // Until the event is sent, its reply is a null descriptor.
            QCOMPARE(event->replyPtr()->descriptorType, typeNull);
        }
    }

    // ---- the Finder events module -----------------------------------

    void getReplyRawData_data()
    {
        // An empty storedType means that the reply carries no error number at all. The typeAfter
        // column is what the type argument holds after the call.
        QTest::addColumn<QByteArray>("storedType");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("typeAfter");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("long as long") << QByteArray("long") << bytesOf(std::int32_t(-43)) << "long" << true
                                      << "long" << bytesOf(std::int32_t(-43));
        QTest::newRow("missing") << QByteArray() << QByteArray() << "long" << false << "long" << QByteArray();
        // The text is there but does not convert to a long. The result is empty and the type stays
        // as requested, just as when the parameter is missing.
        QTest::newRow("unconvertible") << QByteArray("utf8") << QByteArray("-43") << "long" << false << "long"
                                       << QByteArray();
        // The buffer is sized for the stored type: two bytes of the four.
        QTest::newRow("shor as long, buffer smaller")
            << QByteArray("shor") << bytesOf(std::int16_t(-43)) << "long" << true << "long"
            << bytesOf(std::int32_t(-43)).left(2);
        // Two bytes are stored but three are needed as UTF-8 (66 C3 BC), so the last character is
        // cut in half.
        QTest::newRow("Latin-1 text as utf8, buffer smaller")
            << QByteArray("TEXT") << QByteArray("f\xfc") << "utf8" << true << "utf8" << QByteArray("f\xc3");
        QTest::newRow("utf8 text as utf8") << QByteArray("utf8") << QByteArray("f\xc3\xbc") << "utf8" << true
                                           << "utf8" << QByteArray("f\xc3\xbc");
    }

    void getReplyRawData()
    {
        QFETCH(QByteArray, storedType);
        QFETCH(QByteArray, stored);
        QFETCH(QString, requested);
        QFETCH(bool, found);
        QFETCH(QString, typeAfter);
        QFETCH(QByteArray, bytes);
        TestFinder finder;
        if (!storedType.isEmpty()) {
            OSType code = 0;
            QVERIFY(AEFourCharFromText(storedType.toStdString(), code));
            // Set before the event is sent; in the row without a type the Finder leaves the reply
            // empty.
            finder.answer = answering(code, stored);
        }
        const AppleEvent event = answeredEvent();

        // Both start with values that no row expects, so the checks show that the call sets them.
        std::int64_t size = -1;
        QString type = QStringLiteral("x");
        // The flag chooses where to look: true for the reply, false for the event that was sent. A
        // parameter that is not found gives an empty type and a size of zero.
        FinderAppleEvents::getSizeAndTypeOfParam(event, QStringLiteral("errn"), true, size, type);
        QCOMPARE(type, QString::fromLatin1(storedType));
        QCOMPARE(size, std::int64_t(stored.size()));
        // The event record itself has no such parameter.
        FinderAppleEvents::getSizeAndTypeOfParam(event, QStringLiteral("errn"), false, size, type);
        QCOMPARE(type, QString());
        QCOMPARE(size, std::int64_t(0));

        // The type goes in as the one wanted and comes out as the one delivered, so it is set anew
        // after the calls above changed it.
        type = requested;
        const std::optional<QByteArray> data = FinderAppleEvents::getReplyRawData(event, QStringLiteral("errn"), type);
        QCOMPARE(data.has_value(), found);
        QCOMPARE(type, typeAfter);
        if (found)
            QCOMPARE(*data, bytes);
    }

    void moveToTrashWithAnEmptyListSendsNothing()
    {
        TestFinder finder;
        FinderAppleEvents::gAppWasFront = true;
        // The marker values show that an empty list returns before anything is reset: neither the
        // error nor gAppWasFront is touched.
        std::int64_t errNum = 77;
        QString errMsg = QStringLiteral("kept");
        QVERIFY(FinderAppleEvents::MoveToTrash({}, true, errNum, errMsg));
        QVERIFY(FinderAppleEvents::MoveToTrash({}, false, errNum, errMsg));
        QCOMPARE(errNum, std::int64_t(77));
        QCOMPARE(errMsg, QStringLiteral("kept"));
        QCOMPARE(FinderAppleEvents::gAppWasFront, true);
        // Gives an event sent by mistake time to arrive before the list is checked.
        QTest::qWait(20);
        QVERIFY(finder.received().isEmpty());
    }

    void moveToTrashWithAbsentEntriesSendsAnEmptyList()
    {
        TestFinder finder;
        std::int64_t errNum = 77;
        QString errMsg = QStringLiteral("old");
        // The list has two entries, so it does not count as empty and the event goes out, although
        // neither entry names a file. This call also clears the old error, unlike the one with an
        // empty list.
        QVERIFY(FinderAppleEvents::MoveToTrash({FolderItem(), FolderItem()}, true, errNum, errMsg));
        QCOMPARE(errNum, std::int64_t(0));
        QCOMPARE(errMsg, QString());
        QTRY_COMPARE(finder.received().size(), 1);
        const Received r = finder.received().constFirst();
        QCOMPARE(r.eventClass, QStringLiteral("core"));
        QCOMPARE(r.eventID, QStringLiteral("delo"));
        // The direct object is sent even though it has no items.
        QVERIFY(r.hasDirectObject);
        QVERIFY(r.items.isEmpty());
    }

    // The queued delete returns before the Finder has done anything; its
    // answer comes later, brings the application back if it was in front,
    // and refreshes the results list.
    void queuedMoveToTrashIsAnsweredLater()
    {
        TreeFixture tree({"a/", "b/", "gone/"});
        MainWindow &window = MainWindow::instance();
        window.addToList(FolderItem::fromPath(tree.path("a")), {});
        window.addToList(FolderItem::fromPath(tree.path("b")), {});
        QCOMPARE(window.resultsList()->listCount(), 2);

        TestFinder finder;
        finder.holding = true;
        // Plays the Finder's part by removing the folders it was sent. It runs on the receiver's
        // thread and touches the disk, not the window.
        finder.answer = [&](const AppleEvent &event, AEDesc &) {
            for (const FolderItem &item : event.descListParam(QStringLiteral("----")).folderItems())
                QDir().rmdir(QFile::decodeName(item.nativePath()));
            return noErr;
        };
        // Must come before MoveToTrash, which notes in gAppWasFront whether the application is
        // active at the time of sending.
        setActive(true);
        std::int64_t errNum = 5;
        QString errMsg = QStringLiteral("old");
        const QList<FolderItem> items{FolderItem::fromPath(tree.path("a")), FolderItem(),
                                      FolderItem::fromPath(tree.path("gone"))};
        QDir().rmdir(QFile::decodeName(tree.path("gone"))); // existence is not tested
        QVERIFY(FinderAppleEvents::MoveToTrash(items, true, errNum, errMsg));
        QCOMPARE(errNum, std::int64_t(0));
        QCOMPARE(errMsg, QString());
        QCOMPARE(FinderAppleEvents::gAppWasFront, true);
        QTRY_COMPARE(finder.received().size(), 1);
        const Received r = finder.received().constFirst();
        // The absent entry is dropped, but the folder that no longer exists is still sent.
        QCOMPARE(r.items, (QList<QByteArray>{tree.path("a"), tree.path("gone")}));
        QCOMPARE(r.sendMode, AESendMode(0x272));
        QCOMPARE(r.timeout, 0L);

        // The Finder still works: nothing has changed yet.
        QTest::qWait(20);
        QVERIFY(QFileInfo::exists(QFile::decodeName(tree.path("a"))));
        QCOMPARE(window.resultsList()->listCount(), 2);

        setActive(false); // the Finder came to the front meanwhile
        finder.release();
        // Waiting runs the event loop, which delivers the answer. The refresh drops the row for
        // "a", whose folder is gone, and keeps "b".
        QTRY_COMPARE(window.resultsList()->listCount(), 1);
        QCOMPARE(window.resultsList()->cell(0, 0), QStringLiteral("b"));
        // One request, because the application was in front when it sent the event and was not
        // when the answer came.
        QCOMPARE(mFrontRequests, 1);
    }

    void synchronousMoveToTrash_data()
    {
        QTest::addColumn<QByteArray>("numberType");
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("errNum");
        QTest::addColumn<QString>("errMsg");
        // The literal is split because the letter "a" would be taken as another hex digit of the
        // escape before it.
        const QByteArray text("Zugriff verweigert: \xe2\x80\x9c" "a\xe2\x80\x9d");
        QTest::newRow("error answer") << QByteArray("long") << bytesOf(std::int32_t(-5000)) << text << false
                                      << qint64(-5000) << QString::fromUtf8(text);
        // The number is stored in two bytes and still arrives as -43, so it is converted on
        // reading.
        QTest::newRow("short error number") << QByteArray("shor") << bytesOf(std::int16_t(-43)) << text << false
                                            << qint64(-43) << QString::fromUtf8(text);
        QTest::newRow("error without text") << QByteArray("long") << bytesOf(std::int32_t(-120)) << QByteArray()
                                            << false << qint64(-120) << QString();
        // Zero means success, so the message stays empty although the answer contains a text. An
        // answer without a number is treated the same way.
        QTest::newRow("zero: the text is not read") << QByteArray("long") << bytesOf(std::int32_t(0)) << text << true
                                                    << qint64(0) << QString();
        QTest::newRow("no error number") << QByteArray() << QByteArray() << text << true << qint64(0) << QString();
    }

    void synchronousMoveToTrash()
    {
        QFETCH(QByteArray, numberType);
        QFETCH(QByteArray, number);
        QFETCH(QByteArray, text);
        QFETCH(bool, result);
        QFETCH(qint64, errNum);
        QFETCH(QString, errMsg);
        TreeFixture tree({"a/"});
        TestFinder finder;
        finder.answer = [&](const AppleEvent &, AEDesc &reply) {
            OSType code = 0;
            // An empty type is not a valid code, so the row without an error number puts none into
            // the reply.
            if (AEFourCharFromText(numberType.toStdString(), code))
                (void)AEPutParamPtr(&reply, keyErrorNumber, code, number.constData(), number.size());
            if (!text.isEmpty())
                (void)AEPutParamPtr(&reply, keyErrorString, typeUTF8Text, text.constData(), text.size());
            return noErr;
        };
        // Neither value is expected by a row, which shows that the call replaces both.
        std::int64_t gotNum = 99;
        QString gotMsg = QStringLiteral("old");
        QCOMPARE(FinderAppleEvents::MoveToTrash({FolderItem::fromPath(tree.path("a"))}, false, gotNum, gotMsg), result);
        QCOMPARE(gotNum, errNum);
        QCOMPARE(gotMsg, errMsg);
        // The call waited for its answer, so the event is already recorded. The mask leaves out
        // the mode bits that have nothing to do with the reply.
        QCOMPARE(finder.received().constFirst().sendMode & kAEReplyModeMask, kAEWaitReply);
        QCOMPARE(finder.received().constFirst().timeout, 3 * kAETicksPerSecond);
    }

    void moveToTrashWithoutAFinderFails()
    {
        TreeFixture tree({"a/"});
        std::int64_t errNum = 99;
        QString errMsg = QStringLiteral("old");
        // No TestFinder exists here, so sending fails. The error number is still 0, since it is
        // taken from an answer; the return value alone reports this failure.
        QVERIFY(!FinderAppleEvents::MoveToTrash({FolderItem::fromPath(tree.path("a"))}, true, errNum, errMsg));
        QCOMPARE(errNum, std::int64_t(0));
        QCOMPARE(errMsg, QString());
        QVERIFY(!FinderAppleEvents::MoveToTrash({FolderItem::fromPath(tree.path("a"))}, false, errNum, errMsg));
        QCOMPARE(errNum, std::int64_t(0));
    }

    void sendItemAE_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("sent");
        // Unlike MoveToTrash, this call leaves out items that do not exist. An empty name in the
        // table stands for an absent FolderItem.
        QTest::newRow("gone and absent items left out") << QStringList{"a", "gone", "", "b"} << QStringList{"a", "b"};
        QTest::newRow("none exists: an empty list") << QStringList{"gone", ""} << QStringList{};
    }

    void sendItemAE()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, sent);
        TreeFixture tree({"a/", "b"});
        QList<FolderItem> items;
        for (const QString &name : present)
            items.append(name.isEmpty() ? FolderItem() : FolderItem::fromPath(tree.path(name.toUtf8())));
        TestFinder finder;
        QVERIFY(FinderAppleEvents::sendItemAE("misc", "mvis", "MACS", items));
        // Compared without waiting, because the event has been received by the time the call
        // returns.
        QCOMPARE(finder.received().size(), 1);
        const Received r = finder.received().constFirst();
        QCOMPARE(r.eventClass + r.eventID, QStringLiteral("miscmvis"));
        QVERIFY(r.hasDirectObject);
        QList<QByteArray> expected;
        for (const QString &name : sent)
            expected.append(tree.path(name.toUtf8()));
        QCOMPARE(r.items, expected);
        QCOMPARE(r.timeout, kAETicksPerSecond);
        // The ID has three characters, so no event can be made; the count below stays at 1.
        QVERIFY(!FinderAppleEvents::sendItemAE("misc", "mvi", "MACS", items));
        QCOMPARE(finder.received().size(), 1);
    }

    void bringFinderToFront()
    {
        // Asked before the test's Finder is registered, so there is nobody to receive the event.
        QVERIFY(!FinderAppleEvents::BringFinderToFront());
        TestFinder finder;
        QVERIFY(FinderAppleEvents::BringFinderToFront());
        const Received r = finder.received().constFirst();
        QCOMPARE(r.eventClass + r.eventID, QStringLiteral("miscactv"));
        QVERIFY(!r.hasDirectObject);
        QCOMPARE(r.timeout, kAETicksPerSecond);
    }

    // The application comes forward only if it was in front when it sent the event and is not
    // active now. The other three combinations must leave the user's current application alone.
    void processReply_data()
    {
        QTest::addColumn<bool>("wasFront");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("frontRequests");
        QTest::newRow("was front, now behind") << true << false << 1;
        QTest::newRow("was front, still active") << true << true << 0;
        QTest::newRow("was behind, now behind") << false << false << 0;
        QTest::newRow("was behind, now active") << false << true << 0;
    }

    void processReply()
    {
        QFETCH(bool, wasFront);
        QFETCH(bool, active);
        QFETCH(int, frontRequests);
        FinderAppleEvents::gAppWasFront = wasFront;
        setActive(active);
        // This event is never sent; it serves as an answer that has no parameters.
        const std::optional<AppleEvent> answer = AppleEvent::create("aevt", "ansr", "MACS");
        FinderAppleEvents::ProcessReply(*answer);
        QCOMPARE(mFrontRequests, frontRequests);
        // Handling an answer reads the flag but does not clear it.
        QCOMPARE(FinderAppleEvents::gAppWasFront, wasFront);
    }

    // Only an answer is processed, and the handler never claims an event.
    void handleAppleEvent_data()
    {
        QTest::addColumn<QString>("eventClass");
        QTest::addColumn<QString>("eventID");
        QTest::addColumn<bool>("processed");
        QTest::newRow("answer") << "aevt" << "ansr" << true;
        QTest::newRow("other ID") << "aevt" << "oapp" << false;
        QTest::newRow("other class") << "core" << "ansr" << false;
        QTest::newRow("case matters") << "AEVT" << "ANSR" << false;
    }

    void handleAppleEvent()
    {
        QFETCH(QString, eventClass);
        QFETCH(QString, eventID);
        QFETCH(bool, processed);
        TreeFixture tree({"gone/"});
        MainWindow &window = MainWindow::instance();
        window.addToList(FolderItem::fromPath(tree.path("gone")), {});
        // The folder is removed after its row was added, so a refresh would drop the row. The row
        // count therefore tells whether the event was processed.
        QDir().rmdir(QFile::decodeName(tree.path("gone")));
        // As init() left the application inactive, a processed answer has to ask for the front
        // exactly once.
        FinderAppleEvents::gAppWasFront = true;

        std::optional<AppleEvent> event = AppleEvent::create(eventClass, eventID, "MACS");
        // The result is false for an answer as well, so it cannot show whether anything was done;
        // the two checks below do that.
        QVERIFY(!mApp->Event_HandleAppleEvent(*event, eventClass, eventID));
        QCOMPARE(window.resultsList()->listCount(), processed ? 0 : 1);
        QCOMPARE(mFrontRequests, processed ? 1 : 0);
    }
};

// The tests need a main window and a running event loop, so this uses the full application object
// and not the GUI-less one.
QTEST_MAIN(TstAppleEvents)
#include "tst_appleevents.moc"

#pragma once

#include "CFStandIn.h"

#include <QTest>

// Each test must leave as many Core Foundation objects alive as it found:
// call start() in init() and check() in cleanup(). A retain too many on any
// object shows up here as an object that never goes away.
class LiveObjects
{
public:
    void start() { mBefore = CFStandInLiveObjectCount(); }
    void check() const { QCOMPARE(CFStandInLiveObjectCount(), mBefore); }

private:
    CFIndex mBefore = 0;
};

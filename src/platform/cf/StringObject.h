#pragma once

#include "Runtime.h"

#include <QString>

// A string object: its text in UTF-16, as QString holds it.
struct CFOpaqueString : cfstandin::Object
{
    CFOpaqueString(QString value, bool isMutable, CFIndex maxLength, bool isConstant = false);

    QString text;
    bool mutableString;
    CFIndex capacity; // 0: no limit
};

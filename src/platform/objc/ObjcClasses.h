#pragma once

#include "ObjcRuntime.h"

// The files that define the runtime's classes. Each registers its classes
// once, when the runtime first needs them.
void objc_registerFoundationClasses(Class root);
void objc_registerAppKitClasses(Class root);

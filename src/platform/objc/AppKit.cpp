// NSWindow. Window tabbing does not exist on Linux, so the class has no
// "setAllowsAutomaticWindowTabbing:" and callers that ask first do nothing.
#include "ObjcClasses.h"
#include "ObjcRuntime.h"

void objc_registerAppKitClasses(Class root)
{
    objc_defineClass("NSWindow", root);
}

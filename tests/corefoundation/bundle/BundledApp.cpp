// A program that lives inside a bundle: prints its main bundle's identifier
// and the executable's file name, for the main-bundle test.

#include "CFBundle.h"
#include "CFURL.h"

#include <cstdio>

int main()
{
    using CoreFoundation::CFBundle;
    const std::shared_ptr<CFBundle> application = CFBundle::Application();
    const std::shared_ptr<CoreFoundation::CFURL> executable = application->ExecutableFile();
    std::printf("%s\n%s\n%d\n", application->Identifier().toUtf8().constData(),
                executable ? executable->Path(false).toUtf8().constData() : "",
                application.get() == CFBundle::Application().get());
    return 0;
}

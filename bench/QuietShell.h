#pragma once

// A silent stand-in for the application shell, for benchmarks that run the download engine in
// their own process: no log, no message box, no folders. The application's own accessor takes
// its place wherever it is linked (these are weak).

#include "app/products/QuietShellServices.h"

namespace ZpBench {

class QuietShell : public QuietShellServices {
public:
    VFoundation::SString Translate(const char* key) override { return key; }
};

} // namespace ZpBench

__attribute__((weak)) IShellServices& ShellServices()
{
    static ZpBench::QuietShell shell;
    return shell;
}
__attribute__((weak)) void SetShellServices(IShellServices*) {}

// One library life per process for the start-up and shut-down tests. Modes:
//   golden  - nested start, one object kept alive across shut-down, full statistics
//   quiet   - a VException made during the run, quiet shut-down with statistics
//   silent  - shut-down without statistics
// Everything the library prints goes to standard error; the exit code says whether the
// registry was as expected after start-up.

#include "foundation/core/VClass.h"
#include "foundation/core/VException.h"
#include "foundation/core/VFoundationLibrary.h"
#include "foundation/files/VFileInfo.h"
#include "foundation/text/VString.h"

#include <cstdio>
#include <cstring>

using namespace VFoundation;

namespace {

const char* const kExpectedClasses[] = {
    "VStopWatch",
    "VClass",
    "VObject",
    "VString",
    "VFile",
    "VAIFile",
    "VBitString",
    "VCriticalSection",
    "VData",
    "VDate",
    "VFileInfo",
    "VFloatVector",
    "VFloatVectorMapXY",
    "VGraph",
    "VGraphEdge",
    "VGraphNode",
    "VJob",
    "VJobServer",
    "VLock",
    "VLog",
    "VLogContext",
    "VLogFile",
    "VObjectArray_VObject",
    "VObjectArrayBase",
    "VRange",
    "VSemaphore",
    "VThread",
    "VTimeRange",
    "VValue",
    "VWindowFunction",
    "VException",
    "VFixedString_64",
};

bool RegistryComplete()
{
    bool complete = VClass::GetClassCount() >= 32;
    for (const char* name : kExpectedClasses) {
        if (!VClass::FindClass(name)) {
            std::fprintf(stdout, "missing class %s\n", name);
            complete = false;
        }
    }
    return complete;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "golden";
    InitializeLibrary(1);
    if (std::strcmp(mode, "golden") == 0) {
        InitializeLibrary(1); // nested: only counts
        if (!RegistryComplete())
            return 3;
        VObjectRef<VFileInfo> kept(new VFileInfo());
        VString::EmptyString();
        UninitializeLibrary(kDestroyRegistry, kPrintStatistics, kFullReport); // nested: returns at once
        std::fprintf(stderr, "--- outer shut-down ---\n");
        UninitializeLibrary(kDestroyRegistry, kPrintStatistics, kFullReport);
        // The last instance of an orphaned class frees its descriptor.
        kept.Reset();
        return 0;
    }
    if (std::strcmp(mode, "quiet") == 0) {
        try {
            throw VException(5, nullptr, "made on purpose", -1);
        } catch (const VException&) {
        }
        UninitializeLibrary(kDestroyRegistry, kPrintStatistics, kQuietReport);
        return 0;
    }
    UninitializeLibrary(kDestroyRegistry, kNoStatistics, kFullReport);
    return 0;
}

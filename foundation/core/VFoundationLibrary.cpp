/*
 * Starts and stops the library around a nesting count and prints the class registry's instance
 * counts. The outermost start turns logging on, probes the processor and calls the getters in
 * kFrameworkClasses. The stop that brings the count back to 0 runs ShutDown, which writes its
 * reports before the log and the registry go. Each start therefore needs its own stop, including a
 * start that found the library already running.
 */
#include "foundation/core/VFoundationLibrary.h"

#include "foundation/core/VClass.h"
#include "foundation/core/VException.h"
#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/files/VDiskInfo.h"
#include "foundation/files/VFile.h"
#include "foundation/files/VFileInfo.h"
#include "foundation/jobs/VJob.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/logging/VLog.h"
#include "foundation/serialization/VAIFile.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/text/VFixedString.h"
#include "foundation/text/VString.h"
#include "foundation/threads/VCriticalSection.h"
#include "foundation/threads/VLock.h"
#include "foundation/threads/VSemaphore.h"
#include "foundation/threads/VStopWatch.h"
#include "foundation/threads/VThread.h"
#include "foundation/values/VBitString.h"
#include "foundation/values/VData.h"
#include "foundation/values/VDate.h"
#include "foundation/values/VFloatVector.h"
#include "foundation/values/VGraph.h"
#include "foundation/values/VRange.h"
#include "foundation/values/VValue.h"
#include "foundation/values/VWindowFunction.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace VFoundation {

namespace {

// Starts not yet ended. The atomic step and the test use one value, so two threads cannot both see
// themselves as the first start.
std::atomic<int> g_nesting{0};
// Set once the class table has been walked, cleared at the end of a stop; while it is set, a start
// does no work.
std::atomic<bool> g_initialised{false};

struct FrameworkClass {
    const char* label; // only the text of the failure message
    // Called for its effect: a getter such as VObject's obtains the descriptor on first use and
    // returns the stored one afterwards. The "VObjectTree" entry, which names VObject's getter
    // again, thus adds no class.
    VClassGetter getter;
};

// The framework's own classes, in the order they are registered.
const FrameworkClass kFrameworkClasses[] = {
    {"VStopWatch", &VStopWatch::GetStaticClass},
    {"VClass", &VClass::GetStaticClass},
    {"VObject", &VObject::GetStaticClass},
    {"VString", &VString::GetStaticClass},
    {"VFile", &VFile::GetStaticClass},
    {"VAIFile", &VAIFile::GetStaticClass},
    {"VBitString", &VBitString::GetStaticClass},
    {"VCriticalSection", &VCriticalSection::GetStaticClass},
    {"VData", &VData::GetStaticClass},
    {"VDate", &VDate::GetStaticClass},
    {"VFileInfo", &VFileInfo::GetStaticClass},
    {"VFloatVector", &VFloatVector::GetStaticClass},
    {"VFloatVectorMapXY", &VFloatVectorMapXY::GetStaticClass},
    {"VGraph", &VGraph::GetStaticClass},
    {"VGraphEdge", &VGraphEdge::GetStaticClass},
    {"VGraphNode", &VGraphNode::GetStaticClass},
    {"VJob", &VJob::GetStaticClass},
    {"VJobServer", &VJobServer::GetStaticClass},
    {"VLock", &VLock::GetStaticClass},
    {"VLog", &VLog::GetStaticClass},
    {"VLog::VLogContext", &VLog::VLogContext::GetStaticClass},
    {"VLogFile", &VLogFile::GetStaticClass},
    {"VObjectArray", &VObjectArrayTmpl<VObject>::GetStaticClass},
    {"VObjectTree", &VObject::GetStaticClass},
    {"VRange", &VRange::GetStaticClass},
    {"VSemaphore", &VSemaphore::GetStaticClass},
    {"VStopWatch", &VStopWatch::GetStaticClass},
    {"VThread", &VThread::GetStaticClass},
    {"VTimeRange", &VTimeRange::GetStaticClass},
    {"VValue", &VValue::GetStaticClass},
    {"VWindowFunction", &VWindowFunction::GetStaticClass},
    {"VException", &VException::GetStaticClass},
    {"FixedString", &VFixedString<64>::GetStaticClass},
};

// Holds the registry lock for a block; no lock before the registry exists.
class RegistryLock {
public:
    RegistryLock() : m_lock(VClass::GetRegistryLock())
    {
        if (m_lock)
            m_lock->Enter();
    }
    ~RegistryLock()
    {
        if (m_lock)
            m_lock->Leave();
    }
    // A copy would leave the lock a second time.
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    // Kept from the constructor, so the destructor leaves the very lock that was entered, or none
    // if there was none then.
    VCriticalSection* m_lock;
};

// Each run of dashes is a column's width plus a space on both sides: 5 for %03d, 34 for %32s, 8
// for the six-wide numbers. Change it together with the row format.
const char kBorder[] =
    "+-----+----------------------------------+--------+--------+--------+--------+--------+--------+\n";

void ShutDown(bool destroyRegistry, bool printStatistics, bool quiet)
{
    ClearMainBundle();
    ClearApplicationIdentifier();
    ReleaseDiskInfoNotifier();
    // Must come before the statistics, or instances that are freed here would be listed as still
    // living.
    VClass::ReleaseSharedInstances();
    if (printStatistics)
        PrintClassStatistics(kOnlyLivingClasses, kTableForm);
    if (VException::ExceptionOccurred())
        LogPrintf("EXCEPTION OCCURRED!\n");
    // Comes after the statistics and the exception notice, which are both written through
    // LogPrintf.
    DeleteCurrentLog();
    StopLogging();
    if (destroyRegistry) {
        VClass::DestroyRegistry();
        if (!quiet)
            LogPrintf("class registry destroyed\n");
        // The root descriptor goes after the registry, since other classes name VObject as their
        // parent.
        VObject::DestroyStaticClass();
    }
}

} // namespace

void InitializeLibrary(int)
{
    // fetch_add returns the old value: the first start sees 0 and goes on, a nested one sees 1 or
    // more and returns with the count already raised for its own stop.
    if (g_nesting.fetch_add(1) > 0 || g_initialised.load())
        return;
    StartLogging();
    ProbeProcessorFeatures();
    for (const FrameworkClass& framework : kFrameworkClasses) {
        // A class without a descriptor is only reported; the loop goes on and the start still
        // completes. The message goes to stderr, not through the log.
        if (!framework.getter())
            std::fprintf(stderr, "%s failed to startup\n", framework.label);
    }
    g_initialised.store(true);
}

void UninitializeLibrary(bool destroyRegistry, bool printStatistics, bool quiet)
{
    // fetch_sub also returns the old value. With two starts open, the first stop gets 2 - 1 = 1
    // and returns; the second gets 1 - 1 = 0 and shuts down.
    if (g_nesting.fetch_sub(1) - 1 > 0)
        return;
    try {
        ShutDown(destroyRegistry, printStatistics, quiet);
    } catch (const VException& exception) {
        // Throws a copy typed as VException, so a derived exception leaves as the base type with
        // its code, texts and line kept.
        throw VException(exception);
    } catch (...) {
        throw VException(0, nullptr, "Unknown exception", -1);
    }
    // Lets a later start do the full work again.
    g_initialised.store(false);
    SetCurrentLog(nullptr);
}

void PrintClassStatistics(bool onlyLiving, bool listForm)
{
    // An empty registry prints nothing, not even the heading.
    if (VClass::GetClassCount() == 0)
        return;
    RegistryLock lock;
    // Sorting changes which class an index stands for, so sorting, counting and the walk below
    // share one hold of the lock.
    VClass::SortRegistry();
    const int count = VClass::GetClassCount();
    if (listForm) {
        LogSeparator();
        LogPrintf("  Num , Classname                        , Create , Exist  , MaxSim , Size   , SubCr  , SubCls  \n");
    } else {
        LogPrintf("\n");
        LogPrintf("%zu classes\n", static_cast<size_t>(count));
        LogPrintf("\n");
        LogPrintf("%s", kBorder);
        LogPrintf("| Num | Classname                        | Create | Exist  | MaxSim | Size   | SubCr  | SubCls |\n");
        LogPrintf("%s", kBorder);
    }
    int totalCreated = 0, totalExisting = 0;
    std::vector<VClass*> derived;
    for (int i = 0; i < count; ++i) {
        VClass* cls = VClass::GetClassAt(i);
        if (!cls)
            continue;
        // Added before the filter below, so the totals cover the unlisted classes too and can
        // exceed the sum of the printed rows.
        totalCreated += cls->GetCreatedCount();
        totalExisting += cls->GetExistingCount();
        if (onlyLiving && cls->GetExistingCount() <= 0)
            continue;
        VClass::GetDerivedClasses(cls, derived);
        int subCreated = 0;
        for (VClass* sub : derived)
            subCreated += sub->GetCreatedCount();
        const int subClasses = static_cast<int>(derived.size());
        const long size = static_cast<long>(cls->GetInstanceSize());
        // The number is the position in the sorted registry, counted from 0; classes that were
        // filtered out leave gaps.
        if (listForm)
            LogPrintf("  %03zu , %32s , %6d , %6d , %6d , %6li , %6d , %6d  \n", static_cast<size_t>(i), cls->GetName(),
                      cls->GetCreatedCount(), cls->GetExistingCount(), cls->GetMaxSimultaneous(), size, subCreated,
                      subClasses);
        else
            LogPrintf("| %03d | %32s | %6d | %6d | %6d | %6li | %6d | %6d |\n", i, cls->GetName(),
                      cls->GetCreatedCount(), cls->GetExistingCount(), cls->GetMaxSimultaneous(), size, subCreated,
                      subClasses);
    }
    // The comma-separated form has no totals line.
    if (!listForm) {
        LogPrintf("%s", kBorder);
        LogPrintf("Total created: %6d  existing: %6d  size: VObject: %3li\n", totalCreated, totalExisting,
                  static_cast<long>(sizeof(VObject)));
    }
}

} // namespace VFoundation

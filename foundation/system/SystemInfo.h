#pragma once

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

#include <cstdint>
#include <vector>

namespace VFoundation {

// Small queries of the machine and the operating system, and the host report that puts them
// together for the top of the application log. Everything answers empty text or 0 when the
// system does not tell.

bool IsBigEndianHost();
VString GetHostName();
VString GetUserName();
uint64_t GetPhysicalMemorySize();
double GetCPUSpeedMHz();
int GetProcessorCount();
VString GetProcessorName();
// Short form "Linux"; the detailed form adds the distribution and the kernel version.
VString GetOSName(bool detailed = false);

// The operating-system version is the running kernel's release ("6.1.0-18-amd64" gives
// 6, 1 and 0); it is read anew by every query.
std::vector<SString> GetOSVersionComponents();
// Splits a version text at every "." and keeps the non-empty pieces in order.
std::vector<SString> SplitVersionComponents(const SString& version);
// Leading decimal digits of a version piece, 0 when there are none.
int VersionComponentValue(const std::vector<SString>& pieces, size_t index);
int GetOSMajorVersion();
int GetOSMinorVersion();
int GetOSBuildVersion();

// Processor feature flags, read once at library start; all false before.
struct ProcessorFeatures {
    bool fpu = false;
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool hyperThreading = false;
};
void ProbeProcessorFeatures();
const ProcessorFeatures& GetProcessorFeatures();

// The "Physical Memory:" line of the host report for a size in bytes.
SString FormatPhysicalMemoryLine(uint64_t bytes);

// Host, user, home, byte order, memory, processor and system, one line each; the detailed
// form adds the processor features and the third version component.
void GetHostReport(SString& out, bool detailed = false);

} // namespace VFoundation

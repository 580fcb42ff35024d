/*
 * Answers questions about the host from libc calls, /proc, /sys and os-release, and joins the
 * answers into one text report. The small file readers at the top turn a missing file or key into
 * empty text, which the queries above them pass on as empty text or 0. Apart from the processor
 * features, nothing is cached: each query goes back to the system. The features live in one shared
 * global that the probe fills and the detailed report reads, so the probe has to run before a
 * detailed report can show them.
 */
#include "foundation/system/SystemInfo.h"

#include "foundation/files/VFileSystem.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace VFoundation {

namespace {

// Replaced as a whole by ProbeProcessorFeatures through a plain assignment, so the probe belongs
// before other threads start reading. GetProcessorFeatures hands out a reference to it, and a
// later probe changes what its holders see.
ProcessorFeatures g_features;

std::string ReadFirstLine(const char* path)
{
    // When the file can't be opened, getline stores nothing and the result stays empty, which
    // callers take as "not available".
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The value of the first "name : value" line of /proc/cpuinfo with that name.
std::string CpuInfoValue(const char* name)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    const std::string wanted(name);
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        // The kernel pads names with tabs before the colon: "cpu MHz\t\t: 3600.000" gives the key
        // "cpu MHz\t\t", which matches only once the tabs are gone.
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
            key.pop_back();
        if (key != wanted)
            continue;
        // Only the first colon splits the line, so a value may hold colons itself. A colon at the
        // very end gives an empty value, since substr accepts a start equal to the length.
        std::string value = line.substr(colon + 1);
        const auto start = value.find_first_not_of(" \t");
        return start == std::string::npos ? std::string() : value.substr(start);
    }
    return {};
}

// Number of distinct cores (package and core id pairs); 0 when the topology is not readable.
int PhysicalCoreCount()
{
    // Counts configured processors, including those that are offline. An answer of -1 makes the
    // loop run zero times and the result 0.
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // A core id is unique only within its package, hence the pairs. Hardware threads of one core
    // insert the same pair: one package with 4 cores and 2 threads each makes 8 inserts but 4
    // entries.
    std::set<std::pair<std::string, std::string>> cores;
    for (long cpu = 0; cpu < configured; ++cpu) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const std::string package = ReadFirstLine((base + "physical_package_id").c_str());
        const std::string core = ReadFirstLine((base + "core_id").c_str());
        if (!package.empty() && !core.empty())
            cores.emplace(package, core);
    }
    return static_cast<int>(cores.size());
}

// The first file that opens decides: the second path is tried only when the first can't be opened,
// not when the name is absent from it.
std::string OsReleaseValue(const char* name)
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (!in)
            continue;
        // The "=" belongs to the prefix so that a search for "VERSION" does not stop at a
        // "VERSION_ID=" line.
        const std::string prefix = std::string(name) + "=";
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            std::string value = line.substr(prefix.size());
            // Strips one matching pair of quotes. The length test keeps a lone quote character
            // from counting as both the opening and the closing one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        return {};
    }
    return {};
}

// Appends directly instead of through FormatString, so a long value is not cut at that function's
// 4096 characters. Labels bring their own padding.
void AppendLine(SString& out, const char* label, const SString& value)
{
    out += label;
    out += value;
    out += "\n";
}

const char* YesNo(bool flag) { return flag ? "Yes" : "No"; }

} // namespace

bool IsBigEndianHost() { return std::endian::native == std::endian::big; }

VString GetHostName()
{
    struct utsname names {};
    if (uname(&names) != 0)
        return VString();
    return VString(names.nodename);
}

// Looks up the effective user, not the one who logged in. The strings of `entry` point into
// `buffer`, so they are usable only while it lives.
VString GetUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit; 16384 bytes are used then.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and reports that only through a null
    // `found`, so both are tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return VString();
    return VString(found->pw_name);
}

uint64_t GetPhysicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened before the multiplication, which could overflow where long has 32
    // bits: 4194304 pages of 4096 bytes make 17179869184.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

double GetCPUSpeedMHz()
{
    // The nominal (maximum) frequency where the kernel offers it, in kHz.
    const std::string maxKHz = ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    if (!maxKHz.empty()) {
        SString text(maxKHz);
        double value = 0;
        // The file holds kHz, so 3600000 becomes 3600 MHz. Text that is no positive number falls
        // through to /proc/cpuinfo.
        if (text.TryToDouble(value) && value > 0)
            return value * 1e-3;
    }
    SString mhz(CpuInfoValue("cpu MHz"));
    double value = 0;
    return mhz.TryToDouble(value) ? value : 0.0;
}

int GetProcessorCount()
{
    // The processors this process may run on, as nproc counts them.
    cpu_set_t set;
    // The set has a fixed size, and the kernel refuses the call when its own mask is larger; the
    // count of online processors answers then. A process confined to 2 of 8 processors gets 2.
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 0;
}

VString GetProcessorName() { return VString(SString(CpuInfoValue("model name"))); }

std::vector<SString> SplitVersionComponents(const SString& version)
{
    std::vector<SString> pieces;
    std::string piece;
    for (char c : version.Str()) {
        if (c == '.') {
            // Skipping empty pieces means "6..1" gives "6" and "1", so an index counts the pieces
            // kept, not the dots.
            if (!piece.empty())
                pieces.emplace_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.emplace_back(piece);
    return pieces;
}

// A missing piece counts as 0, so "6.1" has build 0. Reading stops at the first other character:
// "0-18-amd64" gives 0.
int VersionComponentValue(const std::vector<SString>& pieces, size_t index)
{
    if (index >= pieces.size())
        return 0;
    int value = 0;
    for (char c : pieces[index].Str()) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // The limit is 214748363: ten times that plus 9 is 2147483639, which still fits an int.
        // "2147483648" stops after nine digits and gives 214748364.
        if (value > (INT32_MAX - 9) / 10)
            break; // a silly long run of digits stops rather than overflows
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<SString> GetOSVersionComponents()
{
    struct utsname names {};
    if (uname(&names) != 0)
        return {};
    return SplitVersionComponents(SString(names.release));
}

int GetOSMajorVersion() { return VersionComponentValue(GetOSVersionComponents(), 0); }
int GetOSMinorVersion() { return VersionComponentValue(GetOSVersionComponents(), 1); }
int GetOSBuildVersion() { return VersionComponentValue(GetOSVersionComponents(), 2); }

VString GetOSName(bool detailed)
{
    if (!detailed)
        return VString("Linux");
    // Split once, so that all three numbers come from the same reading.
    const auto pieces = GetOSVersionComponents();
    const int major = VersionComponentValue(pieces, 0);
    const int minor = VersionComponentValue(pieces, 1);
    const int build = VersionComponentValue(pieces, 2);
    const std::string distribution = OsReleaseValue("PRETTY_NAME");
    if (distribution.empty())
        return VString(FormatString("Linux unknown (%d.%d.%d)", major, minor, build));
    return VString(FormatString("Linux %s (%d.%d.%d)", distribution.c_str(), major, minor, build));
}

void ProbeProcessorFeatures()
{
    // Built in a local and stored at the end, so a repeated probe also resets flags that are no
    // longer listed.
    ProcessorFeatures features;
    std::istringstream flags(CpuInfoValue("flags"));
    std::string flag;
    // Whole words are compared, so "sse4_1" does not set `sse`.
    while (flags >> flag) {
        if (flag == "fpu")
            features.fpu = true;
        else if (flag == "mmx")
            features.mmx = true;
        else if (flag == "sse")
            features.sse = true;
        else if (flag == "sse2")
            features.sse2 = true;
        else if (flag == "pni") // the kernel's name for SSE3
            features.sse3 = true;
        else if (flag == "ssse3")
            features.ssse3 = true;
    }
    const long logical = sysconf(_SC_NPROCESSORS_CONF);
    // More logical processors than cores means that cores are shared: 8 against 4 gives true, 4
    // against 4 gives false.
    features.hyperThreading = (logical > 0 ? logical : 0) != PhysicalCoreCount();
    g_features = features;
}

const ProcessorFeatures& GetProcessorFeatures() { return g_features; }

// Rounds up to whole units, so 16500000000 bytes (about 15.37 GiB) print as "16.000 GB". The
// limits are strict: exactly 1073741824 bytes still print as "1024.000 MB".
SString FormatPhysicalMemoryLine(uint64_t bytes)
{
    constexpr double kGiB = 1073741824.0, kMiB = 1048576.0, kKiB = 1024.0, kTiBIn64K = 16777216.0;
    // The shift counts blocks of 64 KiB, and 16777216 of them make 1 TiB. One block more gives
    // "2.000 TB" after rounding up.
    if ((bytes >> 16) > 16777216ull)
        return FormatString("Physical Memory:    %05.3lf TB\n",
                            std::ceil(static_cast<double>(bytes >> 16) / kTiBIn64K));
    if (bytes > 1073741824ull)
        return FormatString("Physical Memory:    %05.3lf GB\n", std::ceil(static_cast<double>(bytes) / kGiB));
    if (bytes > 1048576ull)
        return FormatString("Physical Memory:    %05.3lf MB\n", std::ceil(static_cast<double>(bytes) / kMiB));
    if (bytes > 1024ull)
        return FormatString("Physical Memory:    %05.3lf kB\n", std::ceil(static_cast<double>(bytes) / kKiB));
    // At most 1024 is left here, so the cast to int loses nothing.
    return FormatString("Physical Memory:    %d B\n", static_cast<int>(bytes));
}

// Replaces whatever `out` held. The feature lines show the last probe's result; the report does
// not probe by itself.
void GetHostReport(SString& out, bool detailed)
{
    out.Clear();
    out += "\nDetecting host architecture:\n";
    AppendLine(out, "HostName:           ", GetHostName());
    AppendLine(out, "UserName:           ", GetUserName());
    AppendLine(out, "UserHome:           ", GetHomeDirectory());
    out += FormatString("Byte order:         %s-endian\n", IsBigEndianHost() ? "Big" : "Little");
    out += FormatPhysicalMemoryLine(GetPhysicalMemorySize());
    // Pads with zeros to eight characters: 800 MHz prints as "0800.000".
    out += FormatString("CPU speed:          %08.3f MHz\n", GetCPUSpeedMHz());
    out += FormatString("Number of CPUs:     %i\n", GetProcessorCount());
    out += FormatString("Processor name:     %s\n", GetProcessorName().c_str());
    if (detailed) {
        const ProcessorFeatures& f = g_features;
        out += FormatString(" FPU:             %s\n", YesNo(f.fpu));
        out += FormatString(" MMX:             %s\n", YesNo(f.mmx));
        out += FormatString(" SSE:             %s\n", YesNo(f.sse));
        out += FormatString(" SSE2:            %s\n", YesNo(f.sse2));
        out += FormatString(" SSE3:            %s\n", YesNo(f.sse3));
        out += FormatString(" SSE3_Supp:       %s\n", YesNo(f.ssse3));
        out += FormatString(" Hyperthreading:  %s\n", YesNo(f.hyperThreading));
    }
    out += FormatString("Operating system:   %s\n", GetOSName(false).c_str());
    const auto pieces = GetOSVersionComponents();
    out += FormatString("OS major version:   %i\n", VersionComponentValue(pieces, 0));
    out += FormatString("   minor version:   %i\n", VersionComponentValue(pieces, 1));
    if (detailed)
        out += FormatString("           build:   %i\n", VersionComponentValue(pieces, 2));
    out += "\n";
}

} // namespace VFoundation

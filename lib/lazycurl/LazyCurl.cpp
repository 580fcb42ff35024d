/*
 * Fills a table of libcurl function pointers, either from a library opened at run time or from the
 * functions linked into the program, and hands it out only after the version check and the global
 * set-up have passed. One mutex per loader covers the single attempt and its failure text, while
 * an atomic pointer lets later calls take the finished table without locking. A failed attempt is
 * final: its reason is kept and the table stays unpublished. At the end, the program-wide loader
 * is created on first use, and its library name can be changed only before that.
 */
#include "lib/lazycurl/LazyCurl.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

namespace LazyCurl {

// Headers older than the library the programs ask for would lack the options they set.
static_assert(LIBCURL_VERSION_NUM >= kOldestVersion, "libcurl's headers are older than the oldest libcurl supported");

namespace {

// Each member of the table and the libcurl function it holds.
#define ZP_LAZY_CURL_FUNCTIONS(X)                                                                                      \
    X(GlobalInit, curl_global_init)                                                                                    \
    X(VersionInfo, curl_version_info)                                                                                  \
    X(EasyInit, curl_easy_init)                                                                                        \
    X(EasyCleanup, curl_easy_cleanup)                                                                                  \
    X(EasySetOption, curl_easy_setopt)                                                                                 \
    X(EasyGetInfo, curl_easy_getinfo)                                                                                  \
    X(EasyPerform, curl_easy_perform)                                                                                  \
    X(EasyHeader, curl_easy_header)                                                                                    \
    X(MultiInit, curl_multi_init)                                                                                      \
    X(MultiCleanup, curl_multi_cleanup)                                                                                \
    X(MultiAddHandle, curl_multi_add_handle)                                                                           \
    X(MultiRemoveHandle, curl_multi_remove_handle)                                                                     \
    X(MultiPerform, curl_multi_perform)                                                                                \
    X(MultiPoll, curl_multi_poll)                                                                                      \
    X(MultiWakeup, curl_multi_wakeup)                                                                                  \
    X(MultiInfoRead, curl_multi_info_read)                                                                             \
    X(ShareInit, curl_share_init)                                                                                      \
    X(ShareCleanup, curl_share_cleanup)                                                                                \
    X(ShareSetOption, curl_share_setopt)                                                                               \
    X(SlistAppend, curl_slist_append)                                                                                  \
    X(SlistFreeAll, curl_slist_free_all)

// Unpacks libcurl's packed version number, one byte per part: 0x075500 gives 0x07, 0x55 and 0x00,
// so "7.85.0".
std::string VersionText(unsigned number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u", (number >> 16) & 0xff, (number >> 8) & 0xff, number & 0xff);
    return text;
}

} // namespace

Loader::Loader(std::string libraryName) : m_libraryName(std::move(libraryName)) {}

// A loaded library stays: its functions may be called until the process ends.
Loader::~Loader() = default;

const Library* Loader::Load()
{
    if (const Library* loaded = IfLoaded())
        return loaded;
    // Held through the whole attempt, so threads that arrive meanwhile wait here and then find its
    // outcome in the second look at the table.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Library* loaded = IfLoaded())
        return loaded;
    if (m_tried)
        return nullptr;
    // Set before the attempt, so that a failure at any step below also counts and is not tried
    // again.
    m_tried = true;
    // The order matters: the version check calls through the table that Resolve fills. Each step
    // records its own reason before it returns false.
    if (!Open() || !Resolve() || !CheckVersion())
        return nullptr;
    // Once, before any thread can have a handle: libcurl's global set-up is not thread-safe.
    const CURLcode initialised = m_library.GlobalInit(CURL_GLOBAL_ALL);
    if (initialised != CURLE_OK) {
        Fail(m_libraryName + " could not initialise itself (libcurl error " +
             std::to_string(static_cast<int>(initialised)) + ")");
        return nullptr;
    }
    // Published last, with release order: a thread that sees the pointer through the acquire load
    // in IfLoaded also sees the filled table and the finished set-up.
    m_loaded.store(&m_library, std::memory_order_release);
    return &m_library;
}

std::string Loader::Failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

// Expects m_mutex to be held, as it is throughout Load. Closing the library leaves the pointers
// already in m_library dangling, which is why callers must return without publishing the table.
void Loader::Fail(const std::string& reason)
{
    m_failure = reason;
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

#ifdef ZP_LIBCURL_LINKED

// Nothing is opened here, so m_handle stays null and Fail has nothing to close.
bool Loader::Open() { return true; }

bool Loader::Resolve()
{
#define ZP_LAZY_CURL_LINKED(member, function) m_library.member = &::function;
    ZP_LAZY_CURL_FUNCTIONS(ZP_LAZY_CURL_LINKED)
#undef ZP_LAZY_CURL_LINKED
    return true;
}

#else

bool Loader::Open()
{
    // RTLD_NOW makes unresolved symbols fail here, with a reason, instead of at a later call;
    // RTLD_LOCAL keeps libcurl's names from resolving symbols of libraries loaded afterwards.
    m_handle = dlopen(m_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle)
        return true;
    const char* reason = dlerror();
    Fail(m_libraryName + " could not be loaded: " + (reason ? reason : "not found"));
    return false;
}

bool Loader::Resolve()
{
#define ZP_LAZY_CURL_RESOLVE(member, function)                                                                         \
    m_library.member = reinterpret_cast<decltype(m_library.member)>(dlsym(m_handle, #function));                       \
    if (!m_library.member) {                                                                                           \
        Fail(m_libraryName + " has no " #function ": libcurl " + kOldestVersionText + " or newer is needed");          \
        return false;                                                                                                  \
    }
    // The version first: a library too old to have the rest says so.
    ZP_LAZY_CURL_RESOLVE(VersionInfo, curl_version_info)
    if (!CheckVersion())
        return false;
    // Looks up VersionInfo a second time, harmlessly, and stops at the first function that is
    // missing.
    ZP_LAZY_CURL_FUNCTIONS(ZP_LAZY_CURL_RESOLVE)
#undef ZP_LAZY_CURL_RESOLVE
    return true;
}

#endif

bool Loader::CheckVersion()
{
    // Needs only VersionInfo in the table. Packed numbers compare in version order: 7.84.0 is
    // 0x075400, below 0x075500, and is refused. A null answer is refused too, as an unknown
    // version.
    const curl_version_info_data* version = m_library.VersionInfo(CURLVERSION_NOW);
    if (version && version->version_num >= kOldestVersion)
        return true;
    Fail("libcurl " + (version ? VersionText(version->version_num) : std::string("of unknown version")) + " (" +
         m_libraryName + ") is older than " + kOldestVersionText + ", the oldest this program works with");
    return false;
}

namespace {

// Guards the name and the creation of the loader, which takes its own copy of the name.
std::mutex g_programLibraryMutex;
std::string g_programLibraryName = "libcurl.so.4";
std::atomic<Loader*> g_programLibrary{nullptr};

} // namespace

Loader& ProgramLibrary()
{
    if (Loader* library = g_programLibrary.load(std::memory_order_acquire))
        return *library;
    std::lock_guard<std::mutex> lock(g_programLibraryMutex);
    // Looked at again under the lock, since another thread may have created the loader in between;
    // relaxed order is enough because the mutex already orders the two.
    if (!g_programLibrary.load(std::memory_order_relaxed)) {
        // Never destroyed: transfers may still run while other objects are destroyed at exit.
        g_programLibrary.store(new Loader(g_programLibraryName), std::memory_order_release);
    }
    return *g_programLibrary.load(std::memory_order_relaxed);
}

bool UseProgramLibrary(std::string name)
{
    std::lock_guard<std::mutex> lock(g_programLibraryMutex);
    // Any call of ProgramLibrary fixes the name, even one through IfLoaded or LoadFailure that
    // loads nothing, so the name has to be set before those as well.
    if (g_programLibrary.load(std::memory_order_relaxed))
        return false;
    g_programLibraryName = std::move(name);
    return true;
}

} // namespace LazyCurl

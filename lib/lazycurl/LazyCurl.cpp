// Every libcurl function the programs use, defined here under libcurl's own name: each loads
// libcurl on first use and forwards to it. The variadic setters forward the one value their
// option takes, read with the type libcurl reads it with.

#define CURL_DISABLE_TYPECHECK // the type-checking macros would rename the definitions below
#include "lib/lazycurl/LazyCurl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

#define ZP_LAZY_CURL_FUNCTIONS(X)                                                                                      \
    X(curl_global_init)                                                                                                \
    X(curl_global_cleanup)                                                                                             \
    X(curl_easy_init)                                                                                                  \
    X(curl_easy_cleanup)                                                                                               \
    X(curl_easy_setopt)                                                                                                \
    X(curl_easy_getinfo)                                                                                               \
    X(curl_easy_perform)                                                                                               \
    X(curl_easy_pause)                                                                                                 \
    X(curl_multi_init)                                                                                                 \
    X(curl_multi_cleanup)                                                                                              \
    X(curl_multi_add_handle)                                                                                           \
    X(curl_multi_remove_handle)                                                                                        \
    X(curl_multi_perform)                                                                                              \
    X(curl_multi_poll)                                                                                                 \
    X(curl_multi_wakeup)                                                                                               \
    X(curl_multi_info_read)                                                                                            \
    X(curl_share_init)                                                                                                 \
    X(curl_share_cleanup)                                                                                              \
    X(curl_share_setopt)                                                                                               \
    X(curl_slist_append)                                                                                               \
    X(curl_slist_free_all)

struct CurlFunctions {
#define ZP_LAZY_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    ZP_LAZY_CURL_FUNCTIONS(ZP_LAZY_CURL_MEMBER)
#undef ZP_LAZY_CURL_MEMBER
};

[[noreturn]] void FailToLoad(const char* what)
{
    const char* reason = dlerror();
    std::fprintf(stderr, "%s: %s\n", what, reason ? reason : "not found");
    std::abort();
}

// Loads libcurl once, for whichever thread first needs it, and keeps the curl_global_init
// calls made before then.
class Loader {
public:
    const CurlFunctions& Functions()
    {
        if (const CurlFunctions* loaded = m_loaded.load(std::memory_order_acquire))
            return *loaded;
        return Load();
    }

    bool IsLoaded() const { return m_loaded.load(std::memory_order_acquire) != nullptr; }

    // Before the load a global initialisation is only counted; after it, it goes to libcurl.
    bool CountGlobalInitUnlessLoaded(long flags)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (IsLoaded())
            return false;
        ++m_pendingInits;
        m_pendingFlags |= flags;
        return true;
    }

    bool DropGlobalInitUnlessLoaded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (IsLoaded())
            return false;
        if (m_pendingInits > 0)
            --m_pendingInits;
        return true;
    }

private:
    const CurlFunctions& Load()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const CurlFunctions* loaded = m_loaded.load(std::memory_order_acquire))
            return *loaded;
        void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            FailToLoad(kLibraryName);
#define ZP_LAZY_CURL_RESOLVE(name)                                                                                     \
    m_functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                     \
    if (!m_functions.name)                                                                                             \
        FailToLoad(#name);
        ZP_LAZY_CURL_FUNCTIONS(ZP_LAZY_CURL_RESOLVE)
#undef ZP_LAZY_CURL_RESOLVE
        // Initialised here, once, before any thread can start a transfer: as a program would
        // have done at its start. The calls counted before then follow, so that each
        // curl_global_cleanup still has its curl_global_init.
        m_functions.curl_global_init(CURL_GLOBAL_ALL);
        for (long i = 0; i < m_pendingInits; ++i)
            m_functions.curl_global_init(m_pendingFlags);
        m_pendingInits = 0;
        m_loaded.store(&m_functions, std::memory_order_release);
        return m_functions;
    }

    std::mutex m_mutex;
    std::atomic<const CurlFunctions*> m_loaded{nullptr};
    CurlFunctions m_functions;
    long m_pendingInits = 0;
    long m_pendingFlags = 0;
};

// Never destroyed: libcurl may be called from other objects' destructors at exit.
Loader& TheLoader()
{
    static Loader* loader = new Loader();
    return *loader;
}

const CurlFunctions& Curl() { return TheLoader().Functions(); }

// The x86-64 and AArch64 calling conventions pass every function pointer alike, so one
// function pointer type carries any callback an option takes.
using AnyFunction = void (*)();

// libcurl's option numbers say the type of their value: long, object pointer, function
// pointer, curl_off_t or blob pointer, each range 10000 wide.
CURLcode ForwardEasyOption(CURL* handle, CURLoption option, va_list values)
{
    const auto set = Curl().curl_easy_setopt;
    const int kind = static_cast<int>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(values, long));
    if (kind < CURLOPTTYPE_FUNCTIONPOINT)
        return set(handle, option, va_arg(values, void*));
    if (kind < CURLOPTTYPE_OFF_T)
        return set(handle, option, va_arg(values, AnyFunction));
    if (kind < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(values, curl_off_t));
    return set(handle, option, va_arg(values, void*));
}

} // namespace

namespace LazyCurl {

bool IsLoaded() { return TheLoader().IsLoaded(); }

} // namespace LazyCurl

extern "C" {

CURLcode curl_global_init(long flags)
{
    if (TheLoader().CountGlobalInitUnlessLoaded(flags))
        return CURLE_OK;
    return Curl().curl_global_init(flags);
}

void curl_global_cleanup()
{
    if (!TheLoader().DropGlobalInitUnlessLoaded())
        Curl().curl_global_cleanup();
}

CURL* curl_easy_init() { return Curl().curl_easy_init(); }

void curl_easy_cleanup(CURL* handle) { Curl().curl_easy_cleanup(handle); }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    va_list values;
    va_start(values, option);
    const CURLcode result = ForwardEasyOption(handle, option, values);
    va_end(values);
    return result;
}

// Every CURLINFO takes a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    va_list values;
    va_start(values, info);
    void* answer = va_arg(values, void*);
    va_end(values);
    return Curl().curl_easy_getinfo(handle, info, answer);
}

CURLcode curl_easy_perform(CURL* handle) { return Curl().curl_easy_perform(handle); }

CURLcode curl_easy_pause(CURL* handle, int bitmask) { return Curl().curl_easy_pause(handle, bitmask); }

CURLM* curl_multi_init() { return Curl().curl_multi_init(); }

CURLMcode curl_multi_cleanup(CURLM* multi) { return Curl().curl_multi_cleanup(multi); }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) { return Curl().curl_multi_add_handle(multi, handle); }

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    return Curl().curl_multi_remove_handle(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) { return Curl().curl_multi_perform(multi, running); }

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready)
{
    return Curl().curl_multi_poll(multi, extra, count, timeoutMs, ready);
}

CURLMcode curl_multi_wakeup(CURLM* multi) { return Curl().curl_multi_wakeup(multi); }

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return Curl().curl_multi_info_read(multi, queued); }

CURLSH* curl_share_init() { return Curl().curl_share_init(); }

CURLSHcode curl_share_cleanup(CURLSH* share) { return Curl().curl_share_cleanup(share); }

// SHARE and UNSHARE take a curl_lock_data (an int once passed), the two lock callbacks a
// function, USERDATA a pointer.
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    va_list values;
    va_start(values, option);
    CURLSHcode result;
    const auto set = Curl().curl_share_setopt;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        result = set(share, option, va_arg(values, int));
    else if (option == CURLSHOPT_LOCKFUNC || option == CURLSHOPT_UNLOCKFUNC)
        result = set(share, option, va_arg(values, AnyFunction));
    else
        result = set(share, option, va_arg(values, void*));
    va_end(values);
    return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) { return Curl().curl_slist_append(list, text); }

void curl_slist_free_all(curl_slist* list) { Curl().curl_slist_free_all(list); }

} // extern "C"

#pragma once

// libcurl loaded at the first transfer, not at every start of a program: loaded at start, it and
// the TLS, Kerberos and LDAP libraries it brings (25 of them) cost the first window about a tenth
// more instructions and a fifth more page faults. Programs call libcurl through the table
// `LazyCurl::Load` gives, never under libcurl's own names: nothing here defines or links them.
// The first `Load` loads "libcurl.so.4", checks that it is 7.85.0 or newer (every transfer limits
// its protocols with CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR, which an older one
// refuses) and initialises it globally (CURL_GLOBAL_ALL), once, for whichever thread
// comes first; every later call returns the same table. A library that cannot be loaded, or is
// too old, is a reason (`LoadFailure`) that every transfer fails with; the program goes on.
//
// Built with ZP_LAZY_LIBCURL=OFF the program links libcurl as usual and the table holds the
// linked functions: the same code, to measure what the lazy load buys.

#include <curl/curl.h> // libcurl's types and constants

#include <atomic>
#include <mutex>
#include <string>

namespace LazyCurl {

// The libcurl functions the programs use.
struct Library {
    CURLcode (*GlobalInit)(long flags);
    curl_version_info_data* (*VersionInfo)(CURLversion age);
    CURL* (*EasyInit)();
    void (*EasyCleanup)(CURL* easy);
    CURLcode (*EasySetOption)(CURL* easy, CURLoption option, ...);
    CURLcode (*EasyGetInfo)(CURL* easy, CURLINFO info, ...);
    CURLcode (*EasyPerform)(CURL* easy);
    CURLHcode (*EasyHeader)(CURL* easy, const char* name, size_t index, unsigned int origin, int request,
                            curl_header** header);
    CURLM* (*MultiInit)();
    CURLMcode (*MultiCleanup)(CURLM* multi);
    CURLMcode (*MultiAddHandle)(CURLM* multi, CURL* easy);
    CURLMcode (*MultiRemoveHandle)(CURLM* multi, CURL* easy);
    CURLMcode (*MultiPerform)(CURLM* multi, int* running);
    CURLMcode (*MultiPoll)(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready);
    CURLMcode (*MultiWakeup)(CURLM* multi);
    CURLMsg* (*MultiInfoRead)(CURLM* multi, int* queued);
    CURLSH* (*ShareInit)();
    CURLSHcode (*ShareCleanup)(CURLSH* share);
    CURLSHcode (*ShareSetOption)(CURLSH* share, CURLSHoption option, ...);
    curl_slist* (*SlistAppend)(curl_slist* list, const char* text);
    void (*SlistFreeAll)(curl_slist* list);
};

// The oldest libcurl the programs work with; the build asks for the same (lib/lazycurl/CMakeLists.txt).
constexpr unsigned kOldestVersion = 0x075500; // 7.85.0
constexpr const char* kOldestVersionText = "7.85.0";

// One library, loaded at the first `Load`.
class Loader {
public:
    explicit Loader(std::string libraryName);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The table, libcurl loaded and initialised; null when it cannot be (see Failure). Only the
    // first call tries.
    const Library* Load();
    // The table when a `Load` has succeeded, else null; never loads.
    const Library* IfLoaded() const { return m_loaded.load(std::memory_order_acquire); }
    // Why the load failed; empty before a load and after one that succeeded.
    std::string Failure() const;

private:
    bool Open();
    bool Resolve();
    bool CheckVersion();
    void Fail(const std::string& reason);

    const std::string m_libraryName;
    mutable std::mutex m_mutex;
    std::atomic<const Library*> m_loaded{nullptr};
    bool m_tried = false;
    void* m_handle = nullptr;
    Library m_library{};
    std::string m_failure;
};

// The program's libcurl: "libcurl.so.4", or the library named by UseProgramLibrary before then.
Loader& ProgramLibrary();
// Names the library the program loads instead of "libcurl.so.4"; false once the program's
// library has been asked for. For tests, which name one that is missing.
bool UseProgramLibrary(std::string name);

inline const Library* Load() { return ProgramLibrary().Load(); }
inline const Library* IfLoaded() { return ProgramLibrary().IfLoaded(); }
inline std::string LoadFailure() { return ProgramLibrary().Failure(); }

} // namespace LazyCurl

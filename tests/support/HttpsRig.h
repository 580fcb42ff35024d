#pragma once

// The loopback HTTPS rig (tests/rig/https/rig.py): nginx on free ports (trusted HTTPS, plain HTTP,
// HTTPS with an untrusted certificate) and a small Python server for answers nginx will not give.
// One rig per test program, started on first use; it stops by itself when the program ends.

#include "tests/support/RigProcess.h"
#include <chrono>
#include <cstdint>
#include <ctime>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ZpTest {

// One line of a rig access log.
struct AccessEntry {
    int status = 0; // 0: the Python server never answered
    std::string method;
    std::string uri;        // the request URI as sent (path and query)
    std::string range;      // the Range header, "-" when absent
    std::string ifRange;    // the If-Range header, "-" when absent
    std::uint64_t sent = 0; // body bytes sent
    int port = 0;           // the server port that took the request
};

class HttpsRig {
public:
    // The program's rig, started on first call (under the test home). Throws std::runtime_error
    // when the rig cannot start.
    static HttpsRig& Get();

    // Starts a rig in the given folder (for programs without the test main, e.g. benchmarks).
    explicit HttpsRig(const std::filesystem::path& dir);
    ~HttpsRig() = default;
    HttpsRig(const HttpsRig&) = delete;
    HttpsRig& operator=(const HttpsRig&) = delete;

    const std::filesystem::path& Dir() const { return m_dir; }
    const std::filesystem::path& WwwDir() const { return m_www; }
    const std::filesystem::path& CaFile() const { return m_ca; }

    int HttpsPort() const { return m_httpsPort; }
    int HttpPort() const { return m_httpPort; }
    int UntrustedPort() const { return m_untrustedPort; }
    int PyHttpsPort() const { return m_pyHttpsPort; }
    int PyHttpPort() const { return m_pyHttpPort; }
    int SilentPort() const { return m_silentPort; }

    // URLs on 127.0.0.1; path has no leading slash, e.g. HttpsUrl("small.bin").
    std::string HttpsUrl(const std::string& path) const;     // nginx, trusted certificate
    std::string HttpUrl(const std::string& path) const;      // nginx, plain http
    std::string UntrustedUrl(const std::string& path) const; // nginx, certificate nobody trusts
    std::string PyHttpsUrl(const std::string& path) const;   // Python server over TLS
    std::string PyHttpUrl(const std::string& path) const;    // Python server, plain http
    std::string SilentUrl(const std::string& path) const;    // accepts TCP, never answers (not even TLS)

    // Puts a file in the served folder (written aside, then renamed into place). A non-zero mtime
    // becomes its modification time, hence the Last-Modified nginx announces.
    std::filesystem::path PutFile(const std::string& name, const std::string& bytes, std::time_t mtime = 0) const;

    // Access logs: nginx, and the Python server.
    std::vector<AccessEntry> AccessLog() const;
    std::vector<AccessEntry> PyAccessLog() const;
    // Entries of both logs whose URI path (without the query) equals uriPath, e.g. "/small.bin".
    std::vector<AccessEntry> RequestsFor(const std::string& uriPath) const;
    // Polls both logs until one entry for uriPath satisfies the predicate (servers write a line when the
    // request ends, which can be a moment after the client saw the last byte: on a busy machine,
    // seconds). The bound only keeps a broken test from hanging.
    bool WaitForRequest(const std::string& uriPath, const std::function<bool(const AccessEntry&)>& match,
                        std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

private:
    void ReadInfo();
    std::string Url(const char* scheme, int port, const std::string& path) const;

    std::filesystem::path m_dir, m_www, m_ca, m_accessLog, m_pyAccessLog;
    int m_httpsPort = 0, m_httpPort = 0, m_untrustedPort = 0;
    int m_pyHttpsPort = 0, m_pyHttpPort = 0, m_silentPort = 0;
    RigProcess m_process;
};

// Deterministic pseudo-random bytes, for test files.
std::string RandomBytes(std::size_t count, std::uint32_t seed);

// The strong ETag the rig's nginx gives a file: its modification time and length in hex, quoted.
std::string NginxETag(std::time_t mtime, std::size_t size);

} // namespace ZpTest

#include "tests/support/HttpsRig.h"

#include "tests/support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ZpTest {

namespace {

// Reads the rig's "READY <json path>" line, giving up after the time-out.
std::string ReadReadyLine(int fd, std::chrono::seconds timeout)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0)
            continue;
        char c;
        const ssize_t got = read(fd, &c, 1);
        if (got <= 0)
            break;  // the rig ended before it was ready
        if (c == '\n')
            return line;
        line += c;
    }
    throw std::runtime_error("HTTPS rig did not become ready (output: '" + line + "')");
}

std::vector<AccessEntry> ParseLog(const std::filesystem::path& path)
{
    static const std::regex lineForm(
        R"re(^(\d+) (\S+) "(.*)" range="(.*)" if_range="(.*)" sent=(\d+) port=(\d+)$)re");
    std::vector<AccessEntry> entries;
    std::ifstream in(path);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, lineForm))
            continue;
        AccessEntry e;
        e.status = std::stoi(m[1]);
        e.method = m[2];
        e.uri = m[3];
        e.range = m[4];
        e.ifRange = m[5];
        e.sent = std::stoull(m[6]);
        e.port = std::stoi(m[7]);
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace

HttpsRig& HttpsRig::Get()
{
    static HttpsRig rig(TestHome() / "https-rig");
    return rig;
}

HttpsRig::HttpsRig(const std::filesystem::path& dir) : m_dir(dir)
{
    std::filesystem::create_directories(m_dir);
    const std::string script = (SourceDir() / "tests" / "rig" / "https" / "rig.py").string();
    const std::string dirText = m_dir.string();

    int toRig[2], fromRig[2];
    if (pipe2(toRig, O_CLOEXEC) != 0)
        throw std::runtime_error("HTTPS rig: pipe failed");
    if (pipe2(fromRig, O_CLOEXEC) != 0) {
        close(toRig[0]);
        close(toRig[1]);
        throw std::runtime_error("HTTPS rig: pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toRig[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromRig[1], STDOUT_FILENO);
    const char* argv[] = {"python3", script.c_str(), dirText.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toRig[0]);
    close(fromRig[1]);
    if (rc != 0) {
        close(toRig[1]);
        close(fromRig[0]);
        throw std::runtime_error("HTTPS rig: cannot start python3");
    }
    m_pid = pid;
    m_lifeline = toRig[1];

    try {
        ReadReadyLine(fromRig[0], std::chrono::seconds(60));
        close(fromRig[0]);
        ReadInfo();
    } catch (...) {
        close(fromRig[0]);
        Stop();
        throw;
    }
}

void HttpsRig::ReadInfo()
{
    std::ifstream in(m_dir / "rig.json");
    const auto info = nlohmann::json::parse(in);
    m_www = info.at("www").get<std::string>();
    m_ca = info.at("ca").get<std::string>();
    m_accessLog = info.at("access_log").get<std::string>();
    m_pyAccessLog = info.at("py_access_log").get<std::string>();
    m_httpsPort = info.at("https_port").get<int>();
    m_httpPort = info.at("http_port").get<int>();
    m_untrustedPort = info.at("untrusted_port").get<int>();
    m_pyHttpsPort = info.at("py_https_port").get<int>();
    m_pyHttpPort = info.at("py_http_port").get<int>();
    m_silentPort = info.at("silent_port").get<int>();
}

HttpsRig::~HttpsRig() { Stop(); }

void HttpsRig::Stop()
{
    if (m_lifeline >= 0)
        close(m_lifeline);  // end of input: the rig stops nginx and its servers
    m_lifeline = -1;
    if (m_pid > 0) {
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

std::string HttpsRig::Url(const char* scheme, int port, const std::string& path) const
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + path;
}

std::string HttpsRig::HttpsUrl(const std::string& path) const { return Url("https", m_httpsPort, path); }
std::string HttpsRig::HttpUrl(const std::string& path) const { return Url("http", m_httpPort, path); }
std::string HttpsRig::UntrustedUrl(const std::string& path) const { return Url("https", m_untrustedPort, path); }
std::string HttpsRig::PyHttpsUrl(const std::string& path) const { return Url("https", m_pyHttpsPort, path); }
std::string HttpsRig::PyHttpUrl(const std::string& path) const { return Url("http", m_pyHttpPort, path); }
std::string HttpsRig::SilentUrl(const std::string& path) const { return Url("https", m_silentPort, path); }

std::filesystem::path HttpsRig::PutFile(const std::string& name, const std::string& bytes, std::time_t mtime) const
{
    const auto target = m_www / name;
    const auto aside = m_www / (".put-" + std::to_string(getpid()) + "-" + target.filename().string());
    WriteFileBytes(aside, bytes);
    if (mtime != 0) {
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, aside.c_str(), times, 0);
    }
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::rename(aside, target);
    return target;
}

std::vector<AccessEntry> HttpsRig::AccessLog() const { return ParseLog(m_accessLog); }
std::vector<AccessEntry> HttpsRig::PyAccessLog() const { return ParseLog(m_pyAccessLog); }

std::vector<AccessEntry> HttpsRig::RequestsFor(const std::string& uriPath) const
{
    std::vector<AccessEntry> found;
    for (const auto& log : {AccessLog(), PyAccessLog()})
        for (const auto& e : log)
            if (e.uri.substr(0, e.uri.find('?')) == uriPath)
                found.push_back(e);
    return found;
}

bool HttpsRig::WaitForRequest(const std::string& uriPath, const std::function<bool(const AccessEntry&)>& match,
                              std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        for (const auto& e : RequestsFor(uriPath))
            if (match(e))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string RandomBytes(std::size_t count, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; i += 4) {
        const std::uint32_t v = gen();
        for (std::size_t k = 0; k < 4 && i + k < count; ++k)
            bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

} // namespace ZpTest

#include "tests/support/HttpsRig.h"

#include "tests/support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <thread>

namespace ZpTest {

namespace {

std::vector<AccessEntry> ParseLog(const std::filesystem::path& path)
{
    static const std::regex lineForm(R"re(^(\d+) (\S+) "(.*)" range="(.*)" if_range="(.*)" sent=(\d+) port=(\d+)$)re");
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
    m_process.Start("HTTPS rig", {"python3", script, m_dir.string()}, std::chrono::seconds(60));
    ReadInfo();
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

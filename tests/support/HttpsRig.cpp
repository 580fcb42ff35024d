/*
 * Starts a Python script as the HTTPS rig, builds URLs for its servers and reads back what they
 * logged. Construction runs the script first and then loads ports and paths from the rig.json in
 * the rig folder, so the other methods depend on that file having been read. PutFile changes the
 * served folder on disk without a request to a server. Log queries keep no state: they parse both
 * log files afresh, and WaitForRequest builds on that by polling RequestsFor.
 */
#include "tests/support/HttpsRig.h"

#include "tests/support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string_view>
#include <thread>

namespace ZpTest {

namespace {

// Splits `text` at the last occurrence of `marker`: what comes before it, and after it.
bool SplitAtLast(std::string_view text, std::string_view marker, std::string_view& before, std::string_view& after)
{
    // The text is a view passed by value, so a caller may pass one variable as both input and
    // `before`, as ParseLine does with `rest`. Neither output is touched when the marker is
    // missing.
    const size_t at = text.rfind(marker);
    if (at == std::string_view::npos)
        return false;
    before = text.substr(0, at);
    after = text.substr(at + marker.size());
    return true;
}

bool AllDigits(std::string_view text)
{
    // Empty text is refused too, as are signs and blanks, so std::stoi and std::stoull find a
    // number to convert.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// One access-log line: STATUS METHOD "URI" range="R" if_range="I" sent=N port=P.
bool ParseLine(std::string_view line, AccessEntry& e)
{
    // Fields are peeled off from the right, so a URI that itself contains " port=" or " sent="
    // cannot shift them. For 206 GET "/a.bin?x=1" range="bytes=0-3" if_range="-" sent=4 port=8443,
    // what is left after the splits is 206 GET "/a.bin?x=1, without the closing quote.
    std::string_view rest, port, sent, ifRange, range;
    if (!SplitAtLast(line, " port=", rest, port) || !AllDigits(port))
        return false;
    if (!SplitAtLast(rest, " sent=", rest, sent) || !AllDigits(sent))
        return false;
    // The closing quote of if_range ends the rest; each marker swallows the quote before it.
    if (rest.empty() || rest.back() != '"')
        return false;
    rest.remove_suffix(1);
    if (!SplitAtLast(rest, "\" if_range=\"", rest, ifRange) || !SplitAtLast(rest, "\" range=\"", rest, range))
        return false;
    // In that remainder the first space is at 3 and the blank before the quote at 7, so the method
    // is the 3 characters from 4 and the URI starts at 9.
    const size_t space = rest.find(' ');
    const size_t quote = rest.find(" \"");
    if (space == std::string_view::npos || quote == std::string_view::npos || quote < space ||
        !AllDigits(rest.substr(0, space)))
        return false;
    const std::string_view method = rest.substr(space + 1, quote - space - 1);
    if (method.empty() || method.find(' ') != std::string_view::npos)
        return false;
    e.status = std::stoi(std::string(rest.substr(0, space)));
    e.method = method;
    e.uri = rest.substr(quote + 2);
    e.range = range;
    e.ifRange = ifRange;
    e.sent = std::stoull(std::string(sent));
    e.port = std::stoi(std::string(port));
    return true;
}

std::vector<AccessEntry> ParseLog(const std::filesystem::path& path)
{
    // A log that cannot be opened gives an empty list, and lines that do not parse are skipped
    // without an error.
    std::vector<AccessEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        AccessEntry e;
        if (ParseLine(line, e))
            entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace

HttpsRig& HttpsRig::Get()
{
    // If construction throws, the static stays uninitialised and the next call tries to start the
    // rig again.
    static HttpsRig rig(TestHome() / "https-rig");
    return rig;
}

HttpsRig::HttpsRig(const std::filesystem::path& dir) : m_dir(dir)
{
    std::filesystem::create_directories(m_dir);
    const std::string script = (SourceDir() / "tests" / "rig" / "https" / "rig.py").string();
    m_process.Start("HTTPS rig", {"python3", script, m_dir.string()}, std::chrono::seconds(60));
    // Must follow Start: rig.json is read once, with no retry, so it has to be complete by then.
    ReadInfo();
}

void HttpsRig::ReadInfo()
{
    std::ifstream in(m_dir / "rig.json");
    // A missing or malformed file throws here, and a missing key throws in at(), so no rig is
    // constructed with ports left at 0.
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
    // With name "sub/a.bin" and process 42 the temporary file is ".put-42-a.bin" directly in the
    // served folder, which keeps the later rename within that tree.
    const auto aside = m_www / (".put-" + std::to_string(getpid()) + "-" + target.filename().string());
    WriteFileBytes(aside, bytes);
    // The time is set before the rename, so the file never appears under its final name with
    // another modification time.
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
    // The result lists nginx's entries first and then the Python server's, so it is not in order
    // of time across the two.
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
    // The logs are checked at least once, even with a zero timeout. Entries written before the
    // call count as well, and `match` sees the same entries again on each pass, so it should not
    // keep state.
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
    // The standard fixes the output of mt19937, and the shifts take the low byte first, so a seed
    // gives the same bytes on any machine. A count of 6 uses one whole draw and the low two bytes
    // of a second; a longer run with the same seed begins with the shorter one.
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; i += 4) {
        const std::uint32_t v = gen();
        for (std::size_t k = 0; k < 4 && i + k < count; ++k)
            bytes[i + k] = static_cast<char>(v >> (8 * k));
    }
    return bytes;
}

std::string NginxETag(std::time_t mtime, std::size_t size)
{
    // A time of 1700000000 and a size of 1024 give "6553f100-400", with the quotes part of the
    // value. Two 64-bit numbers need at most 32 digits, so the buffer has room.
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%zx\"", static_cast<unsigned long long>(mtime), size);
    return tag;
}

} // namespace ZpTest

// `make run`'s local service rig as scripts/run starts and stops it, under the test home: the
// rigs come up, the run configuration points the application's own readers at them, a sign-in
// with the application's client id works, the account's products join the served catalogue
// and every offered package is served with the CRCs its descriptor names. However the script or
// the application ends, no rig process and no rig port is left behind. A restarted rig keeps its
// ports and its files' times, so a package file left unfinished resumes.

#include "app/LogFile.h"
#include "app/Pellucor.h"
#include "app/RunConfiguration.h"
#include "app/ServiceSettings.h"
#include "app/ShellServicesImpl.h"
#include "app/downloads/DownloadDescriptor.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/internet/Crc32.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/internet/DataDownloader.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/internet/VURL.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/system/Preferences.h"
#include "gui/core/timer/CStaticTimer.h"
#include "lib/vesmar/internal/Utils.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/OidcRig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace vi = vantrix::vesmar::internal;
using namespace std::chrono_literals;
using VFoundation::SString;

// The rig starts node, nginx and a few openssl runs; on a busy machine that takes a while.
constexpr auto kRigStartTimeout = 120s;

std::vector<std::string> ScriptCommand(const std::vector<std::string>& args)
{
    std::vector<std::string> command{(ZpTest::SourceDir() / "scripts" / "run").string()};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// True for a variable of the make that may run this test: a make started by the test is the
// user's own, from a terminal.
bool IsOuterMakesVariable(const std::string& entry)
{
    for (const char* name : {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL="})
        if (entry.rfind(name, 0) == 0)
            return true;
    return false;
}

// The environment of a command: "NAME=value" sets a variable, "NAME" takes it away.
using EnvironmentChanges = std::vector<std::string>;

// What the stand-in applications run with: scripts/run asks for a display before it starts one,
// and the rig alone needs none.
const EnvironmentChanges kStandInDisplay{"DISPLAY=:zp-stand-in"};
const EnvironmentChanges kNoDisplay{"DISPLAY", "WAYLAND_DISPLAY"};

bool IsChanged(const std::string& entry, const EnvironmentChanges& changes)
{
    const std::string name = entry.substr(0, entry.find('='));
    return std::any_of(changes.begin(), changes.end(),
                       [&](const std::string& change) { return change.substr(0, change.find('=')) == name; });
}

// A command (scripts/run, or make running it) as a child process in a process group of its own,
// its output (both streams) read line by line.
class RunScript {
public:
    explicit RunScript(std::vector<std::string> argv, const EnvironmentChanges& changes = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<char*> argp;
        for (auto& arg : argv)
            argp.push_back(arg.data());
        argp.push_back(nullptr);
        std::vector<std::string> environment;
        for (const std::string& change : changes)
            if (change.find('=') != std::string::npos)
                environment.push_back(change);
        for (char** entry = environ; *entry; ++entry)
            if (std::string(*entry).rfind(std::string(kRunConfigurationVariable) + "=", 0) != 0 &&
                !IsOuterMakesVariable(*entry) && !IsChanged(*entry, changes))
                environment.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3); // nothing of the test runner's
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT); // as in a terminal, whatever the test runner ignores
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        const int failed = posix_spawnp(&m_pid, argp[0], &actions, &attributes, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(out[1]);
        m_output = out[0];
        if (failed != 0)
            throw std::runtime_error(argv[0] + " could not be started");
    }

    ~RunScript()
    {
        if (m_status < 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_output);
    }
    RunScript(const RunScript&) = delete;
    RunScript& operator=(const RunScript&) = delete;

    // Reads output until a line holds the text; false when the script ends or time runs out first.
    bool WaitForLine(const std::string& text, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto found = m_text.find(text); found != std::string::npos)
                if (m_text.find('\n', found) != std::string::npos)
                    return true;
            if (!ReadSome(deadline))
                return false;
        }
    }

    // The script alone, or its whole process group as Ctrl+C in a terminal does (the script, the
    // rigs and the application).
    void Signal(int signal) { kill(m_pid, signal); }
    void SignalGroup(int signal) { kill(-m_pid, signal); }

    // The script's wait status; -1 when it is still running at the time-out.
    int WaitForExit(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_status < 0) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = status;
                while (ReadSome(std::chrono::steady_clock::now() + 1s)) {
                }
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            ReadSome(std::chrono::steady_clock::now() + 50ms);
        }
        return m_status;
    }

    const std::string& Output() const { return m_text; }

private:
    // False at the end of output or when nothing came before the deadline.
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{m_output, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_output, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_text.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    int m_status = -1;
    std::string m_text;
};

// What the two rigs announced in their rig.json files, and their lifelines (standard inputs).
struct RigDescription {
    std::string authBaseUrl, apiBaseUrl, contentBaseUrl;
    std::vector<int> ports;
    std::set<std::string> lifelines; // e.g. "pipe:[1234]"
};

// Whether the rigs must still be running when they are described: a script that ends with its
// message stops them as it goes, so they may be gone by the time the message is read.
enum class RigsAre { kRunning, kPerhapsStopping };

RigDescription Describe(const fs::path& runDir, RigsAre state = RigsAre::kRunning)
{
    const auto oidc = nlohmann::json::parse(ZpTest::ReadFileBytes(runDir / "oidc" / "rig.json"));
    const auto content = nlohmann::json::parse(ZpTest::ReadFileBytes(runDir / "content" / "rig.json"));
    RigDescription rigs{oidc.at("authBaseUrl"),
                        oidc.at("apiBaseUrl"),
                        content.at("base_url"),
                        {oidc.at("providerPort"), oidc.at("apiPort"), oidc.at("adminPort"), content.at("https_port")},
                        {}};
    // Stopping rigs leave no lifelines to read; what is left of them is told by ports and processes.
    if (state == RigsAre::kPerhapsStopping)
        return rigs;
    for (int pid : {oidc.at("pid").get<int>(), content.at("pid").get<int>()}) {
        std::error_code error;
        const auto input = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", error);
        EXPECT_FALSE(error) << "rig " << pid << " is not running";
        rigs.lifelines.insert(input.string());
    }
    return rigs;
}

// Every running process whose command line names the folder: the rigs, nginx, and anything
// else they or the script started there.
std::vector<std::string> ProcessesNaming(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid()))
            continue;
        std::string command = ZpTest::ReadFileBytes(entry.path() / "cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find(folder.string()) != std::string::npos)
            found.push_back(name + ": " + command);
    }
    return found;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket listening on the loopback port, or -1. The port's last connections may linger in
// TIME_WAIT, which keeps no listener from it.
int ListenOn(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0)
        return fd;
    close(fd);
    return -1;
}

bool PortTakesConnections(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Relays one connection to a loopback port and cuts it once `limit` bytes of the answer have
// passed: a transfer that ends part way, as when the application quits or the line drops.
class CuttingRelay {
public:
    CuttingRelay(int targetPort, size_t limit) : m_listener(ListenOn(0))
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (m_listener >= 0 && getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, targetPort, limit] { RelayOne(targetPort, limit); });
    }
    ~CuttingRelay()
    {
        shutdown(m_listener, SHUT_RDWR); // wakes an accept that no client came to
        m_thread.join();
        close(m_listener);
    }
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    int Port() const { return m_port; }

private:
    void RelayOne(int targetPort, size_t limit)
    {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Loopback(targetPort);
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            for (size_t passed = 0; passed < limit && poll(ends, 2, -1) > 0;) {
                if (ends[0].revents != 0 && Pass(client, server, buffer, sizeof buffer) == 0)
                    break;
                if (ends[1].revents != 0) {
                    const size_t sent = Pass(server, client, buffer, std::min(sizeof buffer, limit - passed));
                    if (sent == 0)
                        break;
                    passed += sent;
                }
            }
        }
        close(server);
        close(client);
    }

    // Reads what `from` holds (up to size) and sends all of it on: the bytes passed, 0 at an end.
    static size_t Pass(int from, int to, char* buffer, size_t size)
    {
        const ssize_t got = read(from, buffer, size);
        if (got <= 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t sent = send(to, buffer + done, static_cast<size_t>(got - done), MSG_NOSIGNAL);
            if (sent <= 0)
                return 0;
            done += sent;
        }
        return static_cast<size_t>(got);
    }

    int m_listener;
    int m_port = 0;
    std::thread m_thread;
};

// The largest file of the content server's packages (tests/rig/content), as a package asks for
// it (the descriptor's WebLocation, then its path percent-encoded) and as the server keeps it.
struct ServedFile {
    std::string uri; // below the server's base address
    fs::path onDisk;
    uintmax_t size = 0;
    uint32_t crc = 0;
};

ServedFile LargestPackageFile(const fs::path& www)
{
    const auto packages =
        nlohmann::json::parse(ZpTest::ReadFileBytes(ZpTest::SourceDir() / "tests/rig/content/packages.json"));
    ServedFile largest;
    for (const auto& package : packages.at("packages"))
        for (const auto& file : package.at("files"))
            if (file.at("kind") == "bytes" && file.at("size").get<uintmax_t>() > largest.size) {
                const std::string folder = package.at("folder"), path = file.at("path");
                VFoundation::VString encodedFolder, encodedPath;
                VInternet::UrlEncode(VFoundation::VString(folder.c_str()), encodedFolder);
                VInternet::UrlEncode(VFoundation::VString(path.c_str()), encodedPath);
                largest.uri = "/packages/" + encodedFolder.Str() + "/" + encodedPath.Str();
                largest.onDisk = www / "packages" / folder / path;
                largest.size = file.at("size");
            }
    const std::string bytes = ZpTest::ReadFileBytes(largest.onDisk);
    EXPECT_EQ(bytes.size(), largest.size) << largest.onDisk;
    largest.crc = VInternet::Crc32(bytes.data(), bytes.size());
    return largest;
}

// The file time the server announces (Last-Modified), read as a download reads it; 0 when none.
time_t LastModified(const std::string& url)
{
    VInternet::CurlClient head;
    int64_t size = -1;
    VFoundation::VDate time;
    EXPECT_TRUE(head.QueryFileInfo(SString(url), size, time)) << url << ": " << head.GetErrorText();
    return time.GetTime();
}

// Downloads to the destination as a package's file job does, resuming what a partial file
// beside it holds; the downloader, to ask what it did.
std::unique_ptr<VInternet::FileDownloader> Download(const std::string& url, const fs::path& destination, uint32_t crc)
{
    auto download = std::make_unique<VInternet::FileDownloader>();
    bool finished = false;
    if (download->Start(SString(url), SString(destination.string()), &crc) &&
        download->GetStatus() != VInternet::CurlClient::kStatusDone) {
        while (!finished && download->Poll(finished)) {
        }
        if (finished)
            download->Finish(&crc);
    }
    return download;
}

// The first GET of the URI that the access log has below `from` (its length before), as the
// server wrote it: the server writes a line once the answer is sent, which may be a moment after
// the client has read it all.
std::string GetLogged(const fs::path& accessLog, size_t from, const std::string& uri)
{
    const std::string wanted = " GET \"" + uri + "\" ";
    for (const auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms)) {
        const std::string log = ZpTest::ReadFileBytes(accessLog);
        for (size_t start = from, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            if (const std::string line = log.substr(start, end - start); line.find(wanted) != std::string::npos)
                return line;
    }
    return "no GET of " + uri + " logged";
}

// The number after "name=" in an access-log line; -1 when the line has none.
double LoggedNumber(const std::string& line, const std::string& name)
{
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + name.size() + 2, nullptr);
}

// Within a few seconds no process names the run folder and no rig port takes connections.
testing::AssertionResult NothingLeftOf(const fs::path& runDir, const RigDescription& rigs)
{
    std::vector<std::string> processes;
    std::vector<int> open;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(100ms)) {
        processes = ProcessesNaming(runDir);
        open.clear();
        for (int port : rigs.ports)
            if (PortTakesConnections(port))
                open.push_back(port);
        if (processes.empty() && open.empty())
            return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "left behind: processes " << testing::PrintToString(processes) << ", ports "
                                       << testing::PrintToString(open);
}

// Sets an environment variable of this process for the length of a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) { setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
};

std::string WithBlanksEncoded(std::string text)
{
    for (size_t at; (at = text.find(' ')) != std::string::npos;)
        text.replace(at, 1, "%20");
    return text;
}

// Fetches a descriptor as the content downloader does (base, "/", the name with blanks as
// %20), then every file it lists as a package does (WebLocation, "/", the percent-encoded
// path): each must arrive with the descriptor's CRC-32, and the sizes must add up to its
// DownloadSize.
void ExpectPackageServed(const SString& contentBase, const SString& descriptorName)
{
    SCOPED_TRACE(descriptorName.Str());
    VInternet::DataDownloader descriptorFetch;
    const SString url = WithBlanksEncoded((contentBase + "/" + descriptorName).Str());
    ASSERT_TRUE(descriptorFetch.Get(url)) << url.Str() << ": " << descriptorFetch.GetErrorText();
    VFoundation::SerializationNode root("root", "", 1);
    ASSERT_TRUE(DownloadDescriptor::ParseData(descriptorFetch.GetData(), root));
    const DownloadDescriptor descriptor = DownloadDescriptor::Read(root);
    EXPECT_EQ(descriptor.FindUnsafeText().Str(), "");
    EXPECT_TRUE(descriptor.webLocation.StartsWith(contentBase + "/packages/")) << descriptor.webLocation.Str();
    EXPECT_FALSE(descriptor.userDescription.IsEmpty());
    ASSERT_FALSE(descriptor.entries.empty());
    int64_t total = 0;
    bool installerListed = descriptor.exePathMac.IsEmpty();
    for (const auto& entry : descriptor.entries) {
        VFoundation::VString encoded;
        VInternet::UrlEncode(VFoundation::VString(entry.GetFilePath()), encoded);
        VInternet::DataDownloader file;
        const SString fileUrl = descriptor.webLocation + "/" + SString(encoded);
        ASSERT_TRUE(file.Get(fileUrl)) << fileUrl.Str() << ": " << file.GetErrorText();
        EXPECT_EQ(VInternet::Crc32(file.GetData()), entry.GetCRC()) << fileUrl.Str();
        total += static_cast<int64_t>(file.GetData().GetLength());
        installerListed = installerListed || entry.GetFilePath() == descriptor.exePathMac;
    }
    EXPECT_TRUE(descriptor.hasDownloadSize);
    EXPECT_EQ(descriptor.downloadSize, total);
    EXPECT_TRUE(installerListed) << descriptor.exePathMac.Str() << " is not one of the files";
}

class RunRig : public testing::Test {
protected:
    static fs::path RunDir() { return ZpTest::TestHome() / "build-run"; }

    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        std::error_code ignored;
        fs::remove(vi::libraryPreferenceFile(), ignored);
    }

    // Starts scripts/run and waits for the line that says the rig is up. The certificate
    // authority must be the same at every start of the program: it is made once.
    std::unique_ptr<RunScript> Start(const std::vector<std::string>& args, const std::string& upLine,
                                     const EnvironmentChanges& environment = kStandInDisplay)
    {
        auto run = std::make_unique<RunScript>(ScriptCommand(args), environment);
        EXPECT_TRUE(run->WaitForLine(upLine, kRigStartTimeout)) << run->Output();
        static const std::string firstCa = ZpTest::ReadFileBytes(RunDir() / "ca" / "ca.pem");
        EXPECT_FALSE(firstCa.empty());
        EXPECT_EQ(ZpTest::ReadFileBytes(RunDir() / "ca" / "ca.pem"), firstCa) << "the CA changed between runs";
        return run;
    }

    std::unique_ptr<RunScript> StartRigOnly()
    {
        return Start({"--rig-only", "--run-dir", RunDir().string()}, "Press Ctrl+C to stop the rig.", kNoDisplay);
    }

    // A stand-in application: a shell script that records what it was given (the run
    // configuration's variable, its open files), says it runs, then does `then`.
    static fs::path FakeApplication(const std::string& then)
    {
        const fs::path app = ZpTest::MakeScratchDir("app") / "ZarnPellucor";
        ZpTest::WriteFileBytes(app, R"(#!/bin/sh
printf '%s' "$ZARNPELLUCOR_RUN_CONFIG" > "$0.variable"
for fd in /proc/$$/fd/*; do readlink "$fd"; done > "$0.descriptors"
echo 'fake application running'
)" + then + "\n");
        fs::permissions(app, fs::perms::owner_all);
        return app;
    }
};

TEST_F(RunRig, ComesUpServesASignedInAccountsProductsAndLeavesNothingOnInterrupt)
{
    // A preference that names no service does not keep the rig from starting.
    WriteAppPreference("WindowSize", "0, 0, 1300, 800");
    auto run = StartRigOnly();
    const RigDescription rigs = Describe(RunDir());
    EXPECT_NE(run->Output().find("alice-password"), std::string::npos) << "the test account is shown";
    EXPECT_NE(run->Output().find(rigs.contentBaseUrl), std::string::npos);

    // The run configuration, read through the application's and the library's own readers.
    const fs::path runConf = RunDir() / "run.conf";
    const std::string ca = (RunDir() / "ca" / "ca.pem").string();
    ScopedVariable runConfiguration(kRunConfigurationVariable, runConf.string());
    EXPECT_EQ(ContentServerBaseSetting(false).Str(), rigs.contentBaseUrl);
    EXPECT_EQ(ContentServerBaseSetting(true).Str(), rigs.contentBaseUrl);
    EXPECT_EQ(Pellucor::ContentServerUrl().Str(), rigs.contentBaseUrl);
    ASSERT_EQ(ConnectionCheckUrls().size(), 1u);
    EXPECT_EQ(ConnectionCheckUrls()[0].Str(), rigs.contentBaseUrl + "/");
    EXPECT_EQ(CertificateAuthorityFile().Str(), ca);
    EXPECT_EQ(vi::authBaseUrl(), rigs.authBaseUrl);
    EXPECT_EQ(vi::registrationsBaseUrl(), rigs.apiBaseUrl);
    EXPECT_EQ(vi::caFile(), ca);

    // As start-up will: the application's own transfers trust the configured CA.
    VInternet::SetCertificateAuthorityFile(CertificateAuthorityFile());
    for (const char* page : {"/", "/customer/account/login/", "/manuals/ZRNPL/Zarn%20Pellucor%20User%20Manual.pdf"}) {
        VInternet::DataDownloader get;
        EXPECT_TRUE(get.Get(ConnectionCheckUrls()[0] + (page + 1))) << page << ": " << get.GetErrorText();
    }
    VInternet::DataDownloader support;
    EXPECT_TRUE(support.Post(SupportRequestUrl(), "subject=test"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(support.GetData().GetData()), support.GetData().GetLength()),
              "OK\n\n");

    // Sign in through the test browser (plain HTTP through the provider's pages) with the
    // application's own controller, client id and loopback listener.
    auto oidc = ZpTest::OidcRig::Attach(RunDir() / "oidc");
    oidc->InstallBrowserHandler();
    oidc->SetBrowser({ZpTest::OidcBrowserMode::Http, "alice", "", false});
    ShellServicesImpl shell;
    SetShellServices(&shell);
    Pellucor::CreateInstance();
    Pellucor* controller = Pellucor::GetInstance();
    const auto tickUntil = [&](const std::function<bool()>& done) {
        for (const auto deadline = std::chrono::steady_clock::now() + 60s; !done(); std::this_thread::sleep_for(5ms)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            VCtrl::CStaticTimer::GetInstance()->Tick();
        }
        return true;
    };
    std::optional<Pellucor::Response> signIn;
    controller->LoginFromBrowser([&](const Pellucor::Response& response) { signIn = response; });
    ASSERT_TRUE(tickUntil([&] { return signIn.has_value(); }));
    ASSERT_EQ(signIn->statusCode, 200) << signIn->error << " / "
                                       << testing::PrintToString(oidc->Log("browser-outcome"));
    EXPECT_EQ(controller->GetUserDetails().email, "alice@example.test");
    EXPECT_EQ(oidc->CountLog("browser", "client_id=com.zarnworks.zarnpellucor"), 1)
        << testing::PrintToString(oidc->Log("browser"));

    // The account's products, joined with the catalogue that the content server serves.
    std::optional<std::vector<Pellucor::RegistrationDetails>> registrations;
    controller->GetRegisteredSoftware(
        [&](const Pellucor::Response&, const std::vector<Pellucor::RegistrationDetails>& list) {
            registrations = list;
        });
    ASSERT_TRUE(tickUntil([&] { return registrations.has_value(); }));
    ASSERT_FALSE(registrations->empty());
    ASSERT_TRUE(LoadSkuCatalogue());
    std::set<std::string> descriptors;
    for (const auto& registration : *registrations) {
        Software product;
        product.sku = registration.sku.c_str();
        EXPECT_TRUE(IsKnownSku(product.sku)) << registration.sku;
        EXPECT_NE(GetProductDescription(product).Str(), registration.sku) << "named by the catalogue";
        const auto downloads = GetProductDownloads(product);
        EXPECT_FALSE(downloads.empty()) << registration.sku;
        for (const auto& download : downloads)
            descriptors.insert(download.url.Str());
    }
    Pellucor::DestroyInstance();
    SetShellServices(nullptr);
    EXPECT_GE(descriptors.size(), 4u);
    for (const auto& name : descriptors)
        ExpectPackageServed(rigs.contentBaseUrl, name.c_str());

    run->Signal(SIGINT);
    const int status = run->WaitForExit(30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status << "\n" << run->Output();
    // Rigs end while the shut-down looks them up: a vanished /proc entry is an answer, not a message.
    EXPECT_EQ(run->Output().find("No such file or directory"), std::string::npos) << run->Output();
    EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
    EXPECT_FALSE(fs::exists(runConf)) << "the run configuration goes with the rig";
}

// `make run RUN_ARGS=--rig-only` needs no application and no display, and Ctrl+C in the terminal
// (the whole foreground group: make, its recipe's shell, the script, the rigs) ends it without
// make's "Interrupt" or "Error 130" lines.
TEST_F(RunRig, MakeRunRigOnlyEndsOnCtrlCWithoutMakesErrorLines)
{
    RunScript make({"make", "--no-print-directory", "-C", ZpTest::SourceDir().string(), "-o", "deps", "run",
                    "RUN_ARGS=--rig-only --run-dir " + RunDir().string()},
                   kNoDisplay);
    ASSERT_TRUE(make.WaitForLine("Press Ctrl+C to stop the rig.", kRigStartTimeout)) << make.Output();
    const RigDescription rigs = Describe(RunDir());
    make.SignalGroup(SIGINT);
    const int status = make.WaitForExit(60s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << make.Output();
    EXPECT_EQ(make.Output().find("make:"), std::string::npos) << make.Output();
    EXPECT_EQ(make.Output().find("No such file or directory"), std::string::npos) << make.Output();
    EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
}

TEST_F(RunRig, RigsEndWhenTheScriptIsKilledAndTheirInputCloses)
{
    auto run = StartRigOnly();
    const RigDescription rigs = Describe(RunDir());
    run->Signal(SIGKILL); // no trap runs: only the end of the rigs' input can stop them
    run->WaitForExit(30s);
    EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
}

TEST_F(RunRig, TheApplicationGetsTheRunConfigurationAndTheRigsGoWhenItEnds)
{
    const struct {
        const char* what;
        std::string then;
        bool interruptGroup; // Ctrl+C in the terminal, once the application runs
        int exitStatus;
    } cases[] = {
        {"the application crashes", "kill -SEGV $$", false, 128 + SIGSEGV},
        {"Ctrl+C while it runs", "exec sleep 60", true, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path app = FakeApplication(c.then);
        auto run = Start({"--run-dir", RunDir().string(), "--app", app.string()}, "fake application running");
        const RigDescription rigs = Describe(RunDir());
        if (c.interruptGroup)
            run->SignalGroup(SIGINT);
        const int status = run->WaitForExit(60s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << status << "\n" << run->Output();
        EXPECT_EQ(ZpTest::ReadFileBytes(app.string() + ".variable"), (RunDir() / "run.conf").string());
        // Holding a rig's lifeline or the run folder's lock would keep the rig alive, or the
        // next run out, after the script has gone.
        const std::string descriptors = ZpTest::ReadFileBytes(app.string() + ".descriptors");
        EXPECT_FALSE(descriptors.empty());
        for (size_t start = 0, end; (end = descriptors.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string target = descriptors.substr(start, end - start);
            EXPECT_EQ(target.find(RunDir().string()), std::string::npos) << target;
            EXPECT_FALSE(rigs.lifelines.count(target)) << target << " is a rig's lifeline";
        }
        EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
    }
}

TEST_F(RunRig, ASecondRunIsRefusedAndARestartedRigKeepsItsStorePortsAndFiles)
{
    auto first = StartRigOnly();
    const RigDescription rigs = Describe(RunDir());
    const fs::path store = RunDir() / "oidc" / "store.json";
    ASSERT_TRUE(fs::exists(store));
    EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A package file left unfinished: its transfer is cut a megabyte in.
    VInternet::SetCertificateAuthorityFile(SString((RunDir() / "ca" / "ca.pem").string()));
    const fs::path www = nlohmann::json::parse(ZpTest::ReadFileBytes(RunDir() / "content" / "rig.json")).at("www");
    const ServedFile served = LargestPackageFile(www);
    const std::string url = rigs.contentBaseUrl + served.uri;
    const time_t lastModified = LastModified(url);
    EXPECT_GT(lastModified, 0);
    const auto written = fs::last_write_time(served.onDisk).time_since_epoch().count();
    const fs::path destination = ZpTest::MakeScratchDir("unfinished") / "package file";
    fs::path partial;
    {
        CuttingRelay relay(rigs.ports.back(), 1 << 20);
        ASSERT_GT(relay.Port(), 0);
        const auto cut =
            Download("https://127.0.0.1:" + std::to_string(relay.Port()) + served.uri, destination, served.crc);
        EXPECT_NE(cut->GetStatus(), VInternet::CurlClient::kStatusDone) << "not cut";
        partial = cut->GetPartialPath().Str();
    }
    ASSERT_TRUE(fs::exists(partial)) << partial;
    const uintmax_t kept = fs::file_size(partial);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, served.size);

    // A second run while the first holds the folder: refused with a clear word, after starting
    // the application once more (a running one comes to the front; this stand-in just ends).
    // That is what the user asked for, so it is no failure; and `make run` refuses before it
    // sets up or builds anything, printing the refusal alone.
    const fs::path app = FakeApplication("");
    RunScript second(ScriptCommand({"--run-dir", RunDir().string(), "--app", app.string()}), kStandInDisplay);
    const int refused = second.WaitForExit(30s);
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 0) << refused << "\n" << second.Output();
    EXPECT_NE(second.Output().find("already runs"), std::string::npos) << second.Output();
    EXPECT_EQ(ZpTest::ReadFileBytes(app.string() + ".variable"), (RunDir() / "run.conf").string());
    const std::string refusal = second.Output();
    fs::remove(app.string() + ".variable");
    RunScript make({"make", "--no-print-directory", "-C", ZpTest::SourceDir().string(), "run",
                    "RUN_ARGS=--run-dir " + RunDir().string() + " --app " + app.string(),
                    "REL_DIR=" + (ZpTest::TestHome() / "no-release-build").string()},
                   kStandInDisplay);
    const int madeRefused = make.WaitForExit(30s);
    EXPECT_TRUE(WIFEXITED(madeRefused) && WEXITSTATUS(madeRefused) == 0) << madeRefused << "\n" << make.Output();
    EXPECT_EQ(make.Output(), refusal);
    EXPECT_EQ(ZpTest::ReadFileBytes(app.string() + ".variable"), (RunDir() / "run.conf").string());

    first->Signal(SIGINT);
    first->WaitForExit(30s);
    ASSERT_TRUE(NothingLeftOf(RunDir(), rigs));
    EXPECT_TRUE(fs::exists(store)) << "the store outlives the rig";

    // The served folder is kept, not emptied: what does not belong in it must still go, a link
    // planted in place of a folder is not written through, and one planted in place of a file,
    // leading to the very bytes the file would hold, is no file of the server's: nginx would
    // serve whatever it comes to lead to.
    const fs::path outside = ZpTest::MakeScratchDir("outside");
    fs::rename(www / "manuals", outside / "moved manuals");
    fs::create_directory_symlink(outside, www / "manuals");
    fs::rename(www / "index.html", outside / "home page");
    fs::create_symlink(outside / "home page", www / "index.html");
    ZpTest::WriteFileBytes(www / "left over.bin", "not generated");

    // What a package left unfinished names is still answered: every address is kept while its
    // port is free, and the content server takes another when its own is taken.
    auto again = StartRigOnly();
    const RigDescription restarted = Describe(RunDir());
    EXPECT_EQ(restarted.authBaseUrl, rigs.authBaseUrl) << "the same issuer while its port is free";
    EXPECT_EQ(restarted.apiBaseUrl, rigs.apiBaseUrl);
    EXPECT_EQ(restarted.contentBaseUrl, rigs.contentBaseUrl);
    EXPECT_FALSE(fs::exists(www / "left over.bin"));
    EXPECT_FALSE(fs::is_symlink(www / "manuals"));
    EXPECT_TRUE(fs::is_regular_file(www / "manuals" / "ZRNPL" / "Zarn Pellucor User Manual.pdf"));
    EXPECT_FALSE(fs::is_symlink(www / "index.html")) << "the planted link is still served";
    EXPECT_TRUE(fs::is_regular_file(www / "index.html"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2) << "written through";

    // The restarted content server serves the same files as they were, so what was left
    // unfinished resumes where it stopped.
    EXPECT_EQ(fs::last_write_time(served.onDisk).time_since_epoch().count(), written) << "rewritten at the restart";
    EXPECT_EQ(LastModified(url), lastModified);
    const fs::path accessLog = RunDir() / "content" / "logs" / "access.log";
    const size_t logged = ZpTest::ReadFileBytes(accessLog).size();
    const auto resumed = Download(url, destination, served.crc);
    EXPECT_EQ(resumed->GetStatus(), VInternet::CurlClient::kStatusDone) << resumed->GetErrorText();
    const std::string resumedGet = GetLogged(accessLog, logged, served.uri);
    const std::string range = "bytes=" + std::to_string(kept) + "-";
    EXPECT_EQ(resumedGet.rfind("206 GET \"" + served.uri + "\" range=\"" + range + "\"", 0), 0u) << resumedGet;
    EXPECT_EQ(fs::file_size(destination), served.size);
    again->Signal(SIGINT);
    again->WaitForExit(30s);
    ASSERT_TRUE(NothingLeftOf(RunDir(), restarted));

    const int contentPort = restarted.ports.back();
    const int taker = ListenOn(contentPort);
    ASSERT_GE(taker, 0) << contentPort;
    auto moved = StartRigOnly();
    close(taker);
    const RigDescription elsewhere = Describe(RunDir());
    EXPECT_NE(elsewhere.ports.back(), contentPort);
    EXPECT_EQ(elsewhere.authBaseUrl, rigs.authBaseUrl);
    VInternet::SetCertificateAuthorityFile(SString((RunDir() / "ca" / "ca.pem").string()));
    VInternet::DataDownloader page;
    EXPECT_TRUE(page.Get(SString(elsewhere.contentBaseUrl + "/"))) << page.GetErrorText();
    moved->Signal(SIGINT);
    moved->WaitForExit(30s);
    EXPECT_TRUE(NothingLeftOf(RunDir(), elsewhere));
}

// Asked to be slow (so that a download lasts long enough to be paused), the content server sends
// package files no faster than the rate given. Measured by the server itself: what it sent of a
// file over the time it spent, from its access log. At a rate of R bytes a second, nginx lets R
// bytes more go for each second begun, counted on a clock of whole seconds: after t seconds it has
// sent less than R (t + 2). At full speed a loopback answer takes a few milliseconds.
TEST_F(RunRig, AskedToBeSlowTheContentServerSendsPackageFilesAtTheRateGiven)
{
    constexpr double kRate = 32 * 1024;
    auto run = Start({"--rig-only", "--slow=32k", "--run-dir", RunDir().string()}, "Press Ctrl+C to stop the rig.",
                     kNoDisplay);
    EXPECT_NE(run->Output().find("package files at 32k a second"), std::string::npos) << run->Output();
    const RigDescription rigs = Describe(RunDir());
    const fs::path www = nlohmann::json::parse(ZpTest::ReadFileBytes(RunDir() / "content" / "rig.json")).at("www");
    const ServedFile served = LargestPackageFile(www);
    ASSERT_GT(served.size, 8 * kRate);

    const fs::path accessLog = RunDir() / "content" / "logs" / "access.log";
    const size_t logged = ZpTest::ReadFileBytes(accessLog).size();
    VInternet::SetCertificateAuthorityFile(SString((RunDir() / "ca" / "ca.pem").string()));
    VInternet::DataDownloader get;
    get.SetMaxBodyBytes(static_cast<size_t>(4 * kRate)); // then it hangs up
    EXPECT_FALSE(get.Get(SString(rigs.contentBaseUrl + served.uri)));
    EXPECT_GT(static_cast<double>(get.GetData().GetLength()), 3 * kRate) << get.GetErrorText();
    const std::string line = GetLogged(accessLog, logged, served.uri);
    const double sent = LoggedNumber(line, "sent"), seconds = LoggedNumber(line, "time");
    ASSERT_GT(sent, 3 * kRate) << line;
    ASSERT_GE(seconds, 0.0) << line;
    EXPECT_LE(sent, kRate * (seconds + 2)) << line;

    run->Signal(SIGINT);
    run->WaitForExit(30s);
    EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
}

// Without a display the application cannot open its window: `make run` and the script say so in
// one line, with how to run, before they build, set up or start anything. An empty DISPLAY is
// none either.
TEST_F(RunRig, WithoutADisplayItSaysSoBeforeAnythingIsBuiltOrStarted)
{
    // A cmake that only records that it was called: a build would start with it.
    const fs::path tools = ZpTest::MakeScratchDir("tools");
    ZpTest::WriteFileBytes(tools / "cmake", "#!/bin/sh\ntouch \"$0.called\"\nexit 1\n");
    fs::permissions(tools / "cmake", fs::perms::owner_all);
    const fs::path app = FakeApplication("exit 0");
    const fs::path scratch = ZpTest::MakeScratchDir("no-display");
    const fs::path runDir = scratch / "run", releaseDir = scratch / "release";
    const char* path = std::getenv("PATH");
    const std::string runArgs = "--run-dir " + runDir.string() + " --app " + app.string();
    const struct {
        const char* what;
        std::vector<std::string> command;
        EnvironmentChanges environment;
        int exitStatus;
    } cases[] = {
        {"make run",
         {"make", "--no-print-directory", "-C", ZpTest::SourceDir().string(), "run", "RUN_ARGS=" + runArgs,
          "REL_DIR=" + releaseDir.string()},
         {"DISPLAY", "WAYLAND_DISPLAY", "PATH=" + tools.string() + ":" + (path ? path : "/usr/bin:/bin")},
         2},
        {"scripts/run",
         ScriptCommand({"--run-dir", runDir.string(), "--app", app.string()}),
         {"DISPLAY=", "WAYLAND_DISPLAY"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunScript run(c.command, c.environment);
        const int status = run.WaitForExit(60s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << status << "\n" << run.Output();
        const std::string& output = run.Output();
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        for (const char* words : {"no display", "DISPLAY or WAYLAND_DISPLAY set", "ssh -X", "RUN_ARGS=--rig-only"})
            EXPECT_NE(output.find(words), std::string::npos) << words << " in " << output;
        EXPECT_FALSE(fs::exists(tools / "cmake.called")) << "built";
        EXPECT_FALSE(fs::exists(releaseDir));
        EXPECT_FALSE(fs::exists(runDir)) << "set up";
        EXPECT_FALSE(fs::exists(app.string() + ".variable")) << "started";
    }
}

TEST_F(RunRig, WithoutTheApplicationItSaysSoAfterStoppingTheRig)
{
    const fs::path missing = ZpTest::TestHome() / "no-such-build" / "ZarnPellucor";
    auto run = Start({"--run-dir", RunDir().string(), "--app", missing.string()}, "does not exist yet");
    const RigDescription rigs = Describe(RunDir(), RigsAre::kPerhapsStopping);
    const int status = run->WaitForExit(30s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(run->Output().find(missing.string()), std::string::npos) << run->Output();
    EXPECT_NE(run->Output().find("--rig-only"), std::string::npos) << run->Output();
    EXPECT_TRUE(NothingLeftOf(RunDir(), rigs));
}

TEST_F(RunRig, ConfiguredServicesRunTheApplicationWithoutTheRig)
{
    const fs::path systemFolder = ZpTest::MakeScratchDir("xdg-system");
    const struct {
        fs::path file;
        const char* key;
    } cases[] = {
        {VFoundation::GetPreferenceFilePath(kApplicationIdentifier, true).Str(), "ContentServerBaseUrl"},
        {systemFolder / (std::string(kApplicationIdentifier) + ".conf"), "ConnectionCheckUrls"},
        {vi::libraryPreferenceFile(), "VantrixVesmarCaFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        ZpTest::WriteFileBytes(c.file, std::string("[Preferences]\nWindowSize=x\n") + c.key + "=https://x.test\n");
        const fs::path runDir = ZpTest::MakeScratchDir("configured-run");
        const fs::path app = FakeApplication("exit 0");
        RunScript run(ScriptCommand({"--run-dir", runDir.string(), "--app", app.string()}),
                      {"XDG_CONFIG_DIRS=" + systemFolder.string(), kStandInDisplay[0]});
        const int status = run.WaitForExit(60s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << run.Output();
        EXPECT_NE(run.Output().find("configured in " + c.file.string()), std::string::npos) << run.Output();
        EXPECT_EQ(ZpTest::ReadFileBytes(app.string() + ".variable"), "") << "no run configuration";
        EXPECT_FALSE(fs::exists(runDir / "oidc")) << "no rig";
        fs::remove(c.file);
    }
}

} // namespace

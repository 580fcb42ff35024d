/*
 * Gives the download tests an in-memory shell, a way to drive packages and managers to completion,
 * and helpers for building descriptors and inspecting files. Code that asks for the shell services
 * gets one shared recording shell unless another has been set; tests script its answers beforehand
 * and read its records afterwards. The drivers poll from the calling thread: they check a
 * condition, tick, sleep briefly and give up at a deadline, while the jobs run on the server's own
 * threads. The recorded state is therefore kept behind one mutex and handed out as copies.
 */
#include "tests/app/downloads/DownloadsTestSupport.h"

#include "foundation/internet/CurlClient.h"
#include "foundation/internet/FileDownloader.h"

#include <zlib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <thread>

extern char** environ;

// The shell's accessor, for test programs that do not link the shell: a definition of the
// application's own takes its place wherever one is linked. Unset, it is the recording shell.
namespace {
IShellServices* g_shellServices = nullptr;
}
__attribute__((weak)) IShellServices& ShellServices()
{
    // Setting a null pointer brings back the same recording shell, because TestShell makes its
    // object just once.
    return g_shellServices ? *g_shellServices : ZpTest::TestShell();
}
__attribute__((weak)) void SetShellServices(IShellServices* services) { g_shellServices = services; }

namespace ZpTest {

namespace fs = std::filesystem;
using VFoundation::SString;

RecordingShell::RecordingShell() : m_historyPath((TestHome() / ".local/state/Zarn Pellucor History.log").string()) {}

void RecordingShell::WriteLogLine(const SString& line)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_log.push_back(line.Str());
}

void RecordingShell::ShowMessageBox(const SString& title, const SString& text)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.push_back({title.Str(), text.Str()});
}

SString RecordingShell::HistoryLogPath()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return SString(m_historyPath);
}

void RecordingShell::SetHistoryLogPath(const fs::path& path)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_historyPath = path.string();
}

SString RecordingShell::ContentServerUrl()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return SString(m_contentServerUrl);
}

void RecordingShell::SetContentServerUrl(const std::string& url)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_contentServerUrl = url;
}

bool RecordingShell::ConfirmYesNo(const SString& question)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_questions.push_back(question.Str());
    // The question is already recorded here, so a test sees it even when no answer was scripted.
    // Scripting {true, false} answers Yes, No, and then No to whatever follows.
    if (m_answers.empty())
        return false;
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void RecordingShell::StoreDownloadLocationPath(const SString& folder)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_storedLocation = folder.Str();
}

std::string RecordingShell::StoredDownloadLocation() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_storedLocation;
}

bool RecordingShell::ChooseFolder(const SString& message, const SString& title, const SString& startFolder,
                                  SString& chosen)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_questions.push_back(message.Str() + "|" + title.Str() + "|" + startFolder.Str());
    // On a cancel `chosen` keeps whatever the caller had in it.
    if (m_folders.empty())
        return false;
    chosen = SString(m_folders.front());
    m_folders.pop_front();
    return true;
}

void RecordingShell::ScriptAnswers(std::vector<bool> answers)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Replaces what an earlier script left over instead of adding to it.
    m_answers.assign(answers.begin(), answers.end());
}

void RecordingShell::ScriptFolders(std::vector<std::string> folders)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_folders.assign(folders.begin(), folders.end());
}

std::vector<std::string> RecordingShell::Questions() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_questions;
}

std::vector<RecordingShell::Message> RecordingShell::Messages() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
}

std::vector<std::string> RecordingShell::LogLines() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log;
}

bool RecordingShell::LogContains(const std::string& text) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::any_of(m_log.begin(), m_log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The history path and the content server URL are kept, so a test that changes either one leaves
// it changed for the tests after it.
void RecordingShell::ClearRecords()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.clear();
    m_log.clear();
    m_questions.clear();
    m_answers.clear();
    m_folders.clear();
    m_storedLocation.clear();
}

RecordingShell& TestShell()
{
    // The initializer runs once even if several threads arrive together. It must not lead back
    // into TestShell, which would re-enter the static's own initialization; the weak
    // SetShellServices just stores the pointer. The object is never deleted, so it stays usable
    // while other statics are destroyed.
    static RecordingShell* shell = [] {
        auto* made = new RecordingShell();
        SetShellServices(made);
        return made;
    }();
    return *shell;
}

void RigTest::SetUpTestSuite()
{
    rig = &HttpsRig::Get();
    VInternet::SetCertificateAuthorityFile(rig->CaFile().string());
}

// The TestShell call also installs the shell if nothing has used it yet. A fixture that overrides
// SetUp has to call this one, or it starts with the previous test's records and leftover answers.
void RigTest::SetUp() { TestShell().ClearRecords(); }

PackageDriver::PackageDriver(int workers) : m_server(new VFoundation::VJobServer("DownloadServer_1", 10, workers))
{
    m_server->Start();
}

// Stopping cancels the running jobs and fails the waiting ones, so every package hears the end
// of every job it handed out.
PackageDriver::~PackageDriver() { m_server->StopThreads(); }

void PackageDriver::Tick(DownloadAggregate& package)
{
    if (package.IsPaused() || package.IsRemoved() || package.IsComplete())
        return;
    // At most one job is put in line per tick, and none while another waits. With several workers
    // the threads thus fill up over successive ticks.
    if (m_server->GetPendingJobCount() == 0)
        package.ScheduleNextJob(m_server.Get());
}

bool PackageDriver::RunUntil(DownloadAggregate& package, const std::function<bool()>& done,
                             std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the first tick and before the deadline, so one that already
    // holds returns true without scheduling anything, and one met during the last sleep still
    // counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Tick(package);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PackageDriver::RunToEnd(DownloadAggregate& package, std::chrono::seconds timeout)
{
    // A finished count alone is not enough, as a job may still be on a server thread and touch the
    // package. A package that stays paused with files outstanding is never ticked forward and runs
    // into the time-out.
    return RunUntil(
        package, [&] { return package.IsFinished() && !package.HasRunningJobs(); }, timeout);
}

bool TickUntil(DownloadManager& manager, const std::function<bool()>& done, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // compare below 0x20 and be escaped. A line feed becomes "&#10;", since a parser turns
            // a raw one in an attribute into a space.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
    return out;
}

std::string DescriptorXml(const std::string& webLocation, const std::string& folderName, const std::string& exePathMac,
                          const std::vector<DescriptorEntry>& entries, const std::string& description,
                          const char* downloadSize)
{
    auto text = [](const char* name, const std::string& value) {
        return "  <VString name=\"" + std::string(name) + "\" string=\"" + XmlEscape(value) + "\"/>\n";
    };
    std::string xml = "<root";
    // Null leaves the attribute out, while an empty string writes it with an empty value.
    if (downloadSize)
        xml += " DownloadSize=\"" + std::string(downloadSize) + "\"";
    xml += ">\n";
    xml += text("ExePathW64", "") + text("ExePathW32", "") + text("ExePathMac", exePathMac);
    xml += text("WebLocation", webLocation) + text("UserDescription", description) +
           text("DownloadFolderName", folderName);
    xml += "  <VObjectArray_FileStructure name=\"Structures\" count=\"" + std::to_string(entries.size()) + "\">\n";
    for (const auto& entry : entries) {
        xml += "    <FileStructure";
        // A missing CRC differs from a CRC of zero, which is written as "0". The value is unsigned
        // decimal, so 0xFFFFFFFF becomes "4294967295".
        if (entry.hasCrc)
            xml += " CRC=\"" + std::to_string(entry.crc) + "\"";
        xml += ">\n  " + text("FilePath", entry.filePath) + "    </FileStructure>\n";
    }
    xml += "  </VObjectArray_FileStructure>\n</root>\n";
    return xml;
}

uint32_t ZlibCrc(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return files;
    // Stepping with increment(ec) avoids the exception that ++ could throw when a folder vanishes
    // during the walk. On an error the walk ends and the files found so far are returned.
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        // The link test comes first because is_regular_file follows links and would accept a link
        // to a file.
        if (it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        // Lexical: a file renamed by the engine since it was listed (a partial download
        // becoming its final name) must not throw from the file system.
        files.push_back(it->path().lexically_relative(folder).string());
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    // "a\nb\n" gives two lines, and a last line without a line feed still counts. A file that
    // cannot be opened gives none.
    std::ifstream stream(path, std::ios::binary);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

std::string NginxPartialName(const std::string& name, time_t mtime, size_t size)
{
    // The stamp comes from the downloader's own function, given a default date and the ETag, so
    // the expected name follows the engine's naming.
    return name + ".partdownload." +
           VInternet::FileDownloader::ValidatorStamp(VFoundation::VDate(), SString(NginxETag(mtime, size))).Str();
}

int RunProgram(const std::vector<std::string>& args)
{
    // The pointers refer to the strings in `args`, which must outlive the spawn and hold at least
    // the program name.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    // A program ended by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ZpTest

// The developer console: its form written into a descriptor through a real folder scan on its
// "DeveloperServer" (read back with the download engine's reader, CRCs checked against zlib),
// the form's and the target's errors, the paths a scan cannot take named in its box and log,
// abort, Cancel during a scan, the choosers; the panels and the alert are stood in for. Built twice: drawn (the reference image), and without drawing for
// ThreadSanitizer, which cannot follow Pango's font set-up.

#include "app/LocalShellServices.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/DeveloperDialog.h"
#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/ScanJob.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/TestEnvironment.h"
#ifdef ZP_DEVELOPER_TEST_DRAWS
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/support/gui/VisualTest.h"
#endif

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using ShellGuiTest::SteppedRoot;
using VCtrl::CtrlEvent;
using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;
namespace fs = std::filesystem;

namespace {

#ifdef ZP_DEVELOPER_TEST_DRAWS
// The value goes to the Framework below, and the same macro compiles the reference image test at
// the end in or out, so the build without drawing neither sets up drawing nor holds a test that
// needs it.
constexpr bool kDraws = true;
#else
constexpr bool kDraws = false;
#endif
// Registered during static initialization, so it is in place before the tests run. GoogleTest owns
// the environment from here on and deletes it; the pointer is kept only because a call at
// namespace scope needs a variable to initialize.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework(kDraws));

// The console with the system's panels and alert replaced by answers given in advance.
class ScriptedDeveloperDialog : public DeveloperDialog {
public:
    std::optional<std::string> descriptorAnswer; // none: the save panel is cancelled
    std::optional<std::string> folderAnswer;
    std::optional<std::string> executableAnswer;
    std::vector<std::string> proposedNames; // the name each save panel was opened with
    std::vector<std::string> alerts;

protected:
    bool ChooseDescriptorPath(const VString&, VString& path) override
    {
        // On entry path holds the name the console suggests, so it is noted before Answer
        // overwrites it. A cancelled panel is noted too, which lets a test prove that no panel was
        // opened at all.
        proposedNames.push_back(SString(path).Str());
        return Answer(descriptorAnswer, path);
    }
    bool ChooseScanFolder(const VString&, VString& path) override { return Answer(folderAnswer, path); }
    bool ChooseExecutable(const VString&, VString& path) override { return Answer(executableAnswer, path); }
    void ShowFinishedAlert(const SString& message) override { alerts.push_back(message.Str()); }

private:
    // Plays the panel's two outcomes: without an answer it returns false and leaves path as the
    // caller passed it, otherwise it replaces path and returns true.
    static bool Answer(const std::optional<std::string>& answer, VString& path)
    {
        if (!answer)
            return false;
        path = VString(answer->c_str());
        return true;
    }
};

// Holds the console's one worker until released, so a scan queued behind it waits.
class GateJob : public VFoundation::VJob {
public:
    // Atomic because the test's thread sets it while the worker's thread reads it.
    std::atomic<bool> open{false};
    bool DoJob() override
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    float GetProgress() override { return 0.0f; }
};

// The application's own log and shell services for the test: the scan writes into the log from
// its worker, as in the application, and the test reads the log's file.
class ApplicationLog {
public:
    // Both calls hand out addresses of members of this object. The destructor therefore takes them
    // back in its body, while the members still exist, in the reverse order.
    ApplicationLog()
    {
        LogFile::AttachApplicationLog(&m_file);
        SetShellServices(&m_services);
    }
    ~ApplicationLog()
    {
        SetShellServices(nullptr);
        LogFile::AttachApplicationLog(nullptr);
    }
    // A copy would have its own log and services, but its destructor would detach those of the
    // original.
    ApplicationLog(const ApplicationLog&) = delete;
    ApplicationLog& operator=(const ApplicationLog&) = delete;

    // Looks for the text anywhere in the whole log file. Callers that mean a line of its own begin
    // the text with a line break and the line's indent, so that a match inside a longer name does
    // not count.
    bool Holds(const std::string& text)
    {
        // Lines wait in a queue before they reach the file; without the flush a line just logged
        // could be missing from what is read next.
        m_file.FlushQueue();
        return ZpTest::ReadFileBytes(LogFilePath().Str()).find(text) != std::string::npos;
    }

private:
    // No account: the console never asks for one.
    class Services : public LocalShellServices {
    public:
        void GetRegisteredSoftware(RegistrationsCallback) override {}
    };

    LogFile m_file;
    Services m_services;
};

// Text a box can show as it stands: UTF-8, without control characters but its line breaks.
bool IsShowable(const std::string& text)
{
    // The cast matters where char is signed: the byte 0xE9 would be -23 there, less than 0x20, and
    // every non-ASCII letter would count as a control character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    // The length is passed, so the check covers the whole string and does not depend on a
    // terminating zero.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The first crc32 call, with no buffer, yields zlib's starting value, and the second runs over the
// bytes. An empty string gives 0. The length is narrowed to uInt, which is ample for the few bytes
// these tests write.
uint32_t ZlibCrc(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// GoogleTest builds a new fixture for each test, so boxes, results and the Kit folder start
// afresh. The usual path is Show, FillForm, an answer for the save panel, a press on Scan and
// TickUntilScanEnds; after that the boxes, alerts, results and files tell what happened.
class DeveloperConsole : public testing::Test {
protected:
    DeveloperConsole() : m_window(640, 440), m_dialog(new ScriptedDeveloperDialog())
    {
        // Message boxes are collected as "title: text" instead of being shown, so a box from the
        // console starts with "Developer console: ". The lambda holds this, which is why the
        // destructor has to replace it.
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.push_back(title.Str() + ": " + text.Str()); });
        m_dialog->SetHost(VObjectRef<VCtrl::Ctrl>(m_window.root.Get()));
        m_dialog->AddListener(&m_results);
        m_scratch = ZpTest::MakeScratchDir("developer");
        m_kit = m_scratch / "Kit";
        // Path and contents of each file, kept so that the descriptor test can work out the CRCs
        // and the total size it expects.
        m_files = {
            {"a.txt", "hello, packages\n"},
            {"sub/b.bin", std::string("\0\x01\x02\xff\xfe binary", 12)},
            {"sub/Setup.app", "#!/bin/sh\necho install\n"},
            {".DS_Store", "hidden: left out"},
        };
        // The folder sub/ does not exist at first, so each file's parent is made before the file
        // is written.
        for (const auto& [path, bytes] : m_files) {
            fs::create_directories((m_kit / path).parent_path());
            ZpTest::WriteFileBytes(m_kit / path, bytes);
        }
        // These two stay out of m_files on purpose: the expected list is built from that map, so
        // either of them turning up in a descriptor makes the comparison fail.
        ZpTest::WriteFileBytes(m_kit / "sub" / "DS_STORE.junk", "left out");
        ZpTest::WriteFileBytes(m_kit / "._resource", "left out");
    }
    ~DeveloperConsole() override
    {
        // Done in the body, while every member is still alive: the dialog leaves the window before
        // the window goes, and the box function that points to this fixture is dropped.
        m_dialog->SetHost(nullptr);
        SetMessageBoxFunction({});
    }

    // The steps let the slide-in finish, so that a test finds the dialog at its final place.
    void Show()
    {
        m_dialog->ShowDialog();
        m_window.Step(300);
    }

    // A form that scans: every field set, the installers inside the folder.
    void FillForm()
    {
        // The values cover the forms a field may take: a web location with a trailing slash, an
        // installer given by its full path, one given relative to the folder, and one left empty.
        // The full path and the relative one must both end up as "sub/Setup.app" in the
        // descriptor.
        SetBox(m_dialog->GetRootPathBox(), m_kit.string());
        SetBox(m_dialog->GetWebLocationBox(), "https://cdn.example.test/packages/Kit/");
        SetBox(m_dialog->GetUserTextBox(), "Kit, the drums");
        SetBox(m_dialog->GetDownloadNameBox(), "Kit Drums");
        SetBox(m_dialog->GetW64Box(), (m_kit / "sub" / "Setup.app").string());
        SetBox(m_dialog->GetW32Box(), "");
        SetBox(m_dialog->GetMacBox(), "sub/Setup.app");
    }
    // Static, so that the lambdas in the table of wrong forms can call it without capturing the
    // fixture. A failed ASSERT leaves only this helper, not the test that called it. The text
    // passes through c_str(), so it must not hold a zero byte.
    static void SetBox(VCtrl::CtrlTextBox* box, const std::string& text)
    {
        ASSERT_NE(box, nullptr);
        box->SetText(VString(text.c_str()));
    }

    // Raises the button's action event directly, so no mouse position or focus is involved and a
    // button can be pressed while the dialog is not shown.
    static void Press(VCtrl::CtrlButton* button)
    {
        ASSERT_NE(button, nullptr);
        button->RaiseEvent(CtrlEvent::eAction);
    }

    // Ticks the console's timer until its scan has ended (90 seconds at most: a bound for a broken
    // test, far above a busy machine's wait), then lets a slide-out finish.
    bool TickUntilScanEnds()
    {
        // A steady clock, so that a change of the system's time can neither cut the wait short nor
        // prolong it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (m_dialog->GetScanJob()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            m_dialog->OnTimer();
        }
        m_window.Step(300);
        return true;
    }

    // Occupies the console's worker until the returned gate is opened.
    VObjectRef<GateJob> BlockWorker()
    {
        // Call this before Scan is pressed, so that the scan queues behind the gate. The second
        // reference is there because AddJob takes a reference to the base class; the first goes
        // back to the test, which needs it to open the gate.
        VObjectRef<GateJob> gate(new GateJob());
        VObjectRef<VFoundation::VJob> job(gate.Get());
        EXPECT_TRUE(m_dialog->GetJobServer()->AddJob(job, true));
        return gate;
    }

    DownloadDescriptor ReadDescriptor(const fs::path& path)
    {
        VObjectRef<VFoundation::VData> data = VFoundation::LoadFile(path.c_str());
        VFoundation::SerializationNode root("root", "", 1);
        // The test for data comes first, so a file that could not be loaded fails the expectation
        // and is not dereferenced. Reading goes on after a failure, from whatever root holds, and
        // the comparisons that follow then fail as well.
        EXPECT_TRUE(data && DownloadDescriptor::ParseData(*data, root)) << path;
        return DownloadDescriptor::Read(root);
    }

    // Scans m_kit as filled in, into a descriptor that must not come, and answers its one box.
    std::string ScanThatWritesNothing()
    {
        Show();
        FillForm();
        // The installers are cleared because a caller may have replaced the folder's contents: the
        // test with unreadable files rebuilds Kit without sub/Setup.app.
        SetBox(m_dialog->GetW64Box(), "");
        SetBox(m_dialog->GetMacBox(), "");
        const fs::path target = m_scratch / "Kit.zarndownload";
        m_dialog->descriptorAnswer = target.string();
        Press(m_dialog->GetScanButton());
        EXPECT_TRUE(TickUntilScanEnds());
        EXPECT_TRUE(m_dialog->alerts.empty()) << "never \"Job finished!\"";
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(m_results.results, std::vector<int>{-1}) << "the console closes";
        EXPECT_EQ(m_boxes.size(), 1u);
        // The size check above does not stop the function, so an absent box must give an empty
        // string here rather than an access past the end.
        return m_boxes.empty() ? std::string() : m_boxes[0];
    }

    // First among the members, so it is built before the dialog and destroyed after it: the log
    // has to be attached for as long as a scan's worker may write to it.
    ApplicationLog m_log;
    SteppedRoot m_window;
    VObjectRef<ScriptedDeveloperDialog> m_dialog;
    ShellGuiTest::ResultLog m_results;
    std::vector<std::string> m_boxes;
    fs::path m_scratch;
    fs::path m_kit;
    std::map<std::string, std::string> m_files;
};

} // namespace

TEST_F(DeveloperConsole, ItsSkinHoldsEveryNamedChildAndItsServerIsReady)
{
    EXPECT_EQ(m_dialog->GetName().Str(), "DeveloperDialog");
    EXPECT_EQ(m_dialog->GetPreferredSize(), VCtrl::TSize<int>(560, 372));
    // The list names the base type because the getters return pointers to different control
    // classes, which would not deduce to one element type.
    for (VCtrl::Ctrl* child : std::initializer_list<VCtrl::Ctrl*>{
             m_dialog->GetScanButton(), m_dialog->GetCancelButton(), m_dialog->GetBrowseButton(),
             m_dialog->GetW32BrowseButton(), m_dialog->GetW64BrowseButton(), m_dialog->GetMacBrowseButton(),
             m_dialog->GetRootPathBox(), m_dialog->GetWebLocationBox(), m_dialog->GetUserTextBox(),
             m_dialog->GetW64Box(), m_dialog->GetW32Box(), m_dialog->GetMacBox(), m_dialog->GetDownloadNameBox(),
             m_dialog->GetProgressBar()})
        EXPECT_NE(child, nullptr);
    EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Scan");
    EXPECT_EQ(m_dialog->GetProgressBar()->GetFloatValue(), 0.0f);
    ASSERT_NE(m_dialog->GetJobServer(), nullptr);
    EXPECT_EQ(m_dialog->GetJobServer()->GetName().Str(), "DeveloperServer");
    // BlockWorker depends on this: with a second worker, a scan queued behind the gate would start
    // at once.
    EXPECT_EQ(m_dialog->GetJobServer()->GetWorkerCount(), 1);
    EXPECT_EQ(m_dialog->GetJobServer()->GetThreadPriorityLevel(), 2);
}

TEST_F(DeveloperConsole, TheFormBecomesADescriptorOfTheFolderThatTheEngineReads)
{
    Show();
    FillForm();
    const fs::path target = m_scratch / "Kit.zarndownload";
    m_dialog->descriptorAnswer = target.string();
    Press(m_dialog->GetScanButton());
    EXPECT_EQ(m_dialog->proposedNames, std::vector<std::string>{"Kit.zarndownload"});
    // Asserted, not just expected: without a job TickUntilScanEnds would return true immediately
    // and the checks below would look at a scan that never ran.
    ASSERT_NE(m_dialog->GetScanJob(), nullptr);
    EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Abort");

    ASSERT_TRUE(TickUntilScanEnds());
    EXPECT_EQ(m_dialog->alerts, std::vector<std::string>{"Job finished!"});
    // front() is evaluated only when the expectation fails, which is when there is a box to show.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Scan");
    EXPECT_EQ(m_dialog->GetProgressBar()->GetFloatValue(), 0.0f);
    EXPECT_EQ(m_results.results, std::vector<int>{-1}) << "the console closes";
    EXPECT_EQ(m_dialog->GetParent(), nullptr);

    const DownloadDescriptor descriptor = ReadDescriptor(target);
    EXPECT_EQ(descriptor.webLocation.Str(), "https://cdn.example.test/packages/Kit") << "one trailing / removed";
    EXPECT_EQ(descriptor.userDescription.Str(), "Kit, the drums");
    EXPECT_EQ(descriptor.downloadFolderName.Str(), "Kit Drums");
    EXPECT_EQ(descriptor.exePathW64.Str(), "sub/Setup.app") << "made relative to the folder";
    EXPECT_EQ(descriptor.exePathW32.Str(), "");
    EXPECT_EQ(descriptor.exePathMac.Str(), "sub/Setup.app");
    EXPECT_EQ(descriptor.FindUnsafeText().Str(), "") << "the engine would download it";
    // Both lists are maps by path, so the order in which the scan met the files plays no part in
    // the comparison.
    std::map<std::string, uint32_t> listed;
    for (const auto& entry : descriptor.entries)
        listed[entry.GetFilePath().Str()] = entry.GetCRC();
    std::map<std::string, uint32_t> expected;
    int64_t total = 0;
    for (const auto& [path, bytes] : m_files) {
        if (path.front() == '.')
            continue; // hidden: the scan leaves it out
        // Three files remain: a.txt with 16 bytes, sub/b.bin with 12 and sub/Setup.app with 23, so
        // the total must come to 51.
        expected[path] = ZlibCrc(bytes);
        total += static_cast<int64_t>(bytes.size());
    }
    EXPECT_EQ(listed, expected) << "every file below the folder but DS_STORE and hidden ones";
    EXPECT_TRUE(descriptor.hasDownloadSize);
    EXPECT_EQ(descriptor.downloadSize, total);

    // A second scan asks for its own file again.
    Show();
    // The form is not filled in again, so its fields have to survive the closing. Both descriptors
    // lie beside Kit, not in it, so the first one cannot become a file of the second scan.
    const fs::path second = m_scratch / "again.zarndownload";
    m_dialog->descriptorAnswer = second.string();
    Press(m_dialog->GetScanButton());
    ASSERT_TRUE(TickUntilScanEnds());
    EXPECT_EQ(m_dialog->proposedNames.size(), 2u);
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(m_dialog->alerts.size(), 2u);
}

TEST_F(DeveloperConsole, AnIncompleteOrWrongFormSaysWhatIsMissingAndStartsNothing)
{
    // Each case starts from a complete form and spoils one field, so the message can only come
    // from that field. The message is a part of the box's text, not the whole of it.
    const struct {
        const char* name;
        std::function<void(ScriptedDeveloperDialog&, const fs::path&)> spoil;
        const char* message;
    } cases[] = {
        {"no folder", [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetRootPathBox(), ""); },
         "Choose the folder to scan."},
        {"a folder that is not there",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) {
             SetBox(d.GetRootPathBox(), (scratch / "gone").string());
         },
         "The folder to scan does not exist"},
        {"a folder that is not there, its name holding an escape sequence and Latin-1",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) {
             // The box must spell these bytes out: the single byte 0x1B appears as the four
             // characters \x1B, and 0xE9, which is not valid UTF-8 here, as \xE9.
             SetBox(d.GetRootPathBox(), (scratch / "gone\x1b[31m\xE9").string());
         },
         "gone\\x1B[31m\\xE9"},
        {"no web location",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetWebLocationBox(), "/"); },
         "Enter the web location"},
        {"a plain http web location",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) {
             // A well-formed address in which only the scheme is wrong, so it is not taken for a
             // missing one.
             SetBox(d.GetWebLocationBox(), "http://cdn.example.test/Kit");
         },
         "The web location must be an https address"},
        {"no description", [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetUserTextBox(), ""); },
         "Enter a description"},
        {"no download folder",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetDownloadNameBox(), ""); },
         "Enter the name of the folder"},
        {"a download folder leading out",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetDownloadNameBox(), "../Kit"); },
         "The download folder must be a relative path"},
        {"an installer outside the folder",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetW32Box(), "/bin/sh"); },
         "The 32-bit Windows installer must lie inside the folder"},
        {"an installer in a sibling folder",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) {
             // Kit2 begins with the same letters as Kit, so comparing the paths as plain text
             // would accept it; the comparison has to end at a path separator.
             SetBox(d.GetW64Box(), (scratch / "Kit2" / "setup").string());
         },
         "The 64-bit Windows installer must lie inside the folder"},
        {"a relative installer leading out",
         [](ScriptedDeveloperDialog& d, const fs::path& scratch) { SetBox(d.GetMacBox(), "../setup"); },
         "The macOS installer must lie inside the folder"},
    };
    // An answer is ready in case a save panel opens after all, so a form wrongly accepted would go
    // on to a scan and be caught by the checks below.
    m_dialog->descriptorAnswer = (m_scratch / "never.zarndownload").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillForm();
        c.spoil(*m_dialog, m_scratch);
        // Boxes are counted per case, while proposedNames is never cleared, so a panel opened in
        // one case also fails those after it.
        m_boxes.clear();
        Press(m_dialog->GetScanButton());
        // Asserted because the next lines read m_boxes[0].
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].rfind("Developer console: ", 0), 0u) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find(c.message), std::string::npos) << m_boxes[0];
        EXPECT_TRUE(IsShowable(m_boxes[0])) << m_boxes[0];
        EXPECT_TRUE(m_dialog->proposedNames.empty()) << "no save panel for a form that cannot scan";
        EXPECT_EQ(m_dialog->GetScanJob(), nullptr);
        EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Scan");
    }
    EXPECT_FALSE(fs::exists(m_scratch / "never.zarndownload"));
}

TEST_F(DeveloperConsole, ATargetThatCannotBeWrittenIsReportedAndNeverCalledFinished)
{
    Show();
    FillForm();
    // Cancelling the save panel starts nothing and says nothing.
    m_dialog->descriptorAnswer.reset();
    Press(m_dialog->GetScanButton());
    EXPECT_EQ(m_dialog->GetScanJob(), nullptr);
    EXPECT_TRUE(m_boxes.empty());

    // A folder that bears the descriptor's own name, for the second of the refused targets.
    fs::create_directories(m_scratch / "taken.zarndownload");
    const struct {
        const char* name;
        std::string target;
        const char* reason;
    } refused[] = {
        {"a folder that is not there", (m_scratch / "missing" / "Kit.zarndownload").string(), "does not exist"},
        {"a folder in the way", (m_scratch / "taken.zarndownload").string(), "a folder of that name is in the way"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_dialog->descriptorAnswer = c.target;
        Press(m_dialog->GetScanButton());
        EXPECT_EQ(m_dialog->GetScanJob(), nullptr);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find("cannot be written to " + c.target), std::string::npos) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find(c.reason), std::string::npos) << m_boxes[0];
    }

    // A place the save itself fails in: told so when the scan ends, and no "Job finished!".
    m_boxes.clear();
    // No user, not even root, can create a file under /proc, so this target fails without any
    // change of permissions.
    const std::string unwritable = "/proc/self/Kit.zarndownload";
    m_dialog->descriptorAnswer = unwritable;
    Press(m_dialog->GetScanButton());
    ASSERT_TRUE(TickUntilScanEnds());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("written to " + unwritable), std::string::npos) << m_boxes[0];
    EXPECT_TRUE(m_dialog->alerts.empty());
    EXPECT_FALSE(fs::exists(unwritable));
}

// A folder the user may not add files to: refused before the scan, which would only fail at its
// end, after reading every file.
TEST_F(DeveloperConsole, AFolderTheUserMayNotWriteIntoIsRefusedBeforeTheScan)
{
    // Root may write whatever the permission bits say, so the refusal can only be seen as an
    // ordinary user.
    ZP_RUN_AS_A_USER();
    Show();
    FillForm();
    const fs::path locked = m_scratch / "locked";
    fs::create_directory(locked);
    // Readable and searchable but not writable: the folder can be found and entered, and only
    // adding a file to it is denied.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string target = (locked / "Kit.zarndownload").string();
    m_dialog->descriptorAnswer = target;
    Press(m_dialog->GetScanButton());
    EXPECT_EQ(m_dialog->GetScanJob(), nullptr);
    // Should a scan have started against expectation, it is brought to its end here, so that the
    // fixture is not torn down while a job is running.
    if (m_dialog->GetScanJob()) {
        EXPECT_TRUE(TickUntilScanEnds());
    }
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(m_boxes[0].find("cannot be written to " + target + ": its folder is not writable."), std::string::npos)
        << m_boxes[0];
    EXPECT_TRUE(m_dialog->alerts.empty());
    EXPECT_FALSE(fs::exists(target));
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(DeveloperConsole, AFolderWithoutFilesEndsWithAFailureAndNoDescriptor)
{
    Show();
    FillForm();
    fs::create_directories(m_scratch / "Empty");
    SetBox(m_dialog->GetRootPathBox(), (m_scratch / "Empty").string());
    // FillForm gave this installer by its full path in Kit, which lies outside Empty and would be
    // refused before the scan. The macOS one may stay: it is relative, and so counts as inside
    // whichever folder is scanned.
    SetBox(m_dialog->GetW64Box(), "");
    const fs::path target = m_scratch / "Empty.zarndownload";
    m_dialog->descriptorAnswer = target.string();
    Press(m_dialog->GetScanButton());
    EXPECT_EQ(m_dialog->proposedNames, std::vector<std::string>{"Empty.zarndownload"});
    ASSERT_TRUE(TickUntilScanEnds());
    EXPECT_TRUE(m_dialog->alerts.empty());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("no files could be listed"), std::string::npos) << m_boxes[0];
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
}

// Names the download engine would refuse, or that a descriptor could not carry: the box names the
// first five, escaped so that no name writes into the box or the log what it holds; the log all.
TEST_F(DeveloperConsole, NamesTheApplicationRefusesAreShownEscapedAndNoDescriptorIsWritten)
{
    // Seven refused entries: four with a control character or a backslash, three that are not
    // UTF-8. One of the latter is a folder, R\xE9sum\xE9, which is reported once under its own
    // name; the file in it is not listed.
    for (const char* name : {"ctrl-\x01\x1b[31m.txt", "new\nline.txt", "back\\slash.txt", "caf\xE9.txt",
                             "\x83\x65\x83\x58\x83\x67.wav", "R\xE9sum\xE9/cv.txt", "\x1b]0;title\x07.txt"})
        ZpTest::WriteFileBytes(m_kit / name, "refused");
    const std::string refused = ": refused name: ";
    // The names come in byte order: 0x1B, then R, b, ca and ct. The last two, starting with n and
    // with 0x83, fall under "2 more". A backslash that belongs to a name is shown doubled, so it
    // cannot be read as the start of an escape.
    EXPECT_EQ(ScanThatWritesNothing(), "Developer console: No descriptor was written: 7 paths in " + m_kit.string() +
                                           " cannot go into one as they stand:\n\n"
                                           "\\x1B]0;title\\x07.txt" +
                                           refused +
                                           "it holds a control character\n"
                                           "R\\xE9sum\\xE9" +
                                           refused +
                                           "it is not UTF-8 text\n"
                                           "back\\\\slash.txt" +
                                           refused +
                                           "it holds a backslash\n"
                                           "caf\\xE9.txt" +
                                           refused +
                                           "it is not UTF-8 text\n"
                                           "ctrl-\\x01\\x1B[31m.txt" +
                                           refused +
                                           "it holds a control character\n"
                                           "... and 2 more, which the log lists.");
    EXPECT_TRUE(m_boxes.empty() || IsShowable(m_boxes[0]));
    // The first two are the names the box left out, the third is one it showed, so the log must
    // hold both kinds. In the second, 0x65, 0x58 and 0x67 are the plain letters e, X and g; only
    // the 0x83 before each is escaped.
    for (const char* shown : {"new\\nline.txt", "\\x83e\\x83X\\x83g.wav", "ctrl-\\x01\\x1B[31m.txt"})
        EXPECT_TRUE(m_log.Holds("\n    " + std::string(shown) + refused)) << shown;
}

// More paths than the log keeps lines between two of its writes: every one reaches it all the same.
TEST_F(DeveloperConsole, EveryPathTheScanCannotTakeReachesTheLogHoweverMany)
{
    // Taken from the queue's size, so there are more lines than slots even if that size changes.
    constexpr int kRefused = LogFile::kQueueSlots + 50;
    // Counting from 1000 gives the numbers equal length, so none is the beginning of another. The
    // number is joined at run time; written into the literal, its digits would be read as part of
    // the \x01 escape.
    for (int i = 0; i < kRefused; ++i)
        ZpTest::WriteFileBytes(m_kit / ("bad\x01" + std::to_string(1000 + i)), "refused");
    const std::string box = ScanThatWritesNothing();
    // The box names five paths whatever the total, so the rest is kRefused - 5.
    EXPECT_NE(box.find("... and " + std::to_string(kRefused - 5) + " more, which the log lists."), std::string::npos)
        << box;
    // Asserted, so the first missing line ends the test with its number instead of reporting each
    // one after it.
    for (int i = 0; i < kRefused; ++i)
        ASSERT_TRUE(m_log.Holds("\n    bad\\x01" + std::to_string(1000 + i) + ": refused name")) << i;
}

// The folder, scanned by a user who may not read all of it: ok/ with three files, locked/
// with three files closed to the user, and a closed file beside them.
TEST_F(DeveloperConsole, FilesTheUserMayNotReadAreNamedAndNoDescriptorIsWritten)
{
    // Root can read files of any mode, so nothing would be refused to it.
    ZP_RUN_AS_A_USER();
    fs::remove_all(m_kit);
    std::vector<fs::path> closed;
    for (const char* name :
         {"ok/1.txt", "ok/2.txt", "ok/3.txt", "locked/a.wav", "locked/b.wav", "locked/c.wav", "unreadable.bin"}) {
        ZpTest::WriteFileBytes(m_kit / name, "six b");
        if (std::string(name).rfind("ok/", 0) != 0)
            closed.push_back(m_kit / name);
    }
    // Only the files are closed, after all of them are written. The folder locked/ stays open, so
    // the scan can list its files and fails on opening each one.
    for (const fs::path& path : closed)
        fs::permissions(path, fs::perms::none);
    // The words in brackets are the system's text for EACCES, in the C locale or an English one.
    const std::string cannot = ": the file cannot be read (Permission denied)";
    // The closed file directly in the folder comes before those of the subfolder. Four paths are
    // fewer than the five a box names, so no line about more of them follows.
    EXPECT_EQ(ScanThatWritesNothing(), "Developer console: No descriptor was written: 4 paths in " + m_kit.string() +
                                           " cannot go into one as they stand:\n\n"
                                           "unreadable.bin" +
                                           cannot +
                                           "\n"
                                           "locked/a.wav" +
                                           cannot +
                                           "\n"
                                           "locked/b.wav" +
                                           cannot +
                                           "\n"
                                           "locked/c.wav" +
                                           cannot);
    for (const char* path : {"unreadable.bin", "locked/a.wav", "locked/b.wav", "locked/c.wav"})
        EXPECT_TRUE(m_log.Holds("\n    " + std::string(path) + cannot)) << path;
    for (const fs::path& path : closed)
        fs::permissions(path, fs::perms::owner_all);
}

TEST_F(DeveloperConsole, ScanDuringAScanAbortsItAndTheEndIsReportedWhenTheJobStops)
{
    Show();
    FillForm();
    const fs::path target = m_scratch / "Kit.zarndownload";
    // A file already at the target, so the test can tell an untouched file from one that was
    // replaced or removed.
    ZpTest::WriteFileBytes(target, "an older descriptor");
    m_dialog->descriptorAnswer = target.string();
    // The gate makes the order certain: without it the scan of this small folder might be over
    // before the second press, which would then start another scan instead of aborting the first.
    VObjectRef<GateJob> gate = BlockWorker();
    Press(m_dialog->GetScanButton());
    ASSERT_NE(m_dialog->GetScanJob(), nullptr);
    EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Abort");

    Press(m_dialog->GetScanButton());
    EXPECT_EQ(m_dialog->GetScanButton()->GetText().Str(), "Scan") << "at once";
    EXPECT_NE(m_dialog->GetScanJob(), nullptr) << "still waiting for the job to stop";
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_results.results.empty());

    // The worker leaves the gate and reaches the aborted scan; only then can the timer see it end
    // and report it.
    gate->open.store(true);
    ASSERT_TRUE(TickUntilScanEnds());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("aborted"), std::string::npos) << m_boxes[0];
    EXPECT_TRUE(m_dialog->alerts.empty());
    EXPECT_EQ(ZpTest::ReadFileBytes(target), "an older descriptor") << "the file there stays as it was";
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
}

TEST_F(DeveloperConsole, CancelClosesTheConsoleAndTheScanGoesOnToItsAlert)
{
    Show();
    FillForm();
    const fs::path target = m_scratch / "Kit.zarndownload";
    m_dialog->descriptorAnswer = target.string();
    VObjectRef<GateJob> gate = BlockWorker();
    Press(m_dialog->GetScanButton());
    // The scan is still queued behind the gate here, so the console is sure to close before the
    // scan does any work.
    Press(m_dialog->GetCancelButton());
    m_window.Step(300);
    EXPECT_EQ(m_results.results, std::vector<int>{-1});
    EXPECT_EQ(m_dialog->GetParent(), nullptr);
    ASSERT_NE(m_dialog->GetScanJob(), nullptr) << "the scan goes on";

    gate->open.store(true);
    // The console has left the window by now, and the end of the scan must still be reported
    // through its timer.
    ASSERT_TRUE(TickUntilScanEnds());
    EXPECT_EQ(m_dialog->alerts, std::vector<std::string>{"Job finished!"});
    EXPECT_TRUE(fs::exists(target));
}

TEST_F(DeveloperConsole, TheBrowseButtonsFillTheirBoxesUnlessCancelled)
{
    m_dialog->folderAnswer = m_kit.string();
    Press(m_dialog->GetBrowseButton());
    EXPECT_EQ(SString(m_dialog->GetRootPathBox()->GetText()).Str(), m_kit.string());

    const std::string setup = (m_kit / "sub" / "Setup.app").string();
    m_dialog->executableAnswer = setup;
    // Two of the three installer buttons are pressed with the same answer, so the empty W32 box
    // below shows that a button fills its own box only. The full path stays in the box as chosen;
    // it is made relative for the descriptor.
    Press(m_dialog->GetW64BrowseButton());
    Press(m_dialog->GetMacBrowseButton());
    EXPECT_EQ(SString(m_dialog->GetW64Box()->GetText()).Str(), setup);
    EXPECT_EQ(SString(m_dialog->GetMacBox()->GetText()).Str(), setup);
    EXPECT_EQ(SString(m_dialog->GetW32Box()->GetText()).Str(), "");

    m_dialog->folderAnswer.reset();
    m_dialog->executableAnswer.reset();
    Press(m_dialog->GetBrowseButton());
    Press(m_dialog->GetW32BrowseButton());
    EXPECT_EQ(SString(m_dialog->GetRootPathBox()->GetText()).Str(), m_kit.string()) << "a cancel changes nothing";
    EXPECT_EQ(SString(m_dialog->GetW32Box()->GetText()).Str(), "");
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F in one suite.
// SuggestedFileName is static and needs no dialog. A trailing slash must not give an empty name,
// and a path without any slash is a name already.
TEST(DeveloperConsoleText, TheSuggestedNameIsTheFoldersNameWithTheExtension)
{
    EXPECT_EQ(DeveloperDialog::SuggestedFileName("/data/packages/Kit").Str(), "Kit.zarndownload");
    EXPECT_EQ(DeveloperDialog::SuggestedFileName("/data/packages/Kit/").Str(), "Kit.zarndownload");
    EXPECT_EQ(DeveloperDialog::SuggestedFileName("Grand Piano").Str(), "Grand Piano.zarndownload");
}

#ifdef ZP_DEVELOPER_TEST_DRAWS
// The console filled in, its bar part way, slid into a 640 x 440 window and drawn by the root.
TEST_F(DeveloperConsole, SlidInItDrawsItsFormInTheApplicationsLook)
{
    using ZpTest::PixelNear;
    using ZpTest::Rgba;
    Show();
    FillForm();
    // Fixed paths replace those in the scratch folder, whose location could change the drawn text
    // and so the match with the reference image. Nothing is scanned, so they need not exist.
    SetBox(m_dialog->GetRootPathBox(), "/home/dev/packages/Kit");
    SetBox(m_dialog->GetW64Box(), "/home/dev/packages/Kit/sub/Setup.app");
    m_dialog->GetProgressBar()->SetValue(0.4f);
    ASSERT_EQ(m_dialog->GetRect(), TRect<int>(40, -1, 560, 372)) << "x = 640 / 2 - 560 / 2";

    ZpTest::TestCanvas canvas(640, 440);
    m_window.DrawInto(canvas);

    const Rgba surface{248, 249, 250, 255};
    const Rgba accent{52, 120, 198, 255};
    const Rgba control{230, 233, 237, 255};
    const Rgba white{255, 255, 255, 255};
    // Turns an offset within a control into a point on the canvas, so the samples follow the
    // controls if the layout moves them.
    const auto at = [](VCtrl::Ctrl* child, int dx, int dy) {
        const TRect<int> rect = child->GetAbsoluteRect();
        return VCtrl::TPoint<int>(rect.x + dx, rect.y + dy);
    };
    // The dialog starts at x = 40: the first sample lies 8 pixels inside its left edge, the next
    // 10 pixels outside it.
    EXPECT_TRUE(PixelNear(canvas, 40 + 8, 300, surface)) << "the dialog's body";
    EXPECT_TRUE(PixelNear(canvas, 30, 200, white)) << "left of the dialog";
    const auto scan = at(m_dialog->GetScanButton(), 5, 5);
    EXPECT_TRUE(PixelNear(canvas, scan.x, scan.y, accent)) << "Scan, the default button";
    const auto cancel = at(m_dialog->GetCancelButton(), 5, 5);
    EXPECT_TRUE(PixelNear(canvas, cancel.x, cancel.y, control)) << "Cancel";
    // At 0.4 even a bar as wide as the dialog would be filled for only 224 of its 560 pixels, so
    // 20 lies in the done part and 280 beyond it.
    const auto filled = at(m_dialog->GetProgressBar(), 20, 5);
    const auto empty = at(m_dialog->GetProgressBar(), 280, 5);
    EXPECT_TRUE(PixelNear(canvas, filled.x, filled.y, accent, 8)) << "the bar's done part";
    EXPECT_FALSE(PixelNear(canvas, empty.x, empty.y, accent, 8)) << "the rest of the bar";

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/app/shell/golden/developer-dialog.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}
#endif

#include "app/DesktopHandOff.h"

#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VString;

namespace {

DesktopHandOff& Installed()
{
    static DesktopHandOff handOff;
    return handOff;
}

// The box every failed hand-off shows, under its one title.
void ShowProblem(const SString& text)
{
    constexpr const char* kTitle = "Something went wrong!";
    const SString translated(Translate(kTitle));
    ShowMessageBox(translated.IsEmpty() ? SString(kTitle) : translated, text);
}

// The user asked for it, so a failure is never only a line on the terminal: a box says what
// could not be done, to which path, and why when the desktop said.
void ReportFailure(const char* action, const SString& path, const SString& reason)
{
    SString text = VFoundation::FormatString("Zarn Pellucor could not %s \"%s\".", action, path.c_str());
    if (!reason.IsEmpty())
        text += SString(" ") + reason;
    // The desktop's reasons are sentences without their full stop.
    if (!reason.IsEmpty() && std::string_view(".!?").find(reason.Str().back()) == std::string_view::npos)
        text += ".";
    ShowProblem(text);
}

// A program started by the desktop, or told to the stand-in; a failure is reported.
pid_t Start(const SString& program, const SString& argument, const std::function<pid_t(SString& reason)>& launch)
{
    SString reason;
    const pid_t pid = Installed().startProgram ? Installed().startProgram(program, argument) : launch(reason);
    if (pid == 0)
        ReportFailure("start", program, reason);
    return pid;
}

// What Run does with an installer the rule did not refuse: the checked file started in its own
// folder, a document opened, the folder shown.
bool Carry(InstallerRule::Action action, const SString& installer, const SString& packageFolder,
           const InstallerRule::CheckedInstaller& checked)
{
    switch (action) {
    case InstallerRule::Action::kStart:
        return Start(installer, SString(),
                     [&](SString& why) { return InstallerWatch::Start(checked, installer, why, ShowProblem); }) != 0;
    case InstallerRule::Action::kOpen: return OpenFileWithDefaultApplication(installer);
    case InstallerRule::Action::kShowFolder: return ShowInFileManager(packageFolder);
    case InstallerRule::Action::kRefuse: break;
    }
    return false;
}

// The rule's refusal, logged, as the sentence the user reads.
// An installer started earlier and still running is left to run alone: a press on Run again (its
// window slow to show, the user unsure the first press took) starts no second copy beside it.
bool StillRunning(const SString& installer)
{
    const pid_t running = InstallerWatch::Running(installer);
    if (running != 0)
        ShellServices().WriteLogLine(
            VFoundation::FormatString("The installer %s is still running (process %d): it is not started again.",
                                      PackagePaths::Printable(installer).c_str(), static_cast<int>(running)));
    return running != 0;
}

SString RefusalText(const SString& installer, const SString& reason)
{
    ShellServices().WriteLogLine("Not running the installer " + PackagePaths::Printable(installer) + ": " + reason);
    return SString("It was not started: ") + reason + ".";
}

// The path shown by the file manager, or the desktop's reason why not. The file manager answers
// later: when it cannot show a file and its folder cannot be opened either, `failed` is told then.
bool Reveal(const SString& path, SString& reason, std::function<void(const SString& reason)> failed = nullptr)
{
    return Installed().showInFileManager ? Installed().showInFileManager(path)
                                         : VCtrl::RevealInFinder(path, &reason, std::move(failed));
}

// Whether the two descriptors hold one file.
bool SameFile(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether `path` names the file `fd` holds, or is the path it was reached by.
bool SameFile(const SString& path, const SString& heldPath, int fd)
{
    struct stat wanted {};
    struct stat held {};
    return path == heldPath || (stat(path.c_str(), &wanted) == 0 && fstat(fd, &held) == 0 &&
                                wanted.st_dev == held.st_dev && wanted.st_ino == held.st_ino);
}

// An installer up to this size is read at once, as fast as handing the read to a thread and back.
constexpr off_t kReadAtOnce = off_t(1) << 20;

// What the reading thread shares with the main loop: the file, and what its CRC was found to be.
// Shared, so that it outlives whichever of the two ends last.
struct CrcRead {
    std::shared_ptr<InstallerRule::CheckedInstaller> checked;
    uint32_t expected = 0;
    std::atomic<bool> matches{false};
};

// Why the press's package cannot be reached because its drive is away; empty while it can.
SString WhyDriveAway(const RunPress& press) { return press.whyDriveAway ? press.whyDriveAway() : SString(); }

// Run for a package whose drive is away: the box says so, with the folder, as the package's row
// does.
bool ReportDriveAway(const SString& installer, const SString& packageFolder, const SString& why)
{
    ShellServices().WriteLogLine("Not running the installer " + PackagePaths::Printable(installer) +
                                 ": its drive is away: " + PackagePaths::Printable(why));
    ReportFailure("run", installer,
                  "It was not started: its drive is away: \"" + PackagePaths::Printable(packageFolder) + "\". " +
                      PackagePaths::Printable(why) + " Press Run again once the drive is back.");
    return false;
}

// An installer whose CRC is read beside the main loop (a large one read cold from disk takes
// seconds), and the presses it answers: the first, and those made for the same file meanwhile.
// Main loop only.
struct InstallerCheck {
    SString installer;
    SString packageFolder;
    SString downloadLocation;
    std::shared_ptr<CrcRead> read;
    std::vector<RunPress> presses;

    // The first press that still stands; null when none does.
    const RunPress* StandingPress() const
    {
        const auto standing = std::find_if(presses.begin(), presses.end(),
                                           [](const RunPress& press) { return !press.stands || press.stands(); });
        return standing == presses.end() ? nullptr : &*standing;
    }
};

std::vector<std::unique_ptr<InstallerCheck>>& BeingChecked()
{
    static std::vector<std::unique_ptr<InstallerCheck>> checks;
    return checks;
}

std::function<void()>& ReadHook()
{
    static std::function<void()> hook;
    return hook;
}

// Set on the main thread, called on the reading thread.
struct ReadingHook {
    std::mutex mutex;
    std::function<void()> hook;
};

ReadingHook& TheReadingHook()
{
    static ReadingHook* const hook = new ReadingHook;
    return *hook;
}

void AtReadingStart()
{
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(TheReadingHook().mutex);
        hook = TheReadingHook().hook;
    }
    if (hook)
        hook();
}

InstallerCheck* FindChecked(const SString& installer)
{
    for (const auto& check : BeingChecked())
        if (SameFile(installer, check->installer, check->read->checked->Descriptor()))
            return check.get();
    return nullptr;
}

// A press while its installer is read is part of the request that started the read, and holds it
// up as long as it stands itself.
bool StillChecked(const SString& installer, RunPress& press)
{
    InstallerCheck* check = FindChecked(installer);
    if (!check)
        return false;
    check->presses.push_back(std::move(press));
    ShellServices().WriteLogLine(VFoundation::FormatString(
        "The installer %s is still being checked: the press is part of the one that began the check.",
        PackagePaths::Printable(installer).c_str()));
    return true;
}

// What Run does once the rule has decided: the decision carried out, or the refusal told; the
// folder is shown in place of an installer that did not start.
bool Finish(InstallerRule::Action action, const SString& installer, const SString& packageFolder, const SString& reason,
            const InstallerRule::CheckedInstaller& checked)
{
    if (action == InstallerRule::Action::kShowFolder)
        return ShowInFileManager(packageFolder);
    if (action == InstallerRule::Action::kRefuse)
        ReportFailure("run", installer, RefusalText(installer, reason));
    else if (Carry(action, installer, packageFolder, checked))
        return true;
    // The folder lets the user see what was downloaded. The box above already says the press
    // failed, so a folder that cannot be shown either is not told a second time.
    SString ignored;
    Reveal(packageFolder, ignored);
    return false;
}

bool ConcludeRead(const SString& installer, const SString& packageFolder, InstallerRule::CheckedInstaller& checked,
                  bool crcMatches)
{
    SString reason;
    const InstallerRule::Action action = InstallerRule::Conclude(installer, crcMatches, reason, checked);
    return Finish(action, installer, packageFolder, reason, checked);
}

// The end of a check that took a while. The user may have moved on meanwhile: cleared the row,
// removed the package, quit, removed or replaced the file (which the held descriptor would still
// read and start) or pulled out its drive. So the result counts only while a press it answers
// stands, and only for the file the path names now, judged as a press now would judge it.
void ActOnRead(InstallerCheck& check)
{
    const SString& installer = check.installer;
    const RunPress* press = check.StandingPress();
    if (!press) {
        ShellServices().WriteLogLine(
            "Not running the installer " + PackagePaths::Printable(installer) +
            ": it was checked, but no press that asked for it stands any more (its row was cleared, its package "
            "removed or the application is quitting)");
        return;
    }
    if (const SString driveAway = WhyDriveAway(*press); !driveAway.IsEmpty()) {
        ReportDriveAway(installer, check.packageFolder, driveAway);
        return;
    }
    SString reason;
    InstallerRule::CheckedInstaller now;
    const std::optional<InstallerRule::Action> decided =
        InstallerRule::Screen(installer, check.packageFolder, check.downloadLocation, false, reason, now);
    if (decided) {
        Finish(*decided, installer, check.packageFolder, reason, now);
        return;
    }
    InstallerRule::CheckedInstaller& read = *check.read->checked;
    if (!SameFile(now.Descriptor(), read.Descriptor())) {
        Finish(InstallerRule::Action::kRefuse, installer, check.packageFolder,
               "it was replaced while it was being checked", now);
        return;
    }
    ConcludeRead(installer, check.packageFolder, read, check.read->matches.load());
}

gboolean OnCrcRead(gpointer data)
{
    if (ReadHook())
        ReadHook()();
    // Looked for after the hook, which may press Run again.
    auto& checks = BeingChecked();
    const auto found = std::find_if(checks.begin(), checks.end(), [data](const std::unique_ptr<InstallerCheck>& check) {
        return check->read.get() == data;
    });
    if (found == checks.end())
        return G_SOURCE_REMOVE;
    const std::unique_ptr<InstallerCheck> check = std::move(*found);
    checks.erase(found);
    ActOnRead(*check);
    return G_SOURCE_REMOVE;
}

// A press on Run for an installer that is still checked or still runs adds nothing to it.
bool UnderWay(const SString& installer, RunPress& press)
{
    return StillRunning(installer) || StillChecked(installer, press);
}

void ReadCrcBeside(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                   std::shared_ptr<InstallerRule::CheckedInstaller> checked, uint32_t expected, RunPress press)
{
    auto read = std::make_shared<CrcRead>();
    read->checked = std::move(checked);
    read->expected = expected;
    auto check = std::make_unique<InstallerCheck>();
    check->installer = installer;
    check->packageFolder = packageFolder;
    check->downloadLocation = downloadLocation;
    check->read = read;
    check->presses.push_back(std::move(press));
    BeingChecked().push_back(std::move(check));
    std::thread([read] {
        AtReadingStart();
        read->matches = InstallerRule::CrcMatches(*read->checked, read->expected);
        g_idle_add(OnCrcRead, read.get());
    }).detach();
}

} // namespace

void SetDesktopHandOff(DesktopHandOff handOff) { Installed() = std::move(handOff); }

bool ShowInFileManager(const SString& path)
{
    SString reason;
    const bool shown = Reveal(path, reason, [path](const SString& why) { ReportFailure("show", path, why); });
    if (!shown)
        ReportFailure("show", path, reason);
    return shown;
}

bool OpenFileWithDefaultApplication(const SString& path)
{
    SString reason;
    const bool opened = Installed().openWithDefaultApplication ? Installed().openWithDefaultApplication(path)
                                                               : VCtrl::OpenWithDefaultApplication(path, &reason);
    if (!opened)
        ReportFailure("open", path, reason);
    return opened;
}

pid_t StartProgram(const SString& program, const SString& argument)
{
    return Start(program, argument, [&](SString& reason) {
        return VFoundation::LaunchApplication(VString(program), VString(argument), &reason);
    });
}

bool RunPackageInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                         const uint32_t* expectedCrc, RunPress press)
{
    if (UnderWay(installer, press))
        return true;
    if (const SString driveAway = WhyDriveAway(press); !driveAway.IsEmpty())
        return ReportDriveAway(installer, packageFolder, driveAway);
    SString reason;
    auto checked = std::make_shared<InstallerRule::CheckedInstaller>();
    const std::optional<InstallerRule::Action> decided =
        InstallerRule::Screen(installer, packageFolder, downloadLocation, false, reason, *checked);
    if (decided)
        return Finish(*decided, installer, packageFolder, reason, *checked);
    struct stat info {};
    if (!expectedCrc || (fstat(checked->Descriptor(), &info) == 0 && info.st_size <= kReadAtOnce))
        return ConcludeRead(installer, packageFolder, *checked,
                            !expectedCrc || InstallerRule::CrcMatches(*checked, *expectedCrc));
    ReadCrcBeside(installer, packageFolder, downloadLocation, std::move(checked), *expectedCrc, std::move(press));
    return true;
}

bool InstallerBeingChecked(const SString& installer) { return FindChecked(installer) != nullptr; }

bool RunRecordedInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                          RunPress press)
{
    if (UnderWay(installer, press))
        return true;
    if (const SString driveAway = WhyDriveAway(press); !driveAway.IsEmpty())
        return ReportDriveAway(installer, packageFolder, driveAway);
    SString reason;
    InstallerRule::CheckedInstaller checked;
    const InstallerRule::Action action =
        InstallerRule::PrepareRecorded(installer, packageFolder, downloadLocation, nullptr, reason, checked);
    if (action != InstallerRule::Action::kRefuse)
        return Carry(action, installer, packageFolder, checked);
    const SString refusal = RefusalText(installer, reason);
    struct stat info {};
    if (lstat(packageFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        ReportFailure("run", installer, refusal);
        return false;
    }
    const SString question =
        VFoundation::FormatString("Zarn Pellucor could not run \"%s\". ", installer.c_str()) + refusal +
        VFoundation::FormatString(" The package is in \"%s\". Show it in the file manager?", packageFolder.c_str());
    if (ConfirmYesNo(question))
        ShowInFileManager(packageFolder);
    return false;
}

void SetInstallerReadHook(std::function<void()> hook) { ReadHook() = std::move(hook); }

void SetInstallerReadingHook(std::function<void()> hook)
{
    const std::lock_guard<std::mutex> lock(TheReadingHook().mutex);
    TheReadingHook().hook = std::move(hook);
}

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}

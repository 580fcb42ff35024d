#include "app/DesktopHandOff.h"

#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "app/downloads/InstallerWriters.h"
#include "app/downloads/PackagePaths.h"
#include "app/products/ShellServices.h"
#include "foundation/system/ApplicationEnvironment.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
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

// What Run does with an installer the rule did not refuse: the checked file started in its own
// folder, a document opened, the folder shown. Another press judged beside this one may have
// started the same file meanwhile: no second copy starts.
bool Carry(InstallerRule::Action action, const SString& installer, const SString& packageFolder,
           const InstallerRule::CheckedInstaller& checked)
{
    switch (action) {
    case InstallerRule::Action::kStart:
        if (StillRunning(installer))
            return true;
        return Start(installer, SString(),
                     [&](SString& why) { return InstallerWatch::Start(checked, installer, why, ShowProblem); }) != 0;
    case InstallerRule::Action::kOpen: return OpenFileWithDefaultApplication(installer);
    case InstallerRule::Action::kShowFolder: return ShowInFileManager(packageFolder);
    case InstallerRule::Action::kRefuse: break;
    }
    return false;
}

// The rule's refusal, logged, as the sentence the user reads.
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

// What a press on Run asks to be judged: the installer, where it is judged from, and the CRC it
// must have.
struct RunAsk {
    SString installer;
    SString packageFolder;
    SString downloadLocation;
    bool recorded = false; // the history's press: judged by PrepareRecorded, refused with a question
    std::optional<uint32_t> expected;
    HistoryLog::Kind line = HistoryLog::Kind::kUnsaid; // what the history's line says it records

    bool operator==(const RunAsk&) const = default;
};

// What the judging thread shares with the main loop: what to judge, and what it found. Shared, so
// that it outlives whichever of the two ends last; what it found is read on the main loop once
// the thread has said so.
struct Judgement : RunAsk {
    explicit Judgement(RunAsk ask) : RunAsk(std::move(ask)) {}

    std::atomic<bool> stop{false};

    std::optional<InstallerRule::Action> decided;
    SString reason;
    InstallerRule::CheckedInstaller checked;
    bool crcMatches = true;
};

// An installer judged beside the main loop (a package of thousands of files takes a while, a large
// installer's CRC read cold from disk seconds), and the presses it answers: the first, and those
// made for the same file meanwhile. Main loop only.
struct InstallerCheck {
    std::shared_ptr<Judgement> work;
    std::thread thread;
    // The file the installer's path named as it was pressed, where it named one.
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<RunPress> presses;

    InstallerCheck() = default;
    InstallerCheck(const InstallerCheck&) = delete;
    InstallerCheck& operator=(const InstallerCheck&) = delete;
    // Whatever ends it (the quit, the end of the program) ends its thread first, at its next entry.
    ~InstallerCheck()
    {
        work->stop = true;
        if (thread.joinable())
            thread.join();
    }

    // The first press that still stands; null when none does.
    const RunPress* StandingPress() const
    {
        const auto standing = std::find_if(presses.begin(), presses.end(),
                                           [](const RunPress& press) { return !press.stands || press.stands(); });
        return standing == presses.end() ? nullptr : &*standing;
    }
    // Whether the path names the installer this judges: as pressed, or the same file.
    bool Judges(const SString& path) const
    {
        struct stat info {};
        return path == work->installer ||
               (known && stat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode);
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

// The judgement under way of the installer at this path that `asks` accepts; one ended by the quit
// is none.
InstallerCheck* FindChecked(
    const SString& installer, const std::function<bool(const RunAsk&)>& asks = [](const RunAsk&) { return true; })
{
    for (const auto& check : BeingChecked())
        if (!check->work->stop && check->Judges(installer) && asks(*check->work))
            return check.get();
    return nullptr;
}

// A press while its installer is judged for the very same ask (the same file, judged from the same
// folders, with the same CRC, from the downloads page or the history alike) is part of the request
// that started the judgement, and holds it up as long as it stands itself. A press that asks
// another thing is judged on its own: the judgement under way would answer what it never checked.
bool StillChecked(const RunAsk& ask, RunPress& press)
{
    const auto same = [&ask](const RunAsk& judged) {
        RunAsk pressed = ask;
        pressed.installer = judged.installer; // the same file, however its path is spelled
        return pressed == judged;
    };
    InstallerCheck* check = FindChecked(ask.installer, same);
    const SString printable = PackagePaths::Printable(ask.installer);
    if (!check) {
        if (FindChecked(ask.installer))
            ShellServices().WriteLogLine(VFoundation::FormatString(
                "The installer %s is being checked for another press that asks otherwise: this press is checked on "
                "its own.",
                printable.c_str()));
        return false;
    }
    check->presses.push_back(std::move(press));
    ShellServices().WriteLogLine(VFoundation::FormatString(
        "The installer %s is still being checked: the press is part of the one that began the check.",
        printable.c_str()));
    return true;
}

// What Run from the downloads page does once the rule has decided: the decision carried out, or
// the refusal told; the folder is shown in place of an installer that did not start.
bool Finish(InstallerRule::Action action, const SString& installer, const SString& packageFolder, const SString& reason,
            const InstallerRule::CheckedInstaller& checked)
{
    if (action == InstallerRule::Action::kShowFolder)
        return ShowInFileManager(packageFolder);
    if (action == InstallerRule::Action::kRefuse)
        ReportFailure("run", installer, RefusalText(installer, reason));
    else if (Carry(action, installer, packageFolder, checked))
        return true;
    // The folder lets the user see what was downloaded, where nobody else may show theirs under
    // its path. The box above already says the press failed, so a folder that cannot be shown
    // either is not told a second time.
    SString ignored;
    if (InstallerRule::MayShowByPath(packageFolder, checked))
        Reveal(packageFolder, ignored);
    return false;
}

// The same for Run from the history: a refusal says where the package (a single file, as its
// `line` says) is and, when its folder is there and nobody else may show theirs under its path,
// offers to show it in the file manager. A remedy that downloads again sends the user to the new
// download's row or line: this line names what it recorded, for ever.
bool FinishRecorded(InstallerRule::Action action, const SString& installer, const SString& packageFolder,
                    const SString& reason, const InstallerRule::CheckedInstaller& checked, HistoryLog::Kind line)
{
    if (action != InstallerRule::Action::kRefuse)
        return Carry(action, installer, packageFolder, checked);
    const SString refusal = RefusalText(installer, SString(InstallerRule::ForAHistoryLine(reason.Str())));
    struct stat info {};
    if (lstat(packageFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        !InstallerRule::MayShowByPath(packageFolder, checked)) {
        ReportFailure("run", installer, refusal);
        return false;
    }
    const SString question = VFoundation::FormatString("Zarn Pellucor could not run \"%s\". ", installer.c_str()) +
                             refusal +
                             VFoundation::FormatString(line == HistoryLog::Kind::kSingleFile
                                                           ? " The file is in \"%s\". Show it in the file manager?"
                                                           : " The package is in \"%s\". Show it in the file manager?",
                                                       packageFolder.c_str());
    if (ConfirmYesNo(question))
        ShowInFileManager(packageFolder);
    return false;
}

// The end of a judgement made beside the main loop. The user may have moved on meanwhile: cleared
// the row, removed the package, quit, removed or replaced the file (which the held descriptor
// would still read and start) or pulled out its drive. So the result counts only while a press it
// answers stands, and only for the file the path names now; what was judged the user's alone is
// not judged again, as nobody else may have changed it.
void ActOnJudged(InstallerCheck& check)
{
    Judgement& work = *check.work;
    const SString& installer = work.installer;
    const auto finish = [&work](InstallerRule::Action action, const SString& installer, const SString& packageFolder,
                                const SString& reason, const InstallerRule::CheckedInstaller& checked) {
        return work.recorded ? FinishRecorded(action, installer, packageFolder, reason, checked, work.line)
                             : Finish(action, installer, packageFolder, reason, checked);
    };
    const RunPress* press = check.StandingPress();
    if (!press || work.stop) {
        ShellServices().WriteLogLine(
            "Not running the installer " + PackagePaths::Printable(installer) +
            ": it was checked, but no press that asked for it stands any more (its row was cleared, its package "
            "removed or the application is quitting)");
        return;
    }
    if (const SString driveAway = WhyDriveAway(*press); !driveAway.IsEmpty()) {
        ReportDriveAway(installer, work.packageFolder, driveAway);
        return;
    }
    if (work.decided) {
        finish(*work.decided, installer, work.packageFolder, work.reason, work.checked);
        return;
    }
    SString reason;
    const InstallerRule::Action action =
        InstallerRule::StillLeadsTo(installer, work.packageFolder, work.downloadLocation, work.recorded, work.line,
                                    work.checked, reason)
            ? InstallerRule::Conclude(installer, work.crcMatches, reason, work.checked)
            : InstallerRule::Action::kRefuse;
    finish(action, installer, work.packageFolder, reason, work.checked);
}

gboolean OnJudged(gpointer data)
{
    if (ReadHook())
        ReadHook()();
    // Looked for after the hook, which may press Run again, or quit.
    auto& checks = BeingChecked();
    const auto found = std::find_if(checks.begin(), checks.end(), [data](const std::unique_ptr<InstallerCheck>& check) {
        return check->work.get() == data;
    });
    if (found == checks.end())
        return G_SOURCE_REMOVE;
    const std::unique_ptr<InstallerCheck> check = std::move(*found);
    checks.erase(found);
    if (check->thread.joinable())
        check->thread.join(); // it has said all it had to
    ActOnJudged(*check);
    return G_SOURCE_REMOVE;
}

// A press on Run for an installer that is still running, or still checked for the same ask, adds
// nothing to it.
bool UnderWay(const RunAsk& ask, RunPress& press) { return StillRunning(ask.installer) || StillChecked(ask, press); }

// Judges the installer beside the main loop, and reads its CRC there when one is expected; what
// follows happens once it has been judged, on the main loop.
void JudgeBeside(RunAsk ask, RunPress press)
{
    auto work = std::make_shared<Judgement>(std::move(ask));
    auto check = std::make_unique<InstallerCheck>();
    check->work = work;
    const SString& installer = work->installer;
    struct stat info {};
    if (stat(installer.c_str(), &info) == 0) {
        check->known = true;
        check->device = info.st_dev;
        check->inode = info.st_ino;
    }
    check->presses.push_back(std::move(press));
    check->thread = std::thread([work] {
        work->decided = InstallerRule::Screen(work->installer, work->packageFolder, work->downloadLocation,
                                              work->recorded, work->line, work->reason, work->checked, &work->stop);
        if (!work->decided && work->expected)
            work->crcMatches = InstallerRule::CrcMatches(work->checked, *work->expected, &work->stop);
        g_idle_add(OnJudged, work.get());
    });
    BeingChecked().push_back(std::move(check));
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

namespace {

// Run as a press asks it, from the downloads page or the history.
bool RunAsked(RunAsk ask, RunPress press)
{
    if (UnderWay(ask, press))
        return true;
    if (const SString driveAway = WhyDriveAway(press); !driveAway.IsEmpty())
        return ReportDriveAway(ask.installer, ask.packageFolder, driveAway);
    JudgeBeside(std::move(ask), std::move(press));
    return true;
}

} // namespace

bool RunPackageInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                         const uint32_t* expectedCrc, RunPress press)
{
    return RunAsked({installer, packageFolder, downloadLocation, false,
                     expectedCrc ? std::optional<uint32_t>(*expectedCrc) : std::nullopt},
                    std::move(press));
}

bool InstallerBeingChecked(const SString& installer) { return FindChecked(installer) != nullptr; }

bool InstallerChecksUnderWay() { return !BeingChecked().empty(); }

bool RunRecordedInstaller(const SString& installer, const SString& packageFolder, const SString& downloadLocation,
                          RunPress press, HistoryLog::Kind line)
{
    return RunAsked({installer, packageFolder, downloadLocation, true, std::nullopt, line}, std::move(press));
}

void EndInstallerChecks()
{
    for (const auto& check : BeingChecked())
        check->work->stop = true;
    for (const auto& check : BeingChecked())
        if (check->thread.joinable())
            check->thread.join();
}

void SetInstallerReadHook(std::function<void()> hook) { ReadHook() = std::move(hook); }

bool ChooseFilesToOpen(const VString& message, const VString& startFolder, const VCtrl::FileDialog::FilterList& filters,
                       std::vector<VString>& paths)
{
    if (Installed().chooseFilesToOpen)
        return Installed().chooseFilesToOpen(message, startFolder, filters, paths);
    return VCtrl::FileDialog::OpenFiles(message, startFolder, filters, paths);
}

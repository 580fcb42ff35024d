#pragma once

// What the application hands to the desktop beyond message boxes: a path shown in the file
// manager, a file opened with its default application, a program started, and the panel that
// lets the user pick files to open. Each goes to the real desktop (GIO and D-Bus, posix_spawn,
// the GTK file chooser) unless a stand-in is installed; tests install recorders, so that no file
// manager, installer or panel starts. Main thread only.

#include "app/downloads/HistoryLog.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "gui/gtk/FileDialog.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <sys/types.h>

struct DesktopHandOff {
    // True when something could show the path.
    std::function<bool(const VFoundation::SString& path)> showInFileManager;
    // True when an application took the file.
    std::function<bool(const VFoundation::SString& path)> openWithDefaultApplication;
    // The started program's process id, 0 when it could not be started.
    std::function<pid_t(const VFoundation::SString& program, const VFoundation::SString& argument)> startProgram;
    // Several files; false when the user cancelled.
    std::function<bool(const VFoundation::VString& message, const VFoundation::VString& startFolder,
                       const VCtrl::FileDialog::FilterList& filters, std::vector<VFoundation::VString>& paths)>
        chooseFilesToOpen;
};

// Installs the stand-ins; every empty member goes to the real desktop again.
void SetDesktopHandOff(DesktopHandOff handOff);

// Each hand-off below that fails tells the user in a message box ("Something went wrong!"),
// naming the path and the desktop's reason; its callers need not report it again.

// A folder is opened, a file shown selected in its folder. The file manager is not waited for:
// true once it was asked, and a failure it answers later (when the folder cannot be opened in its
// place either) is told then.
bool ShowInFileManager(const VFoundation::SString& path);
bool OpenFileWithDefaultApplication(const VFoundation::SString& path);
// The program at the path with the argument as its only argument (none when empty), without a
// shell.
pid_t StartProgram(const VFoundation::SString& program, const VFoundation::SString& argument);
// What a press on Run knows of its package beyond the paths: whether the press still stands (a
// row's while its package is listed, not removed, by the running application; the history's while
// the application runs), and why the package's files are out of reach (its drive is away, in the
// drive's words; empty while they are not). Null members: the press stands, the files are in reach.
struct RunPress {
    std::function<bool()> stands;
    std::function<VFoundation::SString()> whyDriveAway;
};

// "Run" for a finished package of the downloads page: the installer is started, opened or its
// folder shown as InstallerRule::Prepare decides, judged from the download location. The
// judgement (its whole package walked, and its CRC read where one is expected) is made beside the
// main loop, which goes on drawing and answering meanwhile: what follows happens once it has been
// made. What starts is the file the rule checked, in its own folder (a stand-in is told its path).
// A refusal is told in a box and logged, and the package folder is then shown in its place; one
// request tells at most one failure: the folder is not reported when it cannot be shown after the
// installer failed. A started installer is followed to its end (InstallerWatch): its exit status
// and the last lines of its output are logged, and a failure within its first seconds is told in
// the same box. While an installer started from the same file still runs, nothing starts (the log
// says so), whichever press started it. A press on Run for the same installer while it is judged is
// part of the same request where it asks the same thing (the same package folder and location, the
// same CRC or none, from the downloads page or the history, as the judgement under way); a press
// that asks anything else is judged on its own. The user may move on while it is judged: the
// judgement is acted on only while one of the presses it answers still stands (else nothing starts and
// nothing is told: the log says why), and only on the file that was judged, as a press then would
// find it: an installer removed meanwhile, or its package folder, is missing; its drive gone,
// away; one replaced is refused. While the package's drive is away nothing is looked for where its
// folder was (the folder the drive was mounted on, or the disk beneath it, may hold anything): the
// box says the drive is away and names the package folder, as the package's row does. True while
// the request is under way; false when it was refused at once (its drive is away).
bool RunPackageInstaller(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
                         const VFoundation::SString& downloadLocation, const uint32_t* expectedCrc,
                         RunPress press = {});
// Whether Run's check of the installer at this path (the same file however its path is spelled)
// is under way; and whether any is.
bool InstallerBeingChecked(const VFoundation::SString& installer);
bool InstallerChecksUnderWay();
// The same for a package the history records, judged by InstallerRule::PrepareRecorded as what
// its line records (`line`, InstallerRule::WhatItRecords): its folder may lie where the download
// location was. A refusal says where the package is and, when its folder is there, offers to show
// it in the file manager.
bool RunRecordedInstaller(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
                          const VFoundation::SString& downloadLocation, RunPress press = {},
                          HistoryLog::Kind line = HistoryLog::Kind::kUnsaid);
// Called on the main loop once an installer has been judged beside it (and its CRC read), before
// the judgement is acted on: the moment a test clears the row, removes the file or quits. Null for
// none.
void SetInstallerReadHook(std::function<void()> hook);
// As the application quits: every judgement under way ends at its next entry, and is waited for;
// nothing is acted on afterwards.
void EndInstallerChecks();
bool ChooseFilesToOpen(const VFoundation::VString& message, const VFoundation::VString& startFolder,
                       const VCtrl::FileDialog::FilterList& filters, std::vector<VFoundation::VString>& paths);

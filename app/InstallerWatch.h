#pragma once

// An installer the user started is followed to its end, so that a failure is never only a few
// lines on a terminal nobody looks at: its exit status and the last lines of its output (standard
// output and error together) go to the application log, and when it fails within its first
// seconds (its payload missing, a program it needs not installed) the user is told. Its output
// goes to a file of its own in the logs folder (InstallerOutput), never to a pipe of ours: nothing
// of it is read while it runs, however much it writes, and neither it nor a program it leaves
// running is killed or held when the application quits. Its input is the null device. Its end is
// awaited with a GLib child watch on the default main context, and its last lines are read from
// the file's last bytes then; the file is kept small meanwhile, and removed once the installer and
// every program it left running (in its process group, or holding the file open) have ended; the
// next run removes, from its start, what is left but what a program still holds, and keeps that
// small while it lasts. Nothing blocks the main thread. Main thread only.

#include "app/downloads/InstallerRule.h"
#include "foundation/text/SString.h"

#include <chrono>
#include <cstddef>
#include <functional>

#include <sys/types.h>

namespace InstallerWatch {

// How many of the output's last lines the log keeps, and how long after its start a failure is
// still told to the user: later, the user has been dealing with the installer's own windows.
constexpr size_t kTailLines = 10;
constexpr std::chrono::seconds kEarlyFailure{10};

// An installer writes its output (standard output and error together) into a file of its own in
// the logs folder, named with this prefix (InstallerOutput); while the application runs, the file
// takes about this much space at most, plus what the installer writes in a tenth of a second.
constexpr const char* kOutputFilePrefix = "Installer output ";
constexpr off_t kOutputFileLimit = off_t(4) << 20;

// Starts the checked installer in its own folder, as VFoundation::LaunchApplicationFile does, and
// follows it; `tellUser` is given the sentence for the user when it fails early. Its process id,
// 0 when it could not be started, with `reason` set.
pid_t Start(const InstallerRule::CheckedInstaller& checked, const VFoundation::SString& installer,
            VFoundation::SString& reason, std::function<void(const VFoundation::SString& text)> tellUser);

// Takes up what earlier runs of the application left in the logs folder, as the application
// starts: a program an earlier run's installer left running may still write into its output
// file, which is then kept within its bound from now on, as this run's own are; the others are
// taken away. The looking is done beside the main loop.
void TakeUpLeftOvers();
// Whether that is still under way.
bool TakingUpLeftOvers();

// Called on the main thread at each round of keeping the output files within their bound: the
// moment a test lets a look it holds go on. Null for none.
void SetBoundRoundHook(std::function<void()> hook);

// The process id of an installer started from this file (the same file however its path is
// spelled) that has not ended yet; 0 when none. A second press on Run while it runs must not
// start a second copy beside it.
pid_t Running(const VFoundation::SString& installer);

} // namespace InstallerWatch

#pragma once

// An installer the user started is followed to its end, so that a failure is never only a few
// lines on a terminal nobody looks at: its exit status and the last lines of its output (standard
// output and error together) go to the application log, and when it fails within its first
// seconds (its payload missing, a program it needs not installed) the user is told. Its output is
// read and its end awaited on the default main context (a descriptor watch and a GLib child
// watch): nothing blocks the main thread. Main thread only.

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

// Starts the checked installer in its own folder, as VFoundation::LaunchApplicationFile does, and
// follows it; `tellUser` is given the sentence for the user when it fails early. Its process id,
// 0 when it could not be started, with `reason` set.
pid_t Start(const InstallerRule::CheckedInstaller& checked, const VFoundation::SString& installer,
            VFoundation::SString& reason, std::function<void(const VFoundation::SString& text)> tellUser);

} // namespace InstallerWatch

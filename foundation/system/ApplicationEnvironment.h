#pragma once

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace VFoundation {

class PathWriters;

// Process-wide facts about the running application, filled at start-up and kept until exit.
// The application identifier is a reverse-domain name ("com.company.product"); the executable
// is the running program (/proc/self/exe); resources live beside its folder.

// Keeps the identifier; with setUpPaths and an identifier of at least two dots, also takes the
// company and the product from it and sets up the paths.
void InitApplicationEnvironment(const char* applicationIdentifier, bool setUpPaths);
void SetProductName(const char* name);
// Stores product and company; the support folders are fixed on the first call only, and the
// user's is created (0700) when missing.
void SetUpApplicationPaths(const char* product, const char* company);
VString GetExecutablePath();
void ClearMainBundle();
void SetMainWindowHandle(void* handle);

SString GetProductName();
SString GetCompanyName();
SString GetUserSupportPath();    // $XDG_DATA_HOME/<company>/<product>
SString GetMachineSupportPath(); // /usr/local/share/<company>/<product>

// True when no other process of this application holds its instance lock. The lock (a file
// in $XDG_RUNTIME_DIR named after the product) is taken on the first call and kept until
// the process ends.
bool IsSingleInstance();
// IsSingleInstance for a start that may meet a copy still ending: while the copy that holds the
// lock has marked itself ending, waits for it to end, up to the bound. False at once when the
// copy runs on, and false when it has not ended within the bound.
bool WaitForSingleInstance(std::chrono::milliseconds bound);
// Marks this process as ending until it ends (the mark goes with the process however it ends):
// a start meanwhile waits for it rather than taking it for a running copy.
void MarkInstanceEnding();
// Window activation belongs to the window layer; nothing to do for the library.
void ActivateApplication();
// Starts the program at applicationPath with the argument as its only argument (none when
// empty), without a shell, in a session of its own, with the null device as its standard
// input. Returns its process id, 0 when the path is not an executable file or it cannot be
// started, with the reason in `reason` when one is given. Children are reaped.
pid_t LaunchApplication(const VString& applicationPath, const VString& argument, SString* reason = nullptr);
// The same for the program file `descriptor` holds open (for reading, close-on-exec), an entry
// named `name` of the folder `folder` holds open: the file started is that file, whatever its
// path stands for by now. It starts in that folder, named "./name" (its argv[0], and what a
// failure names), so that an installer finds the files of its package beside itself. An ELF
// program is started through its descriptor. The interpreter of a "#!" script reads the script
// by the name it is given, so a script is started by its name in that folder, only where nobody
// but the user (and a group of the user's alone) may put another file in its place there, as the
// one rule of who else may change what a path leads to judges it from the root down
// (PathWriters::MayReplace: the folder's owner, mode, access list or sticky bit, where others
// reach it), and that name has been found to be still the same file. Elsewhere (whoever else may
// rename it there may swap another file in between that look and the start), or when it is not
// (the file was replaced), it is not started: through its descriptor it would run under a name
// not its own, and not find its package beside it. `writers` is the rule the caller's judgement
// asked (its answers of the user database are taken again); null for one of its own.
// Its standard input is the null device, as a desktop's launcher gives it: a question it asks
// there ends at once, unanswered, instead of waiting on the application's input, where nobody
// sees it. With `output` (a descriptor) the program writes its standard output and error there,
// and the caller follows it to its end: it is not reaped here, the caller waits for it (a GLib
// child watch, say).
pid_t LaunchApplicationFile(int folder, int descriptor, const VString& name, const VString& argument,
                            SString* reason = nullptr, int output = -1, PathWriters* writers = nullptr);
// The folders a program started for the user looks programs up in ("#!/usr/bin/env sh" among
// them): those PATH names by their full path, in its order. An empty entry or a relative one
// names the folder the program starts in (an installer's, its package folder or the download
// location), where whoever may add a file would choose the program that runs: such entries are
// left out, and where none is left, the system's own folders are taken. LaunchApplicationFile
// starts programs with this PATH alone.
std::vector<std::string> ProgramSearchPath();
// The GLib main loop of the default main context.
void RunApplicationLoop();
void StopApplicationLoop();

} // namespace VFoundation

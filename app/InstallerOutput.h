#pragma once

// The file a started installer writes its output into (standard output and error together), in
// the logs folder: a file, not a pipe, so that neither the installer nor a program it leaves
// running is ever killed (SIGPIPE) or held by the application quitting or not reading, and so
// that however fast it writes, nothing of it is read while it runs. The file is the user's alone
// (0600, made anew under a name of its own, never through a link), and made only where its drive
// has room to spare: on a nearly full drive a write refused would fail an installer that checks
// its writes. While the application runs it takes no more than about
// InstallerWatch::kOutputFileLimit on disk: past it, the space of all but its last bytes is given
// back (a hole), or where that cannot be, the last bytes are put aside and the file starts again
// (the writer appends, so it goes on at the new end). That disk work is done on a thread of its
// own: a drive may first write out what it gives back, which takes long. When the installer has
// ended, its last lines are read from the file's last bytes alone. Main thread only.
//
//     InstallerOutput output;
//     if (output.Create(folder, reason)) start the program with output.Descriptor() as its output;
//     ... output.Bound() now and then ... output.LastLines(10) once it has ended;

#include "foundation/text/SString.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

class InstallerOutput {
public:
    // How many of its last bytes are read for its last lines: a line is judged whole (a private
    // key's opening marker at its end, a token the log leaves out) up to this length.
    static constexpr size_t kWindowBytes = 32 * 1024;
    // A line longer than this is cut: the log is for reading.
    static constexpr size_t kLineLimit = 400;
    // Past this length the file starts again, though its holes take no space: nobody needs
    // more, and some file systems allow not much more.
    static constexpr off_t kLengthLimit = off_t(1) << 30;
    // Below this much free space on the drive of the logs folder, for each output file kept there
    // already and the new one, an installer's output is not kept: an installer writing as fast as
    // a fast drive takes it (a verbose listing, `yes`) writes about this much between two rounds
    // of keeping its file within its bound, and the writers of files kept at once may all write
    // at that speed (a drive in memory). Kept below it, the output would fill the drive, and a
    // write of the installer's own refused there fails an installer that checks its writes.
    static constexpr off_t kFreeSpaceNeeded = off_t(256) << 20;
    // Below this much free space a drive is taken as full: an installer's writes to it may have
    // been refused.
    static constexpr off_t kFullDrive = off_t(1) << 20;

    InstallerOutput() = default;
    // Closes the file, beside the main thread; it stays in the folder (Remove takes it away).
    ~InstallerOutput();
    InstallerOutput(const InstallerOutput&) = delete;
    InstallerOutput& operator=(const InstallerOutput&) = delete;
    InstallerOutput(InstallerOutput&&) = default;
    InstallerOutput& operator=(InstallerOutput&& other) noexcept;

    // Makes a new file in the folder, false with the reason when it cannot, or when its drive has
    // less than kFreeSpaceNeeded free for each file kept and the new one.
    bool Create(const VFoundation::SString& folder, VFoundation::SString& reason);
    // Open for appending, close-on-exec: what the program is given as its output.
    int Descriptor() const;

    // Why the file's drive is full, empty while it is not: an installer that wrote nothing there
    // may have had its writes refused.
    VFoundation::SString DriveTooFull() const;

    // Keeps the file's space within the limit, on the thread that bounds every output file; asks
    // nothing more of it while it has not done so.
    void Bound();

    // The last lines written, at most `count`, the unfinished last one included: each judged
    // whole, a private key's lines replaced, redacted as the log's lines are, with control
    // and format characters and line and paragraph separators replaced, and cut at kLineLimit
    // bytes between characters.
    std::vector<std::string> LastLines(size_t count) const;

    // Whether a process other than this one (a program the installer left running, in its
    // process group or not) still has the file open. Looking reads every process's open files,
    // which takes long on a busy machine: the bounding thread looks when asked, and the answer is
    // taken on a later turn, kUnknown until it has come (and once taken).
    enum class Holders { kUnknown, kHeld, kNone };
    void LookForHolders();
    Holders TakeHolders();

    // Takes the file out of the folder; a program still writing to it goes on undisturbed.
    void Remove();

    // Takes away the output files of earlier runs of the application from the folder (names of
    // their own pattern, files of the user's with no other name), but those a program still has
    // open, and this run's own. That is done on the bounding thread: looking for the programs
    // reads every process's open files, which takes seconds on a busy machine. The files still
    // held are taken with TakeLeftOvers on a later turn.
    static void RemoveLeftOvers(const VFoundation::SString& folder);
    // False while a RemoveLeftOvers asked for is under way; else true, with the files it found
    // still held by a program given back opened (once), to be kept within their bound as this
    // run's own are.
    static bool TakeLeftOvers(std::vector<InstallerOutput>& stillHeld);

    // Where a test holds the look for left-overs, on the thread that looks: as it begins (before
    // it reads the folder) and as it ends (before anything else is asked of that thread). Null
    // for none.
    enum class LookMoment { kBegins, kEnds };
    static void SetLeftOverLookHook(std::function<void(LookMoment moment)> hook);

    // The disk work done for a file on the thread that bounds every output file, never on the main
    // thread: giving back the space of all but its last bytes once it is past its bound (or
    // starting it again), and closing its last descriptor. Where a test sees, or holds, that work:
    // called on the thread that does it, just before it. Null for none.
    enum class DiskWork { kTrim, kClose };
    static void SetDiskWorkHook(std::function<void(DiskWork work)> hook);

    // The lines of the text that ends a program's output, as LastLines gives them; `whole` when
    // the text is all the program wrote, else its first line is a piece and is left out.
    static std::vector<std::string> LinesOf(std::string_view text, bool whole, size_t count);

    // The file and what keeping it small learnt, shared with the thread that does so.
    struct Shared;

private:
    static std::vector<InstallerOutput> RemoveLeftOversNow(const VFoundation::SString& folder);

    std::shared_ptr<Shared> m_file;
    std::string m_path;
};

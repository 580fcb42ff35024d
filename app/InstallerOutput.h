#pragma once

// The file a started installer writes its output into (standard output and error together), in
// the logs folder: a file, not a pipe, so that neither the installer nor a program it leaves
// running is ever killed (SIGPIPE) or held by the application quitting or not reading, and so
// that however fast it writes, nothing of it is read while it runs. The file is the user's alone
// (0600, made anew under a name of its own, never through a link). While the application runs it
// takes no more than about InstallerWatch::kOutputFileLimit on disk: past it, the space of all but
// its last bytes is given back (a hole), or where that cannot be, the last bytes are put aside and
// the file starts again (the writer appends, so it goes on at the new end). When the installer
// has ended, its last lines are read from the file's last bytes alone. Main thread only.
//
//     InstallerOutput output;
//     if (output.Create(folder, reason)) start the program with output.Descriptor() as its output;
//     ... output.Bound() now and then ... output.LastLines(10) once it has ended;

#include "foundation/text/SString.h"

#include <cstddef>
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

    InstallerOutput() = default;
    // Closes the file; it stays in the folder (Remove takes it away).
    ~InstallerOutput();
    InstallerOutput(const InstallerOutput&) = delete;
    InstallerOutput& operator=(const InstallerOutput&) = delete;

    // Makes a new file in the folder, false with the reason when it cannot.
    bool Create(const VFoundation::SString& folder, VFoundation::SString& reason);
    // Open for appending, close-on-exec: what the program is given as its output.
    int Descriptor() const { return m_fd; }

    // Keeps the file's space within the limit; one fstat when it is.
    void Bound();

    // The last lines written, at most `count`, the unfinished last one included: each judged
    // whole, a private key's lines replaced, redacted as the log's lines are, with control
    // characters replaced and cut at kLineLimit bytes between characters.
    std::vector<std::string> LastLines(size_t count) const;

    // Whether a process other than this one (a program the installer left running, in its
    // process group or not) still has the file open. Reads every process's open files: asked now
    // and then, not at every tick.
    bool IsOpenElsewhere() const;

    // Takes the file out of the folder; a program still writing to it goes on undisturbed.
    void Remove();

    // Takes away the files of earlier runs of the application from the folder, but those a
    // program still has open.
    static void RemoveLeftOvers(const VFoundation::SString& folder);

    // The lines of the text that ends a program's output, as LastLines gives them; `whole` when
    // the text is all the program wrote, else its first line is a piece and is left out.
    static std::vector<std::string> LinesOf(std::string_view text, bool whole, size_t count);

private:
    int m_fd = -1;
    std::string m_path;
    // The last bytes before the file last started again, and whether it ever did.
    std::string m_before;
    bool m_restarted = false;
};

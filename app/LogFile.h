#pragma once

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "foundation/threads/VLockFreeQueue.h"

// The application log, "Zarn Pellucor.log" in the logs folder, holding the current run only:
// the short host report, then one line per message with neither level nor time stamp. Any
// thread may add a line without blocking; lines wait in a 250-slot lock-free ring until the
// GUI thread writes them (FlushQueue on the main window's timer), one flush per line, so the
// file is complete up to the last tick even when the process ends abruptly. Every line passes
// RedactSecrets on its way out, to the file or to standard error. The logs folder and its files
// are the user's alone (0700 and 0600, whatever the umask): with detailed logging on, the log
// holds the server's answers about the account.
class LogFile {
public:
    static constexpr int kQueueSlots = 250;

    // Sets up the queue, then opens the log (Open).
    LogFile();
    // Writes what is queued, closes the file and releases lines that could not be written.
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Makes the logs folder and the history private when others may read them (as older
    // versions left them), then truncates the log file and writes the host report; nothing when
    // already open. Only the user's own plain file with a single name is used: a file that cannot
    // be opened or is not such a file (a link, a pipe, a second name of another file, another
    // user's file in its place) stays closed and is reported once on standard error.
    void Open();
    bool IsOpen() const { return m_fd >= 0; }

    // Queues one line (UTF-8, without its line break) from any thread; never blocks and never
    // touches the file. With 250 lines already waiting the line is dropped without a trace.
    // A text holding line breaks becomes several lines in the file.
    void WriteLine(const char* text);
    void WriteLine(const VFoundation::SString& text);

    // GUI thread only: writes every queued line in order, each followed by a line break and a
    // flush. While the file is not open the lines stay queued.
    void FlushQueue();

    // The route to the log for code that has no controller at hand (free functions, the
    // products and downloads services). The controller attaches its log for its lifetime;
    // lines written while none is attached go to standard error.
    static void AttachApplicationLog(LogFile* log);
    static void WriteApplicationLine(const VFoundation::SString& line);
    // The same, at most once per distinct text for the whole process: for complaints about
    // settings that are read at every use.
    static void WriteApplicationLineOnce(const VFoundation::SString& line);

    // A file of the logs folder other than the log: the text, redacted as the log's lines are, in
    // place of what the file held, written private (0600). Only into the user's own plain file
    // with a single name, as the log; one that cannot be used is reported on standard error, once
    // for the process. False with errno set when it could not be written whole.
    static bool WritePrivateFile(const VFoundation::SString& path, const VFoundation::SString& text);

private:
    VFoundation::VLockFreeQueue<VFoundation::VString> m_queue;
    int m_fd = -1;
};

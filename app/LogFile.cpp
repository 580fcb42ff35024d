#include "app/LogFile.h"

#include "app/LogRedaction.h"
#include "app/WellKnownPaths.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/SystemInfo.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

std::atomic<LogFile*> g_applicationLog{nullptr};

} // namespace

LogFile::LogFile() : m_queue(kQueueSlots) { Open(); }

LogFile::~LogFile()
{
    FlushQueue();
    if (m_stream.is_open()) {
        m_stream.flush();
        m_stream.close();
    }
    // The queue releases whatever is left (a log that never opened) when it goes.
}

void LogFile::Open()
{
    if (m_stream.is_open())
        return;
    const SString path = LogFilePath();
    VFoundation::OpenOutputFileStream(m_stream, path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!m_stream.is_open()) {
        std::fprintf(stderr, "Zarn Pellucor: the application log \"%s\" cannot be opened (%s)\n", path.c_str(),
                     std::strerror(errno));
        return;
    }
    SString report;
    VFoundation::GetHostReport(report, false);
    m_stream << report.Str() << '\n';
    m_stream.flush();
}

void LogFile::WriteLine(const char* text)
{
    VObjectRef<VString> line(new VString(text ? text : ""));
    // A full ring leaves the reference with us; it is released here and the line is lost.
    m_queue.Push(line);
}

void LogFile::WriteLine(const SString& text)
{
    VObjectRef<VString> line(new VString(text));
    m_queue.Push(line);
}

void LogFile::FlushQueue()
{
    if (!m_stream.is_open())
        return;
    VObjectRef<VString> line;
    while (m_queue.Pop(line)) {
        // Every line, whoever wrote it, passes the one filter that keeps secrets out of the file.
        if (line)
            m_stream << RedactSecrets(line->Str());
        m_stream << '\n';
        m_stream.flush();
        line.Reset();
    }
}

void LogFile::AttachApplicationLog(LogFile* log) { g_applicationLog.store(log); }

void LogFile::WriteApplicationLine(const SString& line)
{
    if (LogFile* log = g_applicationLog.load())
        log->WriteLine(line);
    else
        std::fprintf(stderr, "%s\n", RedactSecrets(line.Str()).c_str());
}

void LogFile::WriteApplicationLineOnce(const SString& line)
{
    static std::mutex lock;
    static std::set<std::string> written;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!written.insert(line.Str()).second)
            return;
    }
    WriteApplicationLine(line);
}

/*
 * Defines getenv and secure_getenv for the program that links it, noting the name asked for before
 * looking it up in environ. Constructing an EnvironmentReads empties the shared set and starts
 * recording, and destroying it stops recording. The flag and the set belong to the whole program,
 * so a second object made while one is alive wipes the names gathered so far.
 */
#include "tests/support/env/EnvironmentReads.h"

#include <atomic>
#include <cstring>
#include <mutex>

extern char** environ;

namespace {

std::atomic<bool> g_recording{false};
std::mutex g_lock;
std::set<std::string> g_names;

void Record(const char* name)
{
    if (!g_recording.load() || !name)
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_names.insert(name);
}

// The C library's lookup, done here so that nothing else sits between the caller and the record.
char* Lookup(const char* name)
{
    if (!name)
        return nullptr;
    const std::size_t length = std::strlen(name);
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    return nullptr;
}

} // namespace

extern "C" char* getenv(const char* name) noexcept
{
    Record(name);
    return Lookup(name);
}

extern "C" char* secure_getenv(const char* name) noexcept
{
    Record(name);
    return Lookup(name);
}

namespace ZpTest {

EnvironmentReads::EnvironmentReads()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_names.clear();
    g_recording.store(true);
}

EnvironmentReads::~EnvironmentReads() { g_recording.store(false); }

std::set<std::string> EnvironmentReads::Names() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_names;
}

bool IsPreferenceLocationVariable(const std::string& name)
{
    static const std::set<std::string> names{
        "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    return names.count(name) != 0;
}

} // namespace ZpTest

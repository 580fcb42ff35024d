#pragma once

// Which environment variables a piece of code asks for. EnvironmentReads.cpp replaces getenv and
// secure_getenv in the test program that links it (add it to that program's SOURCES; it must
// never go into the shared test support library, where it would replace them everywhere).

#include <set>
#include <string>

namespace ZpTest {

// Records the name of every variable asked for from construction to destruction, on any thread.
class EnvironmentReads {
public:
    EnvironmentReads();
    ~EnvironmentReads();
    EnvironmentReads(const EnvironmentReads&) = delete;
    EnvironmentReads& operator=(const EnvironmentReads&) = delete;

    std::set<std::string> Names() const;
};

// Variables that say only where the preference files lie (the home and XDG configuration
// folders) or how GLib's key-file parser treats translated keys (the locale): reading them is
// how any preference is found, so they are no configuration of their own.
bool IsPreferenceLocationVariable(const std::string& name);

} // namespace ZpTest

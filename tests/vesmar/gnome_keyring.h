#pragma once

// GNOME's own keyring for the tests, on the program's private session bus (private_bus.h):
// gnome-keyring-daemon started and stopped by the test, as a desktop session starts it (its login
// keyring, the default collection, unlocked with the login's password or left locked), and the
// desktop's part in its prompts: gnome-keyring asks for a keyring's password through the
// org.gnome.keyring.SystemPrompter service, which a desktop shows as a dialog. Here a prompter of
// the test's own (keyring_prompter.cpp) answers each at once as the test chose (the password
// typed, or Cancel): no display, and each answer comes when gnome-keyring asks.

#include <gio/gio.h>

#include <optional>
#include <string>

namespace KeyringTest {

// The prompter service (the program keyring_prompter, started with the test's private bus as its
// session bus): owns org.gnome.keyring.SystemPrompter from its start to its end, and answers every
// prompt at once, with the password given typed, or (nullopt) with Cancel.
class DesktopPrompter {
public:
    explicit DesktopPrompter(const std::optional<std::string>& password);
    ~DesktopPrompter() { End(); }
    DesktopPrompter(const DesktopPrompter&) = delete;
    DesktopPrompter& operator=(const DesktopPrompter&) = delete;

    // Whether it owns the name (gnome-keyring finds it).
    bool Ready() const { return m_ready; }
    // Ends it; the number of prompts it answered.
    int End();

private:
    GSubprocess* m_process = nullptr;
    GDataInputStream* m_output = nullptr;
    bool m_ready = false;
};

// gnome-keyring-daemon with its Secret Service component, in the test's home, a child of the test.
class GnomeKeyringDaemon {
public:
    GnomeKeyringDaemon() = default;
    ~GnomeKeyringDaemon() { Stop(); }
    GnomeKeyringDaemon(const GnomeKeyringDaemon&) = delete;
    GnomeKeyringDaemon& operator=(const GnomeKeyringDaemon&) = delete;

    // Starts it and waits until it serves the Secret Service. With a password, as at a login that
    // unlocks the keyring: the login keyring is made with it, or unlocked with it. Without, the
    // login keyring stays as its file left it: locked. False where it did not come up.
    bool Start(const std::optional<std::string>& loginPassword);
    // Ends it (as a desktop session's end does) and waits until it has gone.
    void Stop();
    // Locks the default collection while it runs (org.freedesktop.Secret.Service.Lock).
    bool LockDefaultCollection();

private:
    GSubprocess* m_process = nullptr;
};

} // namespace KeyringTest

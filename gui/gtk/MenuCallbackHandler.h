#pragma once

// The application's side of ending: every request to end the application asks the termination
// handler first. Requests are the application's "quit" action, SIGTERM, SIGINT and SIGHUP, the
// display's connection lost (the desktop session ended: the handler must not touch the display
// then, see HasLostDisplay), and the application shutting down (GApplication's "shutdown") when
// no request came before. When the handler agrees, it is told that the application ends
// (WillTerminate) and the process exits with status 0 there and then; the rest of main does not
// run. Without a handler, or when it refuses, the request is cancelled (a shutdown cannot be, but
// WillTerminate is not called). A window that closes and ends the run loop on purpose therefore
// clears the handler first.

#include <gio/gio.h>

struct _XDisplay; // Xlib's display, for the handler of a lost connection

namespace VCtrl {

class ICocoaMenuCallbackHandler {
public:
    virtual ~ICocoaMenuCallbackHandler() = default;
    // Whether the application may end now.
    virtual bool ShouldTerminate() = 0;
    // The application ends; the last chance to take things down.
    virtual void WillTerminate() = 0;
};

class Pellucor_MenuCallbackHandler {
public:
    // Attaches to the application (the default GApplication when null). Once the application has
    // started (at once when it already has), SIGTERM, SIGINT, SIGHUP, the X display's connection
    // lost and its "quit" action (added when it has none) request the end.
    explicit Pellucor_MenuCallbackHandler(GApplication* application = nullptr);
    ~Pellucor_MenuCallbackHandler();
    Pellucor_MenuCallbackHandler(const Pellucor_MenuCallbackHandler&) = delete;
    Pellucor_MenuCallbackHandler& operator=(const Pellucor_MenuCallbackHandler&) = delete;

    // The termination handler (not owned); null for none.
    void SetHandler(ICocoaMenuCallbackHandler* handler) { m_handler = handler; }
    ICocoaMenuCallbackHandler* GetHandler() const { return m_handler; }

    // A request to end: asks ApplicationShouldTerminate and, when it answers yes, exits.
    void Terminate();
    // With a handler that agrees: its WillTerminate, then true (end now); otherwise false.
    bool ApplicationShouldTerminate();
    // True once the display's connection is lost: the windows are gone with it, and any call
    // that reaches the display would only fail again.
    bool HasLostDisplay() const { return m_displayLost; }

private:
    static void OnStartup(GApplication* application, gpointer self);
    static void OnShutdown(GApplication* application, gpointer self);
    static gboolean OnSignal(gpointer self);
    static void OnQuitAction(GSimpleAction* action, GVariant* parameter, gpointer self);
    static int OnDisplayLost(struct _XDisplay* display);
    void ListenForRequests();
    void ListenForTheDisplay();
    [[noreturn]] void EndProcess();

    GApplication* m_application = nullptr;
    ICocoaMenuCallbackHandler* m_handler = nullptr;
    gulong m_startupHandler = 0;
    gulong m_shutdownHandler = 0;
    guint m_sigtermSource = 0;
    guint m_sigintSource = 0;
    guint m_sighupSource = 0;
    GSimpleAction* m_quitAction = nullptr; // ours, when the application had no "quit" action
    bool m_asking = false;                 // a request is being asked; further ones wait their turn
    bool m_displayLost = false;
};

} // namespace VCtrl

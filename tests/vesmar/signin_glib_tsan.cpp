// GLib and GIO (the default-browser launch starts GLib's worker thread) synchronise with their
// own futex-based locks, which ThreadSanitizer cannot see in the uninstrumented system
// libraries; without this it reports races between GLib's own threads.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "race:libglib-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libgio-2.0.so.0\n";
}

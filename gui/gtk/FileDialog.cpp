/*
 * Runs file choosers and alerts as blocking calls, and asks the desktop to open or show files.
 * Each chooser function fills a ChooserSetup, which RunChooser turns into one native panel and a
 * list of chosen paths. The rules on filters, extensions and folders call no GTK widgets, so they
 * work without a panel; SaveWithExtension gets its panel and its question as callbacks. Showing a
 * file is the one asynchronous path: the request goes out over D-Bus, and OnShowItemsReply later
 * handles the answer and falls back to opening the folder.
 */
#include "gui/gtk/FileDialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "foundation/files/VFileSystem.h"
#include "foundation/logging/VLog.h"
#include "gui/gtk/DialogParent.h"

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace FileDialog {

V_IMPLEMENT_CREATABLE_CLASS(FileFilter, VObject)

const char* const kOverwriteQuestion = "File specified already exists, would you like to overwrite?";

namespace {

constexpr const char* kAllFilesPattern = "*";
constexpr const char* kAllFilesDescription = "All Files";

// Works on the text alone: /a/b gives /a, /b gives /, and a name without a slash gives an empty
// string.
SString ParentFolder(const SString& path)
{
    const int slash = path.ReverseFindChar('/');
    if (slash < 0)
        return SString();
    return slash == 0 ? SString("/") : path.Left(static_cast<unsigned>(slash));
}

} // namespace

FileFilter::FileFilter() : FileFilter(kAllFilesPattern, kAllFilesDescription) {}

FileFilter::FileFilter(const char* pattern, const char* description)
    : VObject(GetStaticClass()),
      m_pattern(pattern),
      m_description(description)
{}

VObjectRef<FileFilter> FileFilter::Create(const char* pattern, const char* description)
{
    return VObjectRef<FileFilter>(new FileFilter(pattern, description));
}

// Both texts must match. A filter with the pattern * under another description is not caught here;
// MatchesAllowedTypes and TypePattern treat its * as a type that fits every name.
bool FileFilter::IsAllFiles() const { return m_pattern == kAllFilesPattern && m_description == kAllFilesDescription; }

void AddFilter(FilterList& filters, const VString& pattern, const VString& description)
{
    filters.Append(VObjectRef<VFoundation::VObject>(FileFilter::Create(pattern.c_str(), description.c_str()).Get()));
}

// --- Rules ---

std::optional<std::vector<SString>> AllowedTypes(const FilterList& filters)
{
    std::vector<SString> types;
    for (size_t i = 0; i < filters.GetCount(); ++i) {
        const FileFilter* filter = filters.GetAt(i);
        if (!filter)
            continue;
        // One such filter lifts the restriction for the whole list, whatever the other filters
        // name.
        if (filter->IsAllFiles())
            return std::nullopt;
        types.push_back(filter->GetPattern());
    }
    // An empty list differs from no value: MatchesAllowedTypes accepts no name for it.
    return types;
}

bool MatchesAllowedTypes(const SString& name, const std::vector<SString>& types)
{
    for (const SString& type : types) {
        if (type == "*")
            return true;
        const SString suffix = SString(".") + type;
        // The dot belongs to the suffix and something must precede it: for the type txt, a.TXT
        // passes, while .txt and notxt do not.
        if (name.Length() > suffix.Length() && name.Right(suffix.Length()).EqualsNoCase(suffix.c_str()))
            return true;
    }
    return false;
}

// Builds a glob that ignores case by offering both forms of each ASCII letter, since GTK matches
// patterns with case: mp3 becomes *.[mM][pP]3.
SString TypePattern(const SString& type)
{
    if (type == "*")
        return type;
    std::string pattern = "*.";
    for (const char c : std::string(type.c_str())) {
        // The g_ascii functions ignore the locale and leave the bytes of a multibyte UTF-8
        // character as they are.
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        if (lower != upper)
            pattern += {'[', lower, upper, ']'};
        else if (c == '*' || c == '?' || c == '[')
            pattern += {'[', c, ']'}; // a character the glob would read as a wildcard, as itself
        else
            pattern += c;
    }
    return SString(pattern.c_str());
}

bool HasExtension(const SString& path, const SString& extension)
{
    const SString name = path.GetFileName();
    const int dot = name.ReverseFindChar('.');
    // Only what follows the last dot counts: a.tar.gz has the extension gz, not tar.gz, and a name
    // without a dot has none.
    return dot >= 0 && name.Mid(static_cast<unsigned>(dot + 1), name.Length()) == extension;
}

SString StartFolder(const SString& folder)
{
    if (!folder.IsEmpty() && VFoundation::IsDirectory(folder))
        return folder;
    return VFoundation::GetDocumentsDirectory();
}

// An existing file is split, so /a/b.txt gives the folder /a and the name b.txt. A directory is
// taken as it is. A location that leads to no directory, such as an empty or missing path, becomes
// the documents folder. In the last two cases name keeps the caller's value.
void SaveLocation(const SString& location, SString& folder, SString& name)
{
    folder = location;
    bool isDirectory = false;
    if (!location.IsEmpty() && VFoundation::FileExists(location, &isDirectory) && !isDirectory) {
        name = location.GetFileName();
        folder = ParentFolder(location);
    }
    if (folder.IsEmpty() || !VFoundation::IsDirectory(folder))
        folder = VFoundation::GetDocumentsDirectory();
}

bool SaveWithExtension(SString location, VString& path, const SString& extension, const SavePanel& panel,
                       const OverwriteQuestion& overwrite)
{
    for (;;) {
        if (!panel(location, path))
            return false;
        if (HasExtension(path, extension))
            return true;
        path = VString(path + "." + extension);
        if (!VFoundation::PathExists(path) || overwrite(kOverwriteQuestion))
            return true;
        // Again, in the same folder, proposing the extended name.
        location = path;
        // Emptied so that the refused name is not proposed as a full path; with SaveFile as the
        // panel, SaveLocation takes folder and name from location, where the file exists.
        path = VString();
    }
}

// --- Panels ---

namespace {

// GtkFileChooserNative is a plain GObject and not a widget, so its holder drops a reference where
// gtk_widget_destroy would not apply.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using ChooserHolder = std::unique_ptr<GtkFileChooserNative, ObjectUnref>;

// May be called again once GTK is up. Without a display it returns false, where gtk_init would end
// the program.
bool GtkReady() { return gtk_init_check(nullptr, nullptr); }

// One filter of glob patterns, which a desktop portal's panel understands as well as GTK's own.
GtkFileFilter* NewTypeFilter(const std::vector<SString>& types)
{
    GtkFileFilter* filter = gtk_file_filter_new();
    SString name;
    for (const SString& type : types) {
        gtk_file_filter_add_pattern(filter, TypePattern(type).c_str());
        name += name.IsEmpty() ? "" : ", ";
        // The name the user sees keeps the plain spelling, such as *.txt, *.png, and not the
        // bracketed glob.
        name += type == "*" ? SString("*") : SString("*.") + type;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    return filter;
}

// The defaults describe a panel that opens a single file. proposedName is a name to suggest when
// saving and a path to preselect otherwise; types follows AllowedTypes, no value meaning no
// restriction.
struct ChooserSetup {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = "_Open";
    SString message;
    SString folder;
    SString proposedName;
    std::optional<std::vector<SString>> types;
    bool multiple = false;
    bool canCreateFolders = false;
};

// Runs the panel modally over the asking window: the desktop's portal where the desktop offers
// one (sandboxed), else GTK's own panel. The chosen paths, none on Cancel.
std::vector<SString> RunChooser(const ChooserSetup& setup)
{
    // Without a display the caller sees the same result as on Cancel.
    if (!GtkReady())
        return {};
    ChooserHolder dialog(
        gtk_file_chooser_native_new(setup.message.c_str(), GetDialogParent(), setup.action, setup.accept, "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, setup.multiple);
    gtk_file_chooser_set_create_folders(chooser, setup.canCreateFolders);
    // The choice is read back as file names, which a remote location may not have.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (setup.action == GTK_FILE_CHOOSER_ACTION_SAVE)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!setup.folder.IsEmpty())
        gtk_file_chooser_set_current_folder(chooser, setup.folder.c_str());
    // When saving, only the last part of the path is proposed, as the file need not exist yet. The
    // other panels preselect a full path, if it exists; that also moves the panel to the folder
    // holding it, so this comes after the start folder is set.
    if (!setup.proposedName.IsEmpty()) {
        if (setup.action == GTK_FILE_CHOOSER_ACTION_SAVE)
            gtk_file_chooser_set_current_name(chooser, setup.proposedName.GetFileName().c_str());
        else if (VFoundation::PathExists(setup.proposedName))
            gtk_file_chooser_set_filename(chooser, setup.proposedName.c_str());
    }
    // A filter without patterns would match no file, so an empty list adds none.
    if (setup.types && !setup.types->empty()) {
        GtkFileFilter* filter = NewTypeFilter(*setup.types);
        gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
        gtk_file_chooser_set_filter(chooser, filter);
    }

    std::vector<SString> chosen;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item; item = item->next)
            chosen.emplace_back(static_cast<const char*>(item->data));
        // The list and its strings belong to the caller of get_filenames, so chosen must hold its
        // own copies by now.
        g_slist_free_full(files, g_free);
    }
    // The panel is released first and the pending events run after it, so that it can leave the
    // screen before the caller goes on to longer work. Other handlers may run in this loop too, so
    // state outside this function can change before it returns.
    dialog.reset();
    while (gtk_events_pending())
        gtk_main_iteration();
    return chosen;
}

ChooserSetup OpenSetup(const VString& message, const VString& startFolder, const FilterList& filters)
{
    ChooserSetup setup;
    setup.message = message;
    setup.folder = StartFolder(startFolder);
    setup.types = AllowedTypes(filters);
    return setup;
}

} // namespace

bool OpenFiles(const VString& message, const VString& startFolder, const FilterList& filters,
               std::vector<VString>& paths)
{
    // Cleared before the panel runs, so Cancel leaves no paths from an earlier call.
    paths.clear();
    ChooserSetup setup = OpenSetup(message, startFolder, filters);
    setup.multiple = true;
    for (const SString& path : RunChooser(setup))
        paths.emplace_back(path);
    return !paths.empty();
}

// path goes in as the file to preselect and comes back as the choice. On Cancel it keeps its
// value, whereas ChooseDirectory and SaveFile empty it.
bool OpenFile(const VString& message, const VString& startFolder, const FilterList& filters, VString& path)
{
    ChooserSetup setup = OpenSetup(message, startFolder, filters);
    setup.proposedName = path;
    const std::vector<SString> chosen = RunChooser(setup);
    if (chosen.empty())
        return false;
    path = VString(chosen.front());
    return true;
}

bool ChooseDirectory(const VString& message, const VString& startFolder, const VString&, VString& path,
                     bool canCreateFolders)
{
    ChooserSetup setup;
    setup.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    setup.accept = "_Select";
    setup.message = message;
    setup.folder = StartFolder(startFolder);
    setup.proposedName = path;
    setup.canCreateFolders = canCreateFolders;
    const std::vector<SString> chosen = RunChooser(setup);
    path = chosen.empty() ? VString() : VString(chosen.front());
    return !chosen.empty();
}

bool SaveFile(const VString& message, const VString& location, const FilterList& filters, VString& path)
{
    ChooserSetup setup;
    setup.action = GTK_FILE_CHOOSER_ACTION_SAVE;
    setup.accept = "_Save";
    setup.message = message;
    setup.proposedName = path;
    // Must follow the line above: a location that names an existing file replaces the name
    // proposed by path.
    SaveLocation(location, setup.folder, setup.proposedName);
    setup.canCreateFolders = true;
    setup.types = AllowedTypes(filters);
    const std::vector<SString> chosen = RunChooser(setup);
    path = chosen.empty() ? VString() : VString(chosen.front());
    return !chosen.empty();
}

bool SaveFileWithExtension(const VString& message, const VString& location, const FilterList& filters, VString& path,
                           const VString& extension)
{
    // Both callbacks run before this returns, so capturing by reference holds. SaveFile reads
    // chosen as the proposed name and then overwrites it with the result.
    return SaveWithExtension(
        location, path, extension,
        [&](const SString& where, VString& chosen) { return SaveFile(message, VString(where), filters, chosen); },
        [](const char* question) { return ConfirmOkCancel(question); });
}

} // namespace FileDialog

// --- Alerts ---

namespace {

// Runs a warning alert with the buttons in order; the index of the button pressed, -1 for none.
int RunAlert(const char* title, const char* message, std::initializer_list<const char*> buttons)
{
    if (!FileDialog::GtkReady())
        return -1;
    GtkWidget* dialog =
        gtk_message_dialog_new(GetDialogParent(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", title);
    // The caller's message is data, never a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message ? message : "");
    // Each button's response is its position, from 0. GTK's own responses are negative, so the two
    // cannot be confused: closing the window gives GTK_RESPONSE_DELETE_EVENT, which is -4 and is
    // returned as -1.
    int id = 0;
    for (const char* text : buttons)
        gtk_dialog_add_button(GTK_DIALOG(dialog), text, id++);
    // Return presses the first button, so the order of the list also decides the default.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration();
    return response >= 0 ? response : -1;
}

} // namespace

void ShowAlert(const SString& message) { RunAlert("ALERT!", message.c_str(), {"OK"}); }

// Only the first button confirms; a closed dialog or a missing display counts as Cancel.
bool ConfirmOkCancel(const char* message) { return RunAlert("Confirm", message, {"OK", "Cancel"}) == 0; }

// Gives 0 for Yes and 1 for No; the -1 of a closed dialog or a missing display becomes 1 as well.
int ConfirmYesNo(const char* message) { return RunAlert("Confirm", message, {"Yes", "No"}) == 0 ? 0 : 1; }

// --- The desktop ---

namespace {

// Owns the GError that a GLib call stores through the address of error, which must be null when it
// is passed. Log empties it again, so one holder can serve several calls.
struct GErrorHolder {
    GError* error = nullptr;
    ~GErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    void Log(const char* what, const SString& path, SString* reason)
    {
        const char* message = error ? error->message : "unknown error";
        VFoundation::LogPrintf("%s %s: %s\n", what, path.c_str(), message);
        if (reason)
            *reason = message;
        // Cleared last, because message points into the error and is read for both the log and
        // reason.
        g_clear_error(&error);
    }
};

SString FileUri(const SString& path)
{
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    SString text(uri);
    g_free(uri);
    g_object_unref(file);
    return text;
}

// True means that the launch was begun, not that the application managed to open the path. reason
// may be null and is written only on failure.
bool LaunchDefaultFor(const SString& path, const char* what, SString* reason)
{
    GErrorHolder failure;
    if (g_app_info_launch_default_for_uri(FileUri(path).c_str(), nullptr, &failure.error))
        return true;
    // GIO says "this file" of a folder too.
    if (g_error_matches(failure.error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) && VFoundation::IsDirectory(path)) {
        // GLib expects an empty slot for a new error, so the old one goes first. The code stays
        // the same and only the wording changes.
        g_clear_error(&failure.error);
        g_set_error_literal(&failure.error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED,
                            "No application is registered as handling folders");
    }
    failure.Log(what, path, reason);
    return false;
}

// The enclosing folder opened in place of a file the file manager did not show.
bool OpenParentFolder(const SString& path, SString* reason)
{
    // A path without a slash has no folder to open: the result is false, and reason stays as it
    // was.
    const SString parent = FileDialog::ParentFolder(path);
    return !parent.IsEmpty() && LaunchDefaultFor(parent, "cannot open the folder of", reason);
}

// A file to show, while the file manager is asked.
struct ShowRequest {
    SString path;
    // Called only when opening the enclosing folder has failed as well; may be empty.
    std::function<void(const SString& reason)> failed;
};

void OnShowItemsReply(GObject* bus, GAsyncResult* result, gpointer data)
{
    // Takes over the request that AskFileManagerToShow allocated. GIO calls back once for each
    // call, so it is freed here on every path.
    const std::unique_ptr<ShowRequest> request(static_cast<ShowRequest*>(data));
    GErrorHolder failure;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure.error);
    if (reply) {
        g_variant_unref(reply);
        return;
    }
    // Only logged, since the folder may still open; the caller hears the reason of that second
    // failure, not this one.
    failure.Log("the file manager cannot show", request->path, nullptr);
    SString reason;
    if (!OpenParentFolder(request->path, &reason) && request->failed)
        request->failed(reason);
}

// Asks the file manager to show the file, without waiting for it: a file manager started for the
// call may take seconds. False when there is no session bus to ask on.
bool AskFileManagerToShow(const SString& path, std::function<void(const SString& reason)> failed)
{
    GErrorHolder failure;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure.error);
    if (!bus) {
        failure.Log("no session bus to show", path, nullptr);
        return false;
    }
    const SString uri = FileUri(path);
    const char* uris[] = {uri.c_str(), nullptr};
    // The ^as in the format copies the null-terminated array, so uri and uris may end with this
    // function. The call gives up after 10000 ms, and that failure reaches OnShowItemsReply like
    // any other.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, OnShowItemsReply,
                           new ShowRequest{path, std::move(failed)});
    // Drops this function's reference only; the pending call keeps its own.
    g_object_unref(bus);
    return true;
}

} // namespace

// For a file, true may mean only that the request was sent: a later failure goes to failed, not to
// reason. Without a session bus the enclosing folder is opened at once, and a failure of that goes
// to reason.
bool RevealInFinder(const SString& path, SString* reason, std::function<void(const SString& reason)> failed)
{
    if (VFoundation::IsDirectory(path))
        return LaunchDefaultFor(path, "cannot open the folder", reason);
    return AskFileManagerToShow(path, std::move(failed)) || OpenParentFolder(path, reason);
}

bool OpenWithDefaultApplication(const SString& path, SString* reason)
{
    return LaunchDefaultFor(path, "cannot open", reason);
}

} // namespace VCtrl

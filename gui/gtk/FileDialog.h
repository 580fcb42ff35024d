#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

namespace VCtrl {

// The system's file panels (GtkFileChooserNative: the desktop portal's panel where there is one,
// else GTK's own) and alerts (GtkMessageDialog), run modally on the main thread and transient
// for the asking window (GetDialogParent), and the two hand-overs of a path to the desktop.
// Texts are UTF-8 both ways.
// A modal run keeps the 30 Hz timer ticking when it was opened from input; one opened inside a
// timer callback holds the timer until it closes (GLib does not re-enter a running source).
namespace FileDialog {

// One type a panel offers: an extension without its dot ("zarndownload"), or "*".
class FileFilter : public VFoundation::VObject {
    V_DECLARE_CLASS(FileFilter)

    // The registry's filter is "*" / "All Files".
    FileFilter();
    FileFilter(const char* pattern, const char* description);

    static VFoundation::VObjectRef<FileFilter> Create(const char* pattern, const char* description);

    const VFoundation::VString& GetPattern() const { return m_pattern; }
    const VFoundation::VString& GetDescription() const { return m_description; }
    // Exactly "*" and "All Files": the one filter that lifts the restriction on types.
    bool IsAllFiles() const;

private:
    VFoundation::VString m_pattern;
    VFoundation::VString m_description;
};

using FilterList = VFoundation::VObjectArrayTmpl<FileFilter>;

void AddFilter(FilterList& filters, const VFoundation::VString& pattern, const VFoundation::VString& description);

// --- The rules the panels follow ---

// The extensions a panel allows, in order; none at all (every type allowed) once an "All Files"
// filter is met.
std::optional<std::vector<VFoundation::SString>> AllowedTypes(const FilterList& filters);
// Whether name ends in "." and one of the extensions, without regard to case.
bool MatchesAllowedTypes(const VFoundation::SString& name, const std::vector<VFoundation::SString>& types);
// The glob a panel's filter matches names of the type with: "*." and the extension, its letters
// in either case ("*.[eE][xX][eE]"); "*" stays "*".
VFoundation::SString TypePattern(const VFoundation::SString& type);
// The part after the last dot of the last path component equals extension exactly.
bool HasExtension(const VFoundation::SString& path, const VFoundation::SString& extension);
// Where an open panel starts: the folder when it exists, else the user's Documents folder.
VFoundation::SString StartFolder(const VFoundation::SString& folder);
// A save panel's folder and proposed name: a location naming an existing file proposes that
// file's name in its folder; a folder that does not exist gives way to Documents.
void SaveLocation(const VFoundation::SString& location, VFoundation::SString& folder, VFoundation::SString& name);

// The save panel and the overwrite question as SaveFileWithExtension uses them: the panel gets
// the location and the path in and out; the question answers true for OK.
using SavePanel = std::function<bool(const VFoundation::SString& location, VFoundation::VString& path)>;
using OverwriteQuestion = std::function<bool(const char* message)>;
// SaveFileWithExtension's loop: the extension is added to a chosen name that lacks it, and when
// a file of that name exists the question is asked; Cancel opens the panel again on that name.
bool SaveWithExtension(VFoundation::SString location, VFoundation::VString& path, const VFoundation::SString& extension,
                       const SavePanel& panel, const OverwriteQuestion& overwrite);
extern const char* const kOverwriteQuestion;

// --- The panels ---

// Several files; the list is emptied first. False on Cancel.
bool OpenFiles(const VFoundation::VString& message, const VFoundation::VString& startFolder, const FilterList& filters,
               std::vector<VFoundation::VString>& paths);
// One file, proposing path's name; on Cancel path stays as it was.
bool OpenFile(const VFoundation::VString& message, const VFoundation::VString& startFolder, const FilterList& filters,
              VFoundation::VString& path);
// One folder; on Cancel path becomes empty. The title is not shown.
bool ChooseDirectory(const VFoundation::VString& message, const VFoundation::VString& startFolder,
                     const VFoundation::VString& title, VFoundation::VString& path, bool canCreateFolders);
// Where to save, proposing path's name (or the file location names); the panel asks before a
// typed name replaces an existing file. On Cancel path becomes empty.
bool SaveFile(const VFoundation::VString& message, const VFoundation::VString& location, const FilterList& filters,
              VFoundation::VString& path);
// SaveFile, guaranteeing the extension (given without its dot).
bool SaveFileWithExtension(const VFoundation::VString& message, const VFoundation::VString& location,
                           const FilterList& filters, VFoundation::VString& path,
                           const VFoundation::VString& extension);

} // namespace FileDialog

// Shows the path in the file manager: a folder is opened, a file shown selected in its folder
// (org.freedesktop.FileManager1), the enclosing folder opened when no file manager answers.
// The file manager is asked without waiting (one started for the call may take seconds), and its
// reply is handled on the main loop: when it fails or does not come in time, the enclosing folder
// is opened then, and `failed`, when given, is told the reason if that cannot be done either.
// True when the file manager was asked or the folder opened; false, with the GLib error logged
// (and given in `reason` when asked for), when nothing could show it at once.
bool RevealInFinder(const VFoundation::SString& path, VFoundation::SString* reason = nullptr,
                    std::function<void(const VFoundation::SString& reason)> failed = nullptr);
// Opens the file with the desktop's default application for it (no shell involved); false, with
// the GLib error logged (and given in `reason`), when none could.
bool OpenWithDefaultApplication(const VFoundation::SString& path, VFoundation::SString* reason = nullptr);

// A warning alert "ALERT!" with the message and OK.
void ShowAlert(const VFoundation::SString& message);
// "Confirm" with OK and Cancel: true for OK.
bool ConfirmOkCancel(const char* message);
// "Confirm" with Yes and No: 0 for Yes, 1 for anything else.
int ConfirmYesNo(const char* message);

} // namespace VCtrl

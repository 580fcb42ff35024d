#include "app/downloads/InstallerWriters.h"

#include "app/downloads/PackagePaths.h"

#include <algorithm>
#include <cctype>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

using VFoundation::AccessListKind;
using VFoundation::ListedWriter;
using VFoundation::OtherWriters;
using VFoundation::SString;

namespace InstallerRule {

namespace {

// The last of every step a download's refusal gives, which the window offers: the preferences
// take another location while the download is listed, and its retry then downloads it there.
constexpr const char* kOrAnotherLocation = "choose another download location in the preferences, then retry with "
                                           "\u25B6";

std::string Capitalised(std::string sentence)
{
    if (!sentence.empty())
        sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

// The remedies that are words: where nothing shows that the bytes are the download's. A single
// file is downloaded again as itself, a package whole.
std::string Again(bool singleFile) { return singleFile ? "download the file again" : "download the package again"; }
std::string Elsewhere(bool singleFile) { return Again(singleFile) + " into a folder of yours alone"; }
// On a drive that keeps no modes: the download would make the same folder again, and nothing
// changes the modes there.
std::string DriveRemedy(bool singleFile)
{
    return std::string(singleFile ? "download the file" : "download the package") +
           " into a folder of yours alone, or have the drive mounted for you alone (with umask=022, say)";
}

// How every refusal's remedy begins, and what it ends with where the same press then works.
constexpr std::string_view kToMakeIt = " To make it yours alone: ";
constexpr std::string_view kPressAgain = ", then press Run again";

// What a refusal is about: a single file (downloaded again alone) or a package, and a document
// (opened) or anything else (run).
struct About {
    bool singleFile = false;
    bool document = false;
};

// What others may change, as the words name it, and what they may do to it.
struct Target {
    std::string name; // "it" for the installer itself
    std::string act;
    bool installer = false;
};

Target TheInstaller() { return {"it", "write to it", true}; }

// A folder holding a file reached by its name.
Target FolderByName(const SString& folder)
{
    return {"its folder " + QuotedName(folder.Str()), "put another file in its place"};
}

// A group as the user knows it: its name, or its number when it has none.
std::string GroupName(gid_t group)
{
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> text(65536);
    if (getgrgid_r(group, &entry, text.data(), text.size(), &found) == 0 && found)
        return QuotedName(found->gr_name);
    return "number " + std::to_string(group);
}

// A user as the user knows them: their name, or their number when they have none.
std::string UserName(uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> text(16384);
    if (getpwuid_r(user, &entry, text.data(), text.size(), &found) == 0 && found)
        return QuotedName(found->pw_name);
    return "number " + std::to_string(user);
}

// Whose an entry is, as the words end on it.
std::string Whose(uid_t owner)
{
    return owner == geteuid() ? "which is yours"
           : owner == 0       ? "which belongs to the superuser"
                              : "which belongs to another user, " + UserName(owner);
}

// A path as a shell command takes it, for a command the user may copy: in double quotes, or in
// single ones where a double quote would let the shell read something in it.
std::string ShellQuoted(const SString& path)
{
    const std::string& text = path.Str();
    if (text.find_first_of("\"$`\\!") == std::string::npos)
        return "\"" + text + "\"";
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Whom a list names, as the user knows them.
std::string ListedName(const ListedWriter& listed)
{
    switch (listed.kind) {
    case ListedWriter::Kind::kUser: return "the user " + (listed.id ? UserName(*listed.id) : QuotedName(listed.name));
    case ListedWriter::Kind::kGroup:
        return "the group " + (listed.id ? GroupName(*listed.id) : QuotedName(listed.name));
    case ListedWriter::Kind::kOthers: return QuotedName(listed.name);
    default: return "anyone";
    }
}

// Who else may change the target, in words; empty for nobody.
std::string Describe(const OtherWriters& writers, const Target& target)
{
    if (writers.owner)
        return target.name + " belongs to another user, " + UserName(*writers.owner) + ", who may " + target.act;
    if (writers.listed.kind == ListedWriter::Kind::kUnreadable)
        return (target.installer ? "its access list" : "the access list of " + target.name) +
               " cannot be read, so others may be allowed to " + target.act;
    if (writers.listed.kind != ListedWriter::Kind::kNobody)
        return (target.installer ? "an access list" : "an access list of " + target.name) + " lets " +
               ListedName(writers.listed) + " " + target.act;
    const std::string whom = writers.anyone ? "anyone" : "its group " + GroupName(writers.owningGroup);
    if (!writers.anyone && !writers.group)
        return std::string();
    return target.installer ? whom + " may " + target.act : target.name + " lets " + whom + " " + target.act;
}

// The sentence of a refusal: who, what that may let them do (a document is opened, anything else
// run), and what makes it the user's alone.
std::string Refusal(const std::string& who, const std::string& remedy, bool document)
{
    return who +
           (document ? ", so what opens may be someone else's file."
                     : ", so what it runs may be someone else's code.") +
           std::string(kToMakeIt) + remedy + std::string(kPressAgain);
}

// Whom the owner and mode a drive gives every entry let write, in words.
std::string DrivesWriters(const OtherWriters& writers)
{
    if (writers.owner)
        return "another user, " + UserName(*writers.owner) + ",";
    if (writers.listed.kind != ListedWriter::Kind::kNobody && writers.listed.kind != ListedWriter::Kind::kUnreadable)
        return ListedName(writers.listed);
    if (writers.anyone || writers.listed.kind == ListedWriter::Kind::kUnreadable)
        return "every user";
    return "every member of the group " + GroupName(writers.owningGroup);
}

// The refusal where what others may write (`target`, "it" for the installer) lies on a drive that
// keeps no modes, `drive` its mount point (empty where it cannot be told).
std::string DriveRefusal(const std::string& target, const OtherWriters& writers, const SString& drive,
                         const About& about)
{
    const std::string named = drive.IsEmpty() ? "a drive" : "the drive " + QuotedName(drive.Str());
    return Refusal(target + " lies on " + named + " that lets " + DrivesWriters(writers) +
                       " write to everything on it (the drive keeps no owners or modes of its own, and nothing "
                       "changes them there)",
                   DriveRemedy(about.singleFile), about.document);
}

// What keeps a file reached by its name from others in a folder the download did not make, whose
// sharing stays: its sticky bit, which they still add their own files under. A folder that is not
// the user's (another user's, or the superuser's, such as a shared folder of the system's) is not
// the user's to change, and the server of an NFSv4 list need not heed the bit.
std::string KeepingTheSharing(const OtherWriters& writers, const SString& folder, bool folderIsUsers, bool singleFile)
{
    if (!folderIsUsers || writers.owner || writers.list == AccessListKind::kNfs4)
        return Elsewhere(singleFile);
    return "chmod +t " + ShellQuoted(folder) + " (which also stops every member removing the others' files there)";
}

Target PartTarget(PackagePart part, const SString& path)
{
    const std::string quoted = QuotedName(path.Str());
    switch (part) {
    case PackagePart::kFolderOnTheWay:
        return {"the folder " + quoted + " on the way to its package", "put files in it"};
    case PackagePart::kPackageFolder: return {"its package folder " + quoted, "put files in it"};
    case PackagePart::kFolder: return {"the folder " + quoted + " of its package", "put files in it"};
    case PackagePart::kFile: return {"the file " + quoted + " of its package", "write to it"};
    case PackagePart::kOther: return {"the entry " + quoted + " of its package", "change it"};
    case PackagePart::kInstaller: break;
    }
    return TheInstaller();
}

} // namespace

std::string QuotedName(std::string name)
{
    while (!name.empty() && name.back() == '\r')
        name.pop_back();
    return "\"" + PackagePaths::Printable(SString(name)).Str() + "\"";
}

std::string WritersRefusal(const OtherWriters* file, const SString& folder, FolderOrigin origin, bool folderIsUsers,
                           const OtherWriters* inFolder, const SString& drive, bool document)
{
    // An installer directly in a folder the download did not make is a single file.
    const About about{origin == FolderOrigin::kNotOurs, document};
    const std::string again = Again(about.singleFile), elsewhere = Elsewhere(about.singleFile);
    if (file && file->Any() && file->drivesModes)
        return DriveRefusal("it", *file, drive, about);
    if (inFolder && inFolder->Any() && inFolder->drivesModes)
        return DriveRefusal("its folder " + QuotedName(folder.Str()), *inFolder, drive, about);
    const std::string ofFile = file ? Describe(*file, TheInstaller()) : std::string();
    // A file of another user's may be replaced by them wherever it lies, a sticky folder included:
    // its owner is named, and the folder is no remedy.
    const bool othersFile = file && file->owner;
    const std::string ofFolder = inFolder && !othersFile ? Describe(*inFolder, FolderByName(folder)) : std::string();
    if (ofFile.empty() && ofFolder.empty())
        return std::string();
    const std::string who = ofFile.empty() ? ofFolder : ofFolder.empty() ? ofFile : ofFile + ", and " + ofFolder;
    // A folder the download made is no location whose sharing stays: what others may have changed
    // in it is downloaded again, into a folder of the user's alone.
    const std::string folderRemedy = ofFolder.empty() ? std::string()
                                     : origin == FolderOrigin::kNotOurs
                                         ? KeepingTheSharing(*inFolder, folder, folderIsUsers, about.singleFile)
                                         : elsewhere;
    const std::string fileRemedy = ofFile.empty() ? std::string() : othersFile ? elsewhere : again;
    if (folderRemedy == elsewhere || fileRemedy == elsewhere)
        return Refusal(who, elsewhere, document);
    if (folderRemedy.empty() || fileRemedy.empty())
        return Refusal(who, folderRemedy + fileRemedy, document);
    return Refusal(who, folderRemedy + " and " + fileRemedy, document);
}

std::string PackageRefusal(PackagePart part, const SString& path, const OtherWriters& writers,
                           const SString& packageFolder, bool packageFolderIsUsers, const SString& drive, bool document)
{
    if (writers.drivesModes && writers.Any())
        return DriveRefusal(PartTarget(part, path).name, writers, drive, {false, document});
    const std::string who = Describe(writers, PartTarget(part, path));
    // Removed, the package folder is made anew by the download, the user's alone; a folder of
    // another user's, or one on the way to it, stays as it is.
    const bool removable = packageFolderIsUsers && part != PackagePart::kFolderOnTheWay;
    return Refusal(who.empty() ? "others may change " + PartTarget(part, path).name : who,
                   removable
                       ? "remove its package folder (rm -r " + ShellQuoted(packageFolder) + ") and " + Again(false)
                       : Elsewhere(false),
                   document);
}

std::string RenamableRefusal(const VFoundation::RenamableName& name, const SString& location, bool heldByLocation,
                             const SString& drive, bool document, bool singleFile)
{
    const About about{singleFile, document};
    if (name.holder.empty())
        return "the way to its package folder " + QuotedName(name.path) +
               " could not be followed from the root again: a folder on it was moved or removed while it was "
               "being checked";
    const OtherWriters& renamers = name.renamers;
    if (renamers.drivesModes)
        return DriveRefusal("the folder " + QuotedName(name.path) + " on its way", renamers, drive, about);
    const std::string who = Describe(renamers, {"the folder " + QuotedName(name.holder),
                                                "put another folder in the place of " + QuotedName(name.path)});
    // The sticky bit keeps the user's package folder from the others, in a location of the user's.
    // Elsewhere, a folder of the user's alone below that folder is no remedy: its name is theirs to
    // replace as much, however private the folder itself.
    const bool sticky = heldByLocation && name.holderIsUsers;
    std::string remedy = KeepingTheSharing(renamers, location, sticky, singleFile);
    if (remedy == Elsewhere(singleFile))
        remedy += " outside " + QuotedName(name.holder) + " (in your home folder, say)";
    return Refusal(who.empty() ? "others may put another folder in the place of " + QuotedName(name.path) : who, remedy,
                   document);
}

std::string NotAFolderOnTheWay(const SString& path, const struct stat& info)
{
    const std::string kind = S_ISLNK(info.st_mode) ? "a link" : S_ISREG(info.st_mode) ? "a file" : "a special file";
    return QuotedName(path.Str()) + " on its way is not a folder but " + kind + ", " + Whose(info.st_uid);
}

std::string UnopenableFolder(const SString& path, uid_t owner)
{
    return "the folder " + QuotedName(path.Str()) + " of its package, " + Whose(owner) +
           ", cannot be opened to be checked, as you may not read it";
}

std::string NotARecordedFolder(const SString& path, const struct stat& info)
{
    return NotAFolderOnTheWay(path, info) + ". To run it: " + Elsewhere(false) + ", then press Run there";
}

std::string ForAHistoryLine(std::string refusal)
{
    const size_t remedy = refusal.rfind(kToMakeIt);
    if (!refusal.ends_with(kPressAgain) || remedy == std::string::npos ||
        refusal.find("download the", remedy) == std::string::npos)
        return refusal;
    refusal.resize(refusal.size() - kPressAgain.size());
    return refusal + ", then press Run on the new download's row, or on its own line in the history";
}

std::string FolderNotUsersAlone(const SString& folder, const OtherWriters& writers, bool userMayRemove)
{
    std::string who = Describe(writers, {"the folder " + QuotedName(folder.Str()), "put files in it"});
    if (who.empty())
        who = "the folder " + QuotedName(folder.Str()) + " is not yours alone";
    const std::string steps =
        userMayRemove ? "Remove that folder, or " + std::string(kOrAnotherLocation) : Capitalised(kOrAnotherLocation);
    return Capitalised(who) + ": the download writes only into a folder of yours alone. " + steps;
}

std::string EntryInTheWay(const VInternet::FileDownloader::EntryInTheWay& entry)
{
    using Kind = VInternet::FileDownloader::EntryInTheWay::Kind;
    const std::string path = QuotedName(entry.path.Str());
    // What stands there and whose it is first, what to do last: a row too narrow for the sentence
    // keeps both ends. Each step is one the window offers, as for a folder (FolderNotUsersAlone).
    // A folder is never moved by the download, whoever's it is; a file or link only where its owner
    // alone may move it.
    if (entry.kind == Kind::kFolder && entry.owner == geteuid())
        return "Your folder " + path + " is where the download goes: move or rename it, or " + kOrAnotherLocation;
    const std::string what = entry.kind == Kind::kFolder ? "a folder "
                             : entry.kind == Kind::kLink ? "a link "
                                                         : "the file ";
    return "Another user, " + UserName(entry.owner) + ", has " + what + path + " where the download goes" +
           (entry.kind == Kind::kFolder ? "" : ", and only they may move it from its folder") +
           ": ask them to move it, or " + kOrAnotherLocation;
}

std::string WhatToDo(const std::string& words)
{
    // Alone, the steps begin the sentence.
    const std::string_view steps = std::string_view(kOrAnotherLocation).substr(1);
    if (!words.ends_with(steps))
        return std::string();
    // The steps name nothing, so the last clause before them ends where they begin.
    const size_t sentence = words.rfind(". "), clause = words.rfind(": ");
    const size_t end = sentence == std::string::npos ? clause
                       : clause == std::string::npos ? sentence
                                                     : std::max(sentence, clause);
    return end == std::string::npos ? std::string() : words.substr(end + 2);
}

std::string FolderReplacedByLink(const SString& folder, bool packageFolder, uid_t owner, bool userMayRemove,
                                 std::string& remedy)
{
    remedy = userMayRemove ? "Remove that link (rm " + ShellQuoted(folder) +
                                 "), which leaves what it leads to as it is, then add the download again; or "
                                 "download the package into another location"
                           : "Download the package into another location";
    return (packageFolder ? "its package folder " : "the folder ") + QuotedName(folder.Str()) +
           (packageFolder ? "" : " on the way to its package folder") + " has been replaced by a link, " + Whose(owner);
}

} // namespace InstallerRule

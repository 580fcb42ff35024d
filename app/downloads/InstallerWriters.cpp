#include "app/downloads/InstallerWriters.h"

#include "app/downloads/PackagePaths.h"

#include <grp.h>
#include <pwd.h>

#include <vector>

using VFoundation::AccessListKind;
using VFoundation::ListedWriter;
using VFoundation::OtherWriters;
using VFoundation::SString;

namespace InstallerRule {

namespace {

enum class Subject { kFile, kFolder };

// The remedy where no command of the user's keeps others from putting another file in its place.
constexpr const char* kElsewhere = "download the package again into a folder of yours alone";

// Who may change the installer one way, and how the user stops them: a command to copy into a
// shell, or words.
struct Step {
    std::string who;
    std::string remedy;
    bool command = true;
};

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

// The command that leaves only the user's own entry in the list, of whichever kind.
std::string RemoveList(AccessListKind list, Subject subject, const std::string& path)
{
    if (list == AccessListKind::kNfs4)
        return "nfs4_setfacl -s A::OWNER@:" + std::string(subject == Subject::kFolder ? "rwaDxtTcCy" : "rwatTcCy") +
               " " + path;
    return "setfacl -b " + path + " && chmod go-w " + path;
}

Step ListedStep(const OtherWriters& writers, Subject subject, const std::string& folder, const std::string& path)
{
    const std::string remedy = RemoveList(writers.list, subject, path);
    if (writers.listed.kind == ListedWriter::Kind::kUnreadable)
        return {subject == Subject::kFile
                    ? "its access list cannot be read, so others may be allowed to write to it"
                    : "the access list of " + folder +
                          " cannot be read, so others may be allowed to put another file in its place",
                remedy};
    const std::string whom = ListedName(writers.listed);
    return {subject == Subject::kFile
                ? "an access list lets " + whom + " write to it"
                : "an access list of " + folder + " lets " + whom + " put another file in its place",
            remedy};
}

// Who else may write the file, or rename in the folder, in words; nobody for an empty `who`.
Step Describe(const OtherWriters& writers, Subject subject, const SString& path)
{
    const std::string folder = "its folder " + QuotedName(path.Str());
    const std::string quoted = ShellQuoted(path);
    if (writers.owner) {
        const std::string owner = "another user, " + UserName(*writers.owner) + ", who may ";
        if (subject == Subject::kFile)
            return {"it belongs to " + owner + "write to it",
                    "remove it (rm " + quoted + ") and download the package again", false};
        return {folder + " belongs to " + owner + "put another file in its place", kElsewhere, false};
    }
    if (writers.listed.kind != ListedWriter::Kind::kNobody)
        return ListedStep(writers, subject, folder, quoted);
    if (!writers.anyone && !writers.group)
        return {};
    const std::string group = GroupName(writers.owningGroup);
    const std::string who =
        subject == Subject::kFile
            ? (writers.anyone ? "anyone may write to it" : "its group " + group + " may write to it")
            : (writers.anyone ? "anyone may put another file in its place in " + folder
                              : folder + " lets its group " + group + " put another file in its place");
    // Where a POSIX list is kept, the group bits are its mask: only without the list do they say who writes.
    const std::string chmod =
        "chmod " + std::string(writers.group ? "g" : "") + (writers.anyone ? "o" : "") + "-w " + quoted;
    return {who, writers.list == AccessListKind::kPosix ? RemoveList(writers.list, subject, quoted) : chmod};
}

// The step for a folder the download did not make, whose sharing stays: its sticky bit keeps the
// user's file from the others, who still add their own. A folder of another user's is not the
// user's to change, and the server of an NFSv4 list need not heed the bit.
Step KeepingTheSharing(const Step& step, const OtherWriters& writers, const SString& path)
{
    if (step.who.empty() || !step.command)
        return step;
    if (writers.list == AccessListKind::kNfs4)
        return {step.who, kElsewhere, false};
    return {step.who, "chmod +t " + ShellQuoted(path)};
}

} // namespace

std::string QuotedName(std::string name)
{
    while (!name.empty() && name.back() == '\r')
        name.pop_back();
    return "\"" + PackagePaths::Printable(SString(name)).Str() + "\"";
}

std::string WritersRefusal(const SString& installer, const OtherWriters* file, const SString& folder,
                           FolderOrigin origin, const OtherWriters* inFolder)
{
    const Step ofFile = file ? Describe(*file, Subject::kFile, installer) : Step{};
    Step ofFolder = inFolder ? Describe(*inFolder, Subject::kFolder, folder) : Step{};
    if (inFolder && origin == FolderOrigin::kNotOurs)
        ofFolder = KeepingTheSharing(ofFolder, *inFolder, folder);
    if (ofFile.who.empty() && ofFolder.who.empty())
        return std::string();
    std::string who = ofFile.who;
    if (!ofFolder.who.empty())
        who += (who.empty() ? "" : ", and ") + ofFolder.who;
    // A folder of another user's is left: downloaded again elsewhere, the file is new too.
    std::string remedy = ofFolder.remedy;
    if (ofFolder.who.empty() || ofFolder.command) {
        const bool commands = ofFile.command && ofFolder.command;
        if (!ofFile.who.empty())
            remedy += (remedy.empty() ? "" : commands ? " && " : ", then ") + ofFile.remedy;
    }
    return who + ", so what it runs may be someone else's code. To make it yours alone: " + remedy +
           ", then press Run again";
}

} // namespace InstallerRule

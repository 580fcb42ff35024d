#include "foundation/system/WayAsSpelled.h"

#include <climits>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace VFoundation {

namespace {

// The names of `path` put before those still to be followed.
void PutInFront(std::deque<std::string>& names, const std::string& path)
{
    const std::vector<std::string> split = NamesOfPath(path);
    names.insert(names.begin(), split.begin(), split.end());
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

// The folders the way stands in, from the root down to the one it is in now (a link to an
// absolute path takes it back to the root), each held with where it stands; closed however the
// way ends.
class Folders {
public:
    Folders() = default;
    ~Folders()
    {
        while (!m_levels.empty())
            Leave();
    }
    Folders(const Folders&) = delete;
    Folders& operator=(const Folders&) = delete;

    // Takes the folder's descriptor.
    void Enter(int fd, Standing standing) { m_levels.push_back({fd, std::move(standing)}); }
    void Leave()
    {
        close(m_levels.back().fd);
        m_levels.pop_back();
    }
    // Back to the root, the first folder entered.
    void BackToTheRoot()
    {
        while (m_levels.size() > 1)
            Leave();
    }
    // "..": the folder holding this one; the root's is the root.
    void Up()
    {
        if (m_levels.size() > 1)
            Leave();
    }
    int Fd() const { return m_levels.back().fd; }
    const Standing& Where() const { return m_levels.back().standing; }

private:
    struct Level {
        int fd;
        Standing standing;
    };
    std::vector<Level> m_levels;
};

// Who else may put another entry in the place of `entry`, the entry `name` of the folder the way
// stands in, as the name they may replace; none where nobody may.
std::optional<RenamableName> ReplaceableName(PathWriters& writers, const Folders& folders, const std::string& name,
                                             const struct stat& entry)
{
    const OtherWriters renamers = writers.MayReplace(folders.Where(), folders.Fd(), entry);
    if (!renamers.Any())
        return std::nullopt;
    struct stat holder {};
    const bool holderIsUsers = fstat(folders.Fd(), &holder) == 0 && holder.st_uid == writers.User();
    return RenamableName{Joined(folders.Where().path, name), folders.Where().path, renamers, holderIsUsers};
}

} // namespace

std::vector<std::string> NamesOfPath(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

WayAsSpelled FollowAsSpelled(PathWriters& writers, const std::string& path)
{
    WayAsSpelled way;
    const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (path.empty() || path.front() != '/' || root < 0) {
        if (root >= 0)
            close(root);
        return way;
    }
    Folders folders;
    folders.Enter(root, writers.Inside(root));
    const auto note = [&way](const std::optional<RenamableName>& name) {
        if (!way.replaceable && name)
            way.replaceable = name;
    };
    note(folders.Where().renamable);
    std::deque<std::string> names;
    PutInFront(names, path);
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        if (name == "..") {
            folders.Up();
            continue;
        }
        struct stat info {};
        if (fstatat(folders.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return way;
        if (S_ISLNK(info.st_mode)) {
            // The link's own name is on the way, and so is every name of what it leads to.
            note(ReplaceableName(writers, folders, name, info));
            char target[PATH_MAX + 1];
            const ssize_t length = readlinkat(folders.Fd(), name.c_str(), target, PATH_MAX);
            if (++links > kMostLinksOnAWay || length <= 0)
                return way;
            const std::string leadsTo(target, static_cast<size_t>(length));
            if (leadsTo.front() == '/')
                folders.BackToTheRoot();
            PutInFront(names, leadsTo);
            continue;
        }
        if (names.empty()) {
            note(ReplaceableName(writers, folders, name, info));
            way.reached = true;
            way.entry = info;
            return way;
        }
        const int fd = openat(folders.Fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return way;
        Standing standing = writers.InsideChild(folders.Where(), folders.Fd(), name.c_str(), fd);
        folders.Enter(fd, std::move(standing));
        note(folders.Where().renamable);
    }
    // The path ends in a folder ("/", or a name followed by "/" or ".."): the folder itself.
    way.reached = fstat(folders.Fd(), &way.entry) == 0;
    return way;
}

} // namespace VFoundation

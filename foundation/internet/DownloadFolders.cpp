#include "foundation/internet/DownloadFolders.h"

#include <cerrno>

namespace VInternet {

using VFoundation::OtherWriters;
using VFoundation::PathWriters;
using VFoundation::Standing;

bool CountsAgainstTheUser(const OtherWriters& writers) { return writers.Any() && !writers.drivesModes; }

bool FolderStanding::IsUsersAlone(int fd) const { return !CountsAgainstTheUser(WhoElseMayWrite(fd)); }

bool FolderStanding::IsUsersAlone(int folderFd, const char* name, const struct stat& info) const
{
    return !CountsAgainstTheUser(m_writers->MayWrite(m_standing, folderFd, name, info));
}

bool DownloadFolders::Judged::IsOf(const struct stat& info) const
{
    return info.st_dev == device && info.st_ino == inode && info.st_uid == owner && info.st_mode == mode;
}

VFoundation::ConfinedFolder::FolderJudge DownloadFolders::Judge(const VFoundation::SString& base, Refused refused)
{
    return [this, base = base.Str(), refused = std::move(refused)](
               const VFoundation::ConfinedFolder::FolderStep& step) { return JudgeStep(base, step, refused); };
}

int DownloadFolders::JudgeStep(const std::string& base, const VFoundation::ConfinedFolder::FolderStep& step,
                               const Refused& refused)
{
    const std::string path = base + "/" + step.below;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        const auto known = m_judged.find(path);
        if (known != m_judged.end() && known->second.taken && known->second.settled)
            return 0;
    }
    struct stat info {};
    if (fstat(step.folderFd, &info) != 0)
        return errno;
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto known = m_judged.find(path);
    if (known != m_judged.end() && known->second.taken && known->second.IsOf(info))
        return 0;
    const std::shared_ptr<PathWriters> writers = WritersLocked();
    struct stat parentInfo {};
    if (fstat(step.parentFd, &parentInfo) != 0)
        return errno;
    const size_t slash = path.rfind('/');
    const Standing parent = StandingLocked(*writers, step.parentFd, parentInfo, path.substr(0, slash));
    const OtherWriters others = writers->MayWrite(parent, step.folderFd);
    // A folder a walk has made is the download's own, unless another user's stands there by now
    // (put in its place between the making and the opening): told apart by what it is, it stays
    // so once the judgements of the folders are dropped.
    const FolderId id{info.st_dev, info.st_ino};
    if (step.made && !others.owner)
        m_made.insert(id);
    const bool theDownloads = !others.owner && m_made.count(id) != 0;
    if (CountsAgainstTheUser(others) && !theDownloads) {
        if (refused)
            refused(VFoundation::SString(path), others);
        return EPERM;
    }
    Judged& judged = m_judged[path];
    judged = {info.st_dev, info.st_ino, info.st_uid, info.st_mode,
              writers->InsideChild(parent, step.parentFd, step.name, step.folderFd)};
    judged.taken = true;
    // Where nobody else may add a name beside it, nor change a name on the way to it, no other
    // folder can come under its name but by the user's own hand.
    judged.settled = !judged.standing.renamable && !writers->MayWrite(parent, step.parentFd).Any();
    return 0;
}

FolderStanding DownloadFolders::StandingOf(int folderFd, const VFoundation::SString& path)
{
    struct stat info {};
    const bool known = fstat(folderFd, &info) == 0;
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_writers && known) {
        const auto judged = m_judged.find(path.Str());
        if (judged != m_judged.end() && judged->second.IsOf(info))
            return {m_writers, judged->second.standing};
    }
    const std::shared_ptr<PathWriters> writers = WritersLocked();
    return {writers, known ? StandingLocked(*writers, folderFd, info, path.Str()) : writers->Inside(folderFd)};
}

std::shared_ptr<PathWriters> DownloadFolders::WritersLocked()
{
    if (!m_mounts) {
        m_mounts = std::make_unique<VFoundation::MountTableChanges>();
    } else if (m_mounts->SinceLastAsked()) {
        // A drive went or came: what a walk knew of drives and of the folders on them may be stale.
        m_writers.reset();
        m_judged.clear();
    }
    if (!m_writers)
        m_writers = std::make_shared<PathWriters>();
    return m_writers;
}

Standing DownloadFolders::StandingLocked(PathWriters& writers, int fd, const struct stat& info, const std::string& path)
{
    const auto known = m_judged.find(path);
    if (known != m_judged.end() && known->second.IsOf(info))
        return known->second.standing;
    Standing standing = writers.Inside(fd);
    m_judged[path] = {info.st_dev, info.st_ino, info.st_uid, info.st_mode, standing, false};
    return standing;
}

} // namespace VInternet

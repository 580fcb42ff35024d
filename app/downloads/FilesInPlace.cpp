#include "app/downloads/FilesInPlace.h"

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/PartialFileIndex.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

using VFoundation::ConfinedFolder;
using VFoundation::SString;

namespace FilesInPlace {

namespace {

// The partial files of one folder: name and size, sorted by name.
using PartialFiles = std::vector<std::pair<std::string, uint64_t>>;

// The plain files of an open folder, standing at `at`, whose names hold the partial-file marker,
// where they are the user's alone: the download resumes no other.
PartialFiles ListPartialFiles(const ConfinedFolder& folder, const VInternet::FolderStanding& at)
{
    PartialFiles found;
    const int fd = openat(folder.GetDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            close(fd);
        return found;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (name.find(VInternet::PartialFileIndex::kPartialMarker) != std::string::npos &&
            folder.Stat(SString(name), info) && VFoundation::IsPlainSingleFile(info) &&
            at.IsUsersAlone(folder.GetDescriptor(), name.c_str(), info))
            found.emplace_back(name, static_cast<uint64_t>(info.st_size));
    }
    closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

// An open folder of the package, with where it stands.
struct HeldFolder {
    const ConfinedFolder& folder;
    const VInternet::FolderStanding& at;
};

// The folders of a package's files, below the package folder, each opened from the location and
// judged as the download judges it when a file in it is first asked about, one held open at a
// time.
class FolderWalk {
public:
    FolderWalk(const SString& location, const SString& folderName, std::shared_ptr<VInternet::DownloadFolders> folders)
        : m_location(location),
          m_folderPrefix(folderName.IsEmpty() ? std::string() : folderName.Str() + "/"),
          m_folders(folders ? std::move(folders) : std::make_shared<VInternet::DownloadFolders>())
    {
        if (m_package.Open(location, folderName, false, m_folders->Judge(location)))
            m_packageAt.emplace(m_folders->StandingOf(m_package.GetDescriptor(), PathOf(folderName.Str())));
    }

    // The open folder that holds the file at `path` (below the package folder), with the folder's
    // path in `below` and the file's name in `name`; none when the folder is not there, or is
    // one the download writes nothing into.
    std::optional<HeldFolder> FolderOf(const std::string& path, std::string& below, std::string& name)
    {
        const size_t slash = path.rfind('/');
        below = slash == std::string::npos ? std::string() : path.substr(0, slash);
        name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!m_packageAt)
            return std::nullopt;
        if (below.empty())
            return HeldFolder{m_package, *m_packageAt};
        const auto known = m_exists.find(below);
        if (known != m_exists.end() && !known->second)
            return std::nullopt;
        if (m_openName != below) {
            m_openName.clear();
            m_folderAt.reset();
            const std::string relative = m_folderPrefix + below;
            const bool opened = m_folder.Open(m_location, SString(relative), false, m_folders->Judge(m_location));
            m_exists[below] = opened;
            if (!opened)
                return std::nullopt;
            m_folderAt.emplace(m_folders->StandingOf(m_folder.GetDescriptor(), PathOf(relative)));
            m_openName = below;
        }
        return HeldFolder{m_folder, *m_folderAt};
    }

    // The partial files of the folder FolderOf gave for `below`, listed once for all its files.
    const PartialFiles& PartialFilesOf(const std::string& below, const HeldFolder& held)
    {
        auto listed = m_partials.find(below);
        if (listed == m_partials.end())
            listed = m_partials.emplace(below, ListPartialFiles(held.folder, held.at)).first;
        return listed->second;
    }

private:
    // A folder's path as the judgement names it.
    SString PathOf(const std::string& relative) const
    {
        return relative.empty() ? m_location : m_location + "/" + SString(relative);
    }

    SString m_location;
    std::string m_folderPrefix;
    std::shared_ptr<VInternet::DownloadFolders> m_folders;
    ConfinedFolder m_package;
    std::optional<VInternet::FolderStanding> m_packageAt; // while the package folder is open
    std::unordered_map<std::string, bool> m_exists;       // below the package folder
    std::string m_openName;                               // the one held open in m_folder
    ConfinedFolder m_folder;
    std::optional<VInternet::FolderStanding> m_folderAt;
    std::map<std::string, PartialFiles> m_partials;
};

uint64_t LargestPartialFile(const PartialFiles& partials, const std::string& name)
{
    const std::string prefix = VInternet::PartialFileIndex::PartialPrefix(name);
    uint64_t largest = 0;
    for (auto at = std::lower_bound(partials.begin(), partials.end(), std::make_pair(prefix, uint64_t{0}));
         at != partials.end() && at->first.compare(0, prefix.size(), prefix) == 0; ++at)
        largest = std::max(largest, at->second);
    return largest;
}

using VInternet::InPlaceRule::Verdict;

// One file as the rule judges it in its open folder.
Judged JudgeIn(const HeldFolder& held, const std::string& name, const File& file, CrcReading reading,
               const std::atomic<bool>* stop)
{
    Judged judged;
    struct stat info {};
    if (!held.folder.Stat(SString(name), info))
        return judged;
    judged.present = true;
    judged.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    judged.verdict = VInternet::InPlaceRule::WithoutReading(held.folder, held.at, SString(name), info,
                                                            {file.crc, file.lengthArrived});
    if (judged.verdict == Verdict::kOnlyItsCrcTells)
        judged.verdict = reading == CrcReading::kRead && !(stop && stop->load())
                             ? VInternet::InPlaceRule::ByCrc(held.folder, held.at, SString(name), *file.crc, nullptr,
                                                             [stop] { return stop && stop->load(); })
                             : Verdict::kNotTheDownloads;
    return judged;
}

// Calls `each` with every file's index, its open folder (none where the folder is not there) and
// the folder's path and the file's name in it.
template <typename Each>
void WalkFiles(FolderWalk& walk, const std::vector<File>& files, Each each)
{
    std::string below, name;
    for (size_t index = 0; index < files.size(); ++index) {
        const std::optional<HeldFolder> held = walk.FolderOf(std::string(files[index].path), below, name);
        each(index, held, below, name);
    }
}

} // namespace

std::vector<Judged> Judge(const SString& location, const SString& folderName, const std::vector<File>& files,
                          CrcReading reading, const std::atomic<bool>* stop,
                          std::shared_ptr<VInternet::DownloadFolders> folders)
{
    std::vector<Judged> judged(files.size());
    FolderWalk walk(location, folderName, std::move(folders));
    WalkFiles(walk, files,
              [&](size_t index, const std::optional<HeldFolder>& held, const std::string&, const std::string& name) {
                  if (held)
                      judged[index] = JudgeIn(*held, name, files[index], reading, stop);
              });
    return judged;
}

uint64_t BytesHeld(const SString& location, const SString& folderName, const std::vector<File>& files,
                   CrcReading reading, const std::atomic<bool>* stop)
{
    uint64_t held = 0;
    FolderWalk walk(location, folderName, nullptr);
    WalkFiles(
        walk, files,
        [&](size_t index, const std::optional<HeldFolder>& folder, const std::string& below, const std::string& name) {
            if (!folder)
                return;
            const Judged judged = JudgeIn(*folder, name, files[index], reading, stop);
            const uint64_t bytes =
                judged.IsKept() ? judged.size : LargestPartialFile(walk.PartialFilesOf(below, *folder), name);
            held = bytes > UINT64_MAX - held ? UINT64_MAX : held + bytes; // sparse files may claim anything
        });
    return held;
}

bool HoldsFilesOnlyTheirCrcTells(const SString& location, const SString& folderName, const std::vector<File>& files)
{
    bool found = false;
    FolderWalk walk(location, folderName, nullptr);
    WalkFiles(walk, files,
              [&](size_t index, const std::optional<HeldFolder>& held, const std::string&, const std::string& name) {
                  struct stat info {};
                  if (!found && held && held->folder.Stat(SString(name), info))
                      found = VInternet::InPlaceRule::WithoutReading(held->folder, held->at, SString(name), info,
                                                                     {files[index].crc, files[index].lengthArrived}) ==
                              Verdict::kOnlyItsCrcTells;
              });
    return found;
}

} // namespace FilesInPlace

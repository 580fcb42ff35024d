#include "foundation/internet/PartialFileIndex.h"

#include "foundation/files/VFileInfo.h"
#include "foundation/files/VFileSystem.h"

#include <algorithm>

namespace VInternet {

std::vector<SString> PartialFileIndex::PartialFilesOf(const SString& destination)
{
    SString folder = destination;
    folder.RemoveLastPathComponent();
    std::vector<SString> found;
    if (folder.IsEmpty() || folder == destination)
        return found;
    const std::string prefix = destination.GetFileName().Str() + kPartialMarker + ".";
    std::lock_guard<std::mutex> hold(m_lock);
    auto listed = m_folders.find(folder.Str());
    if (listed == m_folders.end())
        listed = m_folders.emplace(folder.Str(), ListMarkedNames(folder)).first;
    const std::vector<std::string>& names = listed->second;
    for (auto name = std::lower_bound(names.begin(), names.end(), prefix);
         name != names.end() && name->compare(0, prefix.size(), prefix) == 0; ++name)
        found.push_back(folder.WithPathComponent(SString(*name)));
    return found;
}

size_t PartialFileIndex::GetListedFolderCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_folders.size();
}

std::vector<std::string> PartialFileIndex::ListMarkedNames(const SString& folder)
{
    std::vector<std::string> names;
    if (!VFoundation::IsDirectory(folder))
        return names;
    auto entries = VFoundation::ListDirectory(folder, nullptr, VFoundation::kUnsorted, VFoundation::kBareNames,
                                              VFoundation::kSkipHidden, VFoundation::kNoFollowLinks);
    if (!entries)
        return names;
    for (size_t i = 0; i < entries->GetCount(); ++i) {
        const VFoundation::VFileInfo* entry = entries->GetAt(i);
        if (!entry->m_isDirectory && entry->m_filename.Str().find(kPartialMarker) != std::string::npos)
            names.push_back(entry->m_filename.Str());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace VInternet

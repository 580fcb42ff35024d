/*
 * Answers which side files lie beside a download's destination without listing its folder at each
 * question. The first question about a folder stores a sorted list of its marked names in
 * m_folders, and later ones search that list, so files that appear afterwards are not seen through
 * it. Questions and listing share the stem from SideFileStem, and m_lock guards the map.
 */
#include "foundation/internet/PartialFileIndex.h"

#include "foundation/files/VFileInfo.h"
#include "foundation/files/VFileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace VInternet {

namespace {

// FNV-1a, 64 bits: stable across builds and runs, which a name on disk needs.
uint64_t NameHash(const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
        // Without the cast a byte above 0x7F would sign-extend where char is signed, and the hash
        // would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

// A name that leaves room for the longest suffix is its own stem. A longer one is cut and ends in
// a 17-byte tag hashed from the whole name, so long names with the same beginning still get
// different stems.
std::string PartialFileIndex::SideFileStem(const std::string& name)
{
    const size_t room = kMaxNameBytes - kLongestSuffixBytes;
    if (name.size() <= room)
        return name;
    char tag[24];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(NameHash(name)));
    const std::string tagText(tag);
    // Never half a character: the cut backs off to the start of the one it would split.
    size_t cut = room - tagText.size();
    // If the cut falls on the second byte of C3 A9, it steps back to C3 and the whole character is
    // dropped.
    while (cut > 0 && IsContinuationByte(name[cut]))
        --cut;
    return name.substr(0, cut) + tagText;
}

std::string PartialFileIndex::PartialPrefix(const std::string& name)
{
    return SideFileStem(name) + kPartialMarker + ".";
}

// Takes no lock itself: the caller must hold m_lock, and keep it while using the pointer, which
// leads into m_folders. Null means the destination has no folder part to list.
const std::vector<std::string>* PartialFileIndex::NamesBeside(const SString& destination)
{
    SString folder = destination;
    folder.RemoveLastPathComponent();
    if (folder.IsEmpty() || folder == destination)
        return nullptr;
    auto listed = m_folders.find(folder.Str());
    // An empty list is stored too, so a folder that is absent or unreadable is not tried again.
    if (listed == m_folders.end())
        listed = m_folders.emplace(folder.Str(), ListMarkedNames(folder)).first;
    return &listed->second;
}

std::vector<SString> PartialFileIndex::PartialFilesOf(const SString& destination)
{
    std::vector<SString> found;
    const std::string prefix = PartialPrefix(destination.GetFileName().Str());
    std::lock_guard<std::mutex> hold(m_lock);
    const std::vector<std::string>* names = NamesBeside(destination);
    if (!names)
        return found;
    SString folder = destination;
    folder.RemoveLastPathComponent();
    // Sorting puts names with one prefix side by side: for "b." among "a.1", "b.1", "b.2", "c.1"
    // the walk starts at "b.1" and ends at "c.1".
    for (auto name = std::lower_bound(names->begin(), names->end(), prefix);
         name != names->end() && name->compare(0, prefix.size(), prefix) == 0; ++name)
        found.push_back(folder.WithPathComponent(SString(*name)));
    return found;
}

bool PartialFileIndex::HadSideFile(const SString& destination, const char* suffix)
{
    const std::string name = SideFileStem(destination.GetFileName().Str()) + suffix;
    std::lock_guard<std::mutex> hold(m_lock);
    const std::vector<std::string>* names = NamesBeside(destination);
    // With no folder to list the answer is true, whereas a folder whose listing failed gives
    // false.
    return !names || std::binary_search(names->begin(), names->end(), name);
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
                                              VFoundation::kIncludeHidden, VFoundation::kNoFollowLinks);
    if (!entries)
        return names;
    for (size_t i = 0; i < entries->GetCount(); ++i) {
        const VFoundation::VFileInfo* entry = entries->GetAt(i);
        const std::string& name = entry->m_filename.Str();
        const size_t suffix = std::char_traits<char>::length(kSetAsideSuffix);
        // The size test comes first because the subtraction would wrap around for a name shorter
        // than the suffix.
        const bool setAside = name.size() > suffix && name.compare(name.size() - suffix, suffix, kSetAsideSuffix) == 0;
        if (!entry->m_isDirectory && (setAside || name.find(kPartialMarker) != std::string::npos))
            names.push_back(name);
    }
    // The listing arrives unsorted, and both lower_bound and binary_search need this order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace VInternet

#pragma once

#include "foundation/text/SString.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VInternet {

using VFoundation::SString;

// The partial files of download folders, each folder listed once however many downloads go into
// it: a package of N files asks the index for each destination's partial files instead of
// listing the folder N times. A partial file is named "<destination name>.partdownload.<time>";
// files whose names merely contain the marker elsewhere are not a destination's partial files.
// Hidden names are listed too: a package's hidden file (".DS_Store") has hidden side files.
//
// A destination's side files (its partial files, its set-aside copy) are named from a stem that
// keeps them within the file systems' name limit: the destination's own name while the longest
// side file name fits, else the name cut at a character boundary and tagged with a hash of the
// whole name. The stem depends on the name alone, so a later run finds its partial file again.
//
// Shared by the downloads of one package on several worker threads.
class PartialFileIndex {
public:
    static constexpr const char* kPartialMarker = ".partdownload";
    // What ends the name of a destination's copy set aside for a wrong CRC, after its stem.
    static constexpr const char* kSetAsideSuffix = ".crcfailed";
    // The longest file name, in bytes, that the file systems we write to take.
    static constexpr size_t kMaxNameBytes = 255;
    // The longest suffix a side file adds to its stem: the marker, "." and a 14-digit time.
    static constexpr size_t kLongestSuffixBytes = 28;

    // The stem of the side files of a destination named `name` (a bare file name).
    static std::string SideFileStem(const std::string& name);
    // What every partial file name of a destination named `name` begins with.
    static std::string PartialPrefix(const std::string& name);

    // The full paths of the destination's partial files as its folder held them when the index
    // first listed it (a folder that does not exist holds none).
    std::vector<SString> PartialFilesOf(const SString& destination);
    // Whether the destination's set-aside copy was in its folder when the index first listed it.
    bool HadSetAsideFile(const SString& destination) { return HadSideFile(destination, kSetAsideSuffix); }
    // Whether the destination's side file named by `suffix` (its stem's, ".partdownload..." or
    // kSetAsideSuffix) was in its folder when the index first listed it.
    bool HadSideFile(const SString& destination, const char* suffix);
    // How many folders have been listed so far.
    size_t GetListedFolderCount();

private:
    // The names in `folder` that contain the marker or end as a set-aside copy does, sorted.
    static std::vector<std::string> ListMarkedNames(const SString& folder);
    // The listing of the destination's folder, made on first use; with m_lock held. Null for a
    // destination without a folder.
    const std::vector<std::string>* NamesBeside(const SString& destination);

    std::mutex m_lock;
    std::map<std::string, std::vector<std::string>> m_folders;
};

} // namespace VInternet

#pragma once

#include "foundation/text/SString.h"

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
//
// Shared by the downloads of one package on several worker threads.
class PartialFileIndex {
public:
    static constexpr const char* kPartialMarker = ".partdownload";

    // The full paths of the destination's partial files as its folder held them when the index
    // first listed it (a folder that does not exist holds none).
    std::vector<SString> PartialFilesOf(const SString& destination);
    // How many folders have been listed so far.
    size_t GetListedFolderCount();

private:
    // The names in `folder` that contain the marker, sorted.
    static std::vector<std::string> ListMarkedNames(const SString& folder);

    std::mutex m_lock;
    std::map<std::string, std::vector<std::string>> m_folders;
};

} // namespace VInternet

#pragma once

#include "foundation/text/SString.h"

#include <cstdint>
#include <vector>

class DescriptorFileEntry;

// What a ticket's files already hold in their package folder below a download location, counted
// as the download would take them. Each folder is reached from the location one name at a time
// without following a link, as every write reaches it, so what a link stands for is never
// counted; a file counts only as a plain file of its own. A folder that does not exist costs one
// look for all its files, so a fresh package costs one in all.
//
//   const std::vector<uint64_t> sizes = FilesInPlace::Sizes(location, "Quellan", files);
namespace FilesInPlace {

// The size of each file in place, in the order of `files`; 0 for one that is not there.
std::vector<uint64_t> Sizes(const VFoundation::SString& location, const VFoundation::SString& folderName,
                            const std::vector<const DescriptorFileEntry*>& files);

// Every byte the files hold there: each file in place whole, and of each one not in place its
// partial download (the largest, where an earlier server version left more than one). `files`
// names each file once.
uint64_t BytesHeld(const VFoundation::SString& location, const VFoundation::SString& folderName,
                   const std::vector<const DescriptorFileEntry*>& files);

} // namespace FilesInPlace

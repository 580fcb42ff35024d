#pragma once

#include "foundation/internet/InPlaceRule.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// What a ticket's files already hold in their package folder below a download location, judged
// as the download judges them (InPlaceRule): a file in place counts as the download's only where
// the download will keep it without fetching it (the length its record gives it as arrived with;
// its CRC, read). Each folder is reached from the location one name at a time without following
// a link, and judged, as every write reaches and judges it (DownloadFolders), so what a link
// stands for, or what a folder the download writes nothing into holds, is never counted. A folder
// that does not exist costs one look for all its files, so a fresh package costs one in all.
//
//   const uint64_t held = FilesInPlace::BytesHeld(location, "Quellan", files, FilesInPlace::CrcReading::kRead);
namespace FilesInPlace {

// One file of a package, as the download knows it.
struct File {
    std::string_view path;         // below the package folder; outlives the call
    const uint32_t* crc = nullptr; // the CRC it must meet; null: none
    int64_t lengthArrived = -1;    // the length its record gives it as arrived with; -1: none
};

// A file whose CRC alone tells whether it is the download's is read (kRead: never on the window's
// thread, as a large file takes seconds), or, unread, counted as one the download fetches.
enum class CrcReading { kCountAsFetched, kRead };

// What the rule makes of one file in place, and its length.
struct Judged {
    bool present = false; // something is at the file's place
    VInternet::InPlaceRule::Verdict verdict = VInternet::InPlaceRule::Verdict::kNotTheDownloads;
    uint64_t size = 0;
    bool IsKept() const { return present && verdict == VInternet::InPlaceRule::Verdict::kTheDownloads; }
};

// Each file judged, in the order of `files`. A set `stop` ends the reading of CRCs, the file being
// read included: the files not read to their ends count as fetched. The folders are judged by
// `folders` where given (the package's own judgement of its folders), else afresh.
std::vector<Judged> Judge(const VFoundation::SString& location, const VFoundation::SString& folderName,
                          const std::vector<File>& files, CrcReading reading, const std::atomic<bool>* stop = nullptr,
                          std::shared_ptr<VInternet::DownloadFolders> folders = nullptr);

// Every byte the download holds there: each file it keeps whole, and of each file it fetches its
// partial download (the largest, where an earlier server version left more than one), which it
// resumes. `files` names each file once.
uint64_t BytesHeld(const VFoundation::SString& location, const VFoundation::SString& folderName,
                   const std::vector<File>& files, CrcReading reading, const std::atomic<bool>* stop = nullptr);

// Whether a file in place there can be told to be the download's only by reading its CRC: only
// then does reading beside the window change what BytesHeld gives.
bool HoldsFilesOnlyTheirCrcTells(const VFoundation::SString& location, const VFoundation::SString& folderName,
                                 const std::vector<File>& files);

} // namespace FilesInPlace

#pragma once

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/ReadBack.h"
#include "foundation/text/SString.h"

#include <cstddef>
#include <cstdint>

namespace VInternet {

class FolderStanding;

// What a partial file's bytes were as they were written, kept beside it (its destination's side
// file "<stem>.partdownload-sums"), so that a resume goes on only from bytes that are on the drive
// as they were written: a drive pulled out, or a power cut, may keep a partial file's length over
// bytes it never wrote out (zeros, or what the blocks held before), and its length vouches for
// nothing. The record holds the CRC-32 of the file from its start to the end of each chunk of
// kChunkBytes, and, where a transfer stops between two chunk ends (a pause, a failure), to where it
// stopped. It is never synced, as the partial file is not: a resume reads the partial file back
// and keeps its leading bytes up to the last end whose CRC matches, so a record torn, stale or lost
// only shortens the resume, and the rest is fetched again. It names the partial file it was made
// for: another's is never taken. A transfer that ends within its file's first chunk, and does not
// stop short of the file's end, makes none: a small file costs nothing.
// A read-back asks before each chunk whether to stop (a quit, a pause, a removal: ReadBack). Stopped,
// it judges nothing, and the partial file and its record stay as they were for the next resume to
// read again.
//
//   ResumeRecord record;
//   record.Follow(name, partialName, vouched.length, vouched.crc); // at a transfer's start
//   record.Wrote(folder, data, size);                              // for each block written
//   record.KeepTail(folder);                                       // a transfer stopped short
class ResumeRecord {
public:
    // Small enough that a kill or a cut costs little to fetch again, large enough that the
    // record's writes (one a chunk, of 8 bytes) cost nothing beside the file's: a file of 64 KiB or
    // less makes no record as it arrives.
    static constexpr uint32_t kChunkBytes = 64u << 10;
    // What follows a destination's side-file stem: no partial file's name begins so.
    static constexpr const char* kSuffix = ".partdownload-sums";

    ResumeRecord() = default;
    ~ResumeRecord();
    ResumeRecord(const ResumeRecord&) = delete;
    ResumeRecord& operator=(const ResumeRecord&) = delete;

    // Whether a read-back is to stop, asked before each chunk it reads.
    using Stop = ReadBack::Stop;

    // The leading bytes of a partial file that its record vouches for, and their CRC-32.
    struct Vouched {
        uint64_t length = 0;
        uint32_t crc = 0;
        bool noRecord = false; // there is none under the record's name (a partial file older than records)
        bool stopped = false;  // the read-back was stopped before it was through: nothing is judged
    };
    // Reads the record `recordName` of `folder` (standing `at`), where it is a plain file of the
    // user's alone made for the partial file `partialName`, and that partial file, open as
    // `partialFd`, from its start: what matches. Nothing, where either cannot be read.
    static Vouched Read(const VFoundation::ConfinedFolder& folder, const FolderStanding& at,
                        const VFoundation::SString& recordName, const VFoundation::SString& partialName, int partialFd,
                        const Stop& stop);
    // For tests: makes the record of the partial file `partialName` of `folder` as it stands, as
    // a transfer stopped at its end would have left it. False when it could not be written.
    static bool MakeFor(const VFoundation::ConfinedFolder& folder, const VFoundation::SString& recordName,
                        const VFoundation::SString& partialName);

    // A transfer goes on into the partial file `partialName` from `length` bytes whose CRC-32 is
    // `crc` (none: a file begun afresh); the record is `recordName` in the folder the writes name.
    // Its ends up to `length` are those Read found: a chunk that ends later is written anew.
    void Follow(const VFoundation::SString& recordName, const VFoundation::SString& partialName, uint64_t length,
                uint32_t crc);
    // Follows the partial file `partialName` of `folder`, open as `partialFd`, from its start to
    // its end, and makes its record as the transfer that wrote those bytes would have: for a
    // partial file left without one, whose bytes something else checks (a CRC at the file's end).
    // False, the record begun removed, when `stop` ended it or the file could not be read through.
    bool FollowWholeFile(const VFoundation::ConfinedFolder& folder, const VFoundation::SString& recordName,
                         const VFoundation::SString& partialName, int partialFd, const Stop& stop);
    // Bytes written into the partial file after those followed: each chunk end they reach goes into
    // the record, made in `folder` at the first (a record left there before is replaced).
    void Wrote(const VFoundation::ConfinedFolder& folder, const void* data, size_t size);
    // The transfer stopped between two chunk ends: where it stopped goes into the record too.
    void KeepTail(const VFoundation::ConfinedFolder& folder);
    // Lets the record's file go; what it holds stays.
    void Close();
    // The CRC-32 of every byte followed and written.
    uint32_t Crc() const { return m_crc; }
    // Whether a record's file is there by this record's doing: made, or gone on from.
    bool Made() const { return m_made; }
    // The bytes followed and written.
    uint64_t Length() const { return m_length; }

private:
    // Writes the end at m_length as the entry of its chunk; false when the record cannot be made.
    bool WriteEnd(const VFoundation::ConfinedFolder& folder);
    bool Open(const VFoundation::ConfinedFolder& folder);
    // Follows the bytes of the file open as `partialFd` from its start to its end; false when
    // `stop` ended it or the file could not be read.
    bool FollowToTheEnd(const VFoundation::ConfinedFolder& folder, int partialFd, const Stop& stop);

    VFoundation::SString m_recordName;
    VFoundation::SString m_partialName;
    uint64_t m_length = 0;
    uint32_t m_crc = 0;
    bool m_opened = false; // the record's file was made for the partial file followed
    bool m_failed = false; // it could not be: nothing more is tried until the next Follow
    bool m_made = false;
    bool m_tailKept = true; // nothing written since the last end went into the record
    int m_fd = -1;
};

} // namespace VInternet

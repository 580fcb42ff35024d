/*
 * Judges whether a file already at a download's destination may be kept, cheapest evidence first.
 * ByRecord weighs the lstat against the record, WithoutReading adds the ownership check, and ByCrc
 * reads the bytes where a CRC must decide. ByCrc opens the file and checks ownership again instead
 * of relying on the earlier verdict.
 */
#include "foundation/internet/InPlaceRule.h"

#include <fcntl.h>
#include <unistd.h>

namespace VInternet::InPlaceRule {

Verdict ByRecord(const struct stat& info, const Record& record)
{
    if (S_ISDIR(info.st_mode))
        return Verdict::kFolder;
    // A link, or a second name of a file kept elsewhere, is nothing the download wrote.
    if (!VFoundation::IsPlainSingleFile(info))
        return Verdict::kNotTheDownloads;
    // The pointer is tested, not the value, so a CRC of 0 still counts, and a CRC outranks any
    // recorded length.
    if (record.crc)
        return Verdict::kOnlyItsCrcTells;
    // No file size equals -1, so without this a download that never arrived would come out as
    // kChangedSinceArrival.
    if (record.lengthArrived < 0)
        return Verdict::kNotTheDownloads;
    return info.st_size == record.lengthArrived ? Verdict::kTheDownloads : Verdict::kChangedSinceArrival;
}

bool IsUsersAlone(const VFoundation::ConfinedFolder& folder, const FolderStanding& at, const VFoundation::SString& name)
{
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO.
    const int fd = folder.OpenFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool alone = at.IsUsersAlone(fd);
    close(fd);
    return alone;
}

Verdict WithoutReading(const VFoundation::ConfinedFolder& folder, const FolderStanding& at,
                       const VFoundation::SString& name, const struct stat& info, const Record& record)
{
    const Verdict verdict = ByRecord(info, record);
    if (verdict == Verdict::kNotTheDownloads || verdict == Verdict::kFolder)
        return verdict;
    return IsUsersAlone(folder, at, name) ? verdict : Verdict::kNotTheDownloads;
}

Verdict ByCrc(const VFoundation::ConfinedFolder& folder, const FolderStanding& at, const VFoundation::SString& name,
              uint32_t crc, uint64_t* length, const ReadBack::Stop& stop)
{
    // Judged again on the file opened, which is the file read: the name judged before may stand
    // for another by now.
    struct stat info {};
    const int fd = folder.OpenPlainFileToRead(name, info);
    if (fd < 0)
        return Verdict::kNotTheDownloads;
    uint32_t read = 0;
    uint64_t bytes = 0;
    const ReadBack::Ending ending =
        at.IsUsersAlone(fd) ? ReadBack::Crc32Of(fd, read, bytes, stop) : ReadBack::Ending::kFailed;
    close(fd);
    // A failed ownership check gives 0 here; a failed open has already returned, leaving the
    // caller's length untouched.
    if (length)
        *length = bytes;
    if (ending == ReadBack::Ending::kStopped)
        return Verdict::kCheckStopped;
    return ending == ReadBack::Ending::kThrough && read == crc ? Verdict::kTheDownloads : Verdict::kNotTheDownloads;
}

} // namespace VInternet::InPlaceRule

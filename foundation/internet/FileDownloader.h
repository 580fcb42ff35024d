#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "foundation/files/ConfinedFolder.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/internet/CurlClient.h"
#include "foundation/internet/DownloadFolders.h"
#include "foundation/internet/PartialFileIndex.h"
#include "foundation/internet/ReadBack.h"
#include "foundation/internet/ResumeRecord.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"
#include "foundation/values/VDate.h"

namespace VInternet {

// Downloads one file so that an interrupted download can be resumed: bytes go to a partial file
// beside the destination whose name carries what tells the server's version apart: its strong
// ETag where it gives one ("<destination>.partdownload.e<13 hex digits of its hash>"), else its
// file time ("...partdownload.<YYYYmmddHHMMSS>", all zeros when it gives none). A later attempt
// resumes it while the server still gives the same one, naming it in If-Range so that a file
// changed meanwhile comes whole, and written from its start; where the server gives neither, it
// resumes only when a CRC checks the result, else starts over. A server that fails the size
// query once it has it (an HTTP error from a URL signed for GET alone or a server without HEAD, a
// connection closed unanswered or reset by a hardened one) is asked for the rest all the same,
// and its answer's own validators must name the partial file's version. Only a complete file is
// moved to the destination. What the server sends to a resume is joined to the partial file only
// when it is the rest asked for (a 206 from the partial file's end to the file's end) and its own
// validators name the partial file's version (a server may ignore If-Range); other bytes fail the
// attempt and the partial file starts over. Asked for the whole file, a 206 is taken only when it
// covers the file from its first byte to its last. A 416 that names the partial file's own
// length (and no other length the size query gave) says the partial file is whole: it completes
// the download. A partial file of the length the size query gives is asked for its rest all the
// same: the query's word alone completes nothing.
// A partial file is resumed only from the bytes its record beside it (ResumeRecord, kept as they
// are written, never synced) vouches for as they read back: a drive pulled out or a power cut may
// leave its length over bytes never written out, and the bytes past those vouched for are cut off
// and fetched again (a partial file without a record, all of them, except where a CRC checks the
// file at its end: one left by a version that kept no record goes on from its length). A quit, a
// removal or a pause stops the read-back within a chunk, and the next resume reads it again; so
// does it stop the read of a file in place for its CRC (ReadBack), which judges nothing then: the
// file stays as it is, and the next run reads it again.
// A name too long for a partial name beside it gets a shorter stem (PartialFileIndex). The
// finished file carries the server's file time, or, without one, the time it was completed. An expected CRC-32, when given, is checked
// both for a file already in place (read back) and for a finished download (computed as the bytes
// are written, after a resume starting from the partial file's own bytes). An answer without a
// body is an empty file only where the file is known to be empty: its CRC is 0, or, without one,
// the size query (asked then) and the answer both say 0 bytes; any other empty answer fails.
//
// Below a trusted folder (SetTrustedFolder), every folder of the destination is opened one
// component at a time without following a link, and every file in it by its name alone: a link
// planted in the folder, before or during the transfer, is neither written through nor moved into
// place. Each of those folders is the download's own, and must be the user's alone as the download
// judges it (DownloadFolders: the one rule, read from the root down, where a drive that keeps no
// modes says nothing against the user and a folder the download made is never refused): one that
// another user made first, or that others may reach and write, is never written into, nor is
// anything in it taken as the download (GetFolderNotUsersAlone names it). What the download makes
// there (folders, the partial file that becomes the file) is writable by the user alone from its
// creation (kUsersAloneFolderMode, kUsersAloneFileMode). A file in place or a partial file that is
// not the user's alone is not the download's either. A partial file is resumed only while it is a
// plain file with a single name; once an attempt has
// made one (from the moment it is made, even when that attempt then fails) or taken one up, later
// attempts resume that file only, never another put in its place.
//
// A file found at the destination is the download only where the download's own record says so
// (InPlaceRule: the CRC it must meet, or the length it arrived with, SetLengthInPlace); one the
// record gives as arrived at another length goes, and any other is fetched anew, and stays as it
// is, under its own name, until the finished download moves in: a failure, a pause, a removal or
// a quit leaves it as it was, and a move in that fails puts it back. As the download moves in,
// what is in its place (that file, or one that appeared during the transfer) is moved beside it as
// "<destination>.kept" (a second one as "<destination>.kept-2", and so on), up to ten, past which
// the download fails and stays in its partial file; so it does where a file or a link of another
// user's cannot be moved (a shared folder's sticky bit), and names it and that user
// (GetEntryInTheWay). A folder the run finds in the download's place as it starts is not the
// download's to move: the run fails there, before any request, and names it and its owner the same
// way.
// Then a kept file of the user's that is empty, or holds the download's very bytes, goes, and so
// does the file of the user's the start found where the download has a CRC to meet (of another
// CRC, or not the user's alone), which it replaces; every other, and every file of another
// user's, stays for good, never removed or replaced by any later run. None goes before the
// download's bytes and the moves are written out to the drive (one sync of the file and one of
// its folder, only where a file stood in its place), and the run completes only after: a crash
// leaves the user's file under its own name or a kept one, or the download whole.
// Each of them is logged, and told to the owner (TakeFilesSetAside).
// Only the download's own copy that failed its CRC check goes to "<destination>.crcfailed", which
// goes once the download checks out; it is checked before it moves in, so it never takes the
// place of what is there.
// A range answer that names no total, where the size query gave none either, proves no end: what
// may follow is asked for from its end until the server says where the file ends (a 416 naming the
// partial file's length, a whole answer, a range with its total); a 416 that names no length fails
// the run, saying the server never gave the file's length, and so does a server still answering
// with more after a hundred such asks. Either keeps what arrived for the next attempt.
//
//   FileDownloader d;
//   if (d.Start(url, "/data/Packs/pack.zip", &crc) && d.GetStatus() != CurlClient::kStatusDone) {
//       bool finished = false;
//       while (!finished && d.Poll(finished)) {
//       }
//       if (finished)
//           d.Finish(&crc); // true: pack.zip is in place and checked
//   }
//
// Start, Poll and Finish run on one thread; Cancel and a pause may come from others.
class FileDownloader : public CurlClient {
public:
    FileDownloader();
    // Leaves the partial file on disk: it is what the next attempt resumes.
    ~FileDownloader() override;

    // Decides what is to be downloaded and starts the transfer. True with status 12 means there is
    // nothing more to do (the file is in place). False with PausedInQuery true: a pause ended the
    // size query that a resume sends first, the read-back of its partial file or the CRC check
    // of the file in place, and nothing failed. A cancel ends either at once too (status 6), the partial file as it was.
    bool Start(const SString& url, const SString& destination, const uint32_t* expectedCrc);
    bool PausedInQuery() const { return m_pausedInQuery; }
    // The folder trusted as it stands; the destination's folders below it are not. Without one
    // (or for a destination outside it) the destination's own folder is the trusted one.
    void SetTrustedFolder(const SString& folder) { m_trustedFolder = folder; }
    // Lets go of the destination's folder between runs.
    void CloseFolder() { m_folder.Close(); }
    // Set when a run finds something at the destination, before it checks it: the owner shows the
    // check until the run has decided to keep the file or to fetch it anew.
    void SetFoundInPlaceFlag(std::atomic<bool>* flag) { m_foundInPlace = flag; }
    // The length the file had when it last arrived, which a file found in place without a CRC to
    // meet must still have to count as the download; -1 (the default): it never arrived, and a
    // file found in place is fetched all the same (and set aside as the download moves in).
    void SetLengthInPlace(int64_t length) { m_lengthInPlace = length; }
    bool Poll(bool& finished);
    // Completes a transfer whose poll reported finished. False with PausedInQuery true: a pause
    // ended the size query an empty answer brings, or the request for what may follow a range
    // answer without a total, and nothing failed.
    bool Finish(const uint32_t* expectedCrc);
    // Which side files RemoveSideFiles takes: those of this downloader's runs (the partial file
    // one made or took up, the copy set aside), or those an earlier start left beside the
    // destination as well (the partial files its folder held when the index listed it).
    enum class SideFiles { kOfItsRuns, kAlsoLeftBefore };
    // Deletes what the download keeps beside `destination` between runs, reached as every write
    // is (a link planted on the way, or in a side file's place, is never followed), for a
    // download whose data goes: a downloader that has not run takes nothing of its
    // runs, and with kAlsoLeftBefore the side files an earlier start left. False when a file
    // there could not be deleted.
    bool RemoveSideFiles(const SString& destination, SideFiles which);
    void CloseFile();

    // The errno of the disk operation that failed the last run (opening or making a folder,
    // opening, writing or closing the partial file, moving it into place); 0 when none did. A
    // cause the user can put right (a full disk, a read-only folder) is also named by the error
    // text, in place of the transfer library's own.
    int GetDiskError() const { return m_diskError.load(); }
    // The folder below the trusted one that the last run refused because it is not the user's
    // alone, with who else may write it; false when the run met none. On the thread of Start.
    bool GetFolderNotUsersAlone(SString& folder, VFoundation::OtherWriters& writers) const;
    // What the last run found in the download's place and could not clear, so that no attempt
    // moves in until someone moves it: a folder (anyone's), or a file or a link of another user's
    // that only they may move from its folder (a folder's sticky bit).
    struct EntryInTheWay {
        enum class Kind { kFile, kLink, kFolder };
        SString path;
        uid_t owner = 0;
        Kind kind = Kind::kFile;
    };
    // False when the run met none. On the thread of Start.
    bool GetEntryInTheWay(EntryInTheWay& entry) const;

    // For tests, process-wide: from now on every open of a partial file, or every write into
    // one, fails with `error`, as on a full or read-only disk; kNone ends it.
    enum class DiskFault { kNone, kOpen, kWrite };
    static void InjectDiskFault(DiskFault point, int error);
    // For tests, process-wide: called with the destination's path each time a file found in the
    // download's place as it moves in has been set aside, just before the move; null ends it.
    using MoveInHook = void (*)(const char* destination);
    static void SetMoveInHook(MoveInHook hook);
    // For tests, process-wide: called with the partial file's path each time its bytes are about
    // to be read for their CRC (as a resume starts, and at the check where that read failed); null
    // ends it.
    using CrcReadHook = void (*)(const char* partialPath);
    static void SetCrcReadHook(CrcReadHook hook);

    size_t WriteData(const void* data, size_t size, size_t count);
    static size_t WriteCallback(const void* data, size_t size, size_t count, CurlClient* client);

    // The index that knows the partial files of the destination's folder, shared by the downloads
    // of one package so the folder is listed once. Without one, each start lists the folder.
    void SetPartialFileIndex(std::shared_ptr<PartialFileIndex> index) { m_partialIndex = std::move(index); }
    // The judgement of the folders below the trusted one, shared by the downloads of one package so
    // that each folder is judged once. Without one, the downloader keeps its own.
    void SetDownloadFolders(std::shared_ptr<DownloadFolders> folders) { m_folders = std::move(folders); }

    const SString& GetDestinationPath() const { return m_destination; }
    const SString& GetPartialPath() const { return m_partialPath; }
    // What follows "<destination>.partdownload." in a partial file's name, from the validators of
    // the server's answer.
    static SString ValidatorStamp(const VFoundation::VDate& fileTime, const SString& strongETag);
    // Where a destination that failed its CRC check is moved before it is downloaded again: the
    // last such copy, removed once the download checks out.
    SString GetSetAsidePath() const { return SideFilePath(PartialFileIndex::kSetAsideSuffix); }
    // What became of a file found in the download's place as it moved in.
    enum class SetAsideOutcome {
        kKept,                  // kept for good beside the download, under keptPath
        kReplaced,              // of another CRC than the download's: the download replaced it
        kReplacedNotUsersAlone, // at a path with a CRC, not the user's alone: the download replaced it
        kDroppedEmpty,          // it held nothing
        kDroppedSame,           // it held the download's very bytes
    };
    struct FileSetAside {
        SString keptPath; // where it was set aside
        SetAsideOutcome outcome;
    };
    // The files found in the download's place as it moved in since the last call, with what became
    // of each: the owner tells its user, for the downloader's lines go to its sink alone. On the
    // thread of Start and Finish.
    std::vector<FileSetAside> TakeFilesSetAside() { return std::exchange(m_filesSetAside, {}); }
    // An owner that tells its user of those files in its own words, into the log its sink writes
    // to, turns the downloader's lines about them off: the log says each once. Before Start.
    void SetOwnerTellsFilesSetAside(bool tells) { m_ownerTellsFilesSetAside = tells; }
    // An owner whose sink is a log a user reads turns off the lines that only say a file arrived
    // or was already in place: a package of thousands of files would fill the log with them, and
    // crowd out the lines that tell why a download did what it did. Before Start.
    void SetRoutineLinesLogged(bool logged) { m_routineLinesLogged = logged; }

private:
    // Opens the destination's folder into m_folder: 0, or the errno of the step that failed. A
    // folder below the trusted one that is not the user's alone is refused (EPERM), and kept in
    // m_folderNotUsersAlone.
    int OpenFolder(bool create);
    // A folder below the trusted one that is not the user's alone ends the walk, and is told to
    // `refused` where given, by its path, with who else may write it.
    int OpenFolderInto(VFoundation::ConfinedFolder& folder, bool create,
                       const DownloadFolders::Refused& refused = nullptr) const;
    // The folder the walk to the destination's folder starts from, trusted as it stands, and the
    // path below it; their join names the destination's folder for the judgement.
    void SplitFolder(SString& base, SString& below) const;
    DownloadFolders& Folders() const;
    // Where the destination's folder, open in m_folder, stands.
    FolderStanding DestinationStanding() const;
    // The destination's folder as a run holds it, or, between runs, opened into `own`; null, with
    // `error` set, when it cannot be reached.
    const VFoundation::ConfinedFolder* ReachFolder(VFoundation::ConfinedFolder& own, int& error) const;
    bool CheckFileInPlace(const uint32_t* expectedCrc, bool& done);
    // The file a start found in the download's place and the rule did not take as the download's.
    struct JudgedFile {
        bool found = false;
        // A plain file where the download has a CRC to meet, which the download replaces: of
        // another CRC, or not the user's alone (and so not read).
        bool otherVersion = false;
        bool notUsersAlone = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};
        // Whether `info` is of that file, as the start found it.
        bool IsThe(const struct stat& info) const;
    };
    // A file moved beside the destination as the download moved in, before it is settled.
    struct SetAsideFile {
        SString keptPath;
    };
    // The end of a transfer that brought no byte: the file where it is known to be empty.
    bool FinishEmptyAnswer(const uint32_t* expectedCrc, int64_t announced);
    // Its CRC is that of no bytes, or, without one, the size query says 0 bytes as the answer did.
    bool IsKnownToBeEmpty(const uint32_t* expectedCrc, int64_t announced);
    // Opens (makes) the partial file for the transfer's bytes; false, with the run's error set,
    // when it cannot. Under the client's lock.
    bool OpenPartialForWriting();
    // A write or the closing flush lost bytes: the run fails, naming a disk cause the user can
    // put right where there is one.
    bool FailLostWrite();
    // The file in place could not be moved or removed (`what` says which, before the destination).
    bool FailToClearThePlace(const char* what);
    // Logs the message and fails with a file error naming the destination.
    bool FailUnsafe(const SString& message);
    // A folder step failed with `error`: a folder that is not the user's alone, or a cause the
    // user can put right, is named; anything else (a link or a file in the way) is refused as unsafe.
    bool FailOnFolder(int error, const SString& message);
    // Keeps the first disk error of the run.
    void NoteDiskError(int error);
    // Names a disk error the user can put right as the run's error; false when there is none.
    bool ReportDiskError();
    ReadBack::Ending ReadCrc(const SString& name, uint32_t& crc, uint64_t& length) const;
    void RememberPartial(const struct stat& info);
    // Whether `info` is of the partial file this download last wrote or took up to resume, as
    // it left it.
    bool IsOurPartial(const struct stat& info) const;
    // Whether `info`, of a file in the destination's folder, lies on the drive the partial file was
    // on: under the same device number, or on that drive plugged in again.
    bool IsOnThePartialsDrive(const struct stat& info) const;
    // Whether `info`, found under the partial file's name, is another file than the one an
    // earlier attempt of this download wrote or took up: never to be resumed.
    bool IsStrangerPartial(const struct stat& info) const;
    bool PartialIsOurs() const;
    bool DestinationIsOurs() const;
    // Null with `error` set (0 when the file found is not the one to write into) on failure.
    // The partial file's descriptor, or -1 with `error` set.
    int OpenPartialFile(int& error);
    size_t WriteAll(const void* data, size_t size);
    SString PartialPathFor(const VFoundation::VDate& serverFileTime, const SString& strongETag) const;
    bool ChoosePartialToResume(const std::vector<SString>& partials, const SString& strongETag, bool checked);
    bool ChoosePartialWithoutQuery(const std::vector<SString>& partials, bool checked);
    // Whether the answer's own validators name the version the partial file is of; its file time
    // goes to `fileTime`.
    bool AnswerIsOfThePartialsVersion(VFoundation::VDate& fileTime);
    // For the answer's first block, on the transfer's thread.
    void NamePartialFromAnswer();
    void StartOverWithWholeAnswer();
    // Whether the answer is what was asked for; at its first block, or at its end when it brought
    // none. False, with the reason kept for the run's error, when it is not.
    bool TakeAnswer();
    // A 206 to a request for the whole file: taken only when it covers the file from byte 0 to its end.
    bool TakeWholeFileInAPart();
    // The answer's Content-Range (false when it has no sound one) and the length of its body (-1
    // when it names none).
    bool ReadAnswerRange(ContentRange& range, int64_t& announced);
    void RefuseAnswer(const SString& what);
    // Names the refused answer as the run's error; false when none was refused.
    bool ReportRefusedAnswer();
    // The server answered the rest asked for with 416: there is no byte past the partial file's end.
    bool AnswerIsPastTheEnd();
    // Whether the 416 is of the version the partial file holds.
    bool PastTheEndIsOfThePartialsVersion();
    bool FinishPastTheEnd(const uint32_t* expectedCrc);
    // Beside the destination: its side-file stem followed by `suffix`.
    SString SideFilePath(const char* suffix) const;
    std::vector<SString> FindPartialFiles() const;
    void RemoveStalePartialFiles(const std::vector<SString>& partials);
    bool StartFreshTransfer(const SString& url, const uint32_t* expectedCrc);
    // Names the partial file's version in If-Range, where one is known.
    bool NameThePartialsVersion();
    // Judges the answer a poll reported finished, and completes the download where it is whole.
    bool FinishAnswer(const uint32_t* expectedCrc);
    bool AskPastTheAnswersEnd();
    void TrackWrittenCrc(const uint32_t* expectedCrc);
    // The partial file to resume cut back to the bytes its record vouches for, which the transfer
    // goes on from (m_fileLength, and the record followed); none where it cannot be read. False,
    // with nothing changed, when a quit, a removal or a pause stopped the read-back.
    bool KeepVouchedBytes(bool crcChecksTheEnd);
    // The partial file, open as `fd`, cut back to the bytes `vouched`, which the transfer goes on
    // from; where none are, it starts over.
    void GoOnFromVouchedBytes(int fd, ResumeRecord::Vouched vouched);
    // A partial file without a record, where a CRC checks the file at its end: all of it, read into
    // a record made now. False when the read-back was stopped.
    bool TakeUpPartialWithoutRecord(int fd);
    // What stops a read-back: a cancel (a quit, a removal) or a pause, read without a lock.
    bool ReadBackIsToStop() const;
    ReadBack::Stop ReadBackStop() const;
    // Start or Finish ends for a stopped read-back: cancelled, or paused (PausedInQuery).
    bool StopForTheReadBack();
    // The record's name in the destination's folder.
    SString RecordName() const;
    // Removes the record where one may be there (this download made one, or the folder held one
    // when it was listed): nothing is looked up for a file that never had one.
    void DropRecord();
    void RemoveSetAsideFile();
    // Moves the partial file into place and checks it: the common end of a finished transfer and
    // of a partial file found complete.
    bool CompleteDownload(const uint32_t* expectedCrc);
    // The partial file's data written out to the drive, before a file in its place is set aside
    // for it; false, with the run's error set, when it cannot be.
    bool WritePartialOut();
    // The folder written out after the move-in, before a file set aside goes; false, with the
    // run's error set and every file set aside kept, when it cannot be.
    bool WriteMovesOut(const std::vector<SetAsideFile>& setAside);
    bool MoveDestinationAside();
    bool SetAsideOwnCopy(const SString& name);
    bool SetAsideFileInTheWay(std::vector<SetAsideFile>& setAside);
    // Keeps the file or link in the download's place as another user's that only they may move,
    // where it is one (`error`: why it could not be set aside); false otherwise.
    bool NoteFileOfAnotherInTheWay(int error);
    // The folder `info` (its lstat) in the download's place fails the run, named with its owner.
    bool FailOnFolderInTheWay(const struct stat& info);
    void SettleFilesSetAside(const std::vector<SetAsideFile>& setAside);
    void PutBackFilesSetAside(const std::vector<SetAsideFile>& setAside);
    // Logs what became of a file set aside (unless its owner tells it), and keeps it for
    // TakeFilesSetAside.
    void TellSetAside(const FileSetAside& file);
    void LogSetAside(const FileSetAside& file);
    // A line that only says a file arrived or was in place (SetRoutineLinesLogged).
    void LogRoutine(const SString& line);
    bool HoldsTheDestinationsBytes(const SString& name, const struct stat& info) const;
    // Where the `number`th file kept from the destination's place goes (from 1).
    SString KeptFilePath(int number) const;
    bool CheckPartialCrc(uint32_t expected);

    int m_fd = -1;                // the partial file, while a transfer writes it
    int64_t m_writtenOutFrom = 0; // where the bytes the drive was not asked to start on begin
    std::shared_ptr<PartialFileIndex> m_partialIndex;
    mutable std::shared_ptr<DownloadFolders> m_folders; // made at the first need, where none is shared
    SString m_url; // as the run was asked for it, its spaces escaped for a size query
    SString m_destination;
    SString m_trustedFolder;
    // The folder below the trusted one the last run refused, and who else may write it.
    struct FolderNotUsersAlone {
        SString path;
        VFoundation::OtherWriters writers;
    } m_folderNotUsersAlone;
    // What the last run could not clear from the download's place.
    EntryInTheWay m_entryInTheWay;
    VFoundation::ConfinedFolder m_folder; // the destination's folder, while a run needs it
    SString m_fileName;                   // the destination's name in m_folder
    SString m_partialPath;
    SString m_partialName;
    // The partial file this download last wrote or took up, told apart from any other put in its
    // place: kept from one attempt to the next, so that a later attempt resumes only that file.
    SString m_ownDestination;
    SString m_ownPartialName;
    dev_t m_partialDevice = 0;
    VFoundation::SMountedDrive m_partialDrive; // where m_partialDriveKnown
    bool m_partialDriveKnown = false;
    ino_t m_partialInode = 0;
    off_t m_partialSize = 0; // its length as this download left it
    bool m_partialIdKnown = false;
    int64_t m_fileLength = 0;
    VFoundation::VDate m_serverFileTime;
    SString m_resumeETag; // the strong ETag a resume names in If-Range; empty: the date, if any
    int64_t m_serverSize = -1;
    bool m_unqueried = false;       // the server refused the size query: the answer says size and version
    bool m_writeFailed = false;     // a write or the final flush lost bytes
    int64_t m_rangeFrom = 0;        // where the rest asked of the server starts; 0: the whole file was asked
    bool m_answerTaken = false;     // the answer of this transfer was judged
    int64_t m_answerEnd = -1;       // where the bytes of a range answer taken end, by its Content-Range
    SString m_answerRefusal;        // why the answer was refused; empty while none was
    bool m_endUnproven = false;     // the range answer taken named no total, nor did the size query
    bool m_askPastTheEnd = false;   // FinishAnswer left what may follow the answer to be asked for
    int m_asksPastUnprovenEnds = 0; // how often this run asked past such an answer's end
    bool m_pausedInQuery = false;
    std::atomic<int> m_diskError{0};
    std::atomic<bool>* m_foundInPlace = nullptr;
    int64_t m_lengthInPlace = -1;
    bool m_setAsideMade = false;               // this download has moved a file aside (on any attempt)
    JudgedFile m_judgedInPlace;                // by the run's start
    std::vector<FileSetAside> m_filesSetAside; // as the download moved in, until taken
    ResumeRecord m_record;                     // of the partial file the transfer writes
    uint32_t m_writtenCrc = 0;                 // CRC-32 of the partial file's bytes so far
    bool m_writtenCrcKnown = false;            // m_writtenCrc covers the whole partial file
    bool m_crcWanted = false;                  // the run checks a CRC
    bool m_ownerTellsFilesSetAside = false;    // SetOwnerTellsFilesSetAside
    bool m_routineLinesLogged = true;          // SetRoutineLinesLogged
};

} // namespace VInternet

#pragma once

#include "app/downloads/FileStructure.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace VFoundation {
class SerializationNode;
class VData;
} // namespace VFoundation

// One file entry of a descriptor as read: its path inside the package folder and the CRC-32 of
// its bytes, with whether the entry gave one (as FileStructure has them). Held by value: a
// ticket may list a hundred thousand files.
class DescriptorFileEntry {
public:
    DescriptorFileEntry(VFoundation::SString filePath, uint32_t crc, bool hasCrc)
        : m_filePath(std::move(filePath)),
          m_crc(crc),
          m_hasCrc(hasCrc)
    {}
    explicit DescriptorFileEntry(const FileStructure& entry)
        : DescriptorFileEntry(entry.GetFilePath(), entry.GetCRC(), entry.HasCRC())
    {}

    const VFoundation::SString& GetFilePath() const { return m_filePath; }
    uint32_t GetCRC() const { return m_crc; }
    bool HasCRC() const { return m_hasCrc; }

private:
    VFoundation::SString m_filePath;
    uint32_t m_crc;
    bool m_hasCrc;
};

// The fields of a download descriptor (a "download ticket", extension "zarndownload"), read
// from its "root" node: text fields from VString children found by name, the file entries from
// the "Structures" array, the optional "DownloadSize".
struct DownloadDescriptor {
    VFoundation::SString exePathW64;
    VFoundation::SString exePathW32;
    VFoundation::SString exePathMac;
    VFoundation::SString webLocation;
    VFoundation::SString userDescription;
    VFoundation::SString downloadFolderName;
    std::vector<DescriptorFileEntry> entries;
    bool hasDownloadSize = false;
    int64_t downloadSize = 0;

    // Limits on a ticket, checked on its bytes before they are parsed: generous for real content
    // packages (tens of thousands of files), far below what would exhaust memory or take hours.
    static constexpr size_t kMaxBytes = 16 * 1024 * 1024;
    static constexpr size_t kMaxEntries = 100000;
    // Why ticket bytes of this length and content are not to be parsed at all; empty when they
    // are within the limits. `length` may exceed the bytes given (a file not read because of it).
    static VFoundation::SString FindOversize(const char* bytes, size_t length);
    // FindOversize's words for a ticket of more than kMaxEntries files.
    static VFoundation::SString TooManyEntries();

    // Reads every field; missing ones stay empty. The typed array is read first and, when it
    // yields no entries, an untyped "VObjectArray" named "Structures".
    static DownloadDescriptor Read(VFoundation::SerializationNode& root);

    // Parses descriptor bytes (exactly their length) into `root` (type "root"); false when they
    // are not well-formed XML with the document element "root".
    static bool ParseData(const VFoundation::VData& data, VFoundation::SerializationNode& root);

    // Reads a descriptor from its bytes (exactly their length): what ParseData and Read give for
    // them, but the file entries are taken one element at a time, so a ticket of many files
    // never stands as a whole tree of nodes beside its entries. kWithoutEntries reads the fields
    // alone. False when the bytes hold a NUL or are not well-formed XML with the document element
    // "root".
    enum Entries { kWithEntries, kWithoutEntries };
    static bool Parse(const VFoundation::VData& data, DownloadDescriptor& out, Entries entries = kWithEntries);

    // Why the descriptor must not be downloaded, checked on its text alone: a WebLocation that is
    // not https, a folder name or macOS installer path that is not a plain relative path, or a
    // file path that PackagePaths::JudgeFileInPackage refuses. Empty when none of that applies.
    VFoundation::SString FindUnsafeText() const;
};

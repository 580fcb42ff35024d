#pragma once

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VString.h"

#include <cstdint>

namespace VFoundation {
class SerializationNode;
}

// One file of a download package as a descriptor lists it: its path inside the package folder
// ("/" separators, no leading one) and the CRC-32 of its bytes.
class FileStructure : public VFoundation::VObject {
    V_DECLARE_CLASS(FileStructure)

    // An entry with an empty path and CRC 0, as the class registry makes it for a reader.
    explicit FileStructure(VFoundation::VClass* cls = nullptr);
    FileStructure(VFoundation::SString filePath, uint32_t crc);
    ~FileStructure() override;

    static VFoundation::VObjectRef<FileStructure> New();

    // Saving writes the path as a VString child named "FilePath" and the attribute "CRC".
    // Loading takes the path from that child (empty when missing) and replaces the CRC only
    // when the node carries "CRC".
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    const VFoundation::SString& GetFilePath() const { return m_filePath; }
    uint32_t GetCRC() const { return m_crc; }
    // Whether the entry came with a CRC: made with one, or loaded from a node that has "CRC".
    // Only such entries are checked after download.
    bool HasCRC() const { return m_hasCrc; }

private:
    VFoundation::VString m_filePath;
    uint32_t m_crc = 0;
    bool m_hasCrc = false;
};

// The "Structures" array of a descriptor; registers as "VObjectArray_FileStructure".
using FileStructureArray = VFoundation::VObjectArrayTmpl<FileStructure>;

// The attribute's text as a signed 64-bit decimal; 0 when it is missing, empty or no number
// (leading white space is skipped; a number beyond the range is no number).
int64_t ReadInt64Attribute(const VFoundation::SerializationNode& node, const VFoundation::SString& name);

#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <ctime>

namespace VFoundation {

// What the file system says about one file or folder. The name is a full path or a bare name,
// as the producer chose.
class VFileInfo : public VObject {
    V_DECLARE_CLASS(VFileInfo)
    explicit VFileInfo(VClass* cls = nullptr);
    ~VFileInfo() override = default;

    // Attributes "filename", "isDirectory", "isSymDirectory", "isWritable", "isReadable",
    // "isHidden", "isSymlink", "lengthInBytes", "modificationDate", "creationDate",
    // "accessDate"; a missing attribute keeps its field when reading.
    void Serialize(SerializationNode* node, int direction) override;
    // Equal in the flags, the name, the length and the modification date (the symbolic
    // directory flag and the creation and access dates are not compared).
    bool IsEqual(const VObject* other) const override;

    SString m_filename;
    bool m_isDirectory = false;
    bool m_isSymDirectory = false;
    bool m_isWritable = false;
    bool m_isReadable = false;
    bool m_isHidden = false;
    bool m_isSymlink = false;
    uint64_t m_lengthInBytes = 0;
    time_t m_modificationDate = 0;
    time_t m_creationDate = 0; // the file's status-change time
    time_t m_accessDate = 0;
};

} // namespace VFoundation

/*
 * Carries one packaged file's path and CRC to or from a descriptor node, with a single Serialize
 * whose direction flag picks saving or loading. A separate helper reads signed 64-bit attributes
 * and turns failures into 0 instead of reporting them.
 */
#include "app/downloads/FileStructure.h"

#include "foundation/serialization/SerializationNode.h"

#include <cctype>
#include <charconv>
#include <utility>

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(FileStructure, VFoundation::VObject)

FileStructure::FileStructure(VFoundation::VClass* cls) : VObject(ThisClassOr(cls)) {}

FileStructure::FileStructure(SString filePath, uint32_t crc) : VObject(GetStaticClass()), m_crc(crc), m_hasCrc(true)
{
    // Taken over: a VString made from a temporary would copy it, and a ticket lists many files.
    m_filePath.Str() = std::move(filePath.Str());
}

FileStructure::~FileStructure() = default;

VFoundation::VObjectRef<FileStructure> FileStructure::New()
{
    return VFoundation::VObjectRef<FileStructure>(new FileStructure());
}

void FileStructure::Serialize(SerializationNode* node, int direction)
{
    if (!node)
        return;
    if (VFoundation::IsSaving(direction)) {
        node->SerializeChildObject("FilePath", m_filePath, VFoundation::kSerializeSave);
        node->SetUIntAttribute("CRC", m_crc);
        return;
    }
    // Cleared first, so an object loaded a second time can't keep its earlier path when the child
    // is missing.
    m_filePath.Clear();
    node->SerializeChildObject("FilePath", m_filePath, VFoundation::kSerializeLoad);
    if (node->HasAttribute("CRC")) {
        m_crc = node->GetUIntAttribute("CRC");
        m_hasCrc = true;
    }
}

int64_t ReadInt64Attribute(const SerializationNode& node, const SString& name)
{
    const std::string& text = node.GetAttribute(name).Str();
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars skips no white space itself; the cast keeps bytes above 127 from reaching isspace
    // as negative values, which is undefined.
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    int64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    // Parsing stops at the first non-digit, so " 12x" gives 12, while "+5" gives 0 because
    // from_chars takes no plus sign.
    return result.ec == std::errc() ? value : 0;
}

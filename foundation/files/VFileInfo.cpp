/*
 * Saves a file's description to the attributes of a serialization node, loads it back, and
 * compares two descriptions. One direction value chooses between saving and loading; flags go
 * through a helper that handles both, while the name and the numbers have separate branches.
 * Numbers travel as unsigned decimal text.
 */
#include "foundation/files/VFileInfo.h"

#include "foundation/serialization/SerializationNode.h"

#include <cerrno>
#include <cstdlib>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VFileInfo, VObject)

VFileInfo::VFileInfo(VClass* cls) : VObject(ThisClassOr(cls)) {}

namespace {

void WriteUnsigned(SerializationNode* node, const char* name, uint64_t value)
{
    node->SetAttribute(SString(name), FormatString("%llu", static_cast<unsigned long long>(value)));
}

// Unsigned decimal text; text that does not parse gives 0.
template <class T>
void ReadUnsigned(SerializationNode* node, const char* name, T& field)
{
    const SString key(name);
    if (!node->HasAttribute(key))
        return;
    const SString& text = node->GetAttribute(key);
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for this one.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // At least one digit must be read, so "" gives 0 while "12abc" gives 12. strtoull accepts a
    // minus sign and wraps "-1" to the largest number; the search for '-' makes it 0 instead.
    const bool parsed = end != text.c_str() && errno == 0 && text.Str().find('-') == std::string::npos;
    field = parsed ? static_cast<T>(value) : T(0);
}

void SerializeFlag(SerializationNode* node, const char* name, bool& flag, int direction)
{
    const SString key(name);
    if (IsSaving(direction))
        node->SetBoolAttribute(key, flag);
    else if (node->HasAttribute(key))
        flag = node->GetBoolAttribute(key);
}

} // namespace

void VFileInfo::Serialize(SerializationNode* node, int direction)
{
    if (!node)
        return;
    SerializeFlag(node, "isDirectory", m_isDirectory, direction);
    SerializeFlag(node, "isSymDirectory", m_isSymDirectory, direction);
    SerializeFlag(node, "isWritable", m_isWritable, direction);
    SerializeFlag(node, "isReadable", m_isReadable, direction);
    SerializeFlag(node, "isHidden", m_isHidden, direction);
    SerializeFlag(node, "isSymlink", m_isSymlink, direction);
    if (IsSaving(direction)) {
        node->SetAttribute(SString("filename"), m_filename);
        WriteUnsigned(node, "lengthInBytes", m_lengthInBytes);
        // A date before 1970 is negative and is written as its 64-bit unsigned pattern: -1 becomes
        // 18446744073709551615, which the cast in ReadUnsigned turns back into -1.
        WriteUnsigned(node, "modificationDate", static_cast<uint64_t>(m_modificationDate));
        WriteUnsigned(node, "creationDate", static_cast<uint64_t>(m_creationDate));
        WriteUnsigned(node, "accessDate", static_cast<uint64_t>(m_accessDate));
        return;
    }
    if (node->HasAttribute(SString("filename")))
        m_filename = node->GetAttribute(SString("filename"));
    ReadUnsigned(node, "lengthInBytes", m_lengthInBytes);
    ReadUnsigned(node, "modificationDate", m_modificationDate);
    ReadUnsigned(node, "creationDate", m_creationDate);
    ReadUnsigned(node, "accessDate", m_accessDate);
}

bool VFileInfo::IsEqual(const VObject* other) const
{
    // The kind test is what makes the static_cast below valid, so it has to come first.
    if (!other || !other->IsKindOf(GetStaticClass()))
        return false;
    if (other == this)
        return true;
    const auto* info = static_cast<const VFileInfo*>(other);
    return m_isDirectory == info->m_isDirectory && m_isWritable == info->m_isWritable &&
           m_isReadable == info->m_isReadable && m_isHidden == info->m_isHidden && m_isSymlink == info->m_isSymlink &&
           m_filename == info->m_filename && m_lengthInBytes == info->m_lengthInBytes &&
           m_modificationDate == info->m_modificationDate;
}

} // namespace VFoundation

#include "app/downloads/DownloadDescriptor.h"

#include "app/downloads/PackagePaths.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/text/VString.h"
#include "foundation/values/VData.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

SString ReadTextField(SerializationNode& root, const char* name)
{
    VFoundation::VString field;
    root.SerializeChildObject(name, field, VFoundation::kSerializeLoad);
    return SString(field.Str());
}

SerializationNode* FindUntypedStructures(SerializationNode& root)
{
    for (SerializationNode* child : root.GetChildrenOfType("VObjectArray"))
        if (child->GetName() == "Structures")
            return child;
    return nullptr;
}

// The text fields and the size: everything but the file entries.
DownloadDescriptor ReadFields(SerializationNode& root)
{
    DownloadDescriptor descriptor;
    descriptor.exePathW64 = ReadTextField(root, "ExePathW64");
    descriptor.exePathW32 = ReadTextField(root, "ExePathW32");
    descriptor.exePathMac = ReadTextField(root, "ExePathMac");
    descriptor.webLocation = ReadTextField(root, "WebLocation");
    descriptor.userDescription = ReadTextField(root, "UserDescription");
    descriptor.downloadFolderName = ReadTextField(root, "DownloadFolderName");
    if (root.HasAttribute("DownloadSize")) {
        descriptor.hasDownloadSize = true;
        descriptor.downloadSize = ReadInt64Attribute(root, "DownloadSize");
    }
    return descriptor;
}

// Which "Structures" array an element of the root is, read from the element alone.
enum class StructuresArray { kNone, kTyped, kUntyped };

StructuresArray StructuresArrayAt(const VFoundation::VXMLFileIOTinyXml& cursor)
{
    const char* name = nullptr;
    if (!cursor.GetAttribute("name", &name) || !name || std::strcmp(name, "Structures") != 0)
        return StructuresArray::kNone;
    const char* element = cursor.GetElementName();
    if (std::strcmp(element, FileStructureArray::GetStaticClass()->GetName()) == 0)
        return StructuresArray::kTyped;
    return std::strcmp(element, "VObjectArray") == 0 ? StructuresArray::kUntyped : StructuresArray::kNone;
}

// A CRC written as the folder scan writes it: 1 to 10 decimal digits within 32 bits.
bool ReadPlainCrc(const char* text, uint32_t& crc)
{
    uint64_t value = 0;
    size_t digits = 0;
    for (; text[digits] >= '0' && text[digits] <= '9'; ++digits)
        value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    if (digits == 0 || digits > 10 || text[digits] != '\0' || value > UINT32_MAX)
        return false;
    crc = static_cast<uint32_t>(value);
    return true;
}

// The "FilePath" of a <VString name="FilePath" string="..."/> without text or other attributes.
bool ReadPlainFilePath(VFoundation::VXMLFileIOTinyXml& cursor, const char*& path)
{
    if (std::strcmp(cursor.GetElementName(), "VString") != 0)
        return false;
    bool named = false;
    int attributes = 0;
    path = nullptr;
    cursor.VisitAttributes([&](const char* name, const char* value) {
        ++attributes;
        if (std::strcmp(name, "name") == 0)
            named = std::strcmp(value, "FilePath") == 0;
        else if (std::strcmp(name, "string") == 0)
            path = value;
    });
    if (!named || !path || attributes != 2)
        return false;
    // Text in the element would take the place of the attribute.
    if (cursor.DownToText()) {
        cursor.Up();
        return false;
    }
    return true;
}

// An entry in the one shape the folder scan writes, read straight from its element into `out`:
// <FileStructure CRC="digits"><VString name="FilePath" string="..."/></FileStructure> and nothing
// more. False for any other shape, which the general reader takes; both give the same entry.
bool ReadPlainEntry(VFoundation::VXMLFileIOTinyXml& cursor, std::vector<DescriptorFileEntry>& out)
{
    if (std::strcmp(cursor.GetElementName(), "FileStructure") != 0)
        return false;
    uint32_t crc = 0;
    int attributes = 0;
    bool plainCrc = false;
    cursor.VisitAttributes([&](const char* name, const char* value) {
        ++attributes;
        plainCrc = std::strcmp(name, "CRC") == 0 && ReadPlainCrc(value, crc);
    });
    if (attributes != 1 || !plainCrc || !cursor.Down(nullptr))
        return false;
    const char* path = nullptr;
    const bool plain = ReadPlainFilePath(cursor, path) && !cursor.Next(nullptr);
    if (plain)
        out.emplace_back(SString(path), crc, true);
    cursor.Up();
    return plain;
}

// The entries of the array element the cursor stands on, as the array reader takes them from its
// node (elements of a class that is no FileStructure skipped): each in the folder scan's shape
// straight from its element, any other through an object and a node of its own that go as soon
// as the entry has been taken from them.
void StreamEntries(VFoundation::VXMLFileIOTinyXml& cursor, std::vector<DescriptorFileEntry>& out)
{
    if (!cursor.Down(nullptr))
        return;
    // The list is sized once for every element, instead of moving up to a hundred thousand
    // entries at each growth.
    size_t elements = 1;
    while (cursor.Next(nullptr))
        ++elements;
    cursor.Up();
    cursor.Down(nullptr);
    out.reserve(out.size() + elements);
    VFoundation::VClass* entryClass = FileStructure::GetStaticClass();
    do {
        if (ReadPlainEntry(cursor, out))
            continue;
        VFoundation::VClass* cls = VFoundation::VClass::FindClass(cursor.GetElementName());
        if (!cls || !cls->IsKindOf(entryClass))
            continue;
        VObjectRef<VFoundation::VObject> object;
        VFoundation::VClass::CreateInstance(object, cls);
        if (!object)
            continue;
        SerializationNode holder("holder", "", 1);
        object->Serialize(VFoundation::ReadXMLElement(cursor, &holder, false), VFoundation::kSerializeLoad);
        out.emplace_back(static_cast<const FileStructure&>(*object));
    } while (cursor.Next(nullptr));
    cursor.Up();
}

} // namespace

DownloadDescriptor DownloadDescriptor::Read(SerializationNode& root)
{
    DownloadDescriptor descriptor = ReadFields(root);

    // The array reader creates entries by class name: the class must be registered by then.
    FileStructure::GetStaticClass();
    FileStructureArray structures;
    root.SerializeChildObject("Structures", structures, VFoundation::kSerializeLoad);
    if (structures.GetCount() == 0) {
        if (SerializationNode* untyped = FindUntypedStructures(root))
            structures.Serialize(untyped, VFoundation::kSerializeLoad);
    }
    for (const auto& entry : structures.m_list)
        if (entry)
            descriptor.entries.emplace_back(*entry);
    return descriptor;
}

bool DownloadDescriptor::Parse(const VFoundation::VData& data, DownloadDescriptor& out, Entries entries)
{
    out = DownloadDescriptor();
    const char* bytes = reinterpret_cast<const char*>(data.GetData());
    const size_t length = data.GetLength();
    // Bytes after a NUL would be cut off unseen: such data is no descriptor.
    if (!bytes || length == 0 || std::memchr(bytes, 0, length))
        return false;
    VFoundation::VXMLFileIOTinyXml cursor;
    if (!cursor.OpenStringForReading(bytes, length) || !cursor.Down("root"))
        return false;
    // The root keeps every child but the file entries, which go straight into their lists: the
    // first typed array named "Structures", and the first untyped one for a file without it.
    SerializationNode root("root", "", 1);
    VFoundation::ReadXMLAttributes(cursor, &root, false);
    std::vector<DescriptorFileEntry> typed, untyped;
    bool typedSeen = false, untypedSeen = false;
    if (cursor.Down(nullptr)) {
        do {
            const StructuresArray array = StructuresArrayAt(cursor);
            if (array == StructuresArray::kTyped && !typedSeen) {
                typedSeen = true;
                if (entries == kWithEntries)
                    StreamEntries(cursor, typed);
            } else if (array == StructuresArray::kUntyped && !untypedSeen) {
                untypedSeen = true;
                if (entries == kWithEntries)
                    StreamEntries(cursor, untyped);
            } else {
                VFoundation::ReadXMLElement(cursor, &root, false);
            }
        } while (cursor.Next(nullptr));
    }
    out = ReadFields(root);
    out.entries = std::move(typed.empty() ? untyped : typed);
    return true;
}

bool DownloadDescriptor::ParseData(const VFoundation::VData& data, SerializationNode& root)
{
    if (!data.GetData() || data.GetLength() == 0)
        return false;
    const std::string text(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    // Bytes after a NUL would be cut off unseen: such data is no descriptor.
    if (text.find('\0') != std::string::npos)
        return false;
    return VFoundation::LoadXMLString(SString(text), &root);
}

SString DownloadDescriptor::FindOversize(const char* bytes, size_t length)
{
    if (length > kMaxBytes)
        return VFoundation::FormatString("it is larger than the limit of %zu MiB", kMaxBytes / (1024 * 1024));
    // Every file entry is an element of this name: counted on the bytes, before any object exists.
    static constexpr std::string_view kEntryTag = "<FileStructure";
    const std::string_view text(bytes ? bytes : "", bytes ? length : 0);
    size_t count = 0;
    for (size_t at = text.find(kEntryTag); at != std::string_view::npos; at = text.find(kEntryTag, at + 1)) {
        const size_t next = at + kEntryTag.size();
        if (next < text.size() &&
            (text[next] == '>' || text[next] == '/' || std::isspace(static_cast<unsigned char>(text[next]))))
            ++count;
        if (count > kMaxEntries)
            return TooManyEntries();
    }
    return SString();
}

SString DownloadDescriptor::TooManyEntries()
{
    return VFoundation::FormatString("it lists more than the limit of %zu files", kMaxEntries);
}

SString DownloadDescriptor::FindUnsafeText() const
{
    if (!PackagePaths::IsHttpsUrl(webLocation))
        return "its web location is not an https address: \"" + webLocation + "\"";
    if (!PackagePaths::IsPlainRelativePath(downloadFolderName))
        return "its download folder name is not a plain relative path: \"" + downloadFolderName + "\"";
    if (!exePathMac.IsEmpty() && !PackagePaths::IsPlainRelativePath(exePathMac))
        return "its installer path is not a plain relative path: \"" + exePathMac + "\"";
    // A file whose name holds a control character is left out by the package, not a reason to
    // refuse the others.
    for (const auto& entry : entries)
        if (PackagePaths::JudgeFileInPackage(entry.GetFilePath()) == PackagePaths::FileInPackage::kRefused)
            return "a file path is not a relative path inside the package folder: \"" + entry.GetFilePath() + "\"";
    return SString();
}

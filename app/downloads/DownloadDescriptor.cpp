#include "app/downloads/DownloadDescriptor.h"

#include "app/downloads/PackagePaths.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/text/VString.h"
#include "foundation/values/VData.h"

#include <cctype>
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

} // namespace

DownloadDescriptor DownloadDescriptor::Read(SerializationNode& root)
{
    DownloadDescriptor descriptor;
    descriptor.exePathW64 = ReadTextField(root, "ExePathW64");
    descriptor.exePathW32 = ReadTextField(root, "ExePathW32");
    descriptor.exePathMac = ReadTextField(root, "ExePathMac");
    descriptor.webLocation = ReadTextField(root, "WebLocation");
    descriptor.userDescription = ReadTextField(root, "UserDescription");
    descriptor.downloadFolderName = ReadTextField(root, "DownloadFolderName");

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
            descriptor.entries.push_back(entry);

    if (root.HasAttribute("DownloadSize")) {
        descriptor.hasDownloadSize = true;
        descriptor.downloadSize = ReadInt64Attribute(root, "DownloadSize");
    }
    return descriptor;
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
            return VFoundation::FormatString("it lists more than the limit of %zu files", kMaxEntries);
    }
    return SString();
}

SString DownloadDescriptor::FindUnsafeText() const
{
    if (!PackagePaths::IsHttpsUrl(webLocation))
        return "its web location is not an https address: \"" + webLocation + "\"";
    if (!PackagePaths::IsPlainRelativePath(downloadFolderName))
        return "its download folder name is not a plain relative path: \"" + downloadFolderName + "\"";
    if (!exePathMac.IsEmpty() && !PackagePaths::IsPlainRelativePath(exePathMac))
        return "its installer path is not a plain relative path: \"" + exePathMac + "\"";
    for (const auto& entry : entries)
        if (!PackagePaths::IsPlainRelativePath(entry->GetFilePath()))
            return "a file path is not a plain relative path: \"" + entry->GetFilePath() + "\"";
    return SString();
}

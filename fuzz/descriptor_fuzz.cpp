// Fuzz target: download descriptors from untrusted bytes. Whatever the bytes, a descriptor that
// is accepted (no unsafe text found) names only https addresses and relative paths that stay
// below their folders, so nothing it lists can reach outside its package folder; the engine's
// reader, which takes the entries one at a time, finds what the tree reader finds; and reading
// never throws or crashes.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/FileStructure.h"
#include "app/downloads/PackagePaths.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/values/VData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "descriptor_fuzz: %s\n", what);
    std::abort();
}

std::string Describe(const DownloadDescriptor& d)
{
    std::string text = d.exePathW64.Str() + '\0' + d.exePathW32.Str() + '\0' + d.exePathMac.Str() + '\0' +
                       d.webLocation.Str() + '\0' + d.userDescription.Str() + '\0' + d.downloadFolderName.Str() + '\0' +
                       (d.hasDownloadSize ? std::to_string(d.downloadSize) : "-");
    for (const auto& entry : d.entries)
        text += '\0' + entry.GetFilePath().Str() + '\0' + std::to_string(entry.GetCRC()) + (entry.HasCRC() ? "+" : "-");
    return text;
}

// Judged apart from the reader's rule: joined to a folder and worked out as the file system
// would, the path names something strictly below that folder.
bool StaysBelow(const std::string& path)
{
    const std::string folder = "/package";
    const std::string joined = (std::filesystem::path(folder) / path).lexically_normal().string();
    return joined.size() > folder.size() + 1 && joined.compare(0, folder.size() + 1, folder + "/") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FileStructure::GetStaticClass();
    VFoundation::VData data;
    data.Append(bytes, size);
    VFoundation::SerializationNode root("root", "", 1);
    DownloadDescriptor descriptor;
    const bool parsed = DownloadDescriptor::Parse(data, descriptor);
    Require(parsed == DownloadDescriptor::ParseData(data, root), "the two readers disagree on what is a descriptor");
    if (!parsed)
        return 0;
    Require(Describe(descriptor) == Describe(DownloadDescriptor::Read(root)), "the two readers read different fields");
    if (!descriptor.FindUnsafeText().IsEmpty())
        return 0;
    Require(PackagePaths::IsHttpsUrl(descriptor.webLocation), "an accepted descriptor has a non-https address");
    Require(descriptor.downloadFolderName.IsEmpty() || PackagePaths::IsPlainRelativePath(descriptor.downloadFolderName),
            "an accepted folder name leaves the downloads folder");
    Require(descriptor.exePathMac.IsEmpty() || PackagePaths::IsPlainRelativePath(descriptor.exePathMac),
            "an accepted installer path leaves the package folder");
    for (const auto& entry : descriptor.entries)
        Require(StaysBelow(entry.GetFilePath().Str()), "an accepted file path leaves the package folder");
    return 0;
}

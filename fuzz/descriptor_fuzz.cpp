// Fuzz target: download descriptors from untrusted bytes. Whatever the bytes, a descriptor that
// is accepted (no unsafe text found) names only https addresses and plain relative paths, so
// nothing it lists can reach outside its package folder; and reading never throws or crashes.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/FileStructure.h"
#include "app/downloads/PackagePaths.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/values/VData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "descriptor_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FileStructure::GetStaticClass();
    VFoundation::VData data;
    data.Append(bytes, size);
    VFoundation::SerializationNode root("root", "", 1);
    if (!DownloadDescriptor::ParseData(data, root))
        return 0;
    const DownloadDescriptor descriptor = DownloadDescriptor::Read(root);
    if (!descriptor.FindUnsafeText().IsEmpty())
        return 0;
    Require(PackagePaths::IsHttpsUrl(descriptor.webLocation), "an accepted descriptor has a non-https address");
    Require(descriptor.downloadFolderName.IsEmpty() || PackagePaths::IsPlainRelativePath(descriptor.downloadFolderName),
            "an accepted folder name leaves the downloads folder");
    Require(descriptor.exePathMac.IsEmpty() || PackagePaths::IsPlainRelativePath(descriptor.exePathMac),
            "an accepted installer path leaves the package folder");
    for (const auto& entry : descriptor.entries)
        Require(entry && PackagePaths::IsPlainRelativePath(entry->GetFilePath()),
                "an accepted file path leaves the package folder");
    return 0;
}

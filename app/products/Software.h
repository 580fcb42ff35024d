#pragma once

#include "app/products/SoftwareVersion.h"
#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"

#include <cstdint>
#include <vector>

// One installed copy of a product's module (a plug-in bundle) that exists on disk, with the
// version read from that bundle.
struct InstalledModule {
    SoftwareVersion version;
    VFoundation::SString path;
};

// The application's record of one product: a product the signed-in account holds, joined with
// what the installed-products registry says about its installation. Records live by value in
// ordered lists (the reference count is not used) and are read and written member by member.
class Software : public VFoundation::VObject {
    V_DECLARE_CLASS(Software)

    enum Status : int32_t {
        kNotChecked = 0,
        kNotInstalled = 1, // checked: nothing of it is installed
        kInstalled = 2,    // a module location exists, or the version file was read
    };

    explicit Software(VFoundation::VClass* cls = nullptr);
    Software(const Software& other);
    Software& operator=(const Software& other) { return CopyFrom(other); }
    ~Software() override;

    // Copies every member of the other record; copying a record onto itself changes nothing.
    virtual Software& CopyFrom(const Software& other);

    VFoundation::VString sku;            // the product code (account, registry and catalogue)
    VFoundation::VString systemRegistry; // the entry's "systemregistry"
    VFoundation::VString registryPath;   // the product's own registry path: lower case, no white space
    VFoundation::VString systemPathBase; // the entry's "systempathbase"
    VFoundation::VString userPathBase;   // the entry's "userpathbase": the folder holding "version.xml"
    int32_t status = kNotChecked;
    SoftwareVersion version;              // multiple when the installed module copies disagree
    std::vector<InstalledModule> modules; // copies that exist on disk, in registry-key order
};

#pragma once

#include "app/products/Software.h"
#include "foundation/text/SString.h"

// What the vendor's installers record in the user's preferences, read through path-style
// preference keys (see README.md beside this file for the layout):
//   the index "zarnworks/zarnpellucor/installedproducts": product code -> the product's
//   registry path; under that path "systemregistry", "systempathbase", "userpathbase" and one
//   "binlocation_<n>" key per installed module.

inline constexpr const char* kInstalledProductsIndexPath = "zarnworks/zarnpellucor/installedproducts";

// Sets the record's code and registry path and copies the entry's "systemregistry",
// "systempathbase" and "userpathbase"; an absent key leaves its member as it was.
void ReadRegistryInfo(Software& product, const VFoundation::SString& sku, const VFoundation::SString& registryPath);

// True when the entry holds a key beginning with "binlocation_" (false for an empty path).
bool HasModuleLocations(const VFoundation::SString& registryPath);
// For entries without module locations: true when the entry names no user folder, or when
// "version.xml" in that folder is a file. False for an empty path.
bool HasVersionFile(const VFoundation::SString& registryPath);

// Decides installed state, modules and version of one product from its entry: the module
// locations that exist on disk when the entry lists any, else its "version.xml". Logs each
// module location checked.
void CheckModules(Software& product);
// The product's version from its modules: none without modules, the shared version when every
// copy agrees, multiple otherwise.
void ResolveModuleVersion(Software& product);

// Starts "<machine data folder>/Zarnworks/ZarnInstallSystem/<name>/<name> Uninstaller.app" with
// no argument, <name> being the product's display name. A name that is not one plain folder
// name, a missing uninstaller and a failed start are reported in an "Error" message box.
void RunUninstaller(const Software& product);

/*
 * Works out from the installers' preference entries whether a product is present, which modules it
 * has and at what version, and starts its uninstaller. ReadRegistryInfo stores the registry path
 * in the record and CheckModules reads the entry again through that path, so the path must be set
 * first. Listed module locations take precedence over the version file. Status is only ever raised
 * to installed here, so a caller that wants a fresh verdict resets it beforehand.
 */
#include "app/products/InstalledProductsRegistry.h"

#include "app/products/ShellServices.h"
#include "app/products/SkuCatalogue.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/serialization/VXMLFileIOTinyXml.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/Preferences.h"

#include <cstring>
#include <map>
#include <string>

using VFoundation::FormatString;
using VFoundation::SString;

namespace {

using RegistryEntry = std::map<SString, SString>;

constexpr const char* kModuleKeyPrefix = "binlocation_";
constexpr const char* kMissingModuleLine =
    "\t\t~~~ BUT IT DOESNT EXIST!! (You may wish to prune this from the registry) ~~~ ";
constexpr const char* kMismatchedLine = " ~~~ Module software is mismatched ~~~ ";

void Log(const SString& line) { ShellServices().WriteLogLine(line); }

RegistryEntry ReadEntry(const SString& registryPath)
{
    // An empty path gives an empty entry without a query, so every later lookup finds its key
    // absent.
    if (registryPath.IsEmpty())
        return {};
    return VFoundation::GetPreferencesUnderPath(registryPath);
}

bool HasModuleKey(const RegistryEntry& entry)
{
    for (const auto& [key, value] : entry) {
        if (key.StartsWith(kModuleKeyPrefix))
            return true;
    }
    return false;
}

// The pointer refers into the entry and is valid only while that map lives. Null means the key is
// absent, which is not the same as an empty value.
const SString* Find(const RegistryEntry& entry, const char* key)
{
    const auto found = entry.find(SString(key));
    return found == entry.end() ? nullptr : &found->second;
}

SString VersionFilePath(const SString& userFolder) { return userFolder.WithPathComponent("version.xml"); }

// Every "binlocation_" key in key order; each location that exists becomes a module.
void CheckModuleLocations(Software& product, const RegistryEntry& entry)
{
    std::vector<InstalledModule> modules;
    for (const auto& [key, location] : entry) {
        if (!key.StartsWith(kModuleKeyPrefix))
            continue;
        Log(FormatString("\tChecking module on path %s", location.c_str()));
        if (!VFoundation::FileExists(location)) {
            Log(kMissingModuleLine);
            continue;
        }
        modules.push_back({SoftwareVersion::ReadFromBundle(location), location});
        // One existing location is enough. When none exists, the status stays as the caller set
        // it.
        product.status = Software::kInstalled;
    }
    // Replaced even when nothing was found, so modules from an earlier check do not linger and the
    // version becomes none.
    product.modules = std::move(modules);
    ResolveModuleVersion(product);
}

// <root version="1.2.3.4"/> in the user folder's "version.xml".
bool ReadVersionFile(const SString& userFolder, SoftwareVersion& version)
{
    VFoundation::VXMLFileIOTinyXml xml;
    const char* text = nullptr;
    // Each step relies on the one before it, and version is left untouched unless all of them
    // succeed.
    if (!xml.OpenFileForReading(VersionFilePath(userFolder).c_str()) || !xml.Down("root") ||
        std::strcmp(xml.GetElementName(), "root") != 0 || !xml.GetAttribute("version", &text))
        return false;
    version = SoftwareVersion::Parse(SString(text));
    return true;
}

// One folder name: no separator, not "." or "..", no control characters.
bool IsPlainFolderName(const SString& name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return false;
    // Unsigned, because bytes of non-ASCII text could otherwise be negative and pass for control
    // characters: 0xC3 is 195 here but -61 as a signed char.
    for (unsigned char c : name.Str()) {
        if (c == '/' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

void ShowError(const SString& text) { ShellServices().ShowMessageBox("Error", text); }

} // namespace

void ReadRegistryInfo(Software& product, const SString& sku, const SString& registryPath)
{
    product.sku = sku;
    product.registryPath = registryPath;
    const RegistryEntry entry = ReadEntry(registryPath);
    if (const SString* value = Find(entry, "systemregistry"))
        product.systemRegistry = *value;
    if (const SString* value = Find(entry, "systempathbase"))
        product.systemPathBase = *value;
    if (const SString* value = Find(entry, "userpathbase"))
        product.userPathBase = *value;
}

bool HasModuleLocations(const SString& registryPath) { return HasModuleKey(ReadEntry(registryPath)); }

bool HasVersionFile(const SString& registryPath)
{
    if (registryPath.IsEmpty())
        return false;
    const RegistryEntry entry = ReadEntry(registryPath);
    if (HasModuleKey(entry))
        return false;
    const SString* userFolder = Find(entry, "userpathbase");
    // An entry that names no user folder still passes, which is why CheckModules tests for the
    // folder again before it reads the file.
    if (!userFolder)
        return true;
    bool isFolder = false;
    // A folder that happens to be called version.xml does not count.
    return VFoundation::FileExists(VersionFilePath(*userFolder), &isFolder) && !isFolder;
}

void CheckModules(Software& product)
{
    const RegistryEntry entry = ReadEntry(product.registryPath);
    // Module keys decide alone: if all their locations are gone, version.xml is not consulted as a
    // fallback.
    if (HasModuleKey(entry)) {
        CheckModuleLocations(product, entry);
        return;
    }
    // The version file counts only for products without module locations.
    if (!HasVersionFile(product.registryPath))
        return;
    SoftwareVersion version;
    const SString* userFolder = Find(entry, "userpathbase");
    if (userFolder && ReadVersionFile(*userFolder, version)) {
        product.version = version;
        product.status = Software::kInstalled;
    }
}

void ResolveModuleVersion(Software& product)
{
    if (product.modules.empty()) {
        product.version = SoftwareVersion::None();
        return;
    }
    product.version = product.modules.front().version;
    for (const InstalledModule& module : product.modules) {
        // The first module's version is the reference until a mismatch overwrites it, so the loop
        // stops there: 1.0, 1.0, 2.0 becomes multiple at the third module.
        if (module.version != product.version) {
            product.version = SoftwareVersion::Multiple();
            break;
        }
    }
    if (product.version.IsMultiple() && !product.version.IsNone())
        Log(kMismatchedLine);
}

void RunUninstaller(const Software& product)
{
    const SString name = GetProductDescription(product);
    // The name comes from the catalogue: it may only ever select one folder of ours.
    if (!IsPlainFolderName(name)) {
        ShowError(FormatString("Unable to find uninstaller: \"%s\" is not a usable folder name", name.c_str()));
        return;
    }
    // The name goes in twice: "Foo" gives a path ending in "Foo/Foo Uninstaller.app".
    const SString path = VFoundation::GetLocalApplicationSupportDirectory().Str() + "/Zarnworks/ZarnInstallSystem/" +
                         name.Str() + "/" + name.Str() + " Uninstaller.app";
    if (!VFoundation::FileExists(path)) {
        ShowError(SString("Unable to find uninstaller at path: ") + path);
        return;
    }
    // A result of 0 is treated as a failed start.
    if (VFoundation::LaunchApplication(VFoundation::VString(path), VFoundation::VString()) == 0)
        ShowError(SString("Unable to start uninstaller at path: ") + path);
}

// CDragMapper: the mapper registrations and what a control is offered: the drag object, or the
// native items converted by the import mappers (cached per control, per class and globally for
// the drag), or several items as one array.

#include "gui/gtk/CDragMapper.h"

#include "foundation/files/VFileSystem.h"
#include "gui/core/Ctrl.h"

#include <algorithm>

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VCopyableObject;
using VFoundation::VObjectRef;

namespace {

// Keeps mappers in three tiers, for one control, for one exact class of control and for every
// control, and searches them in that order: the most specific registration wins, and within a tier
// the earliest. Registering only fills the lists. A drag reads them later, on the export side to
// pick one mapper for the dragged object, on the import side to turn a dragged text into an object
// for a control. Successful import conversions are remembered per tier until the drag is
// forgotten, so asking again for the same target need not convert again.
bool SameText(const SString& a, const SString& b) { return a.EqualsNoCase(b.c_str()); }

// A native item and what an entry's text must fit: a mapper's extension, a cached item's
// extension or path. A directory fits every entry whose key fits.
struct ItemToMatch {
    SString path;
    SString extension;
    bool isDirectory;

    bool FitsExtension(const SString& extensionOfEntry) const
    {
        // Ignores case, so an item ending in PNG fits a mapper registered for png. A directory
        // skips the comparison and so takes the first entry whose control or class matches.
        return isDirectory || SameText(extensionOfEntry, extension);
    }
    bool FitsPathExtension(const SString& cachedPath) const { return FitsExtension(cachedPath.GetExtension()); }
    bool FitsPath(const SString& cachedPath) const { return isDirectory || SameText(cachedPath, path); }
};

} // namespace

// --- Registrations ---

void CDragMapper::AddCtrlImportMapper(Ctrl* control, IImportMapper* mapper, const SString& extension)
{
    // A null control or mapper is dropped silently; ConvertItem relies on this and calls the
    // mapper without a check. Duplicates are kept, but the search stops at the first that fits.
    if (control && mapper)
        m_ctrlImportMappers.push_back({VObjectRef<Ctrl>(control), mapper, extension});
}

// ConvertItem compares this pointer with the target's own class, so registering a base class does
// not serve controls of derived classes.
void CDragMapper::AddClassImportMapper(VClass* controlClass, IImportMapper* mapper, const SString& extension)
{
    if (controlClass && mapper)
        m_classImportMappers.push_back({controlClass, mapper, extension});
}

void CDragMapper::AddGlobalImportMapper(IImportMapper* mapper, const SString& extension)
{
    if (mapper)
        m_globalImportMappers.push_back({mapper, extension});
}

// Objects the mapper has already converted stay in the caches, whose entries hold no mapper
// pointer.
void CDragMapper::RemoveImportMapper(IImportMapper* mapper)
{
    std::erase_if(m_ctrlImportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
    std::erase_if(m_classImportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
    std::erase_if(m_globalImportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
}

void CDragMapper::AddCtrlExportMapper(Ctrl* source, IFileExportMapper* mapper, VClass* itemClass)
{
    if (source && mapper && itemClass)
        m_ctrlExportMappers.push_back({VObjectRef<Ctrl>(source), mapper, itemClass});
}

void CDragMapper::AddClassExportMapper(VClass* sourceClass, IFileExportMapper* mapper, VClass* itemClass)
{
    if (sourceClass && mapper && itemClass)
        m_classExportMappers.push_back({sourceClass, mapper, itemClass});
}

void CDragMapper::AddGlobalExportMapper(IFileExportMapper* mapper, VClass* itemClass)
{
    if (mapper && itemClass)
        m_globalExportMappers.push_back({mapper, itemClass});
}

void CDragMapper::RemoveExportMapper(IFileExportMapper* mapper)
{
    std::erase_if(m_ctrlExportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
    std::erase_if(m_classExportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
    std::erase_if(m_globalExportMappers, [&](const auto& entry) { return entry.mapper == mapper; });
    // The running drag keeps its own borrowed pointer, which erasing the lists does not touch.
    // Once it is null, StartNativeDrag gives up before calling the mapper.
    if (m_exportMapper == mapper)
        m_exportMapper = nullptr;
}

// Erasing the entries also releases the references that hold the control alive. Class and global
// registrations name no single control and stay.
void CDragMapper::RemoveMappersOf(Ctrl* control)
{
    std::erase_if(m_ctrlImportMappers, [&](const auto& entry) { return entry.control.Get() == control; });
    std::erase_if(m_ctrlImportCache, [&](const auto& entry) { return entry.control.Get() == control; });
    std::erase_if(m_ctrlExportMappers, [&](const auto& entry) { return entry.control.Get() == control; });
}

// Sets m_exportMapper from the first tier that matches the item's exact class, and leaves it as it
// was when none does. The item must not be null.
void CDragMapper::ChooseExportMapper(Ctrl* sourceCtrl, VObject* item)
{
    VClass* itemClass = item->GetClass();
    // Without a source control only the global mappers can match.
    if (sourceCtrl) {
        auto byCtrl = std::ranges::find_if(m_ctrlExportMappers, [&](const SCtrlExportMapper& entry) {
            return entry.control.Get() == sourceCtrl && entry.itemClass == itemClass;
        });
        if (byCtrl != m_ctrlExportMappers.end()) {
            m_exportMapper = byCtrl->mapper;
            return;
        }
        auto byClass = std::ranges::find_if(m_classExportMappers, [&](const SClassExportMapper& entry) {
            return entry.controlClass == sourceCtrl->GetClass() && entry.itemClass == itemClass;
        });
        if (byClass != m_classExportMappers.end()) {
            m_exportMapper = byClass->mapper;
            return;
        }
    }
    auto global = std::ranges::find_if(m_globalExportMappers,
                                       [&](const SGlobalExportMapper& entry) { return entry.itemClass == itemClass; });
    if (global != m_globalExportMappers.end())
        m_exportMapper = global->mapper;
}

// --- Conversion ---

VObjectRef<VObject> CDragMapper::ConvertItem(Ctrl* target, int index)
{
    // An internal drag offers its object as it is: target and index are not looked at, and no
    // mapper runs.
    if (m_dragObject)
        return m_dragObject;
    if (!target || index < 0 || static_cast<size_t>(index) >= m_items.GetCount())
        return {};
    const VCopyableObject* element = m_items.GetAt(static_cast<size_t>(index));
    // The cast also gives null for a null element, so an empty place and an element that is no
    // text both end in an empty result.
    const auto* text = dynamic_cast<const VString*>(element);
    if (!text)
        return {};
    const SString path(text->c_str());
    const ItemToMatch item{path, path.GetExtension(), VFoundation::IsDirectory(path)};
    const VString pathObject(path.c_str());

    // Per control: what was made for it, then its own mappers.
    auto ctrlCached = std::ranges::find_if(m_ctrlImportCache, [&](const SCtrlImportInstance& entry) {
        return entry.control.Get() == target && item.FitsPathExtension(entry.path);
    });
    // Later requests get the same object, not a copy.
    if (ctrlCached != m_ctrlImportCache.end())
        return ctrlCached->object;
    // The control's own mappers are asked before the class cache, so an object made for its class
    // cannot displace what its own mapper would make.
    auto ctrlMapper = std::ranges::find_if(m_ctrlImportMappers, [&](const SCtrlImportMapper& entry) {
        return entry.control.Get() == target && item.FitsExtension(entry.extension);
    });
    if (ctrlMapper != m_ctrlImportMappers.end()) {
        VObjectRef<VObject> result = ctrlMapper->mapper->Convert(target, pathObject);
        // A failed conversion is not cached, so the next request tries the mapper again. The null
        // is still returned: a control mapper for txt that declines hides a class or global mapper
        // for txt.
        if (result)
            m_ctrlImportCache.push_back({VObjectRef<Ctrl>(target), result, path});
        return result;
    }

    // Per class of control.
    VClass* targetClass = target->GetClass();
    // Controls of one class share the object here, although the mapper was given only the first of
    // them as its target.
    auto classCached = std::ranges::find_if(m_classImportCache, [&](const SClassImportInstance& entry) {
        return entry.controlClass == targetClass && item.FitsPathExtension(entry.path);
    });
    if (classCached != m_classImportCache.end())
        return classCached->object;
    auto classMapper = std::ranges::find_if(m_classImportMappers, [&](const SClassImportMapper& entry) {
        return entry.controlClass == targetClass && item.FitsExtension(entry.extension);
    });
    if (classMapper != m_classImportMappers.end()) {
        VObjectRef<VObject> result = classMapper->mapper->Convert(target, pathObject);
        if (result)
            m_classImportCache.push_back({targetClass, result, path});
        return result;
    }

    // For every control.
    auto globalCached = std::ranges::find_if(
        m_globalImportCache, [&](const SGlobalImportInstance& entry) { return item.FitsPath(entry.path); });
    // This tier compares whole paths: after /a/one.png is cached, /a/two.png finds no entry and
    // goes to the mapper itself.
    if (globalCached != m_globalImportCache.end())
        return globalCached->object;
    auto globalMapper = std::ranges::find_if(
        m_globalImportMappers, [&](const SGlobalImportMapper& entry) { return item.FitsExtension(entry.extension); });
    if (globalMapper != m_globalImportMappers.end()) {
        VObjectRef<VObject> result = globalMapper->mapper->Convert(target, pathObject);
        if (result)
            m_globalImportCache.push_back({result, path});
        return result;
    }
    // No tier had a fitting entry, so the control is offered nothing.
    return {};
}

// Several items bypass the mappers and the caches: the target plays no part, and each call builds
// a new array.
VObjectRef<VObject> CDragMapper::GetDragObject(Ctrl* target)
{
    // Index 0 names the single native item; for an internal drag it is ignored.
    if (m_dragObject || m_items.GetCount() == 1)
        return ConvertItem(target, 0);
    if (m_items.GetCount() == 0)
        return {};
    // Each control gets copies of its own, so none can change what the next one is offered.
    VObjectRef<ItemArray> copy(new ItemArray(m_items.GetCount()));
    for (size_t i = 0; i < m_items.GetCount(); ++i) {
        const VCopyableObject* element = m_items.GetAt(i);
        // A null element is appended as a null reference, since there is nothing to clone.
        copy->Append(element ? VObjectRef<VObject>(element->Clone()) : VObjectRef<VObject>());
    }
    return VObjectRef<VObject>(copy);
}

size_t CDragMapper::GetImportCacheSize() const
{
    // Counts successful conversions only; internal drags and arrays of several items add nothing.
    return m_ctrlImportCache.size() + m_classImportCache.size() + m_globalImportCache.size();
}

} // namespace VCtrl

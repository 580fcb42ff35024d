/*
 * Keeps images in a sorted map together with a running byte total and a use clock. Set and Find
 * stamp an entry with the next clock value, and Set then evicts the lowest stamps in two passes,
 * first within the owner's keys and then across the whole store. Sorting keeps keys with a common
 * prefix together, which the owner pass and RemoveWithPrefix rely on.
 */
#include "gui/core/CImageStore.h"

#include <utility>

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VObjectRef;

void CImageStore::Set(const SString& key, VObjectRef<VImage> image, const SString& owner, size_t budget,
                      size_t ownerShare)
{
    Stored& stored = m_images[key];
    // A new key starts with 0 bytes, so this serves both a first store and a replacement.
    m_bytes -= stored.bytes;
    stored.bytes = image ? image->GetPixelBytes() : 0;
    stored.image = std::move(image);
    stored.lastUse = ++m_clock;
    m_bytes += stored.bytes;
    if (!owner.IsEmpty() && key.StartsWith(owner))
        KeepOwnerWithin(owner, key, ownerShare);
    // Unlike the owner pass, this one also drops images that the current drawing has used.
    while (m_bytes > budget) {
        if (!DropLeastRecentlyUsed(m_images.begin(), m_images.end(), key, false))
            break; // the image just stored passes the budget alone
    }
}

VObjectRef<VImage> CImageStore::Find(const SString& key)
{
    if (key.IsEmpty())
        return nullptr;
    auto entry = m_images.find(key);
    if (entry == m_images.end())
        return nullptr;
    entry->second.lastUse = ++m_clock;
    return entry->second.image;
}

void CImageStore::Remove(const SString& key)
{
    auto entry = m_images.find(key);
    if (entry != m_images.end())
        Erase(entry);
}

void CImageStore::RemoveWithPrefix(const SString& prefix)
{
    auto entry = m_images.lower_bound(prefix);
    while (entry != m_images.end() && entry->first.StartsWith(prefix))
        entry = Erase(entry);
}

void CImageStore::Clear()
{
    m_images.clear();
    m_bytes = 0;
}

std::vector<VObjectRef<VImage>> CImageStore::GetAll() const
{
    std::vector<VObjectRef<VImage>> images;
    images.reserve(m_images.size());
    for (const auto& [key, stored] : m_images)
        images.push_back(stored.image);
    return images;
}

CImageStore::Images::iterator CImageStore::Erase(Images::iterator entry)
{
    // The size must be subtracted while the entry still exists; m_bytes would otherwise drift from
    // the map.
    m_bytes -= entry->second.bytes;
    return m_images.erase(entry);
}

CImageStore::Images::iterator CImageStore::EndOfPrefix(Images::iterator first, const SString& prefix)
{
    while (first != m_images.end() && first->first.StartsWith(prefix))
        ++first;
    return first;
}

bool CImageStore::DropLeastRecentlyUsed(Images::iterator first, Images::iterator last, const SString& keep,
                                        bool spareTheDrawing)
{
    auto oldest = last;
    for (auto entry = first; entry != last; ++entry) {
        const uint64_t used = entry->second.lastUse;
        // Stamps from m_drawingStart on belong to the current drawing.
        if (entry->first == keep || (spareTheDrawing && used >= m_drawingStart))
            continue;
        if (oldest == last || used < oldest->second.lastUse)
            oldest = entry;
    }
    if (oldest == last)
        return false;
    Erase(oldest);
    return true;
}

void CImageStore::KeepOwnerWithin(const SString& owner, const SString& keep, size_t share)
{
    // The range is looked up again each round, since the erased entry may have been its first.
    // With a share of 100 and three images of 50, one is dropped and the next round stops at 100.
    for (;;) {
        // The owner's keys lie together: every key that begins with the owner's.
        const auto first = m_images.lower_bound(owner);
        const auto last = EndOfPrefix(first, owner);
        size_t ownerBytes = 0;
        for (auto entry = first; entry != last; ++entry)
            ownerBytes += entry->second.bytes;
        if (ownerBytes <= share || !DropLeastRecentlyUsed(first, last, keep, true))
            return;
    }
}

} // namespace VCtrl

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

// The images of a window's drawing cache by key, in key order, kept within a byte budget: an
// image stored beyond it pushes out the least recently used ones (an image is used when it is
// stored and each time it is found), and whoever needs a dropped image next makes it again.
// Images stored for an owner (a control's drawing-cache key, which the keys of its images begin
// with) take at most the owner's share of the budget, the owner's own least recently used going
// first: a control that runs through many looks (a knob's frames, a tempo box's tempos) pushes
// out its own old looks rather than the rest of its window. What the drawing in progress has
// used is never pushed out for its owner's share, so a control whose layers together pass it
// still keeps them all. GUI thread only.
class CImageStore {
public:
    // Stores image under key as used now, replacing what was there. Then drops the owner's least
    // recently used images beyond ownerShare bytes (when owner is not empty and key begins with
    // it), and the store's least recently used beyond budget; the image just stored stays even
    // when it alone passes them.
    void Set(const VFoundation::SString& key, VFoundation::VObjectRef<VImage> image, const VFoundation::SString& owner,
             size_t budget, size_t ownerShare);
    // A drawing of the window begins: what it uses from now on is spared by the owners' shares.
    void BeginDrawing() { m_drawingStart = m_clock + 1; }
    // The image under key, marked used; null for an empty or unknown key.
    VFoundation::VObjectRef<VImage> Find(const VFoundation::SString& key);
    void Remove(const VFoundation::SString& key);
    // Erases every key that begins with prefix (case-sensitive).
    void RemoveWithPrefix(const VFoundation::SString& prefix);
    void Clear();

    // Every image, in key order.
    std::vector<VFoundation::VObjectRef<VImage>> GetAll() const;
    // The bytes of the stored images' pixels.
    size_t GetBytes() const { return m_bytes; }

private:
    struct Stored {
        VFoundation::VObjectRef<VImage> image;
        size_t bytes = 0;
        uint64_t lastUse = 0;
    };
    using Images = std::map<VFoundation::SString, Stored>;

    Images::iterator Erase(Images::iterator entry);
    // The keys from first on that begin with prefix end here.
    Images::iterator EndOfPrefix(Images::iterator first, const VFoundation::SString& prefix);
    // Drops the least recently used entry of [first, last) other than the one under keep and,
    // when sparing the drawing, those the drawing in progress used; false when there is none.
    bool DropLeastRecentlyUsed(Images::iterator first, Images::iterator last, const VFoundation::SString& keep,
                               bool spareTheDrawing);
    void KeepOwnerWithin(const VFoundation::SString& owner, const VFoundation::SString& keep, size_t share);

    Images m_images;
    size_t m_bytes = 0;
    uint64_t m_clock = 0;
    uint64_t m_drawingStart = 0;
};

} // namespace VCtrl

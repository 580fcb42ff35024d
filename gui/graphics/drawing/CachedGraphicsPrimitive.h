#pragma once

namespace VCtrl {

// Base of the platform resources a drawing context keeps from one drawing to the next (paths,
// gradient maps, text layouts). The context owns each one; the code that draws with it keeps a
// weak reference and marks it used up when it lets go, and the context drops used-up
// primitives at the end of its next drawing.
class CachedGraphicsPrimitive {
public:
    CachedGraphicsPrimitive() = default;
    CachedGraphicsPrimitive(const CachedGraphicsPrimitive&) = delete;
    CachedGraphicsPrimitive& operator=(const CachedGraphicsPrimitive&) = delete;
    virtual ~CachedGraphicsPrimitive() = default;

    // Dirty: the platform resource must be (re)built from the description before drawing.
    virtual void SetDirty(bool dirty) { m_dirty = dirty; }
    virtual bool IsDirty() const { return m_dirty; }
    // Final: the holder has let go.
    virtual void MarkUsed() { m_usedUp = true; }
    virtual bool WasUsed() const { return m_usedUp; }

private:
    bool m_dirty = true;
    bool m_usedUp = false;
};

} // namespace VCtrl

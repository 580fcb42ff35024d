#pragma once

// The framework's cursor object: a counted wrapper around one native cursor. Controls name the
// cursor they want with a VMouseCursor, and SetCurrent shows it over the current root view's
// window. Standard cursors come by id (0 to 10), further ones from an image with a hot spot or
// from the named-cursor registry. Main thread only: the caches are not locked.

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "gui/graphics/Geometry.h"
#include "gui/gtk/NativeCursor.h"

#include <cstdint>
#include <memory>

namespace VCtrl {

class VImage;

class VMouseCursor : public VFoundation::VObject {
    V_DECLARE_CLASS(VMouseCursor)

    // A hot-spot record that object files may carry: x and y (default 2) and a cursor name.
    // Nothing in the framework interprets it.
    class CursorHotspot : public VFoundation::VObject {
        V_DECLARE_CLASS(CursorHotspot)

        explicit CursorHotspot(VFoundation::VClass* cls = nullptr);

        // Saving writes "x" and "y" as decimal numbers and "cursorName" as text; loading reads
        // them back, a missing or unreadable number as 0 and a missing name as empty.
        void Serialize(VFoundation::SerializationNode* node, int direction) override;

        int32_t GetX() const { return m_x; }
        int32_t GetY() const { return m_y; }
        const VFoundation::SString& GetCursorName() const { return m_cursorName; }
        void Set(int32_t x, int32_t y, const VFoundation::SString& cursorName);

    private:
        int32_t m_x = 2;
        int32_t m_y = 2;
        VFoundation::SString m_cursorName;
    };

    // A cursor without a native cursor (SetCurrent shows the arrow for it).
    explicit VMouseCursor(VFoundation::VClass* cls = nullptr);
    ~VMouseCursor() override;

    // The cached cursor of a standard id, made on first request and kept until the process
    // ends; the caller borrows it. 0 and 1 the arrow, 2 the open hand, 3 up/down resize,
    // 4 left/right resize, 5 the text beam, 6 to 8 the crosshair, 9 the north-west/south-east
    // resize, 10 not allowed. Every id is a cursor object of its own; ids that show the same
    // cursor share one native cursor. Ids above 10 give null.
    static VMouseCursor* GetStandardCursor(unsigned id);
    static constexpr unsigned kStandardCursorCount = 11;

    // A new cursor from a copy of the image's picture with the hot spot in its pixels ((0, 0) is
    // the top-left pixel); null without an image; without a native cursor for an image that holds
    // no picture.
    static VFoundation::VObjectRef<VMouseCursor> CreateFromImage(VImage* image, int hotX, int hotY);

    // Shows the cursor over the current root view's window (GetCursorTarget), unless that shows
    // its native cursor already; a cursor without a native cursor shows the arrow. The first call
    // also does what Unhide does. False, and nothing happens, for null.
    static bool SetCurrent(VMouseCursor* cursor);
    // Marks the pointer as shown once in the process. GTK never hides the pointer for the
    // application, so there is nothing else to undo.
    static void Unhide();
    static bool WasUnhidden();

    // The pointer on screen, measured from the top-left corner of the primary monitor with y
    // growing downwards; (0, 0) without a display.
    static TPoint<int> GetScreenPosition();

    // The named-cursor registry, absent until the first entry. RegisterNamedCursor adds or
    // replaces an entry (a null cursor is ignored); FindNamedCursor gives the cursor of a name or
    // null; GetCursorName the first name, in name order, under which a cursor is registered, or
    // the empty text; ClearNamedCursors (the class's term hook) deletes the registry.
    static void RegisterNamedCursor(const VFoundation::SString& name, VMouseCursor* cursor);
    static VMouseCursor* FindNamedCursor(const VFoundation::SString& name);
    static VFoundation::SString GetCursorName(VMouseCursor* cursor);
    static void ClearNamedCursors();

    // The native cursor; null for a cursor made without one.
    const std::shared_ptr<NativeCursor>& GetNativeCursor() const { return m_native; }

private:
    static void InitClass();

    std::shared_ptr<NativeCursor> m_native;
};

} // namespace VCtrl

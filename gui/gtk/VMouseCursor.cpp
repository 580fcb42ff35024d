/*
 * Provides cursor objects around native cursors and puts one of them on the shared cursor target.
 * Cursors come from a table of standard ids, filled on demand, or from an image, and they can be
 * registered under names for later lookup in both directions. The standard table, the name
 * registry and the unhidden flag are process-wide state without locking, so calls have to stay on
 * one thread.
 */
#include "gui/gtk/VMouseCursor.h"

#include "foundation/serialization/SerializationNode.h"
#include "gui/graphics/images/VImage.h"
#include "gui/gtk/CursorTarget.h"

#include <array>
#include <map>

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace VCtrl {

namespace {

// The theme name shown for each standard id. The arrow is the one the framework falls back on.
constexpr const char* kStandardCursorNames[VMouseCursor::kStandardCursorCount] = {
    "default",   "default",   "grab",      "ns-resize",   "ew-resize",   "text",
    "crosshair", "crosshair", "crosshair", "nwse-resize", "not-allowed",
};
constexpr const char* kArrowName = "default";

// The slots start out null and are filled by GetStandardCursor; being static, they hold their
// references until the process ends.
std::array<VObjectRef<VMouseCursor>, VMouseCursor::kStandardCursorCount>& StandardCursors()
{
    static std::array<VObjectRef<VMouseCursor>, VMouseCursor::kStandardCursorCount> slots;
    return slots;
}

using NamedCursors = std::map<SString, VObjectRef<VMouseCursor>>;
// Null until the first registration and again after ClearNamedCursors, so each user tests it
// first.
NamedCursors* g_namedCursors = nullptr;

// Set by Unhide and never reset here.
bool g_unhidden = false;

} // namespace

// --- VMouseCursor::CursorHotspot ---

V_IMPLEMENT_CREATABLE_CLASS_NAMED(VMouseCursor::CursorHotspot, "CursorHotspot", VObject)

VMouseCursor::CursorHotspot::CursorHotspot(VClass* cls) : VObject(ThisClassOr(cls)) {}

void VMouseCursor::CursorHotspot::Set(int32_t x, int32_t y, const SString& cursorName)
{
    m_x = x;
    m_y = y;
    m_cursorName = cursorName;
}

// Loading overwrites all three fields with what the node returns; a null node leaves them as they
// were.
void VMouseCursor::CursorHotspot::Serialize(SerializationNode* node, int direction)
{
    if (!node)
        return;
    if (VFoundation::IsSaving(direction)) {
        node->SetIntAttribute("x", m_x);
        node->SetIntAttribute("y", m_y);
        node->SetAttribute("cursorName", m_cursorName);
    } else {
        m_x = node->GetIntAttribute("x");
        m_y = node->GetIntAttribute("y");
        m_cursorName = node->GetAttribute("cursorName");
    }
}

// --- VMouseCursor ---

void VMouseCursor::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VMouseCursor()); }

V_IMPLEMENT_CLASS(VMouseCursor, "VMouseCursor", &VObject::GetStaticClass, &VMouseCursor::InitClass,
                  &VMouseCursor::ClearNamedCursors)

void VMouseCursor::InitClass() { CursorHotspot::GetStaticClass(); }

VMouseCursor::VMouseCursor(VClass* cls) : VObject(ThisClassOr(cls)) {}

VMouseCursor::~VMouseCursor() = default;

// The id is unsigned, so a negative value passed in wraps to a large one and gives null like other
// ids out of range. The returned pointer is borrowed: the slot keeps the reference, and later
// calls with the same id return the same object.
VMouseCursor* VMouseCursor::GetStandardCursor(unsigned id)
{
    if (id >= kStandardCursorCount)
        return nullptr;
    VObjectRef<VMouseCursor>& slot = StandardCursors()[id];
    if (!slot) {
        slot = new VMouseCursor();
        slot->m_native = NativeCursor::Named(kStandardCursorNames[id]);
    }
    return slot;
}

// The caller receives the counted reference and must keep it, since no table here holds the new
// cursor.
VObjectRef<VMouseCursor> VMouseCursor::CreateFromImage(VImage* image, int hotX, int hotY)
{
    if (!image)
        return nullptr;
    VObjectRef<VMouseCursor> cursor(new VMouseCursor());
    cursor->m_native = NativeCursor::FromSurface(image->GetPlatformImage(), hotX, hotY);
    return cursor;
}

// A null cursor changes nothing and returns false. A cursor without a native side, such as one
// fresh from CreateInstance, shows the arrow instead. Otherwise Show is skipped when the target
// already displays that cursor, yet the unhidden flag is set in either case.
bool VMouseCursor::SetCurrent(VMouseCursor* cursor)
{
    if (!cursor)
        return false;
    ICursorTarget& target = GetCursorTarget();
    if (!cursor->m_native)
        target.Show(NativeCursor::Named(kArrowName));
    else if (!target.IsShowing(*cursor->m_native))
        target.Show(cursor->m_native);
    Unhide();
    return true;
}

void VMouseCursor::Unhide() { g_unhidden = true; }

bool VMouseCursor::WasUnhidden() { return g_unhidden; }

// Without a display, seat or pointer device the result is (0, 0), which a caller cannot tell from
// a real position at the corner. With the primary monitor's corner at (1920, 0), a pointer at
// (2000, 300) gives (80, 300), and one at (1900, 300) gives (-20, 300).
TPoint<int> VMouseCursor::GetScreenPosition()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return {0, 0};
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return {0, 0};
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Screen coordinates start at the corner of all monitors together; the framework measures
    // from the primary monitor's corner.
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // GDK may know no primary monitor, in which case the first one serves as origin; with no
    // monitor at all the raw coordinates are returned.
    if (!primary)
        primary = gdk_display_get_monitor(display, 0);
    if (primary) {
        GdkRectangle frame;
        gdk_monitor_get_geometry(primary, &frame);
        x -= frame.x;
        y -= frame.y;
    }
    return {x, y};
}

// Registering a name again replaces its cursor. The map holds a counted reference, so the cursor
// lives at least as long as its entry.
void VMouseCursor::RegisterNamedCursor(const SString& name, VMouseCursor* cursor)
{
    if (!cursor)
        return;
    if (!g_namedCursors)
        g_namedCursors = new NamedCursors();
    (*g_namedCursors)[name] = cursor;
}

// The pointer is borrowed from the registry; a caller that keeps it across a replacement or
// ClearNamedCursors needs its own reference.
VMouseCursor* VMouseCursor::FindNamedCursor(const SString& name)
{
    if (!g_namedCursors)
        return nullptr;
    const auto found = g_namedCursors->find(name);
    return found == g_namedCursors->end() ? nullptr : found->second.Get();
}

// Searches linearly by object identity. A cursor registered under several names yields the first
// in the map's key order, and an unregistered one yields an empty string.
SString VMouseCursor::GetCursorName(VMouseCursor* cursor)
{
    if (g_namedCursors) {
        for (const auto& [name, registered] : *g_namedCursors) {
            if (registered.Get() == cursor)
                return name;
        }
    }
    return SString();
}

void VMouseCursor::ClearNamedCursors()
{
    delete g_namedCursors;
    // Resetting the pointer lets lookups find nothing and a later registration start a new map.
    g_namedCursors = nullptr;
}

} // namespace VCtrl

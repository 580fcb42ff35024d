/*
 * Keeps two values together with the rectangles that show them, and turns drags back into values.
 * Layout derives the strips from size and click zone, and UpdateHandles derives both handles and
 * the middle block from strips and values, so the strips must be current first. A press picks the
 * part under the pointer, moves go to DragHandle or DragMiddle according to that part, and
 * UpdateHandles rebuilds the rectangles before eAction is raised. Hit testing and painting read
 * the same rectangles.
 */
#include "gui/special/sliders/CtrlSplitFader.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsContextPath.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitFader, Ctrl)

namespace {

// The block is painted at this alpha until the pointer is over it; then the highlight colour is
// used unchanged.
constexpr float kMiddleAlpha = 0.7f;

// Rounds halves away from zero, then truncates.
int RoundPosition(float x) { return static_cast<int>(x >= 0.0f ? x + 0.5f : x - 0.5f); }

bool Holds(const TRect<int>& rect, const TPoint<int>& point)
{
    // The last pixel is x + w - 1, so a rectangle without width or height holds no point. The
    // middle block shrinks to that when both handles share a position, and cannot be grabbed then.
    return point.x >= rect.x && point.x <= rect.x + rect.w - 1 && point.y >= rect.y && point.y <= rect.y + rect.h - 1;
}

} // namespace

CtrlSplitFader::CtrlSplitFader(VClass* cls) : Ctrl(nullptr, ThisClassOr(cls)) {}

VObjectRef<CtrlStyle> CtrlSplitFader::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    return style;
}

void CtrlSplitFader::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    // The field keeps the number as loaded; Zone limits it only for the layout.
    int zone = m_clickZone;
    SerializeAttribute(node, "intClickZone", zone, direction, 8);
    m_clickZone = zone;
    node->SerializeBoolAttribute("optValIndependent", m_valIndependent, direction, false);
    if (!VFoundation::IsSaving(direction))
        Layout();
}

void CtrlSplitFader::SetValues(float valueA, float valueB)
{
    // Values outside 0..1 are kept, as only UpdateHandles clamps, and on its own copies. A value
    // of 1.5 shows at the end of the strip while GetValueA still returns 1.5.
    m_valueA = Finite(valueA, 0.0f, 1.0f);
    m_valueB = Finite(valueB, 0.0f, 1.0f);
    UpdateHandles();
}

// --- Geometry ---

void CtrlSplitFader::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    Layout();
}

void CtrlSplitFader::Layout()
{
    const int w = GetWidth();
    const int h = GetHeight();
    const int z = Zone();
    // The strips lie along two opposite edges. At 200 by 40 with a zone of 8, strip A covers y 0
    // to 8 and strip B 32 to 40.
    if (IsHorizontal()) {
        m_trackA = TRect<int>(0, 0, w, z);
        m_trackB = TRect<int>(0, h - z, w, z);
    } else {
        m_trackA = TRect<int>(0, 0, z, h);
        m_trackB = TRect<int>(w - z, 0, z, h);
    }
    UpdateHandles();
}

void CtrlSplitFader::UpdateHandles()
{
    const float a = Clamp01(m_valueA);
    const float b = Clamp01(m_valueB);
    const int z = Zone();
    if (IsHorizontal()) {
        // A handle is z long, so its near edge travels the strip's length less z. A strip of 200
        // and a zone of 8 leave 192, and the values 0.25 and 0.75 put the handles at x 48 and 144.
        const float span = static_cast<float>(m_trackA.w - z);
        m_handleA = TRect<int>(RoundPosition(a * span), m_trackA.y + m_trackA.h - z, z, z);
        m_handleB = TRect<int>(RoundPosition(b * span), m_trackB.y + m_trackB.h - z, z, z);
        // The block runs between the handles' centres, 52 and 148 in that case, so it is 96 wide.
        // Nothing keeps A below B; the minimum and the absolute difference give the same block
        // once the handles have crossed.
        const int cA = m_handleA.x + z / 2;
        const int cB = m_handleB.x + z / 2;
        m_middle =
            TRect<int>(std::min(cA, cB), m_trackA.h, std::abs(cA - cB), (m_trackB.y + m_trackB.h - z) - m_trackA.h);
    } else {
        const int span = m_trackA.h - z;
        const float spanF = static_cast<float>(span);
        // y grows downwards and the value upwards, so the position is taken from the span: 0.25 of
        // 192 gives y = 192 - 48 = 144.
        m_handleA = TRect<int>(m_trackA.w - z, span - RoundPosition(a * spanF), z, z);
        m_handleB = TRect<int>(m_trackB.x + m_trackB.w - z, span - RoundPosition(b * spanF), z, z);
        const int cA = m_handleA.y + z / 2;
        const int cB = m_handleB.y + z / 2;
        m_middle =
            TRect<int>(m_trackA.w, std::min(cA, cB), (m_trackB.x + m_trackB.w - z) - m_trackA.w, std::abs(cA - cB));
    }
    Invalidate();
}

int CtrlSplitFader::Zone() const
{
    // Strips and handles of a skin's zone near the ends of int would lie beyond what an int holds.
    constexpr int kFar = static_cast<int>(kFarPixels);
    return std::clamp(m_clickZone, -kFar, kFar);
}

int CtrlSplitFader::PartAt(const TPoint<int>& point) const
{
    if (Holds(m_handleA, point))
        return kHandleA;
    if (Holds(m_handleB, point))
        return kHandleB;
    if (Holds(m_middle, point))
        return kMiddle;
    return kNoPart;
}

// --- Input ---

bool CtrlSplitFader::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // The part is fixed here until the release, so a drag goes on when the pointer slips off it. A
    // press that hits no part still captures the mouse, but its moves only update the hover.
    m_dragPart = PartAt(point);
    m_lastPoint = point;
    // The pointer's place inside the handle is kept so that the handle does not jump: pressed at x
    // 51 on a handle at 48, the offset is 3, and a move to 61 puts the handle at 58. The block
    // needs none, as it moves by steps from m_lastPoint.
    if (m_dragPart == kHandleA)
        m_grabOffset = TPoint<int>(point.x - m_handleA.x, point.y - m_handleA.y);
    else if (m_dragPart == kHandleB)
        m_grabOffset = TPoint<int>(point.x - m_handleB.x, point.y - m_handleB.y);
    Invalidate();
    CaptureMouse();
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlSplitFader::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    ClearMouseCapture();
    m_dragPart = kNoPart;
    // OnMouseMove looks for the hovered part only while nothing is dragged, so it is brought up to
    // date here.
    m_hoverPart = PartAt(point);
    Invalidate();
    Ctrl::OnMouseLButtonUp(point, modifiers);
    RaiseEvent(CtrlEvent::eAction);
    return true;
}

bool CtrlSplitFader::OnMouseLeave()
{
    // Only the highlight goes; m_dragPart stays, so leaving the control does not end a drag.
    m_hoverPart = kNoPart;
    Invalidate();
    return true;
}

// The handle is placed in whole pixels first and the value is read back from its place, so one
// pixel of a 192 pixel travel is a step of 1/192. UpdateHandles then finds the same position from
// that value.
void CtrlSplitFader::DragHandle(TRect<int>& handle, float& value, const TPoint<int>& point)
{
    // A fader no longer than its handles has no travel: the handle and its value stay.
    if (IsHorizontal()) {
        const int travel = GetWidth() - handle.w;
        if (travel <= 0)
            return;
        handle.x = std::clamp(point.x - m_grabOffset.x, 0, travel);
        value = Clamp01(static_cast<float>(handle.x) / static_cast<float>(travel));
    } else {
        const int travel = GetHeight() - handle.h;
        if (travel <= 0)
            return;
        handle.y = std::clamp(point.y - m_grabOffset.y, 0, travel);
        value = 1.0f - Clamp01(static_cast<float>(handle.y) / static_cast<float>(travel));
    }
}

void CtrlSplitFader::DragMiddle(const TPoint<int>& point)
{
    // The values are not clamped here: a block dragged past an end keeps its offset until it
    // comes back as far.
    const bool horizontal = IsHorizontal();
    const int travel = horizontal ? GetWidth() - m_handleA.w : GetHeight() - m_handleA.h;
    if (travel > 0) {
        if (horizontal) {
            // Both values take the same share of the travel: 48 pixels of 192 add 0.25 to each.
            // Unclamped, 0.9 and 0.5 moved by 0.2 become 1.1 and 0.7, and the same step back
            // restores their distance of 0.4.
            const float d = static_cast<float>(point.x - m_lastPoint.x) / static_cast<float>(travel);
            m_valueA += d;
            m_valueB += d;
        } else {
            const float d = static_cast<float>(point.y - m_lastPoint.y) / static_cast<float>(travel);
            m_valueA -= d;
            m_valueB -= d;
        }
    }
    // Moved on even without any travel, because the next step is measured from here; a point left
    // behind would count the same distance twice.
    m_lastPoint = point;
}

bool CtrlSplitFader::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    switch (m_dragPart) {
    case kNoPart:
        m_hoverPart = PartAt(point);
        Invalidate();
        return true;
    case kHandleA: DragHandle(m_handleA, m_valueA, point); break;
    case kHandleB: DragHandle(m_handleB, m_valueB, point); break;
    default: DragMiddle(point); break;
    }
    // DragHandle moves one rectangle and DragMiddle none, so all of them are rebuilt before
    // listeners are told.
    UpdateHandles();
    RaiseEvent(CtrlEvent::eAction);
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

// --- Drawing ---

void CtrlSplitFader::FillTriangle(GraphicsContext& gc, const TRect<int>& handle, bool isA, const SColour& colour)
{
    const int x = handle.x;
    const int y = handle.y;
    const int w = handle.w;
    const int h = handle.h;
    TPoint<int> corners[3];
    // Each triangle points from its strip towards the block: A down and B up when horizontal, A
    // right and B left otherwise.
    if (IsHorizontal()) {
        if (isA)
            corners[0] = {x, y}, corners[1] = {x + w, y}, corners[2] = {x + w / 2, y + h};
        else
            corners[0] = {x, y + h}, corners[1] = {x + w, y + h}, corners[2] = {x + w / 2, y};
    } else {
        if (isA)
            corners[0] = {x, y}, corners[1] = {x + w, y + h / 2}, corners[2] = {x, y + h};
        else
            corners[0] = {x + w, y}, corners[1] = {x, y + h / 2}, corners[2] = {x + w, y + h};
    }
    AutoGraphicsContextPath triangle(&gc);
    if (auto path = triangle.GetPath().lock()) {
        path->MoveTo(corners[0]);
        path->LineTo(corners[1]);
        path->LineTo(corners[2]);
        path->CloseSubpath();
    }
    gc.FillPath(triangle.GetPath(), colour);
}

void CtrlSplitFader::Draw(GraphicsContext& gc)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    // The band between the strips is filled over its full length first and the block goes on top,
    // so the band still shows when the handles meet and the block is empty.
    if (IsHorizontal())
        gc.FillRect(TRect<int>(0, m_middle.y, GetWidth(), m_middle.h), border);
    else
        gc.FillRect(TRect<int>(m_middle.x, 0, m_middle.w, GetHeight()), border);
    const SColour highlight =
        GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlHighlight));
    gc.FillRect(m_middle, m_hoverPart == kMiddle ? highlight : highlight.WithAlpha(kMiddleAlpha));
    const SColour plain = StandardColourValue(&VColour::StandardControlBorder);
    FillTriangle(gc, m_handleA, true, m_hoverPart == kHandleA ? highlight : plain);
    FillTriangle(gc, m_handleB, false, m_hoverPart == kHandleB ? highlight : plain);
    Ctrl::Draw(gc);
}

} // namespace VCtrl

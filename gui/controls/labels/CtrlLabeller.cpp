/*
 * Places a text box beside each visible, named child and draws the captions first, with the
 * children over them. Serialize turns a position name into the index that PlaceCaption switches
 * on. DrawCaptions computes the placements afresh on each call and feeds them to a LayoutString
 * kept in m_captions under the child's pointer. The captions of all children form one cached
 * layer, so inserting or removing a child and changing the position release the drawing cache.
 */
#include "gui/controls/labels/CtrlLabeller.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlLabeller, Ctrl)

namespace {

constexpr int kDefaultTextOffset = 2;
constexpr float kMinimumCaptionHeight = 20.0f;
constexpr const char* kDefaultPositionName = "Below";

// The names of the caption positions in skins, numbered from 0.
const std::vector<SString>& PositionNames()
{
    // Built once, on the first call. The order carries the meaning: each index must equal its
    // eTextPosition value, so "Left" at 2 is kLeft.
    static const std::vector<SString> names = [] {
        std::vector<SString> list;
        for (const std::string& piece : VFoundation::SplitString("Above, Below, Left, Right", ',')) {
            SString name(piece.c_str());
            // Splitting at the comma leaves a space before each name but the first, and a name
            // with that space would not match a skin's.
            name.Trim(SString::kTrimBothEnds);
            list.push_back(name);
        }
        return list;
    }();
    return names;
}

// The position a name stands for; one past the names for an unknown name.
int PositionFromName(const SString& name)
{
    const auto& names = PositionNames();
    // With four names an unknown one gives 4, which PlaceCaption handles in its default case.
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

} // namespace

CtrlLabeller::~CtrlLabeller() = default;

VObjectRef<CtrlLabeller> CtrlLabeller::New() { return VObjectRef<CtrlLabeller>(new CtrlLabeller()); }

CtrlLabeller::CaptionPlacement CtrlLabeller::PlaceCaption(int position, const TRect<int>& child, int offset,
                                                          const TSize<int>& textSize, int styleAlign)
{
    const float boxW = static_cast<float>(textSize.w + 2);
    // A text measuring 50 by 14 gets a box 52 by 20; the vertical alignment chosen below decides
    // where it sits in the spare height.
    const float boxH = std::max(static_cast<float>(textSize.h), kMinimumCaptionHeight);
    // The child's halves are whole pixels, the box's exact.
    const float x = static_cast<float>(child.x);
    const float y = static_cast<float>(child.y);
    const float halfW = static_cast<float>(child.w / 2);
    const float halfH = static_cast<float>(child.h / 2);
    const float gap = static_cast<float>(offset);
    CaptionPlacement placement;
    placement.box = TRect<float>(0.0f, 0.0f, boxW, boxH);
    switch (position) {
    case kAbove:
        // For a child at x 10 and 101 wide with a text 51 wide this is 10 + 50 - 26.5 = 33.5.
        placement.box.x = x + halfW - boxW / 2;
        placement.box.y = y - boxH - gap;
        placement.horizontalAlign = styleAlign;
        // Bottom-aligned, so that the spare height of a low text falls away from the child and the
        // gap stays the offset; kBelow aligns to the top for the same reason.
        placement.verticalAlign = 2;
        break;
    case kBelow:
        placement.box.x = x + halfW - boxW / 2;
        placement.box.y = y + static_cast<float>(child.h) + gap;
        placement.horizontalAlign = styleAlign;
        placement.verticalAlign = 0;
        break;
    case kLeft:
        placement.box.x = x - boxW - gap;
        placement.box.y = y + halfH - boxH / 2;
        placement.horizontalAlign = 2;
        placement.verticalAlign = 1;
        break;
    case kRight:
        placement.box.x = x + static_cast<float>(child.w) + gap;
        placement.box.y = y + halfH - boxH / 2;
        placement.horizontalAlign = 0;
        placement.verticalAlign = 1;
        break;
    default:
        placement.horizontalAlign = styleAlign;
        placement.verticalAlign = 1;
        break;
    }
    return placement;
}

void CtrlLabeller::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    const auto& names = PositionNames();
    if (VFoundation::IsSaving(direction)) {
        // A position without a name is written as the default one.
        const bool named = m_textPosition >= 0 && m_textPosition < static_cast<int>(names.size());
        node->SetAttribute("enumTextPosition", named ? names[m_textPosition] : SString(kDefaultPositionName));
    } else {
        m_textPosition = PositionFromName(node->GetAttribute("enumTextPosition", SString(kDefaultPositionName)));
    }
    SerializeAttribute(node, "intTextOffset", m_textOffset, direction, kDefaultTextOffset);
}

void CtrlLabeller::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlLabeller::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawCaptions(gc);
    else
        DrawChildren(gc);
}

void CtrlLabeller::DrawCaptions(GraphicsContext& gc)
{
    if (GetChildCount() == 0)
        return;
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const int styleAlign = GetTextHorizontalAlign(1);
    for (int i = 0; i < GetChildCount(); ++i) {
        Ctrl* child = GetChildAt(i);
        // A child skipped here gets no layout, but one drawn earlier and hidden since keeps the
        // layout it has.
        if (!child || !child->IsVisible() || child->GetDisplayName().IsEmpty())
            continue;
        const SString& name = child->GetDisplayName();
        const CaptionPlacement placement = PlaceCaption(m_textPosition, child->GetRect(), m_textOffset,
                                                        gc.MeasureString(name, font.Get()), styleAlign);
        // Each setter marks the layout dirty only on a change, so an unchanged caption is laid
        // out once.
        LayoutString& caption = m_captions[child];
        caption.SetText(name);
        caption.SetColour(colour);
        caption.SetFont(font);
        caption.SetHorizontalAlignment(static_cast<uint8_t>(placement.horizontalAlign));
        caption.SetVerticalAlignment(static_cast<uint8_t>(placement.verticalAlign));
        // Only the size enters the layout; the origin is passed when drawing, so moving a child
        // does not cause a new layout.
        caption.SetSize(placement.box.GetSize());
        gc.DrawLayoutString(caption, placement.box.GetOrigin());
    }
}

Ctrl::CacheEntries CtrlLabeller::GetCacheEntries()
{
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty() || !GetChildren())
        return {};
    return {{key, GetLocalRect()}, {SString(), GetLocalRect()}};
}

void CtrlLabeller::SetTextPosition(int position)
{
    m_textPosition = position;
    // GetCacheEntries adds no position to the key, so a kept bitmap would go on showing the
    // captions on the former side.
    ReleaseDrawingCache();
    Invalidate();
}

bool CtrlLabeller::InsertChild(Ctrl* child)
{
    const bool inserted = Ctrl::InsertChild(child);
    ReleaseDrawingCache();
    return inserted;
}

bool CtrlLabeller::DetachChild(Ctrl* child)
{
    const bool detached = Ctrl::DetachChild(child);
    // The pointer serves only as a key and is not followed, so this holds even if detaching
    // destroyed the child. After a failed detach the next drawing makes the layout again.
    m_captions.erase(child);
    ReleaseDrawingCache();
    return detached;
}

bool CtrlLabeller::RemoveAllChildren()
{
    const bool removed = Ctrl::RemoveAllChildren();
    m_captions.clear();
    ReleaseDrawingCache();
    return removed;
}

} // namespace VCtrl

#include "app/widgets/LinkButton.h"

#include "app/WellKnownPaths.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/VMouseCursor.h"

using VCtrl::CtrlStyle;
using VCtrl::TPoint;
using VCtrl::TRect;
using VCtrl::TSize;
using VCtrl::VMouseCursor;
using VFoundation::SString;
using VFoundation::VObjectRef;

namespace {

constexpr const char* kHandCursorImage = "HandCursor.png";
constexpr int kHotSpotX = 6;
constexpr int kHotSpotY = 0;
constexpr unsigned kArrowCursor = 0;

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(LinkButton, VCtrl::CtrlButton)

LinkButton::LinkButton(VFoundation::VClass* cls) : LinkButton(ResourcesPath().WithPathComponent(kHandCursorImage), cls)
{}

LinkButton::LinkButton(const SString& handImagePath, VFoundation::VClass* cls) : CtrlButton(nullptr, ThisClassOr(cls))
{
    VObjectRef<VCtrl::VImage> image = VCtrl::VImage::Load(handImagePath);
    if (image)
        m_handCursor = VMouseCursor::CreateFromImage(image.Get(), kHotSpotX, kHotSpotY);
}

LinkButton::~LinkButton() = default;

void LinkButton::ShowHandCursor()
{
    if (m_handCursor)
        VMouseCursor::SetCurrent(m_handCursor.Get());
}

bool LinkButton::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    ShowHandCursor();
    return Ctrl::OnMouseMove(point, modifiers);
}

bool LinkButton::OnMouseEnter()
{
    ShowHandCursor();
    return CtrlButton::OnMouseEnter();
}

bool LinkButton::OnMouseLeave()
{
    VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(kArrowCursor));
    return CtrlButton::OnMouseLeave();
}

void LinkButton::Draw(VCtrl::GraphicsContext& gc)
{
    DrawText(gc);

    const TRect<float> box = ApplyTextOffset(GetLocalRectF(kExact));
    const SString shown = ShortenText(GetText(), gc, box.w);
    const TSize<int> text = gc.MeasureString(shown, GetStyleFont(CtrlStyle::kFont).Get());
    // No text, no underline: snapped to half pixels a zero-length line would still cover a pixel.
    if (text.w <= 0)
        return;
    // The text is centred in the box both ways; the line runs just above the bottom of its line
    // box, below the baseline. (Three quarters of the text height up from the box's bottom edge
    // struck the text through in a top-down context.)
    const int textBottom = static_cast<int>(box.h) - (static_cast<int>(box.h) - text.h) / 2;
    TRect<float> line(box.x + box.w * 0.5f - static_cast<float>(text.w / 2), box.y, static_cast<float>(text.w),
                      static_cast<float>(textBottom - text.h / 8));
    line.AlignToHalfPixels();
    const VCtrl::SColour colour = GetStyleColour(GetBoolValue() ? CtrlStyle::kColAltText : CtrlStyle::kColText,
                                                 VCtrl::StandardColourValue(&VCtrl::VColour::StandardControlText));
    gc.DrawLine(TPoint<float>(line.x, line.y + line.h), TPoint<float>(line.x + line.w, line.y + line.h), colour,
                VCtrl::GraphicsContext::kDashSolid, 1.0f);
}

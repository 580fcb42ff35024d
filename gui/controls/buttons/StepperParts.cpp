/*
 * Gives a stepper's field and its two arrow buttons their anchors, look and press behaviour, so
 * that steppers with different fields share one layout.
 */
#include "gui/controls/buttons/StepperParts.h"

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/renderers/StepButtonRenderers.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

namespace {

// Anchor modes of skins: 1 fixed to the near edge, 5 relative to the parent's size.
constexpr int32_t kFixedNear = 1;
constexpr int32_t kRelative = 5;

constexpr Ctrl::AxisResizeInfo kNear{kFixedNear, 0.0f};
constexpr Ctrl::AxisResizeInfo kFourFifths{kRelative, 0.8f};
constexpr Ctrl::AxisResizeInfo kHalf{kRelative, 0.5f};

// The cast gives null if the class's shared instance is not a GraphicsRenderer, and the button
// then gets an empty reference.
VObjectRef<GraphicsRenderer> SharedRenderer(VClass* cls)
{
    return VObjectRef<GraphicsRenderer>(dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(cls)));
}

} // namespace

void ArrangeStepperParts(Ctrl& field, CtrlButton& upper, CtrlButton& lower)
{
    // Top, Left, Bottom, Right.
    field.SetAxisResizeInfo({kNear, kNear, kNear, kFourFifths});
    // The upper button's bottom and the lower one's top share the same half. In a 100 x 20 stepper
    // the field spans x 0 to 80, and the buttons span 80 to 100 with y 0 to 10 and 10 to 20.
    upper.SetAxisResizeInfo({kNear, kFourFifths, kHalf, kNear});
    lower.SetAxisResizeInfo({kHalf, kFourFifths, kNear, kNear});

    field.SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    field.SetStyleBool(CtrlStyle::kOptDrawShadow, false);
    field.SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());

    // DecButtonRenderer points up, IncButtonRenderer down.
    upper.SetRenderer(SharedRenderer(DecButtonRenderer::GetStaticClass()));
    lower.SetRenderer(SharedRenderer(IncButtonRenderer::GetStaticClass()));

    upper.SetMomentary(true);
    lower.SetMomentary(true);
}

} // namespace VCtrl

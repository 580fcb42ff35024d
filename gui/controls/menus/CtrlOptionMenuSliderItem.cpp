/*
 * Builds a slider and a label once, in the constructor, and places them as children of a menu row
 * whenever the layout assigns column sizes. Mouse buttons and moves skip the row's press and
 * choose handling, while entering or leaving either child is passed on to the row's own hover
 * handling. The row paints nothing itself, so it shows no highlight even when it is highlighted.
 */
#include "gui/controls/menus/CtrlOptionMenuSliderItem.h"

#include "foundation/core/VClass.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/core/CtrlEvent.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuSliderItem, CtrlOptionMenuItem)

namespace {

constexpr const char* kSliderClassName = "CtrlSlider";

VObjectRef<Ctrl> MakeSlider()
{
    // An unregistered class and an object that is not a Ctrl both end in the plain control, so the
    // row uses m_slider without null tests.
    if (VClass* cls = VClass::FindClass(kSliderClassName)) {
        VObjectRef<VObject> object;
        VClass::CreateInstance(object, cls);
        if (VObjectRef<Ctrl> slider = VObjectRef<Ctrl>::CastFrom(object))
            return slider;
    }
    return Ctrl::New();
}

} // namespace

CtrlOptionMenuSliderItem::CtrlOptionMenuSliderItem(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlOptionMenuItem(std::move(style), ThisClassOr(cls))
{
    ConstructControls();
}

void CtrlOptionMenuSliderItem::ConstructControls()
{
    m_controlSize = TSize<int>(120, 30);
    m_slider = MakeSlider();
    m_slider->SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    m_slider->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    m_slider->SetStyleColour(CtrlStyle::kColAltFill, VColour::LightGrey());
    m_label = CtrlLabel::Create();
    m_label->SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    m_label->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    m_label->SetStyleReal(CtrlStyle::kRealTextOffset, 4.0f);
    // The row stays hovered while the pointer is over either control.
    for (Ctrl* control : {m_slider.Get(), static_cast<Ctrl*>(m_label.Get())}) {
        control->SetEventHandler(CtrlEvent::eMouseEnter, [this](const CtrlEvent&) { OnMouseEnter(); });
        control->SetEventHandler(CtrlEvent::eMouseLeave, [this](const CtrlEvent&) { OnMouseLeave(); });
    }
}

bool CtrlOptionMenuSliderItem::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    // Going past CtrlOptionMenuItem leaves m_pressed unset, so a click on this row does not lead
    // to ItemChosen.
    return Ctrl::OnMouseLButtonDown(point, modifiers);
}

bool CtrlOptionMenuSliderItem::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    return Ctrl::OnMouseLButtonUp(point, modifiers);
}

bool CtrlOptionMenuSliderItem::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    return Ctrl::OnMouseMove(point, modifiers);
}

void CtrlOptionMenuSliderItem::Draw(GraphicsContext& gc) { DrawChildren(gc); }

void CtrlOptionMenuSliderItem::SetColumnSizes(const TSize<int>& image, const TSize<int>& text, const TSize<int>& arrow)
{
    CtrlOptionMenuItem::SetColumnSizes(image, text, arrow);
    // A text column of 120 x 30 puts the label at y 0 to 15 and the slider at 15 to 30. The
    // label's enabled state is read at each layout, so the slider's place follows a change only at
    // the next one.
    if (m_label->IsEnabled()) {
        m_label->Setup(0, TRect<int>(image.w, 0, text.w, text.h / 2), this, nullptr);
        m_slider->Setup(0, TRect<int>(image.w, text.h / 2, text.w, text.h / 2), this, nullptr);
    } else {
        m_slider->Setup(0, TRect<int>(image.w, 0, text.w, text.h), this, nullptr);
    }
}

} // namespace VCtrl

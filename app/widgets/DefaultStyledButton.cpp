#include "app/widgets/DefaultStyledButton.h"

#include <utility>

#include "gui/graphics/VColour.h"

using VCtrl::CtrlStyle;
using VCtrl::SColour;
using VFoundation::VObjectRef;

V_IMPLEMENT_CREATABLE_CLASS(DefaultStyledButton, VCtrl::CtrlButton)

DefaultStyledButton::DefaultStyledButton(VObjectRef<CtrlStyle> style, VFoundation::VClass* cls)
    : CtrlButton(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1)
{}

DefaultStyledButton::~DefaultStyledButton() = default;

void DefaultStyledButton::Draw(VCtrl::GraphicsContext& gc)
{
    DrawBackground(gc);
    SColour highlight = GetStyleColour(CtrlStyle::kColAltFill, SColour());
    // The pulse is the highlight's alpha as it stands (0 to 255).
    highlight.SetAlpha(m_pulse);
    DrawBackgroundWithColours(gc, highlight, SColour(0, 0, 0, 0), kNoShadow);
    DrawText(gc);
}

void DefaultStyledButton::OnTimer()
{
    if (!IsVisibleInHierarchy())
        return;
    if (m_falling) {
        m_pulse -= kPulseStep;
        if (m_pulse < kPulseLow) {
            m_pulse = kPulseLow;
            m_falling = false;
        }
    } else {
        m_pulse += kPulseStep;
        if (m_pulse > kPulseHigh) {
            m_pulse = kPulseHigh;
            m_falling = true;
        }
    }
    // The dialogs are built at start and wait off the window until shown: a redraw request from
    // a button with no root reaches nothing, so it is not made (it costs a walk of the style).
    if (GetRoot())
        Invalidate();
}

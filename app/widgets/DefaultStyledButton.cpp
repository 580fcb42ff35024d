#include "app/widgets/DefaultStyledButton.h"

#include <algorithm>
#include <utility>

#include "gui/graphics/VColour.h"

using VCtrl::CtrlStyle;
using VCtrl::SColour;
using VFoundation::VObjectRef;

void DefaultStyledButton::CreateInstance(VObjectRef<VFoundation::VObject>& out)
{
    out = VObjectRef<VFoundation::VObject>(new DefaultStyledButton());
}
V_IMPLEMENT_CLASS(DefaultStyledButton, "DefaultStyledButton", &VCtrl::CtrlButton::GetStaticClass, nullptr, nullptr)

DefaultStyledButton::DefaultStyledButton(VObjectRef<CtrlStyle> style, VFoundation::VClass* cls)
    : CtrlButton(std::move(style), cls ? cls : GetStaticClass()),
      CAutoTimerCallback(1)
{}

DefaultStyledButton::~DefaultStyledButton() = default;

void DefaultStyledButton::Draw(VCtrl::GraphicsContext& gc)
{
    DrawBackground(gc);
    SColour highlight = GetStyleColour(CtrlStyle::kColAltFill, SColour());
    const float alpha = static_cast<float>(m_pulse) / 255.0f;
    highlight.SetAlpha(std::clamp(static_cast<int>(alpha * 255.0f + 0.5f), 0, 255));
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
    Invalidate();
}

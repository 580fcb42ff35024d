#include "gui/controls/buttons/CtrlButton.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlButton, Ctrl)

void CtrlButton::SetValue(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    Invalidate();
}

void CtrlButton::SetText(const char* text)
{
    if (m_text == text)
        return;
    ReleaseDrawingCache();
    m_text = text;
}

} // namespace VCtrl

#include "gui/core/renderers/ButtonAccess.h"

#include "gui/core/Ctrl.h"

namespace VCtrl {

namespace {

ButtonTextReader g_textReader = nullptr;

} // namespace

bool IsButtonClass(VFoundation::VClass* cls)
{
    VFoundation::VClass* button = VFoundation::VClass::FindClass("CtrlButton");
    return button && VFoundation::VClass::IsKindOf(cls, button);
}

bool IsButton(const Ctrl* ctrl) { return ctrl && IsButtonClass(ctrl->GetClass()); }

void SetButtonTextReader(ButtonTextReader reader) { g_textReader = reader; }

VFoundation::SString GetButtonText(Ctrl& ctrl)
{
    if (!g_textReader || !IsButton(&ctrl))
        return VFoundation::SString();
    return g_textReader(ctrl);
}

} // namespace VCtrl

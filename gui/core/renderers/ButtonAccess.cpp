/*
 * Reads and changes buttons without including their class: the class is looked up by name, and
 * text and momentary flag travel through three function pointers shared by the functions below.
 * Each accessor tests its pointer and the control's class before calling through it. Calls made
 * before registration therefore have no effect, or return an empty string.
 */
#include "gui/core/renderers/ButtonAccess.h"

#include "gui/core/Ctrl.h"

namespace VCtrl {

namespace {

ButtonTextReader g_textReader = nullptr;
ButtonTextWriter g_textWriter = nullptr;
ButtonMomentaryWriter g_momentaryWriter = nullptr;

} // namespace

bool IsButtonClass(VFoundation::VClass* cls)
{
    // Looked up on each call rather than kept, so an answer of false can turn true once the class
    // is registered.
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

void SetButtonWriters(ButtonTextWriter text, ButtonMomentaryWriter momentary)
{
    g_textWriter = text;
    g_momentaryWriter = momentary;
}

void SetButtonText(Ctrl& ctrl, const VFoundation::SString& text)
{
    if (g_textWriter && IsButton(&ctrl))
        g_textWriter(ctrl, text);
}

void SetButtonMomentary(Ctrl& ctrl, bool momentary)
{
    if (g_momentaryWriter && IsButton(&ctrl))
        g_momentaryWriter(ctrl, momentary);
}

VFoundation::VObjectRef<Ctrl> CreateButton()
{
    VFoundation::VObjectRef<VFoundation::VObject> object;
    VFoundation::VClass::CreateInstance(object, VFoundation::VClass::FindClass("CtrlButton"));
    return VFoundation::VObjectRef<Ctrl>::CastFrom(object);
}

} // namespace VCtrl

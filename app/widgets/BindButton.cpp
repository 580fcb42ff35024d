/*
 * Looks a button up by name and class, leaves the caller's reference on it or null, and attaches
 * the handler only when there is a button; the second function builds on the first and adds the
 * click-run setting.
 */
#include "app/widgets/BindButton.h"

#include <utility>

bool BindButton(VCtrl::Ctrl* panel, VFoundation::VObjectRef<VCtrl::CtrlButton>& button, const char* name,
                VCtrl::Ctrl::EventHandler handler, int id)
{
    VCtrl::Ctrl* found = nullptr;
    const bool bound = VCtrl::FindControl(found, panel, name, id, VCtrl::CtrlButton::GetStaticClass(), nullptr);
    // Assigned on failure too, so a button from an earlier binding is not kept.
    button = VFoundation::VObjectRef<VCtrl::CtrlButton>(bound ? static_cast<VCtrl::CtrlButton*>(found) : nullptr);
    if (button)
        button->SetEventHandler(VCtrl::CtrlEvent::eAction, std::move(handler));
    return bound;
}

bool BindStartingButton(VCtrl::Ctrl* panel, VFoundation::VObjectRef<VCtrl::CtrlButton>& button, const char* name,
                        VCtrl::Ctrl::EventHandler handler, int id)
{
    const bool bound = BindButton(panel, button, name, std::move(handler), id);
    if (bound)
        button->SetOneActionPerClickRun(true);
    return bound;
}

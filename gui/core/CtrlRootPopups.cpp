// CtrlRoot: the tooltip, the shared context menu and the two shared native edit boxes. The
// standard controls implement them; the root makes the menu and the boxes by class name and
// reaches all three through the interfaces of RootPopups.h.

#include "foundation/core/VClass.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/core/popups/ToolTipProvider.h"

namespace VCtrl {

namespace {

// A new control of the registered class name; null when the class is missing or makes no
// control.
VObjectRef<Ctrl> CreateControlNamed(const char* className)
{
    // An unknown class name ends in null, and so does an object that is not a control; the callers
    // have to allow for both.
    VClass* cls = VClass::FindClass(className);
    if (!cls)
        return nullptr;
    VObjectRef<VObject> object;
    VClass::CreateInstance(object, cls);
    return VObjectRef<Ctrl>::CastFrom(object);
}

// A null control gives a null interface, so callers may pass a slot that has not been filled yet.
IOptionMenu* AsOptionMenu(Ctrl* control) { return dynamic_cast<IOptionMenu*>(control); }

IPopupEditBox* AsPopupEditBox(Ctrl* control) { return dynamic_cast<IPopupEditBox*>(control); }

} // namespace

// --- Tooltips ---

void CtrlRoot::SetToolTipControl(VObjectRef<Ctrl> tooltip)
{
    // A control that lacks the tooltip interface is refused and the current tooltip stays. A null
    // one is accepted and clears the tooltip.
    IToolTipControl* shown = dynamic_cast<IToolTipControl*>(tooltip.Get());
    if (tooltip && !shown)
        return;
    // Has to happen while the old tooltip is still set, since HideToolTip reaches it through the
    // root.
    if (!tooltip)
        HideToolTip();
    // The control and its interface pointer are changed together: the pointer leads into the
    // object that the reference holds.
    m_toolTip = std::move(tooltip);
    m_toolTipInterface = shown;
}

void CtrlRoot::HideToolTip()
{
    if (IToolTipControl* tooltip = GetToolTip())
        tooltip->Hide();
}

bool CtrlRoot::IsToolTipOwner(Ctrl* control) const
{
    const IToolTipControl* tooltip = GetToolTip();
    return tooltip && tooltip->GetOwner() == control;
}

// Asks the control's provider for the text or, only if there is none, its tooltip function. With
// neither, nothing is shown and nothing is hidden, so callers that want an old tip gone must hide
// it themselves.
void CtrlRoot::UpdateToolTip(Ctrl* control, int type, const TPoint<int>& point, int flags)
{
    if (!control)
        return;
    // The provider or function may run any code, so the control is held until the tip has been
    // dealt with.
    KeepAlive hold(control);
    // Text and anchor are members that serve every control. They are reset first so that a source
    // which fills in only one does not inherit the other from the control before.
    m_toolTipText = "";
    m_toolTipAnchor = TRect<int>();
    const CToolTipProviderRequest request(control, point, flags, type);
    if (ICtrlToolTipProvider* provider = control->GetToolTipProvider()) {
        provider->GetToolTipText(&request, m_toolTipText, m_toolTipAnchor);
        ShowToolTip(m_toolTipText, control, true, provider->GetToolTipPosition());
    } else if (const Ctrl::ToolTipFunction function = control->GetToolTipFunction()) {
        unsigned position = kToolTipBelowCentred;
        function(&request, m_toolTipText, m_toolTipAnchor, position);
        ShowToolTip(m_toolTipText, control, true, position);
    }
}

void CtrlRoot::ShowToolTip(const VString& text, Ctrl* control, bool immediately, unsigned position)
{
    IToolTipControl* tooltip = GetToolTip();
    // The capturing control can forbid the tips of all controls, and is asked before the control
    // that supplies the text.
    if (tooltip && m_mouseCapture && !m_mouseCapture->CanShowToolTip()) {
        tooltip->Hide();
        return;
    }
    if (control && tooltip && !control->CanShowToolTip()) {
        tooltip->Hide();
        return;
    }
    Ctrl* const hovered = GetHoveredControl();
    if (!tooltip || !hovered)
        return;
    if (text.IsBlank()) {
        tooltip->Hide();
        return;
    }
    tooltip->AttachToRoot(this);
    // The tip is placed by the hovered control, not by the one that supplies the text. When a
    // parent answers for a hovered child, the rectangle is the child's.
    TRect<int> owner = hovered->GetAbsoluteRect();
    // A negative size counts as empty: a width of -5 becomes 0.
    owner.w = std::max(0, owner.w);
    owner.h = std::max(0, owner.h);
    tooltip->Show(owner, text, control, immediately, position, m_toolTipAnchor);
}

// Refreshes the tip only while one is shown, by asking the focused control again as if it had been
// double-clicked at the last button point.
void CtrlRoot::UpdateFocusToolTip()
{
    const IToolTipControl* tooltip = GetToolTip();
    if (m_focus && tooltip && tooltip->IsShown())
        UpdateToolTip(m_focus, CtrlEvent::eMouseLButtonDblClick, m_lastButtonPoint, 0);
}

// --- The shared context menu ---

VObjectRef<Ctrl> CtrlRoot::GetContextMenu(bool create, bool closeIfOpen, bool removeItems, VObjectRef<CtrlStyle> style)
{
    // Made on first use and then shared. Without `create`, the answer is null until some caller
    // has had it made.
    if (!m_contextMenu && create)
        m_contextMenu = CreateControlNamed(kOptionMenuClassName);
    IOptionMenu* menu = AsOptionMenu(m_contextMenu);
    if (!menu)
        return m_contextMenu;
    if (style)
        m_contextMenu->SetStyle(style);
    // Having a parent is what marks the menu as open.
    if (closeIfOpen && m_contextMenu->GetParent())
        menu->Close();
    if (removeItems)
        menu->RemoveAllItems();
    // Each call wipes what the previous user set up, so callers must attach their listeners after
    // this call and not keep them from an earlier one.
    menu->SetHierarchical(false);
    m_contextMenu->ClearListenersAndHandlers();
    menu->SetRoundedFrame(true);
    return m_contextMenu;
}

void CtrlRoot::ReleaseContextMenu()
{
    // The root gives up its reference first, and the local one keeps the menu alive through its
    // removal from the parent.
    VObjectRef<Ctrl> menu = std::move(m_contextMenu);
    if (menu && menu->GetParent())
        menu->GetParent()->RemoveChild(menu);
}

// --- The shared native edit boxes ---

VObjectRef<Ctrl> CtrlRoot::GetPopupEditBox(bool password)
{
    VObjectRef<Ctrl>& slot = PopupEditBoxSlot(password);
    if (!slot) {
        VObjectRef<Ctrl> box = CreateControlNamed(kPopupEditBoxClassName);
        IPopupEditBox* edit = AsPopupEditBox(box);
        // The slot stays empty on failure, so the next call tries again.
        if (!edit)
            return nullptr;
        edit->CreateNativeEditBox(TRect<int>(0, 0, 100, 20), this, password);
        slot = box;
    }
    slot->ClearListenersAndHandlers();
    return slot;
}

// Looks without creating. Ending or moving an edit in a box that was never requested therefore
// does nothing.
IPopupEditBox* CtrlRoot::FindPopupEditBox(bool password) const
{
    return AsPopupEditBox(password ? m_passwordEditBox.Get() : m_editBox.Get());
}

void CtrlRoot::EndPopupEdit(bool password)
{
    if (IPopupEditBox* box = FindPopupEditBox(password))
        box->EndEdit();
}

// A box that does not exist yet answers false, so false alone does not mean that an edit is on
// screen.
bool CtrlRoot::IsPopupEditHidden(bool password) const
{
    const IPopupEditBox* box = FindPopupEditBox(password);
    return box && box->IsHidden();
}

void CtrlRoot::SetPopupEditRect(bool password, const TRect<int>& rect)
{
    if (IPopupEditBox* box = FindPopupEditBox(password))
        box->SetRect(rect);
}

} // namespace VCtrl

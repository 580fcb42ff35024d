/*
 * Closes a popup when the pointer is pressed outside it or when something under it changes. Every
 * such route first reports the loss of focus through ReportPressOutside and then calls Dismiss,
 * since the report needs the popup that Dismiss lets go of. Dismiss can also be called alone, and
 * then closes without the report. Handlers may release the panel or the popup in the middle of
 * this, so the methods hold references of their own.
 */
#include "gui/core/panels/CtrlFocusPanel.h"

#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/graphics/VColour.h"

#include <vector>

namespace VCtrl {

namespace {

// Nothing painted: no border, no shadow, transparent colours.
VObjectRef<CtrlStyle> MakeInvisibleStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetColour(CtrlStyle::kColBorder, VColour::Transparent());
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    return style;
}

bool IsOptionMenu(const Ctrl& control)
{
    // The menu class is looked up by name at run time; while no such class is found, the popup is
    // treated as an ordinary control.
    VClass* menuClass = VClass::FindClass(kOptionMenuClassName);
    return menuClass && control.IsKindOf(menuClass);
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(CtrlFocusPanel, CtrlPanel)

CtrlFocusPanel::CtrlFocusPanel(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(style ? std::move(style) : MakeInvisibleStyle(), ThisClassOr(cls))
{}

CtrlFocusPanel::~CtrlFocusPanel() = default;

void CtrlFocusPanel::ReportPressOutside(const TPoint<int>& point, int modifiers, bool tellPopup)
{
    // A local reference keeps the popup valid for the second event even if a handler of the first
    // one dismisses the panel.
    VObjectRef<Ctrl> popup = m_popup;
    if (!popup)
        return;
    CtrlEvent event(popup, CtrlEvent::eFocusLost, point, modifiers);
    VFoundation::SValue none;
    none.SetInt(0);
    event.SetValue(none);
    SendEvent(event);
    if (tellPopup)
        popup->RaiseEventAt(CtrlEvent::eFocusLost, point, modifiers);
}

bool CtrlFocusPanel::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (GetChildAtPoint(point))
        return CtrlPanel::OnMouseLButtonDown(point, modifiers);
    // Dismiss takes the panel out of its parent, which may hold the last reference to it.
    KeepAlive hold(this);
    ReportPressOutside(point, modifiers, true);
    Dismiss();
    return false;
}

bool CtrlFocusPanel::OnMouseRButtonDown(const TPoint<int>& point, int modifiers)
{
    if (GetChildAtPoint(point))
        return CtrlPanel::OnMouseRButtonDown(point, modifiers);
    KeepAlive hold(this);
    ReportPressOutside(point, modifiers, false);
    Dismiss();
    return false;
}

void CtrlFocusPanel::DismissFromOutside()
{
    KeepAlive hold(this);
    ReportPressOutside(TPoint<int>(-1, -1), 0, true);
    Dismiss();
}

void CtrlFocusPanel::DismissAllIn(Ctrl& root)
{
    // Collected first: each dismissal changes the root's children.
    std::vector<VObjectRef<CtrlFocusPanel>> panels;
    for (int i = 0; i < root.GetChildCount(); ++i) {
        Ctrl* child = root.GetChildAt(i);
        if (child && child->IsKindOf(GetStaticClass()))
            panels.emplace_back(static_cast<CtrlFocusPanel*>(child));
    }
    for (const VObjectRef<CtrlFocusPanel>& panel : panels) {
        // The handlers run by an earlier dismissal may already have removed this panel; the vector
        // keeps the object valid for the check, and one no longer under root is skipped.
        if (panel->GetParent() == &root)
            panel->DismissFromOutside();
    }
}

void CtrlFocusPanel::Dismiss()
{
    KeepAlive hold(this);
    // The popup leaves m_popup before it is closed, so a nested Dismiss finds nothing to close a
    // second time.
    if (VObjectRef<Ctrl> popup = std::move(m_popup)) {
        if (IOptionMenu* menu = IsOptionMenu(*popup) ? dynamic_cast<IOptionMenu*>(popup.Get()) : nullptr) {
            menu->Close();
        } else {
            // Asked for while the panel is still attached, as the root is reached through the
            // parent that is given up below.
            if (CtrlRoot* root = GetRoot())
                root->Invalidate();
            // The popup's actual parent is used, which need not be this panel.
            if (Ctrl* parent = popup->GetParent()) {
                parent->RemoveChild(popup);
                parent->Invalidate();
            }
        }
    }
    if (Ctrl* parent = GetParent())
        parent->RemoveChild(this);
}

} // namespace VCtrl

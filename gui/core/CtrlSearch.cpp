// Ctrl: searches through the tree, and FindControl for binding the named controls of a skin.

#include <algorithm>

#include "gui/core/Ctrl.h"
#include "gui/core/SkinBindingReport.h"

namespace VCtrl {

// Searches depth first: a child is tested, then everything below it, then the next sibling. If the
// first child contains a match and the second child is one itself, the inner match of the first is
// returned.
Ctrl* Ctrl::FindChildByText(const char* text, bool recursive, TextField field)
{
    for (int i = 0; i < GetChildCount(); ++i) {
        VObjectRef<Ctrl> child(GetChildAt(i));
        if (!child)
            continue;
        if ((child.Get()->*field)() == text) // a null text matches an empty one
            return child;
        if (recursive) {
            if (Ctrl* found = child->FindChildByText(text, true, field))
                return found;
        }
    }
    return nullptr;
}

Ctrl* Ctrl::FindChildByName(const char* name, bool recursive)
{
    return FindChildByText(name, recursive, &Ctrl::GetName);
}

Ctrl* Ctrl::FindChildByDisplayName(const char* text, bool recursive)
{
    return FindChildByText(text, recursive, &Ctrl::GetDisplayName);
}

void Ctrl::FindChildrenOfClass(VClass* cls, Children* out, bool recursive)
{
    if (out)
        CollectChildrenOfClass(cls, out, recursive);
}

void Ctrl::CollectChildrenOfClass(VClass* cls, Children* out, bool recursive)
{
    // Appends to the list without clearing it, each match ahead of the matches below it.
    ForEachChild([&](Ctrl* child) {
        if (child->IsKindOf(cls))
            out->Append(VObjectRef<VObject>(child));
        if (recursive)
            child->CollectChildrenOfClass(cls, out, true);
    });
}

Ctrl* Ctrl::FindAncestorOfClass(VClass* cls)
{
    if (!cls)
        return nullptr;
    // Starts at the parent, so the control itself is never the answer.
    for (Ctrl* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->IsKindOf(cls))
            return ancestor;
    }
    return nullptr;
}

// The highest zorder wins, and among equals the later child, because the walk runs backwards and
// only a greater value replaces the best. Zorders 1, 3, 3 answer the last child. If a HitTest at
// index 4 shrinks the list to 2 children, the walk goes on at index 1.
Ctrl* Ctrl::GetChildAtPoint(const TPoint<int>& point)
{
    Ctrl* best = nullptr;
    int bestZ = 0; // a child with zorder 0 or below is never answered
    // Last to first (topmost first), re-reading the count: HitTest may be overridden.
    for (int i = GetChildCount() - 1; i >= 0; i = std::min(i, GetChildCount()) - 1) {
        VObjectRef<Ctrl> child(GetChildAt(i));
        if (!child || !child->IsVisible())
            continue;
        const TPoint<int> local(point.x - child->GetRect().x, point.y - child->GetRect().y);
        if (child->HitTest(local) && child->GetZOrder() > bestZ) {
            best = child;
            bestZ = child->GetZOrder();
        }
    }
    return best;
}

bool FindControl(Ctrl*& out, Ctrl* parent, const char* name, int id, VClass* expected, ICtrlListener* listener)
{
    if (!parent)
        return false;
    Ctrl* found = parent->FindChildByName(name, true);
    // With a null parent `out` is left untouched; after a failed search it is null. A control of
    // the wrong class counts as missing, and neither the listener nor the id is set on it.
    out = found;
    if (found && expected && !found->IsKindOf(expected))
        out = nullptr;
    if (!out) {
        ReportMissingControl(parent, name);
        return false;
    }
    found->AddListener(listener, CtrlEvent::kDefaultListenerMask);
    found->SetId(id);
    return true;
}

} // namespace VCtrl

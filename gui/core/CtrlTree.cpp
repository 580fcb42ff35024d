// Ctrl: the tree operations, with their parent links, root notifications and invalidations.

#include <algorithm>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"

namespace VCtrl {

int Ctrl::GetChildCount() const { return m_children ? static_cast<int>(m_children->GetCount()) : 0; }

Ctrl* Ctrl::GetChildAt(int index) const
{
    return m_children && index >= 0 ? m_children->GetAt(static_cast<size_t>(index)) : nullptr;
}

int Ctrl::NextChildIndex(int index, Ctrl* child) const
{
    if (GetChildAt(index) == child)
        return index + 1;
    for (int i = 0; i < GetChildCount(); ++i) {
        if (GetChildAt(i) == child)
            return i + 1;
    }
    return index;
}

CtrlRoot* Ctrl::GetRoot() { return m_parent ? m_parent->GetRoot() : nullptr; }

bool Ctrl::IsChildOf(Ctrl* control) { return control && control == m_parent; }

bool Ctrl::IsDescendantOf(Ctrl* control)
{
    if (!control)
        return false;
    for (Ctrl* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == control)
            return true;
    }
    return false;
}

bool Ctrl::WouldBecomeOwnAncestor(Ctrl* parent) const
{
    for (const Ctrl* ancestor = parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == this)
            return true;
    }
    return false;
}

Ctrl* Ctrl::ForwardToParent(Ctrl* from) { return m_parent ? m_parent->ForwardToParent(from ? from : this) : this; }

bool Ctrl::InsertChild(Ctrl* child)
{
    if (!child)
        return false;
    if (!m_children)
        m_children = VObjectRef<Children>(new Children(0));
    const auto& list = m_children->m_list;
    if (child->m_childArrayCount > 0 && std::find(list.begin(), list.end(), child) != list.end())
        return false;
    if (!m_children->Append(VObjectRef<VObject>(child)))
        return false;
    ++child->m_childArrayCount;
    return true;
}

bool Ctrl::AddChild(Ctrl* child)
{
    if (!child || child->WouldBecomeOwnAncestor(this))
        return false;
    // A child that still hangs under another control is moved, not shared by two arrays.
    if (child->m_parent && child->m_parent != this)
        return child->SetParent(this);
    if (!InsertChild(child))
        return false;
    SetParentLink(child, this);
    return true;
}

void Ctrl::SetParentLink(Ctrl* child, Ctrl* parent)
{
    if (!child || child->m_parent == parent)
        return;
    KeepAlive hold(child);
    if (parent) {
        CtrlRoot* before = child->GetRoot();
        child->m_parent = parent;
        CtrlRoot* after = child->GetRoot();
        if (after && after != before)
            child->OnAddedToRoot();
        return;
    }
    // The notifications run while the parent field still leads to the old root.
    child->ReportRemovedDescendants();
    child->OnRemovingFromRoot();
    child->OnRemovedFromRoot();
    child->m_parent = nullptr;
}

void Ctrl::ReportRemovedDescendants()
{
    CtrlRoot* root = GetRoot();
    if (!root || !m_children)
        return;
    ForEachChild([root](Ctrl* child) {
        child->ReportRemovedDescendants();
        root->OnChildRemoved(child);
    });
}

bool Ctrl::DetachChild(Ctrl* child)
{
    if (!child || !m_children)
        return true;
    KeepAlive hold(child);
    CtrlRoot* root = GetRoot();
    auto& list = m_children->m_list;
    if (std::find(list.begin(), list.end(), child) == list.end())
        return false;
    InvalidateRect(child->GetRect(), nullptr);
    // Looked up again: the invalidation is virtual and may have changed the array.
    auto entry = std::find(list.begin(), list.end(), child);
    if (entry == list.end())
        return false;
    list.erase(entry);
    --child->m_childArrayCount;
    if (root)
        root->OnChildRemoved(child);
    return true;
}

bool Ctrl::RemoveChild(Ctrl* child)
{
    // Only this control's own child loses its parent link: a control that hangs under another
    // parent stays where it is.
    if (child && child->m_parent == this)
        SetParentLink(child, nullptr);
    return DetachChild(child);
}

void Ctrl::UnlinkForRemoval(Ctrl* child, CtrlRoot* root, Ctrl* capture, Ctrl* focus)
{
    KeepAlive hold(child);
    if (root && child == focus)
        root->SetFocus(nullptr);
    if (root && child == capture)
        root->SetMouseCapture(nullptr);
    SetParentLink(child, nullptr);
    if (root)
        root->OnChildRemoved(child);
}

bool Ctrl::RemoveAllChildren()
{
    if (!m_children)
        return true;
    CtrlRoot* root = GetRoot();
    VObjectRef<Ctrl> capture = root ? root->GetMouseCapture() : nullptr;
    VObjectRef<Ctrl> focus = root ? root->GetFocus() : nullptr;
    // Last to first, re-reading the count: the notifications may change the array. Children
    // that a notification adds meanwhile are taken out by the second pass, so that none is
    // released with its parent link still set.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = GetChildCount() - 1; i >= 0; i = std::min(i, GetChildCount()) - 1) {
            Ctrl* child = GetChildAt(i);
            if (child && child->m_parent == this)
                UnlinkForRemoval(child, root, capture, focus);
        }
    }
    for (const auto& child : m_children->m_list) {
        if (child)
            --child->m_childArrayCount;
    }
    m_children->Clear();
    Invalidate();
    return true;
}

void Ctrl::LeaveParentAndRoot()
{
    ReportRemovedDescendants();
    OnRemovingFromRoot();
    m_parent->DetachChild(this);
    OnRemovedFromRoot();
}

bool Ctrl::SetParent(Ctrl* parent)
{
    if (parent == m_parent)
        return true;
    if (WouldBecomeOwnAncestor(parent))
        return false;
    KeepAlive hold(this);
    if (!parent) {
        LeaveParentAndRoot();
        m_parent = nullptr;
        return true;
    }
    CtrlRoot* before = GetRoot();
    if (m_parent) {
        // Moving out of one root's tree: that root hears of the whole subtree first.
        if (before && before != parent->GetRoot())
            LeaveParentAndRoot();
        else
            m_parent->DetachChild(this);
    }
    m_parent = parent;
    const bool inserted = parent->InsertChild(this);
    CtrlRoot* after = GetRoot();
    if (after && after != before)
        OnAddedToRoot();
    return inserted;
}

bool Ctrl::Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener)
{
    SetId(id);
    SetParent(parent);
    SetBounds(rect);
    SetListener(listener, CtrlEvent::kDefaultListenerMask);
    return true;
}

void Ctrl::OnAddedToRoot()
{
    ForEachChild([](Ctrl* child) { child->OnAddedToRoot(); });
}

void Ctrl::OnRemovingFromRoot()
{
    ReleaseDrawingCache();
    ForEachChild([](Ctrl* child) { child->OnRemovingFromRoot(); });
}

void Ctrl::OnRemovedFromRoot()
{
    ForEachChild([](Ctrl* child) { child->OnRemovedFromRoot(); });
}

} // namespace VCtrl

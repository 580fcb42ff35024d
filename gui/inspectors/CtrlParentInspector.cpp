/*
 * Edits the parents of one style through a list box and a row of small buttons. HandleControlEvent
 * tells the buttons apart by pointer and either opens a menu of registered styles or moves the
 * selected parent by one place. A change goes into the style first, then the list is rebuilt, and
 * the action event is raised last, so listeners find both up to date. Setting the edited style
 * only stores it; RefreshParentList has to be called afterwards to show its parents.
 */
#include "gui/inspectors/CtrlParentInspector.h"

#include <set>
#include <utility>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/containers/CtrlLayoutBox.h"
#include "gui/inspectors/InspectorAnchors.h"

namespace VCtrl {

using Parent = CtrlStyleInspector::CtrlParentInspector;

V_IMPLEMENT_CREATABLE_CLASS_NAMED(Parent, "CtrlParentInspector", CtrlAnchorPanel)

namespace {

using namespace InspectorAnchors;
constexpr int kButtonSize = 15;

VObjectRef<CtrlButton> MakeSmallButton(const char* text)
{
    VObjectRef<CtrlButton> button = CtrlButton::Create();
    button->SetText(text);
    button->SetMomentary(true);
    button->SetTransient(true);
    return button;
}

// The visited set is shared by the whole search, so a style reachable by several paths is expanded
// once and a loop ends. If P and Q are both parents of the style and both inherit from R, R is
// searched under P and cut short under Q.
bool FindAncestor(const CtrlStyle& style, const CtrlStyle& ancestor, std::set<const CtrlStyle*>& visited)
{
    if (&style == &ancestor)
        return true;
    if (!visited.insert(&style).second)
        return false;
    for (const VObjectRef<CtrlStyle>& parent : style.GetParents())
        if (parent && FindAncestor(*parent, ancestor, visited))
            return true;
    return false;
}

} // namespace

Parent::CtrlParentInspector(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlAnchorPanel(std::move(style), ThisClassOr(cls))
{
    SetTransient(true);
    SetAnchor(10, kEdgeTop, 20);

    m_parentList = CtrlListBox::Create();
    m_parentList->SetShowsSelection(true);
    m_parentList->SetSupportsSelection(true);
    m_parentList->SetLineHeight(16);
    m_parentList->SetWrap(false, -1);
    m_parentList->SetAxisResizeInfo(Make(kFixedNear, 25, kFixedNear, 5, kFixedNear, 25, kFixedNear, 5));
    m_parentList->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    m_parentList->SetTransient(true);
    m_parentList->Setup(0, TRect<int>(10, 10, 100, 100), this, nullptr);

    m_addButton = MakeSmallButton("+");
    m_removeButton = MakeSmallButton("-");
    m_upButton = MakeSmallButton("^");
    m_downButton = MakeSmallButton("v");

    VObjectRef<CtrlLayoutBox> row = CtrlLayoutBox::Create();
    row->SetLayout(2, 0, 0, 0, 0, false);
    row->SetTransient(true);
    row->Setup(0, TRect<int>(10, 20, 64, 15), this, nullptr);
    row->SetAxisResizeInfo(Make(kFixedFar, 20, kFixedNear, 5, kFixedNear, 5, kNone, 0));
    // Four buttons of 15 take 60 of the row's width of 64. They get no handlers of their own; this
    // panel is passed along as the receiver of their events.
    for (CtrlButton* button : {m_addButton.Get(), m_removeButton.Get(), m_upButton.Get(), m_downButton.Get()})
        button->Setup(0, TRect<int>(0, 0, kButtonSize, kButtonSize), row.Get(), this);
}

Parent::~CtrlParentInspector()
{
    m_style.Reset();
    m_downButton.Reset();
    m_upButton.Reset();
    m_removeButton.Reset();
    m_addButton.Reset();
    m_parentList.Reset();
}

void Parent::HandleControlEvent(const CtrlEvent& event)
{
    if (event.GetType() != CtrlEvent::eAction)
        return;
    const Ctrl* source = event.GetSource();
    if (source == m_addButton.Get())
        ShowParentMenu();
    else if (source == m_upButton.Get())
        MoveParentUp();
    else if (source == m_downButton.Get())
        MoveParentDown();
    // "-" removes nothing: which parent may go is left open.
}

void Parent::RefreshParentList()
{
    // Cleared before the style is checked, so having no style leaves an empty list and not the
    // lines of the previous one.
    m_parentList->Clear();
    if (!m_style)
        return;
    for (const VObjectRef<CtrlStyle>& parent : m_style->GetParents())
        if (parent)
            m_parentList->AddLine(parent->GetName());
    m_parentList->Invalidate();
}

// A style counts as its own ancestor here: asked about the same style twice, the answer is true.
// Each question starts with an empty visited set.
bool Parent::HasAmongAncestors(const CtrlStyle& style, const CtrlStyle& ancestor)
{
    std::set<const CtrlStyle*> visited;
    return FindAncestor(style, ancestor, visited);
}

// Does nothing without an edited style, without a root, or when the root's context menu is not a
// CtrlOptionMenu.
void Parent::ShowParentMenu()
{
    CtrlRoot* root = GetRoot();
    if (!m_style || !root)
        return;
    VObjectRef<Ctrl> shared = root->GetContextMenu(true, true, true, nullptr);
    auto* menu = dynamic_cast<CtrlOptionMenu*>(shared.Get());
    if (!menu)
        return;
    VObjectRef<CtrlStyleInspector::StyleArray> candidates = CtrlStyleInspector::GetRegisteredStyles();
    const CtrlStyle::Parents parents = m_style->GetParents();
    for (size_t i = 0; i < candidates->GetCount(); ++i) {
        VObjectRef<CtrlStyle> candidate(candidates->GetAt(i));
        // Left out of the menu altogether: empty entries, styles without a name to show, and the
        // edited style itself.
        if (!candidate || !candidate->HasName() || candidate == m_style)
            continue;
        bool isParent = false;
        for (const VObjectRef<CtrlStyle>& parent : parents)
            isParent = isParent || parent == candidate;
        // A style that already inherits from the edited one would close a loop.
        const bool closesLoop = HasAmongAncestors(*candidate, *m_style);
        // A present parent is ticked and disabled, a style that would close a loop is unticked and
        // disabled, and the rest can be chosen. If C already has the edited style as a parent,
        // HasAmongAncestors(C, edited) is true and C is disabled. The handler captures the
        // candidate by reference-counted copy, so the style is still there when the item is
        // chosen.
        menu->AddCheckItem(
            isParent, candidate->GetName(), [this, candidate](const CtrlEvent&) { AddParent(candidate); },
            !isParent && !closesLoop);
    }
    Ctrl* add = m_addButton.Get();
    // The button's rectangle is relative to its parent, so that parent is passed along with the
    // point just below the button.
    menu->PopupMenu(TPoint<int>(add->GetRect().x, add->GetRect().y + add->GetHeight()), add->GetParent(), 0);
}

// Runs when a menu item is chosen, after ShowParentMenu has returned, so the style is checked
// again. It makes no loop test of its own; the disabled menu items do that.
void Parent::AddParent(const VObjectRef<CtrlStyle>& parent)
{
    if (!m_style)
        return;
    m_style->AddParent(parent);
    RefreshParentList();
    RaiseEvent(CtrlEvent::eAction);
}

// Needs an edited style and valid indexes first and first + 1; the two callers check both.
void Parent::SwapParents(int first, int selectAfter)
{
    CtrlStyle::Parents& parents = m_style->EditParents();
    std::swap(parents[static_cast<size_t>(first)], parents[static_cast<size_t>(first) + 1]);
    RefreshParentList();
    // Has to follow the refresh, which empties and refills the list.
    m_parentList->SetSelectedLine(selectAfter);
    RaiseEvent(CtrlEvent::eAction);
}

void Parent::MoveParentUp()
{
    if (!m_style)
        return;
    const int selected = m_parentList->GetSelectedLine();
    if (selected >= 1 && selected < static_cast<int>(m_style->GetParents().size()))
        SwapParents(selected - 1, selected - 1);
}

void Parent::MoveParentDown()
{
    if (!m_style)
        return;
    const int selected = m_parentList->GetSelectedLine();
    if (selected >= 0 && selected < static_cast<int>(m_style->GetParents().size()) - 1)
        SwapParents(selected, selected + 1);
}

} // namespace VCtrl

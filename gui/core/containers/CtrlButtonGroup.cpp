/*
 * Turns several toggle buttons into one selection by keeping two things in step: m_buttons, the
 * sorted list of the button children, and m_selection, the index or id that is on. InsertChild,
 * DetachChild and RemoveAllChildren let the layout box act first and then call RebuildButtonList,
 * which stops listening to the old list, builds the new one and applies the selection through
 * SetValue. A click comes back through HandleControlEvent, which looks the button up in that list,
 * moves the selection and sends the group's own event.
 */
#include "gui/core/containers/CtrlButtonGroup.h"

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlButtonGroup, CtrlLayoutBox)

CtrlButtonGroup::CtrlButtonGroup(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlLayoutBox(std::move(style), ThisClassOr(cls))
{
    SetLayout(0, 0, 0, 0, 0, kHorizontal);
}

CtrlButtonGroup::~CtrlButtonGroup() { DetachFromButtons(); }

VObjectRef<CtrlStyle> CtrlButtonGroup::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetColour(CtrlStyle::kColFill, VColour::Transparent());
    style->SetColour(CtrlStyle::kColAltFill, VColour::Transparent());
    style->SetBool(CtrlStyle::kOptDrawBorder, false);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

Ctrl* CtrlButtonGroup::GetButton(int index) const
{
    // An index outside the list gives null, -1 included.
    return index >= 0 && index < GetButtonCount() ? m_buttons[static_cast<size_t>(index)].Get() : nullptr;
}

void CtrlButtonGroup::DetachFromButtons()
{
    // A button that outlives the group must not call it any more.
    for (const VObjectRef<Ctrl>& button : m_buttons)
        button->RemoveListener(this);
    m_buttons.clear();
}

void CtrlButtonGroup::SetValue(int value)
{
    const int previous = m_selection;
    // Stored before any button is touched, so code run by a button's SetValue already reads the
    // new selection.
    m_selection = value;
    if (!m_buttons.empty()) {
        // A copy: turning a button on or off may run code that changes the list.
        const std::vector<VObjectRef<Ctrl>> buttons = m_buttons;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const int identifier = m_useChildID ? buttons[i]->GetId() : static_cast<int>(i);
            // With three buttons by index, 1 gives off, on, off; 5 turns all three off and stays
            // stored until the next rebuild. The test for -1 keeps a button whose own id is -1 off
            // as well.
            buttons[i]->SetValue(value != -1 && identifier == value);
        }
        SortChildrenByZOrder(kThisLevel);
    }
    if (value != previous)
        Invalidate();
}

void CtrlButtonGroup::SetUseChildID(bool useChildID)
{
    m_useChildID = useChildID;
    // The stored number is not translated: a selection of 1 by index is afterwards looked for as
    // id 1.
    RebuildButtonList();
}

void CtrlButtonGroup::SetEnabled(bool enabled)
{
    CtrlLayoutBox::SetEnabled(enabled);
    const std::vector<VObjectRef<Ctrl>> buttons = m_buttons;
    for (const VObjectRef<Ctrl>& button : buttons)
        button->SetEnabled(enabled);
}

int CtrlButtonGroup::SelectionAfterRebuild() const
{
    const int last = GetButtonCount() - 1;
    // The smaller of the two leaves -1 alone and lowers 4 to 2 when three buttons remain.
    if (!m_useChildID)
        return std::min(m_selection, last);
    // By id: the selected id while a button has it, else the last button's, as by index.
    if (m_selection == -1)
        return -1;
    for (const VObjectRef<Ctrl>& button : m_buttons) {
        if (button->GetId() == m_selection)
            return m_selection;
    }
    // Needs a button in the list; RebuildButtonList calls this only when there is one.
    return m_buttons.back()->GetId();
}

int CtrlButtonGroup::RebuildButtonList()
{
    DetachFromButtons();
    if (!GetChildren())
        return 0;
    struct Entry {
        int key;
        VObjectRef<Ctrl> button;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < GetChildCount(); ++i) {
        Ctrl* child = GetChildAt(i);
        // Along a row or a column one coordinate is constant, so x + y sorts by the other. When
        // the layout runs from the far end, the first child has the largest sum and gets the last
        // index.
        if (IsButton(child))
            entries.push_back({m_useChildID ? child->GetId() : child->GetX() + child->GetY(), VObjectRef<Ctrl>(child)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    for (Entry& entry : entries) {
        m_buttons.push_back(entry.button);
        entry.button->SetListener(this, CtrlEvent::kDefaultListenerMask);
        // HandleControlEvent depends on this: it tells a new selection from a second click by the
        // state the button has after its action.
        SetButtonMomentary(*entry.button, false);
    }
    // Without buttons the selection is left as it is. Each button added later rebuilds again, so
    // by index a stored 2 becomes 0 as soon as the first button arrives.
    if (!m_buttons.empty())
        SetValue(SelectionAfterRebuild());
    return GetButtonCount();
}

bool CtrlButtonGroup::RemoveAllChildren()
{
    const bool result = CtrlLayoutBox::RemoveAllChildren();
    RebuildButtonList();
    return result;
}

bool CtrlButtonGroup::InsertChild(Ctrl* child)
{
    const bool result = CtrlLayoutBox::InsertChild(child);
    // Comes after the insertion because the layout done there moves the buttons, and the sort
    // reads their positions.
    RebuildButtonList();
    return result;
}

bool CtrlButtonGroup::DetachChild(Ctrl* child)
{
    // The rebuild drops the list's reference to the child; the hold lasts until that is done.
    KeepAlive hold(child);
    const bool result = CtrlLayoutBox::DetachChild(child);
    RebuildButtonList();
    return result;
}

bool CtrlButtonGroup::Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener)
{
    RebuildButtonList();
    const bool result = CtrlLayoutBox::Setup(id, rect, parent, listener);
    // Runs whether or not Setup succeeded, and lays the buttons out for rect.
    SetBounds(rect);
    return result;
}

void CtrlButtonGroup::Serialize(VFoundation::SerializationNode* node, int direction)
{
    CtrlLayoutBox::Serialize(node, direction);
    node->SerializeBoolAttribute("optUseChildID", m_useChildID, direction, false);
    node->SerializeBoolAttribute("optAllOffAllowed", m_allOffAllowed, direction, false);
}

void CtrlButtonGroup::HandleControlEvent(const CtrlEvent& event)
{
    const auto type = static_cast<CtrlEvent::eEventID>(event.GetType());
    if (type != CtrlEvent::eAction) {
        RaiseEvent(type);
        return;
    }
    Ctrl* button = event.GetSource();
    if (!IsButton(button))
        return;
    KeepAlive hold(this);
    CtrlEvent groupEvent(event);
    // From the button's coordinates to the group's: (5, 4) in a button at (60, 0) becomes (65, 4).
    groupEvent.SetPoint(TPoint<int>(event.GetPoint().x + button->GetX(), event.GetPoint().y + button->GetY()));
    groupEvent.SetSource(this);

    const auto entry = std::find_if(m_buttons.begin(), m_buttons.end(),
                                    [button](const VObjectRef<Ctrl>& listed) { return listed.Get() == button; });
    if (entry == m_buttons.end())
        return;
    const int identifier = m_useChildID ? button->GetId() : static_cast<int>(entry - m_buttons.begin());
    groupEvent.GetValue().SetInt(identifier);

    if (button->GetBoolValue()) {
        // Before the event is sent, so a listener that asks the group for its value gets the new
        // one.
        SetValue(identifier);
        SendEvent(groupEvent);
        return;
    }
    // The selected button was clicked again.
    if (m_allOffAllowed) {
        SetValue(-1);
        groupEvent.GetValue().SetInt(-1);
        SendEvent(groupEvent);
        return;
    }
    // The click has turned the button off, but one must stay on: it is switched back, the
    // selection does not change and no group event is sent.
    button->SetValue(true);
    // The tooltip may describe the button's state: ask for it again.
    CtrlRoot* root = GetRoot();
    if (root && root->IsToolTipOwner(button))
        root->UpdateFocusToolTip();
}

} // namespace VCtrl

#pragma once

#include <utility>
#include <vector>

#include "gui/core/ICtrlListener.h"
#include "gui/core/containers/CtrlLayoutBox.h"

namespace VCtrl {

// Makes the buttons among its children one radio group: exactly one is on (or, when allowed, none),
// clicking another moves the selection, and the group announces the selection as its own action
// event, whose value is the selected button's index in group order (or, with "optUseChildID", its
// control id); -1 is no selection. Group order is by position (x + y), or by id with
// "optUseChildID"; equal keys keep the children's order. As a layout box it also lays the
// buttons out in equal slots: side by side without gaps when made in code, with the container's
// skin defaults (a column, 2-pixel margins and gaps) when read from a skin.
//
// The buttons belong to the standard controls, a layer above: they are recognised by the class
// name "CtrlButton" and set up through ButtonAccess.h. The group listens to each of them in
// place of any listener attached before it.
class CtrlButtonGroup : public CtrlLayoutBox, public ICtrlListener {
    V_DECLARE_CLASS(CtrlButtonGroup)

    explicit CtrlButtonGroup(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlButtonGroup() override;

    // The class default: transparent fills, no border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // The selection.
    int GetIntValue() override { return m_selection; }
    using CtrlLayoutBox::SetValue;
    // Stores the selection and turns on exactly the button it names (none for -1); raises nothing.
    void SetValue(int value) override;
    void SetUseChildID(bool useChildID);
    bool GetUseChildID() const { return m_useChildID; }
    bool GetAllOffAllowed() const { return m_allOffAllowed; }
    // The buttons in group order.
    int GetButtonCount() const { return static_cast<int>(m_buttons.size()); }
    Ctrl* GetButton(int index) const;
    // Also enables or disables every button.
    void SetEnabled(bool enabled) override;

    // Each changes the children as the layout box does, then rebuilds the button list (AddChild
    // and RemoveChild come through InsertChild and DetachChild).
    bool RemoveAllChildren() override;
    bool InsertChild(Ctrl* child) override;
    bool DetachChild(Ctrl* child) override;
    bool Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener) override;

    // The container's part, then "optUseChildID" and "optAllOffAllowed". Reading does not rebuild
    // the button list: the buttons are added afterwards, or were added by the container's part.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // A button's action moves the selection and is sent on as the group's; any other event of a
    // button is raised again as the group's own.
    void HandleControlEvent(const CtrlEvent& event) override;

private:
    // Lists the buttons among the children in group order, listens to them, makes them toggles
    // and applies the selection again; answers the number of buttons.
    int RebuildButtonList();
    // The selection to keep after a rebuild: the same, or the last button's when it names none.
    int SelectionAfterRebuild() const;
    void DetachFromButtons();

    bool m_useChildID = false;
    bool m_allOffAllowed = false;
    int m_selection = 0;
    std::vector<VObjectRef<Ctrl>> m_buttons;
};

} // namespace VCtrl

#pragma once

#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/inspectors/CtrlStyleInspector.h"

namespace VCtrl {

class CtrlButton;
class CtrlListBox;

// The popup in which the style inspector edits the ordered parent list of one style: a list of
// the parents' names, "+" (a menu of named styles to append as a parent), "-" (no action), "^"
// and "v" (move the selected parent). Raises its action event after every change of the list.
// Its class record names CtrlAnchorPanel, its real base, as parent.
class CtrlStyleInspector::CtrlParentInspector : public CtrlAnchorPanel, public ICtrlListener {
    V_DECLARE_CLASS(CtrlParentInspector)

    explicit CtrlParentInspector(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlParentInspector() override;

    void SetEditedStyle(VObjectRef<CtrlStyle> style) { m_style = std::move(style); }
    const VObjectRef<CtrlStyle>& GetEditedStyle() const { return m_style; }

    void RefreshParentList();
    void ShowParentMenu();
    void MoveParentUp();
    void MoveParentDown();
    void HandleControlEvent(const CtrlEvent& event) override;

    CtrlListBox* GetParentList() const { return m_parentList.Get(); }
    CtrlButton* GetAddButton() const { return m_addButton.Get(); }
    CtrlButton* GetRemoveButton() const { return m_removeButton.Get(); }
    CtrlButton* GetUpButton() const { return m_upButton.Get(); }
    CtrlButton* GetDownButton() const { return m_downButton.Get(); }

    // Whether ancestor is style or found among its parents, depth first (a loop is not followed twice).
    static bool HasAmongAncestors(const CtrlStyle& style, const CtrlStyle& ancestor);

private:
    void AddParent(const VObjectRef<CtrlStyle>& parent);
    void SwapParents(int first, int selectAfter);

    VObjectRef<CtrlListBox> m_parentList;
    VObjectRef<CtrlButton> m_addButton;
    VObjectRef<CtrlButton> m_removeButton;
    VObjectRef<CtrlButton> m_upButton;
    VObjectRef<CtrlButton> m_downButton;
    VObjectRef<CtrlStyle> m_style;
};

} // namespace VCtrl

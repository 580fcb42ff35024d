#pragma once

#include "app/dialogs/DialogBase.h"
#include "foundation/text/SString.h"
#include "gui/core/popups/ToolTipProvider.h"

#include <vector>

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class CtrlTableColumn;
class CtrlTableView;
} // namespace VCtrl

// Shows where the installed copies of products whose copies disagree on their version are: one
// row per module copy with the product's name, the copy's version and its path, and a "Show"
// button that reveals the copy in the file manager. A path too long for its cell shows whole as
// the cell's tooltip. "MultipleVersionsDialog.skin"; the confirm button closes it with -1.
class MultipleVersionsDialog : public DialogBase, public VCtrl::ICtrlToolTipProvider {
    V_DECLARE_CLASS(MultipleVersionsDialog)

    struct Row {
        VFoundation::SString name;    // the product's display name
        VFoundation::SString version; // the copy's version text
        VFoundation::SString path;    // where the copy is
    };

    static constexpr int kRowHeight = 24;
    static constexpr int kWheelStep = 10;

    explicit MultipleVersionsDialog(VFoundation::VClass* cls = nullptr);
    ~MultipleVersionsDialog() override;

    void LoadSkin() override;
    // The confirm button can be pressed only once the dialog has slid in.
    void AnimatingInStarted() override;
    void AnimatingInFinished() override;

    // Takes the rows over (the previous ones are dropped) and rebuilds the table.
    void SetModules(std::vector<Row>&& rows);
    const std::vector<Row>& GetModules() const { return m_rows; }

    // A text cell narrower than its text: the whole text. Anything else: the text as it was.
    void GetToolTipText(const VCtrl::CToolTipProviderRequest* request, VFoundation::VString& text,
                        VCtrl::TRect<int>& anchor) override;

    VCtrl::CtrlTableView* GetTable() const { return m_table.Get(); }
    VCtrl::CtrlButton* GetConfirmButton() const { return m_confirmButton.Get(); }
    VCtrl::CtrlLabel* GetSecondInstructionLabel() const { return m_instructionLabel2.Get(); }

private:
    void MakeColumns();
    // Appends the "Show" cell of one row to the show column.
    void AddShowButton(const VFoundation::SString& path);

    std::vector<Row> m_rows;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_titleLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_instructionLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_instructionLabel2;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_divider;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_confirmButton;
    VFoundation::VObjectRef<VCtrl::CtrlTableView> m_table;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_nameColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_versionColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_pathColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_showColumn;
};

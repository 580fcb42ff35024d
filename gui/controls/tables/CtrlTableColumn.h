#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/containers/CtrlAutoSizeBox.h"

namespace VCtrl {

class CtrlCell;
class ICtrlTableViewInternalDelegate;

// One column of a table's grid: a vertical stack of cells, one per row, each as wide as the
// column and one row height (20) high; the column is as high as its cells. It paints nothing of
// its own and turns presses and releases on its cells into row selections of its grid:
//   release without Ctrl or Shift      -> select that row alone
//   press with Ctrl                    -> toggle the row
//   press with Shift                   -> extend from the anchor to the row
//   plain press                        -> select the row alone, unless it is selected already
//                                         (then the release does it, so a press can start a drag)
class CtrlTableColumn : public CtrlAutoSizeBox, public ICtrlListener {
    V_DECLARE_CLASS(CtrlTableColumn)

    static constexpr int kRowHeight = 20;

    // One axis of a grid's selection (rows or columns): the delegate's steps for it.
    struct SelectionSteps {
        bool (ICtrlTableViewInternalDelegate::*isSelected)(int);
        void (ICtrlTableViewInternalDelegate::*select)(int);
        void (ICtrlTableViewInternalDelegate::*toggle)(int);
        void (ICtrlTableViewInternalDelegate::*extend)(int);
    };
    // A press or release (type) with modifiers on index, applied to one axis by the rules above.
    static void ApplyClick(ICtrlTableViewInternalDelegate& delegate, const SelectionSteps& steps, int index, int type,
                           int modifiers);

    // Rows of kRowHeight stacked from the top, no spacing, no margins.
    explicit CtrlTableColumn(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlTableColumn() override;

    // The text its header cell shows; setting it repaints nothing.
    void SetTitle(const VFoundation::SString& title) { m_title = title; }
    const VFoundation::SString& GetTitle() const { return m_title; }
    // -1 as maximum: none. Applied by dragging the header only; the width is not clamped here.
    void SetWidthLimits(int minimum, int maximum);
    int GetMinWidth() const { return m_minWidth; }
    int GetMaxWidth() const { return m_maxWidth; }
    void SetResizable(bool resizable) { m_resizable = resizable; }
    bool IsResizable() const { return m_resizable; }
    // Set by the grid the column joins.
    void SetTableDelegate(ICtrlTableViewInternalDelegate* delegate) { m_tableDelegate = delegate; }
    ICtrlTableViewInternalDelegate* GetTableDelegate() const { return m_tableDelegate; }
    // A new text cell with the text, appended as the last row.
    VObjectRef<CtrlCell> AddTextCell(const VFoundation::SString& text);
    // The cell of row; null out of range.
    VObjectRef<CtrlCell> GetCell(unsigned row) const;
    // The control's row; the number of cells when it is not one of them.
    int IndexOfCell(const Ctrl* control) const;
    int GetCellCount() const { return GetChildCount(); }

    // Only cells join a column: each spans its width, is listened to for presses and releases,
    // and takes its row number plus 1 as id; the rows are stacked again.
    bool InsertChild(Ctrl* child) override;

    // The children only.
    void Draw(GraphicsContext& gc) override;
    void HandleControlEvent(const CtrlEvent& event) override;

private:
    VFoundation::SString m_title;
    int m_maxWidth = -1;
    int m_minWidth = 0;
    bool m_resizable = true;
    ICtrlTableViewInternalDelegate* m_tableDelegate = nullptr;
};

} // namespace VCtrl

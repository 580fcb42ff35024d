#pragma once

#include <utility>

#include "foundation/text/SString.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// Divides its area between two panes separated by a bar that the user drags. Vertical (the
// default): pane 0 above the bar, pane 1 below it, the bar moving up and down; horizontal: pane 0
// left of the bar, pane 1 right of it. The bar position is the bar's y (or x) in the splitter.
//
// Each pane may have a minimum size, and pane 0 a maximum; a pane pushed below half its minimum
// snaps shut (size 0, hidden). A double-click on the bar collapses one pane, animated, and a
// second one restores it; a locked bar ignores the mouse. On resize one pane keeps its size:
// pane 1 when the bar is locked or double-clicks collapse pane 1, else pane 0. The position is
// written to the application's preferences under the skin's "strAutoSaveName" at the end of every
// drag, after a double-click and when the splitter goes; nothing reads it back.
//
// A skin gives the panes as two children whose display names are "SplitterPanel0" and
// "SplitterPanel1"; without them the splitter makes invisible ones itself. The bar and those
// panes are transient: skins never carry them.
class CtrlSplitterPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlSplitterPanel)

    explicit CtrlSplitterPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlSplitterPanel() override;

    // The class default: a border, no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // SetSplitterPosition's flags.
    static constexpr bool kClamp = true;
    static constexpr bool kRelayout = true;
    static constexpr bool kAnimated = true;

    // Moves the bar to position (clamped first with clamp), at once or over 250 ms with animated;
    // with relayout the panes follow. An animation needs a window root: outside one the bar moves
    // at once.
    void SetSplitterPosition(int position, bool clamp, bool relayout, bool animated);
    // The position the bar may take for a wish: pushed in from pane 1's minimum (or to the far
    // edge, snapping pane 1 shut), out to pane 0's minimum (or to 0), and down to pane 0's maximum;
    // never below 0, and never so far that the bar's far edge leaves the geometry bound.
    int ClampSplitterPosition(int position) const;
    // Gives the panes the space either side of the bar (or one pane the whole area when the other
    // is not shown) and hides a pane that has no length along the axis.
    void LayoutPanes();
    // The bar's thickness (at least 1), stretched across the splitter.
    void SetSplitterDim(int dim, bool relayout);
    void SetSplitterDimAndPosition(int position, int dim);
    // Changes the axis and centres the bar on it.
    void SetIsVertical(bool isVertical);
    bool IsVertical() const { return m_isVertical; }
    // The double-click: collapses a pane (pane 1 with "optDbClkCollapse1", else pane 0), or, when
    // one is collapsed, restores the position the bar had before.
    void ToggleCollapse();

    int GetSplitterPosition() const;
    // Pane 0 or 1; null for another index.
    Ctrl* GetPane(int index) const;
    CtrlPanel* GetBar() const { return m_bar.Get(); }

    using CtrlPanel::SetBounds;
    // Resizes, then places the bar (centred when it was never placed) and lays the panes out.
    void SetBounds(int x, int y, int w, int h) override;
    // While the splitter holds the mouse after a press on the bar, drags the bar, raising
    // eResized at the new position.
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    // Ends a drag: the last move, the capture released and the position saved.
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    // The control's attributes, then the splitter's; a read then takes the bar style, the saved
    // position and the panes from the skin.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

private:
    void CreatePane(int index);
    void InstallBarHandlers();
    void OnBarPressed();
    void OnBarReleased();
    void OnBarDoubleClicked();
    void OnBarEntered();
    void ShowCursor(unsigned id);
    void MoveBar(int position);
    // Along the axis: the splitter's length and the bar's thickness.
    int GetLength() const;
    int GetBarLength() const;
    // The clamped position a drag asks for at point (the splitter's coordinates).
    int DragPosition(const TPoint<int>& point);
    void SavePosition();

    VObjectRef<Ctrl> m_pane0;
    bool m_pane0Shown = true;
    int m_minSize0 = 0;
    int m_maxSize0 = -1;
    bool m_snapCollapse0 = true;
    VObjectRef<Ctrl> m_pane1;
    bool m_pane1Shown = true;
    int m_minSize1 = 0;
    int m_maxSize1 = -1; // read and written; no effect on the bar
    bool m_snapCollapse1 = true;
    VObjectRef<CtrlPanel> m_bar;
    int m_dragStart = 0;
    bool m_isVertical = true;
    int m_splitterDim = 5;
    bool m_dbClkCollapse1 = true;
    int m_restorePosition = 0;
    bool m_splitterIsLocked = false;
    VFoundation::SString m_autoSaveName;
    bool m_isUserDraggable = true;
};

} // namespace VCtrl

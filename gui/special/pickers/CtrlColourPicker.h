#pragma once

#include <array>
#include <vector>

#include "gui/core/backend/DragSource.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

class CtrlButton;
class CtrlLabeller;
class CtrlMatrix;
class CtrlSlider;
class CtrlTextBox;
class CtrlValueStepper;

// A popup for choosing a colour: a swatch of the current colour, RGBA and hexadecimal text
// boxes, a slider and a stepper per component, a grid of the standard colours, a row of the 20
// most recently chosen colours and a row of 20 favourites. The recent and favourite colours live
// in the application's preferences ("RecCol0".."RecCol19", "FavCol0".."FavCol19", each
// "r, g, b, a"); a key that is missing or empty means no colour. Dragging the swatch onto a
// favourite cell stores the current colour there.
//
// Use: picker->ShowPopup(rect, owner, anchorPoint, kEdgeRight, 20); picker->SetColour(c, false);
// listen for the action event (eAction, raised after every change by the user, never by
// SetColour) and read GetColour(). A click outside raises eFocusLost on the picker and closes it.
// The children are built in code and never written to a skin.
class CtrlColourPicker : public CtrlAnchorPanel, public ICtrlDragSource {
    V_DECLARE_CLASS(CtrlColourPicker)

    static constexpr int kRecentCount = 20;
    static constexpr int kFavouriteCount = 20;

    explicit CtrlColourPicker(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlColourPicker() override;

    // Shows the colour on the swatch, sliders, steppers and text boxes; with addToRecent it also
    // goes to the front of the recent colours. Raises nothing.
    void SetColour(const SColour& colour, bool addToRecent);
    const SColour& GetColour() const { return m_colour; }

    // Puts colour in front of the recent colours (moving it there when it is one already), then
    // shows and stores the whole list.
    void AddRecentColour(const SColour& colour);
    int GetRecentCount() const { return m_recentCount; }
    const SColour& GetRecentColour(int index) const { return m_recent.at(static_cast<size_t>(index)); }
    CtrlButton* GetRecentCell(int index) const { return m_recentCells.at(static_cast<size_t>(index)).Get(); }
    CtrlButton* GetFavouriteCell(int index) const { return m_favouriteCells.at(static_cast<size_t>(index)).Get(); }
    // The favourite cell under point (picker coordinates), -1 when none.
    int FindFavouriteAt(const TPoint<int>& point);
    int GetHoveredFavourite() const { return m_hoveredFavourite; }

    CtrlPanel* GetSwatch() const { return m_swatch.Get(); }
    CtrlTextBox* GetRgbaBox() const { return m_rgbaBox.Get(); }
    CtrlTextBox* GetHexBox() const { return m_hexBox.Get(); }
    CtrlSlider* GetSlider(int component) const { return m_sliders.at(static_cast<size_t>(component)).Get(); }
    CtrlValueStepper* GetStepper(int component) const { return m_steppers.at(static_cast<size_t>(component)).Get(); }
    CtrlMatrix* GetSystemGrid() const { return m_systemGrid.Get(); }

    // The base popup, then the children's panel fills the content area (inset 5).
    void ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                   int anchorDimension) override;

    // The panel, then the outline of the favourite cell a drag of the swatch is over.
    void Draw(GraphicsContext& gc) override;

    // The open hand, over the picker and while a drag is over it.
    VMouseCursor* GetCursor() override;
    VMouseCursor* GetDragCursor(ICtrlDragSource* source, VObject* item) override;
    // Only the picker's own swatch drag is taken.
    bool CanAcceptDrag(ICtrlDragSource* source, VObject* item) override;
    bool OnDragOver(ICtrlDragSource* source, VObject* items, const TPoint<int>& point, int modifiers) override;
    bool OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source) override;

    // The swatch drag's source side: the picker itself, with the open hand.
    void DragSucceeded(VObject*) override {}
    void DragFailed(VObject*) override {}
    void ExportStarted(VFoundation::VJob*) override {}
    Ctrl* GetSourceCtrl() override { return this; }
    VMouseCursor* GetDragCursor(VObject* item) override;

    // The two parsers of the text boxes: "r, g, b[, a]" (or a colour name, "0x"/"#RRGGBB") and
    // hexadecimal RRGGBB read like strtoul with base 16 (higher digits ignored, alpha 255).
    static SColour ParseRgbaText(const VFoundation::SString& text);
    static SColour ParseHexText(const VFoundation::SString& text);

private:
    void LoadSkin();
    void BuildSwatch();
    void BuildTextBoxes();
    void BuildSteppersAndSliders();
    void BuildSystemGrid();
    void BuildRecentRow(const TRect<int>& rect);
    void BuildFavouriteRow(const TRect<int>& rect);
    VObjectRef<CtrlMatrix> MakeGrid(const char* name, const TRect<int>& rect, int rows);
    VObjectRef<CtrlButton> MakeCell(CtrlMatrix& grid);
    void LoadRecentColours();

    void PushRecentColour(const SColour& colour);
    void ApplySliders();
    void ApplySteppers();
    // The user's choice: shown, optionally added to the recents, announced.
    void Choose(const SColour& colour, bool addToRecent);

    std::array<SColour, kRecentCount> m_recent;
    int m_recentCount = 0;
    std::vector<VObjectRef<CtrlButton>> m_recentCells;
    std::vector<VObjectRef<CtrlButton>> m_favouriteCells;
    VObjectRef<CtrlLabeller> m_content;
    std::array<VObjectRef<CtrlSlider>, 4> m_sliders;
    std::array<VObjectRef<CtrlValueStepper>, 4> m_steppers;
    VObjectRef<CtrlTextBox> m_rgbaBox;
    VObjectRef<CtrlTextBox> m_hexBox;
    VObjectRef<CtrlPanel> m_swatch;
    VObjectRef<CtrlMatrix> m_systemGrid;
    VObjectRef<CtrlMatrix> m_favouriteGrid;
    SColour m_colour;
    int m_hoveredFavourite = -1;
};

} // namespace VCtrl

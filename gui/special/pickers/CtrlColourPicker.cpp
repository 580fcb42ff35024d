/*
 * Builds a panel that edits one colour through a swatch, text boxes, steppers, sliders and grids
 * of cells, and sends eAction when the user picks one. Edits go through SetColour, which stores
 * the colour and brings the controls into line with it; Choose adds the event. Recent and
 * favourite colours live in the application's preferences as text, one key per cell, and are read
 * while the panel is built. The panel is both source and target of the swatch's drag, which stores
 * the current colour in a favourite. Building has a fixed order, since parts are placed from the
 * rectangles of earlier ones.
 */
#include "gui/special/pickers/CtrlColourPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/system/Preferences.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/controls/text/ValueBoxConvertors.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/FormatShortString.h"
#include "gui/special/sliders/CtrlSlider.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlColourPicker, CtrlAnchorPanel)

namespace {

constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;
constexpr int kAlpha = 3;
constexpr const char* kComponentNames[4] = {"R", "G", "B", "A"};
constexpr int kZarnworksBlueIndex = 33;
constexpr float kHoverOutlineWidth = 3.5f;
constexpr int kGridColumns = 5;

SString PreferenceDomain()
{
    const SString* identifier = VFoundation::ApplicationIdentifier();
    return identifier ? *identifier : SString();
}

SString RecentKey(int index) { return FormatShortString("RecCol%d", index); }
SString FavouriteKey(int index) { return FormatShortString("FavCol%d", index); }

// The stored colour of key, or nothing for a missing or empty key.
bool ReadStoredColour(const SString& key, SColour& colour)
{
    const SString text = VFoundation::GetPreferenceString(PreferenceDomain(), key, SString());
    if (text.IsEmpty())
        return false;
    colour = SColour(text);
    return true;
}

void StoreColour(const SString& key, const SString& value)
{
    VFoundation::SetPreferenceString(PreferenceDomain(), key, value);
}

// CellColour reads kColFill back, so the cell's own style is where a click finds its colour.
void PaintCell(Ctrl& cell, const SColour& colour)
{
    cell.SetStyleColour(CtrlStyle::kColFill, colour);
    cell.SetStyleColour(CtrlStyle::kColAltFill, colour);
}

// A cell beyond the recent colours in use shows no colour of its own.
void ClearCell(Ctrl& cell)
{
    cell.ClearStyleAttribute(CtrlStyle::kColFill);
    cell.ClearStyleAttribute(CtrlStyle::kColAltFill);
}

// The colour a cell shows: its fill from its effective style (the button's default fill for a
// cell that has none of its own).
SColour CellColour(const Ctrl* cell)
{
    const VObjectRef<CtrlStyle>& style = cell->GetEffectiveStyle();
    return style ? style->GetColour(CtrlStyle::kColFill) : SColour();
}

// Alpha counts too, so the same red, green and blue with another alpha is a separate recent
// colour.
bool SameColour(const SColour& a, const SColour& b)
{
    return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue() &&
           a.GetAlpha() == b.GetAlpha();
}

// Where other's top-left corner lies in from's coordinates.
TPoint<int> OffsetBetween(const Ctrl& other, const Ctrl& from)
{
    const TPoint<int> a = other.GetAbsolutePosition();
    const TPoint<int> b = from.GetAbsolutePosition();
    return TPoint<int>(a.x - b.x, a.y - b.y);
}

// Rounds down, so 0.5 gives floor(127.5) = 127, 0.999 gives 254 and only a full 1.0 gives 255.
// Nothing is clamped here; the input has to lie in 0..1.
int ToComponent(float normalised) { return static_cast<int>(std::floor(normalised * 255.0f)); }

} // namespace

CtrlColourPicker::CtrlColourPicker(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlAnchorPanel(std::move(style), ThisClassOr(cls))
{
    LoadSkin();
    // LoadSkin has to run first, because SetColour writes to the swatch, steppers and text boxes
    // without checking that they exist. Passing false keeps the starting colour out of the recent
    // list and the preferences.
    SetColour(*VColour::GetStandardColours().at(kZarnworksBlueIndex), false);
    SetStyleReal(CtrlStyle::kRealCornerRounding, 5.0f);
}

CtrlColourPicker::~CtrlColourPicker() = default;

// --- Building ---

void CtrlColourPicker::LoadSkin()
{
    m_content = CtrlLabeller::New();
    // The 10 by 10 rectangle is a placeholder; ShowPopup gives the content its real bounds.
    m_content->Setup(0, TRect<int>(0, 0, 10, 10), this, nullptr);
    m_content->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    m_content->SetTransient(true);

    BuildSwatch();
    BuildTextBoxes();
    BuildSteppersAndSliders();
    BuildSystemGrid();
    // The rows hang below the system grid, so it must be built by now. The grid runs from y 15 to
    // 115, which puts the recent row at 135 and, after its height of 20 and a gap of 20, the
    // favourites at 175.
    const TRect<int>& system = m_systemGrid->GetRect();
    const TRect<int> recent(system.x, system.Bottom() + 20, system.w, 20);
    BuildRecentRow(recent);
    BuildFavouriteRow(TRect<int>(recent.x, recent.Bottom() + 20, recent.w, 20));
}

void CtrlColourPicker::BuildSwatch()
{
    m_swatch = CtrlPanel::New();
    m_swatch->Setup(0, TRect<int>(15, 15, 185, 85), m_content.Get(), nullptr);
    m_swatch->SetTransient(true);
    m_swatch->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    m_swatch->SetStyleColour(CtrlStyle::kColBorder, VColour::StandardControlBorder());
    // A press arms the drag; the window starts it once the pointer has moved far enough.
    m_swatch->SetEventHandler(CtrlEvent::eMouseLButtonDown,
                              [this](const CtrlEvent&) { m_swatch->BeginDrag(this, this); });
}

void CtrlColourPicker::BuildTextBoxes()
{
    const TRect<int>& swatch = m_swatch->GetRect();
    m_rgbaBox = CtrlTextBox::New();
    m_rgbaBox->Setup(0, TRect<int>(100, swatch.Bottom() + 5, 100, 20), m_content.Get(), nullptr);
    m_rgbaBox->SetTransient(true);
    m_rgbaBox->SetDisplayName("RGBA");
    // Choose writes the parsed colour back into both boxes, so the typed text is replaced by its
    // normal form.
    m_rgbaBox->SetEventHandler(CtrlEvent::eAction,
                               [this](const CtrlEvent&) { Choose(ParseRgbaText(m_rgbaBox->GetText()), true); });

    const TRect<int>& rgba = m_rgbaBox->GetRect();
    m_hexBox = CtrlTextBox::New();
    m_hexBox->Setup(0, TRect<int>(rgba.x, rgba.Bottom() + 20, rgba.w, rgba.h), m_content.Get(), nullptr);
    m_hexBox->SetTransient(true);
    m_hexBox->SetDisplayName("Hex");
    m_hexBox->SetEventHandler(CtrlEvent::eAction,
                              [this](const CtrlEvent&) { Choose(ParseHexText(m_hexBox->GetText()), true); });
}

void CtrlColourPicker::BuildSteppersAndSliders()
{
    const TRect<int>& hex = m_hexBox->GetRect();
    VObjectRef<CtrlLabeller> group = CtrlLabeller::New();
    // The height holds four rows and the three gaps of 5 between them: 20 * 4 + 15 = 95.
    group->Setup(0, TRect<int>(hex.x, hex.Bottom() + 20, hex.w, hex.h * 4 + 15), m_content.Get(), nullptr);
    group->SetTransient(true);
    group->SetTextPosition(2); // captions on the left
    group->SetStyleBool(CtrlStyle::kOptDrawBorder, false);

    int y = 0;
    for (int i = 0; i < 4; ++i) {
        VObjectRef<CtrlValueStepper> stepper = CtrlValueStepper::New();
        stepper->Setup(0, TRect<int>(20, y, hex.w - 20, hex.h), group.Get(), nullptr);
        stepper->SetTransient(true);
        stepper->SetDisplayName(kComponentNames[i]);
        stepper->SetRange(0.0f, 255.0f, 1.0f);
        stepper->SetValue(0);
        stepper->SetConvertor(&CtrlValueBoxIntConvertor::Shared());
        stepper->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ApplySteppers(); });
        m_steppers[static_cast<size_t>(i)] = stepper;
        y += hex.h + 5;
    }

    const int top = m_rgbaBox->GetY();
    // The sliders start level with the RGBA box and end 20 above the bottom of the stepper group:
    // 280 - 105 - 20 = 155. At 15 wide and 20 apart, the last one ends at x 90, clear of the boxes
    // at 100.
    const int height = group->GetBottom() - top - 20;
    for (int i = 0; i < 4; ++i) {
        VObjectRef<CtrlSlider> slider = CtrlSlider::Create();
        // Without a slider the entry stays null, which is why SetColour and ApplySliders test each
        // slider. The steppers have no such test and must all exist.
        if (!slider)
            continue;
        slider->Setup(0, TRect<int>(15 + 20 * i, top, 15, height), m_content.Get(), nullptr);
        slider->SetTransient(true);
        slider->SetDisplayName(kComponentNames[i]);
        slider->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
            // ApplySliders only stores the colour, unlike ApplySteppers, which goes through
            // Choose, so the event has to be raised here.
            ApplySliders();
            RaiseEvent(CtrlEvent::eAction);
        });
        // The drag's steps are not remembered; where it ends is, and announced once more.
        slider->SetEventHandler(CtrlEvent::eMouseLButtonUp, [this](const CtrlEvent&) {
            ApplySliders();
            AddRecentColour(m_colour);
            RaiseEvent(CtrlEvent::eAction);
        });
        m_sliders[static_cast<size_t>(i)] = slider;
    }
}

// The grid comes back with its child positions locked. Each caller adds its cells and then unlocks
// it, so a new caller must do the same.
VObjectRef<CtrlMatrix> CtrlColourPicker::MakeGrid(const char* name, const TRect<int>& rect, int rows)
{
    VObjectRef<CtrlMatrix> grid(new CtrlMatrix());
    grid->Setup(0, rect, m_content.Get(), nullptr);
    grid->SetTransient(true);
    grid->SetDisplayName(name);
    grid->SetLayout(2, 0, 0, 0, 0, true);
    grid->SetNumberOfCols(kGridColumns);
    grid->SetNumberOfRows(rows);
    grid->SetChildPositionsLocked(true);
    return grid;
}

VObjectRef<CtrlButton> CtrlColourPicker::MakeCell(CtrlMatrix& grid)
{
    VObjectRef<CtrlButton> cell = CtrlButton::New();
    cell->Setup(0, TRect<int>(0, 0, 10, 10), &grid, nullptr);
    cell->SetMomentary(true);
    cell->SetTransient(true);
    cell->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    return cell;
}

void CtrlColourPicker::BuildSystemGrid()
{
    const TRect<int>& swatch = m_swatch->GetRect();
    // Ten rows of five columns give 50 places for the standard colours.
    m_systemGrid = MakeGrid("System", TRect<int>(swatch.Right() + 10, swatch.y, 50, 100), 10);
    for (const VObjectRef<VColour>& colour : VColour::GetStandardColours()) {
        VObjectRef<CtrlButton> cell = MakeCell(*m_systemGrid);
        PaintCell(*cell, *colour);
        // The handler is owned by the cell, so it captures a plain pointer; a counted reference to
        // the cell inside its own handler would form a cycle.
        Ctrl* source = cell.Get();
        cell->SetEventHandler(CtrlEvent::eAction,
                              [this, source](const CtrlEvent&) { Choose(CellColour(source), true); });
    }
    m_systemGrid->SetChildPositionsLocked(false);
}

void CtrlColourPicker::BuildRecentRow(const TRect<int>& rect)
{
    VObjectRef<CtrlMatrix> grid = MakeGrid("Recent", rect, 2);
    for (int i = 0; i < kRecentCount; ++i) {
        VObjectRef<CtrlButton> cell = MakeCell(*grid);
        // The colour is read at the click and not captured here, since AddRecentColour repaints
        // these cells while the picker is in use.
        Ctrl* source = cell.Get();
        // A recent colour is chosen where it stands: the order stays.
        cell->SetEventHandler(CtrlEvent::eAction,
                              [this, source](const CtrlEvent&) { Choose(CellColour(source), false); });
        m_recentCells.push_back(cell);
    }
    grid->SetChildPositionsLocked(false);
    // This has to follow the loop, because loading paints into m_recentCells by index.
    LoadRecentColours();
}

void CtrlColourPicker::BuildFavouriteRow(const TRect<int>& rect)
{
    m_favouriteGrid = MakeGrid("Favourites", rect, 2);
    for (int i = 0; i < kFavouriteCount; ++i) {
        VObjectRef<CtrlButton> cell = MakeCell(*m_favouriteGrid);
        SColour stored;
        // A favourite with no stored text keeps the button's default fill, and a click on it
        // chooses that fill.
        if (ReadStoredColour(FavouriteKey(i), stored))
            PaintCell(*cell, stored);
        Ctrl* source = cell.Get();
        cell->SetEventHandler(CtrlEvent::eAction,
                              [this, source](const CtrlEvent&) { Choose(CellColour(source), true); });
        m_favouriteCells.push_back(cell);
    }
    m_favouriteGrid->SetChildPositionsLocked(false);
}

// The cells show the stored keys as they are; the list takes each colour once, at its first
// (most recent) place.
void CtrlColourPicker::LoadRecentColours()
{
    for (int i = 0; i < kRecentCount; ++i) {
        SColour stored;
        if (!ReadStoredColour(RecentKey(i), stored))
            continue;
        PaintCell(*m_recentCells[static_cast<size_t>(i)], stored);
        // The end is worked out afresh on each pass because m_recentCount grows. Stored keys A, B,
        // A leave three painted cells but a list of A, B with a count of 2; the next
        // AddRecentColour repaints the cells from the list. At most one entry is added per key, so
        // the index stays below kRecentCount.
        const auto used = m_recent.begin() + m_recentCount;
        if (std::none_of(m_recent.begin(), used, [&](const SColour& c) { return SameColour(c, stored); }))
            m_recent[static_cast<size_t>(m_recentCount++)] = stored;
    }
}

// --- The colour ---

SColour CtrlColourPicker::ParseRgbaText(const SString& text) { return SColour(text); }

// The text is read as one number and its low 24 bits are split into bytes: "FF8000" gives 255,
// 128, 0. Short text fills from the right, so "F80" gives 0, 15, 128, and text that does not start
// as a hex number reads as 0, which is black. Alpha is set to 255, so an entry in the hex box
// makes the colour opaque.
SColour CtrlColourPicker::ParseHexText(const SString& text)
{
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    return SColour(static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                   static_cast<int>(value & 0xFF), 255);
}

// Raises no event of its own, so code that sets a colour can do so quietly; Choose is the variant
// that announces it.
void CtrlColourPicker::SetColour(const SColour& colour, bool addToRecent)
{
    m_colour.Set(colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha());
    m_swatch->SetStyleColour(CtrlStyle::kColFill, m_colour);
    const int components[4] = {m_colour.GetRed(), m_colour.GetGreen(), m_colour.GetBlue(), m_colour.GetAlpha()};
    for (size_t i = 0; i < 4; ++i) {
        // Sliders work in 0..1 and steppers in 0..255, so a component of 51 goes out as 0.2 to the
        // one and as 51 to the other.
        if (m_sliders[i])
            m_sliders[i]->SetValue(static_cast<float>(components[i]) / 255.0f);
        m_steppers[i]->SetValue(components[i]);
    }
    m_rgbaBox->SetText(VString(m_colour.ToString().c_str()));
    // The hex text leaves alpha out; the RGBA box next to it takes the whole colour's text.
    m_hexBox->SetText(
        VString(FormatShortString("%02X%02X%02X", m_colour.GetRed(), m_colour.GetGreen(), m_colour.GetBlue()).c_str()));
    if (addToRecent)
        AddRecentColour(m_colour);
    Invalidate();
}

void CtrlColourPicker::Choose(const SColour& colour, bool addToRecent)
{
    SetColour(colour, addToRecent);
    RaiseEvent(CtrlEvent::eAction);
}

void CtrlColourPicker::ApplySliders()
{
    // A component whose slider is missing keeps its default here, so a missing alpha slider means
    // opaque.
    int components[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < 4; ++i) {
        if (m_sliders[i])
            components[i] = ToComponent(m_sliders[i]->GetFloatValue());
    }
    SetColour(SColour(components[kRed], components[kGreen], components[kBlue], components[kAlpha]), false);
}

void CtrlColourPicker::ApplySteppers()
{
    // All four steppers are read whichever one changed, so they must already agree with the
    // current colour, which SetColour sees to. Passing false keeps single steps out of the recent
    // list.
    Choose(SColour(m_steppers[kRed]->GetIntValue(), m_steppers[kGreen]->GetIntValue(), m_steppers[kBlue]->GetIntValue(),
                   m_steppers[kAlpha]->GetIntValue()),
           false);
}

// --- Recent colours ---

void CtrlColourPicker::PushRecentColour(const SColour& colour)
{
    // Moves the colour to the front and keeps the others in order. Pushing C onto A, B, C finds it
    // at index 2, shifts A and B up by one and gives C, A, B. A new D first gains a slot at the
    // end and gives D, A, B, C. When the list is full, the last slot is reused and the oldest
    // colour drops out. The argument must not refer to an entry of m_recent, because the shift
    // overwrites entries before it is stored.
    const auto begin = m_recent.begin();
    auto found = std::find_if(begin, begin + m_recentCount, [&](const SColour& c) { return SameColour(c, colour); });
    if (found == begin + m_recentCount) {
        m_recentCount = std::min(m_recentCount + 1, kRecentCount);
        found = begin + (m_recentCount - 1);
    }
    std::move_backward(begin, found, found + 1);
    m_recent[0] = colour;
}

// Every cell and key is rewritten. Entries beyond the count are stored as empty texts, so that
// a restart does not take them for colours the user chose.
void CtrlColourPicker::AddRecentColour(const SColour& colour)
{
    PushRecentColour(colour);
    for (int i = 0; i < kRecentCount; ++i) {
        CtrlButton& cell = *m_recentCells[static_cast<size_t>(i)];
        if (i < m_recentCount) {
            const SColour& entry = m_recent[static_cast<size_t>(i)];
            PaintCell(cell, entry);
            StoreColour(RecentKey(i), entry.ToString());
        } else {
            ClearCell(cell);
            StoreColour(RecentKey(i), SString());
        }
    }
    Invalidate();
}

// --- Popup and drawing ---

void CtrlColourPicker::ShowPopup(const TRect<int>& offsetRect, Ctrl* owner, int anchorPoint, int anchorEdge,
                                 int anchorDimension)
{
    // The base call goes first so that the content rectangle is taken from the panel as it is
    // being shown.
    CtrlAnchorPanel::ShowPopup(offsetRect, owner, anchorPoint, anchorEdge, anchorDimension);
    m_content->SetBounds(GetContentRect(5));
}

int CtrlColourPicker::FindFavouriteAt(const TPoint<int>& point)
{
    if (m_favouriteCells.empty())
        return -1;
    // The first cell's offset stands for the grid's origin: a cell whose rectangle starts at x 20
    // is tested at origin.x + 20. This relies on the first cell lying at 0, 0 in its grid. A point
    // in a gap or outside the cells gives -1.
    const TPoint<int> origin = OffsetBetween(*m_favouriteCells.front(), *this);
    for (size_t i = 0; i < m_favouriteCells.size(); ++i) {
        TRect<int> cell = m_favouriteCells[i]->GetRect();
        cell.x += origin.x;
        cell.y += origin.y;
        if (cell.Contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

void CtrlColourPicker::Draw(GraphicsContext& gc)
{
    CtrlAnchorPanel::Draw(gc);
    // A negative index means that no favourite is under a drag, and it must not reach the cell
    // lookup below.
    if (m_hoveredFavourite < 0)
        return;
    const Ctrl& cell = *m_favouriteCells[static_cast<size_t>(m_hoveredFavourite)];
    const TPoint<int> at = OffsetBetween(cell, *this);
    gc.StrokeRect(TRect<int>(at.x, at.y, cell.GetWidth(), cell.GetHeight()), VColour::Purple(), 0, kHoverOutlineWidth);
}

// --- Dragging the swatch onto a favourite ---

VMouseCursor* CtrlColourPicker::GetCursor() { return GetStandardCursor(kOpenHandCursor); }

VMouseCursor* CtrlColourPicker::GetDragCursor(ICtrlDragSource*, VObject*) { return GetCursor(); }

VMouseCursor* CtrlColourPicker::GetDragCursor(VObject*) { return GetStandardCursor(kOpenHandCursor); }

bool CtrlColourPicker::CanAcceptDrag(ICtrlDragSource* source, VObject*)
{
    // BuildSwatch starts the drag with this picker as its source, so a drag from elsewhere, even
    // from a second picker, is refused.
    return source == static_cast<ICtrlDragSource*>(this);
}

bool CtrlColourPicker::OnDragOver(ICtrlDragSource* source, VObject*, const TPoint<int>& point, int)
{
    if (source != static_cast<ICtrlDragSource*>(this))
        return false;
    // Over anything but a favourite this becomes -1, so the repaint also removes the outline of
    // the cell just left.
    m_hoveredFavourite = FindFavouriteAt(point);
    Invalidate();
    return true;
}

bool CtrlColourPicker::OnDragDrop(const TPoint<int>& point, int, VObject*, ICtrlDragSource* source)
{
    if (source != static_cast<ICtrlDragSource*>(this))
        return false;
    const int index = FindFavouriteAt(point);
    // A drop beside the favourites stores nothing but still counts as handled, and the outline
    // goes away in both cases. The current colour and the recent list stay as they are.
    if (index >= 0) {
        PaintCell(*m_favouriteCells[static_cast<size_t>(index)], m_colour);
        StoreColour(FavouriteKey(index), m_colour.ToString());
    }
    m_hoveredFavourite = -1;
    Invalidate();
    return true;
}

} // namespace VCtrl

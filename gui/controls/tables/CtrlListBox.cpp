/*
 * Shows lines of text in a scroll view and keeps track of one selected display row. A multi-line
 * label holds the text and does the line breaking and hit testing, while the list box itself
 * paints the highlight behind it, which is why the code keeps restoring the label's transparency.
 * Adding a line, resizing the box or loading a skin runs FitLabel, which resizes the label and
 * scrolls back to the selected row. A press on the label comes back through HandleControlEvent,
 * which stores the row and raises the action event.
 */
#include "gui/controls/tables/CtrlListBox.h"

#include <algorithm>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/SkinAttributes.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlListBox, CtrlScrollContainer)

namespace {

constexpr int kSkinLineHeight = 15;
constexpr float kDarkerOutline = 0.4f;

} // namespace

CtrlListBox::CtrlListBox(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlScrollContainer(std::move(style), ThisClassOr(cls))
{
    // The highlight is painted by the list box under its children, so the scroll view must not
    // fill over it. The Ctrl:: qualifier calls the base setter directly, past any override in a
    // derived class.
    GetScrollView()->Ctrl::SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    GetScrollView()->Ctrl::SetStyleBool(CtrlStyle::kOptDrawBorder, false);
    SetShowHBar(false);
    MakeLabel();
}

CtrlListBox::~CtrlListBox()
{
    if (m_label)
        m_label->RemoveListener(this);
}

VObjectRef<CtrlStyle> CtrlListBox::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetEnum(CtrlStyle::kEnumTextHorizontalAlign, 0);
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    return style;
}

void CtrlListBox::MakeLabel()
{
    // Loading a skin calls this again, so the list box first stops listening to the label it is
    // about to drop. The new label starts without lines.
    if (m_label)
        m_label->RemoveListener(this);
    m_label = CtrlMultiLineLabel::Create();
    m_label->SetTransient(true);
    MakeLabelTransparent();
    SetContent(VObjectRef<Ctrl>(m_label.Get()));
    m_label->AddListener(this, CtrlEvent::eMouseLButtonDown);
}

void CtrlListBox::MakeLabelTransparent()
{
    m_label->Ctrl::SetStyleColour(CtrlStyle::kColFill, VColour::Transparent());
    m_label->Ctrl::SetStyleBool(CtrlStyle::kOptDrawBorder, false);
}

// --- Skin form ---

void CtrlListBox::Serialize(SerializationNode* node, int direction)
{
    CtrlScrollContainer::Serialize(node, direction);
    node->SerializeBoolAttribute("optShowsSelection", m_showsSelection, direction, true);
    node->SerializeBoolAttribute("optSupportsSelection", m_supportsSelection, direction, false);
    // The label's settings are written always, without defaults, and read back into a new label.
    bool wrap = true;
    // These locals carry the settings across the replacement of the label: when saving they are
    // filled from the present one, when loading they wait for the new one.
    int lineHeight = kSkinLineHeight;
    int boundary = -1;
    if (VFoundation::IsSaving(direction)) {
        wrap = m_label->GetWrapAtBorder();
        lineHeight = m_label->GetLineHeight();
        boundary = m_label->GetWrapBoundary();
    }
    node->SerializeBoolAttribute("optWrapAtBorder", wrap, direction);
    SerializeAttribute(node, "intLineHeight", lineHeight, direction, kSkinLineHeight, kUnsignedText, kWithoutDefault);
    SerializeAttribute(node, "intWrapBoundry", boundary, direction, -1, kSignedText, kWithoutDefault);
    if (VFoundation::IsSaving(direction))
        return;

    MakeLabel();
    // Line height and wrapping both affect the text's height, so they are set before FitLabel
    // measures it.
    m_label->SetLineHeight(lineHeight);
    m_label->SetWrap(wrap, boundary);
    FitLabel();
    if (node->HasAttribute("LabelStyle")) {
        if (VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(node->GetAttribute("LabelStyle"))) {
            m_label->UseSharedStyle();
            m_label->SetStyle(style);
        }
    }
}

// --- Lines ---

void CtrlListBox::AddLine(const SString& text)
{
    m_label->AddText(text);
    // Refitting also scrolls back to the selected row when there is one, wherever the user had
    // scrolled to.
    FitLabel();
}

void CtrlListBox::Clear()
{
    m_label->Clear();
    m_selectedLine = -1;
}

int CtrlListBox::FindLine(const SString& text) const { return m_label->FindText(text); }

void CtrlListBox::SetSelectedLine(int row)
{
    m_selectedLine = row;
    Invalidate();
}

// The selection is a display row, so it is first mapped to its paragraph: if the first line wraps
// over rows 0 and 1, row 1 still gives the first line's text.
SString CtrlListBox::GetSelectedText() const { return m_label->GetTextAt(m_label->GetParagraphOfRow(m_selectedLine)); }

void CtrlListBox::ScrollToLine(int row)
{
    // With 15-pixel lines, row 10 scrolls to y 150; a negative row means no selection and leaves
    // the view where it is.
    if (row < 0)
        return;
    // In 64 bits: a row's place leaves int from row 512 at the tallest line height a skin gives.
    GetScrollView()->ScrollTo(-1, ClampGeometry(static_cast<int64_t>(row) * m_label->GetLineHeight()));
}

void CtrlListBox::SetShowsSelection(bool shows)
{
    m_showsSelection = shows;
    Invalidate();
}

void CtrlListBox::SetLineHeight(int height) { m_label->SetLineHeight(height); }

void CtrlListBox::SetWrap(bool wrapAtBorder, int boundary) { m_label->SetWrap(wrapAtBorder, boundary); }

void CtrlListBox::FitLabel()
{
    const int width = GetContentArea().w;
    // The width first, so that the height is that of the lines broken at it.
    m_label->SetBounds(m_label->GetX(), 0, width, std::max(m_label->GetHeight(), 1));
    m_label->SetBounds(m_label->GetX(), 0, width, TruncateToGeometry(m_label->GetTextSize().h));
    if (m_selectedLine >= 0)
        ScrollToLine(m_selectedLine);
}

// --- Geometry, drawing and clicks ---

void CtrlListBox::SetBounds(int x, int y, int w, int h)
{
    CtrlScrollContainer::SetBounds(x, y, w, h);
    // m_label is null until the constructor reaches MakeLabel, so a size set before then has
    // nothing to fit.
    if (m_label)
        FitLabel();
}

void CtrlListBox::Draw(GraphicsContext& gc)
{
    DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
    if (m_selectedLine >= 0 && m_showsSelection) {
        ClipRectContext clip(&gc, GetLocalRect());
        const int lineHeight = m_label->GetLineHeight();
        // The label's Y is added so that the highlight moves with the text: row 3 at line height
        // 15 with the label at y -20 starts at 25. The product is taken in 64 bits because a large
        // row index could overflow int.
        const int64_t top = static_cast<int64_t>(m_selectedLine) * lineHeight + m_label->GetY();
        TRect<float> row(0.0f, static_cast<float>(top), static_cast<float>(m_label->GetWidth()),
                         static_cast<float>(lineHeight));
        row.AlignToHalfPixels();
        const SColour fill = GetStyleColour(CtrlStyle::kColAltFill, VColour::StandardControlHighlight());
        gc.FillRect(row, fill);
        gc.StrokeRect(row, fill.Darker(kDarkerOutline), GraphicsContext::kDashSolid, 1.0f);
    }
    DrawChildren(gc);
}

void CtrlListBox::HandleControlEvent(const CtrlEvent& event)
{
    CtrlScrollContainer::HandleControlEvent(event);
    // The container has handled the event by now; past this point only presses on the label count,
    // and only while selection is supported.
    if (event.GetType() != CtrlEvent::eMouseLButtonDown || event.GetSource() != m_label.Get() || !m_supportsSelection)
        return;
    // The row is stored before the event goes out, so a listener that asks for the selected line
    // gets the new one.
    m_selectedLine = m_label->HitTestRow(event.GetPoint()).row;
    Invalidate();
    RaiseEvent(CtrlEvent::eAction);
}

// --- Style settings ---

void CtrlListBox::SetStyle(VObjectRef<CtrlStyle> style)
{
    CtrlScrollContainer::SetStyle(style);
    if (!m_label)
        return;
    m_label->SetStyle(style);
    // Taking a style drops the label's own settings: it stays transparent over the highlight.
    MakeLabelTransparent();
}

void CtrlListBox::UseSharedStyle()
{
    CtrlScrollContainer::UseSharedStyle();
    if (!m_label)
        return;
    m_label->UseSharedStyle();
    MakeLabelTransparent();
}

void CtrlListBox::SetStyleAttributes(VObjectRef<CtrlStyle> from)
{
    CtrlScrollContainer::SetStyleAttributes(from);
    if (m_label) {
        m_label->SetStyleAttributes(from);
        MakeLabelTransparent();
    }
}

// Defines a setter that stores the value in the container and then, once the label exists, in the
// label. SetStyleBool and SetStyleColour are written out below because each holds one attribute
// back.
#define ZP_LISTBOX_FORWARD(Setter, ValueType)                                                                          \
    void CtrlListBox::Setter(unsigned index, ValueType value)                                                          \
    {                                                                                                                  \
        CtrlScrollContainer::Setter(index, value);                                                                     \
        if (m_label)                                                                                                   \
            m_label->Setter(index, value);                                                                             \
    }

ZP_LISTBOX_FORWARD(SetStyleInt, int)
ZP_LISTBOX_FORWARD(SetStyleEnum, int)
ZP_LISTBOX_FORWARD(SetStyleReal, float)
ZP_LISTBOX_FORWARD(SetStyleRect, const TRect<int>&)
ZP_LISTBOX_FORWARD(SetStylePoint, const TPoint<int>&)
ZP_LISTBOX_FORWARD(SetStyleImage, VObjectRef<VImage>)
ZP_LISTBOX_FORWARD(SetStyleFont, VObjectRef<VFont>)
ZP_LISTBOX_FORWARD(SetStyleObject, VObjectRef<VObject>)

#undef ZP_LISTBOX_FORWARD

void CtrlListBox::SetStyleBool(unsigned index, bool value)
{
    CtrlScrollContainer::SetStyleBool(index, value);
    if (m_label && index != CtrlStyle::kOptDrawBorder)
        m_label->SetStyleBool(index, value);
}

void CtrlListBox::SetStyleColour(unsigned index, const SColour& value)
{
    CtrlScrollContainer::SetStyleColour(index, value);
    // A fill passed on would hide the highlight, which is painted before the label.
    if (m_label && index != CtrlStyle::kColFill)
        m_label->SetStyleColour(index, value);
}

void CtrlListBox::ClearStyleAttribute(unsigned index)
{
    CtrlScrollContainer::ClearStyleAttribute(index);
    if (m_label)
        m_label->ClearStyleAttribute(index);
}

void CtrlListBox::ClearStyleAttributes(unsigned first, unsigned end)
{
    CtrlScrollContainer::ClearStyleAttributes(first, end);
    if (m_label)
        m_label->ClearStyleAttributes(first, end);
}

} // namespace VCtrl

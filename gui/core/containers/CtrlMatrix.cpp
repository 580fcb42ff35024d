/*
 * Places the children in a grid of equal cells, working out one cell size from the matrix's own
 * size and then stepping through columns and rows. The setters, SetBounds and a read from a skin
 * all end in LayoutContents, which sets the children's bounds and leaves the matrix's own alone.
 */
#include "gui/core/containers/CtrlMatrix.h"

#include <algorithm>
#include <cstdint>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMatrix, CtrlContainer)

namespace {

// One side of a cell: the inner length shared by count cells and their gaps, at most the
// whole length and at least 0. In 64 bits: a skin's counts and gaps multiply past int.
int64_t CellLength(int64_t whole, int64_t nearMargin, int64_t farMargin, int64_t gap, int64_t count)
{
    // Width 100, margins and gap 2, three columns: (100 - 2 - 2 - 4) / 3 = 30. The count must be
    // above 0, which LayoutContents checks first.
    const int64_t length = (whole - farMargin - nearMargin - (count - 1) * gap) / count;
    // A negative gap can make the share longer than the whole side, hence the upper limit.
    return std::max<int64_t>(0, std::min(length, whole));
}

} // namespace

void CtrlMatrix::SetNumberOfRows(int rows)
{
    m_rows = rows;
    LayoutContents();
}

void CtrlMatrix::SetNumberOfCols(int cols)
{
    m_cols = cols;
    LayoutContents();
}

void CtrlMatrix::SetBounds(int x, int y, int w, int h)
{
    CtrlContainer::SetBounds(x, y, w, h);
    LayoutContents();
}

void CtrlMatrix::LayoutContents()
{
    if (!CanLayOut() || m_rows <= 0 || m_cols <= 0)
        return;
    const int64_t gap = GetIntraSpacing();
    const int64_t left = GetLeftSpacing();
    const int64_t w = CellLength(GetWidth(), left, GetRightSpacing(), gap, m_cols);
    const int64_t h = CellLength(GetHeight(), GetTopSpacing(), GetBottomSpacing(), gap, m_rows);
    int64_t x = left;
    const bool fromTop = IsLayoutFromTop();
    // From the bottom, the first row's cells end at the bottom margin and each later row goes one
    // step up.
    int64_t y = fromTop ? int64_t(GetTopSpacing()) : int64_t(GetHeight()) - GetBottomSpacing() - h;
    const int64_t rowStep = fromTop ? h + gap : -(h + gap);
    int column = 0;
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(BoundedRect(x, y, w, h));
        // With cells 30 wide and gap 2, three columns start at 2, 34 and 66; the fourth child
        // returns to 2 in the next row.
        if (++column == m_cols) {
            column = 0;
            x = left;
            y += rowStep;
        } else {
            x += w + gap;
        }
    });
    Invalidate();
}

void CtrlMatrix::Serialize(SerializationNode* node, int direction)
{
    CtrlContainer::Serialize(node, direction);
    SerializeAttribute(node, "intNumberOfRows", m_rows, direction, 1, kUnsignedText);
    SerializeAttribute(node, "intNumberOfCols", m_cols, direction, 1, kUnsignedText);
    // The container's part has already laid out, but with the old row and column counts.
    if (!VFoundation::IsSaving(direction))
        LayoutContents();
}

} // namespace VCtrl

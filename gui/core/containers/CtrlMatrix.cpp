#include "gui/core/containers/CtrlMatrix.h"

#include <algorithm>

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/SkinAttributes.h"

namespace VCtrl {

using VFoundation::SerializationNode;

V_IMPLEMENT_CREATABLE_CLASS(CtrlMatrix, CtrlContainer)

namespace {

// One side of a cell: the inner length shared by count cells and their gaps, at most the
// whole length and at least 0.
int CellLength(int whole, int nearMargin, int farMargin, int gap, int count)
{
    const int length = (whole - farMargin - nearMargin - (count - 1) * gap) / count;
    return std::max(0, std::min(length, whole));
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
    const int gap = GetIntraSpacing();
    const int left = GetLeftSpacing();
    TRect<int> cell(left, GetTopSpacing(), CellLength(GetWidth(), left, GetRightSpacing(), gap, m_cols),
                    CellLength(GetHeight(), GetTopSpacing(), GetBottomSpacing(), gap, m_rows));
    const bool fromTop = IsLayoutFromTop();
    if (!fromTop)
        cell.y = GetHeight() - GetBottomSpacing() - cell.h;
    const int rowStep = fromTop ? cell.h + gap : -(cell.h + gap);
    int column = 0;
    ForEachChildInOrder([&](Ctrl& child) {
        child.SetBounds(cell);
        if (++column == m_cols) {
            column = 0;
            cell.x = left;
            cell.y += rowStep;
        } else {
            cell.x += cell.w + gap;
        }
    });
    Invalidate();
}

void CtrlMatrix::Serialize(SerializationNode* node, int direction)
{
    CtrlContainer::Serialize(node, direction);
    SerializeAttribute(node, "intNumberOfRows", m_rows, direction, 1, kUnsignedText);
    SerializeAttribute(node, "intNumberOfCols", m_cols, direction, 1, kUnsignedText);
    if (!VFoundation::IsSaving(direction))
        LayoutContents();
}

} // namespace VCtrl

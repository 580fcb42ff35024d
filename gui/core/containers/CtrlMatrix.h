#pragma once

#include <utility>

#include "gui/core/containers/CtrlContainer.h"

namespace VCtrl {

// Divides its inner area into a grid of equal cells and fills them row by row (the stacking axis
// plays no part); children beyond rows × columns continue in further rows past the grid. It keeps
// its own size and lays out again whenever it is moved or resized.
class CtrlMatrix : public CtrlContainer {
    V_DECLARE_CLASS(CtrlMatrix)

    explicit CtrlMatrix(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlContainer(std::move(style), ThisClassOr(cls))
    {}

    void SetNumberOfRows(int rows);
    void SetNumberOfCols(int cols);
    int GetNumberOfRows() const { return m_rows; }
    int GetNumberOfCols() const { return m_cols; }

    using CtrlContainer::SetBounds;
    // The control's operation, then LayoutContents; the other forms end here.
    void SetBounds(int x, int y, int w, int h) override;
    // Nothing without rows or columns. A cell never grows past the matrix and never below 0.
    void LayoutContents() override;
    // The container's part, then "intNumberOfRows" and "intNumberOfCols"; a read lays out again.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

private:
    int m_rows = 1;
    int m_cols = 1;
};

} // namespace VCtrl

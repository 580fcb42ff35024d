/*
 * Plots curves that share one list of x values by mapping each value into the control's pixels.
 * The setters only store and invalidate; the work happens in Draw, which paints the panel, the
 * curves in order and last the cursor line, so the cursor lies on top. DrawCurve scales each
 * point, hands it to a ColumnThinner, and the thinner's callback collects what remains in a stack
 * buffer that goes out as connected polylines.
 */
#include "gui/special/plots/CtrlPlot.h"

#include <algorithm>
#include <cmath>

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/special/ValueControlSupport.h"
#include "gui/special/plots/ColumnThinner.h"
#include "gui/special/plots/CtrlPlotStyle.h"

namespace VCtrl {

using VFoundation::VFloatVector;

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlot, CtrlPanel)

namespace {

// Replaces NaN alone; infinities pass through unchanged.
float NotNaN(float value) { return std::isnan(value) ? 0.0f : value; }

} // namespace

VObjectRef<CtrlStyle> CtrlPlot::MakeDefaultStyle()
{
    // The colour and the inset differ from the style class's own defaults, which are blue and 0.
    VObjectRef<CtrlPlotStyle> style = CtrlPlotStyle::Create();
    style->SetReal(CtrlPlotStyle::kRealLineWidth, 1.0f);
    style->SetColour(CtrlPlotStyle::kColLine, VColour::Red());
    style->SetInt(CtrlPlotStyle::kIntInset, 2);
    style->SetBool(CtrlPlotStyle::kOptShowXCursorPos, false);
    return style;
}

// --- Feeding ---

void CtrlPlot::SetXValues(VObjectRef<VFloatVector> xValues)
{
    // Null is accepted: Draw then paints no curves.
    m_xValues = std::move(xValues);
    Invalidate();
}

void CtrlPlot::SetCurves(VObjectRef<Curves> curves)
{
    m_curves = std::move(curves);
    Invalidate();
}

void CtrlPlot::SetCurveColours(VObjectRef<CurveColours> colours)
{
    m_curveColours = std::move(colours);
    Invalidate();
}

void CtrlPlot::SetXRange(float minimum, float maximum)
{
    // The ends need no order: a minimum above the maximum mirrors the curves, and equal ends draw
    // none.
    m_xMin = minimum;
    m_xMax = maximum;
    Invalidate();
}

void CtrlPlot::SetYRange(float minimum, float maximum)
{
    m_yMin = minimum;
    m_yMax = maximum;
    Invalidate();
}

void CtrlPlot::SetCursorX(double x)
{
    m_cursorX = x;
    Invalidate();
}

// --- Drawing ---

void CtrlPlot::Draw(GraphicsContext& gc)
{
    CtrlPanel::Draw(gc);
    if (m_xValues && m_curves) {
        for (size_t i = 0; i < m_curves->GetCount(); ++i)
            DrawCurve(gc, static_cast<int>(i));
    }
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    // Equal range ends leave here because the position below divides by their difference.
    if (!style || !style->GetBool(CtrlPlotStyle::kOptShowXCursorPos) || m_xMax == m_xMin)
        return;
    const int x = FarPixel(GetWidth() * (m_cursorX - m_xMin) / (static_cast<double>(m_xMax) - m_xMin));
    gc.DrawLine(x, 0, x, GetHeight(), VColour::Blue(), GraphicsContext::kDashSolid, 1.0f);
}

SColour CtrlPlot::CurveColour(int index) const
{
    // A curve's own colour wins, a null entry falls back to the style's line colour, and without a
    // style the curve is black.
    if (m_curveColours) {
        if (const VColour* own = m_curveColours->GetAt(static_cast<size_t>(index)))
            return *own;
    }
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    return style ? style->GetColour(CtrlPlotStyle::kColLine) : SColour(VColour::Black());
}

void CtrlPlot::DrawCurve(GraphicsContext& gc, int index)
{
    if (!m_xValues || !m_curves || index < 0)
        return;
    const VFloatVector* curve = m_curves->GetAt(static_cast<size_t>(index));
    if (!curve)
        return;
    // A range of width 0 maps every point onto one line: there is no curve to show.
    if (m_xMax == m_xMin || m_yMax == m_yMin)
        return;
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const int inset = style ? style->GetInt(CtrlPlotStyle::kIntInset) : 0;
    const float lineWidth = style ? style->GetReal(CtrlPlotStyle::kRealLineWidth) : 1.0f;
    const SColour colour = CurveColour(index);
    const int n = static_cast<int>(m_xValues->GetCount());
    if (n < 2)
        return;

    // The inset is taken off both sides: 104 pixels with inset 2 leave 100, so an x range of 0 to
    // 2 gives a scale of 50 and x = 1 lands on pixel 52.
    const float w = static_cast<float>(GetWidth() - 2 * inset);
    const float h = static_cast<float>(GetHeight() - 2 * inset);
    const float xScale = w / (m_xMax - m_xMin);
    const float yScale = h / (m_yMax - m_yMin);

    // The points go out in pieces of at most kPiecePoints, each starting where the last ended.
    float xs[kPiecePoints];
    float ys[kPiecePoints];
    unsigned count = 0;
    auto drawPiece = [&] {
        gc.DrawPolyline(xs, ys, count, colour, GraphicsContext::kDashSolid, lineWidth);
        // The last point is carried over as the next piece's first, or a gap would show: 300
        // thinned points go out as 256 and then 45.
        xs[0] = xs[count - 1];
        ys[0] = ys[count - 1];
        count = 1;
    };
    // More points than pixel columns show no more than four a column do.
    ColumnThinner thinner(gc.GetScale(), 0.0f, static_cast<float>(GetWidth()), lineWidth, [&](const TPoint<float>& p) {
        xs[count] = p.x;
        ys[count] = p.y;
        if (++count == kPiecePoints)
            drawPiece();
    });
    for (int k = 0; k < n; ++k) {
        const auto point = static_cast<uint32_t>(k);
        // Subtracting from h turns y upwards: with h 100, inset 2 and a range of 0 to 1, the value
        // 0 lands on 102, 0.25 on 77 and 1 on 2.
        thinner.Add(TPoint<float>(NotNaN((m_xValues->GetAt(point) - m_xMin) * xScale + static_cast<float>(inset)),
                                  NotNaN(h - (curve->GetAt(point) - m_yMin) * yScale + static_cast<float>(inset))));
    }
    // Finish must precede the last flush, as the thinner may still hand over points. A count of 1
    // is only a carried point, already drawn.
    thinner.Finish();
    if (count > 1)
        drawPiece();
}

} // namespace VCtrl

#pragma once

#include <utility>

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/values/VFloatVector.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

// Line graphs over the panel background: any number of curves sharing one list of x values, each
// scaled into fixed x and y ranges (y grows upwards) and drawn in its own colour or the style's,
// with an optional vertical cursor line at an x value.
class CtrlPlot : public CtrlPanel {
    V_DECLARE_CLASS(CtrlPlot)

    using Curves = VFoundation::VObjectArrayTmpl<VFoundation::VFloatVector>;
    using CurveColours = VFoundation::VObjectArrayTmpl<VColour>;

    // A curve is drawn in pieces of at most this many points, each passed on the stack.
    static constexpr int kPiecePoints = 256;

    explicit CtrlPlot(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: a red curve one unit wide, inset by 2, no cursor line.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    // The panel, then every curve in order, then the cursor line when the style shows it.
    void Draw(GraphicsContext& gc) override;
    // Curve index; nothing for a missing curve, fewer than two points or an empty range.
    void DrawCurve(GraphicsContext& gc, int index);

    // --- Feeding: each stores and repaints ---
    void SetXValues(VObjectRef<VFoundation::VFloatVector> xValues);
    void SetCurves(VObjectRef<Curves> curves);
    void SetCurveColours(VObjectRef<CurveColours> colours);
    void SetXRange(float minimum, float maximum);
    void SetYRange(float minimum, float maximum);
    void SetCursorX(double x);

    const VObjectRef<VFoundation::VFloatVector>& GetXValues() const { return m_xValues; }
    const VObjectRef<Curves>& GetCurves() const { return m_curves; }

private:
    SColour CurveColour(int index) const;

    VObjectRef<VFoundation::VFloatVector> m_xValues;
    VObjectRef<Curves> m_curves;
    VObjectRef<CurveColours> m_curveColours;
    float m_yMin = 0.0f;
    float m_yMax = 1.0f;
    float m_xMin = 0.0f;
    float m_xMax = 1.0f;
    double m_cursorX = 0.0;
};

} // namespace VCtrl

#pragma once

#include <utility>

#include "gui/core/Ctrl.h"
#include "gui/special/modulation/QuellanBase.h"

namespace VCtrl {

// A vertical slider that edits a value and a modulation range at once, whatever its proportions.
// Its width is split into a track column on the left, holding the round value handle, and a
// modulation band on the right (realModDim of the width), holding the depth-end dot; a bar in
// colDepth joins value and depth end, and a marker shows the modulation position. With
// modulation on, a drag in the column moves value and depth end together (with Alt: the value
// alone) and a drag in the band moves the depth end alone; with it off every drag moves both.
// The wheel goes on to the parent.
//
// Its events carry the parameter id of the drag as their int value: eMouseLButtonDown on a press
// and eAction on every drag step. Layers: 0 the background, 1 the depth bar with its dot, 2 the
// modulation position, 3 the handle; a disabled slider with a drawing-cache UID shows only its
// flat background ("<key>backdis").
class CtrlQuellanSlider : public Ctrl, public QuellanBase {
    V_DECLARE_CLASS(CtrlQuellanSlider)

    // The rectangles of the drawing: the track above the handle's centre, the value part below
    // it, the modulation band, and the handle's ring width.
    struct TrackRects {
        TRect<int> track;
        TRect<int> value;
        TRect<int> band;
        int k8 = 0;
    };

    explicit CtrlQuellanSlider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlQuellanSlider() override;

    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    // The base attributes, the cursors, realModDim, realSliderPortion, realTrackInset,
    // realWheelDelta; the handle is laid out after a load.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    void SetParameterValue(int parameter, float value) override;
    float GetParameterValue(int parameter) override;
    void SetModulationMode(int mode) override;
    void SetModulationPosition(float position) override;
    void ModulationModeChanged() override { Invalidate(); }

    using Ctrl::SetValue;
    void SetValue(float value) override { SetParameterValue(kValueParameter, value); }
    float GetFloatValue() override { return GetParameterValue(kValueParameter); }

    void SetBounds(int x, int y, int w, int h) override;
    using Ctrl::SetBounds;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override { return false; }

    void Draw(GraphicsContext& gc) override;
    void DrawLayer(GraphicsContext& gc, int layer) override;
    CacheEntries GetCacheEntries() override;

    int HitMode(const TPoint<int>& point, int modifiers);
    void LayoutHandle();
    TrackRects GetTrackRects() const;
    const TRect<int>& GetHandleRect() const { return m_handleRect; }
    float GetModDim() const { return m_modDim; }
    float GetSliderPortion() const { return m_sliderPortion; }
    float GetTrackInset() const { return m_trackInset; }
    float GetWheelDelta() const { return m_wheelDelta; }
    void SetModDim(float modDim);

    void DrawBackground(GraphicsContext& gc);
    void DrawDepth(GraphicsContext& gc);
    void DrawModulationPosition(GraphicsContext& gc);
    void DrawHandle(GraphicsContext& gc);

private:
    // The handle's length along the travel.
    float HandleLength() const;

    float m_sliderPortion = 1.0f;
    float m_trackInset = 0.0f;
    float m_modDim = 0.3f;
    float m_wheelDelta = 0.05f;
    TRect<int> m_handleRect;
};

} // namespace VCtrl

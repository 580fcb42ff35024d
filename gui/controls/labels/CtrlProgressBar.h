#pragma once

#include <memory>
#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

class Animation;

// A fraction from 0 to 1 shown as a horizontal bar or, when the control is square, as an arc
// around a circle. In its indeterminate mode it ignores the caller's value and sweeps a segment
// (or a 30-degree arc) across endlessly, 2.5 seconds a sweep, driven by an animation in its
// window root. Layer 0 is the track, layer 1 the bar.
class CtrlProgressBar : public Ctrl {
    V_DECLARE_CLASS(CtrlProgressBar)

    // The bar of a control that is not square, in the control's coordinates before the snapping
    // to half pixels: rect (with a width of 0 or less there is nothing to draw) and the clip.
    struct BarGeometry {
        TRect<float> rect;
        TRect<int> clip;
    };

    explicit CtrlProgressBar(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlProgressBar() override;

    // The bar of a w x h control at value: from the left edge, or (indeterminate) a segment of
    // 0.4 of the width that enters at the left edge at 0 and has left at the right at 1. From 7
    // pixels high the bar sits 2 pixels inside the control.
    static BarGeometry ComputeBar(int w, int h, float value, bool indeterminate);

    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    // Layer 0, then layer 1.
    void Draw(GraphicsContext& gc) override;
    // Layer 0 is the track, any other the bar.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the track under the control's key and the bar under the key
    // followed by "bar_" and the value to three decimals; while indeterminate the bar is drawn
    // live (an empty key), so a sweep does not fill the root with a bitmap per value.
    CacheEntries GetCacheEntries() override;

    // --- Value ---
    using Ctrl::SetValue;
    float GetFloatValue() override { return m_value; }
    // Clamped to 0..1; repaints when it moved by more than 1e-6.
    void SetValue(float value) override;

    // --- The sweep ---
    bool IsIndeterminate() const { return m_indeterminate; }
    // true also starts the sweep (at once in a root, else when the bar arrives in one). false
    // lets a running sweep end at its next turn.
    void SetIndeterminate(bool indeterminate);
    // Starts a sweep of seconds, replacing one that runs; nothing unless indeterminate. Outside
    // a root the start waits for the bar's arrival in one.
    void StartAnimation(float seconds);
    // A sweep is running in the bar's root.
    bool IsSweeping() const { return static_cast<bool>(m_animation); }
    // Stops the sweep at once and leaves the root nothing to step for the bar (a finished
    // state that shows no progress); StartAnimation starts it again.
    void StopAnimation();
    bool IsStartPending() const { return m_startPending; }

    void OnAddedToRoot() override;
    // Stops the sweep: a bar shown again sweeps only when started again.
    void OnRemovingFromRoot() override;

private:
    // The link between the bar and the callbacks of its current animation; a new sweep or the
    // bar's end drops it, which silences every callback of the sweeps before.
    struct SweepLink {
        CtrlProgressBar* bar;
    };

    void DrawTrack(GraphicsContext& gc);
    void DrawBar(GraphicsContext& gc);
    // The circle of a square bar: the local rectangle on half pixels, inset by half the border.
    TRect<float> CircleRect(float borderWidth) const;

    bool m_startPending = false;
    std::shared_ptr<Animation> m_animation;
    std::shared_ptr<SweepLink> m_sweepLink;
    float m_value = 0.5f;
    bool m_indeterminate = false;
};

} // namespace VCtrl

#pragma once

#include <cstdint>
#include <utility>

#include "foundation/threads/VStopWatch.h"
#include "gui/core/Ctrl.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

// A single-channel level meter: a framed strip with a bar for the level, a two-pixel peak marker
// that holds, then falls linearly in dB, and a clip state that colours the marker and lets go by
// itself. Horizontal when wider than high (the bar grows from the left), else vertical (from the
// bottom). Positions along the strip are cubic in the level's fraction of the range, so the
// loud end takes most of the length; the colour gradient behind the bar is linear in dB.
//
// The hold, fall and clip timing runs on the 30 Hz timer with three stop watches: the peak is
// held while the hold watch runs, falls while the fall watch runs (restarted on every tick so
// each tick measures its own step) and rests when neither does.
class CtrlLevelStrip : public Ctrl, public CAutoTimerCallback {
    V_DECLARE_CLASS(CtrlLevelStrip)

    explicit CtrlLevelStrip(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // The class's default style: the level colours, no marks.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    // The base attributes, then the timings and the range; loading recomputes the fall rate.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;
    // Frame, peak marker, bar and, when the style asks for them, the decibel marks.
    void Draw(GraphicsContext& gc) override;
    // Ends the clip, ends the hold, moves the fall; repaints only when something moved.
    void OnTimer() override;

    // --- Feeding (dB; NaN is taken as the bottom of the range, the infinities as its ends) ---
    // The level; one above the held peak becomes the new peak, one above 0 dB is a clip.
    void SetLevel(float levelDB);
    // A new held peak: the fall stops and the hold starts again.
    void SetPeak(float peakDB);
    // Sets or clears the clip state; setting it starts its hold.
    void SetClipped(bool clipped);

    float GetLevel() const { return m_levelDB; }
    float GetPeak() const { return m_peakDB; }
    bool IsClipped() const { return m_clipped; }
    float GetDecayPerMsec() const { return m_decayPerMsec; }
    bool IsHorizontal() const { return GetWidth() > GetHeight(); }

    // The fraction of the range that levelDB covers, clamped to it; 0 for an empty range.
    float RangeFraction(float levelDB) const;
    // The distance from the bar's start of levelDB on a bar of the length.
    float PositionOf(float levelDB, float length) const;

    uint32_t m_peakHoldMsec = 500;
    uint32_t m_decayInMsec = 300;
    uint32_t m_clipHoldMsec = 2000;
    float m_levelDB = -100.0f;
    float m_peakDB = -48.0f;
    bool m_clipped = false;
    float m_minLevelDB = -48.0f;
    float m_maxLevelDB = 3.0f;
    float m_decayPerMsec = 50.0f / 9.0f;
    VFoundation::VStopWatch m_peakHoldWatch{true};
    VFoundation::VStopWatch m_decayWatch{true};
    VFoundation::VStopWatch m_clipHoldWatch{true};

private:
    bool HasEmptyRange() const;
    void DrawMarks(GraphicsContext& gc, const TRect<float>& frame, const TRect<float>& inner, float length);
};

} // namespace VCtrl

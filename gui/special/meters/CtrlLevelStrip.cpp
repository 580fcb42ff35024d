/*
 * Draws a level as a bar with a peak marker and lets the marker and the clip colour lapse over
 * time. SetLevel takes in a reading and passes it on to SetPeak and SetClipped when it exceeds the
 * held peak or 0 dB; these start the stop watches that OnTimer later reads. Bar, marker and
 * decibel marks all get their place from PositionOf, so they stay in line with one another. The
 * fall rate is derived from the range and the fall time when a skin is loaded, so code that sets
 * those members directly has to update the rate as well.
 */
#include "gui/special/meters/CtrlLevelStrip.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/core/SkinAttributes.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/ValueControlSupport.h"
#include "gui/special/meters/CtrlLevelStripStyle.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VStopWatch;

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStrip, Ctrl)

namespace {

// Tolerance in dB within which the falling peak counts as having met the level.
constexpr float kSameLevel = 1e-6f;
constexpr float kDarkerOutline = 0.4f;
// Where a level counts as a clip.
constexpr float kClipLevelDB = 0.0f;
// The marks, loudest first, and the boxes their numbers sit in.
constexpr int kMarksDB[] = {0, -3, -6, -12, -24, -48};
// Size in pixels of a number's box: its width on a horizontal strip, its height on a vertical one.
constexpr float kMarkBox = 15.0f;

// Cuts off the fraction of a millisecond, so a hold ends only once its full whole-millisecond time
// has passed.
uint32_t ElapsedMsec(const VStopWatch& watch) { return static_cast<uint32_t>(watch.GetElapsedSeconds() * 1000.0); }

} // namespace

CtrlLevelStrip::CtrlLevelStrip(VObjectRef<CtrlStyle> style, VClass* cls)
    : Ctrl(std::move(style), ThisClassOr(cls)),
      CAutoTimerCallback(1)
{}

VObjectRef<CtrlStyle> CtrlLevelStrip::MakeDefaultStyle()
{
    VObjectRef<CtrlLevelStripStyle> style = CtrlLevelStripStyle::Create();
    style->SetInt(CtrlLevelStripStyle::kIntInnerInset, 2);
    style->SetColour(CtrlLevelStripStyle::kColPeak, VColour::Green());
    style->SetColour(CtrlLevelStripStyle::kColClip, VColour::Red());
    style->SetColour(CtrlLevelStripStyle::kColMinDB, VColour::Green());
    style->SetColour(CtrlLevelStripStyle::kColMidDB, VColour::Yellow());
    style->SetColour(CtrlLevelStripStyle::kColMaxDB, VColour::Red());
    // The attribute table's own default is true, so the marks have to be switched off here.
    style->SetBool(CtrlLevelStripStyle::kOptDrawInsetMarkings, false);
    return style;
}

void CtrlLevelStrip::Serialize(SerializationNode* node, int direction)
{
    Ctrl::Serialize(node, direction);
    SerializeAttribute(node, "intPeakHoldMsec", m_peakHoldMsec, direction, 500);
    SerializeAttribute(node, "intDecayInMsec", m_decayInMsec, direction, 300);
    SerializeAttribute(node, "intClipHoldMsec", m_clipHoldMsec, direction, 2000);
    SerializeAttribute(node, "realMaxLevelDB", m_maxLevelDB, direction, 3.0f);
    SerializeAttribute(node, "realMinLevelDB", m_minLevelDB, direction, -48.0f);
    if (VFoundation::IsSaving(direction))
        return;
    // A fall time of 0 means a peak that never falls; a range as wide as the floats allow falls
    // as fast as a float can say.
    const double rate = (static_cast<double>(m_maxLevelDB) - m_minLevelDB) / static_cast<double>(m_decayInMsec);
    // With the load defaults the rate is (3 + 48) / 300 = 0.17 dB per millisecond, so a fall
    // across the whole range takes 300 ms. It has to come after the reads above because it uses
    // the loaded limits and time.
    m_decayPerMsec =
        m_decayInMsec == 0 ? 0.0f : static_cast<float>(std::clamp(rate, -double{FLT_MAX}, double{FLT_MAX}));
}

// --- Feeding ---

void CtrlLevelStrip::SetLevel(float levelDB)
{
    // This has to come before the comparisons below: a NaN would fail both of them and would then
    // be stored as the level.
    levelDB = Finite(levelDB, m_minLevelDB, m_maxLevelDB);
    m_levelDB = levelDB;
    // The comparison is strict, so a steady level equal to the peak does not renew the hold. While
    // the peak is falling, a level that passes it takes over and starts a new hold.
    if (levelDB > m_peakDB)
        SetPeak(levelDB);
    // Exactly 0 dB is not yet a clip.
    if (levelDB > kClipLevelDB)
        SetClipped(true);
    Invalidate();
}

void CtrlLevelStrip::SetPeak(float peakDB)
{
    m_peakDB = Finite(peakDB, m_minLevelDB, m_maxLevelDB);
    // Hold and fall exclude each other. If the fall watch kept running, OnTimer would go on
    // lowering the peak during its hold.
    m_decayWatch.Stop();
    m_peakHoldWatch.Start();
    Invalidate();
}

void CtrlLevelStrip::SetClipped(bool clipped)
{
    m_clipped = clipped;
    // Clearing also stops the watch, so that OnTimer does not later report the end of a clip that
    // is already gone.
    if (clipped)
        m_clipHoldWatch.Start();
    else
        m_clipHoldWatch.Stop();
    Invalidate();
}

// --- Timer ---

void CtrlLevelStrip::OnTimer()
{
    // Remembered because the end of a clip changes the marker's colour without moving the peak,
    // and the early return below would otherwise skip the repaint.
    bool clipEnded = false;
    if (m_clipHoldWatch.IsRunning() && ElapsedMsec(m_clipHoldWatch) >= m_clipHoldMsec) {
        m_clipHoldWatch.Stop();
        m_clipped = false;
        clipEnded = true;
    }
    // The fall starts in the same tick that ends the hold. The code below then measures almost no
    // elapsed time, so the first visible step comes with the next tick.
    if (m_peakHoldWatch.IsRunning() && ElapsedMsec(m_peakHoldWatch) >= m_peakHoldMsec) {
        m_peakHoldWatch.Stop();
        m_decayWatch.Start();
    }
    if (!m_decayWatch.IsRunning()) {
        if (clipEnded)
            Invalidate();
        return;
    }
    const uint32_t elapsed = ElapsedMsec(m_decayWatch);
    // The step follows the time measured, not the number of ticks, so a late tick does not slow
    // the fall. At 0.17 dB per millisecond, 33 ms lower the peak by about 5.6 dB. The level is the
    // floor, which keeps the marker from dropping into the bar.
    m_peakDB = std::max(m_levelDB, m_peakDB - static_cast<float>(elapsed) * m_decayPerMsec);
    m_decayWatch.Stop();
    // The fall ends when the rate is not positive, the peak has reached the bottom of the range or
    // it has met the level.
    const bool stillFalling =
        m_decayPerMsec > 0.0f && m_peakDB > m_minLevelDB && std::fabs(m_peakDB - m_levelDB) > kSameLevel;
    if (stillFalling)
        m_decayWatch.Start();
    Invalidate();
}

// --- Geometry ---

bool CtrlLevelStrip::HasEmptyRange() const { return !(std::fabs(m_maxLevelDB - m_minLevelDB) > 0.0f); }

// The empty range is handled first because it would divide by zero. The limits are ordered for
// std::clamp, which needs the lower one first; the signed division then gives 0 at the minimum and
// 1 at the maximum even when the minimum is the larger number.
float CtrlLevelStrip::RangeFraction(float levelDB) const
{
    if (HasEmptyRange())
        return 0.0f;
    // In double: a range from the lowest float to the highest is wider than a float holds.
    const double clamped =
        std::clamp(levelDB, std::min(m_minLevelDB, m_maxLevelDB), std::max(m_minLevelDB, m_maxLevelDB));
    return static_cast<float>((clamped - m_minLevelDB) / (static_cast<double>(m_maxLevelDB) - m_minLevelDB));
}

float CtrlLevelStrip::PositionOf(float levelDB, float length) const
{
    const float f = RangeFraction(levelDB);
    // On a 100 pixel bar from -48 to 3 dB, 0 dB covers 48/51 = 0.94 of the range and lands at
    // about 83 pixels, -6 dB at about 56 and -24 dB at about 10.
    return f * f * f * length;
}

// --- Drawing ---

void CtrlLevelStrip::Draw(GraphicsContext& gc)
{
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const SColour fill = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    const SColour peakColour = GetStyleColour(CtrlLevelStripStyle::kColPeak, StandardColourValue(&VColour::Green));
    const SColour clipColour = GetStyleColour(CtrlLevelStripStyle::kColClip, StandardColourValue(&VColour::Red));
    const SColour minColour = GetStyleColour(CtrlLevelStripStyle::kColMinDB, StandardColourValue(&VColour::Green));
    const SColour midColour = GetStyleColour(CtrlLevelStripStyle::kColMidDB, StandardColourValue(&VColour::Yellow));
    const SColour maxColour = GetStyleColour(CtrlLevelStripStyle::kColMaxDB, StandardColourValue(&VColour::Orange));
    const float rounding = GetCornerRounding(0.0f);
    const float inset = style ? static_cast<float>(style->GetInt(CtrlLevelStripStyle::kIntInnerInset)) : 0.0f;

    const TRect<float> frame = GetLocalRectF(kPixelAlign);
    gc.FillRoundedRect(frame, fill, rounding);
    gc.StrokeRoundedRect(frame, border, GraphicsContext::kDashSolid, rounding, GetBorderWidth());

    const TRect<float> inner(frame.x + inset, frame.y + inset, frame.w - 2 * inset, frame.h - 2 * inset);
    const bool horizontal = IsHorizontal();
    const float length = horizontal ? inner.w : inner.h;
    const float bottom = inner.y + inner.h;
    const float bar = PositionOf(m_levelDB, length);
    const float peak = PositionOf(m_peakDB, length);

    // The two orientations differ only in these four values, so the painting below is shared. The
    // gradient runs from top, the loud end, to end, the quiet one.
    TRect<float> barRect;
    TRect<float> marker;
    TPoint<float> top;
    TPoint<float> end;
    if (horizontal) {
        barRect = TRect<float>(inner.x, inner.y, bar, inner.h);
        // The marker is centred on the peak and cut to whole pixels, which keeps its two-pixel
        // width sharp.
        marker = TRect<float>(std::trunc(inner.x + peak - 1), std::trunc(inner.y), 2, std::trunc(inner.h));
        top = TPoint<float>(inner.x + inner.w, inner.y + inner.h / 2);
        end = TPoint<float>(inner.x, inner.y + inner.h / 2);
    } else {
        barRect = TRect<float>(inner.x, bottom - bar, inner.w, bar);
        marker = TRect<float>(std::trunc(inner.x), std::trunc(bottom - peak - 1), std::trunc(inner.w), 2);
        top = TPoint<float>(inner.x + inner.w / 2, inner.y);
        end = TPoint<float>(inner.x + inner.w / 2, bottom);
    }

    // A peak at the bottom of the range shows no marker. It is painted before the bar, so the bar
    // covers the inner half of a marker at the same level.
    if (m_peakDB > m_minLevelDB)
        gc.FillRect(marker, m_clipped ? clipColour : peakColour);

    // A bar of no length draws nothing: clipped to an empty rectangle, its outline would still
    // show as a line at the strip's start.
    if (!HasEmptyRange() && bar > 0.0f) {
        const double span = static_cast<double>(m_maxLevelDB) - m_minLevelDB;
        // Turns decibels into a gradient offset counted from the loud end. From -48 to 3 dB, 0 dB
        // gives 3/51 = 0.06, -6 dB 0.18 and -18 dB 0.41. The two stops at p(0) make a hard edge
        // between the clip colour and the loud colour.
        auto p = [&](float d) { return static_cast<float>((m_maxLevelDB - static_cast<double>(d)) / span); };
        const GradientStops stops = {{0.0f, clipColour},     {p(0.0f), clipColour},
                                     {p(0.0f), maxColour},   {p(-6.0f), midColour},
                                     {p(-18.0f), minColour}, {1.0f, minColour.Darker(kDarkerOutline)}};
        // The gradient spans the whole inner area and the clip uncovers only the bar, so a spot on
        // the strip keeps its colour whatever the level.
        ClipRectContext clip(&gc, barRect);
        gc.FillLinearGradient(inner, top, end, stops);
        gc.StrokeRect(barRect, minColour.Darker(kDarkerOutline), GraphicsContext::kDashSolid, 1.0f);
    }

    if (style && style->GetBool(CtrlLevelStripStyle::kOptDrawInsetMarkings))
        DrawMarks(gc, frame, inner, length);
}

void CtrlLevelStrip::DrawMarks(GraphicsContext& gc, const TRect<float>& frame, const TRect<float>& inner, float length)
{
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    const SColour text = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const auto horizontalAlign = static_cast<uint8_t>(GetTextHorizontalAlign(1));
    const auto verticalAlign = static_cast<uint8_t>(GetTextVerticalAlign(1));
    const bool horizontal = IsHorizontal();
    const float bottom = inner.y + inner.h;
    for (const int mark : kMarksDB) {
        // RangeFraction clamps, so a mark outside the range is drawn at the nearer end of the
        // strip instead of being left out.
        const float m = PositionOf(static_cast<float>(mark), length);
        const SString number = SString().Format("%d", mark);
        if (horizontal) {
            const int x = static_cast<int>(inner.x + m);
            gc.DrawLine(x, static_cast<int>(frame.y), x, static_cast<int>(frame.y + frame.h), border,
                        GraphicsContext::kDashSolid, 1.0f);
            // The number stands to the right of its line here, and above it on a vertical strip.
            gc.DrawText(TRect<float>(static_cast<float>(x), frame.y, kMarkBox, frame.h), number, text, font,
                        horizontalAlign, verticalAlign);
        } else {
            const int y = static_cast<int>(bottom - m);
            gc.DrawLine(static_cast<int>(frame.x), y, static_cast<int>(frame.x + frame.w), y, border,
                        GraphicsContext::kDashSolid, 1.0f);
            gc.DrawText(TRect<float>(frame.x, static_cast<float>(y) - kMarkBox, frame.w, kMarkBox), number, text, font,
                        horizontalAlign, verticalAlign);
        }
    }
}

} // namespace VCtrl

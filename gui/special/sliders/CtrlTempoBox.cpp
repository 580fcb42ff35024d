/*
 * Edits a tempo by dragging whole beats on the left half or the fraction on the right, by tapping
 * with the option key, or by typing after a double-click. Taps, typed numbers and fine drags go
 * through SetTempo, which limits the tempo and renews m_position, its place in the range; a coarse
 * drag updates both itself. The press sets the flags for tapping, dragging and the chosen half
 * that later moves rely on. The child text box stays hidden except while editing and answers
 * through HandleControlEvent.
 */
#include "gui/special/sliders/CtrlTempoBox.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/InsetBody.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/NumberText.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/FormatShortString.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlTempoBox, Ctrl)

namespace {

// A pause this long between taps starts a new sequence.
constexpr double kTapPauseSeconds = 5.0;
// Three intervals take four taps.
constexpr size_t kTapsForTempo = 3;
// Beyond this much tapping time the newest interval leaves the average.
constexpr double kTapWindowSeconds = 2.0;
// Less than 1 so that a fine drag stays within its beat. At 1 the top of the drag would reach the
// next beat, and rounding down on the following move would start from there.
constexpr float kFineSpan = 0.99f;
constexpr float kBeatNoise = 1e-3f;
// These two serve only when there is no style. The divisor is the number of pixels that crosses
// the position range from 0 to 1: 200 normally, 2000 with Shift alone.
constexpr float kMacroDivisor = 200.0f;
constexpr float kMicroDivisor = 2000.0f;

// printf into 8 characters at most: the digits of a tempo never need more.
SString FormatTinyString(const char* format, ...) V_PRINTF_FORMAT(1, 2);
SString FormatTinyString(const char* format, ...)
{
    // The ninth byte is for the terminator; vsnprintf cuts longer output off.
    char buffer[9] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return SString(buffer);
}

SString TwoDecimals(float tempo) { return FormatShortString("%0.2f", static_cast<double>(tempo)); }

} // namespace

// --- Tap tempo ---

bool CtrlTempoBox::TapRecord::RegisterTap()
{
    // Read before the watch is restarted below. The first tap finds the watch stopped, so it
    // records no interval and only starts the timing.
    const double elapsed = watch.GetElapsedSeconds();
    if (watch.IsRunning()) {
        if (elapsed < kTapPauseSeconds)
            intervals.push_back(elapsed);
        else
            intervals.clear();
    }
    watch.Stop();
    watch.Start();
    // A false result leaves tappedTempo at its old value, so callers read it only after true. A
    // tap after a long pause ends here too, with an empty list.
    if (intervals.size() < kTapsForTempo)
        return false;
    const double sum = std::accumulate(intervals.begin(), intervals.end(), 0.0);
    const double mean = sum / static_cast<double>(intervals.size());
    // The two factors of 0.25 cancel, which leaves 60 / mean. Taps 0.5 seconds apart give 60000 /
    // 125 = 480, times 0.25 = 120 beats per minute. A mean of 0 gives infinity, which SetTempo
    // turns into the maximum.
    tappedTempo = static_cast<float>((60000.0 / (mean * 1000.0 * 0.25)) * 0.25);
    // Done after the mean is taken, so the newest interval still counts for this tap. At least two
    // intervals remain, and the next timely tap makes three again.
    if (sum > kTapWindowSeconds)
        intervals.pop_back();
    return true;
}

void CtrlTempoBox::TapRecord::Reset()
{
    // A watch left running would make the next tap record the time since before the reset as an
    // interval.
    watch.Stop();
    intervals.clear();
}

// --- Life cycle ---

CtrlTempoBox::CtrlTempoBox(VObjectRef<CtrlStyle> style, VClass* cls) : Ctrl(std::move(style), ThisClassOr(cls))
{
    m_taps.intervals.reserve(16);
    m_tempo = std::clamp(120.0f, m_minimum, m_maximum);
    m_position = (m_tempo - m_minimum) / (m_maximum - m_minimum);
    Invalidate();
    m_editor = CtrlTextBox::Create();
    if (m_editor) {
        m_editor->SetVisible(false);
        m_editor->SetTransient(true);
        m_editor->SetText(TwoDecimals(m_tempo));
    }
}

CtrlTempoBox::~CtrlTempoBox() = default;

VObjectRef<CtrlStyle> CtrlTempoBox::MakeDefaultStyle() { return CtrlStyle::Create(); }

void CtrlTempoBox::SetupEditor()
{
    if (!m_editor)
        return;
    // This box is both parent and listener, which is how the editor's events reach
    // HandleControlEvent.
    m_editor->Setup(0, TRect<int>(0, 0, GetWidth(), GetHeight()), this, this);
}

void CtrlTempoBox::SetBounds(int x, int y, int w, int h)
{
    Ctrl::SetBounds(x, y, w, h);
    // An odd width rounds down: at 81 pixels the coarse half is 40 wide and the fine half 41.
    m_coarseZone = TRect<int>(0, 0, w / 2, h);
    SetupEditor();
    // A resize closes an open editor without taking over its text.
    if (m_editor)
        m_editor->SetVisible(false);
}

// --- Value ---

void CtrlTempoBox::SetTempo(float tempo)
{
    // std::clamp would let NaN through.
    m_tempo = std::clamp(Finite(tempo, m_minimum, m_maximum), m_minimum, m_maximum);
    // A coarse drag starts from this position, so it must follow each tempo set here. In a range
    // of 20 to 220, for example, 120 gives 0.5.
    m_position = (m_tempo - m_minimum) / (m_maximum - m_minimum);
    Invalidate();
}

bool CtrlTempoBox::IsEditing() const { return m_editor && m_editor->IsVisible(); }

// --- Input ---

bool CtrlTempoBox::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    m_tapMode = (modifiers & kKeyFlagOption) != 0;
    m_dragging = true;
    m_lastPoint = point;
    CaptureMouse();
    if (m_tapMode) {
        if (m_taps.RegisterTap()) {
            SetTempo(m_taps.tappedTempo);
            RaiseEventAt(CtrlEvent::eAction, point, modifiers);
        }
    } else {
        // A plain press ends a tap sequence.
        m_taps.Reset();
        // The half is chosen at the press and kept, so a drag across the middle does not switch
        // between beats and fraction.
        m_coarseDrag = m_coarseZone.Contains(point);
    }
    Ctrl::OnMouseLButtonDown(point, modifiers);
    return true;
}

bool CtrlTempoBox::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    m_dragging = false;
    ClearMouseCapture();
    // The release after a double-click comes when the editor is already open; an eAction then
    // would report the old tempo while the user types.
    if (!IsEditing())
        RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Ctrl::OnMouseLButtonUp(point, modifiers);
    return true;
}

bool CtrlTempoBox::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    // In tap mode a slight movement between press and release must not count as a drag.
    if (!m_dragging || m_tapMode) {
        Ctrl::OnMouseMove(point, modifiers);
        return true;
    }
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    const bool shiftAlone = IsShiftAlone(modifiers);
    float divisor = shiftAlone ? kMicroDivisor : kMacroDivisor;
    if (style)
        divisor = style->GetReal(shiftAlone ? CtrlStyle::kRealMicroValueScaler : CtrlStyle::kRealMacroValueScalar);
    // A move without a vertical step changes nothing, also under a style's divisor of 0 (0 / 0).
    const int dy = point.y - m_lastPoint.y;
    const float step = dy != 0 ? static_cast<float>(dy) / divisor : 0.0f;
    m_lastPoint = point;
    if (m_coarseDrag) {
        // Upward movement makes the step negative and raises the position. With a divisor of 200
        // and a range of 20 to 220, 20 pixels up add 0.1, or 20 beats; the fraction is carried
        // over, so 120.25 becomes 140.25.
        m_position = std::clamp(m_position - step, 0.0f, 1.0f);
        // The summed steps carry float noise: a drag of exactly the range must reach its end.
        const float beats = std::floor(m_minimum + m_position * (m_maximum - m_minimum) + kBeatNoise);
        // The drag keeps its own position: taken back from the whole beats, it would lose the
        // part of a beat that each step rounds away, and a slow drag would never reach the end.
        m_tempo = std::clamp((m_tempo - std::floor(m_tempo)) + beats, m_minimum, m_maximum);
        Invalidate();
    } else {
        // Only the part after the whole beat moves: a fine position of 0.5 on beat 120 gives
        // 120.495.
        m_finePosition = std::clamp(m_finePosition - step, 0.0f, 1.0f);
        SetTempo(std::floor(m_tempo) + m_finePosition * kFineSpan);
    }
    RaiseEventAt(CtrlEvent::eAction, point, modifiers);
    Invalidate();
    Ctrl::OnMouseMove(point, modifiers);
    return true;
}

// OnMouseLButtonDown reads the modifiers anew, so a double-click without the option key straight
// after a tap counts as a plain press: it ends the tap sequence and does not open the editor.
bool CtrlTempoBox::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    // Fast taps must not be lost to double-clicks.
    if ((modifiers & kKeyFlagOption) != 0 || m_tapMode)
        OnMouseLButtonDown(point, modifiers);
    else
        OpenEditor();
    Ctrl::OnMouseLButtonDblClick(point, modifiers);
    return true;
}

void CtrlTempoBox::OpenEditor()
{
    m_taps.Reset();
    // The press before the double-click began a drag; ended here, it cannot change the tempo while
    // the user types.
    m_dragging = false;
    if (!m_editor)
        return;
    SetupEditor();
    m_editor->SetVisible(true);
    // Set on each opening, since drags and taps change the tempo without touching the editor's
    // text.
    m_editor->SetText(TwoDecimals(m_tempo));
    m_editor->StartEdit();
}

void CtrlTempoBox::HandleControlEvent(const CtrlEvent& event)
{
    if (!event.GetSource() || !m_editor)
        return;
    // A listener may let go of this box while handling the event raised below, and the code after
    // it still uses the members.
    KeepAlive hold(this);
    if (event.GetType() == CtrlEvent::eAction) {
        // Clamped as a double: a typed number beyond every float must not become one on the way.
        double v = ReadTypedNumber(m_editor->GetText().c_str());
        v = std::max(std::min(v, double{m_maximum}), 0.0);
        v = std::max(std::min(v, double{m_maximum}), double{m_minimum});
        SetTempo(static_cast<float>(v));
        RaiseEventAt(CtrlEvent::eAction, event.GetPoint(), event.GetModifiers());
        m_editor->SetVisible(false);
        Invalidate();
    } else if (event.GetType() == CtrlEvent::eFocusLost) {
        // Losing the focus drops the typed text: the tempo stays and no event is raised.
        m_editor->SetVisible(false);
        Invalidate();
    }
}

// --- Drawing ---

void CtrlTempoBox::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlTempoBox::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBody(gc);
    else
        DrawDigits(gc);
}

void CtrlTempoBox::DrawBody(GraphicsContext& gc) { DrawInsetBody(*this, gc); }

void CtrlTempoBox::DrawDigits(GraphicsContext& gc)
{
    const TRect<float> box = GetLocalRectF(kPixelAlign);
    const SColour colour = GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const VObjectRef<VFont> font = GetStyleFont(CtrlStyle::kFont);
    const auto vertical = static_cast<uint8_t>(GetTextVerticalAlign(1));
    float whole = 0.0f;
    const float fraction = std::modf(m_tempo, &whole);
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    // The point is drawn across the whole box and each group of digits gets its own half, so the
    // point keeps its place when the number of digits changes.
    gc.DrawText(box, ".", colour, font, 1, vertical);
    gc.DrawText(TRect<float>(0.0f, 0.0f, w * 0.5f, h), FormatTinyString("%d", static_cast<int>(whole)), colour, font, 2,
                vertical);
    // The fraction is cut, not rounded: 0.996 shows as 99, where rounding would give 100 and a
    // third digit. The padding shows 120.05 with "05".
    gc.DrawText(TRect<float>(w * 0.5f + 1, 0.0f, w * 0.5f - 1, h),
                FormatTinyString("%02d", static_cast<int>(fraction * 100.0f)), colour, font, 0, vertical);
}

Ctrl::CacheEntries CtrlTempoBox::GetCacheEntries()
{
    // The entries match DrawLayer's order. The body's key leaves out the tempo, so a new tempo
    // changes only the key of the digits.
    const SString key = MakeDrawingCacheKey();
    if (key.IsEmpty())
        return {};
    return {{key, GetLocalRect()}, {key + "_text_" + VFoundation::FormatString("%0.2f", m_tempo), GetLocalRect()}};
}

} // namespace VCtrl

#pragma once

#include <utility>
#include <vector>

#include "foundation/threads/VStopWatch.h"
#include "gui/core/Ctrl.h"
#include "gui/core/ICtrlListener.h"

namespace VCtrl {

class CtrlTextBox;

// A tempo display and editor: the tempo in beats per minute drawn as its whole beats, a fixed
// "." at the centre and two decimals. A vertical drag on the left half moves the whole beats over
// the full range, one on the right half the decimals; presses with Alt held tap the tempo; a
// double-click opens an in-place text box. Every change raises 0x8000000 (without the value:
// listeners read GetTempo).
class CtrlTempoBox : public Ctrl, public ICtrlListener {
    V_DECLARE_CLASS(CtrlTempoBox)

    static constexpr float kMinimumTempo = 20.0f;
    static constexpr float kMaximumTempo = 250.0f;

    // The taps of one tap-tempo sequence: the time since the previous tap and the intervals.
    struct TapRecord {
        float tappedTempo = 120.0f;
        VFoundation::VStopWatch watch;
        std::vector<double> intervals;

        // Counts a tap; true when it yields a tempo (from the fourth tap of a sequence on).
        bool RegisterTap();
        // Ends the sequence.
        void Reset();
    };

    explicit CtrlTempoBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlTempoBox() override;

    // The class's default style: a plain style with nothing set.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
    VObjectRef<CtrlStyle> CreateDefaultStyle() override { return MakeDefaultStyle(); }

    using Ctrl::SetBounds;
    // Also sizes the editor over the box and the coarse zone (the left half).
    void SetBounds(int x, int y, int w, int h) override;
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    void Draw(GraphicsContext& gc) override;
    // 0: the body; any other: the digits.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    // With a drawing-cache UID: the body under the control's key, the digits under the key +
    // "_text_" + the tempo with two decimals.
    CacheEntries GetCacheEntries() override;
    // The editor's commit sets the tempo; its end without a value just hides it.
    void HandleControlEvent(const CtrlEvent& event) override;

    void DrawBody(GraphicsContext& gc);
    void DrawDigits(GraphicsContext& gc);

    float GetTempo() const { return m_tempo; }
    // Clamped to the range (NaN as its minimum); raises nothing.
    void SetTempo(float tempo);
    CtrlTextBox* GetEditor() const { return m_editor.Get(); }
    bool IsEditing() const;
    const TapRecord& GetTapRecord() const { return m_taps; }

private:
    void SetupEditor();
    void OpenEditor();

    float m_tempo = 120.0f;
    VObjectRef<CtrlTextBox> m_editor;
    TRect<int> m_coarseZone;
    TPoint<int> m_lastPoint;
    bool m_dragging = false;
    bool m_coarseDrag = false;
    bool m_tapMode = false;
    float m_position = 0.0f;
    float m_finePosition = 0.0f;
    float m_minimum = kMinimumTempo;
    float m_maximum = kMaximumTempo;
    TapRecord m_taps;
};

} // namespace VCtrl

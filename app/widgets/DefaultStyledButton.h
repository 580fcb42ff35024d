#pragma once

#include <cstdint>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/timer/CAutoTimerCallback.h"

// A button whose body pulses with the style's "colAltFill": every tick of the 30 Hz timer the
// highlight's alpha moves 5 between 50 and 180 (1.8 s a period), standing still while the button
// or an ancestor is hidden. Otherwise a plain CtrlButton.
class DefaultStyledButton : public VCtrl::CtrlButton, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(DefaultStyledButton)

    static constexpr int32_t kPulseStart = 200;
    static constexpr int32_t kPulseLow = 50;
    static constexpr int32_t kPulseHigh = 180;
    static constexpr int32_t kPulseStep = 5;

    explicit DefaultStyledButton(VFoundation::VObjectRef<VCtrl::CtrlStyle> style = nullptr,
                                 VFoundation::VClass* cls = nullptr);
    ~DefaultStyledButton() override;

    // The body, the highlight at the pulse's alpha over it, then the caption.
    void Draw(VCtrl::GraphicsContext& gc) override;
    // Drawn whole every time: the highlight changes on every tick.
    CacheEntries GetCacheEntries() override { return {}; }
    // One step of the pulse and a repaint; nothing while hidden.
    void OnTimer() override;

    int32_t GetPulse() const { return m_pulse; }
    bool IsFalling() const { return m_falling; }

private:
    int32_t m_pulse = kPulseStart;
    bool m_falling = false;
};

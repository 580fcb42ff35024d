#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A push or toggle button.
// Stands in for the standard button until it is built: its class record, construction and the
// state operations that the framework core relies on.
class CtrlButton : public Ctrl {
    V_DECLARE_CLASS(CtrlButton)

    explicit CtrlButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}

    using Ctrl::SetValue;
    // Stores the on state when it changes, then repaints; raises no event.
    void SetValue(bool on) override;
    bool GetBoolValue() override { return m_on; }
    // Momentary: on only while pressed; otherwise each click toggles.
    void SetMomentary(bool momentary) { m_momentary = momentary; }
    bool IsMomentary() const { return m_momentary; }
    const VString& GetText() const { return m_text; }
    // Sets the text when it differs, dropping the drawing cache first.
    void SetText(const char* text);

private:
    bool m_on = false;
    bool m_momentary = false;
    VString m_text;
};

} // namespace VCtrl

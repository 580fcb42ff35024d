#pragma once

#include <utility>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/text/CtrlValueBox.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A value box with two small arrow buttons beside it that step the value up and down. The box
// takes the left four fifths, the buttons split the rest into an upper and a lower half. Raises
// eAction whenever the box does, and once more after a button's step.
class CtrlValueStepper : public CtrlPanel {
    V_DECLARE_CLASS(CtrlValueStepper)

    explicit CtrlValueStepper(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlValueStepper() override;

    static VObjectRef<CtrlValueStepper> New();

    // The class's default style: a border and a shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    float GetFloatValue() override { return m_valueBox->GetFloatValue(); }
    int GetIntValue() override { return m_valueBox->GetIntValue(); }
    void SetValue(float value) override { m_valueBox->SetValue(value); }
    void SetValue(int value) override { m_valueBox->SetValue(value); }
    using Ctrl::SetValue;
    virtual float GetNormalisedValue() { return m_valueBox->GetNormalisedValue(); }
    virtual void SetText(const VString& text) { m_valueBox->SetText(text); }

    void SetConvertor(ICtrlValueBoxConvertor* convertor) { m_valueBox->SetConvertor(convertor); }
    void SetRange(float min, float max, float step) { m_valueBox->SetRange(min, max, step); }

    CtrlValueBox* GetValueBox() const { return m_valueBox.Get(); }
    CtrlButton* GetUpButton() const { return m_upButton.Get(); }
    CtrlButton* GetDownButton() const { return m_downButton.Get(); }

private:
    VObjectRef<CtrlValueBox> m_valueBox;
    VObjectRef<CtrlButton> m_upButton;
    VObjectRef<CtrlButton> m_downButton;
};

} // namespace VCtrl

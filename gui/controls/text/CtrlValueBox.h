#pragma once

#include <utility>

#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/ValueBoxConvertors.h"

namespace VCtrl {

// A text box that holds a number between a minimum and a maximum, shown as text made by its
// convertor. A double click edits the text (parsed back and clamped on commit); a vertical
// drag changes the number ("realMacroValueScalar" pixels cover the range, "realMicroValueScaler"
// with Shift), and so does the wheel, one step a notch. Raises eAction on every change made
// by the user.
class CtrlValueBox : public CtrlTextBox {
    V_DECLARE_CLASS(CtrlValueBox)

    explicit CtrlValueBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // A new value box with no style, made directly; Create() makes one through the class registry.
    static VObjectRef<CtrlValueBox> New();

    // The text box's attributes, then "optCanBeDragged", "realMinValue", "realMaxValue" and
    // "realIncDecRange". Loading leaves the shown text to Setup.
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseWheel(const TPoint<int>& point, int modifiers, float delta) override;
    bool Setup(int id, const TRect<int>& rect, Ctrl* parent, ICtrlListener* listener) override;

    float GetFloatValue() override { return m_value; }
    int GetIntValue() override { return RoundHalfAwayFromZero(m_value); }
    // Clamps to the range and shows the convertor's text; raises nothing.
    void SetValue(float value) override;
    void SetValue(int value) override { SetValue(static_cast<float>(value)); }
    using Ctrl::SetValue;
    // Typed text: parsed by the convertor and clamped.
    void SetText(const VString& text) override;
    // Where the value lies in the range, 0 to 1; 0 when the range is empty.
    virtual float GetNormalisedValue() const;

    // The value is not clamped to the new range until it is next set.
    void SetRange(float min, float max, float step);
    // Borrowed: the shared convertors live as long as the process.
    void SetConvertor(ICtrlValueBoxConvertor* convertor);
    ICtrlValueBoxConvertor* GetConvertor() const { return m_convertor; }
    void Increment();
    void Decrement();

    float GetMinValue() const { return m_minValue; }
    float GetMaxValue() const { return m_maxValue; }
    float GetStep() const { return m_incDecRange; }
    bool GetCanBeDragged() const { return m_canBeDragged; }

private:
    void ShowValue();
    void StepBy(float delta);
    float DragRangePixels(int modifiers) const;

    ICtrlValueBoxConvertor* m_convertor = &CtrlValueBoxFloatConvertor::Shared();
    float m_value = 0.0f;
    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    float m_incDecRange = 0.1f;
    TPoint<int> m_lastDragPoint;
    TPoint<int> m_pressPoint;
    bool m_canBeDragged = true;
};

} // namespace VCtrl

#pragma once

#include <utility>

#include "gui/controls/tables/CtrlCell.h"
#include "gui/core/ICtrlListener.h"

namespace VCtrl {

// A cell that hosts one control filling it (a small panel of buttons in a table row, say) and
// turns that control's action event into an action event of its own, so a row's owner listens
// to its cells alone. Every other event of the hosted control stays with it. The boolean and
// float values read and write the hosted control's; the integer ones are the cell's own.
class CtrlCellHost : public CtrlCell, public ICtrlListener {
    V_DECLARE_CLASS(CtrlCellHost)

    explicit CtrlCellHost(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlCellHost() override;

    // A new host with no style, made without the class registry.
    static VObjectRef<CtrlCellHost> New();

    // Hosts control (never null) with every edge following the cell's.
    void SetControl(Ctrl* control);
    // Hosts control in place of the one hosted before (which leaves the cell), at the cell's
    // full size, with the given anchors (Top, Left, Bottom, Right) and the host listening to it.
    void SetControl(Ctrl* control, const Anchors& anchors);
    const VObjectRef<Ctrl>& GetControl() const { return m_control; }
    // The hosted control's text when it is a text box; empty otherwise.
    VFoundation::SString GetControlText() const;

    // The hosted control only.
    void Draw(GraphicsContext& gc) override;
    void HandleControlEvent(const CtrlEvent& event) override;

    using CtrlCell::SetValue;
    bool GetBoolValue() override;
    float GetFloatValue() override;
    void SetValue(float value) override;
    void SetValue(bool value) override;

private:
    VObjectRef<Ctrl> m_control;
};

} // namespace VCtrl

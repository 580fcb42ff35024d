#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

class CtrlButtonGroup;
class CtrlQLZRuntimeObjectPanel;
class CtrlTabPanel;

// The tabbed developer frame over the runtime class registry; its one page, "Objects", is the
// live class table (CtrlQLZRuntimeObjectPanel).
class CtrlQLZRuntimePanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlQLZRuntimePanel)

    explicit CtrlQLZRuntimePanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlQLZRuntimePanel() override;

    CtrlTabPanel* GetTabPanel() const { return m_tabPanel.Get(); }
    CtrlButtonGroup* GetTabButtons() const { return m_tabButtons.Get(); }
    CtrlQLZRuntimeObjectPanel* GetObjectPanel() const;

private:
    VObjectRef<CtrlTabPanel> m_tabPanel;
    VObjectRef<CtrlButtonGroup> m_tabButtons;
};

} // namespace VCtrl

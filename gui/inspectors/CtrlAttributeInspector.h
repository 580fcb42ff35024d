#pragma once

#include <utility>

#include "foundation/core/VObjectArrayTmpl.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VFoundation {
class SerializationNode;
}

namespace VCtrl {

class CtrlTableColumn;
class CtrlTableView;

// The developer panel that lists the skin attributes of one control, or of several controls of
// one class, as a skin file would hold them (attribute name, value; names in byte order) and
// writes an edited value back into every selected control by loading it from its saved node.
// Editors by name: "opt" a check box, "real" and "int" a value stepper, anything else a text box.
// Mixed classes or an empty selection disable the table, which keeps its last rows.
class CtrlAttributeInspector : public CtrlPanel, public ICtrlListener {
    V_DECLARE_CLASS(CtrlAttributeInspector)

    using Controls = VFoundation::VObjectArrayTmpl<Ctrl>;

    explicit CtrlAttributeInspector(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlAttributeInspector() override;

    void SetControls(const Controls& controls);
    void HandleControlEvent(const CtrlEvent& event) override;

    CtrlTableView* GetTable() const { return m_table.Get(); }
    // The value control of row, null when there is none.
    Ctrl* GetValueControl(int row) const;

private:
    enum class eEditor { kCheck, kStepper, kText };
    static eEditor EditorForName(const VFoundation::SString& name);

    void ShowAttributes(Ctrl& control);
    void FitRowCount(int count);
    Ctrl* PrepareEditor(int row, eEditor editor);
    void ShowValue(Ctrl& editor, const VFoundation::SString& name, const VFoundation::SString& value);
    void ShowHeldValue(Ctrl& editor, const VFoundation::SString& name);
    static VFoundation::SString EditedText(const Ctrl& source);

    Controls m_controls;
    VObjectRef<CtrlTableView> m_table;
    VObjectRef<CtrlTableColumn> m_attributeColumn;
    VObjectRef<CtrlTableColumn> m_valueColumn;
};

} // namespace VCtrl

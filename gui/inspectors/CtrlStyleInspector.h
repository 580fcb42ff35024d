#pragma once

#include <functional>
#include <utility>

#include "foundation/core/VObjectArrayTmpl.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

class CtrlButton;
class CtrlStyleEditor;
class CtrlTableView;
class CtrlTextBox;

// The developer panel over the process-wide style registry: a table with one row per named style
// (name, class, parents, file) in registry order, "+" to create a style of any style class, "-"
// to delete the selected styles, the name cell to rename a style (double click, type, Return),
// and the parents cell to edit the parent list in a popup (CtrlParentInspector). The style
// editor beside the table shows the one selected style. Builds its children in code, all
// transient; every change acts on the styles in memory.
class CtrlStyleInspector : public CtrlPanel, public ICtrlListener {
    V_DECLARE_CLASS(CtrlStyleInspector)

    class CtrlParentInspector;
    using StyleArray = VFoundation::VObjectArrayTmpl<CtrlStyle>;
    // The native alert and yes/no question (0 is Yes); replaceable so that a test answers them.
    using AlertFunction = std::function<void(const VFoundation::SString&)>;
    using QuestionFunction = std::function<int(const char*)>;

    static constexpr int kNameWidth = 350;
    static constexpr int kClassWidth = 200;
    static constexpr int kParentsWidth = 350;
    static constexpr int kFileWidth = 350;
    static constexpr int kPopupSize = 250;
    // How many names AddNewStyle tries: the base name, then base "Style-1" to "Style-49".
    static constexpr int kNameCandidates = 50;

    explicit CtrlStyleInspector(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlStyleInspector() override;

    void BuildStyleTable();
    void RefreshStyleTable();
    // Creates, names and registers a new style of styleClass under "ApplicationStyle"; its name
    // cell starts editing. Refused with an alert when every candidate name is taken.
    void AddNewStyle(VClass* styleClass);
    static VObjectRef<StyleArray> GetRegisteredStyles();
    static VFoundation::SString GetParentNames(const CtrlStyle& style);

    void HandleControlEvent(const CtrlEvent& event) override;

    // The button handlers, callable directly.
    void ShowStyleClassMenu();
    void DeleteSelectedStyles();
    void RenameStyle(CtrlTextBox& box);
    void OpenParentEditor(const Ctrl& button);

    void SetAlertFunction(AlertFunction alert) { m_alert = std::move(alert); }
    void SetQuestionFunction(QuestionFunction question) { m_question = std::move(question); }

    CtrlTableView* GetTable() const { return m_table.Get(); }
    CtrlButton* GetAddButton() const { return m_addButton.Get(); }
    CtrlButton* GetRemoveButton() const { return m_removeButton.Get(); }
    CtrlStyleEditor* GetStyleEditor() const { return m_styleEditor.Get(); }
    CtrlParentInspector* GetParentInspector() const { return m_parentInspector.Get(); }

    static constexpr const char* kApplicationStyleName = "ApplicationStyle";
    static constexpr const char* kDeleteRefusal = "You cannot delete the application style. It is required!";
    static constexpr const char* kRenameRefusal = "You cannot rename the application style. It is required!";
    static constexpr const char* kNameTakenAlert = "Another style already has this name.";
    static constexpr const char* kNoFreeNameAlert = "Every name for a new style of this class is taken.";

private:
    void ConstructControls();
    void AddColumns();
    void AddRow(CtrlStyle& style, int row);
    void SelectionChanged();
    // The style named in row's name cell, or null.
    VObjectRef<CtrlStyle> StyleOfRow(int row) const;
    // Selects the one row that shows style.
    void SelectRowOf(const CtrlStyle& style);
    void CloseParentEditor();

    VObjectRef<CtrlTableView> m_table;
    VObjectRef<CtrlButton> m_addButton;
    VObjectRef<CtrlButton> m_removeButton;
    VObjectRef<CtrlStyleEditor> m_styleEditor;
    VObjectRef<CtrlParentInspector> m_parentInspector;
    AlertFunction m_alert;
    QuestionFunction m_question;
};

} // namespace VCtrl

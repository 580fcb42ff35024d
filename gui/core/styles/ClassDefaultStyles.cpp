/*
 * Gives a fixed list of control classes their default styles. Styles come from factories held in
 * one table by class name: a few are built in, and others are added through
 * RegisterClassDefaultStyleFactories. RecordClassDefaultStyles then walks the list, obtains each
 * class, makes or reuses its style and registers the pair. Factories have to be added before that
 * walk, because it reads the table once and passes over rows that have none.
 */
#include "gui/core/styles/ClassDefaultStyles.h"

#include <map>
#include <string>

#include "gui/core/VCtrlLibrary.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/containers/CtrlContainer.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/CtrlSplitterPanel.h"

namespace VCtrl {

namespace {

// One class to be given a default style; its place in kRows decides when it is registered.
struct DefaultStyleRow {
    const char* className;     // null: the CtrlCellNode<VString> record, named at run time
    bool sharesContainerStyle; // the one style object shared by the containers, not a factory's
};

// In the order the style class init records them.
constexpr DefaultStyleRow kRows[] = {
    {"CtrlAnchorPanel", false},
    {"CtrlAutoSizeBox", true},
    {"CtrlAutoStackBox", true},
    {"CtrlButtonGroup", false},
    {nullptr, false}, // CtrlCellNode<VString>
    {"CtrlContainer", true},
    {"CtrlDisclosureButton", false},
    {"CtrlKnob", false},
    {"CtrlLabel", false},
    {"CtrlLabeller", true},
    {"CtrlLayoutBox", false},
    {"CtrlLevelStrip", false},
    {"CtrlListBox", false},
    {"CtrlMatrix", true},
    {"CtrlMultiChannelDBMeter", false},
    {"CtrlMultiLineLabel", false},
    {"CtrlOptionMenu", false},
    {"CtrlOptionMenuItem", false},
    {"CtrlPanel", false},
    {"CtrlPlot", false},
    {"CtrlPopupButton", false},
    {"CtrlPopupButtonStepper", false},
    {"CtrlScrollContainer", false},
    {"CtrlScrollView", false},
    {"CtrlScrollBar", false},
    {"CtrlSearchBox", false},
    {"CtrlSlider", false},
    {"CtrlSplitterPanel", false},
    {"CtrlSplitFader", false},
    {"CtrlTableView", false},
    {"CtrlTableViewPanel", false},
    {"CtrlTempoBox", false},
    {"CtrlTextBox", false},
    {"CtrlQuellanKnob", false},
    {"CtrlQuellanSlider", false},
    {"CtrlValueStepper", false},
};
// Catches a row added or lost by accident; a deliberate change to the list has to change this
// number too.
static_assert(std::size(kRows) == 36);

// The table is built on the first call, so it is ready for whichever function needs it first, even
// during static initialisation. It is returned by reference, so additions are seen by later
// callers.
std::map<std::string, StyleFactory>& FactoryTable()
{
    static std::map<std::string, StyleFactory> table = {
        {"CtrlAnchorPanel", &CtrlAnchorPanel::MakeDefaultStyle},
        {"CtrlButtonGroup", &CtrlButtonGroup::MakeDefaultStyle},
        // A separate object with the containers' settings.
        {"CtrlLayoutBox", &CtrlContainer::MakeDefaultStyle},
        {"CtrlPanel", &CtrlPanel::MakeDefaultStyle},
        {"CtrlSplitterPanel", &CtrlSplitterPanel::MakeDefaultStyle},
    };
    return table;
}

// Null when no getter is known under the name; otherwise calling the getter yields the class.
VClass* ObtainClass(const char* name)
{
    VFoundation::VClassGetter getter = FindClassGetter(name);
    return getter ? getter() : nullptr;
}

} // namespace

void RegisterClassDefaultStyleFactories(std::span<const NamedStyleFactory> factories)
{
    auto& table = FactoryTable();
    for (const NamedStyleFactory& entry : factories) {
        // A later entry replaces an earlier or built-in one of the same name. A null factory is
        // stored as well, which makes the class go without a style from here.
        if (entry.className)
            table[entry.className] = entry.factory;
    }
}

const char* CellNodeOfStringClassName() { return "CtrlCellNode_7VString"; }

void RecordClassDefaultStyles()
{
    // Made once, before the loop, so that the five rows marked as sharing all register this same
    // object.
    const VObjectRef<CtrlStyle> containerStyle = CtrlContainer::MakeDefaultStyle();
    CtrlStyle::GetApplicationStyle();
    CtrlStyle::GetInvisibleStyle();
    const auto& factories = FactoryTable();
    for (const DefaultStyleRow& row : kRows) {
        const char* name = row.className ? row.className : CellNodeOfStringClassName();
        VClass* cls = ObtainClass(name); // registers the class and its bases first
        if (!cls)
            continue;
        VObjectRef<CtrlStyle> style;
        if (row.sharesContainerStyle) {
            style = containerStyle;
        } else {
            auto factory = factories.find(name);
            // A row without a usable factory is no error: its class has been obtained above, but
            // no default style is registered for it here.
            if (factory == factories.end() || !factory->second)
                continue;
            style = factory->second();
        }
        if (style)
            CtrlStyle::RegisterClassDefaultStyle(cls, style, CtrlStyle::kAddApplicationParent);
    }
}

} // namespace VCtrl

/*
 * Starts and stops the control library, counting the starts so that several users can share it.
 * The first start walks a fixed list of class names, finds a getter for each in a table and calls
 * it; the last stop runs the classes' exit hooks in a set order. The table begins with the getters
 * known here, and other modules add theirs through RegisterClassGetters, which has to happen
 * before the first InitializeLibrary for their names to be found. The start count, the started
 * flag and the table are shared by all these functions without a lock.
 */
#include "gui/core/VCtrlLibrary.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "foundation/core/VException.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/containers/CtrlAutoSizeBox.h"
#include "gui/core/containers/CtrlAutoStackBox.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/containers/CtrlLayoutBox.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/core/panels/CtrlCollapsePanel.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/CtrlSplitterPanel.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "gui/core/panels/CtrlWindowSizer.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/renderers/IconButtonRenderer.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/core/renderers/PopupButtonRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/GeometryObjects.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/FontLibrary.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

using VFoundation::VClassGetter;
using VFoundation::VException;

namespace {

// The classes of the start-up, in the order they are requested.
constexpr const char* kStartupClassNames[] = {
    "VColour",
    "VFont",
    "VPoint",
    "VSize",
    "VRect",
    "CtrlStyle",
    "Ctrl",
    "CtrlAnchorPanel",
    "CtrlAttributeInspector",
    "CtrlAutoSizeBox",
    "CtrlAutoStackBox",
    "CtrlButtonGroup",
    "CtrlCell",
    "CtrlCellHost",
    "CtrlCollapsePanel",
    "CtrlColourOptionMenu",
    "CtrlColourPicker",
    "CtrlDisclosureButton",
    "CtrlFocusPanel",
    "CtrlFontPicker",
    "CtrlHistogram",
    "CtrlImageView",
    "CtrlKnob",
    "CtrlLabeller",
    "CtrlLayoutBox",
    "CtrlListBox",
    "CtrlMatrix",
    "CtrlMeter",
    "CtrlMultiChannelDBMeter",
    "CtrlMultiChannelDBMeterStyle",
    "CtrlMultiLineLabel",
    "CtrlOptionMenu",
    "CtrlOptionMenuCheckItem",
    "CtrlOptionMenuDivider",
    "CtrlOptionMenuItem",
    "CtrlOptionMenuSliderItem",
    "CtrlOptionMenuStyle",
    "CtrlPlot",
    "CtrlPlotStyle",
    "CtrlPolyPlot",
    "CtrlPopupButtonStepper",
    "CtrlPopupEditBox",
    "CtrlRoot",
    "CtrlScrollBar",
    "CtrlScrollContainer",
    "CtrlScrollView",
    "CtrlSearchBox",
    "CtrlSplitFader",
    "CtrlSplitterPanel",
    "CtrlStyleEditor",
    "CtrlStyleInspector",
    "CtrlTableColumn",
    "CtrlTableHeader",
    "CtrlTableHeaderCell",
    "CtrlTableView",
    "CtrlTableViewPanel",
    "CtrlTabPanel",
    "CtrlTempoBox",
    "CtrlQuellanKnob",
    "CtrlQuellanSlider",
    "CtrlValueBox",
    "CtrlValueStepper",
    "CtrlQLZRuntimePanel",
    "CtrlWindowSizer",
    "GraphicsRenderer",
    "CachedGraphicsRenderer",
    "GradientPanelStyle",
    "IconButtonRenderer",
    "IconButtonRendererStyle",
    "VWindow",
    "CheckBoxButtonRenderer",
    "CheckBoxButtonRendererStyle",
    "CtrlLevelStrip",
    "CtrlLevelStripStyle",
    "PopupButtonRenderer",
    "CtrlButton",
    "CtrlLabel",
    "CtrlPanel",
    "CtrlPopupButton",
    "CtrlProgressBar",
    "CtrlSlider",
    "CtrlTextBox",
};

// The graphics layer's and the core's own classes of the start-up.
const NamedClassGetter kBuiltInGetters[] = {
    {"VColour", &VColour::GetStaticClass},
    {"VFont", &VFont::GetStaticClass},
    {"VPoint", &VPoint::GetStaticClass},
    {"VSize", &VSize::GetStaticClass},
    {"VRect", &VRect::GetStaticClass},
    {"CtrlStyle", &CtrlStyle::GetStaticClass},
    {"Ctrl", &Ctrl::GetStaticClass},
    {"CtrlAnchorPanel", &CtrlAnchorPanel::GetStaticClass},
    {"CtrlAutoSizeBox", &CtrlAutoSizeBox::GetStaticClass},
    {"CtrlAutoStackBox", &CtrlAutoStackBox::GetStaticClass},
    {"CtrlButtonGroup", &CtrlButtonGroup::GetStaticClass},
    {"CtrlCollapsePanel", &CtrlCollapsePanel::GetStaticClass},
    {"CtrlFocusPanel", &CtrlFocusPanel::GetStaticClass},
    {"CtrlLayoutBox", &CtrlLayoutBox::GetStaticClass},
    {"CtrlMatrix", &CtrlMatrix::GetStaticClass},
    {"CtrlRoot", &CtrlRoot::GetStaticClass},
    {"CtrlSplitterPanel", &CtrlSplitterPanel::GetStaticClass},
    {"CtrlTabPanel", &CtrlTabPanel::GetStaticClass},
    {"CtrlWindowSizer", &CtrlWindowSizer::GetStaticClass},
    {"GraphicsRenderer", &GraphicsRenderer::GetStaticClass},
    {"CachedGraphicsRenderer", &CachedGraphicsRenderer::GetStaticClass},
    {"GradientPanelStyle", &GradientPanelStyle::GetStaticClass},
    {"IconButtonRenderer", &IconButtonRenderer::GetStaticClass},
    {"IconButtonRendererStyle", &IconButtonRendererStyle::GetStaticClass},
    {"CheckBoxButtonRenderer", &CheckBoxButtonRenderer::GetStaticClass},
    {"CheckBoxButtonRendererStyle", &CheckBoxButtonRendererStyle::GetStaticClass},
    {"PopupButtonRenderer", &PopupButtonRenderer::GetStaticClass},
    {"CtrlPanel", &CtrlPanel::GetStaticClass},
};

// Kept apart from g_started because the count rises before the classes are requested, while the
// flag changes only once the start or stop has gone through.
int g_startCount = 0;
bool g_started = false;

std::map<std::string, VClassGetter>& GetterTable()
{
    // Built on first use and filled with the built-in getters before any caller can reach it, so a
    // later registration under the same name replaces the built-in entry. The table outlives a
    // stop, so a restart finds the registered getters again.
    static std::map<std::string, VClassGetter> table = [] {
        std::map<std::string, VClassGetter> builtIn;
        for (const NamedClassGetter& entry : kBuiltInGetters)
            builtIn[entry.name] = entry.getter;
        return builtIn;
    }();
    return table;
}

VClassGetter FindGetter(const char* name)
{
    const auto& table = GetterTable();
    auto entry = table.find(name);
    // Null covers both a name nobody registered and one registered with a null getter;
    // RequestStartupClasses treats them alike.
    return entry != table.end() ? entry->second : nullptr;
}

void RequestStartupClasses()
{
    for (const char* name : kStartupClassNames) {
        VClassGetter getter = FindGetter(name);
        // The getter is tested before it is called, since many listed names, such as CtrlKnob,
        // have no built-in entry. A missing getter or a null class costs one line on stderr and
        // the loop goes on, so a program without some controls still starts.
        if (!getter || !getter())
            std::fprintf(stderr, "%s failed to startup\n", name);
    }
}

void RunExitHook(VClass* cls)
{
    // The null test matters for classes looked up by name, such as the cursor class in
    // RunTermHooks.
    if (cls)
        cls->RunExitHook();
}

// The term hooks, in their order: the renderers', then those of every style and control class
// (Ctrl's own last of all), then the cursors', the fonts' and the colours'.
void RunTermHooks()
{
    RunExitHook(GraphicsRenderer::GetStaticClass());
    // Fetched up front because Ctrl's class is left out of the loop below and gets its hook at the
    // very end.
    VClass* ctrlClass = Ctrl::GetStaticClass();
    VClass* styleClass = CtrlStyle::GetStaticClass();
    // Taken first: a hook may register classes, which reorders the registry.
    std::vector<VClass*> classes;
    for (int i = 0; i < VClass::GetClassCount(); ++i)
        classes.push_back(VClass::GetClassAt(i));
    for (VClass* cls : classes) {
        if (cls && cls != ctrlClass && (cls->IsKindOf(styleClass) || cls->IsKindOf(ctrlClass)))
            cls->RunExitHook();
    }
    // Looked up by name because the cursor type belongs to the window back end and the core
    // includes no definition of it.
    RunExitHook(VClass::FindClass("VMouseCursor"));
    RunExitHook(VFont::GetStaticClass());
    FontLibrary::Release();
    RunExitHook(VColour::GetStaticClass());
    RunExitHook(ctrlClass);
}

} // namespace

void RegisterClassGetters(std::span<const NamedClassGetter> getters)
{
    auto& table = GetterTable();
    for (const NamedClassGetter& entry : getters) {
        // The key is a std::string copy, so the caller's name need not outlive the call. Entries
        // without a name are skipped, as a null pointer cannot become a key.
        if (entry.name)
            table[entry.name] = entry.getter;
    }
}

void InitializeLibrary()
{
    // Counted even when the library already runs, because each start has to be matched by its own
    // UninitializeLibrary.
    ++g_startCount;
    if (g_started)
        return;
    try {
        RequestStartupClasses();
    } catch (const VException&) {
        // A VException passes through unchanged; anything else is turned into one, so callers have
        // a single type to catch. Either way g_started stays false and the next call requests the
        // classes again.
        throw;
    } catch (...) {
        throw VException(0, nullptr, "VCtrl::InitializeLibrary", -1);
    }
    g_started = true;
}

void UninitializeLibrary()
{
    // Tested before the count is touched, so a stop without a start cannot push it below zero.
    if (!g_started)
        return;
    // After two starts the count is 2: the first stop lowers it to 1 and returns, the second
    // reaches 0 and runs the hooks.
    if (--g_startCount > 0)
        return;
    try {
        RunTermHooks();
    } catch (const VException&) {
        throw;
    } catch (...) {
        throw VException(0, nullptr, "UninitializeLibrary", -1);
    }
    g_started = false;
}

// Still false while the startup classes are being requested, and still true while the exit hooks
// run.
bool IsLibraryStarted() { return g_started; }

int GetLibraryStartCount() { return g_startCount; }

// A view of the static array in request order, valid for the whole run and usable before the
// library starts.
std::span<const char* const> GetStartupClassNames() { return kStartupClassNames; }

} // namespace VCtrl

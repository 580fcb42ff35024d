// One framework life per process for the start-up tests. Everything observed goes to standard
// output, one line each; standard error keeps only what the libraries print there. Modes:
//   records    - every layer registered; the requested classes with their parents
//   nesting    - start and stop counts, including a stop without a start
//   missing    - the inspectors left out and one getter that yields no record
//   hooks      - the order of the term hooks, and that each runs once up to registry teardown
//   exceptions - a foreign and an own exception from start-up, a foreign one from shut-down
// The foundation library is shut down at the end, so LeakSanitizer sees a complete life.

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/core/VException.h"
#include "foundation/core/VFoundationLibrary.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

using namespace VCtrl;
using VFoundation::VException;

namespace {

void PrintState() { std::printf("started=%d count=%d\n", IsLibraryStarted() ? 1 : 0, GetLibraryStartCount()); }

void RegisterEveryLayer()
{
    RegisterWindowBackEndClasses();
    RegisterStandardControlClasses();
    RegisterSpecialisedControlClasses();
    RegisterInspectorClasses();
}

// --- records ---

void PrintRecord(const char* name)
{
    VClass* cls = VClass::FindClass(name);
    VClass* parent = cls ? cls->GetParent() : nullptr;
    std::printf("%s %s\n", name, !cls ? "MISSING" : parent ? parent->GetName() : "-");
}

void Records()
{
    RegisterEveryLayer();
    const int before = VClass::GetClassCount();
    InitializeLibrary();
    PrintState();
    for (const char* name : GetStartupClassNames())
        PrintRecord(name);
    // The records no request names: made on the way by the style class init, and the arrays
    // that come with the button's and the option menu's records.
    for (const char* name : {"CtrlContainer", "CtrlCellNode_7VString", "CtrlTableViewPanelStyle", "CtrlQuellanStyle",
                             "VObjectArray_CtrlButton", "VObjectArray_CtrlOptionMenuItem"})
        PrintRecord(name);
    std::printf("records=%d\n", VClass::GetClassCount() - before);
    UninitializeLibrary();
    PrintState();
}

// --- nesting ---

void Nesting()
{
    UninitializeLibrary();
    PrintState();
    RegisterEveryLayer();
    InitializeLibrary();
    InitializeLibrary();
    PrintState();
    UninitializeLibrary();
    PrintState();
    UninitializeLibrary();
    PrintState();
    UninitializeLibrary();
    PrintState();
}

// --- missing ---

VClass* NoRecord() { return nullptr; }

void Missing()
{
    RegisterWindowBackEndClasses();
    RegisterStandardControlClasses();
    RegisterSpecialisedControlClasses();
    const NamedClassGetter broken[] = {{"CtrlTempoBox", &NoRecord}};
    RegisterClassGetters(broken);
    InitializeLibrary();
    PrintState();
    int found = 0;
    for (const char* name : GetStartupClassNames())
        found += VClass::FindClass(name) ? 1 : 0;
    std::printf("found=%d\n", found);
    UninitializeLibrary();
}

// --- hooks ---

std::map<std::string, int> g_hookRuns;

size_t NamedFontCount()
{
    const auto* fonts = NamedObject<VFont>::GetRegistry();
    return fonts ? fonts->size() : 0;
}

void RecordHook(const char* name)
{
    ++g_hookRuns[name];
    std::printf("term %s fonts=%zu colours=%zu\n", name, NamedFontCount(), VColour::GetStandardColours().size());
}

class HookPanel : public CtrlPanel {
    V_DECLARE_CLASS(HookPanel)
    HookPanel() : CtrlPanel(nullptr, GetStaticClass()) {}
    static void Term() { RecordHook("HookPanel"); }
};
void HookPanel::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new HookPanel()); }
V_IMPLEMENT_CLASS(HookPanel, "HookPanel", &CtrlPanel::GetStaticClass, nullptr, &HookPanel::Term)

class HookStyle : public CtrlStyle {
    V_DECLARE_CLASS(HookStyle)
    HookStyle() : CtrlStyle(GetStaticClass()) {}
    static void Term() { RecordHook("HookStyle"); }
};
void HookStyle::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new HookStyle()); }
V_IMPLEMENT_CLASS(HookStyle, "HookStyle", &CtrlStyle::GetStaticClass, nullptr, &HookStyle::Term)

// Neither a control nor a style: the framework's shut-down leaves it to registry teardown.
class HookOther : public VObject {
    V_DECLARE_CLASS(HookOther)
    static void Term() { RecordHook("HookOther"); }
};
void HookOther::CreateInstance(VObjectRef<VObject>& out) { out.Reset(); }
V_IMPLEMENT_CLASS(HookOther, "HookOther", &VObject::GetStaticClass, nullptr, &HookOther::Term)

// Stands in for the window back end's cursor class, which the shut-down finds by name.
class FakeMouseCursor : public VObject {
    V_DECLARE_CLASS(FakeMouseCursor)
    static void Term() { RecordHook("VMouseCursor"); }
};
void FakeMouseCursor::CreateInstance(VObjectRef<VObject>& out) { out.Reset(); }
V_IMPLEMENT_CLASS(FakeMouseCursor, "VMouseCursor", &VObject::GetStaticClass, nullptr, &FakeMouseCursor::Term)

VObjectRef<HookPanel> Hooks()
{
    RegisterEveryLayer();
    HookPanel::GetStaticClass();
    HookStyle::GetStaticClass();
    HookOther::GetStaticClass();
    FakeMouseCursor::GetStaticClass();
    InitializeLibrary();
    VObjectRef<VFont> fixed = VFont::MakeFont("DejaVu Sans Mono", 12);
    fixed->SetName("FixedFont");
    NamedObject<VFont>::Register(fixed, kRegisterReplace);
    // A living instance keeps its class record through registry teardown, which then offers
    // the record's exit hook once more.
    VObjectRef<HookPanel> survivor(new HookPanel());
    UninitializeLibrary();
    std::printf("after shut-down fonts=%zu colours=%zu\n", NamedFontCount(), VColour::GetStandardColours().size());
    return survivor;
}

// --- exceptions ---

VClass* ThrowForeign() { throw std::runtime_error("not ours"); }
VClass* ThrowOwn() { throw VException(7, nullptr, "own", 12); }

void PrintException(const VException& e)
{
    std::printf("VException code=%d message=%s line=%d source='%s'\n", e.GetCode(), e.GetMessage().c_str(), e.GetLine(),
                e.GetSourceClassName().c_str());
}

void TryInitialize()
{
    try {
        InitializeLibrary();
        std::printf("no exception\n");
    } catch (const VException& e) {
        PrintException(e);
    }
    PrintState();
}

void InitializeWithSliderGetter(VFoundation::VClassGetter getter)
{
    const NamedClassGetter entry[] = {{"CtrlSlider", getter}};
    RegisterClassGetters(entry);
    TryInitialize();
}

class ThrowingPanel : public CtrlPanel {
    V_DECLARE_CLASS(ThrowingPanel)
    static void Term() { throw std::runtime_error("term failed"); }
};
void ThrowingPanel::CreateInstance(VObjectRef<VObject>& out) { out.Reset(); }
V_IMPLEMENT_CLASS(ThrowingPanel, "ThrowingPanel", &CtrlPanel::GetStaticClass, nullptr, &ThrowingPanel::Term)

void Exceptions()
{
    RegisterEveryLayer();
    InitializeWithSliderGetter(&ThrowForeign);
    InitializeWithSliderGetter(&ThrowOwn);
    ThrowingPanel::GetStaticClass();
    RegisterSpecialisedControlClasses(); // the real slider again
    TryInitialize();
    for (int i = 0; i < 3; ++i) {
        try {
            UninitializeLibrary();
            std::printf("no exception\n");
        } catch (const VException& e) {
            PrintException(e);
        }
        PrintState();
    }
}

} // namespace

// The fontconfig and Pango caches that LeakSanitizer cannot follow, left out as in the test main
// (tests/support/TestMain.cpp), which this program does not link.
// The table of suppressions used would go to standard error, which the tests compare.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n";
}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    VFoundation::InitializeLibrary(0);
    VObjectRef<HookPanel> survivor;
    if (mode == "records")
        Records();
    else if (mode == "nesting")
        Nesting();
    else if (mode == "missing")
        Missing();
    else if (mode == "hooks")
        survivor = Hooks();
    else if (mode == "exceptions")
        Exceptions();
    else
        return 2;
    std::fflush(stdout);
    VFoundation::UninitializeLibrary(true, false, true);
    survivor.Reset();
    for (const auto& [name, runs] : g_hookRuns)
        std::printf("runs %s=%d\n", name.c_str(), runs);
    return 0;
}

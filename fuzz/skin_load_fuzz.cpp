// Fuzz target: skins from untrusted text. Reads the text as a skin into a page panel of a root
// (styles, colours, fonts and controls of every class the application registers: standard,
// specialised and inspector), lays the page out and draws it into an image. Checks the
// invariants a fault would break: every control hangs under the control whose array holds it,
// every control's rectangle and every style's numbers lie within the geometry bound, and no
// style is its own parent.
// Run it with a time and memory budget (scripts/fuzz passes both), so that inputs that load
// slowly or grow without bound count as failures.

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void StartFramework()
{
    static const bool started = [] {
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
        return true;
    }();
    (void)started;
}

// Geometry from a skin, and what layout makes of it, stays within the bound that keeps the
// framework's sums of positions and sizes inside int (a length laid out may be negative: an
// empty rectangle).
bool WithinGeometryBound(const TRect<int>& rect)
{
    auto within = [](int value) { return value >= -kMaxGeometry && value <= kMaxGeometry; };
    return within(rect.x) && within(rect.y) && within(rect.w) && within(rect.h);
}

// Every child's parent link leads back to the control whose array holds it, and every child's
// rectangle lies within the geometry bound.
void CheckTree(Ctrl& control)
{
    for (int i = 0; i < control.GetChildCount(); ++i) {
        Ctrl* child = control.GetChildAt(i);
        if (!child || child->GetParent() != &control || !WithinGeometryBound(child->GetRect()))
            std::abort();
        CheckTree(*child);
    }
}

// Every int and real the style answers lies within the geometry bound, as a number: drawing adds
// and multiplies them.
bool NumbersWithinGeometryBound(const CtrlStyle& style)
{
    int first = 0;
    int end = 0;
    style.GetAttributeRange(first, end);
    for (unsigned index = 0; index < static_cast<unsigned>(end); ++index) {
        int type = -1;
        if (!style.GetAttributeInfo(index, &type, nullptr))
            continue;
        double value = 0;
        if (type == CtrlStyleAttribute::kInt)
            value = style.GetInt(index);
        else if (type == CtrlStyleAttribute::kReal)
            value = style.GetReal(index);
        if (!(std::fabs(value) <= kMaxGeometry))
            return false;
    }
    return true;
}

// No style is its own parent, a lookup through every registered style's parents ends (loops
// between styles made by redefinitions are allowed: the lookup skips what it has seen), and
// every style's numbers lie within the geometry bound.
void CheckStyles()
{
    const auto* registry = NamedObject<CtrlStyle>::GetRegistry();
    if (!registry)
        return;
    for (const auto& [name, style] : *registry) {
        if (!style)
            continue;
        for (const VObjectRef<CtrlStyle>& parent : style->GetParents()) {
            if (parent.Get() == style.Get())
                std::abort();
        }
        for (unsigned index = 0; index < CtrlStyle::kBaseAttributeCount; ++index)
            style->HasAttribute(index);
        if (!NumbersWithinGeometryBound(*style))
            std::abort();
    }
}

} // namespace

// Pango and fontconfig keep their caches in a form LeakSanitizer cannot follow.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFramework();
    SerializationNode skin("root", "", 1);
    if (!VFoundation::LoadXMLString(SString(std::string(reinterpret_cast<const char*>(data), size)), &skin))
        return 0;
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    page->BuildFromNode(&skin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kSkinDescribesSelf);
    page->SetParent(root);
    page->SetBounds(TRect<int>(0, 0, kWidth, kHeight));
    CheckTree(*root);
    CheckStyles();

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    root->BeginDraw(cr, TSize<int>(kWidth, kHeight), TRect<int>(0, 0, kWidth, kHeight));
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    page->SetParent(nullptr);
    return 0;
}

// Every registered control class read from a skin, laid out and drawn with each number of its
// style and each of its number settings at the limits of the type the number is kept in, and
// with all of its style's numbers there at once. The classes, their renderers, the style class
// each draws with and the attributes come from the registries and tables where they are
// declared, so a class or attribute added later is covered here with no new row. The rest of the
// style asks for the most drawing: every switch on, every image given. Each control is drawn
// enabled at the end of its value and disabled at its start, through the plain renderer, the
// caching one and every other renderer that paints its class. A fault shows as a sanitizer's
// report, a style number or a rectangle outside the geometry bound, or a draw that never ends:
// the CTest timeout of this program.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundation/core/VClass.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        VFoundation::SetApplicationIdentifier("com.zarnworks.pellucor.classlimitstest");
        ZpTest::UseTestFonts();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
        VImage::SetResourceDirectory((ZpTest::SourceDir() / "tests/gui/core/fixtures").string());
    }
    void TearDown() override
    {
        VImage::SetResourceDirectory("");
        UninitializeLibrary();
    }
};

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

constexpr int kSurfaceWidth = 64;
constexpr int kSurfaceHeight = 48;
const char* const kImage = "img/dot.png";

// The limits of int, unsigned and float as a skin writes them. A setting's type does not show in
// its text, so each number setting reads them all.
const char* const kIntLimits[] = {"2147483647", "-2147483648"};
const char* const kRealLimits[] = {"3.4028234663852886e+38", "-3.4028234663852886e+38"};
const char* const kSettingLimits[] = {"2147483647", "-2147483648", "4294967295", "3.4028234663852886e+38",
                                      "-3.4028234663852886e+38"};

VObjectRef<VObject> Create(VClass* cls)
{
    VObjectRef<VObject> made;
    VClass::CreateInstance(made, cls);
    return made;
}

// Each creatable control class a skin can name; a window root is no child of a page.
std::vector<VClass*> ControlClasses()
{
    std::vector<VClass*> classes;
    VClass::GetDerivedClasses(Ctrl::GetStaticClass(), classes);
    std::vector<VClass*> creatable;
    for (VClass* cls : classes) {
        if (!VClass::IsKindOf(cls, CtrlRoot::GetStaticClass()) && Create(cls))
            creatable.push_back(cls);
    }
    return creatable;
}

// How a control is painted: as made, or through one renderer that paints its class. The caching
// renderer is asked for by a drawing-cache id, without which it caches nothing.
struct Painting {
    std::string attribute; // the control element's attribute that picks it; empty: as made
    GraphicsRenderer* renderer = nullptr;
};

std::vector<Painting> PaintingsOf(VClass* control)
{
    std::vector<Painting> paintings{{}};
    std::vector<VClass*> renderers;
    VClass::GetDerivedClasses(GraphicsRenderer::GetStaticClass(), renderers);
    for (VClass* cls : renderers) {
        auto* renderer = dynamic_cast<GraphicsRenderer*>(VClass::GetSharedInstance(cls));
        if (!renderer || renderer == GraphicsRenderer::GetPlainRenderer() || !renderer->CanRender(control))
            continue;
        if (VClass::IsKindOf(cls, CachedGraphicsRenderer::GetStaticClass()))
            paintings.push_back({"drawingCacheUID=\"limits\"", renderer});
        else
            paintings.push_back({std::string("renderer=\"") + cls->GetName() + "\"", renderer});
    }
    return paintings;
}

// The style class the control reads its style by: the one its renderer brings, else the class
// of its default style.
VObjectRef<CtrlStyle> StyleOf(VClass* control, const Painting& painting)
{
    if (painting.renderer) {
        if (VObjectRef<CtrlStyle> brought = painting.renderer->CreateDefaultStyle())
            return brought;
    }
    return VObjectRef<CtrlStyle>::CastFrom(Create(GetClassDefaultStyleInherited(control)->GetClass()));
}

struct StyleNumber {
    unsigned index;
    std::string name;
    int type;
};

// Every int and real of the style's table, base attributes first.
std::vector<StyleNumber> NumbersOf(const CtrlStyle& style)
{
    int first = 0;
    int end = 0;
    style.GetAttributeRange(first, end);
    std::vector<StyleNumber> numbers;
    for (unsigned index = 0; index < static_cast<unsigned>(end); ++index) {
        int type = -1;
        const char* name = style.GetAttributeInfo(index, &type, nullptr);
        if (name && (type == CtrlStyleAttribute::kInt || type == CtrlStyleAttribute::kReal))
            numbers.push_back({index, name, type});
    }
    return numbers;
}

// The style element: every switch on, every image given, then extra.
std::string StyleElement(const CtrlStyle& style, const std::string& name, const std::string& extra)
{
    int first = 0;
    int end = 0;
    style.GetAttributeRange(first, end);
    std::string element = std::string("<") + style.GetClassName() + " name=\"" + name + "\"";
    for (unsigned index = 0; index < static_cast<unsigned>(end); ++index) {
        int type = -1;
        const char* attribute = style.GetAttributeInfo(index, &type, nullptr);
        if (attribute && type == CtrlStyleAttribute::kBool)
            element += std::string(" ") + attribute + "=\"true\"";
        else if (attribute && type == CtrlStyleAttribute::kImage)
            element += std::string(" ") + attribute + "=\"" + kImage + "\"";
    }
    return element + " " + extra + "/>";
}

// The settings a control of the class writes whose value is a number.
std::vector<std::string> NumberSettingsOf(VClass* control)
{
    VObjectRef<Ctrl> made = VObjectRef<Ctrl>::CastFrom(Create(control));
    SerializationNode node("control", "", 1);
    made->Serialize(&node, VFoundation::kSerializeSave);
    std::vector<std::string> settings;
    for (const auto& [name, attribute] : node.GetAttributes()) {
        const char* text = attribute.value.c_str();
        char* end = nullptr;
        std::strtod(text, &end);
        if (*text != '\0' && end != text && *end == '\0')
            settings.push_back(name.c_str());
    }
    return settings;
}

bool WithinBound(double value) { return std::isfinite(value) && std::fabs(value) <= kMaxGeometry; }

// Every rectangle of the tree within the geometry bound.
testing::AssertionResult TreeWithinBound(Ctrl& control)
{
    for (int i = 0; i < control.GetChildCount(); ++i) {
        Ctrl* child = control.GetChildAt(i);
        if (!child)
            continue;
        const TRect<int> r = child->GetRect();
        if (!WithinBound(r.x) || !WithinBound(r.y) || !WithinBound(r.w) || !WithinBound(r.h))
            return testing::AssertionFailure() << child->GetClassName() << " \"" << child->GetName().c_str() << "\" at "
                                               << r.x << ", " << r.y << ", " << r.w << ", " << r.h;
        if (testing::AssertionResult inner = TreeWithinBound(*child); !inner)
            return inner;
    }
    return testing::AssertionSuccess();
}

// Every number the style answers within the geometry bound.
testing::AssertionResult StyleWithinBound(const CtrlStyle& style)
{
    for (const StyleNumber& number : NumbersOf(style)) {
        const double value =
            number.type == CtrlStyleAttribute::kInt ? style.GetInt(number.index) : style.GetReal(number.index);
        if (!WithinBound(value))
            return testing::AssertionFailure() << number.name << " answers " << value;
    }
    return testing::AssertionSuccess();
}

void DrawRoot(CtrlRoot& root)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSurfaceWidth, kSurfaceHeight);
    cairo_t* cr = cairo_create(surface);
    root.BeginDraw(cr, TSize<int>(kSurfaceWidth, kSurfaceHeight), TRect<int>(0, 0, kSurfaceWidth, kSurfaceHeight));
    root.Draw(*root.GetGraphicsContext());
    root.EndDraw();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One skin: the style, then a page holding one control of the class that uses it.
struct LimitSkin {
    VClass* control;
    const CtrlStyle* style;
    const Painting* painting;
    std::string styleAttributes;   // besides the switches and images
    std::string controlAttributes; // besides the name, rectangle, style and painting

    std::string StyleName() const { return std::string("Limits") + style->GetClassName(); }

    std::string Text() const
    {
        return "<root>" + StyleElement(*style, StyleName(), styleAttributes) +
               "<Ctrl name=\"Page\" rect=\"0, 0, 64, 48\"><" + control->GetName() +
               " name=\"limits\" rect=\"4, 4, 56, 40\" style=\"" + StyleName() + "\" " + painting->attribute + " " +
               controlAttributes + "/></Ctrl></root>";
    }
};

// Reads the skin, then gives the style what no skin text gives (reals not a number), lays the
// page out and draws it: enabled at the end of its value, then disabled at its start.
void ReadLayOutAndDraw(const LimitSkin& skin, const std::string& what, const std::vector<StyleNumber>& notANumber = {})
{
    SCOPED_TRACE(what);
    SerializationNode node("root", "", 1);
    ASSERT_TRUE(VFoundation::LoadXMLString(SString(skin.Text()), &node));
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kSurfaceWidth, kSurfaceHeight)));
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    page->BuildFromNode(&node, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kSkinDescribesSelf);
    page->SetParent(root);
    VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(skin.StyleName());
    ASSERT_TRUE(style);
    for (const StyleNumber& real : notANumber)
        style->SetReal(real.index, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(StyleWithinBound(*style));
    page->SetBounds(TRect<int>(0, 0, kSurfaceWidth, kSurfaceHeight));
    EXPECT_TRUE(TreeWithinBound(*root));
    Ctrl* control = page->GetChildAt(0);
    ASSERT_TRUE(control);
    control->SetValue(1.0f);
    DrawRoot(*root);
    control->SetValue(0.0f);
    control->SetEnabled(false);
    DrawRoot(*root);
    page->SetParent(nullptr);
}

// The number at the upper (end 0) or lower (end 1) limit of its type, as a skin attribute.
std::string AtLimit(const StyleNumber& number, size_t end)
{
    const char* limit = number.type == CtrlStyleAttribute::kInt ? kIntLimits[end] : kRealLimits[end];
    return number.name + "=\"" + limit + "\" ";
}

// Each number of the style alone at each limit of its type, then all together (a rounding and
// a shadow meet in one shadow copy), and each real, then all, not a number.
void DrawStyleNumbersAtTheLimits(LimitSkin skin, const std::string& drawn)
{
    const std::vector<StyleNumber> numbers = NumbersOf(*skin.style);
    for (const size_t end : {0u, 1u}) {
        std::string all;
        for (const StyleNumber& number : numbers) {
            skin.styleAttributes = AtLimit(number, end);
            all += skin.styleAttributes;
            ReadLayOutAndDraw(skin, drawn + skin.styleAttributes);
        }
        skin.styleAttributes = all;
        ReadLayOutAndDraw(skin, drawn + "every number at once: " + all);
    }
    skin.styleAttributes.clear();
    std::vector<StyleNumber> reals;
    for (const StyleNumber& number : numbers) {
        if (number.type == CtrlStyleAttribute::kReal) {
            reals.push_back(number);
            ReadLayOutAndDraw(skin, drawn + number.name + " not a number", {number});
        }
    }
    ReadLayOutAndDraw(skin, drawn + "every real not a number", reals);
}

// Each number setting at each limit a skin may write.
void DrawSettingsAtTheLimits(LimitSkin skin, const std::vector<std::string>& settings, const std::string& drawn)
{
    for (const std::string& setting : settings) {
        for (const char* limit : kSettingLimits) {
            skin.controlAttributes = setting + "=\"" + limit + "\"";
            ReadLayOutAndDraw(skin, drawn + skin.controlAttributes);
        }
    }
}

TEST(ClassLimits, EveryControlClassDrawsEachStyleNumberAndSettingAtItsTypesLimits)
{
    const std::vector<VClass*> classes = ControlClasses();
    ASSERT_GT(classes.size(), 50u) << "the registry lists the controls of every layer";
    for (VClass* control : classes) {
        const std::vector<std::string> settings = NumberSettingsOf(control);
        for (const Painting& painting : PaintingsOf(control)) {
            const VObjectRef<CtrlStyle> style = StyleOf(control, painting);
            ASSERT_TRUE(style) << control->GetName();
            const std::string drawn = std::string(control->GetName()) + " painted " +
                                      (painting.attribute.empty() ? "as made" : painting.attribute) + ", ";
            std::printf("%s\n", drawn.c_str()); // the last line before a draw that never ends
            std::fflush(stdout);
            const LimitSkin skin{control, style.Get(), &painting, "", ""};
            DrawStyleNumbersAtTheLimits(skin, drawn);
            DrawSettingsAtTheLimits(skin, settings, drawn);
        }
    }
}

} // namespace

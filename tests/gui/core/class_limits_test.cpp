// Every registered control class read from a skin, laid out and drawn with each number of its
// style and each of its number settings at the limits of the type the number is kept in, and
// with all of its style's numbers there at once; with each of its style's fonts at the limits of
// a size; as large as the window and as large as the geometry bound; and with every text setting
// far longer than can be seen. The classes, their renderers, the style class each draws with and
// the attributes come from the registries and tables where they are declared, so a class or
// attribute added later is covered here with no new row. The rest of the style asks for the most
// drawing: every switch on, every image given. Each control is drawn enabled at the end of its
// value and disabled at its start, through the plain renderer, the caching one and every other
// renderer that paints its class. A fault shows as a sanitizer's report, a style number, font
// size or rectangle outside its bound, cached drawings beyond what a window of them needs, or a
// draw that does not end within its own limit (which ends the program, naming the row).

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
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
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"

// The memory a row may take, kept by the address sanitizer: no single allocation of a gigabyte
// (a cached layer as large as the bound asks for four) and no more than two for the process.
// Past either it ends the program, with the stack of the allocation.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024:hard_rss_limit_mb=2048"; }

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
        // Classes the start-up leaves to their first use (a root's first tooltip, the runtime
        // inspector's first page), so that the registry lists them too.
        CtrlToolTip::GetStaticClass();
        CtrlQLZRuntimeObjectPanel::GetStaticClass();
        VImage::SetResourceDirectory((ZpTest::SourceDir() / "tests/gui/core/fixtures").string());
    }
    void TearDown() override
    {
        VImage::SetResourceDirectory("");
        UninitializeLibrary();
    }
};

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

const char* const kImage = "img/dot.png";

// The window: small, where what is varied is the style; the application's first window, where
// the control is drawn large.
const TSize<int> kSmallWindow(64, 48);
const TSize<int> kAppWindow(1150, 600);
const char* const kSmallRect = "4, 4, 56, 40";
const char* const kWindowRect = "0, 0, 1150, 600";
const std::string kBoundRect = "0, 0, " + std::to_string(kMaxGeometry) + ", " + std::to_string(kMaxGeometry);
// As large as the largest bitmap Cairo makes.
const std::string kLargestBitmapRect = "0, 0, 32767, 32767";

// What one read, lay-out and two draws of a control may take: its own limit, far beyond what any
// takes when nothing is wrong, and cached drawings of a few windows' pixels.
constexpr std::chrono::seconds kDrawLimit(20);
constexpr size_t kCachedBytesBudget = size_t{8} * 1150 * 600 * 4;

// Font sizes at the limits as a skin writes them: the smallest, sizes whose Pango units overflow
// an int, and sizes that are no size.
const char* const kFontSizeLimits[] = {"1", "2097152", "4194304", "2147483647", "0", "-2147483648"};

// The longest text a skin gives: skins of many megabytes are read.
constexpr size_t kLongTextLength = 16000000;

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

// The settings a control of the class writes whose value is a text it may draw: its caption,
// units and ranges ("text..."), the placeholder of an empty box and the name a labeller or a
// collapsing panel shows.
std::vector<std::string> TextSettingsOf(VClass* control)
{
    VObjectRef<Ctrl> made = VObjectRef<Ctrl>::CastFrom(Create(control));
    SerializationNode node("control", "", 1);
    made->Serialize(&node, VFoundation::kSerializeSave);
    std::vector<std::string> settings;
    for (const auto& [key, attribute] : node.GetAttributes()) {
        const std::string name = key.c_str();
        if (name.rfind("text", 0) == 0 || name == "placeholder" || name == "displayName")
            settings.push_back(name);
    }
    return settings;
}

// The font attributes of the style's table.
std::vector<std::string> FontsOf(const CtrlStyle& style)
{
    int first = 0;
    int end = 0;
    style.GetAttributeRange(first, end);
    std::vector<std::string> fonts;
    for (unsigned index = 0; index < static_cast<unsigned>(end); ++index) {
        int type = -1;
        const char* name = style.GetAttributeInfo(index, &type, nullptr);
        if (name && type == CtrlStyleAttribute::kFont)
            fonts.push_back(name);
    }
    return fonts;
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
    int first = 0;
    int end = 0;
    style.GetAttributeRange(first, end);
    for (unsigned index = 0; index < static_cast<unsigned>(end); ++index) {
        int type = -1;
        const char* name = style.GetAttributeInfo(index, &type, nullptr);
        if (!name || type != CtrlStyleAttribute::kFont)
            continue;
        const VObjectRef<VFont> font = style.GetFont(index);
        if (font && (font->GetSize() < 1 || font->GetSize() > VFont::kMaxSize))
            return testing::AssertionFailure() << name << " has size " << font->GetSize();
    }
    return testing::AssertionSuccess();
}

// The bytes of every drawing the root's cache holds.
size_t CachedBytes(const CtrlRoot& root)
{
    size_t bytes = 0;
    for (const VObjectRef<VImage>& image : root.GetAllCachedImages()) {
        if (image)
            bytes += size_t{4} * static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight());
    }
    return bytes;
}

testing::AssertionResult CacheWithinBudget(const CtrlRoot& root)
{
    const size_t bytes = CachedBytes(root);
    if (bytes <= kCachedBytesBudget)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the cache holds " << bytes << " bytes of drawings";
}

void DrawRoot(CtrlRoot& root, TSize<int> window)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, window.w, window.h);
    cairo_t* cr = cairo_create(surface);
    root.BeginDraw(cr, window, TRect<int>(0, 0, window.w, window.h));
    root.Draw(*root.GetGraphicsContext());
    root.EndDraw();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// One skin: the style, then a page holding one control of the class that uses it.
struct LimitSkin {
    VClass* control = nullptr;
    const CtrlStyle* style = nullptr;
    const Painting* painting = nullptr;
    std::string styleAttributes;   // besides the switches and images
    std::string controlAttributes; // besides the name, rectangle, style and painting
    std::string styleChildren;     // the style's fonts
    std::string longTextSetting;   // a text setting given the long text
    TSize<int> window = kSmallWindow;
    std::string rect = kSmallRect;

    std::string StyleName() const { return std::string("Limits") + style->GetClassName(); }

    std::string Text() const
    {
        std::string styleElement = StyleElement(*style, StyleName(), styleAttributes);
        if (!styleChildren.empty())
            styleElement = styleElement.substr(0, styleElement.size() - 2) + ">" + styleChildren + "</" +
                           style->GetClassName() + ">";
        return "<root>" + styleElement + "<Ctrl name=\"Page\" rect=\"0, 0, " + std::to_string(window.w) + ", " +
               std::to_string(window.h) + "\"><" + control->GetName() + " name=\"limits\" rect=\"" + rect +
               "\" style=\"" + StyleName() + "\" " + painting->attribute + " " + controlAttributes + "/></Ctrl></root>";
    }
};

// Text far longer than a control can show, as long as the longest a skin's text can be.
SString MakeLongText()
{
    std::string text;
    text.reserve(kLongTextLength);
    while (text.size() < kLongTextLength)
        text += "Long text, WWW illicit 0123456789. ";
    text.resize(kLongTextLength);
    return SString(text);
}

// The long text given to the read skin's element for a row, as the skin's reader would give it,
// without reading it through XML again for every row; taken back as the row ends. It is moved,
// not copied: under the address sanitizer every copy of it takes a mapping of its own, page by
// page, which cost a third of the long-text rows' time.
class GivenLongText {
public:
    GivenLongText(SerializationNode& skin, const LimitSkin& limits) : m_setting(limits.longTextSetting)
    {
        const std::vector<SerializationNode*> pages = skin.GetChildrenOfType("Ctrl");
        const std::vector<SerializationNode*> controls =
            pages.size() == 1 ? pages[0]->GetChildrenOfType(limits.control->GetName()) : pages;
        EXPECT_EQ(controls.size(), 1u) << "the skin's control element";
        if (controls.size() != 1)
            return;
        m_element = controls[0];
        m_element->GetAttributes()[m_setting].value = std::move(Text());
    }
    ~GivenLongText()
    {
        if (!m_element)
            return;
        auto given = m_element->GetAttributes().find(m_setting);
        if (given != m_element->GetAttributes().end())
            Text() = std::move(given->second.value);
        if (Text().Str().size() != kLongTextLength) // whole for the next row, whatever this one did
            Text() = MakeLongText();
    }
    GivenLongText(const GivenLongText&) = delete;
    GivenLongText& operator=(const GivenLongText&) = delete;

    bool Given() const { return m_element != nullptr; }

private:
    static SString& Text()
    {
        static SString text = MakeLongText();
        return text;
    }

    std::string m_setting;
    SerializationNode* m_element = nullptr;
};

// Reads the skin, then gives the style what no skin text gives (reals not a number), lays the
// page out and draws it: enabled at the end of its value, then disabled at its start. All of it
// within the draw's own limit, and the drawings it leaves cached within their budget.
void ReadLayOutAndDraw(const LimitSkin& skin, const std::string& what, const std::vector<StyleNumber>& notANumber = {})
{
    SCOPED_TRACE(what.size() > 300 ? what.substr(0, 300) + "..." : what);
    const ZpTest::RowDeadline deadline(kDrawLimit);
    SerializationNode node("root", "", 1);
    ASSERT_TRUE(VFoundation::LoadXMLString(SString(skin.Text()), &node));
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, skin.window.w, skin.window.h)));
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    if (skin.longTextSetting.empty()) {
        page->BuildFromNode(&node, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                            Ctrl::kSkinDescribesSelf);
    } else {
        const GivenLongText given(node, skin);
        ASSERT_TRUE(given.Given());
        page->BuildFromNode(&node, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                            Ctrl::kSkinDescribesSelf);
    }
    page->SetParent(root);
    VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(skin.StyleName());
    ASSERT_TRUE(style);
    for (const StyleNumber& real : notANumber)
        style->SetReal(real.index, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(StyleWithinBound(*style));
    page->SetBounds(TRect<int>(0, 0, skin.window.w, skin.window.h));
    EXPECT_TRUE(TreeWithinBound(*root));
    Ctrl* control = page->GetChildAt(0);
    ASSERT_TRUE(control);
    control->SetValue(1.0f);
    DrawRoot(*root, skin.window);
    EXPECT_TRUE(CacheWithinBudget(*root));
    control->SetValue(0.0f);
    control->SetEnabled(false);
    DrawRoot(*root, skin.window);
    EXPECT_TRUE(CacheWithinBudget(*root));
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

// Each font of the style at each size limit a skin may write.
void DrawFontsAtTheLimits(LimitSkin skin, const std::string& drawn)
{
    for (const std::string& font : FontsOf(*skin.style)) {
        for (const char* size : kFontSizeLimits) {
            skin.styleChildren =
                "<VFont name=\"" + font + "\" fontName=\"DejaVu Sans\" fontSize=\"" + size + "\" weight=\"bold\"/>";
            ReadLayOutAndDraw(skin, drawn + font + " of size " + size);
        }
    }
}

// Each text setting far longer than can be seen.
void DrawLongTexts(LimitSkin skin, const std::string& drawn)
{
    for (const std::string& setting : TextSettingsOf(skin.control)) {
        skin.longTextSetting = setting;
        ReadLayOutAndDraw(skin, drawn + setting + " of " + std::to_string(kLongTextLength) + " characters");
    }
}

// Every control class with each of its paintings: the painting, the style the class draws with
// and what is drawn, for the first line the row prints.
struct ClassPainting {
    VClass* control;
    Painting painting;
    VObjectRef<CtrlStyle> style;

    bool IsCached() const { return painting.attribute.rfind("drawingCacheUID", 0) == 0; }
    std::string Drawn() const
    {
        return std::string(control->GetName()) + " painted " +
               (painting.attribute.empty() ? "as made" : painting.attribute) + ", ";
    }
    LimitSkin Skin() const
    {
        LimitSkin skin;
        skin.control = control;
        skin.style = style.Get();
        skin.painting = &painting;
        return skin;
    }
};

std::vector<ClassPainting> EveryClassPainting()
{
    std::vector<ClassPainting> all;
    for (VClass* control : ControlClasses()) {
        for (const Painting& painting : PaintingsOf(control)) {
            VObjectRef<CtrlStyle> style = StyleOf(control, painting);
            if (style)
                all.push_back({control, painting, style});
            else
                ADD_FAILURE() << control->GetName() << " has no style to draw with";
        }
    }
    return all;
}

// The last line before a draw that does not end.
void Announce(const ClassPainting& drawn, const char* how)
{
    std::printf("%s%s\n", drawn.Drawn().c_str(), how);
    std::fflush(stdout);
}

// Classes made only on their first use are drawn too.
TEST(ClassRegistry, TheRegistryListsTheControlsOfEveryLayer)
{
    const std::vector<VClass*> classes = ControlClasses();
    EXPECT_GT(classes.size(), 50u);
    for (const char* name : {"CtrlToolTip", "CtrlQLZRuntimeObjectPanel"}) {
        VClass* cls = VClass::FindClass(name);
        EXPECT_TRUE(cls && std::find(classes.begin(), classes.end(), cls) != classes.end()) << name;
    }
}

// A sweep over every class painting takes minutes under the address sanitizer on a busy machine,
// the style numbers' above all: each is cut into ZP_CLASS_LIMITS_PARTS parts, the n-th drawing
// every painting whose place in the list leaves n over, and each part runs as an entry of CTest's
// own (tests/gui/core/CMakeLists.txt), well within its time-out on two busy cores. A part is the
// test's parameter.
class EveryClassPart : public testing::TestWithParam<int> {
protected:
    std::vector<ClassPainting> Paintings() const
    {
        std::vector<ClassPainting> part;
        const std::vector<ClassPainting> all = EveryClassPainting();
        for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += ZP_CLASS_LIMITS_PARTS)
            part.push_back(all[i]);
        return part;
    }
};

class ClassLimits : public EveryClassPart {};
class ClassLimitsLongText : public EveryClassPart {};

INSTANTIATE_TEST_SUITE_P(Part, ClassLimits, testing::Range(0, ZP_CLASS_LIMITS_PARTS));
INSTANTIATE_TEST_SUITE_P(Part, ClassLimitsLongText, testing::Range(0, ZP_CLASS_LIMITS_PARTS));

TEST_P(ClassLimits, EveryControlClassDrawsEachStyleNumberAndSettingAtItsTypesLimits)
{
    for (const ClassPainting& drawn : Paintings()) {
        Announce(drawn, "numbers at the limits");
        DrawStyleNumbersAtTheLimits(drawn.Skin(), drawn.Drawn());
        DrawSettingsAtTheLimits(drawn.Skin(), NumberSettingsOf(drawn.control), drawn.Drawn());
    }
}

TEST_P(ClassLimits, EveryControlClassDrawsWithEachFontAtTheLimitsOfASize)
{
    for (const ClassPainting& drawn : Paintings()) {
        Announce(drawn, "fonts at the limits");
        DrawFontsAtTheLimits(drawn.Skin(), drawn.Drawn());
    }
}

// As large as the application's window, then as the geometry bound inside it: drawing and its
// cache cost what the window shows, not what the control's rectangle says.
TEST_P(ClassLimits, EveryControlClassDrawsAsLargeAsTheWindowAndAsTheBound)
{
    for (const ClassPainting& drawn : Paintings()) {
        LimitSkin skin = drawn.Skin();
        skin.window = kAppWindow;
        Announce(drawn, "as large as the window");
        skin.rect = kWindowRect;
        ReadLayOutAndDraw(skin, drawn.Drawn() + "as large as the window");
        if (drawn.IsCached())
            continue; // the cached layer at the bound is the next row's
        Announce(drawn, "as large as the bound");
        skin.rect = kBoundRect;
        ReadLayOutAndDraw(skin, drawn.Drawn() + "as large as the bound");
    }
}

TEST_P(ClassLimitsLongText, EveryControlClassDrawsTextFarLongerThanCanBeSeen)
{
    for (const ClassPainting& drawn : Paintings()) {
        Announce(drawn, "long text");
        DrawLongTexts(drawn.Skin(), drawn.Drawn());
    }
}

TEST(ClassLimitsCachedAtTheBound, EveryControlClassCachedAsLargeAsTheBoundCachesWhatTheWindowShows)
{
    for (const ClassPainting& drawn : EveryClassPainting()) {
        if (!drawn.IsCached())
            continue;
        LimitSkin skin = drawn.Skin();
        skin.window = kAppWindow;
        for (const std::string& rect : {kLargestBitmapRect, kBoundRect}) {
            skin.rect = rect;
            Announce(drawn, ("cached at " + rect).c_str());
            ReadLayOutAndDraw(skin, drawn.Drawn() + "cached at " + rect);
        }
    }
}

} // namespace

// The class default styles after the framework's start-up with every layer registered: each of
// the 36 classes with exactly the attributes its default sets, ApplicationStyle last among its
// parents, the shared and separate style objects, the built-in styles and the lookups by class;
// and the attribute table of every registered style class.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/core/VClass.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/styles/ClassDefaultStyles.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/VFont.h"
#include "gui/gtk/WindowBackEnd.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SString;

namespace {

// Holds one framework start-up for the whole test program: GoogleTest calls SetUp once before the
// first test and TearDown after the last. The tests below therefore read shared global styles and
// must leave them unchanged, or the result of a later test would depend on the order of the run.
class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The test fonts and all four layers of classes go in before InitializeLibrary. The tests
        // look up classes from each layer by name, so a registration dropped here shows as a null
        // class or a missing default further down.
        ZpTest::UseTestFonts();
        RegisterWindowBackEndClasses();
        RegisterStandardControlClasses();
        RegisterSpecialisedControlClasses();
        RegisterInspectorClasses();
        InitializeLibrary();
    }
    void TearDown() override { UninitializeLibrary(); }
};

// The variable exists so that its initialiser runs during static initialisation, before
// RUN_ALL_TESTS needs the list of environments. GoogleTest takes ownership of the object and
// deletes it, so nothing here may.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// The attributes set in the style itself, in index order, as "name=value" joined by "; ".
std::string OwnAttributes(const CtrlStyle& style)
{
    std::string text;
    for (unsigned i = 0; i < style.GetAttributeTableLength(); ++i) {
        // A null result means that the style does not set this attribute itself, and it is left
        // out of the text. Comparing the whole string therefore catches an extra attribute as well
        // as a missing or changed one.
        const CtrlStyleAttribute* a = style.GetOwnAttribute(i);
        if (!a)
            continue;
        // The type and default outputs are not wanted here, so both pointers are null.
        const char* name = style.GetAttributeInfo(i, nullptr, nullptr);
        std::string value;
        switch (a->GetType()) {
        case CtrlStyleAttribute::kInt: value = std::to_string(a->GetInt()); break;
        case CtrlStyleAttribute::kEnum: value = std::to_string(a->GetEnum()); break;
        case CtrlStyleAttribute::kBool: value = a->GetBool() ? "true" : "false"; break;
        // %g keeps six significant digits and drops trailing zeros: 5.0 prints as 5, and a float
        // holding 0.85 inexactly still prints as 0.85. The expected rows can use the short form.
        case CtrlStyleAttribute::kReal: value = SString().Format("%g", a->GetReal()).Str(); break;
        case CtrlStyleAttribute::kColour: value = a->GetColour().ToString().Str(); break;
        case CtrlStyleAttribute::kFont:
            // A font attribute can be set and yet hold no font, so the pointer is tested before
            // the name and size are read. A set font prints as in "Tahoma 8".
            value = a->GetFont()
                        ? SString().Format("%s %d", a->GetFont()->GetFontName().c_str(), a->GetFont()->GetSize()).Str()
                        : "null";
            break;
        // A type without a case above prints as a question mark, so for such an attribute the text
        // proves that it is set but says nothing of its value.
        default: value = "?"; break;
        }
        // The separator goes in front of every entry but the first, which leaves no trailing "; "
        // for the expected strings to match.
        text += std::string(text.empty() ? "" : "; ") + (name ? name : "?") + "=" + value;
    }
    return text;
}

// Formats an expected colour with the same ToString that OwnAttributes uses, so both sides of the
// comparison share one notation. It serves the shades that are worked out with Darker, Lighter,
// WithAlpha or WithHue instead of being written as numbers.
std::string C(const SColour& colour) { return colour.ToString().Str(); }

// One expected default: the control class to look up, the class name its style object must report,
// and the style's own attributes in the format of OwnAttributes.
struct DefaultRow {
    const char* className;
    const char* styleClass;
    std::string attributes;
};

// Looks up each class by name and compares its default with a row of text, then checks by pointer
// which classes share a style object. The text cannot show sharing, since two separate styles may
// hold equal attributes.
TEST(ClassDefaultStyles, EveryClassHasItsExactDefaultUnderApplicationStyle)
{
    const std::string t = "0, 0, 0, 0";
    const std::string container = "optDrawShadow=false; optDrawBorder=false; colBorder=" + t;
    const std::string highlight = "0, 228, 161, 255";
    // The fills are kept apart from the flags below because rows follow index order and
    // colAltBorder lies between colBorder and colFill. The CtrlKnob row joins the two pieces
    // directly, while the CtrlQuellanKnob row puts its colAltBorder between them.
    const std::string knobFills =
        "colFill=" + C(VColour::Grey().Darker(0.75f)) + "; colAltFill=" + C(SColour(41, 48, 51).Lighter(0.75f));
    const std::string knobFlags = "optDrawShadow=false; optDrawBorder=false; colBorder=64, 64, 64, 255; ";
    // Within a row the attributes must stand in index order, base ones first and those added by a
    // derived style class after them. CtrlOptionMenu, for example, lists optDrawShadow,
    // realCornerRounding and realShadowOpacity from the base, then colSubMenuArrow and colDivider
    // from CtrlOptionMenuStyle.
    const DefaultRow rows[] = {
        {"CtrlAnchorPanel", "CtrlStyle", "optDrawBorder=true; colFill=255, 255, 255, 191; realShadowOpacity=0.85"},
        {"CtrlAutoSizeBox", "CtrlStyle", container},
        {"CtrlAutoStackBox", "CtrlStyle", container},
        {"CtrlButtonGroup", "CtrlStyle",
         "optDrawShadow=false; optDrawBorder=false; colFill=" + t + "; colAltFill=" + t},
        {"CtrlCellNode_7VString", "CtrlStyle", "optDrawShadow=false; enumTextHorizontalAlign=0"},
        {"CtrlContainer", "CtrlStyle", container},
        {"CtrlDisclosureButton", "CtrlStyle",
         "optDrawShadow=false; optDrawBorder=false; colFill=" + t + "; colAltFill=" + t},
        {"CtrlKnob", "CtrlStyle", knobFlags + knobFills},
        {"CtrlLabel", "CtrlStyle", "optDrawBorder=false; colFill=" + t + "; enumTextHorizontalAlign=1"},
        {"CtrlLabeller", "CtrlStyle", container},
        {"CtrlLayoutBox", "CtrlStyle", container},
        {"CtrlLevelStrip", "CtrlLevelStripStyle",
         "intInnerInset=2; colPeak=82, 202, 82, 255; colClip=220, 22, 22, 255; colMinDB=82, 202, 82, 255; "
         "colMidDB=255, 255, 0, 255; colMaxDB=220, 22, 22, 255; optDrawInsetMarkings=false"},
        {"CtrlListBox", "CtrlStyle", "optDrawBorder=true; enumTextHorizontalAlign=0"},
        {"CtrlMatrix", "CtrlStyle", container},
        {"CtrlMultiChannelDBMeter", "CtrlMultiChannelDBMeterStyle",
         "font=Tahoma 8; intMarkingSize=12; intClipDimension=10; colPeak=82, 202, 82, 255; "
         "colClip=220, 22, 22, 255; colMinDB=82, 202, 82, 255; colMidDB=255, 255, 0, 255; "
         "colMaxDB=255, 128, 0, 255; colMarkingText=100, 100, 100, 255; colMarkingLines=" +
             C(SColour(100, 100, 100, 255).WithAlpha(0.25f))},
        {"CtrlMultiLineLabel", "CtrlStyle", "optDrawBorder=false; colFill=" + t + "; enumTextHorizontalAlign=0"},
        {"CtrlOptionMenu", "CtrlOptionMenuStyle",
         "optDrawShadow=true; realCornerRounding=5; realShadowOpacity=0.85; colSubMenuArrow=64, 64, 64, 255; "
         "colDivider=64, 64, 64, 255"},
        {"CtrlOptionMenuItem", "CtrlStyle", "optDrawShadow=false"},
        {"CtrlPanel", "CtrlStyle", "optDrawShadow=false; optDrawBorder=true"},
        {"CtrlPlot", "CtrlPlotStyle", "realLineWidth=1; colLine=220, 22, 22, 255; intInset=2; optShowXCursorPos=false"},
        {"CtrlPopupButton", "CtrlStyle", "enumTextHorizontalAlign=0"},
        {"CtrlPopupButtonStepper", "CtrlStyle", "optDrawShadow=true; optDrawBorder=true"},
        {"CtrlScrollContainer", "CtrlStyle", "optDrawShadow=false"},
        {"CtrlScrollView", "CtrlStyle", "optDrawShadow=false"},
        {"CtrlScrollBar", "CtrlStyle",
         "optDrawShadow=false; optDrawBorder=false; colBorder=" + t +
             "; colAltBorder=" + C(SColour(200, 200, 200, 255).Darker(0.4f)) + "; colFill=" + t +
             "; colAltFill=200, 200, 200, 255; realCornerRounding=3"},
        {"CtrlSearchBox", "CtrlStyle", "colAltFill=192, 192, 192, 255; enumTextHorizontalAlign=0"},
        {"CtrlSlider", "CtrlStyle", "optDrawBorder=false; colAltFill=195, 195, 195, 255"},
        {"CtrlSplitterPanel", "CtrlStyle", "optDrawShadow=false; optDrawBorder=true"},
        {"CtrlSplitFader", "CtrlStyle", "optDrawBorder=false"},
        {"CtrlTableView", "CtrlStyle", "optDrawShadow=false"},
        {"CtrlTableViewPanel", "CtrlTableViewPanelStyle",
         "optDrawShadow=false; colBorder=100, 100, 100, 255; colFill=255, 255, 255, 255; colAltFill=" +
             C(SColour(192, 192, 192, 255).WithAlpha(0.25f)) +
             "; optDrawColDividers=true; colColSelection=" + highlight + "; colRowSelection=" + highlight +
             "; colColDivider=100, 100, 100, 255; colRowDivider=100, 100, 100, 255"},
        {"CtrlTempoBox", "CtrlStyle", ""},
        {"CtrlTextBox", "CtrlStyle", "optDrawShadow=true"},
        {"CtrlQuellanKnob", "CtrlQuellanStyle",
         knobFlags + "colAltBorder=" + highlight + "; " + knobFills + "; colDepth=" + highlight +
             "; colModulationPos=18, 180, 132, 255"},
        {"CtrlQuellanSlider", "CtrlQuellanStyle",
         "colBorder=" + C(SColour(192, 192, 192, 255).Lighter(0.4f)) + "; colAltBorder=" +
             C(SColour(192, 192, 192, 255).Lighter(0.4f)) + "; colFill=" + C(VColour::Grey().Darker(0.75f)) +
             "; colAltFill=192, 192, 192, 255; colDepth=" + highlight +
             "; colModulationPos=" + C(SColour(0, 228, 161, 255).WithHue(10.0f))},
        {"CtrlValueStepper", "CtrlStyle", "optDrawShadow=true; optDrawBorder=true"},
    };
    // Counts the rows of the table, not the defaults registered in the library. Giving another
    // class a default means adding its row and raising this number.
    ASSERT_EQ(std::size(rows), 36u);

    const VObjectRef<CtrlStyle>& application = CtrlStyle::GetApplicationStyle();
    for (const DefaultRow& row : rows) {
        // Adds the class name to any failure inside the loop body, as the checks are the same for
        // every row. A failed ASSERT there ends the whole test, so the rows after it go unchecked.
        SCOPED_TRACE(row.className);
        VClass* cls = VClass::FindClass(row.className);
        ASSERT_TRUE(cls);
        const VObjectRef<CtrlStyle>& style = GetClassDefaultStyle(cls);
        ASSERT_TRUE(style);
        // The lookup answers with ApplicationStyle for a class that has no default, so a non-null
        // result proves nothing yet. Comparing the pointers tells a default of its own from that
        // fallback.
        ASSERT_NE(style.Get(), application.Get()) << "a default of its own";
        EXPECT_STREQ(style->GetClassName(), row.styleClass);
        EXPECT_EQ(OwnAttributes(*style), row.attributes);
        // Must come before the next check, because back() on an empty vector is undefined.
        ASSERT_FALSE(style->GetParents().empty());
        EXPECT_EQ(style->GetParents().back().Get(), application.Get());
        EXPECT_FALSE(style->HasName()) << "class defaults are not registered by name";
    }

    // One object for the containers, with ApplicationStyle appended at each of its five
    // registrations; separate objects for the layout box and the table view.
    const auto def = [](const char* name) { return GetClassDefaultStyle(VClass::FindClass(name)).Get(); };
    for (const char* name : {"CtrlAutoStackBox", "CtrlContainer", "CtrlLabeller", "CtrlMatrix"})
        EXPECT_EQ(def(name), def("CtrlAutoSizeBox")) << name;
    // The five parents are one for each class sharing the object: the four named in the loop above
    // and CtrlAutoSizeBox. Registering another class with the same object would raise this count.
    EXPECT_EQ(def("CtrlContainer")->GetParents().size(), 5u);
    // These pairs have equal attribute text in the table, container for the first and
    // optDrawShadow=false for the second, so the pointers are what tells them apart.
    EXPECT_NE(def("CtrlLayoutBox"), def("CtrlContainer"));
    EXPECT_NE(def("CtrlTableView"), def("CtrlScrollContainer"));
    // A style registered for a single class has ApplicationStyle appended once, hence one parent.
    for (const char* name : {"CtrlLayoutBox", "CtrlTableView", "CtrlPanel"})
        EXPECT_EQ(def(name)->GetParents().size(), 1u) << name;
}

// Sets the two lookups side by side: exact considers the given class alone, while inherited goes
// on through its parent classes. Both end at ApplicationStyle when they find nothing, so neither
// result needs a null check.
TEST(ClassDefaultStyles, LookupsByClassFallBackToApplicationStyle)
{
    const CtrlStyle* application = CtrlStyle::GetApplicationStyle().Get();
    const auto exact = [](const char* name) { return GetClassDefaultStyle(VClass::FindClass(name)).Get(); };
    const auto inherited = [](const char* name) {
        return GetClassDefaultStyleInherited(VClass::FindClass(name)).Get();
    };
    EXPECT_EQ(GetClassDefaultStyle(nullptr).Get(), application);
    EXPECT_EQ(exact("CtrlButton"), application) << "no default of its own";
    EXPECT_EQ(inherited("CtrlButton"), application) << "the walk stops before Ctrl";
    EXPECT_EQ(exact("CtrlTableHeader"), application);
    // The exact lookup just above fell back to ApplicationStyle for this same class, yet the
    // inherited one finds an ancestor's default. A control that should look like its base class
    // depends on the second lookup.
    EXPECT_EQ(inherited("CtrlTableHeader"), exact("CtrlAutoStackBox")) << "the shared container style";
    EXPECT_EQ(inherited("CtrlPolyPlot"), exact("CtrlPanel"));
    // A class with its own default gets that one before any ancestor is tried.
    EXPECT_EQ(inherited("CtrlQuellanKnob"), exact("CtrlQuellanKnob"));
}

// Checks the two styles found by name after start-up: ApplicationStyle, the root with no parents
// and every base attribute set, and InvisibleStyle, which overrides four attributes and has
// ApplicationStyle as its one parent.
TEST(ClassDefaultStyles, TheBuiltInStyles)
{
    VObjectRef<CtrlStyle> application = CtrlStyle::FindStyleByName("ApplicationStyle");
    ASSERT_TRUE(application);
    EXPECT_EQ(application.Get(), CtrlStyle::GetApplicationStyle().Get());
    EXPECT_TRUE(application->GetParents().empty());
    // A newly created style to compare against: ApplicationStyle must give the same values as this
    // one for every base attribute except the font.
    VObjectRef<CtrlStyle> fresh = CtrlStyle::Create();
    for (unsigned i = 0; i < CtrlStyle::kBaseAttributeCount; ++i) {
        // ApplicationStyle has no parent to take a value from, so each base attribute must be set
        // in the style itself. The value comparisons below would not reveal a gap, as an unset
        // attribute could still read as its default.
        ASSERT_TRUE(application->GetOwnAttribute(i)) << i;
        // The font is checked by its name and by whether two reads return the same object, then
        // skipped, since the comparisons below cover plain values.
        if (i == CtrlStyle::kFont) {
            EXPECT_EQ(application->GetFont(i)->GetFontName(), "Tahoma");
            EXPECT_EQ(application->GetFont(i).Get(), application->GetFont(i).Get()) << "one font object";
            continue;
        }
        // All four getters are called for every index whatever the attribute's type. For the three
        // that do not match the type, the check is just that both styles answer alike.
        EXPECT_EQ(application->GetColour(i).ToString(), fresh->GetColour(i).ToString()) << i;
        EXPECT_EQ(application->GetReal(i), fresh->GetReal(i)) << i;
        EXPECT_EQ(application->GetBool(i), fresh->GetBool(i)) << i;
        EXPECT_EQ(application->GetEnum(i), fresh->GetEnum(i)) << i;
    }

    VObjectRef<CtrlStyle> invisible = CtrlStyle::FindStyleByName("InvisibleStyle");
    ASSERT_TRUE(invisible);
    EXPECT_EQ(OwnAttributes(*invisible),
              "optDrawBorder=false; optDrawText=false; colFill=0, 0, 0, 0; colAltFill=0, 0, 0, 0");
    ASSERT_EQ(invisible->GetParents().size(), 1u);
    EXPECT_EQ(invisible->GetParents()[0].Get(), application.Get());
    EXPECT_FALSE(CtrlStyle::FindStyleByName(""));
    EXPECT_FALSE(CtrlStyle::FindStyleByName("applicationstyle")) << "names are case-sensitive";
}

// Skins, the style editor and stored styles name attributes; controls read them by index. Each
// registered style class's own names in index order, numbered on from its parent's end: a row
// moved, lost or added in a class's attribute list shows here.
struct AttributeTableRow {
    const char* styleClass;
    // Holds the names the class adds itself, without those of its parent, so a change in CtrlStyle
    // touches a single row.
    std::vector<std::string> names;
};

// The order of the rows is free, but the order of names within a row is the index order. CtrlStyle
// has 32 names at indices 0 to 31, so a class directly below it starts at 32: there
// colSubMenuArrow would be 32 and colDivider 33. Inserting a name in CtrlStyle shifts every
// derived index.
const AttributeTableRow kAttributeTables[] = {
    {"CtrlStyle",
     {"optDrawShadow",
      "optDrawBorder",
      "optDrawText",
      "optRoundTopLeft",
      "optRoundTopRight",
      "optRoundBottomLeft",
      "optRoundBottomRight",
      "colBorder",
      "colAltBorder",
      "colFill",
      "colAltFill",
      "colFillHighlight",
      "colText",
      "colAltText",
      "colDisabledOverlay",
      "realDisabledAlpha",
      "realCornerRounding",
      "realBorderWidth",
      "realTextOffset",
      "realShadowOpacity",
      "realShadowAngle",
      "realShadowSize",
      "realShadowDistance",
      "realShadowBlur",
      "realMacroValueScalar",
      "realMicroValueScaler",
      "font",
      "enumDisabledDrawMode",
      "enumTextHorizontalAlign",
      "enumTextVerticalAlign",
      "enumTextShortenAlgorithm",
      "enumShadowStyle"}},
    {"CheckBoxButtonRendererStyle", {"realTickInset", "realTickLineWidth", "colTick"}},
    {"IconButtonRendererStyle", {"imgIconUp", "imgIconDown", "intIconOffsetX", "intIconOffsetY"}},
    {"GradientPanelStyle", {"pntStart", "pntEnd"}},
    {"CtrlOptionMenuStyle", {"colSubMenuArrow", "colDivider"}},
    {"CtrlTableViewPanelStyle",
     {"optDrawColDividers", "optDrawRowDividers", "colColSelection", "colRowSelection", "colSecRowSelection",
      "colColDivider", "colRowDivider", "colSelectedRowDivider", "optColourAlternate", "realRowDividerThickness",
      "realColDividerThickness"}},
    {"CtrlQuellanStyle",
     {"colHandleBorder", "colHandleFill", "colModTrackFill", "colDepth", "colModulationPos",
      "colModulationIndication"}},
    {"CtrlLevelStripStyle",
     {"intInnerInset", "colPeak", "colClip", "colMinDB", "colMidDB", "colMaxDB", "optDrawInsetMarkings"}},
    {"CtrlMultiChannelDBMeterStyle",
     {"intMarkingSize", "intClipDimension", "intChannelSpacing", "colChannelBack", "colPeak", "colClip", "colClipArea",
      "colMinDB", "colMidDB", "colMaxDB", "colMarkingText", "colMarkingLines", "optHideMarkingText"}},
    {"CtrlPlotStyle", {"realLineWidth", "colLine", "intInset", "optShowXCursorPos"}},
};

// The attribute queries are called on a style object, so the test needs an instance of each class,
// made here from its VClass alone. Callers assert the result before using it.
VObjectRef<CtrlStyle> MakeStyle(VClass* cls)
{
    VObjectRef<VObject> made;
    VClass::CreateInstance(made, cls);
    return VObjectRef<CtrlStyle>::CastFrom(made);
}

// First matches the set of registered style classes against the table, then makes one style of
// each class and checks where its indices start, what names they carry and where they end.
TEST(StyleAttributeTables, EveryRegisteredStyleClassNumbersItsNamesOnFromItsParent)
{
    std::vector<VClass*> registered;
    // CtrlStyle has a row of its own in the table, so the comparison below relies on this list
    // including the base class as well as those derived from it.
    VClass::GetDerivedClasses(CtrlStyle::GetStaticClass(), registered);
    std::set<std::string> registeredNames;
    for (VClass* cls : registered)
        registeredNames.insert(cls->GetName());
    std::set<std::string> listed;
    for (const AttributeTableRow& row : kAttributeTables)
        listed.insert(row.styleClass);
    // Equality of the sets works both ways: a registered class without a row fails, and so does a
    // row whose class is not registered. Being sets, they ignore the order of registration. A
    // mismatch does not stop the test, so the rows are still checked one by one.
    EXPECT_EQ(registeredNames, listed) << "every registered style class has its row here";

    for (const AttributeTableRow& row : kAttributeTables) {
        SCOPED_TRACE(row.styleClass);
        VClass* cls = VClass::FindClass(row.styleClass);
        ASSERT_TRUE(cls);
        VObjectRef<CtrlStyle> style = MakeStyle(cls);
        ASSERT_TRUE(style);
        // Starting at -1 makes a call that leaves the outputs untouched fail, because first is
        // later compared with a parent end that is at least 0.
        int first = -1;
        int end = -1;
        style->GetAttributeRange(first, end);
        // CtrlStyle has no parent style class, so its own range must begin at 0.
        int parentEnd = 0;
        if (cls != CtrlStyle::GetStaticClass()) {
            VObjectRef<CtrlStyle> parent = MakeStyle(cls->GetParent());
            ASSERT_TRUE(parent);
            int parentFirst = 0;
            parent->GetAttributeRange(parentFirst, parentEnd);
            // Every index below the parent's end must carry the same name in the derived style.
            // Code that reads a base attribute by its index can then be given a style of any
            // derived class.
            for (int i = 0; i < parentEnd; ++i)
                EXPECT_STREQ(style->GetAttributeInfo(i, nullptr, nullptr),
                             parent->GetAttributeInfo(i, nullptr, nullptr));
        }
        // The range is half open: first belongs to the class and end is one past its last
        // attribute. Starting exactly at the parent's end rules out both a gap and an overlap in
        // the numbering.
        EXPECT_EQ(first, parentEnd);
        std::vector<std::string> names;
        for (int i = first; i < end; ++i) {
            int type = -1;
            CtrlStyleAttribute fallback;
            const char* name = style->GetAttributeInfo(i, &type, &fallback);
            ASSERT_TRUE(name) << i;
            // The declared type and the default value come back through separate outputs and could
            // disagree, for instance if a colour row were given a real default.
            EXPECT_EQ(fallback.GetType(), type) << name << ": the default has the row's type";
            names.push_back(name);
        }
        EXPECT_EQ(names, row.names);
        // A null name marks an index outside the table, which is how a caller can tell that it has
        // run past the last attribute.
        EXPECT_FALSE(style->GetAttributeInfo(end, nullptr, nullptr)) << "nothing past the end";
    }
}

} // namespace

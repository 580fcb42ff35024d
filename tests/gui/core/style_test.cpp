// Styles as lookup tables: the class defaults a new style answers, the depth-first search
// through parents (null parents, loops), the table's growth, copies between style classes,
// enum names, attribute equality and type codes; then the control's side: the style in force,
// per-control settings copied on write, and the reads painters make.

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "gui/core/Ctrl.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SString;
using VFoundation::VString;

namespace {

// Exercises CtrlStyle first on its own and then through a Ctrl that reads it. A style answers a
// read from its own setting, then from the first parent in depth-first order that has one, and
// otherwise from its class default; the tests build small style graphs and check which of these
// replies. The control tests put a style in force with SetStyle, write per-control settings and
// read them through getters that take the caller's default. Fonts and static classes are set up
// once for the suite, while the styles the tests change are made per test.
class Styles : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so nothing done here may
    // depend on a single test's state.
    static void SetUpTestSuite()
    {
        ZpTest::UseTestFonts();
        VColour::GetStaticClass(); // the standard colours
        CtrlStyle::GetStaticClass();
    }

    static VObjectRef<CtrlStyle> New() { return CtrlStyle::Create(); }
};

const SColour kRed(255, 0, 0, 255);
const SColour kBlue(0, 0, 255, 255);

// Colours are compared as "red, green, blue, alpha" text, so a failed expectation prints readable
// numbers.
std::string Text(const SColour& colour) { return colour.ToString().Str(); }

TEST_F(Styles, ANewStyleAnswersItsClassDefaults)
{
    VObjectRef<CtrlStyle> style = New();
    EXPECT_TRUE(style->GetBool(CtrlStyle::kOptDrawBorder));
    EXPECT_EQ(Text(style->GetColour(CtrlStyle::kColFill)), "255, 255, 255, 255");
    EXPECT_EQ(Text(style->GetColour(CtrlStyle::kColDisabledOverlay)), "255, 255, 255, 127");
    EXPECT_FLOAT_EQ(style->GetReal(CtrlStyle::kRealShadowAngle), 135.0f);
    EXPECT_EQ(style->GetEnum(CtrlStyle::kEnumDisabledDrawMode), 1);
    EXPECT_EQ(style->GetInt(CtrlStyle::kOptRoundTopRight), 0) << "a bool default read as int";
    // An index outside the class's attributes is no error: the read answers -1 in every
    // coordinate.
    EXPECT_EQ(style->GetPoint(32), TPoint<int>(-1, -1)) << "no attribute 32 in CtrlStyle";
    EXPECT_EQ(style->GetRect(40), TRect<int>(-1, -1, -1, -1));
    EXPECT_FALSE(style->HasAttribute(CtrlStyle::kColFill)) << "a default is no setting";

    VObjectRef<VFont> first = style->GetFont(CtrlStyle::kFont);
    VObjectRef<VFont> second = style->GetFont(CtrlStyle::kFont);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get()) << "the default font is made afresh on every read";
    EXPECT_EQ(first->GetFontName(), "Tahoma");
    EXPECT_EQ(first->GetSize(), 12);

    // Starts at -1, which is no type code, so the check below proves that the call filled it in.
    int type = -1;
    EXPECT_STREQ(style->GetAttributeInfo(25, &type, nullptr), "realMicroValueScaler");
    EXPECT_EQ(type, CtrlStyleAttribute::kReal);
    // Both out pointers may be null when only the name is wanted.
    EXPECT_STREQ(style->GetAttributeInfo(24, nullptr, nullptr), "realMacroValueScalar");
    EXPECT_EQ(style->GetAttributeInfo(32, &type, nullptr), nullptr);
}

TEST_F(Styles, ParentsAreSearchedDepthFirstInOrderSkippingNullOnes)
{
    // A sets colFill only through its own parent; B sets it directly but comes later.
    VObjectRef<CtrlStyle> grand = New();
    grand->SetColour(CtrlStyle::kColFill, kRed);
    VObjectRef<CtrlStyle> a = New();
    a->AddParent(grand);
    VObjectRef<CtrlStyle> b = New();
    b->SetColour(CtrlStyle::kColFill, kBlue);
    b->SetReal(CtrlStyle::kRealBorderWidth, 4.0f);

    VObjectRef<CtrlStyle> style = New();
    // The null parent comes first on purpose: a search that stopped at it would never reach a or
    // b.
    style->AddParent(nullptr);
    style->AddParent(a);
    style->AddParent(b);
    // The search visits style, a, grand and then b, so red is found first. Going level by level
    // would meet b before grand and answer blue.
    EXPECT_EQ(Text(style->GetColour(CtrlStyle::kColFill)), Text(kRed));
    EXPECT_TRUE(style->HasAttribute(CtrlStyle::kRealBorderWidth)) << "found past a null parent";
    EXPECT_FLOAT_EQ(style->GetReal(CtrlStyle::kRealBorderWidth), 4.0f);

    // The style itself is visited before its parents, so blue now hides the red that grand still
    // sets.
    style->SetColour(CtrlStyle::kColFill, kBlue);
    EXPECT_EQ(Text(style->GetColour(CtrlStyle::kColFill)), Text(kBlue)) << "its own setting wins";
}

TEST_F(Styles, AWideFamilyIsSearchedDepthFirstInOrder)
{
    // Forty parents, each with a parent of its own: more than a lookup keeps waiting in place.
    std::vector<VObjectRef<CtrlStyle>> parents, grandparents;
    VObjectRef<CtrlStyle> style = New();
    for (int i = 0; i < 40; ++i) {
        grandparents.push_back(New());
        parents.push_back(New());
        // Each parent is followed at once by its own parent, which gives the search order style,
        // parent 0, grandparent 0, parent 1, grandparent 1 and so on.
        parents.back()->AddParent(grandparents.back());
        style->AddParent(parents.back());
    }
    // 1 style, 40 parents and 40 grandparents make the 81.
    EXPECT_FALSE(style->HasAttribute(CtrlStyle::kRealBorderWidth)) << "all 81 searched, none sets it";
    // Each setting comes earlier in the search than the one before it.
    const struct {
        CtrlStyle* setter;
        float width;
    } steps[] = {{grandparents[39].Get(), 39.0f},
                 {parents[30].Get(), 30.0f},
                 {grandparents[2].Get(), 2.0f},
                 {parents[1].Get(), 1.0f},
                 {grandparents[0].Get(), 0.5f}};
    // Counting the style as position 0, parent i stands at 2i + 1 and grandparent i at 2i + 2. The
    // setters therefore stand at 80, 61, 6, 3 and 2. Earlier settings stay in place, so each new
    // width must win over all those set before it.
    for (const auto& step : steps) {
        step.setter->SetReal(CtrlStyle::kRealBorderWidth, step.width);
        EXPECT_FLOAT_EQ(style->GetReal(CtrlStyle::kRealBorderWidth), step.width);
    }
}

TEST_F(Styles, ALoopInTheParentsEndsTheLookupWithTheAttributeUnset)
{
    VObjectRef<CtrlStyle> self = New();
    // The call is ignored rather than stored, so this case leaves no loop; only the pair below
    // makes a real one.
    self->AddParent(self);
    EXPECT_TRUE(self->GetParents().empty()) << "a style is never its own parent";
    EXPECT_FALSE(self->HasAttribute(CtrlStyle::kColFill));
    EXPECT_EQ(Text(self->GetColour(CtrlStyle::kColFill)), "255, 255, 255, 255") << "the class default";

    VObjectRef<CtrlStyle> a = New();
    VObjectRef<CtrlStyle> b = New();
    a->AddParent(b);
    b->AddParent(a);
    VObjectRef<CtrlStyle> setter = New();
    setter->SetReal(CtrlStyle::kRealCornerRounding, 6.0f);
    // The parent list of b is now a, then setter. A lookup from a goes to b, meets a again, and
    // must turn to setter instead of giving up.
    b->AddParent(setter); // after the loop back to a
    // No style in the loop sets this attribute, so the lookup can only end by noticing styles it
    // has already visited.
    EXPECT_FALSE(a->HasAttribute(CtrlStyle::kColBorder));
    EXPECT_FLOAT_EQ(a->GetReal(CtrlStyle::kRealCornerRounding), 6.0f) << "the branch after the loop is searched";

    // Break the loops, or the references would keep each other alive.
    VObjectRef<CtrlStyle> empty = New();
    *self = *empty;
    *a = *empty;
    *b = *empty;
}

TEST_F(Styles, AChainOfAHundredThousandParentsIsSearchedAndMeasured)
{
    // Only the far end sets the value: the lookup walks every style of the chain once.
    std::vector<VObjectRef<CtrlStyle>> chain{New()};
    chain[0]->SetReal(CtrlStyle::kRealCornerRounding, 5.0f);
    for (int i = 1; i < 100000; ++i) {
        chain.push_back(New());
        // The new style is already the last element, so size() - 2 is the one before it. Each
        // style has its predecessor as parent, and chain[0] is the far ancestor.
        chain.back()->AddParent(chain[chain.size() - 2]);
    }
    EXPECT_FLOAT_EQ(chain.back()->GetReal(CtrlStyle::kRealCornerRounding), 5.0f);
    // An attribute nobody sets forces the walk through the whole chain as well, this time without
    // a hit at the end.
    EXPECT_FALSE(chain.back()->HasAttribute(CtrlStyle::kColFill));
    // The chain's real depth here is 99999. Past the limit the answer is limit + 1, so 65 means
    // "more than 64" and not a measured depth.
    EXPECT_EQ(chain.back()->GetAncestryDepth(64), 65u) << "measured only up to the limit";
    // chain[64] has exactly 64 ancestors, the largest depth still reported as itself.
    EXPECT_EQ(chain[64]->GetAncestryDepth(64), 64u);

    // A diamond counts its longest path; a loop is deeper than any limit.
    VObjectRef<CtrlStyle> top = New(), left = New(), right = New(), bottom = New();
    left->AddParent(top);
    right->AddParent(left);
    bottom->AddParent(left);
    bottom->AddParent(right);
    // The longest path is bottom, right, left, top with 3 steps; the direct way through left has
    // only 2.
    EXPECT_EQ(bottom->GetAncestryDepth(64), 3u);
    EXPECT_EQ(top->GetAncestryDepth(64), 0u);
    // Closes a loop through the whole diamond, so no path from bottom ends any more and the answer
    // is limit + 1.
    top->AddParent(bottom);
    EXPECT_EQ(bottom->GetAncestryDepth(64), 65u);

    // Taken apart one by one: released as a chain, the styles would free each other recursively.
    VObjectRef<CtrlStyle> empty = New();
    // The vector still holds every style while its parent link is dropped, so no assignment here
    // releases the last reference to another style.
    for (VObjectRef<CtrlStyle>& style : chain)
        *style = *empty;
    *top = *empty;
}

TEST_F(Styles, SettingGrowsTheTableInStepsOf32AndClearingKeepsItsLength)
{
    VObjectRef<CtrlStyle> style = New();
    // A style with no settings has no table at all; its first setting makes one.
    EXPECT_EQ(style->GetAttributeTableLength(), 0u);
    style->SetInt(40, 7);
    // Index 40 needs 41 entries, which rounds up to 64, the next multiple of 32.
    EXPECT_EQ(style->GetAttributeTableLength(), 64u);
    EXPECT_EQ(style->GetInt(40), 7);
    style->ClearAttribute(40);
    // The read falls back to 0 because attribute 40 has no class default to answer with.
    EXPECT_EQ(style->GetInt(40), 0);
    EXPECT_EQ(style->GetAttributeTableLength(), 64u);
    // Index 64 is the first one past a table of 64 entries, so this boundary write has to grow it
    // to 96.
    style->SetBool(64, true);
    EXPECT_EQ(style->GetAttributeTableLength(), 96u);
    style->ClearAttribute(500); // past the table: nothing
    EXPECT_EQ(style->GetAttributeTableLength(), 96u);

    // 0x102 is 258, and its low 8 bits are 2.
    style->SetEnum(CtrlStyle::kEnumTextVerticalAlign, 0x102);
    EXPECT_EQ(style->GetEnum(CtrlStyle::kEnumTextVerticalAlign), 2) << "only the low 8 bits are stored";
    style->SetReal(CtrlStyle::kEnumTextVerticalAlign, 2.5f); // same attribute, another type
    EXPECT_EQ(style->GetEnum(CtrlStyle::kEnumTextVerticalAlign), 2) << "each type keeps its own field";
    EXPECT_FLOAT_EQ(style->GetReal(CtrlStyle::kEnumTextVerticalAlign), 2.5f);
}

TEST_F(Styles, AssignmentTakesParentsNameAndOnlyBaseAttributesAcrossClasses)
{
    VObjectRef<CtrlStyle> parent = New();
    VObjectRef<GradientPanelStyle> gradient = GradientPanelStyle::Create();
    gradient->SetName("Gradient");
    gradient->AddParent(parent);
    gradient->SetPoint(GradientPanelStyle::kPntStart, TPoint<int>(10, 20));
    gradient->SetColour(CtrlStyle::kColFill, kRed);

    VObjectRef<CtrlStyle> plain = New();
    // Set before the assignment to show that the target's old settings are dropped, not merged
    // with the source's.
    plain->SetBool(CtrlStyle::kOptDrawText, false); // replaced, not kept
    *plain = *gradient;
    EXPECT_EQ(plain->GetName(), "Gradient");
    ASSERT_EQ(plain->GetParents().size(), 1u);
    EXPECT_EQ(plain->GetParents()[0].Get(), parent.Get());
    EXPECT_EQ(Text(plain->GetColour(CtrlStyle::kColFill)), Text(kRed));
    // kPntStart belongs to GradientPanelStyle and not to CtrlStyle, so the copy into a plain
    // CtrlStyle leaves it out.
    EXPECT_EQ(plain->GetOwnAttribute(GradientPanelStyle::kPntStart), nullptr);
    EXPECT_EQ(plain->GetOwnAttribute(CtrlStyle::kOptDrawText), nullptr);

    VObjectRef<GradientPanelStyle> other = GradientPanelStyle::Create();
    *other = *gradient;
    // Between two styles of the derived class its own attributes are copied too.
    EXPECT_EQ(other->GetPoint(GradientPanelStyle::kPntStart), TPoint<int>(10, 20));

    // An assignment from a style held only through the target's own parent list.
    VObjectRef<CtrlStyle> child = New();
    {
        // When this block ends, child's parent list holds the only reference to the style. The
        // assignment below replaces that list while reading from it, so the source must outlive
        // the replacement.
        VObjectRef<CtrlStyle> only = New();
        only->SetReal(CtrlStyle::kRealBorderWidth, 3.0f);
        child->AddParent(only);
    }
    *child = *child->GetParents()[0];
    // The source had no parents, so child has none now either and the width comes from its own
    // copied setting.
    EXPECT_FLOAT_EQ(child->GetReal(CtrlStyle::kRealBorderWidth), 3.0f);
}

TEST_F(Styles, EnumNamesConvertBothWaysAndLeaveUnknownsAlone)
{
    VObjectRef<CtrlStyle> style = New();
    // 9 is none of the values the names convert to, so an untouched value can be told from a
    // converted one.
    uint8_t value = 9;
    VString text;
    // For a count-only call, value and text play no part in the answer. Index 26 is not an enum
    // with names and counts 0.
    struct Count {
        unsigned index;
        int names;
    };
    for (Count c : {Count{27, 3}, Count{28, 3}, Count{29, 3}, Count{30, 4}, Count{31, 2}, Count{26, 0}})
        EXPECT_EQ(style->ConvertEnumValue(c.index, value, text, CtrlStyle::kToValue, CtrlStyle::kCountOnly), c.names)
            << c.index;

    struct Case {
        unsigned index;
        const char* text;
        uint8_t before;
        uint8_t after;
    };
    const Case toValue[] = {
        {28, "right", 9, 2},         {28, "Center", 9, 9}, // compared byte for byte
        {27, "ColourOverlay", 0, 2}, {31, "Solid", 0, 1},  {30, "lessUsed", 0, 1}, {26, "right", 5, 5},
    };
    for (const Case& c : toValue) {
        value = c.before;
        text = c.text;
        // The result is 0 whether or not the name was known, so a caller learns of a failed
        // conversion only from the unchanged value.
        EXPECT_EQ(style->ConvertEnumValue(c.index, value, text, CtrlStyle::kToValue, CtrlStyle::kConvert), 0);
        EXPECT_EQ(value, c.after) << c.index << " " << c.text;
    }

    const struct {
        unsigned index;
        uint8_t value;
        const char* text;
    } toText[] = {{27, 0, "NormalDrawing"}, {29, 2, "bottom"}, {30, 3, "end"}, {31, 1, "Solid"}, {31, 7, "kept"}};
    for (const auto& c : toText) {
        value = c.value;
        // Reset for each case: 31 has 2 names, so value 7 has none and the text must still be
        // "kept" afterwards.
        text = "kept";
        style->ConvertEnumValue(c.index, value, text, CtrlStyle::kToText, CtrlStyle::kConvert);
        EXPECT_EQ(text, c.text) << c.index << " " << int(c.value);
    }
}

TEST_F(Styles, AttributesCompareByTypeValueAndStorage)
{
    CtrlStyleAttribute a, b, c, d;
    a.SetColour(SColour(1, 2, 3, 4));
    b.SetColour(SColour(1, 2, 3, 4));
    // The operator does not look at the four components, so only an attribute compared with itself
    // matches. Code that detects changes this way sees equal colours as different.
    EXPECT_FALSE(a == b) << "equal colours in two attributes";
    EXPECT_TRUE(a == a);
    c.SetInt(5);
    d.SetInt(5);
    EXPECT_TRUE(c == d);
    // The last setter decides the attribute's type. Both hold 5, yet they differ from here on.
    d.SetEnum(5);
    EXPECT_TRUE(c != d) << "an int and an enum";
    CtrlStyleAttribute e, f;
    e.SetReal(0.5f);
    f.SetReal(0.5f);
    EXPECT_TRUE(e == f);
    VObjectRef<VFont> font = VFont::MakeFont("Tahoma", 12);
    e.SetFont(font);
    f.SetFont(VFont::MakeFont("Tahoma", 12));
    EXPECT_FALSE(e == f) << "fonts compare by identity";
    // With one font object shared by both attributes the identities agree.
    f.SetFont(font);
    EXPECT_TRUE(e == f);
}

TEST_F(Styles, TypeCodesNameTheTenTypesAndNothingElse)
{
    using Type = CtrlStyleAttribute::eType;
    const std::pair<int32_t, std::optional<Type>> codes[] = {
        {0, CtrlStyleAttribute::kInt},
        {1, CtrlStyleAttribute::kReal},
        {2, CtrlStyleAttribute::kBool},
        {3, CtrlStyleAttribute::kRect},
        {4, CtrlStyleAttribute::kPoint},
        {5, CtrlStyleAttribute::kColour},
        {6, CtrlStyleAttribute::kImage},
        {7, CtrlStyleAttribute::kFont},
        {8, CtrlStyleAttribute::kObject},
        {9, CtrlStyleAttribute::kEnum},
        {-1, std::nullopt},
        {10, std::nullopt},
        {INT32_MIN, std::nullopt},
        {INT32_MAX, std::nullopt},
    };
    // Codes just outside 0 to 9 and the extremes of int32_t must give no type instead of being
    // cast to one.
    for (const auto& [code, type] : codes)
        EXPECT_EQ(CtrlStyleAttribute::TypeOfCode(code), type) << "code " << code;
    // Every attribute of a style reports a code that names its type, the type its default holds.
    VObjectRef<CtrlStyle> style = New();
    int first = 0, end = 0;
    // The range is half open: end is one past the last attribute and is not asked about.
    style->GetAttributeRange(first, end);
    for (int index = first; index < end; ++index) {
        int code = -1;
        CtrlStyleAttribute fallback;
        // Stops at the first index without information, since code and fallback would mean nothing
        // after a null answer.
        ASSERT_TRUE(style->GetAttributeInfo(static_cast<unsigned>(index), &code, &fallback)) << index;
        EXPECT_EQ(CtrlStyleAttribute::TypeOfCode(code), fallback.GetType()) << index;
    }
}

// --- The control's side ---

TEST_F(Styles, PerControlSettingsGoToALocalCopyOverTheStyleInForce)
{
    VObjectRef<CtrlStyle> assigned = New();
    assigned->SetReal(CtrlStyle::kRealBorderWidth, 2.0f);
    VObjectRef<Ctrl> control = Ctrl::New();
    EXPECT_EQ(control->GetEffectiveStyle().Get(), CtrlStyle::GetApplicationStyle().Get())
        << "Ctrl has no class default";

    control->ClearStyleAttribute(CtrlStyle::kColFill); // no local style: nothing
    EXPECT_FALSE(control->GetLocalStyle());

    control->SetStyle(assigned);
    // The first per-control setting creates the local style, with the assigned style as its
    // parent, and puts it in force.
    control->SetStyleColour(CtrlStyle::kColFill, kRed);
    const VObjectRef<CtrlStyle>& local = control->GetLocalStyle();
    ASSERT_TRUE(local);
    EXPECT_EQ(control->GetEffectiveStyle().Get(), local.Get());
    ASSERT_EQ(local->GetParents().size(), 1u);
    EXPECT_EQ(local->GetParents()[0].Get(), assigned.Get());
    // Blue is only the caller's fallback; getting red shows that the local setting was found.
    EXPECT_EQ(Text(control->GetStyleColour(CtrlStyle::kColFill, kBlue)), Text(kRed));
    EXPECT_FLOAT_EQ(control->GetBorderWidth(), 2.0f) << "the rest comes from the assigned style";
    EXPECT_FALSE(assigned->HasAttribute(CtrlStyle::kColFill)) << "the shared style is untouched";

    VObjectRef<CtrlStyle> more = New();
    more->SetBool(CtrlStyle::kOptDrawText, false);
    // The given settings are copied into the existing local style; more itself is not put in
    // force.
    control->SetStyleAttributes(more);
    EXPECT_EQ(control->GetLocalStyle().Get(), local.Get()) << "one local style";
    EXPECT_FALSE(control->GetEffectiveStyle()->GetBool(CtrlStyle::kOptDrawText));
    // The end index is excluded, so this clears colFill alone.
    control->ClearStyleAttributes(CtrlStyle::kColFill, CtrlStyle::kColFill + 1);
    // Neither the local style nor the assigned one sets the colour now, so the caller's blue is
    // answered, not the class default white.
    EXPECT_EQ(Text(control->GetStyleColour(CtrlStyle::kColFill, kBlue)), Text(kBlue));

    control->SetStyle(assigned);
    EXPECT_FALSE(control->GetLocalStyle()) << "setting the assigned style again drops the copy";
    EXPECT_EQ(control->GetEffectiveStyle().Get(), assigned.Get());

    // Without an assigned style the copy's parent is the class default.
    VObjectRef<CtrlPanel> panel = CtrlPanel::New();
    // No SetStyle came before, so the new local style has to find its parent elsewhere.
    panel->SetStyleBool(CtrlStyle::kOptDrawShadow, true);
    ASSERT_TRUE(panel->GetLocalStyle());
    EXPECT_EQ(panel->GetLocalStyle()->GetParents()[0].Get(), GetClassDefaultStyle(CtrlPanel::GetStaticClass()).Get());
}

TEST_F(Styles, PainterReadsFallBackToTheCallersDefaults)
{
    VObjectRef<Ctrl> bare = Ctrl::New();
    VObjectRef<CtrlStyle> unrooted = New(); // no ApplicationStyle above it
    // With no parent and no settings this style leaves each getter to its fallback.
    bare->SetStyle(unrooted);
    EXPECT_FLOAT_EQ(bare->GetCornerRounding(-3.0f), 0.0f) << "a negative default counts as 0";
    EXPECT_FLOAT_EQ(bare->GetCornerRounding(2.5f), 2.5f);
    EXPECT_EQ(bare->GetTextHorizontalAlign(0), 0) << "the caller's default, not the table's 1";
    EXPECT_EQ(bare->GetTextVerticalAlign(2), 2);
    EXPECT_FLOAT_EQ(bare->GetBorderWidth(), 1.0f);
    EXPECT_EQ(Text(bare->GetStyleColour(CtrlStyle::kColText, kBlue)), Text(kBlue));
    bool corners[4] = {false, false, false, false};
    // The corners default to rounded, although a new style reads kOptRoundTopRight as 0 from its
    // own table.
    bare->GetRoundedCorners(corners);
    EXPECT_TRUE(corners[0] && corners[1] && corners[2] && corners[3]);

    unrooted->SetReal(CtrlStyle::kRealCornerRounding, -4.0f);
    unrooted->SetBool(CtrlStyle::kOptRoundBottomLeft, false);
    EXPECT_FLOAT_EQ(bare->GetCornerRounding(1.0f), -4.0f) << "a value set is answered as it is";
    bare->GetRoundedCorners(corners);
    // Element 2 is the bottom left corner, the only one switched off.
    EXPECT_TRUE(corners[0] && corners[1] && !corners[2] && corners[3]);

    EXPECT_EQ(bare->GetStyleFont(CtrlStyle::kFont).Get(), VClass::GetSharedInstance(VFont::GetStaticClass()))
        << "the shared default font where no style sets one";
    VObjectRef<VFont> small = VFont::MakeFont("DejaVu Sans", 8);
    unrooted->SetFont(CtrlStyle::kFont, small);
    EXPECT_EQ(bare->GetStyleFont(CtrlStyle::kFont).Get(), small.Get());

    // Under ApplicationStyle the table defaults reach the control.
    VObjectRef<Ctrl> rooted = Ctrl::New();
    // No style was set, so ApplicationStyle is in force and its 1 takes precedence over the
    // caller's 0.
    EXPECT_EQ(rooted->GetTextHorizontalAlign(0), 1);
}

TEST_F(Styles, TextOffsetMovesTheRectTowardsTheAlignment)
{
    struct Case {
        float offset;
        int align;
        TRect<float> expected;
    };
    // Rectangles are x, y, width, height. Offset 5 takes 5 from the width of 100; alignments 0 and
    // 1 move x from 10 to 15, alignment 2 moves it back to 5. Offset 150 would leave -50, so the
    // width stops at 0. The unknown alignment 7 gives an empty rectangle.
    const Case cases[] = {
        {5, 0, {15, 0, 95, 20}},   {5, 1, {15, 0, 95, 20}}, {5, 2, {5, 0, 95, 20}},
        {150, 0, {160, 0, 0, 20}}, {5, 7, {0, 0, 0, 0}},
    };
    const TRect<float> rect(10, 0, 100, 20);
    for (const Case& c : cases) {
        VObjectRef<Ctrl> control = Ctrl::New();
        // The style has no parents, so only the two settings below can influence the result.
        control->SetStyle(New());
        control->SetStyleReal(CtrlStyle::kRealTextOffset, c.offset);
        control->SetStyleEnum(CtrlStyle::kEnumTextHorizontalAlign, c.align);
        EXPECT_EQ(control->ApplyTextOffset(rect), c.expected) << "offset " << c.offset << " align " << c.align;
    }
    VObjectRef<Ctrl> none = Ctrl::New();
    none->SetStyle(New());
    EXPECT_EQ(none->ApplyTextOffset(rect), rect) << "no offset in the style";
}

// Every byte is 10 units wide; remembers the font it was asked about.
class ByteWidthContext : public GraphicsContext {
public:
    TSize<int> MeasureString(const SString& text, VFont* font) override
    {
        lastFont = font;
        return TSize<int>(static_cast<int>(text.Length()) * 10, 12);
    }
    VFont* lastFont = nullptr;
};

TEST_F(Styles, ShortenTextUsesTheStylesAlgorithmFontAndTheControlsWidth)
{
    ByteWidthContext gc;
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(0, 0, 40, 10);
    control->SetStyle(New());
    // 8 bytes are 80 units wide and do not fit into 30, yet without an algorithm the text is
    // returned whole.
    EXPECT_EQ(control->ShortenText("abcdefgh", gc, 30.0f), "abcdefgh") << "no algorithm in the style";
    control->SetStyleEnum(CtrlStyle::kEnumTextShortenAlgorithm, 0);
    EXPECT_EQ(control->ShortenText("abcdefgh", gc, 30.0f), "abcdefgh") << "\"none\"";

    VObjectRef<VFont> font = VFont::MakeFont("DejaVu Sans", 9);
    control->SetStyleFont(CtrlStyle::kFont, font);
    control->SetStyleEnum(CtrlStyle::kEnumTextShortenAlgorithm, 3); // "end"
    // Three bytes take exactly 30 units, so a text as wide as the limit still fits; no ellipsis is
    // added.
    EXPECT_EQ(control->ShortenText("abcdefgh", gc, 30.0f), "abc");
    EXPECT_EQ(gc.lastFont, font.Get());
    // A negative width stands for the control's own, where 40 units hold four bytes.
    EXPECT_EQ(control->ShortenText("abcdefgh", gc, -1.0f), "abcd") << "the control's width of 40";
}

} // namespace

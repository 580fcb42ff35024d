// The style editor: the rows for a plain style and for style classes with attributes of their
// own, the editor control of each kind of attribute and what it writes back, the colour picker
// it opens beside the table, and its look on a plain style (a reference image with probes).

#include <gtest/gtest.h>

#include <cfloat>
#include <iterator>
#include <string>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanelStyle.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/pickers/CtrlFontPicker.h"
#include "gui/special/sliders/CtrlTempoBox.h"
#include "tests/gui/inspectors/InspectorsTestSupport.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using VFoundation::SString;

namespace {

const auto* const kFramework =
    ::testing::AddGlobalTestEnvironment(new ZpTest::InspectorsFramework("com.zarnworks.pellucor.styleeditortest"));

// A style class with one attribute of each kind from 32 on (and an enum of two names at 37), or,
// with boolAtColour, a bool where the other has its colour.
class ProbeStyle : public CtrlStyle {
public:
    explicit ProbeStyle(bool boolAtColour = false) : m_boolAtColour(boolAtColour) {}

    struct Row {
        const char* name;
        int type;
    };
    static constexpr Row kRows[] = {{"intProbe", 0}, {"rectProbe", 3}, {"pntProbe", 4}, {"colProbe", 5},
                                    {"objProbe", 8}, {"enumProbe", 9}, {"realProbe", 1}};
    static constexpr int kFirst = 32;
    static constexpr int kEnd = kFirst + static_cast<int>(std::size(kRows));

    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override
    {
        if (index < kFirst || index >= kEnd)
            return CtrlStyle::GetAttributeInfo(index, type, defaultValue);
        Row row = kRows[index - kFirst];
        if (m_boolAtColour && row.type == 5)
            row = Row{"optProbe", 2};
        if (type)
            *type = row.type;
        return row.name;
    }
    void GetAttributeRange(int& first, int& end) const override
    {
        first = kFirst;
        end = kEnd;
    }
    int ConvertEnumValue(unsigned index, uint8_t& value, VString& text, bool toText, bool countOnly) const override
    {
        if (index != 37)
            return CtrlStyle::ConvertEnumValue(index, value, text, toText, countOnly);
        if (countOnly)
            return 2;
        if (toText && value < 2)
            text = value == 0 ? "One" : "Two";
        return 0;
    }

private:
    bool m_boolAtColour;
};

class StyleEditorTest : public ::testing::Test {
protected:
    StyleEditorTest() : root(new CtrlRoot(nullptr, TRect<int>(0, 0, 800, 600)))
    {
        editor = VObjectRef<CtrlStyleEditor>(new CtrlStyleEditor());
        editor->Setup(0, TRect<int>(500, 250, 265, 420), root.Get(), nullptr);
    }

    CtrlTableColumn& Names() const { return *editor->GetTable()->GetColumn(0); }
    int Rows() const { return Names().GetCellCount(); }
    std::string Name(int row) const { return Names().GetCell(static_cast<unsigned>(row))->GetText().c_str(); }
    template <class T>
    T* Editor(int row) const
    {
        Ctrl* control = editor->GetEditorControl(row);
        return control && control->IsKindOf(T::GetStaticClass()) ? static_cast<T*>(control) : nullptr;
    }
    // The user commits text in row's text box.
    void Type(int row, const char* text) const
    {
        CtrlTextBox* box = Editor<CtrlTextBox>(row);
        ASSERT_TRUE(box) << "row " << row;
        box->SetText(text);
        box->RaiseEvent(CtrlEvent::eAction);
    }
    static bool IsCheckBox(const CtrlButton& button)
    {
        return button.GetRenderer() && button.GetRenderer()->IsKindOf(CheckBoxButtonRenderer::GetStaticClass()) &&
               !button.IsMomentary();
    }

    VObjectRef<CtrlRoot> root;
    VObjectRef<CtrlStyleEditor> editor;
};

} // namespace

TEST_F(StyleEditorTest, RowsFollowTheStyleClassAndEachKindGetsItsEditor)
{
    VObjectRef<CtrlStyle> plain(new CtrlStyle());
    editor->EditThisStyle(plain);
    ASSERT_EQ(Rows(), 32);
    EXPECT_STREQ(editor->GetTable()->GetColumn(0)->GetTitle().c_str(), "Attribute");
    EXPECT_STREQ(editor->GetTable()->GetColumn(1)->GetTitle().c_str(), "Value");
    EXPECT_EQ(Name(0), "optDrawShadow");
    EXPECT_EQ(Name(31), "enumShadowStyle");
    ASSERT_TRUE(Editor<CtrlButton>(0));
    EXPECT_TRUE(IsCheckBox(*Editor<CtrlButton>(0)));
    EXPECT_EQ(Editor<CtrlButton>(0)->GetId(), 0);
    CtrlPopupButton* shadowStyle = Editor<CtrlPopupButton>(31);
    ASSERT_TRUE(shadowStyle);
    ASSERT_EQ(shadowStyle->GetItemCount(), 2);
    EXPECT_STREQ(shadowStyle->GetItemText(0).c_str(), "Blurred");
    EXPECT_STREQ(shadowStyle->GetItemText(1).c_str(), "Solid");
    EXPECT_EQ(shadowStyle->GetId(), 31);
    ASSERT_TRUE(Editor<CtrlButton>(CtrlStyle::kColFill));
    EXPECT_TRUE(Editor<CtrlButton>(CtrlStyle::kColFill)->IsMomentary());
    ASSERT_TRUE(Editor<CtrlTextBox>(CtrlStyle::kRealCornerRounding));
    EXPECT_STREQ(Editor<CtrlTextBox>(CtrlStyle::kRealCornerRounding)->GetText().c_str(), "0.000");

    VObjectRef<CtrlStyle> table(new CtrlTableViewPanelStyle());
    editor->EditThisStyle(table);
    EXPECT_EQ(Rows(), 43);
    EXPECT_EQ(Name(42), "realColDividerThickness");
    editor->EditThisStyle(plain);
    EXPECT_EQ(Rows(), 32);
    EXPECT_EQ(editor->GetTable()->GetColumn(1)->GetCellCount(), 32);
    editor->EditThisStyle(VObjectRef<CtrlStyle>());
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(editor->GetEditedStyle());
}

TEST_F(StyleEditorTest, TextsAreReadBackIntoTheStyle)
{
    VObjectRef<ProbeStyle> style(new ProbeStyle());
    editor->EditThisStyle(style);
    ASSERT_EQ(Rows(), ProbeStyle::kEnd);
    int actions = 0;
    editor->SetEventHandler(CtrlEvent::eAction, [&actions](const CtrlEvent&) { ++actions; });

    struct IntCase {
        const char* text;
        int value;
    };
    // An int row reads what is typed as every number field does (exponents, hexadecimal, infinity,
    // a decimal comma), rounds half away from zero as the attribute inspector's int rows do, and
    // keeps a number beyond the geometry bound at the bound, as a skin's is.
    const IntCase ints[] = {
        {"99999999999", kMaxGeometry},
        {"-2147483648", -kMaxGeometry},
        {"12abc", 12},
        {"  -7", -7},
        {"abc", 0},
        {"", 0},
        {"1e400", kMaxGeometry},
        {"-1e400", -kMaxGeometry},
        {"1e3", 1000},
        {"inf", kMaxGeometry},
        {"0x10", 16},
        {"2.5", 3},
        {"-2.5", -3},
        {"2,5", 3},
        {"0.49999997", 0},
        {"nan", 0},
    };
    for (const IntCase& c : ints) {
        Type(32, c.text);
        EXPECT_EQ(style->GetInt(32), c.value) << "\"" << c.text << "\"";
    }
    Type(33, "(5, 6, 7, 8)");
    EXPECT_EQ(style->GetRect(33), TRect<int>(5, 6, 7, 8));
    Type(34, "-3, 4");
    EXPECT_EQ(style->GetPoint(34), TPoint<int>(0, 4));
    Type(38, "1.5");
    EXPECT_FLOAT_EQ(style->GetReal(38), 1.5f);
    EXPECT_EQ(actions, static_cast<int>(std::size(ints)) + 3);

    CtrlPopupButton* popup = Editor<CtrlPopupButton>(37);
    ASSERT_TRUE(popup);
    popup->SetValue(1);
    popup->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(style->GetEnum(37), 1);

    // The next showing formats what was stored; a value without a name selects nothing.
    style->SetEnum(37, 5);
    editor->EditThisStyle(style);
    EXPECT_STREQ(Editor<CtrlTextBox>(33)->GetText().c_str(), "5, 6, 7, 8");
    EXPECT_STREQ(Editor<CtrlTextBox>(34)->GetText().c_str(), "0, 4");
    EXPECT_STREQ(Editor<CtrlTextBox>(38)->GetText().c_str(), "1.500");
    EXPECT_EQ(Editor<CtrlPopupButton>(37)->GetIntValue(), -1);
    EXPECT_FALSE(editor->GetEditorControl(36)) << "an object row has no editor";

    // With no style, the editors write nothing.
    CtrlTextBox* box = Editor<CtrlTextBox>(32);
    VObjectRef<Ctrl> held(box);
    editor->EditThisStyle(VObjectRef<CtrlStyle>());
    box->SetText("99");
    box->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(style->GetInt(32), 0);
}

TEST_F(StyleEditorTest, ARealRowReadsAFractionUnderADecimalCommaLocale)
{
    ZpTest::GermanLocale german(LC_NUMERIC);
    if (!german.IsActive())
        GTEST_SKIP() << german.WhyNot();
    VObjectRef<ProbeStyle> style(new ProbeStyle());
    editor->EditThisStyle(style);
    Type(38, "1.5");
    EXPECT_FLOAT_EQ(style->GetReal(38), 1.5f);
    editor->EditThisStyle(style);
    EXPECT_STREQ(Editor<CtrlTextBox>(38)->GetText().c_str(), "1.500");
}

// Every field a number is typed into reads it alike: a value box over every float, the tempo
// box's editor over its 20..250, and a real row here over the geometry bound, whose cell then
// shows what was stored as a fresh showing of the row would. Under the C locale and under a
// German one.
TEST_F(StyleEditorTest, NumberFieldsReadADecimalCommaAndAnOverflowAsTheEndItRunsTo)
{
    struct Row {
        const char* typed;
        float value;
        float tempo;
        float style;
    };
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    const Row rows[] = {
        {"1,5", 1.5f, 20.0f, 1.5f},        {"1.5", 1.5f, 20.0f, 1.5f},       {"0,5", 0.5f, 20.0f, 0.5f},
        {"120,5", 120.5f, 120.5f, 120.5f}, {"1e400", FLT_MAX, 250.0f, kFar}, {"-1e400", -FLT_MAX, 20.0f, -kFar},
        {"inf", FLT_MAX, 250.0f, kFar},    {"abc", 0.0f, 20.0f, 0.0f},       {"-3e38", -3e38f, 20.0f, -kFar},
    };
    VObjectRef<CtrlValueBox> valueBox = CtrlValueBox::New();
    valueBox->SetRange(-FLT_MAX, FLT_MAX, 1.0f);
    VObjectRef<CtrlTempoBox> tempoBox(new CtrlTempoBox());
    tempoBox->SetBounds(0, 0, 80, 24);
    CtrlTextBox& tempoEditor = *tempoBox->GetEditor();
    VObjectRef<ProbeStyle> style(new ProbeStyle());
    editor->EditThisStyle(style);
    const auto readEvery = [&](const char* locale) {
        for (const Row& row : rows) {
            const std::string what = std::string("\"") + row.typed + "\" under " + locale;
            valueBox->SetText(row.typed);
            EXPECT_EQ(valueBox->GetFloatValue(), row.value) << "value box, " << what;
            tempoEditor.SetText(row.typed);
            tempoEditor.RaiseEvent(CtrlEvent::eAction);
            EXPECT_EQ(tempoBox->GetTempo(), row.tempo) << "tempo box, " << what;
            Type(38, row.typed);
            EXPECT_EQ(style->GetReal(38), row.style) << "style editor, " << what;
            const std::string shown = Editor<CtrlTextBox>(38)->GetText().c_str();
            editor->EditThisStyle(style);
            EXPECT_EQ(shown, Editor<CtrlTextBox>(38)->GetText().c_str()) << "style editor's cell, " << what;
        }
    };
    readEvery("the C locale");
    ZpTest::GermanLocale german(LC_NUMERIC);
    if (!german.IsActive())
        GTEST_SKIP() << "read under the C locale only: " << german.WhyNot();
    readEvery("a German locale");
}

TEST_F(StyleEditorTest, ARowThatChangesKindGetsTheEditorOfItsNewKind)
{
    editor->EditThisStyle(VObjectRef<CtrlStyle>(new ProbeStyle()));
    ASSERT_TRUE(Editor<CtrlButton>(35));
    EXPECT_TRUE(Editor<CtrlButton>(35)->IsMomentary());
    editor->EditThisStyle(VObjectRef<CtrlStyle>(new ProbeStyle(true)));
    ASSERT_TRUE(Editor<CtrlButton>(35));
    EXPECT_TRUE(IsCheckBox(*Editor<CtrlButton>(35)));
    // Rows of an unchanged kind keep their controls.
    Ctrl* intBox = editor->GetEditorControl(32);
    editor->EditThisStyle(VObjectRef<CtrlStyle>(new ProbeStyle()));
    EXPECT_EQ(editor->GetEditorControl(32), intBox);
}

TEST_F(StyleEditorTest, TheColourPickerOpensLeftOfTheTableInsideTheRootAndWritesThatRowOnly)
{
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetColour(CtrlStyle::kColBorder, SColour(1, 2, 3, 255));
    editor->EditThisStyle(style);

    // Each row's picker: 300 x 300 left of the table, centred on the button unless that would
    // come within 2 pixels of the root's bottom.
    struct Case {
        int row;
        const char* colour;
    };
    for (const Case& c : {Case{CtrlStyle::kColBorder, "1, 2, 3, 255"}, Case{CtrlStyle::kColText, nullptr}}) {
        CtrlButton* button = Editor<CtrlButton>(c.row);
        ASSERT_TRUE(button);
        button->RaiseEvent(CtrlEvent::eAction);
        CtrlColourPicker* picker = editor->GetColourPicker();
        ASSERT_TRUE(picker && picker->GetParent()) << "shown";
        const TRect<int> b = button->GetAbsoluteRect();
        const TRect<int> t = editor->GetTable()->GetAbsoluteRect();
        const int centred = b.y + b.h / 2 - 150;
        const int y = std::min(centred, 600 - 3 - 300);
        EXPECT_EQ(picker->GetAbsoluteRect(), TRect<int>(t.x - 300, y, 300, 300)) << "row " << c.row;
        EXPECT_EQ(picker->GetAnchorPoint(), b.y + b.h / 2 - y);
        EXPECT_EQ(picker->GetAnchorEdge(), kEdgeRight);
        if (c.colour)
            EXPECT_EQ(std::string(picker->GetColour().ToString().c_str()), c.colour);
        else
            EXPECT_LT(y, centred) << "near the bottom the picker moves up";

        // A press outside closes it.
        root->OnMouseMove(TPoint<int>(5, 5), 0);
        root->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
        root->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
        EXPECT_FALSE(picker->GetParent());
        EXPECT_FALSE(picker->IsVisible());
    }

    // A choice goes to the row opened last, and the picker stays open.
    CtrlButton* fill = Editor<CtrlButton>(CtrlStyle::kColFill);
    fill->RaiseEvent(CtrlEvent::eAction);
    CtrlColourPicker* picker = editor->GetColourPicker();
    picker->GetSystemGrid()->GetChildAt(0)->RaiseEvent(CtrlEvent::eAction);
    const SString aqua = VColour::GetStandardColours().front()->ToString();
    EXPECT_EQ(style->GetColour(CtrlStyle::kColFill).ToString(), aqua);
    EXPECT_EQ(fill->GetLocalStyle()->GetColour(CtrlStyle::kColFill).ToString(), aqua);
    EXPECT_EQ(style->GetColour(CtrlStyle::kColBorder).ToString(), "1, 2, 3, 255");
    EXPECT_TRUE(picker->GetParent() && picker->IsVisible());

    // Too close to the root's left edge for the picker to fit: it stays inside the root.
    root->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    root->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    editor->SetBounds(100, 0, 265, 420);
    fill->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(picker->GetAbsoluteRect().x, 0);
    EXPECT_GE(picker->GetAbsoluteRect().y, 0);
}

TEST_F(StyleEditorTest, TheFontRowNamesFamilySizeAndBoldBeforeAndAfterAChoice)
{
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetFont(CtrlStyle::kFont, VObjectRef<VFont>(new VFont("DejaVu Sans", 12, true)));
    editor->EditThisStyle(style);
    CtrlButton* button = Editor<CtrlButton>(CtrlStyle::kFont);
    ASSERT_TRUE(button);
    EXPECT_STREQ(button->GetText().c_str(), "DejaVu Sans 12 , Bold");

    // A choice in the font picker: written to the style, and named without the comma.
    button->RaiseEvent(CtrlEvent::eAction);
    CtrlFontPicker* picker = editor->GetFontPicker();
    ASSERT_TRUE(picker && picker->GetParent()) << "shown";
    const struct {
        bool bold;
        const char* shown;
    } choices[] = {{false, "DejaVu Sans Mono 14  "}, {true, "DejaVu Sans Mono 14 Bold"}};
    for (const auto& choice : choices) {
        picker->SetSelectedFont(VObjectRef<VFont>(new VFont("DejaVu Sans Mono", 14, choice.bold)));
        picker->RaiseEvent(CtrlEvent::eAction);
        EXPECT_STREQ(button->GetText().c_str(), choice.shown);
        ASSERT_TRUE(style->GetFont(CtrlStyle::kFont));
        EXPECT_EQ(style->GetFont(CtrlStyle::kFont)->IsBold(), choice.bold);
    }
    style->SetFont(CtrlStyle::kFont, VObjectRef<VFont>(new VFont("DejaVu Sans", 10, false)));
    editor->EditThisStyle(style);
    EXPECT_STREQ(button->GetText().c_str(), "DejaVu Sans 10  ");
}

// A font of a size beyond any screen (the largest int), given by a program, reaches the row and
// the picker kept within the drawable range, and the editor draws it.
TEST_F(StyleEditorTest, TheFontRowShowsAFontOfAnySizeWithinTheDrawableRange)
{
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetFont(CtrlStyle::kFont, VObjectRef<VFont>(new VFont("DejaVu Sans", 2147483647, true)));
    editor->EditThisStyle(style);
    CtrlButton* button = Editor<CtrlButton>(CtrlStyle::kFont);
    ASSERT_TRUE(button);
    EXPECT_EQ(std::string(button->GetText().c_str()), "DejaVu Sans " + std::to_string(VFont::kMaxSize) + " , Bold");
    button->RaiseEvent(CtrlEvent::eAction);
    CtrlFontPicker* picker = editor->GetFontPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->GetSelectedFont()->GetSize(), VFont::kMaxSize);

    ZpTest::TestCanvas canvas(root->GetWidth(), root->GetHeight());
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), root->GetLocalRect());
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();
}

TEST_F(StyleEditorTest, APlainStyleLooksTheSame)
{
    VObjectRef<CtrlRoot> small(new CtrlRoot(nullptr, TRect<int>(0, 0, 275, 430)));
    VObjectRef<CtrlStyleEditor> shown(new CtrlStyleEditor());
    shown->Setup(0, TRect<int>(0, 0, 275, 430), small.Get(), nullptr);
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetColour(CtrlStyle::kColBorder, SColour(200, 30, 40, 255));
    shown->EditThisStyle(style);

    ZpTest::TestCanvas canvas(275, 430);
    small->BeginDraw(canvas.GetCairo(), small->GetSize(), small->GetLocalRect());
    small->Draw(*small->GetGraphicsContext());
    small->EndDraw();
    // The colour button of colBorder fills the value cell of row 7: rows of 20 under the table's
    // header, the value column 150 right of the table's left edge. (The table's anchors, all
    // fixed to the near edges at 0, stretch it over the whole editor.)
    const TRect<int> table = shown->GetTable()->GetRect();
    EXPECT_EQ(table, TRect<int>(0, 0, 275, 430));
    const int rowY = table.y + shown->GetTable()->GetHeaderHeight() + 7 * 20 + 10;
    EXPECT_TRUE(ZpTest::PixelNear(canvas, table.x + 150 + 40, rowY, ZpTest::Rgba{200, 30, 40, 255}, 6));
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, table.x + 150 + 40, rowY + 20, ZpTest::Rgba{200, 30, 40, 255}, 6));
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, table.x + 100, rowY, ZpTest::Rgba{200, 30, 40, 255}, 6));
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/inspectors/golden/style_editor_plain.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

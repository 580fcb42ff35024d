// The attribute inspector: the rows a control's saved attributes give, the editor each name gets,
// and the edited value written back into every selected control.

#include <gtest/gtest.h>

#include <string>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/renderers/CheckBoxButtonRenderer.h"
#include "gui/inspectors/CtrlAttributeInspector.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "gui/special/plots/CtrlHistogram.h"
#include "tests/gui/inspectors/InspectorsTestSupport.h"
#include "tests/support/GermanLocale.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SString;
using Controls = CtrlAttributeInspector::Controls;

namespace {

// Exercises the inspector through its own editors: a test selects controls, finds a row by
// attribute name, changes the editor in it, raises eAction to commit, and then compares what the
// controls hold. The fixture supplies the root, the inspector and the lookups, and CountedPanel
// supplies attributes whose loaded text can be examined. The constant exists for its initializer,
// which registers the framework before the tests run; gtest takes ownership of the environment, so
// nothing here deletes it.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(
    new ZpTest::InspectorsFramework("com.zarnworks.pellucor.attributeinspectortest"));

// A control with an int attribute and a flag it writes in capitals, keeping the texts it loads.
class CountedPanel : public Ctrl {
    V_DECLARE_CLASS(CountedPanel)
    explicit CountedPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}
    // Saving produces the attributes the inspector turns into rows, and loading receives the
    // edited values. The base class goes first in both directions, so inherited attributes take
    // part too.
    void Serialize(VFoundation::SerializationNode* node, int direction) override
    {
        Ctrl::Serialize(node, direction);
        if (VFoundation::IsSaving(direction)) {
            node->SetIntAttribute("intCount", count);
            node->SetAttribute("optLoud", loud.c_str());
        } else {
            // Keeps the raw text beside the parsed number, so a test can tell "12.000000" from
            // "12" although both load as 12.
            stored = node->GetAttribute("intCount").c_str();
            count = node->GetIntAttribute("intCount");
            loud = node->GetAttribute("optLoud").c_str();
        }
    }
    int count = 0;
    std::string stored;
    // The capitals are deliberate input: the flag has to be recognised as on in this spelling too.
    std::string loud = "TRUE";
};
V_IMPLEMENT_CREATABLE_CLASS(CountedPanel, Ctrl)

class AttributeInspectorTest : public ::testing::Test {
protected:
    // The root is declared before the inspector, so it exists when Setup needs it and the fixture
    // drops its inspector reference first.
    AttributeInspectorTest() : root(new CtrlRoot(nullptr, TRect<int>(0, 0, 600, 600)))
    {
        inspector = CtrlAttributeInspector::Create();
        inspector->Setup(0, TRect<int>(0, 0, 300, 500), root.Get(), nullptr);
    }

    VObjectRef<CtrlButton> MakeButton(const char* text) const
    {
        VObjectRef<CtrlButton> button = CtrlButton::Create();
        button->SetText(text);
        button->Setup(0, TRect<int>(10, 10, 80, 20), root.Get(), nullptr);
        return button;
    }
    // Replaces the selection with these controls; an empty list clears it.
    void Show(std::initializer_list<Ctrl*> controls) const
    {
        Controls list;
        for (Ctrl* control : controls)
            list.Append(VObjectRef<VObject>(control));
        inspector->SetControls(list);
    }
    int Rows() const
    {
        // Rows are counted in the name column, and a table without that column counts as 0 rows.
        CtrlTableColumn* names = inspector->GetTable()->GetColumn(0).Get();
        return names ? names->GetCellCount() : 0;
    }
    std::string Name(int row) const { return inspector->GetTable()->GetCell(0, row)->GetText().c_str(); }
    // Gives the first row whose name matches, or -1 if there is none. Name returns a std::string,
    // so the comparison is by content and not by pointer.
    int RowOf(const char* name) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Name(row) == name)
                return row;
        return -1;
    }
    template <class T>
    T* Editor(int row) const
    {
        // Null stands both for a row without an editor and for an editor of another class, so
        // asserting the result also checks the editor's type. The static_cast is reached only
        // after IsKindOf has agreed.
        Ctrl* control = inspector->GetValueControl(row);
        return control && control->IsKindOf(T::GetStaticClass()) ? static_cast<T*>(control) : nullptr;
    }

    VObjectRef<CtrlRoot> root;
    VObjectRef<CtrlAttributeInspector> inspector;
};

} // namespace

TEST_F(AttributeInspectorTest, AButtonGivesItsSixAttributesInByteOrderWithTheirEditors)
{
    VObjectRef<CtrlButton> button = MakeButton("OK");
    Show({button.Get()});
    const char* expected[] = {"optClipChildren",    "optClipSelf", "optIsMomentary",
                              "optSendOnMouseDown", "realAlpha",   "text"};
    // This has to stop the test on failure, because the loop below indexes the six expected names
    // by row.
    ASSERT_EQ(Rows(), 6);
    EXPECT_TRUE(inspector->GetTable()->IsEnabled());
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(Name(row), expected[row]);
        ASSERT_TRUE(inspector->GetValueControl(row)) << expected[row];
        EXPECT_EQ(inspector->GetValueControl(row)->GetId(), row);
    }
    // The first four rows are the "opt" flags. Their editors are buttons that are not momentary,
    // so they keep their state, and they are drawn as check boxes.
    for (int row = 0; row < 4; ++row) {
        CtrlButton* check = Editor<CtrlButton>(row);
        ASSERT_TRUE(check);
        EXPECT_FALSE(check->IsMomentary());
        EXPECT_TRUE(check->GetRenderer()->IsKindOf(CheckBoxButtonRenderer::GetStaticClass()));
    }
    ASSERT_TRUE(Editor<CtrlValueStepper>(4));
    // The test sets no alpha, so 1 is the value a new button has.
    EXPECT_FLOAT_EQ(Editor<CtrlValueStepper>(4)->GetFloatValue(), 1.0f);
    ASSERT_TRUE(Editor<CtrlTextBox>(5));
    EXPECT_STREQ(Editor<CtrlTextBox>(5)->GetText().c_str(), "OK");
}

TEST_F(AttributeInspectorTest, AnEditIsWrittenIntoEverySelectedControl)
{
    VObjectRef<CtrlButton> first = MakeButton("OK");
    VObjectRef<CtrlButton> second = MakeButton("Go");
    // Both start as momentary, so the final checks can pass only if the edit reached each button.
    first->SetMomentary(true);
    second->SetMomentary(true);
    Show({first.Get(), second.Get()});
    CtrlTextBox* text = Editor<CtrlTextBox>(RowOf("text"));
    ASSERT_TRUE(text);
    text->SetText("Cancel");
    // Setting the text stands for typing; the action event is the commit that writes it to both
    // buttons.
    text->RaiseEvent(CtrlEvent::eAction);
    EXPECT_STREQ(first->GetText().c_str(), "Cancel");
    EXPECT_STREQ(second->GetText().c_str(), "Cancel");

    CtrlButton* momentary = Editor<CtrlButton>(RowOf("optIsMomentary"));
    ASSERT_TRUE(momentary);
    EXPECT_TRUE(momentary->GetBoolValue());
    momentary->SetValue(false);
    momentary->RaiseEvent(CtrlEvent::eAction);
    EXPECT_FALSE(first->IsMomentary());
    EXPECT_FALSE(second->IsMomentary());
}

TEST_F(AttributeInspectorTest, StepperValuesAreStoredWithSixDecimals)
{
    VObjectRef<CountedPanel> panel(new CountedPanel());
    panel->Setup(0, TRect<int>(0, 0, 10, 10), root.Get(), nullptr);
    Show({panel.Get()});
    CtrlValueStepper* stepper = Editor<CtrlValueStepper>(RowOf("intCount"));
    ASSERT_TRUE(stepper);
    stepper->SetValue(12.0f);
    stepper->RaiseEvent(CtrlEvent::eAction);
    // The stepper's 12 travels as text with six decimals, and the panel's integer read turns it
    // back into 12.
    EXPECT_EQ(panel->stored, "12.000000");
    EXPECT_EQ(panel->count, 12);
}

// An int row stores the whole number it shows, whatever was typed: fractions with a point or a
// comma round half away from zero both in the row and in the control, and text beyond the range
// or that is no number stores the row's limit or 0 as it shows them. A fraction reached without
// typing (a drag) is stored as shown too.
TEST_F(AttributeInspectorTest, AnIntRowStoresTheWholeNumberItShows)
{
    VObjectRef<CountedPanel> panel(new CountedPanel());
    panel->Setup(0, TRect<int>(0, 0, 10, 10), root.Get(), nullptr);
    Show({panel.Get()});
    CtrlValueStepper* stepper = Editor<CtrlValueStepper>(RowOf("intCount"));
    ASSERT_TRUE(stepper);
    CtrlValueBox* box = stepper->GetValueBox();
    // The limit is read from the box, so the table below follows the row's real range. The next
    // check makes sure the range is symmetric, since -limit is expected for "-1e400".
    const int limit = static_cast<int>(box->GetMaxValue());
    ASSERT_EQ(static_cast<int>(box->GetMinValue()), -limit);

    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. "0.49999997" catches rounding done
    // by adding 0.5 in float, where the sum becomes 1 instead of staying below it. "1e400" is too
    // large even for a double and has to end at the limit.
    const struct {
        const char* typed;
        int shown; // and stored
    } rows[] = {
        {"2.5", 3}, {"2,5", 3},       {"-0.6", -1},       {"-2.5", -3},           {"0.4", 0}, {"0.49999997", 0},
        {"12", 12}, {"1e400", limit}, {"-1e400", -limit}, {"99999999999", limit}, {"nan", 0}, {"no number", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // A number that no typed text here spells, so a commit that never reached the panel would
        // not go unnoticed.
        panel->count = 7777;
        box->SetText(row.typed);
        box->RaiseEvent(CtrlEvent::eAction);
        EXPECT_EQ(std::string(box->GetText().c_str()), std::to_string(row.shown));
        EXPECT_EQ(panel->count, row.shown);
        // The text already holds the whole number: "2.5" arrives as "3.000000", so the rounding is
        // done in the row and not by the panel's integer read.
        EXPECT_EQ(panel->stored, std::to_string(row.shown) + ".000000");
    }

    // Sets the value without any text being typed, and the event comes from the stepper instead of
    // its box. 2.7 still has to be shown and stored as 3.
    box->SetValue(2.7f);
    stepper->RaiseEvent(CtrlEvent::eAction);
    EXPECT_STREQ(box->GetText().c_str(), "3");
    EXPECT_EQ(panel->count, 3) << "dragged to 2.7";
}

TEST_F(AttributeInspectorTest, AFractionReadsAndCommitsTheSameUnderADecimalCommaLocale)
{
    ZpTest::GermanLocale german(LC_NUMERIC);
    // The German locale may not be available on the machine; the test is then skipped with the
    // reason.
    if (!german.IsActive())
        GTEST_SKIP() << german.WhyNot();
    VObjectRef<CtrlButton> button = MakeButton("OK");
    button->SetAlpha(0.5f);
    Show({button.Get()});
    CtrlValueStepper* alpha = Editor<CtrlValueStepper>(RowOf("realAlpha"));
    ASSERT_TRUE(alpha);
    EXPECT_FLOAT_EQ(alpha->GetFloatValue(), 0.5f);
    // The text keeps its decimal point even though the locale would write 0,5.
    EXPECT_STREQ(alpha->GetValueBox()->GetText().c_str(), "0.5");
    // Committed unchanged, the button keeps its alpha.
    alpha->RaiseEvent(CtrlEvent::eAction);
    // Reading the stored text with the locale's comma would stop at the point and turn 0.5 into 0.
    EXPECT_FLOAT_EQ(button->GetAlpha(), 0.5f);
}

// A number setting without a number prefix is edited as text: what is typed reaches the control
// as a skin's number would, within the geometry bound, whatever float or overflow it spells.
TEST_F(AttributeInspectorTest, ANumberTypedAsTextIsKeptWithinTheGeometryBound)
{
    VObjectRef<CtrlHistogram> histogram(new CtrlHistogram());
    histogram->Setup(0, TRect<int>(0, 0, 30, 100), root.Get(), nullptr);
    Show({histogram.Get()});
    // The bound converted to float, as the histogram's wheel delta is compared as a float.
    constexpr auto kFar = static_cast<float>(kMaxGeometry);
    // 0.25 lies within the bound and stays exact. The next two fit in a float but exceed the
    // bound, and the "1e400" pair overflows even a double; all four end at the bound with their
    // sign kept.
    const struct {
        const char* typed;
        float stored;
    } rows[] = {{"0.25", 0.25f}, {"3.4028234e38", kFar}, {"-3e38", -kFar}, {"1e400", kFar}, {"-1e400", -kFar}};
    for (const auto& row : rows) {
        // The editor is looked up on each pass, so the loop does not depend on a commit leaving
        // the previous one in place.
        CtrlTextBox* wheel = Editor<CtrlTextBox>(RowOf("WheelDelta"));
        ASSERT_TRUE(wheel);
        wheel->SetText(row.typed);
        wheel->RaiseEvent(CtrlEvent::eAction);
        EXPECT_EQ(histogram->GetWheelDelta(), row.stored) << row.typed;
    }
}

TEST_F(AttributeInspectorTest, CapitalTrueShowsOnAndOffStoresFalse)
{
    VObjectRef<CountedPanel> panel(new CountedPanel());
    Show({panel.Get()});
    CtrlButton* check = Editor<CtrlButton>(RowOf("optLoud"));
    ASSERT_TRUE(check);
    // The panel starts with "TRUE", which the check box has to read as on.
    EXPECT_TRUE(check->GetBoolValue());
    check->SetValue(false);
    check->RaiseEvent(CtrlEvent::eAction);
    // Switching off writes the lower-case word, whatever spelling the flag had before.
    EXPECT_EQ(panel->loud, "false");
}

TEST_F(AttributeInspectorTest, RowsShrinkAndMixedOrEmptySelectionsDisableTheTable)
{
    VObjectRef<CtrlButton> button = MakeButton("OK");
    VObjectRef<CountedPanel> panel(new CountedPanel());
    Show({button.Get()});
    const int buttonRows = Rows();
    Show({panel.Get()});
    // The panel gives fewer rows than the button, so the surplus rows of the earlier selection
    // must go.
    EXPECT_LT(Rows(), buttonRows);
    // Both columns have to shrink together, or names and editors would no longer line up.
    EXPECT_EQ(inspector->GetTable()->GetColumn(1)->GetCellCount(), Rows());
    const int panelRows = Rows();

    Show({panel.Get(), button.Get()});
    EXPECT_FALSE(inspector->GetTable()->IsEnabled());
    // A mixed selection only disables the table; the rows of the panel shown before it stay.
    EXPECT_EQ(Rows(), panelRows);
    Show({button.Get()});
    EXPECT_TRUE(inspector->GetTable()->IsEnabled());
    Show({});
    EXPECT_FALSE(inspector->GetTable()->IsEnabled());
    // An empty selection likewise leaves the button's rows in place, but disabled.
    EXPECT_EQ(Rows(), buttonRows);
}

// A row shows what the control holds once it has taken the value, and its range covers every
// number a control can hold (the geometry bound): a value the control refuses reads back as the
// control keeps it, and one beyond a few thousand survives being committed unchanged.
TEST_F(AttributeInspectorTest, ARowShowsWhatTheControlHoldsAfterEachCommit)
{
    VObjectRef<CtrlTableView> table = CtrlTableView::Create();
    table->Setup(0, TRect<int>(0, 0, 200, 200), root.Get(), nullptr);
    table->SetHeaderHeight(20000);
    Show({table.Get()});
    CtrlValueStepper* row = Editor<CtrlValueStepper>(RowOf("intHeaderHeight"));
    ASSERT_TRUE(row);
    CtrlValueBox* box = row->GetValueBox();
    EXPECT_STREQ(box->GetText().c_str(), "20000");
    row->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(table->GetHeaderHeight(), 20000) << "committed unchanged";

    // The row's range includes negative numbers but the table's height does not: "-5" is held as
    // 0. The height is 20000 before the first entry, so 0 there shows that the value was replaced
    // and not just ignored. "1e3" shows that an exponent is read, and 2.5 rounds to 3.
    const struct {
        const char* typed;
        int held; // by the table, and shown by the row
    } rows[] = {{"-4194305", 0}, {"-5", 0}, {"4194305", kMaxGeometry}, {"1e3", 1000}, {"2.5", 3}};
    for (const auto& typed : rows) {
        SCOPED_TRACE(typed.typed);
        box->SetText(typed.typed);
        box->RaiseEvent(CtrlEvent::eAction);
        // Three places have to agree after a commit: the table's height, the text in the box and
        // the stepper's value. For "-5" all three are 0, so the typed text must not stay visible.
        EXPECT_EQ(table->GetHeaderHeight(), typed.held);
        EXPECT_EQ(std::string(box->GetText().c_str()), std::to_string(typed.held));
        EXPECT_EQ(row->GetIntValue(), typed.held);
    }
}

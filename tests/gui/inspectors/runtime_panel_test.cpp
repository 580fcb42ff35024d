// The runtime class panels: what the first visible tick lists, "Hide 0!", "Snap!", the filter,
// the row texts, refreshing only while visible, and "Export cache" with and without a root.

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/images/VImage.h"
#include "gui/inspectors/CtrlQLZRuntimeObjectPanel.h"
#include "gui/inspectors/CtrlQLZRuntimePanel.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/gui/inspectors/InspectorsTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using VFoundation::SString;
using Entry = CtrlQLZRuntimeObjectPanel::Entry;

namespace {

// Initialising this namespace-scope constant registers the environment before the tests run.
// GoogleTest owns and deletes the object, so the pointer must not be deleted here.
const auto* const kFramework =
    ::testing::AddGlobalTestEnvironment(new ZpTest::InspectorsFramework("com.zarnworks.pellucor.runtimepaneltest"));

// Classes of the test's own, each used only where a test says so.
#define PROBE_CLASS(Name)                                                                                              \
    class Name : public VObject {                                                                                      \
        V_DECLARE_CLASS(Name)                                                                                          \
        explicit Name(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}                                            \
    };                                                                                                                 \
    V_IMPLEMENT_CREATABLE_CLASS(Name, VObject)
// Counters belong to the class and last as long as the process, so a probe shared between tests
// would carry counts from one to the next. NeverMadeProbe can serve two tests because neither
// creates an instance.
PROBE_CLASS(NeverMadeProbe)
PROBE_CLASS(IdleProbe)
PROBE_CLASS(SnapProbe)
PROBE_CLASS(XCTRLProbe)
PROBE_CLASS(MostAtOnceProbe)
PROBE_CLASS(LateProbe)
PROBE_CLASS(SortProbeFew)
PROBE_CLASS(SortProbeMany)

class RuntimePanelTest : public ::testing::Test {
protected:
    // Builds the panel under a root without a native window. The alert and folder functions are
    // replaced, so tests see the alert texts and supply the folder without a dialog. The folder is
    // read at the moment of the question, which lets a test set it just before exporting.
    RuntimePanelTest() : root(new CtrlRoot(nullptr, TRect<int>(0, 0, 900, 600)))
    {
        frame = CtrlQLZRuntimePanel::Create();
        frame->Setup(0, TRect<int>(0, 0, 900, 600), root.Get(), nullptr);
        panel = frame->GetObjectPanel();
        panel->SetAlertFunction([this](const SString& text) { alerts.push_back(text.c_str()); });
        panel->SetFolderFunction([this]() {
            // Counting the questions lets a test prove that an export stopped before asking for a
            // folder.
            ++folderQuestions;
            return folder;
        });
    }

    // Returns the texts in row order, so an index found in Names() points to the same row in each
    // other column.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        CtrlTableColumn& cells = *panel->GetTable()->GetColumn(column);
        for (int row = 0; row < cells.GetCellCount(); ++row)
            texts.push_back(cells.GetCell(static_cast<unsigned>(row))->GetText().c_str());
        return texts;
    }
    std::vector<std::string> Names() const { return Column(0); }
    bool Lists(const char* name) const
    {
        const auto names = Names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Does by hand what a click does: flips the value, then raises the action. The list is
    // expected to change at a following OnTimer, not here.
    static void Toggle(CtrlButton& button)
    {
        button.SetValue(!button.GetBoolValue());
        button.RaiseEvent(CtrlEvent::eAction);
    }

    VObjectRef<CtrlRoot> root;
    VObjectRef<CtrlQLZRuntimePanel> frame;
    // A plain pointer into frame, valid for as long as the fixture holds frame.
    CtrlQLZRuntimeObjectPanel* panel = nullptr;
    std::vector<std::string> alerts;
    int folderQuestions = 0;
    // Empty by default, which the panel takes as a cancelled folder question.
    SString folder;
};

} // namespace

TEST_F(RuntimePanelTest, FirstVisibleTickListsInstantiatedClassesByName)
{
    ASSERT_TRUE(panel);
    EXPECT_STREQ(panel->GetName().c_str(), "Objects");
    EXPECT_EQ(frame->GetTabPanel()->GetPageCount(), 1);
    // Asking for the class makes it known to the runtime without creating an instance, so it has a
    // row of zeros that the default list must leave out.
    NeverMadeProbe::GetStaticClass();
    panel->OnTimer();
    const auto names = Names();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(Lists("CtrlButton"));
    EXPECT_FALSE(Lists("NeverMadeProbe"));
    const std::string memory = panel->GetAppMemoryLabel()->GetText().c_str();
    // rfind with position 0 can match only at the start, so this is a prefix test. The next check
    // asks for something after the prefix, whose value varies from run to run.
    EXPECT_EQ(memory.rfind("App mem: ", 0), 0u);
    EXPECT_GT(memory.size(), std::string("App mem: ").size());
    for (int c = 1; c < 7; ++c)
        EXPECT_EQ(Column(c).size(), names.size());

    // Hiding zeros is on from the start, so one toggle turns it off and the class without
    // instances appears.
    Toggle(*panel->GetHideZeroButton());
    panel->OnTimer();
    ASSERT_TRUE(Lists("NeverMadeProbe"));
    const auto all = Names();
    const size_t row = static_cast<size_t>(std::find(all.begin(), all.end(), "NeverMadeProbe") - all.begin());
    // Columns 1 to 3 are the instances created, those existing now, and the most that existed at
    // once.
    EXPECT_EQ(Column(1)[row], "0");
    EXPECT_EQ(Column(2)[row], "0");
    EXPECT_EQ(Column(3)[row], "0");
}

TEST_F(RuntimePanelTest, SnapListsOnlyClassesThatChangedSince)
{
    // Made before the snap, so its counters do not move afterwards and the row has to disappear.
    VObjectRef<IdleProbe> idle = IdleProbe::Create();
    SnapProbe::GetStaticClass();
    panel->OnTimer();
    Toggle(*panel->GetSnapButton());
    // Created between the toggle and the next tick. It is listed as changed, so the baseline must
    // be taken when the button is toggled; taken at the tick, it would already include this
    // instance.
    VObjectRef<SnapProbe> used = SnapProbe::Create();
    panel->OnTimer();
    EXPECT_TRUE(Lists("SnapProbe"));
    EXPECT_FALSE(Lists("IdleProbe"));
    Toggle(*panel->GetSnapButton());
    panel->OnTimer();
    EXPECT_TRUE(Lists("IdleProbe"));
}

TEST_F(RuntimePanelTest, FilterMatchesInAnyCase)
{
    VObjectRef<XCTRLProbe> probe = XCTRLProbe::Create();
    // The text travels as the value of a hand-made character event sent to the search box, so no
    // keyboard or focus is needed. The filter shows at the next tick.
    CtrlEvent typed(panel->GetSearchBox(), CtrlEvent::eCharacter);
    typed.GetValue().SetString("ctrl");
    panel->GetSearchBox()->SendEvent(typed);
    panel->OnTimer();
    // One name has the letters in capitals and the other in mixed case, while the filter is in
    // lower case. The loop below then checks that no row without them slipped through.
    EXPECT_TRUE(Lists("XCTRLProbe"));
    EXPECT_TRUE(Lists("CtrlButton"));
    for (const std::string& name : Names())
        EXPECT_NE(SString(name.c_str()).FindNoCase("ctrl"), -1) << name;
}

TEST_F(RuntimePanelTest, WithoutARequestItRefreshesEvery120VisibleTicks)
{
    panel->OnTimer(); // the first visible tick refreshes
    // Created after the refresh, so the row is missing for as long as the list is stale.
    VObjectRef<LateProbe> late = LateProbe::Create();
    // At 30 ticks a second, 120 ticks make four seconds. Ticks 1 to 119 after the first refresh
    // must leave the rows alone; the 120th, sent after the loop, must list the probe.
    for (int tick = 1; tick < 120; ++tick) { // four seconds of the 30 Hz timer
        panel->OnTimer();
        ASSERT_FALSE(Lists("LateProbe")) << "refreshed at tick " << tick;
    }
    panel->OnTimer();
    EXPECT_TRUE(Lists("LateProbe"));
}

TEST_F(RuntimePanelTest, ASortRequestOrdersByTheColumnEitherWay)
{
    // The vector keeps the instances alive, so Existing reads 1 for SortProbeFew and 2 for
    // SortProbeMany throughout.
    std::vector<VObjectRef<VObject>> alive = {SortProbeFew::Create(), SortProbeMany::Create(), SortProbeMany::Create()};
    CtrlEvent typed(panel->GetSearchBox(), CtrlEvent::eCharacter);
    typed.GetValue().SetString("SortProbe");
    panel->GetSearchBox()->SendEvent(typed);
    VObjectRef<CtrlTableColumn> existing = panel->GetTable()->GetColumn(2);
    ASSERT_STREQ(existing->GetTitle().c_str(), "Existing");
    // An order of 0 on a number column means smaller values first, as the first case below shows.
    // The name column has kNameOrder as its starting order instead.
    EXPECT_EQ(panel->GetColumnSortOrder(existing), 0);
    EXPECT_EQ(panel->GetColumnSortOrder(panel->GetTable()->GetColumn(0)), CtrlQLZRuntimeObjectPanel::kNameOrder);
    // The cases run in turn on the same panel, each replacing the sort before it. On the Existing
    // column, 0 gives 1 then 2 and kLargerFirst gives 2 then 1; on the name column, kLargerFirst
    // reverses the alphabet.
    const struct {
        int order;
        VObjectRef<CtrlTableColumn> column;
        std::vector<std::string> names;
    } sorts[] = {
        {0, existing, {"SortProbeFew", "SortProbeMany"}},
        {CtrlQLZRuntimeObjectPanel::kLargerFirst, existing, {"SortProbeMany", "SortProbeFew"}},
        {CtrlQLZRuntimeObjectPanel::kLargerFirst, panel->GetTable()->GetColumn(0), {"SortProbeMany", "SortProbeFew"}},
        {CtrlQLZRuntimeObjectPanel::kNameOrder, panel->GetTable()->GetColumn(0), {"SortProbeFew", "SortProbeMany"}},
    };
    for (const auto& sort : sorts) {
        panel->SortByColumn(sort.order, sort.column);
        panel->OnTimer(); // the request refreshes at the next tick
        EXPECT_EQ(Names(), sort.names) << sort.column->GetTitle().c_str() << " " << sort.order;
    }
}

TEST_F(RuntimePanelTest, MaxShowsTheMostInstancesThatLivedAtOnce)
{
    {
        // Three instances live together until the block closes and releases them.
        VObjectRef<MostAtOnceProbe> a = MostAtOnceProbe::Create();
        VObjectRef<MostAtOnceProbe> b = MostAtOnceProbe::Create();
        VObjectRef<MostAtOnceProbe> c = MostAtOnceProbe::Create();
    }
    // The fourth instance is made when the others are gone: created is 4, existing is 1, and the
    // maximum stays at 3.
    VObjectRef<MostAtOnceProbe> left = MostAtOnceProbe::Create();
    CtrlEvent typed(panel->GetSearchBox(), CtrlEvent::eCharacter);
    typed.GetValue().SetString("MostAtOnce");
    panel->GetSearchBox()->SendEvent(typed);
    panel->OnTimer();
    ASSERT_EQ(Names(), (std::vector<std::string>{"MostAtOnceProbe"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"4"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Column(3), (std::vector<std::string>{"3"}));
}

TEST_F(RuntimePanelTest, RowTextsShowWholeCountersAndNoShareWithoutMemory)
{
    // RowTexts works from the entry alone, so the numbers can be set by hand without creating
    // objects to match.
    Entry entry;
    entry.cls = IdleProbe::GetStaticClass();
    entry.created = entry.existing = entry.maximum = 123456789;
    entry.memory = 4000;
    const auto texts = CtrlQLZRuntimeObjectPanel::RowTexts(entry, 4000);
    EXPECT_EQ(std::string(texts[0].c_str()), "IdleProbe");
    for (int c = 1; c <= 3; ++c)
        EXPECT_STREQ(texts[static_cast<size_t>(c)].c_str(), "123456789");
    // The share is the entry's memory as a percentage of the total passed in: 4000 of 4000 gives
    // 100.00000. With a total of 0 there is nothing to divide by, and the text is a dash.
    EXPECT_STREQ(texts[6].c_str(), "100.00000");
    EXPECT_STREQ(CtrlQLZRuntimeObjectPanel::RowTexts(entry, 0)[6].c_str(), "-");
}

TEST_F(RuntimePanelTest, HiddenItNeitherCountsNorRefreshes)
{
    NeverMadeProbe::GetStaticClass();
    panel->OnTimer();
    const size_t shown = Names().size();
    // Hides the tab panel around the object panel, not the panel itself, so the visibility of what
    // contains it has to count as well.
    frame->GetTabPanel()->SetVisible(false);
    Toggle(*panel->GetHideZeroButton());
    // 200 ticks are more than the 120 between refreshes, so a panel that went on counting while
    // hidden would have refreshed by now.
    for (int i = 0; i < 200; ++i)
        panel->OnTimer();
    EXPECT_EQ(Names().size(), shown);
    frame->GetTabPanel()->SetVisible(true);
    // The toggle made while hidden is not lost: the first visible tick brings in the classes
    // without instances.
    panel->OnTimer();
    EXPECT_GT(Names().size(), shown);
    EXPECT_TRUE(Lists("NeverMadeProbe"));
}

TEST_F(RuntimePanelTest, ExportNeedsARootAndWritesSafeDistinctPngs)
{
    // No root is tracked yet, so the export ends with the alert and does not reach the folder
    // question.
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], CtrlQLZRuntimeObjectPanel::kNoRootAlert);
    EXPECT_EQ(folderQuestions, 0);

    const std::filesystem::path dir = ZpTest::MakeScratchDir("runtime-export");
    // With this folder in place, an export that kept the slash in "sub/x" would have somewhere to
    // write, and the is_empty check below would notice.
    std::filesystem::create_directories(dir / "sub");
    folder = dir.string().c_str();
    VObjectRef<CtrlRoot> tracked(new CtrlRoot(nullptr, TRect<int>(0, 0, 10, 10)));
    struct Named {
        const char* key;
        const char* name;
    };
    // The cache goes by key, so the two images called "same" are separate entries and compete for
    // one file name.
    for (const Named& n : {Named{"a", "../escape"}, Named{"b", "sub/x"}, Named{"c", "same"}, Named{"d", "same"}}) {
        VObjectRef<VImage> image(new VImage());
        image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3));
        image->SetPath(n.name);
        tracked->SetCachedImage(n.key, image);
    }
    panel->SetTrackedRoot(tracked.Get());
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(folderQuestions, 1);
    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.is_regular_file())
            files.push_back(item.path().filename().string());
    // directory_iterator gives entries in no particular order, so they are sorted before
    // comparing.
    std::sort(files.begin(), files.end());
    // Slashes become underscores, so "../escape" gives ".._escape.png", and the second "same" gets
    // "-2". In byte order '-' comes before '.', which puts "same-2.png" ahead of "same.png".
    EXPECT_EQ(files, (std::vector<std::string>{".._escape.png", "same-2.png", "same.png", "sub_x.png"}));
    EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escape.png"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    // A second opinion on the files from outside the C++ code: the eight PNG signature bytes, then
    // width and height as big-endian integers at bytes 16 to 23. The backslashes are doubled
    // twice, once for the C++ literal and once for the shell's double quotes.
    const std::string check =
        "python3 -c \"import sys,struct\nfor p in sys.argv[1:]:\n d=open(p,'rb').read()\n "
        "assert d[:8]==b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n', p\n w,h=struct.unpack('>II',d[16:24])\n "
        "assert (w,h)==(4,3), p\"";
    std::string command = check;
    for (const std::string& file : files)
        command += " '" + (dir / file).string() + "'";
    // A failed assert makes Python exit with a non-zero status, which std::system passes on.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove_all(dir);

    folder = SString(); // cancelled: nothing written
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// Each image named name under its key, 4 x 3 pixels.
void CacheImages(CtrlRoot& root, const std::vector<std::pair<std::string, std::string>>& keysAndNames)
{
    for (const auto& [key, name] : keysAndNames) {
        VObjectRef<VImage> image(new VImage());
        image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3));
        // The path is what the export builds the file name from: "kk_40x40" is written as
        // "kk_40x40.png".
        image->SetPath(name.c_str());
        root.SetCachedImage(key.c_str(), image);
    }
}

// Looks at the eight signature bytes only, enough to tell a newly written drawing from the planted
// text.
bool StartsAsPng(const std::filesystem::path& path)
{
    return ZpTest::ReadFileBytes(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

TEST_F(RuntimePanelTest, ExportWritesNewFilesNeverThroughWhatWasThereAndNamesEveryFileNotWritten)
{
    VObjectRef<CtrlRoot> tracked(new CtrlRoot(nullptr, TRect<int>(0, 0, 10, 10)));
    panel->SetTrackedRoot(tracked.Get());
    // A tracked root with an empty cache has an alert of its own, and it too comes before the
    // folder question.
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(alerts, (std::vector<std::string>{CtrlQLZRuntimeObjectPanel::kNothingCachedAlert}));
    EXPECT_EQ(folderQuestions, 0) << "nothing to export: no folder asked for";
    // Cleared so that the size checks below count only the alerts of the export they follow.
    alerts.clear();

    // Planted before the export: a link to a victim, a folder, and a file with a second name.
    const std::filesystem::path dir = ZpTest::MakeScratchDir("export");
    ZpTest::WriteFileBytes(dir / "victim.txt", "victim");
    // The target is relative to the link's own folder, so it leads to the victim file beside it.
    std::filesystem::create_symlink("victim.txt", dir / "kk_40x40.png");
    std::filesystem::create_directory(dir / "pane.png");
    ZpTest::WriteFileBytes(dir / "old.png", "old");
    // Both names share the same data. Writing into old.png would change old-twin as well, so the
    // twin still reading "old" proves that a new file took the name old.png.
    std::filesystem::create_hard_link(dir / "old.png", dir / "old-twin");
    // With ".png" the name is 304 bytes long, over the 255 that common Linux file systems allow,
    // so creating it fails with the system's own message.
    const std::string longName(300, 'n');
    CacheImages(*tracked, {{"a", "kk_40x40"}, {"b", "pane"}, {"c", "old"}, {"d", longName}, {"e", "new"}});
    folder = dir.string().c_str();
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);

    EXPECT_EQ(ZpTest::ReadFileBytes(dir / "victim.txt"), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "kk_40x40.png"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "pane.png"));
    EXPECT_EQ(ZpTest::ReadFileBytes(dir / "old-twin"), "old") << "replaced, not written through";
    EXPECT_TRUE(StartsAsPng(dir / "old.png"));
    EXPECT_TRUE(StartsAsPng(dir / "new.png"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++entries;
    // The six are victim.txt, kk_40x40.png, pane.png, old.png, old-twin and new.png. Only new.png
    // was added by the export.
    EXPECT_EQ(entries, 6u) << "no temporary file left behind";
    ASSERT_EQ(alerts.size(), 1u);
    // Of the five drawings, only "old" and "new" are written. The other three are listed in the
    // order they were cached, each on a line with its reason.
    EXPECT_EQ(alerts[0], "3 of 5 cached drawings were not written to " + dir.string() +
                             ":\nkk_40x40.png: a link is in its place\npane.png: a folder is in its place\n" +
                             longName + ".png: File name too long");

    // A folder that cannot be written into: every file named with the reason.
    alerts.clear();
    ZpTest::WriteFileBytes(dir / "plain", "");
    struct FolderCase {
        std::filesystem::path folder;
        const char* reason;
    };
    // One path does not exist and the other is a file, so both fail for each of the five drawings
    // but with different system messages.
    const FolderCase folders[] = {{dir / "missing", "No such file or directory"}, {dir / "plain", "Not a directory"}};
    for (const FolderCase& c : folders) {
        folder = c.folder.string().c_str();
        panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
        ASSERT_EQ(alerts.size(), 1u) << c.folder;
        EXPECT_EQ(alerts[0].rfind("5 of 5 cached drawings were not written to " + c.folder.string() + ":\n", 0), 0u);
        // The newline in front ties the match to the start of a line, so the reason belongs to
        // new.png and not to a name that ends the same way.
        EXPECT_NE(alerts[0].find("\nnew.png: " + std::string(c.reason)), std::string::npos) << alerts[0];
        alerts.clear();
    }
}

TEST_F(RuntimePanelTest, ExportIntoAFolderTheUserMayNotWriteIntoNamesEveryFile)
{
    // Root is not held back by permission bits, so as root the folder below would not refuse the
    // files.
    ZP_RUN_AS_A_USER();
    VObjectRef<CtrlRoot> tracked(new CtrlRoot(nullptr, TRect<int>(0, 0, 10, 10)));
    panel->SetTrackedRoot(tracked.Get());
    CacheImages(*tracked, {{"a", "first"}, {"b", "second"}});
    const std::filesystem::path locked = ZpTest::MakeScratchDir("locked");
    // Read and execute without write: nothing can be created in the folder, yet is_empty can still
    // list it at the end.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    folder = locked.string().c_str();
    panel->GetExportButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(alerts, (std::vector<std::string>{"2 of 2 cached drawings were not written to " + locked.string() +
                                                ":\nfirst.png: Permission denied\nsecond.png: Permission denied"}));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST(RuntimeExportFailures, TheAlertNamesTwentyFilesAndCountsTheRest)
{
    std::vector<CtrlQLZRuntimeObjectPanel::ExportFailure> failures;
    // 22 failures are two more than the alert names: f0 to f19 are listed, and f20 and f21 are
    // only counted in "and 2 more."
    for (int i = 0; i < 22; ++i)
        failures.push_back({VFoundation::FormatString("f%d.png", i), "why"});
    // The 30 is the number of drawings in the export, passed separately because the failures do
    // not reveal it.
    const std::string text = CtrlQLZRuntimeObjectPanel::ExportFailureText("/x", 30, failures).c_str();
    EXPECT_EQ(text.rfind("22 of 30 cached drawings were not written to /x:\nf0.png: why\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nf19.png: why\nand 2 more."), std::string::npos) << text;
    EXPECT_EQ(text.find("f20.png"), std::string::npos);
}

TEST(RuntimeExportNames, EachNameBecomesOneSafeUniqueFile)
{
    // Results keep the input order. The first "a/b" takes a_b.png, so "a_b" becomes a_b-2.png and
    // the last "a/b" a_b-3.png. An empty name turns into "image", ".." gets "image" in front, and
    // the dot in "ok.name" stays.
    const std::vector<SString> names = {"a/b", "a_b", "", "..", "ok.name", "a/b"};
    const auto files = CtrlQLZRuntimeObjectPanel::MakeExportNames(names);
    std::vector<std::string> got;
    for (const SString& f : files)
        got.push_back(f.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"a_b.png", "a_b-2.png", "image.png", "image...png", "ok.name.png",
                                             "a_b-3.png"}));
}

// Used by the drawing test alone, so the counters painted in its row are the same on each run and
// can be compared with a stored picture.
PROBE_CLASS(LookOnlyProbe)

TEST(RuntimePanelLook, AFilteredTableLooksTheSame)
{
    // 740 wide: the seven columns start at 0, 300, 380, 460, 540 and 640, so the share column
    // (which depends on every class the process has made) lies outside; so does nothing else.
    constexpr int kWidth = 740;
    constexpr int kHeight = 120;
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    VObjectRef<CtrlQLZRuntimeObjectPanel> panel = CtrlQLZRuntimeObjectPanel::Create();
    panel->Setup(0, TRect<int>(0, 0, kWidth, kHeight), root.Get(), nullptr);
    panel->GetAppMemoryLabel()->SetVisible(false); // the process's total varies from run to run
    VObjectRef<LookOnlyProbe> probe = LookOnlyProbe::Create();
    CtrlEvent typed(panel->GetSearchBox(), CtrlEvent::eCharacter);
    typed.GetValue().SetString("LookOnly");
    panel->GetSearchBox()->SendEvent(typed);
    panel->OnTimer();
    // Exactly one row must pass the filter, or the picture would depend on which other classes
    // exist.
    ASSERT_EQ(panel->GetTable()->GetColumn(0)->GetCellCount(), 1);

    ZpTest::TestCanvas canvas(kWidth, kHeight);
    // BeginDraw ties the root to the canvas's cairo context, so it has to come before
    // GetGraphicsContext is used, and EndDraw before the pixels are read.
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), root->GetLocalRect());
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();
    // The table starts 30 below the panel's top; the column edges carry divider lines.
    const TRect<int> table = panel->GetTable()->GetRect();
    EXPECT_EQ(table.y, 30);
    const int rowY = table.y + panel->GetTable()->GetHeaderHeight() + 10;
    // The colour 10 pixels left of an edge serves as the cell's background, and one of the three
    // pixels around the edge must differ from it. For edge 300, that compares x 299 to 301 with x
    // 290, counted from the table's left.
    for (int edge : {300, 380, 460, 540, 640}) {
        const ZpTest::Rgba cell = canvas.PixelAt(table.x + edge - 10, rowY + 20);
        bool divider = false;
        for (int x = table.x + edge - 1; x <= table.x + edge + 1; ++x)
            divider = divider || ZpTest::PixelNotNear(canvas, x, rowY + 20, cell, 20);
        EXPECT_TRUE(divider) << "no divider at x = " << edge;
    }
    // The divider checks come first, so a missing line is reported by its position and not just as
    // a picture that differs.
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/inspectors/golden/runtime_panel_filtered.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

// Skin files of controls: page.skin read into a panel (the tree, the registries, the message
// for an unknown class), written back and read again, the attribute texts on both sides, the
// resource folder during and after loading, a second skin updating named objects in place,
// unreadable files, a click on the page's "ok" button reaching the page, and the forms of a
// control's number settings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "gui/core/CtrlAnchorNames.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/SkinAttributes.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/graphics/GeometryText.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/images/VImage.h"
#include "gui/graphics/text/VFont.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/TestFonts.h"

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
namespace fs = std::filesystem;

// A push button as the standard controls make it, reduced to what a click needs: it takes the
// mouse on a press and performs its action on a release over itself. It notes the image folder
// in force while it is read.
class PageButton : public Ctrl {
    V_DECLARE_CLASS(PageButton)
    explicit PageButton(VClass* cls = nullptr) : Ctrl(nullptr, ThisClassOr(cls)) {}

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override
    {
        // Holding the capture marks the press as this button's own. OnMouseLButtonUp relies on it
        // to tell whether a release belongs to such a press.
        CaptureMouse();
        return true;
    }
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override
    {
        // A release without a preceding press on this button is not handled, so no action can come
        // from it.
        if (!HasMouseCapture())
            return false;
        // The capture is given up before the action is raised, so a handler already runs with the
        // mouse free.
        ReleaseMouse();
        // Letting go outside the button cancels the click. The release still counts as handled,
        // since the press was this button's.
        if (HitTest(point))
            RaiseEvent(CtrlEvent::eAction);
        return true;
    }
    void ReadFromNode(SerializationNode* node) override
    {
        // The folder is noted at the moment this element is read. After the load it has been put
        // back, so it could not be seen from outside.
        s_folderWhileRead = VImage::GetResourceDirectory().c_str();
        Ctrl::ReadFromNode(node);
    }
    // It is static because the loader creates the buttons itself. The test needs no button to read
    // it, and it holds the folder from the most recent read.
    static inline std::string s_folderWhileRead;
};
V_IMPLEMENT_CREATABLE_CLASS(PageButton, Ctrl)

namespace {

class Framework : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The test fonts are chosen before the library starts. PageButton is registered last, so
        // that skins can name it in an element.
        ZpTest::UseTestFonts();
        InitializeLibrary();
        PageButton::GetStaticClass();
    }
    void TearDown() override { UninitializeLibrary(); }
};
// GoogleTest takes ownership of the environment. The variable exists so that the registration runs
// during static initialization, before the tests start.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// An empty name gives the folder with a trailing separator, and parent_path() then strips that
// separator. The image folder test uses this.
fs::path Skin(const char* name) { return ZpTest::SourceDir() / "tests/gui/core/fixtures/skins" / name; }

// "mode/value"; a rule of mode 0 (no anchor) has no value that counts.
std::string AnchorText(const Ctrl::AxisResizeInfo& rule)
{
    if (rule.mode == 0)
        return "0";
    std::ostringstream text;
    text << rule.mode << "/" << rule.value;
    return text.str();
}

// One line per control, indented by depth: everything the skin form carries.
void Describe(Ctrl* control, int depth, std::string& out)
{
    std::ostringstream line;
    // The two digits after "clip" are the control's own clipping and that of its children, so
    // "clip 10" means the first is on and the second off. The style is the assigned one, and its
    // name is left empty when there is none.
    line << std::string(depth * 2, ' ') << control->GetClassName() << " '" << control->GetName().c_str() << "' "
         << FormatRect(control->GetRect()).c_str() << " id " << control->GetId() << " display '"
         << control->GetDisplayName().c_str() << "' overload '" << control->GetOverloadClass().c_str() << "' z "
         << control->GetZOrder() << " alpha " << control->GetAlpha() << " clip " << control->GetClipSelf()
         << control->GetDrawnClipsChildren() << " style '"
         << (control->GetStyle() ? control->GetStyle()->GetName().c_str() : "") << "' uid '"
         << control->GetDrawingCacheUID().c_str() << "' renderer " << control->GetRenderer()->GetClassName()
         << " anchors";
    // The four rules come in the order top, left, bottom, right. Mode 2 with the value 90 in the
    // second place reads "2/90" and is the left anchor.
    for (const Ctrl::AxisResizeInfo& rule : control->GetAxisResizeInfo())
        line << " " << AnchorText(rule);
    out += line.str() + "\n";
    // Children follow directly below their parent in child order, not in z order. That is why the
    // header with z 2 is listed before the body with z 1.
    for (int i = 0; i < control->GetChildCount(); ++i)
        Describe(control->GetChildAt(i), depth + 1, out);
}

std::string Describe(Ctrl* control)
{
    std::string out;
    Describe(control, 0, out);
    return out;
}

// The title's "8/4" stands for an anchor whose mode name was not recognized: its mode is 8 and its
// number is still kept. The test that writes the page back depends on this being the one place
// where "8/4" occurs.
const char* const kPageTree =
    "CtrlPanel 'Page' 0, 0, 300, 200 id 3 display '' overload '' z 1 alpha 1 clip 11 style 'PageStyle' uid 'Page' "
    "renderer CachedGraphicsRenderer anchors 1/0 2/90 5/0.25 7/80\n"
    "  CtrlPanel 'header' 10, 10, 280, 30 id 0 display '' overload '' z 2 alpha 1 clip 01 style '' uid '' "
    "renderer GraphicsRenderer anchors 0 0 0 1/0\n"
    "    Ctrl 'title' 10, 10, 200, 20 id 0 display 'Products' overload '' z 1 alpha 1 clip 11 style '' uid '' "
    "renderer GraphicsRenderer anchors 0 8/4 0 0\n"
    "  CtrlPanel 'body' 10, 50, 280, 140 id 0 display '' overload '' z 1 alpha 0.7 clip 10 style '' uid '' "
    "renderer GraphicsRenderer anchors 3/0 0 0 0\n"
    "    PageButton 'ok' 200, 100, 60, 24 id 7 display '' overload 'PageButton' z 1 alpha 1 clip 11 "
    "style 'PageButtonStyle' uid '' renderer GraphicsRenderer anchors 0 0 0 0\n";

// Unregisters what page.skin registers and rebuilds the standard colours it changes.
void ForgetPageNames()
{
    // The registries of named objects last as long as the process, so names from one test would
    // still be found in the next. Names that are not registered are skipped, which lets this run
    // before a load as well as after it.
    for (const char* name : {"PageStyle", "PageButtonStyle"}) {
        if (CtrlStyle* style = NamedObject<CtrlStyle>::Find(name))
            NamedObject<CtrlStyle>::Unregister(*style);
    }
    if (VColour* colour = NamedObject<VColour>::Find("PageAccent"))
        NamedObject<VColour>::Unregister(*colour);
    if (VFont* font = NamedObject<VFont>::Find("PageTitleFont"))
        NamedObject<VFont>::Unregister(*font);
    // The standard colour is returned by reference, so assigning to it changes the shared colour
    // itself. It cannot be unregistered like the page's own names and has to be set back by value.
    VColour::StandardControlHighlight() = SColour(84, 151, 221, 255);
}

class Skins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleaning comes first, so that a name left by an earlier test cannot satisfy a lookup
        // here. The highlight is saved after it and thus holds the standard value that TearDown
        // puts back.
        ForgetPageNames();
        m_highlight = VColour::StandardControlHighlight();
    }
    void TearDown() override
    {
        ForgetPageNames();
        VColour::StandardControlHighlight() = m_highlight;
    }

    // The page as a window loads it: every flag false, the element describes the panel itself.
    VObjectRef<CtrlPanel> LoadPage(std::string* errors = nullptr)
    {
        VObjectRef<CtrlPanel> page = CtrlPanel::New();
        // The page contains an element of an unknown class, which makes the loader write to
        // stderr. The capture keeps that out of the test log, and a caller that wants the text
        // passes a string for it.
        testing::internal::CaptureStderr();
        const bool loaded = page->LoadSkinFile(Skin("page.skin").c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                               Ctrl::kTakeFromSkin, Ctrl::kSkinDescribesSelf);
        const std::string captured = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = captured;
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(loaded);
        return page;
    }

    SColour m_highlight;
};

} // namespace

TEST_F(Skins, PageTreeRegistriesAndTheMessageForAnUnknownClass)
{
    std::string errors;
    VObjectRef<CtrlPanel> page = LoadPage(&errors);
    EXPECT_EQ(Describe(page), kPageTree);
    EXPECT_EQ(errors, "Ctrl::SerializeFromNode Found class name NoSuchThing in the node, but no matching VClass for "
                      "that!\n")
        << "only the top level reports; the nested unknown element is skipped silently";

    VColour* accent = NamedObject<VColour>::Find("PageAccent");
    ASSERT_NE(accent, nullptr);
    EXPECT_EQ(accent->ToString(), "51, 102, 204, 255");
    // The skin overwrites the standard highlight for the whole process. This is the change that
    // ForgetPageNames and TearDown undo.
    EXPECT_EQ(VColour::StandardControlHighlight().ToString(), "10, 20, 30, 255") << "a standard colour redefined";
    VFont* font = NamedObject<VFont>::Find("PageTitleFont");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), 14);
    EXPECT_TRUE(font->IsBold());
    CtrlStyle* buttonStyle = NamedObject<CtrlStyle>::Find("PageButtonStyle");
    ASSERT_NE(buttonStyle, nullptr);
    EXPECT_EQ(buttonStyle->GetColour(CtrlStyle::kColFill).ToString(), "51, 102, 204, 255") << "through PageStyle";
    EXPECT_EQ(buttonStyle->GetColour(CtrlStyle::kColBorder).ToString(), "10, 20, 30, 255");
    // The pointers are compared, not the font settings: the style must use the registered font
    // object itself rather than an equal copy.
    EXPECT_EQ(buttonStyle->GetFont(CtrlStyle::kFont).Get(), font);
    EXPECT_EQ(NamedObject<CtrlStyle>::Find("nested"), nullptr) << "a style inside a control is not registered";
}

TEST_F(Skins, WrittenBackAndReadAgainTheTreeIsTheSame)
{
    VObjectRef<CtrlPanel> page = LoadPage();
    SerializationNode root("root", "", 1);
    page->GetChildAt(0)->SetTransient(true); // not written
    // The page is written under this node with its name, and the call returns the new element,
    // whose attributes are checked one by one below.
    SerializationNode* element = root.SaveChildObject(page->GetName(), page);
    ASSERT_NE(element, nullptr);
    // The flag is cleared again because the whole page, header included, is written to a file
    // further down.
    page->GetChildAt(0)->SetTransient(false);

    struct Text {
        const char* attribute;
        const char* value;
    };
    // An anchor is written as its mode name and a number with four decimals, so 90 becomes "FFar
    // 90.0000" and 0.25 becomes "Relative 0.2500".
    const Text pageTexts[] = {
        {"ARLeft", "FFar 90.0000"},
        {"ARBottom", "Relative 0.2500"},
        {"drawingCacheUID", "Page"},
        {"renderer", "CachedGraphicsRenderer"},
        {"style", "PageStyle"},
        {"zorder", "1"},
        {"id", "3"},
        {"rect", "0, 0, 300, 200"},
        {"optClipSelf", "true"},
        {"realAlpha", "1"},
    };
    for (const Text& t : pageTexts)
        EXPECT_EQ(element->GetAttribute(t.attribute), t.value) << t.attribute;
    ASSERT_EQ(element->GetChildren().size(), 1u) << "the transient header is left out";
    SerializationNode* body = element->GetChildren()[0].get();
    EXPECT_EQ(body->GetType(), "CtrlPanel");
    EXPECT_EQ(body->GetName(), "body");
    // The alpha of 0.7 is held as a float, whose nearest value is about 0.699999988. The written
    // text shows that value with its extra digits rather than "0.7".
    const Text bodyTexts[] = {
        {"ARTop", "LNear 0.0000"},    {"ARLeft", "None 0.0000"},        {"realAlpha", "0.699999988079071"},
        {"optClipChildren", "false"}, {"renderer", "GraphicsRenderer"},
    };
    for (const Text& t : bodyTexts)
        EXPECT_EQ(body->GetAttribute(t.attribute), t.value) << t.attribute;
    EXPECT_FALSE(body->HasAttribute("style")) << "no assigned style, nothing written";
    EXPECT_FALSE(body->HasAttribute("drawingCacheUID"));
    EXPECT_EQ(body->GetChildren()[0]->GetType(), "PageButton") << "written under its real class";

    // The whole page, through a file, into a fresh panel.
    const fs::path written = ZpTest::MakeScratchDir("skins") / "page-written.skin";
    // A fresh node is used because the first one was saved without the header.
    SerializationNode full("root", "", 1);
    full.SaveChildObject(page->GetName(), page);
    ASSERT_TRUE(VFoundation::SaveXMLFile(written.c_str(), &full));
    VObjectRef<CtrlPanel> again = CtrlPanel::New();
    ASSERT_TRUE(again->LoadSkinFile(written.c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                    Ctrl::kSkinDescribesSelf));
    std::string expected = kPageTree;
    // An unnamed anchor mode is written "None 0.0000" and comes back as no anchor.
    const std::string unnamed = "8/4";
    // The title's line is the one place with "8/4". After the replacement its four anchors read "0
    // 0 0 0", while the other lines must match the original page exactly.
    expected.replace(expected.find(unnamed), unnamed.size(), "0");
    EXPECT_EQ(Describe(again), expected);
}

TEST_F(Skins, AttributeTextsAreReadLeniently)
{
    using Anchors = std::vector<std::string>;
    // This turns the four rules into texts in the order top, left, bottom, right, so a case can
    // compare all of them at once.
    auto anchors = [](Ctrl& c) {
        Anchors out;
        for (const Ctrl::AxisResizeInfo& rule : c.GetAxisResizeInfo())
            out.push_back(AnchorText(rule));
        return out;
    };
    struct Case {
        const char* attributes;
        std::function<void(Ctrl&)> check;
    };
    const Case cases[] = {
        {R"(ARLeft="FFar 90.0000")",
         [&](Ctrl& c) {
             // Only the left anchor is given, so the other three places stay without a mode.
             EXPECT_EQ(anchors(c), (Anchors{"0", "2/90", "0", "0"}));
         }},
        {R"(ARLeft="FFar" ARTop="fnear 3" ARRight="")",
         [&](Ctrl& c) {
             // Mode names are case-sensitive, so "fnear" gives mode 8 but keeps its 3. "FFar"
             // without a number gets 0. An empty text also gives mode 8, unlike the missing bottom
             // anchor, which gives mode 0.
             EXPECT_EQ(anchors(c), (Anchors{"8/3", "2/0", "0", "8/0"}));
         }},
        {R"(optClipSelf="TRUE" optClipChildren="1")",
         [](Ctrl& c) {
             // Neither "TRUE" nor "1" counts as true. Both flags are expected to turn false here,
             // whereas a missing optClipSelf leaves the control clipping itself.
             EXPECT_FALSE(c.GetClipSelf());
             EXPECT_FALSE(c.GetDrawnClipsChildren());
         }},
        {R"(zorder="x" id="12abc" realAlpha="")",
         [](Ctrl& c) {
             // Numbers are read as far as they go: "12abc" gives 12, and "x" or an empty text
             // gives 0. A present but unreadable attribute therefore differs from a missing one,
             // which would leave z order and alpha at 1.
             EXPECT_EQ(c.GetZOrder(), 0);
             EXPECT_EQ(c.GetId(), 12);
             EXPECT_EQ(c.GetAlpha(), 0.0f);
         }},
        {R"(zorder="70000")", [](Ctrl& c) { EXPECT_EQ(c.GetZOrder(), 32767); }},
        {"",
         [](Ctrl& c) {
             EXPECT_EQ(c.GetAxisResizeInfo()[1].value, -1.0f) << "a missing anchor: no mode, value -1";
             EXPECT_EQ(c.GetZOrder(), 1);
             EXPECT_EQ(c.GetAlpha(), 1.0f);
             EXPECT_TRUE(c.GetClipSelf());
         }},
        {R"(style="NoSuchStyle" renderer="NoSuchRenderer" rect="1, 2, 3, 4")",
         [](Ctrl& c) {
             // Unknown style and renderer names are not an error. The control has no assigned
             // style, falls back to the plain renderer, and its rectangle is still read.
             EXPECT_FALSE(c.GetStyle());
             EXPECT_EQ(c.GetRenderer().Get(), GraphicsRenderer::GetPlainRenderer());
             EXPECT_EQ(c.GetRect(), TRect<int>(1, 2, 3, 4));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The attributes are placed on a single Ctrl element. With kSkinDescribesSelf they apply
        // to the control that does the building, so each check looks at that control and not at a
        // child.
        const std::string xml = std::string("<root><Ctrl name=\"c\" ") + c.attributes + " /></root>";
        SerializationNode root("root", "", 1);
        ASSERT_TRUE(VFoundation::LoadXMLString(xml.c_str(), &root));
        VObjectRef<Ctrl> control = Ctrl::New();
        control->BuildFromNode(&root, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                               Ctrl::kSkinDescribesSelf);
        c.check(*control);
    }
}

TEST_F(Skins, TheImageFolderIsTheSkinsWhileItIsReadAndRestoredAfter)
{
    // A folder different from the skin's is set first, so that both the switch and the return to
    // it can be seen. The noted folder is cleared so that a value from an earlier test cannot pass
    // for this one.
    VImage::SetResourceDirectory("/elsewhere");
    PageButton::s_folderWhileRead.clear();
    LoadPage();
    EXPECT_EQ(PageButton::s_folderWhileRead, Skin("").parent_path().string());
    EXPECT_EQ(VImage::GetResourceDirectory(), "/elsewhere");
}

TEST_F(Skins, ASecondSkinUpdatesTheNamedObjectsEveryHolderSees)
{
    VObjectRef<CtrlPanel> page = LoadPage();
    // The test takes its own reference, so the pointer stays valid through the second load whether
    // the registry keeps this object or replaces it.
    VObjectRef<VColour> accent(NamedObject<VColour>::Find("PageAccent"));
    ASSERT_TRUE(accent);
    const CtrlStyle* pageStyle = page->GetStyle().Get();
    // The border has to be off before the second skin. Only then does finding it on afterwards
    // prove that the skin changed it.
    ASSERT_FALSE(pageStyle->GetBool(CtrlStyle::kOptDrawBorder));

    // The second skin is read into a separate panel, and the first page is not read again. The
    // changes can reach that page only through the named objects it shares.
    VObjectRef<CtrlPanel> loader = CtrlPanel::New();
    ASSERT_TRUE(loader->LoadSkinFile(Skin("page-restyled.skin").c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                     Ctrl::kTakeFromSkin, Ctrl::kSkinDescribesSelf));
    EXPECT_EQ(accent->ToString(), "204, 102, 51, 255") << "the colour object held before the second skin";
    EXPECT_EQ(page->GetStyle().Get(), pageStyle) << "the page keeps its style object";
    EXPECT_TRUE(pageStyle->GetBool(CtrlStyle::kOptDrawBorder));
    EXPECT_EQ(page->GetEffectiveStyle()->GetColour(CtrlStyle::kColFill).ToString(), "0, 128, 0, 255");
}

TEST_F(Skins, UnreadableFilesChangeNothing)
{
    // Both files are written in an inner block, so the streams are closed and their contents
    // flushed before the loader opens them.
    const fs::path scratch = ZpTest::MakeScratchDir("unreadable-skins");
    {
        // Nested 200 deep: past what the reader takes.
        std::ofstream deep(scratch / "deep.skin");
        deep << "<root>";
        for (int i = 0; i < 200; ++i)
            deep << "<Control class=\"Ctrl\">";
        for (int i = 0; i < 200; ++i)
            deep << "</Control>";
        deep << "</root>";
        // A well-formed skin larger than any real one: refused before it is read.
        std::ofstream oversize(scratch / "oversize.skin");
        oversize << "<root><Control class=\"Ctrl\" name=\"after\"/>";
        // The padding is 1 MiB of spaces, which leaves the XML well formed, so size is the one
        // reason to refuse it. The loop still runs when the count equals the limit, so the padding
        // alone ends up larger than kMaxSkinFileBytes.
        const std::string padding(1 << 20, ' ');
        for (int64_t written = 0; written <= Ctrl::kMaxSkinFileBytes; written += int64_t(padding.size()))
            oversize << padding;
        oversize << "</root>";
    }
    for (const std::string& name : {Skin("missing.skin").string(), Skin("broken.skin").string(),
                                    (scratch / "deep.skin").string(), (scratch / "oversize.skin").string()}) {
        SCOPED_TRACE(name);
        VObjectRef<CtrlPanel> page = CtrlPanel::New();
        // The name and the child are there to be lost. A load that cleared the panel before
        // finding the file unusable would fail the checks below.
        page->SetName("before");
        page->AddChild(Ctrl::New());
        VImage::SetResourceDirectory("/elsewhere");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(page->LoadSkinFile(name.c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                        Ctrl::kSkinDescribesSelf));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(page->GetName(), "before");
        EXPECT_EQ(page->GetChildCount(), 1);
        // The image folder must be back in place after a failed load as well as after a successful
        // one.
        EXPECT_EQ(VImage::GetResourceDirectory(), "/elsewhere");
    }
}

TEST_F(Skins, AStyleChainedDeeperThanTheLimitIsRefusedByName)
{
    // 10,000 styles, each the parent of the next; Chain0 hangs under ApplicationStyle.
    const fs::path file = ZpTest::MakeScratchDir("chain") / "chain.skin";
    {
        std::ofstream out(file);
        // Chain0 sets the only corner rounding in the file, so a later style can get the value 3
        // through its parents alone.
        out << "<root>\n    <CtrlStyle name=\"Chain0\" realCornerRounding=\"3\" />\n";
        for (int i = 1; i < 10000; ++i)
            out << "    <CtrlStyle name=\"Chain" << i << "\" parentStyle0=\"Chain" << i - 1 << "\" />\n";
        out << "</root>\n";
    }
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    testing::internal::CaptureStderr();
    // Refusing a style does not fail the load, so the call still returns true.
    EXPECT_TRUE(page->LoadSkinFile(file.c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                   Ctrl::kSkinDescribesSelf));
    const std::string errors = testing::internal::GetCapturedStderr();
    // Only the first message is compared. If nothing was written, find returns npos, adding 1
    // wraps it to 0, and the empty text fails the comparison.
    EXPECT_EQ(errors.substr(0, errors.find('\n') + 1),
              "Skin: style \"Chain64\" refused: its parent styles are chained deeper than 64 levels\n");

    CtrlStyle* last = NamedObject<CtrlStyle>::Find("Chain63");
    ASSERT_NE(last, nullptr);
    // Chain0 has one ancestor, so Chain63 has 63 + 1 = 64 and is just within the limit. Chain64
    // would have 65.
    EXPECT_EQ(last->GetAncestryDepth(CtrlStyle::kMaxAncestryDepth), 64u) << "Chain62 ... Chain0 and ApplicationStyle";
    EXPECT_FLOAT_EQ(last->GetReal(CtrlStyle::kRealCornerRounding), 3.0f);
    EXPECT_EQ(NamedObject<CtrlStyle>::Find("Chain64"), nullptr);
    // The fixture's cleanup does not know these names, so the test removes them itself. It tries
    // the whole range and skips the names that were not registered.
    for (int i = 0; i < 10000; ++i) {
        if (CtrlStyle* style = NamedObject<CtrlStyle>::Find(SString().Format("Chain%d", i)))
            NamedObject<CtrlStyle>::Unregister(*style);
    }
}

TEST_F(Skins, BuildingDropsTheOldChildrenThroughTheTreeAndRestoresWhatIsAsked)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 400, 300)));
    VObjectRef<CtrlPanel> page = CtrlPanel::New();
    page->Setup(42, TRect<int>(5, 6, 100, 50), root, nullptr);
    page->SetName("window");
    VObjectRef<Ctrl> old = Ctrl::New();
    old->SetBounds(TRect<int>(0, 0, 10, 10));
    page->AddChild(old);
    // The page starts at (5, 6), so the point (7, 8) falls at (2, 2) inside the old child and
    // makes it the hovered control.
    root->OnMouseMove(TPoint<int>(7, 8), 0);
    ASSERT_EQ(root->GetHoveredControl(), old.Get());
    root->SetFocus(old);
    // The old child now has hover, focus and capture. The root must let go of all three when the
    // child is removed, or it would go on sending input to a control outside the tree.
    root->SetMouseCapture(old);

    // With kRestore the panel keeps the id, name and rectangle it had. The skin would otherwise
    // have given it 3, "Page" and 0, 0, 300, 200.
    ASSERT_TRUE(page->LoadSkinFile(Skin("page.skin").c_str(), Ctrl::kRestore, Ctrl::kRestore, Ctrl::kRestore,
                                   Ctrl::kSkinDescribesSelf));
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(root->GetMouseCapture(), nullptr);
    EXPECT_EQ(root->GetHoveredControl(), nullptr);
    EXPECT_EQ(page->GetId(), 42);
    EXPECT_EQ(page->GetName(), "window");
    EXPECT_EQ(page->GetRect(), TRect<int>(5, 6, 100, 50));
    EXPECT_EQ(page->GetChildCount(), 2) << "header and body";
}

TEST_F(Skins, EachControlElementBecomesANewChild)
{
    VObjectRef<CtrlPanel> toolbar = CtrlPanel::New();
    toolbar->SetName("toolbar");
    // The three kTakeFromSkin values do not touch the toolbar here. With kCreateAsChildren the
    // page element becomes a control of its own, and that child gets the name and the contents.
    ASSERT_TRUE(toolbar->LoadSkinFile(Skin("page.skin").c_str(), Ctrl::kTakeFromSkin, Ctrl::kTakeFromSkin,
                                      Ctrl::kTakeFromSkin, Ctrl::kCreateAsChildren));
    EXPECT_EQ(toolbar->GetName(), "toolbar");
    // The skin also holds colours, styles and an element of an unknown class at its top level, but
    // none of them adds a child.
    ASSERT_EQ(toolbar->GetChildCount(), 1);
    EXPECT_EQ(toolbar->GetChildAt(0)->GetName(), "Page");
    EXPECT_EQ(toolbar->GetChildAt(0)->GetChildCount(), 2);
}

TEST_F(Skins, ADrawingCacheUIDChoosesTheRenderer)
{
    VObjectRef<Ctrl> control = Ctrl::New();
    // Renderers are shared instances, one for each class, so the test can compare pointers to see
    // which renderer was chosen.
    GraphicsRenderer* cached =
        static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass()));
    control->SetDrawingCacheUID("listBg");
    EXPECT_EQ(control->GetRenderer().Get(), cached);
    control->SetDrawingCacheUID("listBg2");
    EXPECT_EQ(control->GetDrawingCacheUID(), "listBg2");
    // An empty UID does more than clear the text: it also moves the control back to the plain
    // renderer.
    control->SetDrawingCacheUID("");
    EXPECT_EQ(control->GetRenderer().Get(), GraphicsRenderer::GetPlainRenderer());
    EXPECT_TRUE(control->GetDrawingCacheUID().IsEmpty());
}

TEST(AnchorModeNames, ExactWholeNamesOnly)
{
    Ctrl::GetStaticClass(); // installs the skin names
    // Mode 8 is the answer for any text that is not an exact name. A different case, a trailing
    // space and an empty text all lead there, and "FixedNear" gives the same number.
    const std::pair<const char*, int> names[] = {{"None", 0},      {"FNear", 1},    {"FFar", 2},   {"LNear", 3},
                                                 {"LFar", 4},      {"Relative", 5}, {"Center", 6}, {"Opposite", 7},
                                                 {"FixedNear", 8}, {"fnear", 8},    {"FNear ", 8}, {"", 8}};
    for (const auto& [name, mode] : names)
        EXPECT_EQ(AnchorModeFromName(name), mode) << "'" << name << "'";
}

// One form of SerializeAttribute, run on a number that the case holds as a double.
template <typename T, typename... Options>
std::function<void(SerializationNode*, int, double&)> NumberSetting(T defaultValue, Options... options)
{
    // The default and the options are captured by value, because the returned function runs long
    // after this call has ended.
    return [=](SerializationNode* node, int direction, double& value) {
        // The conversion to T selects the SerializeAttribute form under test. The result goes back
        // through the double, so one table can hold int, unsigned and float cases.
        T typed = static_cast<T>(value);
        SerializeAttribute(node, "setting", typed, direction, defaultValue, options...);
        value = static_cast<double>(typed);
    };
}

TEST(SkinNumberSettings, EachFormWritesItsTextAndDefaultAndReadsTheDefaultWhenMissing)
{
    // As unsigned text, -1 is written as 2^32 - 1 = 4294967295. A saved 0.3 shows the float's
    // extra digits unless the form limits them to 3. The missing values 0.05f and 0.1f carry the
    // suffix because a float widened to double differs from the double literal.
    const struct {
        const char* form;
        std::function<void(SerializationNode*, int, double&)> serialize;
        double saved;
        const char* text;
        const char* defaultText; // null: written without a default
        const char* skinText;
        double read;
        double readWhenMissing;
    } cases[] = {
        {"int", NumberSetting(20), -5, "-5", "20", "7", 7, 20},
        {"int as unsigned text", NumberSetting(1, kUnsignedText), -1, "4294967295", "1", "12", 12, 1},
        {"int without default", NumberSetting(15, kSignedText, kWithoutDefault), 9, "9", nullptr, "-3", -3, 15},
        {"unsigned", NumberSetting(500u), 250, "250", "500", "4000", 4000, 500},
        {"unsigned without default", NumberSetting(64u, kWithoutDefault), 3, "3", nullptr, "8", 8, 64},
        {"float", NumberSetting(0.25f), 0.3, "0.300000011920929", "0.25", "0.5", 0.5, 0.25},
        {"float, 3 digits", NumberSetting(0.05f, 3), 0.3, "0.3", "0.05", "1.5", 1.5, 0.05f},
        {"float without default", NumberSetting(0.1f, 3, kWithoutDefault), 2, "2", nullptr, "-1", -1, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        SerializationNode saved("Ctrl", "", 1);
        double value = c.saved;
        c.serialize(&saved, VFoundation::kSerializeSave, value);
        ASSERT_TRUE(saved.HasAttribute("setting"));
        const auto& attribute = saved.GetAttributes().at("setting");
        EXPECT_EQ(attribute.value, SString(c.text));
        // The default is stored beside the value as a text of its own. The forms with
        // kWithoutDefault must leave it unset, yet they still fall back to their default when the
        // attribute is missing.
        if (c.defaultText) {
            ASSERT_TRUE(attribute.defaultText);
            EXPECT_EQ(*attribute.defaultText, SString(c.defaultText));
        } else {
            EXPECT_FALSE(attribute.defaultText);
        }

        SerializationNode skin("Ctrl", "", 1);
        skin.SetAttribute("setting", c.skinText);
        // 99 is not an expected result in any case, so a load that left the value untouched would
        // be noticed. It is set again before the empty node is read.
        value = 99;
        c.serialize(&skin, VFoundation::kSerializeLoad, value);
        EXPECT_EQ(value, c.read);
        SerializationNode empty("Ctrl", "", 1);
        value = 99;
        c.serialize(&empty, VFoundation::kSerializeLoad, value);
        EXPECT_EQ(value, c.readWhenMissing);
    }
}

TEST_F(Skins, AClickOnOkReachesThePage)
{
    // The listener is declared before the root and the page, so it is destroyed after them and
    // stays valid for as long as they can raise events.
    struct PageListener : ICtrlListener {
        std::vector<std::string> actions;
        void HandleControlEvent(const CtrlEvent& event) override
        {
            // Other event types may arrive during a click and are ignored. Names are copied into
            // strings, so the list does not depend on the controls.
            if (event.GetType() == CtrlEvent::eAction)
                actions.push_back(event.GetSource()->GetName().c_str());
        }
    } listener;
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 400, 300)));
    VObjectRef<CtrlPanel> page = LoadPage();
    root->AddChild(page);
    Ctrl* ok = nullptr;
    // The search goes by name, id and class together and stores the button in ok. The listener is
    // passed along here and is connected nowhere else in the test, so the recorded action depends
    // on this call.
    ASSERT_TRUE(FindControl(ok, page, "ok", 7, PageButton::GetStaticClass(), &listener));
    // ok lies at (210, 150) in the root: page (0, 0) + body (10, 50) + (200, 100).
    EXPECT_TRUE(root->OnMouseLButtonDown(TPoint<int>(240, 160), 0));
    // PageButton never asks for the focus itself, so the press must have moved it there on the
    // way.
    EXPECT_EQ(root->GetFocus(), ok);
    // The release is one pixel away from the press but still on the button, which spans 210 to 270
    // across and 150 to 174 down. The action therefore has to be raised.
    EXPECT_TRUE(root->OnMouseLButtonUp(TPoint<int>(241, 161), 0));
    EXPECT_EQ(listener.actions, std::vector<std::string>{"ok"});
    EXPECT_EQ(root->GetMouseCapture(), nullptr);
}

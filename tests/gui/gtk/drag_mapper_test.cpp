// The drag mapper without a display: the press threshold, targets entered and left as the
// pointer moves, cursors, dropping, cancelling, native items offered to controls and the
// import mappers with their caches.

#include "tests/gui/gtk/DragTestSupport.h"

#include "foundation/files/VFileSystem.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <fstream>

using namespace DragTest;

// Drives the drag mapper of a root through mouse events and direct calls, then compares what
// sources and targets heard with journal lines such as "A.enter 10,10 item". An internal drag
// starts as a press on the source, turns into a drag beyond the threshold and ends in a drop or a
// cancel. A native drag is opened by NativeDragEntered, moved by UpdateDrag and closed by
// DragExited, and its items become objects through import mappers or, from two items on, as one
// array. Take() hands over the lines so far and empties the journal, so an expectation covers just
// the steps since the last Take().
TEST(DragMapper, EveryRootHasOne)
{
    DragWindow w;
    ASSERT_NE(w.root->GetDragMapper(), nullptr);
    EXPECT_EQ(w.Mapper().GetRoot(), w.root.Get());
    EXPECT_FALSE(w.root->BeginDrag(w.s.Get(), nullptr)) << "no object, no drag";
    EXPECT_FALSE(w.Mapper().HoldsDragObject());
}

// The press already hands the object to the mapper, yet it stays a pending press until the pointer
// has gone further than 10 px. Released before that, the source hears one failure and no control
// hears an enter, an over or a drop.
TEST(DragMapper, PressAndReleaseWithinThresholdFailsAndDropsNothing)
{
    DragWindow w;
    w.PressOnSource({140, 30});
    EXPECT_TRUE(w.Mapper().HoldsDragObject());
    EXPECT_TRUE(w.Mapper().IsPressPending());
    // 6, 8 is exactly 10 away: still the press.
    EXPECT_TRUE(w.Mapper().OnMouseMove({146, 38}, 0, true)) << "moves within 10 px are consumed";
    w.root->OnMouseLButtonUp({146, 38}, 0);
    EXPECT_EQ(w.Take(), Journal({"source.failed item"}));
    EXPECT_FALSE(w.Mapper().HoldsDragObject());
    EXPECT_EQ(w.cursors.Last(), CursorName(0)) << "the arrow after the drag";
}

// The root's events take shifted points, while the mapper's own calls take root points. Kept
// unshifted as 170, 70, the press would lie 40 px from 146, 38 (24 across, 32 down) and the first
// move would wrongly start the drag. From root point 140, 30 that move is 10 px and the next, to
// 151, 30, is 11.
TEST(DragMapper, ThePressPointIsInRootCoordinates)
{
    DragWindow w;
    w.root->SetOriginOffset({30, 40});
    w.root->OnMouseMove({170, 70}, 0); // root (140, 30)
    w.root->OnMouseLButtonDown({170, 70}, 0);
    ASSERT_TRUE(w.Mapper().HoldsDragObject());
    EXPECT_TRUE(w.Mapper().OnMouseMove({146, 38}, 0, true));
    EXPECT_TRUE(w.Mapper().IsPressPending());
    EXPECT_TRUE(w.Mapper().OnMouseMove({151, 30}, 0, true));
    EXPECT_FALSE(w.Mapper().IsPressPending());
}

// The move that ends the press also delivers the first enter and over, so no second move is
// needed. The points are in the target's own coordinates: root 151, 30 is 31, 20 for a control
// that begins at 120, 10.
TEST(DragMapper, MovingBeyondThresholdStartsTheDrag)
{
    DragWindow w;
    w.PressOnSource({140, 30});
    // Over the source itself, which refuses: it is the target all the same, with the source's
    // drag cursor.
    EXPECT_TRUE(w.Mapper().OnMouseMove({151, 30}, 0, true));
    EXPECT_FALSE(w.Mapper().IsPressPending());
    EXPECT_EQ(w.Mapper().GetTarget(), w.s.Get());
    EXPECT_EQ(w.cursors.Last(), CursorName(10));
    EXPECT_EQ(w.Take(), Journal({"S.enter 31,20 item", "S.over 31,20 item"}));
}

// The old target hears its leave before the new one hears its enter, so two controls are never
// entered at once. The journal also shows where they lie: root 30, 30 is 10, 10 in A, and root 70,
// 30 is 60, 20 in P.
TEST(DragMapper, TargetsAreEnteredOverAndLeftInOrder)
{
    DragWindow w;
    w.DragOverA();
    EXPECT_EQ(w.Take(), Journal({"A.enter 10,10 item", "A.over 10,10 item"}));
    EXPECT_EQ(w.cursors.Last(), CursorName(5)) << "A's drop cursor";

    w.root->OnMouseMove({32, 31}, 0);
    EXPECT_EQ(w.Take(), Journal({"A.over 12,11 item"})) << "no second enter";

    // B refuses: the accepting parent P is the target, found upwards.
    w.root->OnMouseMove({70, 30}, 0);
    EXPECT_EQ(w.Take(), Journal({"A.leave item", "P.enter 60,20 item", "P.over 60,20 item"}));
    EXPECT_EQ(w.Mapper().GetTarget(), w.p.Get());
    EXPECT_EQ(w.cursors.Last(), CursorName(2));

    // Empty space: the target is left.
    w.root->OnMouseMove({150, 150}, 0);
    EXPECT_EQ(w.Take(), Journal({"P.leave item"}));
    EXPECT_EQ(w.Mapper().GetTarget(), nullptr);
}

// A control disabled while it is the target does not hear even its leave, but the mapper still
// moves on and enters the next one. A control that prepares something on enter cannot count on a
// leave to undo it.
TEST(DragMapper, DisabledControlsHearNothing)
{
    DragWindow w;
    w.DragOverA();
    w.Take();
    w.a->SetEnabled(false);
    w.root->OnMouseMove({70, 30}, 0);
    EXPECT_EQ(w.Take(), Journal({"P.enter 60,20 item", "P.over 60,20 item"})) << "no leave for the disabled A";
    w.p->SetEnabled(false);
    w.root->OnMouseMove({150, 150}, 0);
    EXPECT_EQ(w.Take(), Journal()) << "no leave for the disabled P";
}

// A release sends a last over, then the drop, then the result to the source, and the leave comes
// last. The target thus hears its leave after the source has been told, and also when it took
// nothing.
TEST(DragMapper, DropGoesToTheTargetOrItsParents)
{
    struct Case {
        const char* what;
        TPoint<int> at;
        Journal expected;
    };
    const Case cases[] = {
        {"on A", {30, 30}, {"A.over 10,10 item", "A.drop 10,10 item", "source.succeeded item", "A.leave item"}},
        {"on B, refused, P takes it",
         {70, 30},
         {"P.over 60,20 item", "P.drop 60,20 item", "source.succeeded item", "P.leave item"}},
        {"on the source, which takes nothing: a failed drag",
         {150, 30},
         {"S.over 30,20 item", "S.drop 30,20 item", "source.failed item", "S.leave item"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragWindow w;
        w.PressOnSource();
        // Two moves, the first 15 px lower, get the drag under way and the target entered before
        // the journal is emptied. The expected lists can then begin with the over that the release
        // itself sends.
        w.root->OnMouseMove({c.at.x, c.at.y + 15}, 0);
        w.root->OnMouseMove(c.at, 0);
        w.Take();
        w.root->OnMouseLButtonUp(c.at, 0);
        EXPECT_EQ(w.Take(), c.expected);
        EXPECT_FALSE(w.Mapper().HoldsDragObject());
        EXPECT_EQ(w.Mapper().GetTarget(), nullptr);
        EXPECT_EQ(w.cursors.Last(), CursorName(0));
    }
}

// With no object held, neither a direct drop nor a release may reach a control, although 30, 30
// lies on A.
TEST(DragMapper, DropWithoutDragReportsNothing)
{
    DragWindow w;
    EXPECT_FALSE(w.Mapper().Drop({30, 30}, 0));
    w.root->OnMouseLButtonUp({30, 30}, 0);
    EXPECT_EQ(w.Take(), Journal());
}

// Cancelling reports the failure to the source but sends the current target no leave, unlike a
// drop. The false from the second right press shows that the mapper takes this button just while
// it holds an object.
TEST(DragMapper, RightButtonCancels)
{
    DragWindow w;
    w.DragOverA();
    w.Take();
    w.root->OnMouseRButtonDown({30, 30}, 0);
    EXPECT_EQ(w.Take(), Journal({"source.failed item"}));
    EXPECT_FALSE(w.Mapper().HoldsDragObject());
    EXPECT_FALSE(w.Mapper().OnMouseRButtonDown({30, 30})) << "nothing left to cancel";
    w.root->OnMouseLButtonUp({30, 30}, 0);
    EXPECT_EQ(w.Take(), Journal()) << "the release after the cancel drops nothing";
}

// The last argument says whether the pointer is inside the window. Going out leaves the target but
// keeps the object, so coming back enters A afresh. Of the two overs that follow, one comes from
// the move and one from the release.
TEST(DragMapper, LeavingTheWindowWithoutExportMapperKeepsTheDragInside)
{
    DragWindow w;
    w.DragOverA();
    w.Take();
    EXPECT_TRUE(w.Mapper().OnMouseMove({250, 30}, 0, false)) << "the drag still takes the move";
    EXPECT_EQ(w.Take(), Journal({"A.leave item"}));
    EXPECT_TRUE(w.Mapper().HoldsDragObject());
    w.root->OnMouseMove({30, 30}, 0);
    w.root->OnMouseLButtonUp({30, 30}, 0);
    EXPECT_EQ(w.Take(), Journal({"A.enter 10,10 item", "A.over 10,10 item", "A.over 10,10 item", "A.drop 10,10 item",
                                 "source.succeeded item", "A.leave item"}));
}

// --- Native drags from other programs ---

TEST(DragMapper, NativeItemsWithoutImportMappers)
{
    struct Case {
        const char* what;
        std::vector<SString> items;
        Journal expected;
    };
    // A lone item, file or text, is offered to a control just when an import mapper converts it,
    // and none is registered here. Two or more need no mapper.
    const Case cases[] = {
        {"one file reaches no control", {"/tmp/one.png"}, {}},
        {"a text alone reaches none", {"some words"}, {}},
        {"two files: one array of their paths",
         {"/tmp/one.png", "/tmp/two.wav"},
         {"A.enter 10,10 [/tmp/one.png,/tmp/two.wav]", "A.over 10,10 [/tmp/one.png,/tmp/two.wav]",
          "A.over 10,10 [/tmp/one.png,/tmp/two.wav]", "A.drop 10,10 [/tmp/one.png,/tmp/two.wav]",
          "A.leave [/tmp/one.png,/tmp/two.wav]"}},
        {"files and a text: the text last",
         {"/tmp/one.png", "/tmp/two.wav", "some words"},
         {"A.enter 10,10 [/tmp/one.png,/tmp/two.wav,some words]", "A.over 10,10 [/tmp/one.png,/tmp/two.wav,some words]",
          "A.over 10,10 [/tmp/one.png,/tmp/two.wav,some words]", "A.drop 10,10 [/tmp/one.png,/tmp/two.wav,some words]",
          "A.leave [/tmp/one.png,/tmp/two.wav,some words]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DragWindow w;
        w.Mapper().NativeDragEntered({30, 30}, c.items);
        EXPECT_EQ(w.Mapper().GetNativeItemCount(), static_cast<int>(c.items.size()));
        // Drop answers true even where no control was given an object, because a native drag was
        // in progress. Drop and DragExited together produce one leave, and no source line follows
        // since the source is another program.
        EXPECT_TRUE(w.Mapper().Drop({30, 30}, 0));
        w.Mapper().DragExited({30, 30});
        EXPECT_EQ(w.Take(), c.expected);
        EXPECT_EQ(w.Mapper().GetNativeItemCount(), 0);
        EXPECT_EQ(w.Mapper().GetDragObject(w.a.Get()), nullptr) << "nothing left after the drop";
    }
}

// Over a refusing control this differs from an internal drag: there P hears the over at 60, 20,
// here B hears it at its own 10, 10 while P is the one entered and later left.
TEST(DragMapper, NativeTargetsFollowThePointer)
{
    DragWindow w;
    w.Mapper().NativeDragEntered({30, 30}, {"/a", "/b"});
    EXPECT_EQ(w.Mapper().GetTarget(), w.a.Get());
    EXPECT_EQ(w.cursors.Last(), CursorName(5));
    w.Take();
    // Over the refusing B: the over goes to B itself, the accepting P is the target.
    EXPECT_TRUE(w.Mapper().UpdateDrag({70, 30}, 0));
    EXPECT_EQ(w.Take(), Journal({"A.leave [/a,/b]", "P.enter 60,20 [/a,/b]", "B.over 10,10 [/a,/b]"}));
    w.Mapper().DragExited({70, 30});
    EXPECT_EQ(w.Take(), Journal({"P.leave [/a,/b]"}));
    EXPECT_FALSE(w.Mapper().UpdateDrag({70, 30}, 0)) << "no drag after the exit";
}

// A receiver may change what it gets without touching what others are offered: after the first
// array's string is altered, a new request still yields both paths as they were.
TEST(DragMapper, GetDragObjectCopiesTheItemsForEachControl)
{
    DragWindow w;
    w.Mapper().NativeDragEntered({150, 150}, {"/a", "/b"});
    auto first = VObjectRef<VObjectArrayTmpl<VCopyableObject>>::CastFrom(w.Mapper().GetDragObject(w.a.Get()));
    auto second = VObjectRef<VObjectArrayTmpl<VCopyableObject>>::CastFrom(w.Mapper().GetDragObject(w.a.Get()));
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetCount(), 2u);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(first->GetAt(0), second->GetAt(0)) << "the strings are cloned, not shared";
    *static_cast<VString*>(first->GetAt(0)) = VString("changed");
    EXPECT_EQ(Describe(w.Mapper().GetDragObject(w.b.Get()).Get()), "[/a,/b]");

    // An internal drag offers its one object as it is.
    w.Mapper().DragExited({150, 150});
    VObjectRef<VObject> item(new VString("x"));
    w.Mapper().BeginDrag(w.s.Get(), item.Get());
    EXPECT_EQ(w.Mapper().GetDragObject(w.a.Get()).Get(), item.Get());
    // The index 3 lies beyond the single object and still yields it, so an internal drag pays no
    // heed to the index.
    EXPECT_EQ(w.Mapper().ConvertItem(w.b.Get(), 3).Get(), item.Get());
}

// --- Import mappers ---

namespace {

// Turns a path into "<name>:<path>" and counts its calls; refuses paths containing "refuse".
class NamingImportMapper : public IImportMapper {
public:
    explicit NamingImportMapper(std::string name) : m_name(std::move(name)) {}
    VObjectRef<VObject> Convert(Ctrl*, const VString& path) override
    {
        // Counted before the refusal, so a refused path counts as a call too. The lookup test
        // needs this to see that a refusal is tried again.
        ++calls;
        if (std::string(path.c_str()).find("refuse") != std::string::npos)
            return {};
        return VObjectRef<VObject>(new VString((m_name + ":" + path.c_str()).c_str()));
    }
    int calls = 0;

private:
    std::string m_name;
};

} // namespace

// The most specific mapper wins: the control's own, then its class's, then the global one. A
// result is cached at the level of the mapper that made it, so controls of one class share a
// conversion while A keeps its own.
TEST(DragMapper, ImportMappersByControlThenClassThenGlobal)
{
    DragWindow w;
    NamingImportMapper forA("ctrl"), forClass("class"), global("global");
    CDragMapper& m = w.Mapper();
    m.AddCtrlImportMapper(w.a.Get(), &forA, "png");
    m.AddClassImportMapper(w.p->GetClass(), &forClass, "png");
    m.AddGlobalImportMapper(&global, "png");

    m.NativeDragEntered({150, 150}, {"/pics/Cover.PNG"});
    EXPECT_EQ(Describe(m.GetDragObject(w.a.Get()).Get()), "ctrl:/pics/Cover.PNG") << "the extension ignores case";
    EXPECT_EQ(Describe(m.GetDragObject(w.a.Get()).Get()), "ctrl:/pics/Cover.PNG");
    EXPECT_EQ(forA.calls, 1) << "the second time from the control cache";
    // B and P are of A's class, without mappers of their own.
    EXPECT_EQ(Describe(m.GetDragObject(w.b.Get()).Get()), "class:/pics/Cover.PNG");
    EXPECT_EQ(Describe(m.GetDragObject(w.p.Get()).Get()), "class:/pics/Cover.PNG");
    EXPECT_EQ(forClass.calls, 1) << "one conversion per class";
    // The root is of another class.
    EXPECT_EQ(Describe(m.GetDragObject(w.root.Get()).Get()), "global:/pics/Cover.PNG");
    EXPECT_EQ(global.calls, 1);
    // One entry for A, one shared by B and P through their class, and one from the global mapper.
    EXPECT_EQ(m.GetImportCacheSize(), 3u);

    // One item that a mapper converts reaches the control.
    w.Take();
    m.UpdateDrag({30, 30}, 0);
    EXPECT_EQ(w.Take(), Journal({"A.enter 10,10 ctrl:/pics/Cover.PNG", "A.over 10,10 ctrl:/pics/Cover.PNG"}));
    // Leaving A forgets what was made for it.
    m.UpdateDrag({150, 150}, 0);
    // Of the three entries just A's own goes; those of the class and the global mapper stay for
    // other controls.
    EXPECT_EQ(m.GetImportCacheSize(), 2u);

    m.DragExited({150, 150});
    EXPECT_EQ(m.GetImportCacheSize(), 0u) << "a reset empties every cache";
}

// Goes through the ways a lookup can end: refused, no mapper for the extension, a folder, and a
// mapper that was removed. DragExited closes each part, so that the next native drag starts with
// empty caches.
TEST(DragMapper, ImportMapperLookups)
{
    DragWindow w;
    NamingImportMapper global("global");
    CDragMapper& m = w.Mapper();
    m.AddGlobalImportMapper(&global, "wav");

    m.NativeDragEntered({150, 150}, {"/sounds/refuse.wav"});
    EXPECT_EQ(m.GetDragObject(w.a.Get()), nullptr);
    EXPECT_EQ(m.GetDragObject(w.a.Get()), nullptr);
    EXPECT_EQ(global.calls, 2) << "a refused conversion is not cached";
    m.DragExited({150, 150});

    m.NativeDragEntered({150, 150}, {"/sounds/kick.aif"});
    EXPECT_EQ(m.GetDragObject(w.a.Get()), nullptr) << "no mapper for the extension";
    m.DragExited({150, 150});

    // A folder fits a mapper of any extension.
    const std::string folder = ZpTest::MakeScratchDir("drag-mapper") / "dragged.folder";
    // The folder has to exist on disk. No mapper is registered for its extension "folder", so just
    // its being a directory can lead it to the "wav" mapper.
    std::filesystem::create_directories(folder);
    m.NativeDragEntered({150, 150}, {folder.c_str()});
    EXPECT_EQ(Describe(m.GetDragObject(w.a.Get()).Get()), "global:" + folder);
    m.DragExited({150, 150});

    m.RemoveImportMapper(&global);
    // This path has the registered extension and no "refuse" in it, so a null result can come just
    // from the removal.
    m.NativeDragEntered({150, 150}, {"/sounds/kick.wav"});
    EXPECT_EQ(m.GetDragObject(w.a.Get()), nullptr) << "removed";
    m.DragExited({150, 150});
}

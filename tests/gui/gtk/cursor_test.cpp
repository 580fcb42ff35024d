// Cursors without a display: the standard-cursor cache, what SetCurrent shows and skips, image
// cursors, the hot-spot record and the named-cursor registry.

#include "foundation/serialization/SerializationNode.h"
#include "gui/core/StandardCursors.h"
#include "gui/graphics/images/VImage.h"
#include "gui/gtk/CursorTarget.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/WindowBackEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VCtrl;
using VFoundation::SerializationNode;
using VFoundation::SString;
using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

namespace {

// A target that shows whatever it was last given and writes down each change.
class RecordingTarget : public ICursorTarget {
public:
    // Registers itself for as long as it lives, so a test only has to declare one before its first
    // SetCurrent. Two must not overlap: the one destroyed first would leave no target at all for
    // the other.
    RecordingTarget() { SetCursorTarget(this); }
    ~RecordingTarget() override { SetCursorTarget(nullptr); }

    // Compares native cursors by address, so two VMouseCursor objects that share one native cursor
    // count as the same. Before the first Show the held pointer is null and no cursor matches.
    bool IsShowing(NativeCursor& cursor) override { return m_shown.get() == &cursor; }
    void Show(const std::shared_ptr<NativeCursor>& cursor) override
    {
        // Sharing ownership keeps the shown cursor alive, so its address cannot be reused by a new
        // cursor that IsShowing would then mistake for it.
        m_shown = cursor;
        // An image cursor has an empty name and is written as "", which stays distinct from
        // "(none)" for a null cursor.
        shows.push_back(cursor ? cursor->GetName() : "(none)");
    }

    std::vector<std::string> shows;

private:
    std::shared_ptr<NativeCursor> m_shown;
};

using Shows = std::vector<std::string>;

} // namespace

// First in the program: the unhide flag is process-wide and only ever goes on.
TEST(Cursors, SetCurrentShowsOnlyWhatIsNotShownAlready)
{
    RecordingTarget target;
    // Null is refused before anything reaches the target: the list checked at the end has no
    // "(none)" in it.
    EXPECT_FALSE(VMouseCursor::SetCurrent(nullptr));
    EXPECT_FALSE(VMouseCursor::WasUnhidden()) << "a refused call unhides nothing";

    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(0)));
    EXPECT_TRUE(VMouseCursor::WasUnhidden()) << "the first call unhides the pointer";
    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(0)));
    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(1))); // same native arrow
    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(4)));
    EXPECT_TRUE(VMouseCursor::SetCurrent(VMouseCursor::GetStandardCursor(4)));
    // A cursor without a native cursor shows the arrow, whatever is shown.
    VObjectRef<VMouseCursor> bare(new VMouseCursor());
    EXPECT_TRUE(VMouseCursor::SetCurrent(bare));
    // The repeat is recorded too, although the arrow is already showing: the skip applies to
    // cursors that have a native cursor of their own.
    EXPECT_TRUE(VMouseCursor::SetCurrent(bare));
    // Seven accepted calls leave four entries: ids 0, 0 and 1 give one "default", ids 4 and 4 give
    // one "ew-resize", and the bare cursor gives "default" twice.
    EXPECT_EQ(target.shows, (Shows{"default", "ew-resize", "default", "default"}));
}

TEST(Cursors, StandardCursorsAreCachedPerId)
{
    VMouseCursor* arrow = VMouseCursor::GetStandardCursor(0);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(VMouseCursor::GetStandardCursor(0), arrow);
    EXPECT_NE(VMouseCursor::GetStandardCursor(1), arrow);
    // Ids 0 and 1 are separate cached objects around one native cursor, which is why switching
    // between them shows nothing new.
    EXPECT_EQ(VMouseCursor::GetStandardCursor(1)->GetNativeCursor(), arrow->GetNativeCursor());
    EXPECT_NE(VMouseCursor::GetStandardCursor(6), VMouseCursor::GetStandardCursor(7));
    EXPECT_EQ(VMouseCursor::GetStandardCursor(6)->GetNativeCursor(),
              VMouseCursor::GetStandardCursor(8)->GetNativeCursor());
    // Valid ids run from 0 to 10, so 11 is the first one past the end; the largest unsigned value
    // must be turned away as well.
    EXPECT_EQ(VMouseCursor::GetStandardCursor(11), nullptr);
    EXPECT_EQ(VMouseCursor::GetStandardCursor(~0u), nullptr);
    EXPECT_TRUE(arrow->IsKindOf(VClass::FindClass("VMouseCursor")));

    // Indexed by cursor id. It needs an entry for each id below kStandardCursorCount, or the loop
    // reads past its end.
    const char* names[] = {"default",   "default",   "grab",      "ns-resize",   "ew-resize",  "text",
                           "crosshair", "crosshair", "crosshair", "nwse-resize", "not-allowed"};
    for (unsigned id = 0; id < VMouseCursor::kStandardCursorCount; ++id)
        EXPECT_EQ(VMouseCursor::GetStandardCursor(id)->GetNativeCursor()->GetName(), names[id]) << "id " << id;
}

TEST(Cursors, TheCoreReachesTheStandardCursorsOnceRegistered)
{
    RegisterWindowBackEndClasses();
    EXPECT_EQ(VCtrl::GetStandardCursor(kOpenHandCursor), VMouseCursor::GetStandardCursor(2));
    EXPECT_EQ(VCtrl::GetStandardCursor(9), VMouseCursor::GetStandardCursor(9));
    EXPECT_EQ(VCtrl::GetStandardCursor(11), nullptr);
    // Takes the source away again, so that the registration made here does not carry over into
    // later tests.
    SetStandardCursorSource(nullptr);
}

TEST(Cursors, ImageCursorsCopyThePicture)
{
    EXPECT_EQ(VMouseCursor::CreateFromImage(nullptr, 0, 0), nullptr);
    VObjectRef<VImage> empty(new VImage());
    // Unlike a null image, an image without a picture still gives a cursor object, just one
    // without a native cursor.
    VObjectRef<VMouseCursor> withoutPicture = VMouseCursor::CreateFromImage(empty, 0, 0);
    ASSERT_NE(withoutPicture, nullptr);
    EXPECT_EQ(withoutPicture->GetNativeCursor(), nullptr);

    VObjectRef<VImage> image(new VImage());
    // Cairo clears a new image surface, so each pixel starts as 0, fully transparent.
    image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16));
    VObjectRef<VMouseCursor> cursor = VMouseCursor::CreateFromImage(image, 0, 0);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->GetNativeCursor(), nullptr);
    NativeCursor& native = *cursor->GetNativeCursor();
    EXPECT_EQ(native.GetName(), "");
    EXPECT_EQ(native.GetHotX(), 0);
    EXPECT_EQ(native.GetHotY(), 0);
    // The surface must be a different one, or the drawing below would change the cursor too.
    ASSERT_NE(native.GetImage(), image->GetPlatformImage());
    EXPECT_EQ(cairo_image_surface_get_width(native.GetImage()), 16);
    EXPECT_EQ(cairo_image_surface_get_height(native.GetImage()), 16);

    // Drawing into the image afterwards leaves the cursor as it was made.
    cairo_t* cr = cairo_create(image->GetPlatformImage());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo wants a surface flushed before its pixels are read directly.
    cairo_surface_flush(native.GetImage());
    const auto* pixel = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(native.GetImage()));
    // Still the transparent 0 from creation; a shared surface would hold opaque red here,
    // 0xFFFF0000.
    EXPECT_EQ(pixel[0], 0u);

    // Shown through the target like any other cursor.
    RecordingTarget target;
    EXPECT_TRUE(VMouseCursor::SetCurrent(cursor));
    EXPECT_TRUE(VMouseCursor::SetCurrent(cursor));
    // One entry for two calls, since the second finds the cursor already showing; it is empty
    // because image cursors have no name.
    EXPECT_EQ(target.shows, (Shows{""}));
}

TEST(CursorHotspot, SavesAndLoadsItsThreeAttributes)
{
    VMouseCursor::GetStaticClass(); // registers the nested class
    VClass* cls = VClass::FindClass("CursorHotspot");
    ASSERT_NE(cls, nullptr);
    VObjectRef<VObject> made;
    // Creating it through its class runs the default constructor, whose hot spot is (2, 2).
    VClass::CreateInstance(made, cls);
    auto hotspot = VObjectRef<VMouseCursor::CursorHotspot>::CastFrom(made);
    ASSERT_NE(hotspot, nullptr);
    EXPECT_EQ(hotspot->GetX(), 2);
    EXPECT_EQ(hotspot->GetY(), 2);

    hotspot->Set(7, -3, "resize");
    SerializationNode saved("CursorHotspot", "", 1);
    hotspot->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("x"), "7");
    EXPECT_EQ(saved.GetAttribute("y"), "-3");
    EXPECT_EQ(saved.GetAttribute("cursorName"), "resize");
    for (const auto& [name, attribute] : saved.GetAttributes())
        EXPECT_EQ(attribute.defaultText, nullptr) << name.c_str() << " keeps no default beside it";

    // Starts at (2, 2) with values unlike the saved ones, so 7 and -3 can only have come from the
    // node.
    VMouseCursor::CursorHotspot loaded;
    loaded.Serialize(&saved, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded.GetX(), 7);
    EXPECT_EQ(loaded.GetY(), -3);
    EXPECT_EQ(loaded.GetCursorName(), "resize");

    // Missing or unreadable numbers load as 0, not as the constructor's 2.
    SerializationNode sparse("CursorHotspot", "", 1);
    // Covers both cases at once: x is missing and y is not a number.
    sparse.SetAttribute("y", "north");
    VMouseCursor::CursorHotspot fromSparse;
    fromSparse.Serialize(&sparse, VFoundation::kSerializeLoad);
    EXPECT_EQ(fromSparse.GetX(), 0);
    EXPECT_EQ(fromSparse.GetY(), 0);
    EXPECT_EQ(fromSparse.GetCursorName(), "");
}

TEST(NamedCursors, LookupsOnAnEmptyAndAFilledRegistry)
{
    VMouseCursor* arrow = VMouseCursor::GetStandardCursor(0);
    // Expects an empty registry, so a test that registers names has to clear them before it ends,
    // as this one does.
    EXPECT_EQ(VMouseCursor::FindNamedCursor("arrow"), nullptr);
    EXPECT_EQ(VMouseCursor::FindNamedCursor(""), nullptr);
    EXPECT_EQ(VMouseCursor::GetCursorName(arrow), "");
    EXPECT_EQ(VMouseCursor::GetCursorName(nullptr), "");

    VMouseCursor::RegisterNamedCursor("pointer", arrow);
    // Registered after "pointer" yet found first by GetCursorName below, which shows that name
    // order decides and not the order of registration.
    VMouseCursor::RegisterNamedCursor("arrow", arrow);
    VMouseCursor::RegisterNamedCursor("ignored", nullptr);
    EXPECT_EQ(VMouseCursor::FindNamedCursor("pointer"), arrow);
    // Lookups are case-sensitive.
    EXPECT_EQ(VMouseCursor::FindNamedCursor("Pointer"), nullptr);
    EXPECT_EQ(VMouseCursor::FindNamedCursor("ignored"), nullptr);
    EXPECT_EQ(VMouseCursor::GetCursorName(arrow), "arrow") << "the first name in name order";
    EXPECT_EQ(VMouseCursor::GetCursorName(VMouseCursor::GetStandardCursor(5)), "");

    VMouseCursor::ClearNamedCursors();
    EXPECT_EQ(VMouseCursor::FindNamedCursor("pointer"), nullptr);
    EXPECT_EQ(VMouseCursor::GetCursorName(arrow), "");
    VMouseCursor::ClearNamedCursors(); // clearing an absent registry does nothing
}

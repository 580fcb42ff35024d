// CtrlImageView: where the image goes (stretched or centred), drops of paths and images with
// and without optSupportsDnD, and the skin attributes with the image path found as written or
// beside the skin.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/VString.h"
#include "gui/controls/labels/CtrlImageView.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

// Feeds images to a view by drop, by skin and by direct call, then checks which image it holds,
// how opaque it is and what it draws. Two opacities are kept apart: the view's own alpha, which
// taking an image sets, and the image alpha from the skin, which goes into the draw call. WritePng
// makes real files for the tests that load from disk; the others use images built in memory. The
// resource folder is state shared by the whole process, so the test that changes it also puts it
// back.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// A w x h PNG written into the test's home folder; answers its path.
SString WritePng(const char* name, int w, int h)
{
    VObjectRef<VImage> image(new VImage());
    image->SetImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    const SString path = SString(std::getenv("HOME")).WithPathComponent(name);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns a path.
    EXPECT_TRUE(VImage::SaveToFile(path, image));
    return path;
}

// Gives each test a fresh 100 x 50 view with no image and no root; the expected rectangles and
// cache keys below rest on that size.
class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = CtrlImageView::New();
        view->SetBounds(0, 0, 100, 50);
        log.Attach(*view);
    }

    VObjectRef<CtrlImageView> view;
    EventLog log;
};

} // namespace

TEST(ImageViewGeometry, StretchedFillsTheViewElseTheImageIsCentredAtItsOwnSize)
{
    const TSize<int> view(100, 50);
    // Half the space left over on each axis: (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    EXPECT_EQ(CtrlImageView::ImageDestination(view, TSize<int>(20, 10), false), TRect<float>(40, 20, 20, 10));
    // An image larger than the view is not scaled down; the same sum goes negative, (100 - 200) /
    // 2 = -50, and the image hangs over on each side.
    EXPECT_EQ(CtrlImageView::ImageDestination(view, TSize<int>(200, 100), false), TRect<float>(-50, -25, 200, 100));
    // An odd remainder keeps its half pixel: (100 - 21) / 2 = 39.5. Halving in whole numbers would
    // give 39.
    EXPECT_EQ(CtrlImageView::ImageDestination(view, TSize<int>(21, 11), false), TRect<float>(39.5f, 19.5f, 21, 11));
    EXPECT_EQ(CtrlImageView::ImageDestination(view, TSize<int>(20, 10), true), TRect<float>(0, 0, 100, 50));
}

TEST_F(ImageViewTest, ADroppedPathThatLoadsIsShownAtFullOpacity)
{
    // Starts away from 1, so that the check below can tell a reset from an alpha left alone.
    view->SetAlpha(0.4f);
    VObjectRef<VString> path(new VString(WritePng("drop.png", 20, 10)));
    EXPECT_TRUE(view->OnDragDrop(TPoint<int>(5, 5), 0, path, nullptr));
    ASSERT_TRUE(view->GetImage());
    EXPECT_EQ(view->GetImage()->GetWidth(), 20);
    EXPECT_FLOAT_EQ(view->GetAlpha(), 1.0f);
    EXPECT_TRUE(log.events.empty()) << "no drop event when the view takes it";
}

// The file has to load before the view changes anything: a failed load leaves both the image and
// the alpha, and the false answer tells the caller that the drop was not taken.
TEST_F(ImageViewTest, ADroppedPathThatDoesNotLoadKeepsTheImageAndIsNotTaken)
{
    // An image without a picture is enough, since the test compares which object is held and not
    // its pixels.
    VObjectRef<VImage> shown(new VImage());
    view->SetImage(shown, 0.5f);
    VObjectRef<VString> path(new VString("/no/such/picture.png"));
    EXPECT_FALSE(view->OnDragDrop(TPoint<int>(5, 5), 0, path, nullptr));
    EXPECT_EQ(view->GetImage(), shown);
    EXPECT_FLOAT_EQ(view->GetAlpha(), 0.5f);
}

TEST_F(ImageViewTest, ADroppedImageIsShownOrWithoutDnDRaisesTheDropEvent)
{
    VObjectRef<VImage> dropped(new VImage());
    EXPECT_TRUE(view->OnDragDrop(TPoint<int>(5, 5), 0, dropped, nullptr));
    EXPECT_EQ(view->GetImage(), dropped);
    EXPECT_FALSE(view->OnDragDrop(TPoint<int>(5, 5), 0, nullptr, nullptr)) << "nothing dropped";

    // The node names no image, and loading it leaves the dropped one in place, which the check for
    // the kept image relies on.
    SerializationNode node("CtrlImageView", "", 1);
    node.SetAttribute("optSupportsDnD", "false");
    view->Serialize(&node, VFoundation::kSerializeLoad);
    VObjectRef<VImage> other(new VImage());
    // Starts with another type, so that the drop type found later can only have come through the
    // handler.
    CtrlEvent seen(nullptr, CtrlEvent::eMouseMove);
    view->SetEventHandler(CtrlEvent::eDragDrop, [&](const CtrlEvent& event) { seen = event; });
    // The answer is still true although the view does not show the image: the drop went out as an
    // event, with the dropped object as its value.
    EXPECT_TRUE(view->OnDragDrop(TPoint<int>(5, 6), 0, other, nullptr));
    EXPECT_EQ(view->GetImage(), dropped) << "kept";
    EXPECT_EQ(seen.GetType(), 0x40000);
    EXPECT_EQ(seen.GetValue().GetObject(), other.Get());
}

TEST_F(ImageViewTest, TheSkinImageIsFoundAsWrittenOrBesideTheSkin)
{
    const SString path = WritePng("skin-image.png", 8, 6);
    const SString folder = SString(std::getenv("HOME"));

    SerializationNode written("CtrlImageView", "", 1);
    // A full path loads as it stands, before this test has set a resource folder.
    written.SetAttribute("image", path);
    VObjectRef<CtrlImageView> other = CtrlImageView::New();
    other->Serialize(&written, VFoundation::kSerializeLoad);
    ASSERT_TRUE(other->GetImage());
    EXPECT_EQ(other->GetImage()->GetHeight(), 6);

    // Neither as written nor under the resource folder: nothing changes, nothing is reported.
    SerializationNode missing("CtrlImageView", "", 1);
    missing.SetAttribute("image", "nowhere.png");
    view->Serialize(&missing, VFoundation::kSerializeLoad);
    EXPECT_FALSE(view->GetImage());

    // Remembered because the folder is static in VImage and would otherwise leak into tests that
    // run later.
    const SString previous = VImage::GetResourceDirectory();
    VImage::SetResourceDirectory(folder);
    SerializationNode beside("CtrlImageView", "", 1);
    beside.SetAttribute("image", "skin-image.png");
    beside.SetAttribute("realImageAlpha", "0.25");
    beside.SetAttribute("optStretchImage", "false");
    // Loading an image from the skin sets the view's alpha to 1, as a drop does; realImageAlpha is
    // stored separately and leaves it alone.
    view->SetAlpha(0.3f);
    view->Serialize(&beside, VFoundation::kSerializeLoad);
    // Put back before the ASSERT below, which leaves the function on failure and would skip the
    // reset.
    VImage::SetResourceDirectory(previous);
    ASSERT_TRUE(view->GetImage());
    EXPECT_EQ(view->GetImage()->GetWidth(), 8);
    EXPECT_FLOAT_EQ(view->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(view->GetImageAlpha(), 0.25f);
    EXPECT_FALSE(view->GetStretchImage());

    SerializationNode saved("CtrlImageView", "", 1);
    view->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("image"), view->GetImage()->GetPath());
    // 0.25 is exact in binary, so it is written back with the same digits.
    EXPECT_EQ(saved.GetAttribute("realImageAlpha"), SString("0.25"));
    EXPECT_EQ(saved.GetAttribute("optStretchImage"), SString("false"));
    // No node loaded into this view names this option, so the saved value is its default.
    EXPECT_EQ(saved.GetAttribute("optSupportsDnD"), SString("true"));
}

TEST_F(ImageViewTest, TheImageIsDrawnOverTheBodyWithTheImageAlpha)
{
    VObjectRef<VImage> image(new VImage());
    image->SetImageAndPath(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10), "/img/a.png");
    SerializationNode node("CtrlImageView", "", 1);
    node.SetAttribute("optStretchImage", "false");
    node.SetAttribute("realImageAlpha", "0.5");
    view->Serialize(&node, VFoundation::kSerializeLoad);
    // The 1.0 here is the view's alpha. It does not replace the 0.5 loaded just before, which is
    // the last number of the recorded DrawImage.
    view->SetImage(image, 1.0f);

    MeasuringContext gc;
    view->Draw(gc);
    EXPECT_EQ(gc.Names(), "FillRect StrokeRect DrawImage") << "the body, then the image";
    // Source, destination, alpha.
    EXPECT_EQ(gc.CallsNamed("DrawImage").at(0).values, (std::vector<float>{0, 0, 20, 10, 40, 20, 20, 10, 0.5f}));

    VObjectRef<CtrlImageView> empty = CtrlImageView::New();
    empty->SetBounds(0, 0, 100, 50);
    MeasuringContext bodyOnly;
    empty->Draw(bodyOnly);
    EXPECT_EQ(bodyOnly.Names(), "FillRect StrokeRect");
}

// Without an image the word "empty" stands where the path would be. With the path in the key, a
// view that changes its image does not get the cached picture of the previous one.
TEST_F(ImageViewTest, TheCacheKeyFollowsTheImagesPath)
{
    EXPECT_TRUE(view->GetCacheEntries().empty());
    view->SetDrawingCacheUID("iv");
    const TRect<int> whole(0, 0, 100, 50);
    EXPECT_EQ(view->GetCacheEntries(), (Ctrl::CacheEntries{{"iv_100x50empty", whole}}));
    VObjectRef<VImage> image(new VImage());
    image->SetImageAndPath(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2), "/img/b.png");
    view->SetImage(image, 1.0f);
    EXPECT_EQ(view->GetCacheEntries(), (Ctrl::CacheEntries{{"iv_100x50/img/b.png", whole}}));
}

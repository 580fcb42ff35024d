// One of each control of the first set, loaded from a skin by class name into a window root,
// brought into an interesting state (a toggle on, an arrow turned, a sweep stopped halfway, a
// tooltip shown by the timer) and drawn by the root into an ARGB32 image. The picture is compared
// with a reference image; probes at positions computed from each control's geometry check the
// colours that matter, so a wrong reference cannot pass.

#include <gtest/gtest.h>

#include <cmath>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlDisclosureButton.h"
#include "gui/controls/labels/CtrlImageView.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/graphics/text/MeasureText.h"
#include "gui/graphics/text/VFont.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

constexpr int kWidth = 320;
constexpr int kHeight = 200;

const Rgba kAccent{52, 120, 198, 255};
const Rgba kButtonFill{230, 233, 237, 255};
const Rgba kTrack{225, 228, 232, 255};
const Rgba kTipFill{45, 48, 54, 255};
const Rgba kTileTop{52, 120, 198, 255};
const Rgba kTileBottom{240, 160, 40, 255};

template <class T>
T* Find(Ctrl* root, const char* name)
{
    Ctrl* found = root->FindChildByName(name, true);
    EXPECT_NE(found, nullptr) << name;
    EXPECT_TRUE(found && found->IsKindOf(T::GetStaticClass())) << name << " is a " << T::GetStaticClass()->GetName();
    return found && found->IsKindOf(T::GetStaticClass()) ? static_cast<T*>(found) : nullptr;
}

} // namespace

TEST(ControlsScene, OneOfEachControlFromASkin)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    ManualClock* clock = InstallManualClock(*root);
    const auto skin = ZpTest::SourceDir() / "tests/gui/controls/fixtures/controls.skin";
    ASSERT_TRUE(root->LoadSkinFile(VString(skin.c_str()), Ctrl::kRestore, Ctrl::kRestore, Ctrl::kRestore,
                                   Ctrl::kCreateAsChildren));

    // Every control was made by its class name.
    auto* toggle = Find<CtrlButton>(root, "toggle");
    auto* plain = Find<CtrlButton>(root, "plain");
    auto* open = Find<CtrlDisclosureButton>(root, "open");
    Find<CtrlDisclosureButton>(root, "closed");
    Find<CtrlLabel>(root, "status");
    Find<CtrlLabel>(root, "turned");
    auto* message = Find<CtrlMultiLineLabel>(root, "message");
    Find<CtrlLabeller>(root, "captions");
    auto* picture = Find<CtrlImageView>(root, "picture");
    auto* progress = Find<CtrlProgressBar>(root, "progress");
    auto* ring = Find<CtrlProgressBar>(root, "ring");
    ASSERT_TRUE(toggle && plain && open && message && picture && progress && ring);
    ASSERT_TRUE(picture->GetImage()) << "the image beside the skin";

    // The state to show: a toggle clicked on, an arrow turned open, a message, two values.
    toggle->OnMouseLButtonDown(TPoint<int>(5, 5), 0);
    toggle->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    ASSERT_TRUE(toggle->GetBoolValue());
    open->SetValue(true);
    Step(*root, clock, 200);
    ASSERT_FLOAT_EQ(open->GetAngle(), 0.0f);
    message->SetText("Lines wrap at spaces to the width of the label.");
    progress->SetValue(0.5f);
    ring->SetValue(0.75f);

    // The tooltip of the plain button, shown by the timer after its delay.
    VObjectRef<CtrlToolTip> tooltip(new CtrlToolTip(CtrlStyle::FindStyleByName("SceneTip")));
    root->SetToolTipControl(tooltip);
    tooltip->AttachToRoot(root);
    tooltip->Show(plain->GetAbsoluteRect(), "Plain button", plain, false, CtrlToolTip::kBelowCentred, TRect<int>());
    for (int i = 0; i < CtrlToolTip::kShowDelayTicks; ++i)
        CStaticTimer::GetInstance()->Tick();
    ASSERT_TRUE(tooltip->IsShown());

    TestCanvas canvas(kWidth, kHeight);
    const TRect<int> whole(0, 0, kWidth, kHeight);
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), whole);
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();

    // Buttons: the toggle in the accent, the plain one in its own fill (away from the text).
    EXPECT_TRUE(PixelNear(canvas, 14, 22, kAccent));
    EXPECT_TRUE(PixelNear(canvas, 114, 22, kButtonFill));
    // The open arrow (pointing down, half of 20 high) covers the centre in the accent; the closed
    // one's centre is its own text colour.
    EXPECT_TRUE(PixelNear(canvas, 236 + 10, 12 + 10, kAccent, 40));
    EXPECT_TRUE(PixelNear(canvas, 210 + 10, 12 + 10, Rgba{90, 96, 105, 255}, 40));
    // The image, 24 x 16 centred in 60 x 40 at (10, 125): from (28, 137).
    EXPECT_TRUE(PixelNear(canvas, 28 + 12, 137 + 3, kTileTop));
    EXPECT_TRUE(PixelNear(canvas, 28 + 12, 137 + 12, kTileBottom));
    EXPECT_TRUE(PixelNear(canvas, 28 - 3, 137 + 3, Rgba{246, 247, 249, 255})) << "the view's body around it";
    // The bar at 0.5 of 120 x 14: (2, 2, 56, 10) inside the track at (80, 138).
    const auto bar = CtrlProgressBar::ComputeBar(120, 14, 0.5f, false);
    EXPECT_TRUE(PixelNear(canvas, 80 + static_cast<int>(bar.rect.x) + 10, 138 + 7, kAccent));
    EXPECT_TRUE(PixelNear(canvas, 80 + static_cast<int>(bar.rect.Right()) + 10, 138 + 7, kTrack));
    // The ring at 0.75: the arc runs from the top (270 degrees) clockwise round to the left over
    // the track's border; the bottom right is covered, the top left shows the border. Both are
    // 4 wide on the circle inset by 2 (radius 17.5 about the centre of the 39 x 39 half-pixel
    // rectangle).
    const float cx = 210 + 20.0f;
    const float cy = 125 + 20.0f;
    const float r = 17.5f;
    const float diagonal = r * 0.7071f;
    EXPECT_TRUE(PixelNear(canvas, static_cast<int>(cx + diagonal), static_cast<int>(cy + diagonal), kAccent, 30));
    EXPECT_TRUE(PixelNear(canvas, static_cast<int>(cx - diagonal), static_cast<int>(cy - diagonal),
                          Rgba{214, 218, 224, 255}, 30));
    EXPECT_TRUE(PixelNear(canvas, static_cast<int>(cx), static_cast<int>(cy), Rgba{246, 247, 249, 255}))
        << "the track's fill inside";
    // The tooltip below the plain button, centred on it, as wide as its padded text.
    VObjectRef<VFont> tipFont = tooltip->GetStyleFont(CtrlStyle::kFont);
    const TSize<int> text = MeasureText("Plain button", tipFont.Get());
    const TRect<int> tip = CtrlToolTip::PlaceBox(plain->GetAbsoluteRect(), text, 4, TRect<int>(), root->GetSize());
    EXPECT_EQ(tooltip->GetBox(), tip);
    EXPECT_EQ(tip.y, 34);
    EXPECT_TRUE(PixelNear(canvas, tip.x + 2, tip.y + 2, kTipFill));
    EXPECT_TRUE(PixelNear(canvas, tip.x + tip.w - 2, tip.y + tip.h - 2, kTipFill));

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/controls/golden/controls-scene.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    root->SetToolTipControl(nullptr);
}

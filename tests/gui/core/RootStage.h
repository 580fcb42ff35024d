#pragma once

// A window root for tests of controls that animate or take input: its animation clock advanced
// by hand, mouse input given in window points, and a skin fixture loaded into a page.

#include <filesystem>
#include <memory>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/ManualClock.h"

namespace CtrlTest {

struct RootStage {
    VFoundation::VObjectRef<VCtrl::CtrlRoot> root;
    ZpTest::ManualClock* clock = nullptr;

    explicit RootStage(const VCtrl::TRect<int>& bounds = VCtrl::TRect<int>(0, 0, 400, 300))
        : root(new VCtrl::CtrlRoot(nullptr, bounds))
    {
        auto owned = std::make_unique<ZpTest::ManualClock>();
        clock = owned.get();
        root->SetAnimationClock(std::move(owned));
        root->StepAnimations(); // the first call starts the clock
    }
    // One tick of the timer, ms after the last.
    void Tick(double ms)
    {
        clock->Advance(ms);
        root->FlushInvalidRects();
    }
    // Ticks of step ms until total ms have passed.
    void Run(double totalMs, double stepMs = 1000.0 / 30)
    {
        for (double passed = 0; passed < totalMs; passed += stepMs)
            Tick(std::min(stepMs, totalMs - passed));
    }

    void Press(int x, int y) { root->OnMouseLButtonDown(VCtrl::TPoint<int>(x, y), 0); }
    void Release(int x, int y) { root->OnMouseLButtonUp(VCtrl::TPoint<int>(x, y), 0); }
    void Move(int x, int y) { root->OnMouseMove(VCtrl::TPoint<int>(x, y), 0); }
    void DoubleClick(int x, int y) { root->OnMouseLButtonDblClick(VCtrl::TPoint<int>(x, y), 0); }
    void Drag(int fromX, int fromY, int toX, int toY)
    {
        Move(fromX, fromY);
        Press(fromX, fromY);
        Move(toX, toY);
        Release(toX, toY);
    }
};

// A page that read the fixture skin tests/gui/core/fixtures/skins/<name>, placed in the root.
inline VFoundation::VObjectRef<VCtrl::Ctrl> LoadFixturePage(VCtrl::CtrlRoot& root, const char* name)
{
    const std::filesystem::path path = ZpTest::SourceDir() / "tests/gui/core/fixtures/skins" / name;
    VFoundation::VObjectRef<VCtrl::Ctrl> page = VCtrl::Ctrl::New();
    if (!page->LoadSkinFile(path.c_str(), VCtrl::Ctrl::kTakeFromSkin, VCtrl::Ctrl::kTakeFromSkin,
                            VCtrl::Ctrl::kTakeFromSkin, VCtrl::Ctrl::kSkinDescribesSelf))
        return nullptr;
    root.AddChild(page);
    return page;
}

} // namespace CtrlTest

// The colour option menu: an option menu under a class name of its own, styled by that class
// alone.

#include <gtest/gtest.h>

#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/special/pickers/CtrlColourOptionMenu.h"
#include "tests/gui/special/pickers/PickersTestSupport.h"

using namespace VCtrl;
using namespace PickersTest;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

} // namespace

TEST(ColourOptionMenu, MadeByNameIsAnOptionMenuWithItsOwnClassStyle)
{
    // A style registered for the class, as a skin registers one, with a fill nothing else uses.
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    style->SetColour(CtrlStyle::kColFill, SColour(1, 2, 3, 255));
    CtrlStyle::RegisterClassDefaultStyle(CtrlColourOptionMenu::GetStaticClass(), style, CtrlStyle::kAsItIs);

    VObjectRef<VObject> made;
    VClass::CreateInstance(made, VClass::FindClass("CtrlColourOptionMenu"));
    VObjectRef<CtrlColourOptionMenu> menu = VObjectRef<CtrlColourOptionMenu>::CastFrom(made);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->IsKindOf(VClass::FindClass("CtrlOptionMenu")));
    EXPECT_STREQ(menu->GetClass()->GetName(), "CtrlColourOptionMenu");
    EXPECT_EQ(menu->GetRowCount(), 0);
    menu->AddItem("Red", nullptr, true, VObjectRef<VImage>());
    EXPECT_EQ(menu->GetRowCount(), 1);
    EXPECT_FALSE(VObjectRef<CtrlColourOptionMenu>::CastFrom(VObjectRef<VObject>(new CtrlOptionMenu())));

    VObjectRef<CtrlOptionMenu> plain(new CtrlOptionMenu());
    EXPECT_EQ(menu->GetEffectiveStyle()->GetColour(CtrlStyle::kColFill).ToString(), "1, 2, 3, 255");
    EXPECT_NE(plain->GetEffectiveStyle()->GetColour(CtrlStyle::kColFill).ToString(), "1, 2, 3, 255");
}

#pragma once

#include "foundation/core/VObject.h"
#include "gui/graphics/SColour.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

class CtrlOptionMenuItem;

// The option menu's side of its rows: the colours and font a row draws with, and the two things
// a row reports, being hovered and being chosen.
class IOptionMenuItemDelegate {
public:
    virtual ~IOptionMenuItemDelegate() = default;

    virtual SColour GetItemTextColour(bool highlighted, bool enabled) = 0;
    virtual SColour GetItemHighlightColour() = 0;
    virtual SColour GetItemBorderColour() = 0;
    virtual SColour GetItemDividerColour() = 0;
    virtual VFoundation::VObjectRef<VFont> GetItemFont() = 0;
    // The pointer rests on row (at once, or after the hover delay for a row with a submenu).
    virtual void ItemHighlighted(CtrlOptionMenuItem* row) = 0;
    // row was clicked; null dismisses the menu without a choice.
    virtual void ItemChosen(CtrlOptionMenuItem* row) = 0;
    // Whether any row of the menu has a submenu.
    virtual bool HasSubMenuItems() = 0;
};

} // namespace VCtrl

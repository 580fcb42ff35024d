/*
 * Connects the standard controls to the core, which knows them only through tables and callbacks.
 * One function hands over three things in turn: class getters by name, default style factories by
 * class name, and small functions that read and write a button's text and mode. The core can then
 * create, style and draw these controls without including their headers. The tables hold function
 * addresses, so filling them builds no control and no style.
 */
#include "gui/controls/StandardControls.h"

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlDisclosureButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/buttons/CtrlPopupButtonStepper.h"
#include "gui/controls/labels/CtrlImageView.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlLabeller.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/controls/menus/CtrlOptionMenuDivider.h"
#include "gui/controls/menus/CtrlOptionMenuItem.h"
#include "gui/controls/menus/CtrlOptionMenuSliderItem.h"
#include "gui/controls/menus/CtrlOptionMenuStyle.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/scrolling/CtrlScrollView.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlCellNode.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/text/CtrlPopupEditBox.h"
#include "gui/controls/text/CtrlSearchBox.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/controls/tooltips/CtrlToolTip.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/core/styles/ClassDefaultStyles.h"

namespace VCtrl {

// A new standard control needs its header above and a row in the getter table, plus a row in the
// style table if it has a default style of its own. The callbacks at the end cast the control to
// CtrlButton without a check, so their callers must pass a CtrlButton or a class derived from it.
// They go through the virtual GetText, SetText and SetMomentary, so a derived button's overrides
// are used.
void RegisterStandardControlClasses()
{
    // Each row pairs a name with the getter of the same class. The compiler checks only the type
    // of the pointer, so a row with the wrong getter would still build and give that name another
    // class. The last row takes its name from CellNodeOfStringClassName, since the class is a
    // template instance; the style table calls the same function, which keeps the two names equal.
    static const NamedClassGetter kGetters[] = {
        {"CtrlButton", &CtrlButton::GetStaticClass},
        {"CtrlDisclosureButton", &CtrlDisclosureButton::GetStaticClass},
        {"CtrlPopupButton", &CtrlPopupButton::GetStaticClass},
        {"CtrlPopupButtonStepper", &CtrlPopupButtonStepper::GetStaticClass},
        {"CtrlLabel", &CtrlLabel::GetStaticClass},
        {"CtrlLabeller", &CtrlLabeller::GetStaticClass},
        {"CtrlMultiLineLabel", &CtrlMultiLineLabel::GetStaticClass},
        {"CtrlImageView", &CtrlImageView::GetStaticClass},
        {"CtrlProgressBar", &CtrlProgressBar::GetStaticClass},
        {"CtrlToolTip", &CtrlToolTip::GetStaticClass},
        {"CtrlTextBox", &CtrlTextBox::GetStaticClass},
        {"CtrlSearchBox", &CtrlSearchBox::GetStaticClass},
        {"CtrlValueBox", &CtrlValueBox::GetStaticClass},
        {"CtrlValueStepper", &CtrlValueStepper::GetStaticClass},
        {"CtrlPopupEditBox", &CtrlPopupEditBox::GetStaticClass},
        {"CtrlOptionMenu", &CtrlOptionMenu::GetStaticClass},
        {"CtrlOptionMenuStyle", &CtrlOptionMenuStyle::GetStaticClass},
        {"CtrlOptionMenuItem", &CtrlOptionMenuItem::GetStaticClass},
        {"CtrlOptionMenuCheckItem", &CtrlOptionMenuCheckItem::GetStaticClass},
        {"CtrlOptionMenuDivider", &CtrlOptionMenuDivider::GetStaticClass},
        {"CtrlOptionMenuSliderItem", &CtrlOptionMenuSliderItem::GetStaticClass},
        {"CtrlScrollBar", &CtrlScrollBar::GetStaticClass},
        {"CtrlScrollContainer", &CtrlScrollContainer::GetStaticClass},
        {"CtrlScrollView", &CtrlScrollView::GetStaticClass},
        {"CtrlCell", &CtrlCell::GetStaticClass},
        {"CtrlCellHost", &CtrlCellHost::GetStaticClass},
        {"CtrlTableColumn", &CtrlTableColumn::GetStaticClass},
        {"CtrlTableHeader", &CtrlTableHeader::GetStaticClass},
        {"CtrlTableHeaderCell", &CtrlTableHeaderCell::GetStaticClass},
        {"CtrlTableViewPanel", &CtrlTableViewPanel::GetStaticClass},
        {"CtrlTableView", &CtrlTableView::GetStaticClass},
        {"CtrlListBox", &CtrlListBox::GetStaticClass},
        {CellNodeOfStringClassName(), &CtrlCellNode<VString>::GetStaticClass},
    };
    RegisterClassGetters(kGetters);

    // The names here are a subset of those in the getter table; classes such as CtrlButton,
    // CtrlCell and CtrlToolTip have no row and get no default style from this table. The key is
    // the class the style is for, not the class that makes it: CtrlTableView is paired with the
    // factory of CtrlScrollContainer, so a change to that factory alters the default look of both.
    static const NamedStyleFactory kDefaultStyles[] = {
        {"CtrlDisclosureButton", &CtrlDisclosureButton::MakeDefaultStyle},
        {"CtrlLabel", &CtrlLabel::MakeDefaultStyle},
        {"CtrlListBox", &CtrlListBox::MakeDefaultStyle},
        {"CtrlMultiLineLabel", &CtrlMultiLineLabel::MakeDefaultStyle},
        {"CtrlOptionMenu", &CtrlOptionMenu::MakeDefaultStyle},
        {"CtrlOptionMenuItem", &CtrlOptionMenuItem::MakeDefaultStyle},
        {"CtrlPopupButton", &CtrlPopupButton::MakeDefaultStyle},
        {"CtrlPopupButtonStepper", &CtrlPopupButtonStepper::MakeDefaultStyle},
        {"CtrlScrollContainer", &CtrlScrollContainer::MakeDefaultStyle},
        {"CtrlScrollView", &CtrlScrollView::MakeDefaultStyle},
        {"CtrlScrollBar", &CtrlScrollBar::MakeDefaultStyle},
        {"CtrlSearchBox", &CtrlSearchBox::MakeDefaultStyle},
        {"CtrlTableView", &CtrlScrollContainer::MakeDefaultStyle}, // a separate object alike
        {"CtrlTableViewPanel", &CtrlTableViewPanel::MakeDefaultStyle},
        {"CtrlTextBox", &CtrlTextBox::MakeDefaultStyle},
        {"CtrlValueStepper", &CtrlValueStepper::MakeDefaultStyle},
        {CellNodeOfStringClassName(), &CtrlCellNode<VString>::MakeDefaultStyle},
    };
    RegisterClassDefaultStyleFactories(kDefaultStyles);

    // The core's button renderers draw a button's text without knowing the class.
    SetButtonTextReader([](Ctrl& button) { return VFoundation::SString(static_cast<CtrlButton&>(button).GetText()); });
    // The button group and the tab panel set up their buttons the same way.
    SetButtonWriters(
        [](Ctrl& button, const VFoundation::SString& text) { static_cast<CtrlButton&>(button).SetText(text.c_str()); },
        [](Ctrl& button, bool momentary) { static_cast<CtrlButton&>(button).SetMomentary(momentary); });
}

} // namespace VCtrl

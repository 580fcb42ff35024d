/*
 * Defines the check box style's class record and its attributes from the list in the header.
 */
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CheckBoxButtonRendererStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CheckBoxButtonRendererStyle, ZP_CHECK_BOX_BUTTON_RENDERER_STYLE_ATTRIBUTES)

} // namespace VCtrl

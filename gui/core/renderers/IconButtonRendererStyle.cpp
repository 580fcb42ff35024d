/*
 * Defines the icon button style's class record and its attributes from the list in the header.
 */
#include "gui/core/renderers/IconButtonRendererStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(IconButtonRendererStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(IconButtonRendererStyle, ZP_ICON_BUTTON_RENDERER_STYLE_ATTRIBUTES)

} // namespace VCtrl

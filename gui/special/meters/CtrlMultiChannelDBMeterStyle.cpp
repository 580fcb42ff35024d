/*
 * Defines the class registration and the attribute table of the multi-channel meter style from its
 * header's attribute list.
 */
#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"

#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeterStyle, CtrlStyle)

V_IMPLEMENT_STYLE_ATTRIBUTES(CtrlMultiChannelDBMeterStyle, ZP_CTRL_MULTI_CHANNEL_DB_METER_STYLE_ATTRIBUTES)

} // namespace VCtrl

#include "gui/gtk/VWindow.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(VWindow, VObject)

} // namespace VCtrl

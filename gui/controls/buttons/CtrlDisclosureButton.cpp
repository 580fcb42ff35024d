#include "gui/controls/buttons/CtrlDisclosureButton.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlDisclosureButton, CtrlButton)

} // namespace VCtrl

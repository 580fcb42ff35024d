#include "gui/core/panels/CtrlSplitterPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlSplitterPanel, CtrlPanel)

} // namespace VCtrl

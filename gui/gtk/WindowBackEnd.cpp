#include "gui/gtk/WindowBackEnd.h"

#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/VWindow.h"

namespace VCtrl {

void RegisterWindowBackEndClasses()
{
    static const NamedClassGetter kGetters[] = {
        {"VWindow", &VWindow::GetStaticClass},
    };
    RegisterClassGetters(kGetters);
}

} // namespace VCtrl

#include "gui/gtk/WindowBackEnd.h"

#include "gui/core/StandardCursors.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/VWindow.h"

namespace VCtrl {

namespace {

class StandardCursorSource final : public IStandardCursorSource {
public:
    VMouseCursor* GetStandardCursor(unsigned id) override { return VMouseCursor::GetStandardCursor(id); }
};

} // namespace

void RegisterWindowBackEndClasses()
{
    static const NamedClassGetter kGetters[] = {
        {"VWindow", &VWindow::GetStaticClass},
    };
    RegisterClassGetters(kGetters);
    static StandardCursorSource cursors;
    SetStandardCursorSource(&cursors);
}

} // namespace VCtrl

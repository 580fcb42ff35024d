/*
 * Hands the framework a table that pairs four inspector class names with the functions returning
 * their classes.
 */
#include "gui/inspectors/Inspectors.h"

#include "gui/core/VCtrlLibrary.h"
#include "gui/inspectors/CtrlAttributeInspector.h"
#include "gui/inspectors/CtrlQLZRuntimePanel.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/CtrlStyleInspector.h"

namespace VCtrl {

void RegisterInspectorClasses()
{
    // Holds function addresses only, so no getter runs here; static storage keeps the table alive
    // after the call.
    static const NamedClassGetter kGetters[] = {
        {"CtrlStyleEditor", &CtrlStyleEditor::GetStaticClass},
        {"CtrlStyleInspector", &CtrlStyleInspector::GetStaticClass},
        {"CtrlAttributeInspector", &CtrlAttributeInspector::GetStaticClass},
        {"CtrlQLZRuntimePanel", &CtrlQLZRuntimePanel::GetStaticClass},
    };
    RegisterClassGetters(kGetters);
}

} // namespace VCtrl

/*
 * Hands the framework's core its GTK services: small adapter classes implement the core's
 * interfaces, and RegisterWindowBackEndClasses installs one object of each. The adapters keep no
 * state of their own; they forward to VMouseCursor, ask GDK at each call or make a new object.
 * Without a display, the modifier query answers 0 and the scale probe false.
 */
#include "gui/gtk/WindowBackEnd.h"

#include "gui/core/StandardCursors.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/backend/NativeEditBox.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/core/backend/PointerState.h"
#include "gui/core/backend/ScreenScaleProbe.h"
#include "gui/gtk/CDragMapper.h"
#include "gui/gtk/ClickRuns.h"
#include "gui/gtk/FileDialog.h"
#include "gui/gtk/GtkEditBox.h"
#include "gui/gtk/KeyTranslation.h"
#include "gui/gtk/RootView.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/gtk/VWindow.h"

#include <gdk/gdk.h>

namespace VCtrl {

namespace {

class StandardCursorSource final : public IStandardCursorSource {
public:
    VMouseCursor* GetStandardCursor(unsigned id) override { return VMouseCursor::GetStandardCursor(id); }
    bool SetCurrent(VMouseCursor* cursor) override { return VMouseCursor::SetCurrent(cursor); }
};

class GdkPointerState final : public IPointerState {
public:
    int GetKeyModifiers() override
    {
        // The modifiers are read from the keymap at the time of the call, not from an event, so
        // they may be newer than the event being handled.
        GdkDisplay* display = gdk_display_get_default();
        GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
        return keymap ? KeyFlagsFromState(gdk_keymap_get_modifier_state(keymap)) : 0;
    }
    TPoint<int> GetScreenPosition() override { return VMouseCursor::GetScreenPosition(); }
};

class GdkScreenScaleProbe final : public IScreenScaleProbe {
public:
    bool AnyScreenAboveScaleOne() override
    {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return false;
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            // One monitor is enough: factors of 1 and 2 answer true, while 1 and 1 answer false.
            if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); gdk_monitor_get_scale_factor(monitor) > 1)
                return true;
        }
        return false;
    }
};

class DragMapperFactory final : public IDragMapperFactory {
public:
    std::unique_ptr<IDragMapper> CreateDragMapper(CtrlRoot& root) override
    {
        auto mapper = std::make_unique<CDragMapper>();
        // Each call makes a new mapper, joined to its root before the caller receives it as its
        // owner.
        mapper->SetRoot(&root);
        return mapper;
    }
};

} // namespace

void RegisterWindowBackEndClasses()
{
    static const NamedClassGetter kGetters[] = {
        {"VWindow", &VWindow::GetStaticClass},
        {"FileFilter", &FileDialog::FileFilter::GetStaticClass},
    };
    RegisterClassGetters(kGetters);
    // The setters receive addresses, so the services are static locals: they outlive this call,
    // and a repeated call passes the same objects.
    static StandardCursorSource cursors;
    SetStandardCursorSource(&cursors);
    static GdkPointerState pointer;
    SetPointerState(&pointer);
    static GtkRootViewFactory rootViews;
    SetNativeRootViewFactory(&rootViews);
    static GdkScreenScaleProbe screens;
    SetScreenScaleProbe(&screens);
    static DragMapperFactory dragMappers;
    SetDragMapperFactory(&dragMappers);
    SetNativeEditBoxes(&GtkNativeEditBoxes::Shared());
    // Where GTK is up already, a box shown before the first window is in the click run too.
    WatchApplicationClickRuns();
}

} // namespace VCtrl

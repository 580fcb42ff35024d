#pragma once

// Where VMouseCursor::SetCurrent shows a cursor: the window of the current root view. The
// window layer points the GDK target at that window; tests may install a target of their own.

#include "gui/gtk/NativeCursor.h"

#include <gdk/gdk.h>

#include <memory>

namespace VCtrl {

class ICursorTarget {
public:
    virtual ~ICursorTarget() = default;
    // Whether the target shows this native cursor now.
    virtual bool IsShowing(NativeCursor& cursor) = 0;
    virtual void Show(const std::shared_ptr<NativeCursor>& cursor) = 0;
};

// The cursor of one GdkWindow, held weakly: once the window is destroyed the target has none.
class GdkWindowCursorTarget final : public ICursorTarget {
public:
    // The target that SetCurrent uses unless another is installed.
    static GdkWindowCursorTarget& Shared();

    GdkWindowCursorTarget() = default;
    ~GdkWindowCursorTarget() override;
    GdkWindowCursorTarget(const GdkWindowCursorTarget&) = delete;
    GdkWindowCursorTarget& operator=(const GdkWindowCursorTarget&) = delete;

    // The window whose cursor is set; null for none (then nothing is shown).
    void SetWindow(GdkWindow* window);
    GdkWindow* GetWindow() const;

    bool IsShowing(NativeCursor& cursor) override;
    // A cursor the display lacks shows the theme's arrow, else the window's default.
    void Show(const std::shared_ptr<NativeCursor>& cursor) override;

private:
    GdkWindow* m_window = nullptr;
};

// The target SetCurrent uses: the installed one, else GdkWindowCursorTarget::Shared().
ICursorTarget& GetCursorTarget();
// Installs a target (not owned); null returns to the shared GDK target.
void SetCursorTarget(ICursorTarget* target);

} // namespace VCtrl

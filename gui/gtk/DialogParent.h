#pragma once

// The window the back end's own dialogs (alerts, file panels) are transient for, so that the
// window manager keeps them over it and GTK knows whom they block.

#include <gtk/gtk.h>

namespace VCtrl {

// The window whose root is handling input at the moment (the control that asks belongs to it),
// else the application's active window: the shown top-level window that has the keyboard focus,
// else the application's most recently focused one. Null when there is none.
GtkWindow* GetDialogParent();

// While it lives, the back end's dialogs are transient for window (the innermost scope wins).
// The root view holds one around every input event it hands its root. The window is held
// weakly: a window destroyed meanwhile stands for none.
class DialogParentScope {
public:
    explicit DialogParentScope(GtkWindow* window);
    ~DialogParentScope();
    DialogParentScope(const DialogParentScope&) = delete;
    DialogParentScope& operator=(const DialogParentScope&) = delete;

private:
    friend GtkWindow* GetDialogParent();

    GtkWindow* m_window;
    DialogParentScope* m_outer;
};

} // namespace VCtrl

#pragma once

// The native edit fields: a GtkEntry per root and kind (plain or password), an overlay child of
// the root's view laid over the control being edited. A field reports to its popup edit box
// (SendNativeEditEvent):
//   eAction     Return ("activate"), Tab or Shift+Tab, or the focus leaving while the popup box
//               says to commit
//   eFocusLost  Escape, or the focus leaving while the popup box says to abandon
//   eCharacter  a key released, and a cut or paste of the plain field
//   eTabKey     Tab or Shift+Tab, right after its commit
// One commit per Return or Tab: the focus leaving after it (when the receiver hides the field)
// reports nothing. The password field shows no characters and refuses copy and cut.

#include <gtk/gtk.h>

#include "foundation/text/VString.h"
#include "gui/core/backend/NativeEditBox.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;
class CtrlRoot;
class CtrlStyle;
class ICtrlListener;

// The overlay that root's view is the main child of, where its edit fields lie; null while the
// root has no view in one.
GtkOverlay* GetEditBoxHost(CtrlRoot* root);

// The bridges the popup edit boxes reach the fields through (GtkNativeEditBoxes passes its
// calls on to them). Each accepts a null field and then does nothing.
void* CocoaCreateEditBox(CtrlRoot* root, const TRect<int>& rect, CtrlStyle* style, Ctrl* popupBox, bool password);
void CocoaDestroyEditBox(void* field);
void CocoaShowEditBox(void* field, const TRect<int>& rect, CtrlStyle* style, const char* text, ICtrlListener* listener,
                      bool password);
void CocoaHideEditBox(void* field);
bool CocoaIsEditBoxHidden(void* field);
void CocoaSetEditBoxRect(void* field, const TRect<int>& rect);

// The entry of a field, for tests.
GtkEntry* GetEditBoxEntry(void* field);

// The bridges as the core's interface; RegisterWindowBackEndClasses registers it.
class GtkNativeEditBoxes final : public INativeEditBoxes {
public:
    static GtkNativeEditBoxes& Shared();
    void* Create(CtrlRoot* root, const TRect<int>& rect, CtrlStyle* style, Ctrl* popupBox, bool password) override;
    void Destroy(void* field) override;
    void Show(void* field, const TRect<int>& rect, CtrlStyle* style, const VFoundation::VString& text,
              ICtrlListener* listener, bool password) override;
    void Hide(void* field) override;
    bool IsHidden(void* field) const override;
    void SetRect(void* field, const TRect<int>& rect) override;
};

} // namespace VCtrl

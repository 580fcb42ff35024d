#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "gui/core/Ctrl.h"
#include "gui/core/ICtrlListener.h"

namespace VCtrl {

class CtrlPopupEditBox;

// The single-line text control. It draws its own text (body, inner shadow, then the text, the
// dimmed placeholder or password bullets) and, to edit, borrows one of its root's two native
// edit boxes, lays it over its own rectangle and takes the result back:
//   eAction     commit   the box's text becomes the text; the box raises eAction
//   eFocusLost  abandon  the text stays; the box raises eFocusLost
//   eCharacter  a key    passed on with this box as source, so listeners follow the typing
//   eTabKey     Tab      raised after the commit; Shift (1) in the modifiers means backwards
// Only one text box per window and kind (plain or password) edits at a time.
class CtrlTextBox : public Ctrl {
    V_DECLARE_CLASS(CtrlTextBox)

    explicit CtrlTextBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlTextBox() override;

    // A new text box with no style, made directly; Create() makes one through the class registry.
    static VObjectRef<CtrlTextBox> New();

    // The class's default style: an inner shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // Ends an edit first when loading; then "optSingleClickEdit", "optSendOnFocusLost",
    // "optIsEditable", "optIsPassword", "optSupportsDnD" and "placeholder".
    void Serialize(VFoundation::SerializationNode* node, int direction) override;

    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers) override;
    // The body, then the text.
    void Draw(GraphicsContext& gc) override;
    // Layer 0 is the body, any other the text.
    void DrawLayer(GraphicsContext& gc, int layer) override;
    void OnRemovingFromRoot() override;
    // No tooltip over a box being edited.
    bool CanShowToolTip() override;
    // Disabling ends an edit.
    void SetEnabled(bool enabled) override;
    // A dropped string replaces the text (when the box takes drops) and raises eAction.
    bool OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source) override;
    // With a drawing-cache UID: the body under the control's key, the text under the same +
    // "_text_" and what is shown ("pword_<characters>" for a password).
    CacheEntries GetCacheEntries() override;

    virtual const VString& GetText() const { return m_text; }
    // Nothing when the text is the current one; otherwise drops the cached layers and repaints.
    // Raises nothing.
    virtual void SetText(const VString& text);
    // Lays the root's native edit box over the control and gives it the keyboard.
    virtual void StartEdit();
    // Closes the native edit box without taking its text.
    virtual void EndEdit();

    void SetSingleClickEdit(bool single) { m_singleClickEdit = single; }
    bool GetSingleClickEdit() const { return m_singleClickEdit; }
    bool GetSendOnFocusLost() const { return m_sendOnFocusLost; }
    bool IsEditable() const { return m_editable; }
    bool IsPassword() const { return m_password; }
    bool GetSupportsDnD() const { return m_supportsDnD; }
    const VFoundation::SString& GetPlaceholder() const { return m_placeholder; }
    // Whether this box's kind of native edit box is showing (for any box of the window).
    bool IsEditing();

    // What is drawn: bullets for a password (one per character), else the text, else the
    // placeholder in a lighter, translucent colour; empty when nothing is.
    VFoundation::SString GetDisplayText(SColour& colour) const;
    // "pword_<n>" with n the password's characters: the text layer's key, which never holds
    // the password itself.
    static VFoundation::SString PasswordCacheText(const VFoundation::SString& password);

    // The body: fill, border and, when the style asks for it, the inner shadow.
    void DrawBody(GraphicsContext& gc);
    // The text in rect (the whole control when none), moved by the style's text offset.
    void DrawTextLayer(GraphicsContext& gc, const std::optional<TRect<float>>& rect = std::nullopt);

    // Ends the edit of its text box when the root reports a change of size.
    class ResizedListener : public ICtrlListener {
    public:
        explicit ResizedListener(CtrlTextBox* owner) : m_owner(owner) {}
        void HandleControlEvent(const CtrlEvent& event) override;

    private:
        CtrlTextBox* m_owner;
    };

protected:
    // The edit in rect (root coordinates): the root's box of this kind with this box's handlers;
    // with watchResize, the window's next size change ends it.
    void BeginNativeEdit(const TRect<int>& rect, bool watchResize);
    // The native box's text was committed: store it, hide the box, raise eAction.
    virtual void CommitEdit(const VString& text);

private:
    void InstallEditHandlers(CtrlPopupEditBox& box);

    // What the popup box's handlers reach this box through; cleared when the box goes, so a
    // late event from the native box finds nobody.
    std::shared_ptr<CtrlTextBox*> m_editLink = std::make_shared<CtrlTextBox*>(this);
    VString m_text;
    VFoundation::SString m_placeholder;
    ResizedListener m_resizedListener{this};
    bool m_singleClickEdit = true;
    bool m_sendOnFocusLost = true;
    bool m_editable = true;
    bool m_password = false;
    bool m_supportsDnD = true;
};

} // namespace VCtrl

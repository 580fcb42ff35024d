#pragma once

#include <functional>
#include <memory>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {
class Animation;
class TextBoxTabHandler;
} // namespace VCtrl

// The base of every dialog of the application. A dialog is a panel of the main window's tree,
// never a window of its own: ShowDialog makes it a child of its host (the window's root) just
// above the host's top edge and slides it down over 300 ms; HideDialog slides it back up and,
// once it has gone, takes it off the host. A dialog closed with a result reports it to its
// listeners as an action event (eAction, int value) when the slide-out ends, while it is still
// in the tree.
//
// Each subclass loads its own skin in LoadSkin, at the end of its constructor: the skin's top
// control element describes the dialog itself, and its width and height become the preferred
// size.
class DialogBase : public VCtrl::CtrlPanel {
    V_DECLARE_CLASS(DialogBase)

    // cls: the most-derived class's record; null stands for "DialogBase".
    explicit DialogBase(VFoundation::VClass* cls = nullptr);
    ~DialogBase() override;

    // The control the dialog is shown in; null takes the dialog's hold on the old host away.
    void SetHost(VFoundation::VObjectRef<VCtrl::Ctrl> host);
    VCtrl::Ctrl* GetHost() const { return m_host.Get(); }

    // Slides the dialog in, centred horizontally, to y = -1 (its top row stays hidden). Nothing
    // without a host. On a dialog already shown it starts again from above the host.
    virtual void ShowDialog();
    // Slides the dialog out to y = -height - 2 and then removes it from the host. Cancels a
    // slide-in still running, so AnimatingInFinished never runs for a dialog on its way out.
    // A plain HideDialog delivers no result. The dialog's request goes first (GiveUpRequest).
    virtual void HideDialog();
    // A dialog that goes (Cancel, a close, another dialog shown in its place) gives up the request
    // it has under way: its answer, whenever it comes, shows nothing and changes nothing, and the
    // next showing starts afresh instead of waiting for it. A dialog whose request must be
    // answered wherever the user has gone (the sign-out: the session ends either way) keeps it.
    virtual void GiveUpRequest() {}
    // Loads the skin and binds its named children.
    virtual void LoadSkin() = 0;
    virtual VCtrl::TSize<int> GetPreferredSize() { return m_preferredSize; }
    // The slides' hooks: the dialog is disabled from the start of either slide to the end of the
    // slide-in. Subclasses start their work in AnimatingInFinished.
    virtual void AnimatingInStarted() { SetEnabled(false); }
    virtual void AnimatingOutStarted() { SetEnabled(false); }
    virtual void AnimatingInFinished() { SetEnabled(true); }
    virtual void AnimatingOutFinished() {}

    // HideDialog, then the result -1 is delivered when the slide-out ends.
    void CloseDialog();
    // HideDialog, then result is delivered when the slide-out ends.
    void CloseDialogWithResult(int result);
    // Centres a shown (or sliding) dialog in its host again, at y = 0, without animation.
    void RecenterInHost();

    // Return presses the default button and Escape the cancel (or close) button, as in every
    // dialog of the desktop, when the dialog has that button and it is shown and enabled. A text
    // box being edited keeps both keys: its native field has the keyboard then. Tab starts
    // editing the dialog's first text box, Shift+Tab its last; from there Tab and Shift+Tab move
    // through the text boxes in the skin's order and around (TextBoxTabHandler).
    bool OnKeyDown(int key, int modifiers) override;
    virtual VCtrl::Ctrl* GetReturnKeyButton() const { return m_defaultButton.Get(); }
    virtual VCtrl::Ctrl* GetEscapeKeyButton() const { return m_cancelButton.Get(); }

    static constexpr float kSlideDurationMs = 300.0f;
    static constexpr int kNoResult = -1;

protected:
    void SetPreferredSize(int width, int height) { m_preferredSize = VCtrl::TSize<int>(width, height); }
    // The buttons Return and Escape press; null for none. One button may be both.
    void SetKeyButtons(VCtrl::Ctrl* defaultButton, VCtrl::Ctrl* cancelButton)
    {
        m_defaultButton = defaultButton;
        m_cancelButton = cancelButton;
    }
    // The skin file of the resources folder read into the dialog itself (all four flags false);
    // the dialog's resulting size becomes its preferred size, and its text boxes the fields Tab
    // moves through. False when it cannot be read.
    bool LoadDialogSkin(const char* fileName);

private:
    // The x that centres the dialog in the host: host width / 2 - dialog width / 2.
    int CenteredX(int dialogWidth) const;
    // Starts a slide to target, replacing a slide still running.
    void Slide(const VCtrl::TRect<int>& target, std::function<void()> completion);
    void CancelSlide();
    void FinishSlideOut();
    // The text boxes among the dialog's controls, in tree order, as the tab handler's list.
    void CollectFields();

    VFoundation::VObjectRef<VCtrl::Ctrl> m_host;
    VFoundation::VObjectRef<VCtrl::Ctrl> m_defaultButton;
    VFoundation::VObjectRef<VCtrl::Ctrl> m_cancelButton;
    VCtrl::TSize<int> m_preferredSize;
    std::unique_ptr<VCtrl::TextBoxTabHandler> m_fields;
    int m_result = kNoResult;
    bool m_closedWithResult = false;
    // The running slide; the root's list owns it (it holds the dialog, so the dialog must not
    // hold it back).
    std::weak_ptr<VCtrl::Animation> m_slide;
};

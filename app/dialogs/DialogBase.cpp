#include "app/dialogs/DialogBase.h"

#include <utility>
#include <vector>

#include "app/WellKnownPaths.h"
#include "foundation/values/SValue.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/TextBoxTabHandler.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/KeyFlags.h"
#include "gui/core/animation/CtrlBoundsAnimation.h"
#include "gui/gtk/ClickRuns.h"

using VCtrl::Ctrl;
using VCtrl::CtrlEvent;
using VCtrl::TRect;
using VCtrl::TSize;
using VFoundation::VObjectRef;

V_IMPLEMENT_ABSTRACT_CLASS(DialogBase, VCtrl::CtrlPanel)

DialogBase::DialogBase(VFoundation::VClass* cls) : CtrlPanel(nullptr, ThisClassOr(cls)) {}

DialogBase::~DialogBase() { m_host.Reset(); }

void DialogBase::SetHost(VObjectRef<Ctrl> host) { m_host = std::move(host); }

int DialogBase::CenteredX(int dialogWidth) const { return m_host->GetWidth() / 2 - dialogWidth / 2; }

void DialogBase::ShowDialog()
{
    if (!m_host)
        return;
    // A slide-out still running would take the dialog off the host after it has come back.
    CancelSlide();
    const TSize<int> size = GetPreferredSize();
    const int x = CenteredX(size.w);
    SetBounds(x, -size.h, size.w, size.h);
    SetParent(m_host.Get());
    // The keyboard comes to the dialog, so that Return and Escape reach it.
    if (VCtrl::CtrlRoot* root = GetRoot())
        root->SetFocus(this);
    AnimatingInStarted();
    // A dialog is a window to the user: the click run that brought it ends here.
    VCtrl::ClickRuns::Application().WindowOpened();
    Slide(TRect<int>(x, -1, size.w, size.h), [this] { AnimatingInFinished(); });
}

void DialogBase::HideDialog()
{
    GiveUpRequest();
    AnimatingOutStarted();
    // The rest of the click run that closes it must not reach what lies beneath; a key that closes
    // it ends the run, and the click after it acts.
    VCtrl::ClickRuns::Application().WindowClosed(nullptr);
    // A slide-in still running must not finish (and start the dialog's work) on the way out.
    CancelSlide();
    const TRect<int> from = GetRect();
    Slide(TRect<int>(from.x, -from.h - 2, from.w, from.h), [this] { FinishSlideOut(); });
    m_result = kNoResult;
    m_closedWithResult = false;
}

void DialogBase::FinishSlideOut()
{
    // The listeners or the parent may drop the last reference to the dialog.
    VCtrl::KeepAlive hold(this);
    AnimatingOutFinished();
    if (m_closedWithResult) {
        VFoundation::SValue value;
        value.SetInt(m_result);
        RaiseEventWithValue(CtrlEvent::eAction, value, 0);
    }
    if (Ctrl* parent = GetParent())
        parent->RemoveChild(this);
}

void DialogBase::CloseDialog()
{
    HideDialog();
    m_result = kNoResult;
    m_closedWithResult = true;
}

void DialogBase::CloseDialogWithResult(int result)
{
    HideDialog();
    m_result = result;
    m_closedWithResult = true;
}

void DialogBase::RecenterInHost()
{
    if (!m_host || !GetParent())
        return;
    const TSize<int> size = GetPreferredSize();
    SetBounds(CenteredX(size.w), 0, size.w, size.h);
}

bool DialogBase::OnKeyDown(int key, int modifiers)
{
    constexpr int kTabKey = 9; // the key numbers of Tab, Return (and keypad Enter) and Escape
    constexpr int kReturnKey = 13;
    constexpr int kEscapeKey = 27;
    if (key == kTabKey && IsEnabled() && m_fields && m_fields->StartAtEnd((modifiers & VCtrl::kKeyFlagShift) != 0))
        return true;
    Ctrl* button = key == kReturnKey ? GetReturnKeyButton() : key == kEscapeKey ? GetEscapeKeyButton() : nullptr;
    // Not while sliding (the dialog is disabled then), nor for a button hidden or disabled.
    if (!button || !IsEnabled() || !button->IsVisible() || !button->IsEnabled())
        return CtrlPanel::OnKeyDown(key, modifiers);
    VCtrl::KeepAlive hold(this);
    button->RaiseEventAt(CtrlEvent::eAction, VCtrl::TPoint<int>(), modifiers);
    return true;
}

bool DialogBase::LoadDialogSkin(const char* fileName)
{
    const bool loaded = LoadSkinFile(VFoundation::VString(ResourcesPath().WithPathComponent(fileName)), kTakeFromSkin,
                                     kTakeFromSkin, kTakeFromSkin, kSkinDescribesSelf);
    SetPreferredSize(GetWidth(), GetHeight());
    CollectFields();
    return loaded;
}

void DialogBase::CollectFields()
{
    auto fields = std::make_unique<VCtrl::TextBoxTabHandler>();
    std::vector<Ctrl*> pending{this};
    while (!pending.empty()) {
        Ctrl* control = pending.back();
        pending.pop_back();
        if (auto* box = dynamic_cast<VCtrl::CtrlTextBox*>(control))
            fields->AddTextBox(VObjectRef<VCtrl::CtrlTextBox>(box));
        // Last child first onto the stack, so the first child comes off first.
        for (int i = control->GetChildCount() - 1; i >= 0; --i) {
            if (Ctrl* child = control->GetChildAt(i))
                pending.push_back(child);
        }
    }
    m_fields = fields->IsEmpty() ? nullptr : std::move(fields);
}

void DialogBase::Slide(const TRect<int>& target, std::function<void()> completion)
{
    VCtrl::CtrlRoot* root = GetRoot();
    if (!root) {
        // Outside a window there is nothing to animate: the end applies at once, without the
        // completion.
        SetBounds(target);
        return;
    }
    auto slide = std::make_shared<VCtrl::CtrlBoundsAnimation>(VObjectRef<Ctrl>(this), target, VCtrl::EaseLinear,
                                                              kSlideDurationMs);
    slide->SetFinishedCallback([done = std::move(completion)](const VCtrl::Animation*) { done(); });
    m_slide = slide;
    root->AddAnimation(std::move(slide));
}

void DialogBase::CancelSlide()
{
    std::shared_ptr<VCtrl::Animation> running = m_slide.lock();
    m_slide.reset();
    if (!running)
        return;
    if (VCtrl::CtrlRoot* root = GetRoot())
        root->RemoveAnimation(running);
}

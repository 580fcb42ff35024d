/*
 * Shows messages in a fixed set of skin labels and buttons that are filled anew for each message.
 * LoadSkin, run from the constructor, binds the controls and makes each button raise the dialog's
 * own action event. SetMessage then sets every label and button it finds, so nothing of the
 * previous message stays in view, and SetLabelStyle may restyle the lines afterwards. The Escape
 * button follows from which buttons SetMessage left visible.
 */
#include "app/dialogs/PellucorDialog.h"

#include <cstdio>

#include "foundation/values/SValue.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"

using VCtrl::CtrlButton;
using VCtrl::CtrlEvent;
using VCtrl::CtrlLabel;
using VCtrl::CtrlStyle;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr const char* kSkinFile = "DialogPanel.skin";
constexpr const char* kLineStyle = "LeftLabelStyle";

SString Numbered(const char* format, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, format, number);
    return SString(name);
}

// A plain pointer that owns nothing: whoever publishes a dialog must set it back to null before
// that dialog is destroyed.
PellucorDialog* g_messageDialog = nullptr;

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(PellucorDialog, DialogBase)

PellucorDialog* PellucorDialog::GetMessageDialog() { return g_messageDialog; }

void PellucorDialog::SetMessageDialog(PellucorDialog* dialog) { g_messageDialog = dialog; }

PellucorDialog::PellucorDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)) { LoadSkin(); }

PellucorDialog::~PellucorDialog() = default;

void PellucorDialog::LoadSkin()
{
    LoadDialogSkin(kSkinFile);
    m_title = VCtrl::FindNamedControl<CtrlLabel>(this, "Title");
    for (int n = 1; n <= kButtonCount; ++n) {
        // Skin names count from 1, the array and the reported index from 0: "Button3" is
        // m_buttons[2] and reports 2.
        VObjectRef<CtrlButton>& button = m_buttons[n - 1];
        button = VCtrl::FindNamedControl<CtrlButton>(this, Numbered("Button%d", n).c_str());
        // A button the skin lacks stays null, which is why the other methods check before use.
        if (!button)
            continue;
        const int index = n - 1;
        button->SetEventHandler(CtrlEvent::eAction, [this, index](const CtrlEvent& event) {
            VFoundation::SValue value;
            value.SetInt(index);
            // Raised by the dialog, not the button, so the listener can go by the id given to
            // SetMessage.
            RaiseEventWithValue(CtrlEvent::eAction, value, event.GetModifiers());
        });
    }
    for (int n = 1; n <= kLabelCount; ++n)
        m_labels[n - 1] = VCtrl::FindNamedControl<CtrlLabel>(this, Numbered("Label%d", n).c_str());
}

void PellucorDialog::SetMessage(int id, const VString& title, const VString& text, VCtrl::ICtrlListener* listener,
                                const VString& button1, const VString& button2, const VString& button3)
{
    SetId(id);
    SetListener(listener);
    if (m_title)
        m_title->SetText(title);

    const std::vector<SString> lines = SplitLines(SString(text));
    const VObjectRef<CtrlStyle> lineStyle = CtrlStyle::FindStyleByName(kLineStyle);
    for (int i = 0; i < kLabelCount; ++i) {
        if (!m_labels[i])
            continue;
        // For "A~B" the first two labels get A and B and the other three an empty text, which
        // clears lines left by a longer message.
        m_labels[i]->SetText(i < static_cast<int>(lines.size()) ? VString(lines[i]) : VString());
        m_labels[i]->SetStyle(lineStyle);
    }

    if (m_buttons[0]) {
        // Shown even with an empty caption, so a message can always be answered.
        m_buttons[0]->SetVisibleAndEnabled(true);
        m_buttons[0]->SetText(SString(button1));
    }
    const VString* optional[] = {&button2, &button3};
    for (int i = 1; i < kButtonCount; ++i) {
        if (!m_buttons[i])
            continue;
        // The list starts at the second button, hence the shift: m_buttons[1] takes optional[0],
        // which is button2.
        const VString& caption = *optional[i - 1];
        m_buttons[i]->SetVisibleAndEnabled(!caption.IsEmpty());
        if (!caption.IsEmpty())
            m_buttons[i]->SetText(SString(caption));
    }
}

VCtrl::Ctrl* PellucorDialog::GetReturnKeyButton() const { return m_buttons[0].Get(); }

VCtrl::Ctrl* PellucorDialog::GetEscapeKeyButton() const
{
    // Searched from the end: with two buttons shown, index 2 is hidden and index 1 is returned.
    // Null when none is visible.
    for (int i = kButtonCount - 1; i >= 0; --i) {
        if (m_buttons[i] && m_buttons[i]->IsVisible())
            return m_buttons[i].Get();
    }
    return nullptr;
}

void PellucorDialog::SetLabelStyle(VObjectRef<CtrlStyle> style)
{
    for (const VObjectRef<CtrlLabel>& label : m_labels) {
        if (label)
            label->SetStyle(style);
    }
}

VObjectRef<CtrlStyle> PellucorDialog::GetLabelStyle(bool centred, bool bold)
{
    static constexpr const char* kNames[2][2] = {{"LeftLabelStyle", "BoldLeftLabelStyle"},
                                                 {"CenterLabelStyle", "HeaderLabelStyle"}};
    // The first index is centred, the second bold: (true, false) gives "CenterLabelStyle".
    return CtrlStyle::FindStyleByName(kNames[centred ? 1 : 0][bold ? 1 : 0]);
}

std::vector<SString> PellucorDialog::SplitLines(const SString& text)
{
    std::vector<SString> lines;
    for (const std::string& line : VFoundation::SplitString(text.c_str(), '~'))
        lines.emplace_back(line.c_str());
    return lines;
}

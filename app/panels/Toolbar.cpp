/*
 * Turns clicks on the toolbar into application commands for the command receiver, and lets other
 * code select a page or enable the buttons. Page buttons are found by the names the skin gives
 * them, while index 0 of the group stands for the products page. The group may be absent from the
 * skin, so the methods test it before use.
 */
#include "app/panels/Toolbar.h"

#include "app/Language.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/widgets/BindButton.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/gtk/VWindowDelegate.h"

using VCtrl::Ctrl;
using VCtrl::CtrlButton;
using VCtrl::CtrlButtonGroup;
using VCtrl::CtrlEvent;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr const char* kDownloadButtonName = "DownloadButton";

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(Toolbar, VCtrl::CtrlPanel)

Toolbar::Toolbar(VFoundation::VClass* cls) : CtrlPanel(nullptr, ThisClassOr(cls)) { LoadSkin(); }

Toolbar::~Toolbar() = default;

void Toolbar::LoadSkin()
{
    // The toolbar keeps the rectangle the window's skin gave it; the skin's controls become its
    // children.
    LoadSkinFile(VString(ResourcesPath().WithPathComponent("Toolbar.skin")), kTakeFromSkin, kTakeFromSkin,
                 kTakeFromSkin, kCreateAsChildren);
    BindStartingButton(this, m_scanButton, "ScanSystemButton",
                       [this](const CtrlEvent&) { SendCommand(AppCommand::kScanSystem); });

    Ctrl* group = nullptr;
    // The downcast relies on the class passed to this lookup.
    if (VCtrl::FindControl(group, this, "PageGroup", -1, CtrlButtonGroup::GetStaticClass(), nullptr))
        m_pageGroup = VObjectRef<CtrlButtonGroup>(static_cast<CtrlButtonGroup*>(group));
    if (!m_pageGroup)
        return;
    // Index 0 means products and any other value means downloads, so the skin must list the
    // products button first.
    m_pageGroup->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) {
        SendCommand(m_pageGroup->GetIntValue() == 0 ? AppCommand::kShowProducts : AppCommand::kShowDownloads);
    });
    for (int i = 0; i < m_pageGroup->GetButtonCount(); ++i) {
        auto* button = static_cast<CtrlButton*>(m_pageGroup->GetButton(i));
        const bool downloads = button->GetName() == kDownloadButtonName;
        button->SetText(Translate(downloads ? "Downloads" : kProductsPageCaption));
    }
}

// Without a receiver the command is dropped.
void Toolbar::SendCommand(AppCommand command)
{
    if (m_commandReceiver)
        m_commandReceiver->MenuCommand(nullptr, CommandId(command));
}

int Toolbar::FindPageButton(const char* text, bool wholeName) const
{
    // A missing group ends the loop at once and gives -1, so a caller that gets an index of 0 or
    // more may use m_pageGroup without testing it. The first match wins.
    for (int i = 0; m_pageGroup && i < m_pageGroup->GetButtonCount(); ++i) {
        const VString& name = m_pageGroup->GetButton(i)->GetName();
        if (wholeName ? name == text : name.Find(text) >= 0)
            return i;
    }
    return -1;
}

void Toolbar::SelectPageButton(const VString& pageName)
{
    const int index = FindPageButton(SString(pageName + "Button").c_str(), true);
    // An unknown page name leaves the selection as it is.
    if (index < 0)
        return;
    m_pageGroup->SetValue(index);
    m_pageGroup->Invalidate();
}

void Toolbar::EnablePageButtons(bool enabled)
{
    if (m_scanButton) {
        const int selected = m_pageGroup ? m_pageGroup->GetIntValue() : -1;
        const Ctrl* selectedButton = selected >= 0 ? m_pageGroup->GetButton(selected) : nullptr;
        // Scanning is offered only while the products button is selected. The selection is read at
        // the time of the call, so select the page first and enable the buttons afterwards.
        const bool productsShowing = selectedButton && selectedButton->GetName().Find(kProductsPageName) >= 0;
        m_scanButton->SetEnabled(enabled && productsShowing);
    }
    if (m_pageGroup)
        m_pageGroup->SetEnabled(enabled);
}

void Toolbar::UpdateDownloadsButton()
{
    if (!m_pageGroup)
        return;
    const int index = FindPageButton(kDownloadsPageName, false);
    if (index >= 0) {
        const bool online = Pellucor::HasInstance() && Pellucor::GetInstance()->IsOnline();
        m_pageGroup->GetButton(index)->SetEnabled(online);
        if (m_pageGroup->GetIntValue() == index) {
            // The command is sent along with the new selection so that the receiver learns of the
            // change of page.
            m_pageGroup->SetValue(0);
            SendCommand(AppCommand::kShowProducts);
        }
    }
    Invalidate();
}

/*
 * Keeps a list of pages and a separate tab bar in step by using the page's index as the tab's id.
 * Adding a page or setting a bar rebuilds the buttons. A click travels back as the bar's action
 * event through HandleControlEvent, whose int value goes to SelectPage, which switches visibility
 * and notifies. The bar knows this panel as a listener, so the panel unregisters before it lets a
 * bar go.
 */
#include "gui/core/panels/CtrlTabPanel.h"

#include "gui/core/KeepAlive.h"
#include "gui/core/containers/CtrlContainer.h"
#include "gui/core/renderers/ButtonAccess.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlTabPanel, CtrlPanel)

namespace {
constexpr int kTabWidth = 50;
} // namespace

CtrlTabPanel::~CtrlTabPanel()
{
    // The tab bar may outlive this panel in other hands: it must not call it any more.
    if (m_tabBar)
        m_tabBar->RemoveListener(this);
    m_pages.clear();
    m_tabBar.Reset();
}

Ctrl* CtrlTabPanel::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)].Get() : nullptr;
}

void CtrlTabPanel::AddPage(Ctrl* page)
{
    if (!page)
        return;
    m_pages.emplace_back(page);
    page->SetParent(this);
    // Counted after the insertion: 1 means this is the first page, while a third page gives 3 and
    // leaves the selection alone.
    if (m_pages.size() == 1)
        SelectPage(0);
    else
        page->SetVisible(false);
    RebuildTabs();
}

void CtrlTabPanel::SetTabBar(VObjectRef<Ctrl> tabBar)
{
    if (m_tabBar)
        m_tabBar->RemoveListener(this);
    m_tabBar = std::move(tabBar);
    if (m_tabBar)
        m_tabBar->AddListener(this, CtrlEvent::kDefaultListenerMask);
    // A null bar still puts the selection back to page 0; RebuildTabs then returns at once.
    if (!m_pages.empty()) {
        SelectPage(0);
        RebuildTabs();
    }
}

void CtrlTabPanel::SelectPage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    KeepAlive hold(this);
    // A copy: a page's event handlers may add pages.
    const std::vector<VObjectRef<Ctrl>> pages = m_pages;
    for (size_t i = 0; i < pages.size(); ++i) {
        Ctrl* page = pages[i].Get();
        if (!page)
            continue;
        // Read before the change, so that eFocusLost skips pages already hidden; selecting the
        // current page again repeats its eFocusGained.
        const bool wasVisible = page->IsVisible();
        page->SetVisible(static_cast<int>(i) == index);
        if (page->IsVisible())
            page->RaiseEvent(CtrlEvent::eFocusGained);
        else if (wasVisible)
            page->RaiseEvent(CtrlEvent::eFocusLost);
    }
    RaiseEvent(CtrlEvent::eAction);
}

void CtrlTabPanel::RebuildTabs()
{
    if (!m_tabBar)
        return;
    // A reference of its own keeps the bar alive through the rebuild, even if m_tabBar changes
    // meanwhile.
    VObjectRef<Ctrl> tabBar = m_tabBar;
    // The bar is laid out once, after every tab is in: a container is locked meanwhile.
    auto* container =
        tabBar->IsKindOf(CtrlContainer::GetStaticClass()) ? static_cast<CtrlContainer*>(tabBar.Get()) : nullptr;
    tabBar->RemoveAllChildren();
    if (container)
        container->SetChildPositionsLocked(true);
    for (int i = 0; i < GetPageCount(); ++i) {
        VObjectRef<Ctrl> tab = CreateButton();
        if (!tab)
            break;
        SetButtonText(*tab, m_pages[static_cast<size_t>(i)]->GetName());
        tab->Setup(i, TRect<int>(0, 0, kTabWidth, tabBar->GetHeight()), tabBar, nullptr);
    }
    if (container)
        container->SetChildPositionsLocked(false);
}

void CtrlTabPanel::HandleControlEvent(const CtrlEvent& event)
{
    if (event.GetType() == CtrlEvent::eAction && m_tabBar && event.GetSource() == m_tabBar.Get())
        SelectPage(m_tabBar->GetIntValue());
}

} // namespace VCtrl

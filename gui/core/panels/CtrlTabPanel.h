#pragma once

#include <utility>
#include <vector>

#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// Holds several pages of which one is visible, and fills a separate tab bar with one button per
// page, named after it. The tab bar is a container (a CtrlButtonGroup, usually) that reports the
// chosen tab as its action event with the tab's index as its int value; the tab panel listens to
// it. The visible page is the selection: a page that is hidden raises eFocusLost, the page shown
// eFocusGained, and then the tab panel raises eAction.
class CtrlTabPanel : public CtrlPanel, public ICtrlListener {
    V_DECLARE_CLASS(CtrlTabPanel)

    explicit CtrlTabPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
    ~CtrlTabPanel() override;

    // Adds page as a child and as the last page: the first page is selected, later ones hidden.
    // The tabs are rebuilt. Nothing for null.
    void AddPage(Ctrl* page);
    // Listens to the new tab bar instead of the old one; with pages, selects the first and
    // rebuilds the tabs.
    void SetTabBar(VObjectRef<Ctrl> tabBar);
    // Shows the page at index and hides the others; nothing for an index that names no page.
    void SelectPage(int index);
    // Replaces the tab bar's children by one button per page (id = the page's index, text = its
    // name), laid out once.
    void RebuildTabs();

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    Ctrl* GetPage(int index) const;
    Ctrl* GetTabBar() const { return m_tabBar.Get(); }

    // The tab bar's action selects the page it names.
    void HandleControlEvent(const CtrlEvent& event) override;

private:
    VObjectRef<Ctrl> m_tabBar;
    std::vector<VObjectRef<Ctrl>> m_pages;
};

} // namespace VCtrl

#pragma once

#include "app/products/Software.h"
#include "gui/core/panels/CtrlPanel.h"

#include <functional>
#include <vector>

namespace VCtrl {
class CtrlTableColumn;
class CtrlTableView;
class VWindowDelegate;
} // namespace VCtrl

struct DownloadInfo;

// The main window's products page ("InstalledProductsPanel.skin"). The upper table lists the
// products of the page's copy of the product list by name; selecting products fills the lower
// table with every file the catalogue offers for them: installed version, update status and
// the buttons to download the file or uninstall the product. A product whose installed module
// copies disagree shows "Multiple" with a button that asks for the multiple-versions dialog.
//
// Both tables are rebuilt from scratch on every update; the page's products change only through
// ReloadProducts and ClearProducts. The row buttons remember a product's index in the page's
// list, never the record itself, and do nothing once the index has left the list. GUI thread
// only.
class InstalledProductsPanel : public VCtrl::CtrlPanel {
    V_DECLARE_CLASS(InstalledProductsPanel)

    static constexpr int kRowHeight = 24;
    static constexpr int kWheelStep = 10;

    explicit InstalledProductsPanel(VFoundation::VClass* cls = nullptr);
    ~InstalledProductsPanel() override;

    // Reads the skin, then sets both tables up and installs the resize handler.
    void LoadSkin();

    // The page's products become a copy of the controller's current list; both tables are rebuilt.
    void ReloadProducts();
    // Empties the page's products and rebuilds both tables (sign-out).
    void ClearProducts();
    void UpdateTables();
    void UpdateProductListTable();
    void UpdateContentListTable();

    // Row selection and multiple selection of the product table, switched together.
    void SetSelectionEnabled(bool on);
    // The selected rows of the product table, ascending.
    std::vector<int> GetSelectedRows() const;

    // The window that receives the page's menu commands.
    void SetWindowDelegate(VCtrl::VWindowDelegate* delegate) { m_windowDelegate = delegate; }
    // What the "..." button of a product with several installed versions runs.
    void SetShowMultipleVersions(std::function<void()> show) { m_showMultipleVersions = std::move(show); }

    const std::vector<Software>& GetProducts() const { return m_products; }
    VCtrl::CtrlTableView* GetProductTable() const { return m_productTable.Get(); }
    VCtrl::CtrlTableView* GetContentsTable() const { return m_contentsTable.Get(); }

private:
    void SetupProductListTable();
    void SetupContentListTable();
    void MakeContentColumns();
    // The contents table's width left for the contents and status columns: the other columns'
    // widths and a visible vertical bar taken off.
    int SharedColumnSpace() const;
    // Shares that width out so that every status text shown fits whole (see the .cpp).
    void FitContentColumns();
    void SetColumnWidth(const VCtrl::CtrlTableColumn& column, int width);
    void AddContentRow(int productIndex, const DownloadInfo& download);
    VFoundation::VObjectRef<VCtrl::Ctrl> MakeInstalledVersionCell(const Software& product);
    VFoundation::VObjectRef<VCtrl::Ctrl> MakeActionsCell(int productIndex, const DownloadInfo& download);

    void StartDownload(size_t productIndex, const VFoundation::SString& url);
    void Uninstall(size_t productIndex);

    VFoundation::VObjectRef<VCtrl::CtrlTableView> m_productTable;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_nameColumn;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_divider;
    VFoundation::VObjectRef<VCtrl::CtrlTableView> m_contentsTable;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_spacerColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_contentsColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_installedVersionColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_statusColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_actionsColumn;
    std::vector<Software> m_products;
    // The widest status text of the rows shown, in drawing units.
    int m_widestStatusText = 0;
    VCtrl::VWindowDelegate* m_windowDelegate = nullptr;
    std::function<void()> m_showMultipleVersions;
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "gui/controls/tables/ITableSortDelegate.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {

class CtrlButton;
class CtrlLabel;
class CtrlRoot;
class CtrlSearchBox;
class CtrlTableColumn;
class CtrlTableView;

// The live table of the runtime class registry: per class its created, existing and
// most-at-once counters, its instance size and the memory its live instances take, with a name
// filter, "Snap!" (list only classes whose counters changed since), "Hide 0!" (leave out classes
// never instantiated), the total as "App mem: " and "Export cache" (the tracked root's cached
// drawings written as PNG files). Refreshes at its first visible tick, then every 120 visible
// ticks of the 30 Hz timer and at the tick after a change of filter, sort or toggle.
class CtrlQLZRuntimeObjectPanel : public CtrlPanel, public CAutoTimerCallback, public ITableSortDelegate {
    V_DECLARE_CLASS(CtrlQLZRuntimeObjectPanel)

    struct Entry {
        int created = 0;
        int existing = 0;
        int maximum = 0;
        int64_t memory = 0;
        VClass* cls = nullptr;
    };
    using AlertFunction = std::function<void(const VFoundation::SString&)>;
    // Asks for a folder; empty on cancel.
    using FolderFunction = std::function<VFoundation::SString()>;

    static constexpr uint16_t kRefreshTicks = 120;
    static constexpr int kNameOrder = 2;
    static constexpr int kLargerFirst = 1;
    static constexpr const char* kNoRootAlert = "You havent seet a root to track!";
    static constexpr const char* kNothingCachedAlert = "The tracked window has no cached drawings to export.";
    // How many files not written the alert names one by one; the rest it counts.
    static constexpr size_t kListedFailures = 20;

    explicit CtrlQLZRuntimeObjectPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlQLZRuntimeObjectPanel() override;

    void OnTimer() override;
    int GetColumnSortOrder(VObjectRef<CtrlTableColumn> column) override;
    void SortByColumn(int order, VObjectRef<CtrlTableColumn> column) override;

    // The window root whose drawing cache "Export cache" writes; not owned (null for none).
    void SetTrackedRoot(CtrlRoot* root) { m_trackedRoot = root; }
    void SetAlertFunction(AlertFunction alert) { m_alert = std::move(alert); }
    void SetFolderFunction(FolderFunction folder) { m_chooseFolder = std::move(folder); }
    // Writes every cached drawing of the tracked root into a chosen folder, each as a new regular
    // file (never through a link planted there), and names in one alert every file not written
    // with its reason.
    void ExportCache();
    // Each image name as one safe file name, made unique among names: no folder parts, no
    // characters outside letters, digits, '.', '-' and '_', and "-2", "-3", ... for repeats.
    static std::vector<VFoundation::SString> MakeExportNames(const std::vector<VFoundation::SString>& names);
    // A file not written, and why.
    struct ExportFailure {
        VFoundation::SString file;
        VFoundation::SString reason;
    };
    // The alert's text for the files of an export of count files into folder not written.
    static VFoundation::SString ExportFailureText(const VFoundation::SString& folder, size_t count,
                                                  const std::vector<ExportFailure>& failures);

    CtrlTableView* GetTable() const { return m_table.Get(); }
    CtrlSearchBox* GetSearchBox() const { return m_searchBox.Get(); }
    CtrlButton* GetSnapButton() const { return m_snapButton.Get(); }
    CtrlButton* GetHideZeroButton() const { return m_hideZeroButton.Get(); }
    CtrlButton* GetExportButton() const { return m_exportButton.Get(); }
    CtrlLabel* GetAppMemoryLabel() const { return m_appMemLabel.Get(); }
    // The texts shown for one entry (its counters as read in this refresh), in column order;
    // counters and percentages whole.
    static std::vector<VFoundation::SString> RowTexts(const Entry& entry, int64_t appMemory);

private:
    void AddColumns();
    void AddToolRow();
    void TakeSnapshot();
    void Refresh();
    std::vector<Entry> CollectEntries() const;
    void SortEntries(std::vector<Entry>& entries) const;
    void FitRows(int count);
    static Entry ReadEntry(VClass* cls);

    VObjectRef<CtrlTableView> m_table;
    VObjectRef<CtrlTableColumn> m_nameColumn, m_sizeColumn, m_createdColumn, m_existingColumn, m_maxColumn,
        m_memoryColumn, m_percentColumn;
    VObjectRef<CtrlSearchBox> m_searchBox;
    VFoundation::SString m_filterText;
    VObjectRef<CtrlButton> m_snapButton;
    std::map<VClass*, Entry> m_snapshot;
    bool m_refreshNow = true;
    uint16_t m_ticksSinceRefresh = 0;
    int64_t m_appMemory = 0;
    int m_sortOrder = kNameOrder;
    VObjectRef<CtrlTableColumn> m_sortColumn;
    VObjectRef<CtrlLabel> m_appMemLabel;
    VObjectRef<CtrlButton> m_hideZeroButton;
    VObjectRef<CtrlButton> m_exportButton;
    CtrlRoot* m_trackedRoot = nullptr;
    AlertFunction m_alert;
    FolderFunction m_chooseFolder;
};

} // namespace VCtrl

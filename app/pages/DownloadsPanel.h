#pragma once

// The downloads page ("DownloadsPanel.skin"): a table with one row (DownloadPanel) for each
// package of the download manager, in the manager's order. Its timer is the heartbeat of the
// download engine: on every tick of the 30 Hz timer, from the moment the main window makes the
// page until it goes, it runs the manager's update (scheduling, removal, the sleep hold) and then
// brings the rows in line with the manager's list, whether the page is on show or not. Between
// ticks, a download server whose file has ended wakes the main loop, which hands it the next
// file at once, so the tick rate does not cap how many files a second a package fetches.
//
// It also carries the two ways descriptor files ("*.zarndownload") become packages: the chooser
// of the Open Download Ticket command, and the list of paths that files opened from the desktop
// arrive as. Main thread only.

#include "foundation/text/SString.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"

#include <cstdint>
#include <string>
#include <vector>

class DownloadManager;
class DownloadPanel;
namespace VCtrl {
class CtrlTableColumn;
class CtrlTableView;
} // namespace VCtrl

class DownloadsPanel : public VCtrl::CtrlPanel, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(DownloadsPanel)

public:
    static constexpr int kRowHeight = 80;
    static constexpr int kWheelStep = 10;
    static constexpr const char* kChooserMessage = "Please choose the download file";

    explicit DownloadsPanel(VFoundation::VClass* cls = nullptr);
    ~DownloadsPanel() override;

    void LoadSkin();
    // The manager's update, then the rows.
    void OnTimer() override;
    // Rebuilds every row when the manager's keys differ from those the rows were built for.
    void RefreshRows();

    // The chooser for descriptor files, starting in the Downloads folder; true when files were
    // chosen (and handed to AddDownloadTickets).
    static bool OpenDownloadTickets();
    // One free-space check for all the descriptors together, then one package for each path not
    // listed yet, in the download location the check settled on; where files already in place
    // must be read to know what is still to come, both come at a later tick
    // (DownloadManager::AddTicketsAfterSpaceCheck).
    static void AddDownloadTickets(const std::vector<std::string>& paths);

    VCtrl::CtrlTableView* GetTable() const { return m_table.Get(); }
    VCtrl::CtrlTableColumn* GetRowsColumn() const { return m_rowsColumn.Get(); }
    const std::vector<std::string>& GetShownKeys() const { return m_shownKeys; }
    // The row at a position of the list; null past its end.
    DownloadPanel* GetRow(int index) const;
    int GetRowCount() const;

private:
    static DownloadManager* Manager();
    void CreateRowsColumn();
    // Keeps the rows clear of the vertical scroll bar while it shows.
    void FitRowsColumn();
    void SelectAskedRow(DownloadManager& manager);

    VFoundation::VObjectRef<VCtrl::CtrlTableView> m_table;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_rowsColumn;
    std::vector<std::string> m_shownKeys;
    // The manager's list changes the rows were built for.
    uint64_t m_shownListChanges = 0;
};

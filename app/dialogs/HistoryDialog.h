#pragma once

#include <functional>
#include <string>

#include "app/dialogs/DialogBase.h"
#include "app/downloads/HistoryLog.h"
#include "foundation/text/SString.h"

namespace VCtrl {
class VImage;
class CtrlButton;
class CtrlTableColumn;
class CtrlTableView;
} // namespace VCtrl

// The download history: one table row per line of the history log, oldest first, with the
// package's name, a Run icon that starts its installer and a Reveal icon that shows its folder
// in the file manager. The rows are rebuilt from the file every time the dialog is shown, read
// within the history's caps (HistoryLog::Read); Done closes it (result -1).
//
// The installer of a row is started only when it lies inside the row's package folder, as every
// line the download engine writes has it: a line that names anything else starts nothing. The
// package folder may lie where the download location was when the line was written: it is judged
// where it lies, whatever today's location is, as what the line records, a single file or a
// package (InstallerRule::WhatItRecords, InstallerRule::PrepareRecorded). An installer
// started from the history or the downloads page is not started again while it still runs.
class HistoryDialog : public DialogBase {
    V_DECLARE_CLASS(HistoryDialog)

    static constexpr int kRowHeight = 24;
    static constexpr int kIconColumnWidth = 48;
    // The Name column fills the table beside the two icon columns, but is never narrower than
    // this.
    static constexpr int kMinimumNameWidth = 435;
    static constexpr float kNameInset = 6.0f;
    static constexpr const char* kRevealIcon = "RevealIcon.png";
    static constexpr const char* kRunIcon = "RunIcon.png";

    explicit HistoryDialog(VFoundation::VClass* cls = nullptr);
    ~HistoryDialog() override;

    void LoadSkin() override;
    // Rebuilds the table from the history log, then slides in.
    void ShowDialog() override;
    // Rebuilds the table from the history log. Nothing without the skin's table.
    void LoadHistory();
    // One row for one line of the log.
    void AddRow(const HistoryLog::Entry& entry, const VFoundation::VObjectRef<VCtrl::CtrlStyle>& style);

    // The rows' actions: each shows "Something went wrong!" when it cannot do what it is asked.
    static void RevealFolder(const VFoundation::SString& folder);
    // `kind`: what the line records (InstallerRule::WhatItRecords).
    static void RunInstaller(const VFoundation::SString& installer, const VFoundation::SString& folder,
                             HistoryLog::Kind kind = HistoryLog::Kind::kUnsaid);

    VCtrl::CtrlTableView* GetTable() const { return m_table.Get(); }
    VCtrl::CtrlTableColumn* GetNameColumn() const { return m_nameColumn.Get(); }
    VCtrl::CtrlTableColumn* GetRunColumn() const { return m_runColumn.Get(); }
    VCtrl::CtrlTableColumn* GetRevealColumn() const { return m_revealColumn.Get(); }
    VCtrl::CtrlButton* GetDoneButton() const { return m_doneButton.Get(); }

private:
    void CreateColumns();
    // A 48 x 24 cell holding the 20 x 20 icon in its middle; a press on the icon runs action.
    static void AddIconCell(VCtrl::CtrlTableColumn& column, const VFoundation::VObjectRef<VCtrl::VImage>& image,
                            std::function<void()> action);
    static void ShowUnableToLaunch();

    VFoundation::VObjectRef<VCtrl::CtrlTableView> m_table;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_nameColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_runColumn;
    VFoundation::VObjectRef<VCtrl::CtrlTableColumn> m_revealColumn;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_doneButton;
    // The icons, read once and shared by every row.
    VFoundation::VObjectRef<VCtrl::VImage> m_revealImage;
    VFoundation::VObjectRef<VCtrl::VImage> m_runImage;
};

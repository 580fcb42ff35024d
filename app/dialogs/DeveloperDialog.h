#pragma once

#include "app/dialogs/DialogBase.h"
#include "app/downloads/ScanListing.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "gui/core/timer/CAutoTimerCallback.h"

#include <cstddef>
#include <string>
#include <vector>

class ScanJob;

namespace VFoundation {
class VJobServer;
}

namespace VCtrl {
class CtrlButton;
class CtrlProgressBar;
class CtrlTextBox;
} // namespace VCtrl

// The developer console: a form naming a folder, the web location its files will be served
// from, a description, the folder the package downloads into and up to three installers. Scan
// asks where to save and writes a download descriptor ("*.zarndownload") for the folder. The
// scan runs as a ScanJob on the dialog's own job server "DeveloperServer"; the dialog follows
// its progress on the 30 Hz timer, turns Scan into Abort meanwhile, and when the job ends says
// how it went and closes: "Job finished!" only for a descriptor written, else a box saying why
// none was (for paths the scan could not take, the first few of them). Cancel closes the dialog
// and lets a running scan go on.
//
// The form is checked before anything is asked or scanned: the folder must exist, the web
// location must be an https address, the description and the download folder must be given (the
// latter as a plain relative path) and every installer given must lie inside the folder, as the
// download engine will demand of the descriptor.
class DeveloperDialog : public DialogBase, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(DeveloperDialog)

    static constexpr const char* kExtension = UnfinishedDownloads::kDescriptorExtension;
    static constexpr const char* kFinishedMessage = "Job finished!";
    static constexpr const char* kScanText = "Scan";
    static constexpr const char* kAbortText = "Abort";
    // The paths a scan could not take that its box names; the log names every one.
    static constexpr size_t kProblemsShown = 5;

    explicit DeveloperDialog(VFoundation::VClass* cls = nullptr);
    ~DeveloperDialog() override;

    void LoadSkin() override;
    // Follows the scan job, when there is one.
    void OnTimer() override;

    // The Scan button: aborts the running scan, or starts one.
    void ScanOrAbort();
    // Checks the form, asks where to write the descriptor and queues the scan.
    void StartScan();
    void BrowseRootFolder();
    // Fills box with the installer chosen.
    void BrowseExecutable(VCtrl::CtrlTextBox* box);

    // What is wrong with the form, as the message to show; empty when a scan can start.
    VFoundation::SString CheckForm() const;
    // The descriptor's file name the save panel proposes: the folder's name with the extension.
    static VFoundation::SString SuggestedFileName(const VFoundation::SString& rootFolder);

    ScanJob* GetScanJob() const { return m_scanJob.Get(); }
    VFoundation::VJobServer* GetJobServer() const { return m_jobServer.Get(); }
    VCtrl::CtrlButton* GetScanButton() const { return m_scanButton.Get(); }
    VCtrl::CtrlButton* GetCancelButton() const { return m_cancelButton.Get(); }
    VCtrl::CtrlButton* GetBrowseButton() const { return m_browseButton.Get(); }
    VCtrl::CtrlButton* GetW32BrowseButton() const { return m_w32BrowseButton.Get(); }
    VCtrl::CtrlButton* GetW64BrowseButton() const { return m_w64BrowseButton.Get(); }
    VCtrl::CtrlButton* GetMacBrowseButton() const { return m_macBrowseButton.Get(); }
    VCtrl::CtrlTextBox* GetRootPathBox() const { return m_rootPathBox.Get(); }
    VCtrl::CtrlTextBox* GetWebLocationBox() const { return m_webLocationBox.Get(); }
    VCtrl::CtrlTextBox* GetUserTextBox() const { return m_userTextBox.Get(); }
    VCtrl::CtrlTextBox* GetW64Box() const { return m_w64Box.Get(); }
    VCtrl::CtrlTextBox* GetW32Box() const { return m_w32Box.Get(); }
    VCtrl::CtrlTextBox* GetMacBox() const { return m_macBox.Get(); }
    VCtrl::CtrlTextBox* GetDownloadNameBox() const { return m_downloadNameBox.Get(); }
    VCtrl::CtrlProgressBar* GetProgressBar() const { return m_progressBar.Get(); }

protected:
    // The system's panels and alert (GTK); tests stand in for them. Each chooser answers false
    // when cancelled.
    // The descriptor's path, proposing path's name in startFolder; the extension is added when
    // missing and an existing file is replaced only after a question.
    virtual bool ChooseDescriptorPath(const VFoundation::VString& startFolder, VFoundation::VString& path);
    virtual bool ChooseScanFolder(const VFoundation::VString& startFolder, VFoundation::VString& path);
    virtual bool ChooseExecutable(const VFoundation::VString& startFolder, VFoundation::VString& path);
    // The end of a successful scan.
    virtual void ShowFinishedAlert(const VFoundation::SString& message);

private:
    VFoundation::SString Text(const VCtrl::CtrlTextBox* box) const;
    void SetScanButtonText(const char* text);
    // Releases the ended job, says how it went and closes the dialog.
    void FinishScan();
    static VFoundation::SString FailureMessage(const ScanJob& job, const VFoundation::SString& rootFolder,
                                               const VFoundation::SString& descriptorPath);
    // The first paths the scan could not take, each with why, and how many more the log holds.
    static VFoundation::SString ProblemsMessage(const std::vector<ScanListing::Problem>& problems,
                                                const std::string& root);

    VFoundation::VObjectRef<VCtrl::CtrlButton> m_scanButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_cancelButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_browseButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_w32BrowseButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_w64BrowseButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_macBrowseButton;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_rootPathBox;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_webLocationBox;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_userTextBox;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_w64Box;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_w32Box;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_macBox;
    VFoundation::VObjectRef<VCtrl::CtrlTextBox> m_downloadNameBox;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<ScanJob> m_scanJob;
    VFoundation::VObjectRef<VFoundation::VJobServer> m_jobServer;
    // Where the running scan writes, and its folder, for the message at its end.
    VFoundation::SString m_scanDescriptorPath;
    VFoundation::SString m_scanRootFolder;
};

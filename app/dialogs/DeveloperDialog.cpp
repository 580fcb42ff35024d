/*
 * Turns a filled-in form into a download descriptor by way of a background scan. A press of Scan
 * checks the form, asks for a save path, checks that too and queues a ScanJob on the dialog's own
 * job server. From then on m_scanJob is the state the rest hangs on: null means idle, set means a
 * scan whose end has not been reported yet. The timer polls that job for progress, and once it has
 * finished hands over to FinishScan, which drops it, shows the outcome and closes the dialog.
 */
#include "app/dialogs/DeveloperDialog.h"

#include <algorithm>
#include <string>
#include <unistd.h>

#include "app/MessageBox.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/ScanJob.h"
#include "app/downloads/ScanListing.h"
#include "app/widgets/BindButton.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/jobs/VJobServer.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/gtk/FileDialog.h"

using VCtrl::CtrlEvent;
using VCtrl::CtrlTextBox;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr const char* kMessageTitle = "Developer console";
constexpr const char* kServerName = "DeveloperServer";
constexpr unsigned kServerCapacity = 10;
constexpr int kHighestThreadPriority = 2;

// The folder with exactly one "/" at its end, as the scan strips it from the paths below it.
SString RootPrefix(const SString& rootFolder)
{
    // "/data/pkg//" becomes "/data/pkg/". For "/" the loop empties the string and the added slash
    // restores it, so the file system's root works as a prefix too.
    std::string root = rootFolder.Str();
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return SString(root + "/");
}

// Why the installer cannot go into the descriptor; empty when it can (or when none is given).
SString InstallerProblem(const char* which, const SString& installer, const SString& rootFolder)
{
    if (installer.IsEmpty())
        return SString();
    // An installer may be given relative to the scanned folder or as a full path. With the folder
    // "/data/pkg", "/data/pkg/bin/a.exe" becomes "bin/a.exe". The slash ending the prefix keeps
    // "/data/pkg2/a.exe" from matching; a path that still starts with "/" here lies outside the
    // folder and is refused below.
    const SString relative = installer.StartsWith("/") ? installer.WithoutPrefix(RootPrefix(rootFolder)) : installer;
    if (relative.StartsWith("/") || !PackagePaths::IsPlainRelativePath(relative))
        return VFoundation::FormatString("The %s installer must lie inside the folder to scan: %s", which,
                                         ScanListing::ShownPath(installer.Str()).c_str());
    return SString();
}

// Why no descriptor can be written at path; empty when it can be tried.
SString TargetProblem(const SString& path)
{
    // The tests run from the target itself to its folder, and the first that applies gives the
    // reason. Creating a file needs both write and search permission on the folder, hence W_OK
    // with X_OK. This only spares the user a scan that is bound to fail: the folder can still
    // change before the job saves, which is why FailureMessage handles kNotSaved as well.
    const SString folder = path.GetDirectory();
    const char* reason = nullptr;
    if (VFoundation::IsDirectory(path))
        reason = "a folder of that name is in the way";
    else if (folder.IsEmpty() || !VFoundation::IsDirectory(folder))
        reason = "its folder does not exist";
    else if (access(folder.c_str(), W_OK | X_OK) != 0)
        reason = "its folder is not writable";
    if (!reason)
        return SString();
    return VFoundation::FormatString("The descriptor cannot be written to %s: %s.",
                                     ScanListing::ShownPath(path.Str()).c_str(), reason);
}

void ShowProblem(const SString& text) { ShowMessageBox(kMessageTitle, text); }

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(DeveloperDialog, DialogBase)

DeveloperDialog::DeveloperDialog(VFoundation::VClass* cls) : DialogBase(ThisClassOr(cls)), CAutoTimerCallback(1)
{
    // A virtual call in a constructor does not reach overrides in subclasses, so this runs
    // DeveloperDialog's own LoadSkin even when a derived object is being built.
    LoadSkin();
    m_jobServer = VObjectRef<VFoundation::VJobServer>(new VFoundation::VJobServer(kServerName, kServerCapacity, 1));
    m_jobServer->SetThreadPriority(kHighestThreadPriority);
    m_jobServer->Start();
}

DeveloperDialog::~DeveloperDialog()
{
    // A scan still running is cancelled and waited for: it must not outlive its server.
    if (m_jobServer)
        m_jobServer->StopThreads();
}

void DeveloperDialog::LoadSkin()
{
    LoadDialogSkin("DeveloperDialog.skin");
    BindStartingButton(this, m_scanButton, "Scan", [this](const CtrlEvent&) { ScanOrAbort(); });
    BindButton(this, m_cancelButton, "Cancel", [this](const CtrlEvent&) { CloseDialog(); });
    SetKeyButtons(nullptr, m_cancelButton.Get()); // Return starts no scan
    BindStartingButton(this, m_browseButton, "Browse", [this](const CtrlEvent&) { BrowseRootFolder(); });
    BindStartingButton(this, m_w64BrowseButton, "ExeW64Browse",
                       [this](const CtrlEvent&) { BrowseExecutable(m_w64Box.Get()); });
    BindStartingButton(this, m_w32BrowseButton, "ExeW32Browse",
                       [this](const CtrlEvent&) { BrowseExecutable(m_w32Box.Get()); });
    BindStartingButton(this, m_macBrowseButton, "ExeMacBrowse",
                       [this](const CtrlEvent&) { BrowseExecutable(m_macBox.Get()); });
    m_rootPathBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "RootPath");
    m_webLocationBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "WebLocation");
    m_userTextBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "UserText");
    m_w64Box = VCtrl::FindNamedControl<CtrlTextBox>(this, "ExecutableW64");
    m_w32Box = VCtrl::FindNamedControl<CtrlTextBox>(this, "ExecutableW32");
    m_macBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "ExecutableMac");
    m_downloadNameBox = VCtrl::FindNamedControl<CtrlTextBox>(this, "DownloadName");
    m_progressBar = VCtrl::FindNamedControl<VCtrl::CtrlProgressBar>(this, "ProgressBar");
    if (m_progressBar)
        m_progressBar->SetValue(0.0f);
}

// A missing box reads as empty text. CheckForm then refuses the form if the field is required, and
// takes an installer as not given.
SString DeveloperDialog::Text(const CtrlTextBox* box) const { return box ? SString(box->GetText()) : SString(); }

void DeveloperDialog::SetScanButtonText(const char* text)
{
    if (m_scanButton)
        m_scanButton->SetText(text);
}

SString DeveloperDialog::SuggestedFileName(const SString& rootFolder)
{
    // Trailing slashes go first so that the last component is the folder's name: "/data/pkg//"
    // gives "pkg" plus the extension. The size test leaves a lone "/" as it is.
    std::string folder = rootFolder.Str();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    SString name = SString(folder).GetFileName();
    name.AppendExtension(kExtension);
    return name;
}

SString DeveloperDialog::CheckForm() const
{
    // The first problem found is the one returned, so the user is told of one at a time. The
    // installers come last because they are judged against the root folder, which has been found
    // to exist by then.
    const SString root = Text(m_rootPathBox.Get());
    if (root.IsEmpty())
        return "Choose the folder to scan.";
    if (!VFoundation::IsDirectory(root))
        return VFoundation::FormatString("The folder to scan does not exist: %s",
                                         ScanListing::ShownPath(root.Str()).c_str());
    // The slash is taken off before the empty test, so "/" alone counts as no location. StartScan
    // strips the text the same way, so the job receives the form that was checked here.
    const SString web = Text(m_webLocationBox.Get()).WithoutSuffix("/");
    if (web.IsEmpty())
        return "Enter the web location the package's files will be served from.";
    if (!PackagePaths::IsHttpsUrl(web))
        return VFoundation::FormatString("The web location must be an https address: %s",
                                         ScanListing::ShownPath(web.Str()).c_str());
    if (Text(m_userTextBox.Get()).IsEmpty())
        return "Enter a description of the package.";
    const SString downloadName = Text(m_downloadNameBox.Get());
    if (downloadName.IsEmpty())
        return "Enter the name of the folder the package downloads into.";
    if (!PackagePaths::IsPlainRelativePath(downloadName))
        return VFoundation::FormatString("The download folder must be a relative path without \"..\": %s",
                                         ScanListing::ShownPath(downloadName.Str()).c_str());
    // Each label completes the message, as in "The 64-bit Windows installer must lie inside...".
    // std::pair deduces const char* for all three labels, whatever their length, which gives the
    // braced list the single element type it needs.
    for (const auto& [which, box] : {std::pair{"64-bit Windows", m_w64Box.Get()},
                                     std::pair{"32-bit Windows", m_w32Box.Get()}, std::pair{"macOS", m_macBox.Get()}}) {
        const SString problem = InstallerProblem(which, Text(box), root);
        if (!problem.IsEmpty())
            return problem;
    }
    return SString();
}

void DeveloperDialog::ScanOrAbort()
{
    // The job stays in m_scanJob until the timer has seen it end, even after an abort, so a press
    // in between comes to the cancelling branch and does not start a second scan.
    if (!m_scanJob) {
        StartScan();
        return;
    }
    // The job stops at its next file; the timer reports its end as for any other.
    m_scanJob->SetCancelFlag();
    m_scanJob->Cancel();
    SetScanButtonText(kScanText);
}

void DeveloperDialog::StartScan()
{
    const SString problem = CheckForm();
    if (!problem.IsEmpty()) {
        ShowProblem(problem);
        return;
    }
    const SString root = Text(m_rootPathBox.Get());
    // Carries the proposed file name into the panel and the chosen path out of it. Cancelling the
    // panel returns before any member has changed.
    VString path(SuggestedFileName(root));
    if (!ChooseDescriptorPath(VString(VFoundation::GetDesktopDirectory()), path))
        return;
    const SString descriptorPath(path);
    const SString targetProblem = TargetProblem(descriptorPath);
    if (!targetProblem.IsEmpty()) {
        ShowProblem(targetProblem);
        return;
    }

    m_scanJob = ScanJob::Create();
    m_scanJob->SetParameters(root, descriptorPath, Text(m_webLocationBox.Get()).WithoutSuffix("/"),
                             Text(m_userTextBox.Get()), Text(m_downloadNameBox.Get()), Text(m_w64Box.Get()),
                             Text(m_w32Box.Get()), Text(m_macBox.Get()));
    // Kept apart from the form because the boxes may hold other text by the time the scan ends;
    // the failure message must name the folder and file this job was given.
    m_scanRootFolder = root;
    m_scanDescriptorPath = descriptorPath;
    VObjectRef<VFoundation::VJob> job(m_scanJob.Get());
    if (!m_jobServer->AddJob(job, VFoundation::VJobServer::kStartIfIdle)) {
        // Without this the timer would go on polling a job that was never queued, and the next
        // press of the button would try to abort it instead of starting a scan.
        m_scanJob.Reset();
        ShowProblem("The scan could not be started.");
        return;
    }
    SetScanButtonText(kAbortText);
}

void DeveloperDialog::OnTimer()
{
    if (!m_scanJob)
        return;
    if (m_progressBar)
        m_progressBar->SetValue(m_scanJob->GetProgress());
    // The end is found by polling, as the dialog registers no delegate with the job. The message
    // and the closing therefore run from the timer, not from the job's worker.
    if (m_scanJob->IsFinished())
        FinishScan();
}

void DeveloperDialog::FinishScan()
{
    // The local reference keeps the job alive for the messages below while the member is cleared
    // first. Should a message box let the timer run, OnTimer finds no job and cannot report the
    // same end twice.
    const VObjectRef<ScanJob> job = m_scanJob;
    m_scanJob.Reset();
    // Both tests are needed: a job stopped by its server, or aborted after saving, may carry no
    // failure and still not have succeeded. It then gets the last message of FailureMessage.
    if (job->GetFailure() == ScanJob::Failure::kNone && job->Succeeded())
        ShowFinishedAlert(kFinishedMessage);
    else
        ShowProblem(FailureMessage(*job, m_scanRootFolder, m_scanDescriptorPath));
    // Back to the idle look before closing, after a failure as well as a success, so that a later
    // showing of this same dialog does not start with "Abort" and a filled bar.
    SetScanButtonText(kScanText);
    if (m_progressBar)
        m_progressBar->SetValue(0.0f);
    CloseDialog();
}

SString DeveloperDialog::FailureMessage(const ScanJob& job, const SString& rootFolder, const SString& descriptorPath)
{
    const std::string root = ScanListing::ShownPath(rootFolder.Str());
    // Every case but kNone returns. The switch has no default, so a compiler that checks enum
    // switches can point out a newly added failure; until it has a case, it would fall through to
    // the general message at the end.
    switch (job.GetFailure()) {
    case ScanJob::Failure::kNoFiles:
        return VFoundation::FormatString("No descriptor was written: no files could be listed in %s.", root.c_str());
    case ScanJob::Failure::kNotSaved:
        return VFoundation::FormatString("The descriptor could not be written to %s.",
                                         ScanListing::ShownPath(descriptorPath.Str()).c_str());
    case ScanJob::Failure::kCancelled: return "The scan was aborted; no descriptor was written.";
    case ScanJob::Failure::kProblemPaths: return ProblemsMessage(job.GetProblems(), root);
    case ScanJob::Failure::kTooLarge:
        return VFoundation::FormatString("No descriptor was written for %s, as the application would refuse it: %s.",
                                         root.c_str(), job.GetLimitRefusal().c_str());
    case ScanJob::Failure::kNone: break;
    }
    // Stopped by its server, or aborted after the descriptor was saved.
    return "The scan was stopped before it finished.";
}

SString DeveloperDialog::ProblemsMessage(const std::vector<ScanListing::Problem>& problems, const std::string& root)
{
    // With 7 problems the text says "7 paths", describes the first 5 and ends with "... and 2
    // more"; with 1 it says "1 path" and "it stands", and the closing line is left out.
    const size_t count = problems.size();
    std::string text =
        VFoundation::FormatString("No descriptor was written: %zu %s in %s cannot go into one as %s:\n", count,
                                  count == 1 ? "path" : "paths", root.c_str(), count == 1 ? "it stands" : "they stand")
            .Str();
    const size_t shown = std::min(count, kProblemsShown);
    for (size_t i = 0; i < shown; ++i)
        text += "\n" + problems[i].Describe();
    if (count > shown)
        text += VFoundation::FormatString("\n... and %zu more, which the log lists.", count - shown).Str();
    return SString(text);
}

void DeveloperDialog::BrowseRootFolder()
{
    VString path;
    if (ChooseScanFolder(VString(VFoundation::GetDesktopDirectory()), path) && m_rootPathBox)
        m_rootPathBox->SetText(path);
}

void DeveloperDialog::BrowseExecutable(CtrlTextBox* box)
{
    // The choice is not checked against the scan folder here; CheckForm does that when Scan is
    // pressed, so folder and installers can be picked in any order. Cancelling leaves the box as
    // it was.
    VString path;
    if (ChooseExecutable(VString(VFoundation::GetDesktopDirectory()), path) && box)
        box->SetText(path);
}

bool DeveloperDialog::ChooseDescriptorPath(const VString& startFolder, VString& path)
{
    VCtrl::FileDialog::FilterList filters;
    VCtrl::FileDialog::AddFilter(filters, kExtension, "Zarn directory structure files");
    return VCtrl::FileDialog::SaveFileWithExtension("Please choose a folder to save to...", startFolder, filters, path,
                                                    kExtension);
}

bool DeveloperDialog::ChooseScanFolder(const VString& startFolder, VString& path)
{
    constexpr bool kNoFolderCreation = false;
    return VCtrl::FileDialog::ChooseDirectory("Please choose the scan folder...", startFolder, "Choose scan folder",
                                              path, kNoFolderCreation);
}

bool DeveloperDialog::ChooseExecutable(const VString& startFolder, VString& path)
{
    VCtrl::FileDialog::FilterList filters;
    // One chooser serves all three installer boxes, so both extensions are offered whichever
    // Browse button was pressed.
    VCtrl::FileDialog::AddFilter(filters, "exe", "Executables");
    VCtrl::FileDialog::AddFilter(filters, "app", "Executables");
    return VCtrl::FileDialog::OpenFile("Please choose the executable file", startFolder, filters, path);
}

void DeveloperDialog::ShowFinishedAlert(const SString& message) { VCtrl::ShowAlert(message); }

#include "app/pages/DownloadPanel.h"
#include "app/DownloadLocation.h"

#include "gui/core/CtrlRoot.h"

#include "app/DesktopHandOff.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/DownloadManager.h"
#include "app/downloads/InstallerWriters.h"
#include "app/downloads/PackagePaths.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/panels/ProgressTexts.h"
#include "app/widgets/BindButton.h"
#include "app/widgets/StatusLineLabel.h"
#include "foundation/files/VFileSystem.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/core/styles/CtrlStyle.h"
#include "gui/gtk/PointerTranslation.h"

#include <algorithm>
#include <vector>

using VCtrl::CtrlButton;
using VCtrl::CtrlLabel;
using VCtrl::CtrlPanel;
using VCtrl::CtrlProgressBar;
using VCtrl::CtrlStyle;
using VFoundation::FormatString;
using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

constexpr const char* kRetryQuestion =
    "Some of the files have failed to download properly. This could have many causes, but some of the most common "
    "are:\n\n"
    " * You are not connected to the internet\n"
    " * The download server may not be available\n"
    " * The files may becoming corrupt in transit\n\n"
    "Commonly, retrying the download will resolve the issues.\n"
    "Please retry the download before you contact technical support, as this will be the first thing you are asked to "
    "do.\n"
    "Alternatively, if you are having continual problems you can contact Zarnworks technical support, who may be able "
    "to offer alternatives\n"
    "Would you like to retry the downloads now?";
// The retry question when the drive of the package's folder is why its files failed: the causes
// above would send the user to the network. The cause is the one the files failed for; what it
// asks of the user follows the drive as it is when the question is shown.
constexpr const char* kRetryAfterTheDriveQuestion =
    "Some of the files have failed to download properly because of the drive holding the download location:\n\n"
    " * %s\n\n"
    "%s\n"
    "Would you like to retry the downloads now?";
constexpr const char* kDriveAwayAdvice =
    "The files that have arrived are kept. Please connect the drive again before you retry the download.";
constexpr const char* kDriveRefusesWritesAdvice =
    "The files that have arrived are kept. The drive still cannot be written: please connect it again, or make it "
    "writable, before you retry the download.";
constexpr const char* kDriveBackAdvice =
    "The drive can be written again: the retry checks the files that have arrived and fetches the rest.";
// The retry question when a folder of the download location that is not the user's alone, or what
// stands in a file's place, is why files failed: what the retry does follows the location as it is
// when the question is shown. It opens with what the package knows was written.
constexpr const char* kRetryAfterARefusalQuestion = "%s:\n\n * %s.\n\n%s\n"
                                                    "Would you like to retry the download now?";
constexpr const char* kFileNotWritten = "The file has not been written";
constexpr const char* kNoFileWritten = "None of the files have been written";
constexpr const char* kSomeFilesNotWritten = "Some of the files have not been written";
// Held since the start: what earlier runs wrote is not known before the retry checks it.
constexpr const char* kNotAllFilesWritten = "Not all of the files have been written";
constexpr const char* kRetryElsewhereAdvice =
    "The download location is now \"%s\": the retry downloads the whole package there, and leaves \"%s\" as it "
    "is.";
constexpr const char* kRetryFileElsewhereAdvice =
    "The download location is now \"%s\": the retry downloads the file there, and leaves \"%s\" as it is.";
constexpr const char* kRetryInPlaceAdvice =
    "The download location is still \"%s\": the retry writes into it again, and goes on only once this has been "
    "put right.";
constexpr const char* kRemoveWithProblemsQuestion =
    "Some downloads had problems. Are you sure you wish to remove this download package?";
constexpr const char* kRemoveInProgressQuestion =
    "This download is still in progress. Are you sure you wish to remove this download package?";
constexpr const char* kDeleteDataQuestion = "Do you want to delete the data that has already been downloaded?";
// Run on a package that waits for its drive: the row's line, whole, with the drive's own words.
constexpr const char* kWaitingForDriveTitle = "This download waits for its drive";
constexpr const char* kWaitingForDriveText =
    "Its drive is away: \"%s\". %s The download goes on by itself once the drive is back.";

// After the name of a package that waits for an earlier one writing files of the same names
// into its folder; and for one that stopped with errors, which goes on only by the user's hand.
constexpr const char* kWaitingForPackageText =
    " (Waiting for \"%s\" to finish: both have files of the same names in this folder)";
// The buttons are named as that package's row shows them, play (its tooltip says "Run") and the
// cross.
constexpr const char* kWaitingForStoppedPackageText =
    " (Waiting for \"%s\", which stopped with errors: retry it with \u25B6 or remove it with \u2715)";

// A press on Run stands while the running application lists its package, complete and not
// removed: a clear, a removal or the quit ends it. Its files are out of reach while its drive is
// away, whatever lies in their place. The package is named, not held: a check that outlives the
// application keeps nothing of it alive.
RunPress PressOn(const DownloadAggregate& package)
{
    const auto listed = [pressed = &package, key = package.GetKey()]() -> VObjectRef<DownloadAggregate> {
        DownloadManager* manager = Pellucor::HasInstance() ? Pellucor::GetInstance()->GetDownloadManager() : nullptr;
        VObjectRef<DownloadAggregate> found = manager ? manager->FindPackage(key) : VObjectRef<DownloadAggregate>();
        return found.Get() == pressed ? found : VObjectRef<DownloadAggregate>();
    };
    RunPress press;
    press.stands = [listed] {
        const VObjectRef<DownloadAggregate> package = listed();
        return package && package->IsComplete() && !package->IsRemoved();
    };
    press.whyDriveAway = [listed] {
        const VObjectRef<DownloadAggregate> package = listed();
        return package ? package->WhyItsDriveIsAway() : SString();
    };
    return press;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(DownloadPanel, CtrlPanel)

DownloadPanel::DownloadPanel(VFoundation::VClass* cls) : CtrlPanel(nullptr, ThisClassOr(cls)), CAutoTimerCallback(1)
{
    LoadSkin();
}

DownloadPanel::~DownloadPanel()
{
    for (CtrlButton* button : {m_runButton.Get(), m_clearButton.Get(), m_revealButton.Get()}) {
        if (button && button->GetToolTipProvider() == this)
            button->SetToolTipProvider(nullptr);
    }
}

// ---- Building ----

void DownloadPanel::LoadSkin()
{
    LoadSkinFile(VString(ResourcesPath().WithPathComponent("DownloadPanel.skin")), kTakeFromSkin, kTakeFromSkin,
                 kTakeFromSkin, kSkinDescribesSelf);
    m_shown.reset(); // new parts show nothing yet
    m_progressBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "ProgressBar");
    m_statistics = VCtrl::FindNamedControl<CtrlLabel>(this, "StatsLabel");
    m_productName = VCtrl::FindNamedControl<CtrlLabel>(this, "ProductName");
    if (BindStartingButton(this, m_runButton, "Run", [this](const VCtrl::CtrlEvent&) { OnRunClicked(); }))
        m_runButton->SetEventHandler(VCtrl::CtrlEvent::eMouseLButtonDown,
                                     [this](const VCtrl::CtrlEvent&) { OnRunPressed(); });
    BindStartingButton(this, m_clearButton, "Clear", [this](const VCtrl::CtrlEvent&) { OnClearClicked(); });
    BindStartingButton(this, m_revealButton, "Reveal", [this](const VCtrl::CtrlEvent&) { OnRevealClicked(); });
    m_buttonPanel = VCtrl::FindNamedControl<CtrlPanel>(this, "ButtonPanel");
    for (CtrlButton* button : {m_runButton.Get(), m_clearButton.Get(), m_revealButton.Get()}) {
        if (button)
            button->SetToolTipProvider(this);
    }
    if (m_progressBar)
        m_progressBar->SetValue(0.0f);
    if (m_statistics)
        m_statistics->SetText(VString(kCheckingText));
    if (m_productName)
        m_productName->SetText(*VString::EmptyString());
    m_sampleWatch.Start();
}

void DownloadPanel::SetAggregate(VObjectRef<DownloadAggregate> package)
{
    m_package = std::move(package);
    m_sawTransfer = false;
    // What the button offered was for the package before: nothing is offered until a tick shows
    // this one.
    m_runOffer = RunOffer::kNothing;
    m_pressedOffer.reset();
    m_shown.reset();
    m_restInputs.reset();
    Invalidate();
}

bool DownloadPanel::IsSingleFile(const DownloadAggregate& package)
{
    return package.IsKindOf(DownloadFileAggregate::GetStaticClass());
}

// ---- The status update ----

void DownloadPanel::OnTimer()
{
    if (!m_package)
        return;
    // The package stays while this tick uses it, even when the tick removes it; the row too, as
    // the hand-off may show a message box whose ticks rebuild the page's rows.
    VObjectRef<DownloadPanel> keepRow(this);
    VObjectRef<DownloadAggregate> package = m_package;
    std::optional<RestInputs> rest = RestInputsOf(*package);
    if (rest && m_shown && rest == m_restInputs && package->GetDescription() == m_restDescription)
        return; // at rest, as the last tick found it
    const Display display = ComputeDisplay(*package);
    m_restInputs = rest;
    if (rest)
        m_restDescription = package->GetDescription();

    // Once, at the first tick that finds it complete (set first: the hand-off's message box runs
    // ticks of its own), whatever the tick before found: queued, checking, paused or running.
    const bool newlyComplete = display.complete && !m_seenComplete;
    m_seenComplete = display.complete;
    if (newlyComplete && IsSingleFile(*package) &&
        package->GetInstallerPath().HasExtension(UnfinishedDownloads::kDescriptorExtension, true))
        HandOffDownloadedDescriptor(*package);

    // A row at rest (finished, paused, waiting) repaints nothing: its parts repaint themselves
    // when their values change, and the row itself only when what it shows has changed.
    if (m_shown && *m_shown == display)
        return;
    Apply(display);
    Invalidate();
    m_shown = display;
}

float DownloadPanel::ComputeFraction(DownloadAggregate& package)
{
    // A package without files has nothing to show progress of; its end states fill the bar.
    return package.GetReceivedFraction();
}

std::optional<DownloadPanel::RestInputs> DownloadPanel::RestInputsOf(DownloadAggregate& package)
{
    // The same order of states as ComputeDisplay's.
    RestInputs rest;
    if (package.IsRemoved())
        rest.state = 1;
    else if (package.IsWritingOut())
        return std::nullopt;
    else if (package.IsComplete())
        rest.state = 2;
    else if (package.HasFailures() && package.IsFinished())
        rest.state = 3;
    else if (package.IsPaused())
        rest.state = 4;
    else
        return std::nullopt;
    rest.bytes = package.GetBytesReceived();
    rest.size = package.GetDownloadSize();
    rest.failed = rest.state == 3 ? package.GetFailedCount() : 0;
    rest.checkingInstaller = rest.state == 2 && InstallerBeingChecked(package.GetInstallerPath());
    // A complete package and one finished with errors fill the bar whatever their fraction.
    const bool barFull = rest.state == 2 || rest.state == 3;
    rest.fraction = barFull ? 1.0f : ComputeFraction(package);
    return rest;
}

DownloadPanel::Display DownloadPanel::ComputeDisplay(DownloadAggregate& package)
{
    const uint64_t done = package.GetBytesReceived();
    const VString sizeText =
        FormatProgressSize(static_cast<double>(done), static_cast<double>(package.GetDownloadSize()));
    const SString& description = package.GetDescription();

    Display display;
    display.name = description;
    display.fraction = ComputeFraction(package);

    bool transferring = false;
    if (package.IsRemoved()) {
        display.name = description + " (Removing package, please wait...)";
        display.removing = true;
        m_sampleWatch.Stop();
    } else if (package.IsWritingOut()) {
        // Asked before the end states: the write-out is told as over only once what it made of the
        // package (complete, or its last file failed for the drive) holds. No pause shortens it.
        display.statistics = FormatString("Downloaded: %s | %s", sizeText.c_str(), kWritingOutText);
        display.fraction = 1.0f;
        display.writingOut = true;
        m_sampleWatch.Stop();
    } else if (package.IsComplete()) {
        display.name = description + " (100%. Please run the installer by clicking the \"play\" button.)";
        // A press on Run reads a large installer for a while before it starts.
        display.statistics = InstallerBeingChecked(package.GetInstallerPath())
                                 ? FormatString("Downloaded: %s | %s", sizeText.c_str(), kCheckingInstallerText)
                                 : FormatString("Downloaded: %s", sizeText.c_str());
        display.fraction = 1.0f;
        display.complete = display.reveal = true;
        m_sampleWatch.Stop();
    } else if (package.HasFailures() && package.IsFinished()) {
        display.name = description + " (With errors)";
        display.statistics = FormatString("Downloaded: %s | %d files failed to download properly", sizeText.c_str(),
                                          static_cast<int>(package.GetFailedCount()));
        display.fraction = 1.0f;
        display.reveal = true;
        m_sampleWatch.Stop();
    } else if (package.IsPaused()) {
        display.name = description + " (Paused)";
        display.statistics = FormatString("Downloaded: %s | Time remaining: Unknown...", sizeText.c_str());
        m_sampleWatch.Stop();
    } else if (!package.WhyWaitingForItsDrive().IsEmpty()) {
        // The promise goes in the name; the line below is cut at the row's edge, so it names the
        // folder last (the box and the log say the whole reason). What the package holds on the
        // drive cannot be measured while it is away: the figure is what it last knew.
        display.name = description + " (Waiting for its drive: it goes on once the drive is back)";
        const uint64_t kept = std::max(done, package.GetBytesLastKept());
        const int64_t size = package.GetDownloadSize();
        const VString keptText = FormatProgressSize(static_cast<double>(kept), static_cast<double>(size));
        if (size > 0)
            display.fraction =
                std::max(display.fraction, std::min(1.0f, static_cast<float>(static_cast<double>(kept) / size)));
        display.statistics = FormatString("Downloaded: %s | Its drive is away: %s", keptText.c_str(),
                                          package.GetPackageFolder().c_str());
        m_sampleWatch.Stop();
    } else if (package.IsHeldForFolder()) {
        // Its disk problem, shown below, says why. A refusal's words may send the user to the
        // folder, as they did at the run that met it.
        display.name = description + (package.IsHeldForItsRecord() ? " (Stopped: where it was set up cannot be read)"
                                                                   : " (Stopped: retry with \u25B6 once this is put "
                                                                     "right)");
        display.reveal = !package.GetFolderRefusal().IsEmpty();
        m_sampleWatch.Stop();
    } else if (const SString& waitedFor = package.GetPackageWaitedFor(); !waitedFor.IsEmpty()) {
        display.name = description + FormatString(package.IsPackageWaitedForStopped() ? kWaitingForStoppedPackageText
                                                                                      : kWaitingForPackageText,
                                                  waitedFor.c_str());
        display.statistics = FormatString("Downloaded: %s | In queue...", sizeText.c_str());
        // Queued behind the other, as any package waiting its turn: Pause holds it there.
        display.active = true;
        m_sampleWatch.Stop();
    } else if (package.IsCheckingExistingFiles()) {
        display.statistics = kCheckingText;
        display.active = true;
        m_sampleWatch.Stop();
    } else if (package.GetActiveProgress(true).empty()) {
        display.statistics = "In queue...";
        display.active = true;
        m_sampleWatch.Stop();
    } else {
        // A sample that spanned the time without a transfer would count the bytes that reached
        // the folder meanwhile (checked files, a restart's files) over the nominal interval; so
        // would a row's first, made while its package transfers, every byte already there.
        if (!m_sawTransfer)
            StartSampleAfresh(package);
        display.statistics = SampleSpeed(package, sizeText);
        display.active = transferring = true;
    }
    m_sawTransfer = transferring;
    // A disk that refuses the files says why, in place of figures that would only stand still;
    // what the user can do about a refusal stays readable whatever the row's width, its names
    // shortened first.
    if (!display.removing && !display.complete) {
        const SString problem = package.GetDiskProblem();
        if (!problem.IsEmpty()) {
            display.statistics = FormatString("Downloaded: %s | %s", sizeText.c_str(), problem.c_str());
            display.keptEnding = SString(InstallerRule::WhatToDo(problem.Str()));
            display.shortenedFolder = package.GetDownloadLocation();
        }
    }
    return display;
}

SString DownloadPanel::SampleSpeed(DownloadAggregate& package, const VString& sizeText)
{
    const bool singleFile = IsSingleFile(package);
    const double interval = singleFile ? kSingleFileSampleSeconds : kPackageSampleSeconds;
    if (!m_sampleWatch.IsRunning() || m_sampleWatch.GetElapsedSeconds() >= interval)
        TakeSpeedSample(package, singleFile, interval);
    // Only the speed waits for its sample: the bytes are those of this tick.
    if (!m_sampled) {
        if (singleFile)
            return "Download starting...";
        return FormatString("Downloaded: %s | Time remaining: Unknown... | Download speed: ?", sizeText.c_str());
    }
    return FormatString("Downloaded: %s | Time remaining: %s | Download speed: %d KB/sec", sizeText.c_str(),
                        m_sampled->first.c_str(), m_sampled->second);
}

uint64_t DownloadPanel::SampledBytes(DownloadAggregate& package, bool singleFile)
{
    return singleFile ? package.GetBytesDownloaded()
                      : VFoundation::GetDirectorySize(package.GetPackageFolder().c_str(), true, nullptr);
}

void DownloadPanel::StartSampleAfresh(DownloadAggregate& package)
{
    m_lastByteCount = SampledBytes(package, IsSingleFile(package));
    m_sampled.reset();
    m_sampleWatch.Start();
}

void DownloadPanel::TakeSpeedSample(DownloadAggregate& package, bool singleFile, double interval)
{
    m_sampleWatch.Stop();
    const uint64_t current = SampledBytes(package, singleFile);
    // A count that went down (a retried file starting again, files deleted) measured nothing.
    const uint64_t delta = current > m_lastByteCount ? current - m_lastByteCount : 0;
    m_lastByteCount = current;
    m_sampleWatch.Start();

    if (delta == 0) {
        m_sampled.reset();
        return;
    }
    const double remaining = (static_cast<double>(package.GetDownloadSize()) - static_cast<double>(current)) /
                             static_cast<double>(delta) * interval;
    const int speed = static_cast<int>(static_cast<double>(delta) / interval / 1000.0);
    m_sampled.emplace(SString(FormatTimeRemaining(remaining)), speed);
}

void DownloadPanel::HandOffDownloadedDescriptor(DownloadAggregate& package)
{
    if (!Pellucor::HasInstance())
        return;
    DownloadManager* manager = Pellucor::GetInstance()->GetDownloadManager();
    if (!manager)
        return;
    manager->AddDownload(package.GetInstallerPath(), DownloadLocationPath(), SString());
    package.Remove(false);
}

void DownloadPanel::HideForRemoval()
{
    for (Ctrl* part : {static_cast<Ctrl*>(m_buttonPanel.Get()), static_cast<Ctrl*>(m_statistics.Get()),
                       static_cast<Ctrl*>(m_progressBar.Get())}) {
        if (part)
            part->SetVisibleAndEnabled(false);
    }
}

void DownloadPanel::Apply(const Display& display)
{
    // Nothing shows the parts again: a removed package leaves the list, and the page then
    // rebuilds its rows.
    if (display.removing)
        HideForRemoval();
    // A label redraws only when its text changes, so setting the same text every tick is cheap.
    if (m_productName)
        m_productName->SetText(VString(display.name));
    if (m_statistics)
        m_statistics->SetText(VString(display.statistics));
    if (m_statistics && m_statistics->IsKindOf(StatusLineLabel::GetStaticClass()))
        static_cast<StatusLineLabel*>(m_statistics.Get())->SetKeptEnding(display.keptEnding, display.shortenedFolder);
    if (m_progressBar)
        m_progressBar->SetValue(display.fraction);

    if (m_runButton) {
        VObjectRef<CtrlStyle> style =
            CtrlStyle::FindStyleByName(display.active ? "PauseButtonStyle" : "RunButtonStyle");
        if (style && m_runButton->GetStyle().Get() != style.Get())
            m_runButton->SetStyle(style);
        m_runButton->SetText(display.active ? kPauseCaption : kPlayCaption);
        m_runButton->SetVisibleAndEnabled(!display.writingOut);
    }
    ShowRunOffer(display);
    if (m_revealButton)
        m_revealButton->SetVisibleAndEnabled(display.reveal);
}

DownloadPanel::RunOffer DownloadPanel::OfferOf(const Display& display)
{
    if (display.writingOut)
        return RunOffer::kNothing;
    if (display.complete)
        return RunOffer::kInstall;
    return display.active ? RunOffer::kPause : RunOffer::kRun;
}

void DownloadPanel::ShowRunOffer(const Display& display)
{
    const RunOffer offer = OfferOf(display);
    if (offer == m_runOffer)
        return;
    m_runOffer = offer;
    m_offerWatch.Start();
    // A tooltip shown for the button (the pointer still on it after a click) says the new state
    // at once, not what the button did before.
    VCtrl::CtrlRoot* root = GetRoot();
    if (m_runButton && root && root->IsToolTipOwner(m_runButton.Get()))
        root->UpdateToolTip(m_runButton.Get(), 0, VCtrl::TPoint<int>(), 0);
}

// ---- Tooltips ----

SString DownloadPanel::GetRunTip() const
{
    switch (m_runOffer) {
    case RunOffer::kNothing: return SString();
    case RunOffer::kPause: return "Pause";
    case RunOffer::kRun: return "Run";
    case RunOffer::kInstall: return "Run installer";
    }
    return SString();
}

void DownloadPanel::GetToolTipText(const VCtrl::CToolTipProviderRequest* request, VString& text, VCtrl::TRect<int>&)
{
    const Ctrl* control = request ? request->GetControl() : nullptr;
    if (!control)
        return;
    if (control == m_runButton.Get())
        text = VString(GetRunTip());
    else if (control == m_clearButton.Get())
        text = VString("Remove download");
    else if (control == m_revealButton.Get())
        text = VString("Show downloaded file");
}

// ---- Buttons ----

void DownloadPanel::OnRunPressed()
{
    // The offer may have changed just before the press (the package completed as the user
    // double-clicked Pause): the press then belongs to the click meant for the old offer.
    const double doubleClickSeconds = VCtrl::ClickCounter::FromDefaultSettings().GetDoubleClickTime() / 1000.0;
    const bool tooSoon = m_offerWatch.IsRunning() && m_offerWatch.GetElapsedSeconds() < doubleClickSeconds;
    m_pressedOffer = tooSoon ? RunOffer::kNothing : m_runOffer;
}

void DownloadPanel::OnRunClicked()
{
    // The state may have moved on since the press: the click does what the button offered then.
    const RunOffer offer = m_pressedOffer.value_or(m_runOffer);
    m_pressedOffer.reset();
    // A question runs a modal loop whose ticks may rebuild the page's rows: this row and its
    // package stay until the handler is done. What is checked is the handler's own reference,
    // which nothing but the handler changes.
    VObjectRef<DownloadAggregate> package = m_package;
    if (!package || offer == RunOffer::kNothing)
        return;
    VObjectRef<DownloadPanel> keepRow(this);
    if (offer == RunOffer::kInstall) {
        // Removed since the press: the row is going, and its files may be too.
        if (package->IsComplete() && !package->IsRemoved())
            RunInstaller(*package);
        return;
    }
    // A package that completed meanwhile now offers its installer, which only a click begun on
    // that offer starts.
    if (package->IsComplete())
        return;
    // Pause was offered: it pauses, files that failed meanwhile or not (their retry is offered once
    // the package has finished).
    if (offer == RunOffer::kPause) {
        if (!package->IsPaused() && !package->IsFinished())
            package->TogglePause();
        return;
    }
    // Run was offered: the retry of a package finished with failures, else the resume of a paused
    // one; in the order the row shows them.
    if (package->HasFailures() && package->IsFinished())
        OfferRetry(*package);
    else if (package->IsPaused())
        package->TogglePause();
    else if (const SString driveAway = package->WhyWaitingForItsDrive(); !driveAway.IsEmpty())
        ShowMessageBox(kWaitingForDriveTitle,
                       FormatString(kWaitingForDriveText, PackagePaths::Printable(package->GetPackageFolder()).c_str(),
                                    PackagePaths::Printable(driveAway).c_str()));
    else if (package->IsHeldForFolder() && !package->GetFolderRefusal().IsEmpty())
        OfferRetry(*package);
    else if (package->IsHeldForFolder())
        package->Retry();
}

void DownloadPanel::RunInstaller(DownloadAggregate& package)
{
    const SString path = package.GetInstallerPath();
    if (path.HasExtension(UnfinishedDownloads::kDescriptorExtension, true))
        return;
    uint32_t crc = 0;
    const bool crcKnown = package.GetInstallerCrc(crc);
    // A package without an installer has its folder shown; an installer that fails has its folder
    // shown as well, and its failure told, by the hand-off itself.
    RunPackageInstaller(path, package.GetPackageFolder(), package.GetDownloadLocation(), crcKnown ? &crc : nullptr,
                        PressOn(package));
}

SString DownloadPanel::ErrorLogPath(const DownloadAggregate& package)
{
    const SString fileName = package.GetPackageName() + "-Errors.log";
    // The name comes from a descriptor or an address: it never leaves the logs folder.
    if (!PackagePaths::IsPlainFileName(fileName))
        return SString();
    return LogsFolderPath().WithPathComponent(fileName);
}

void DownloadPanel::WriteErrorLog(DownloadAggregate& package)
{
    const SString path = ErrorLogPath(package);
    if (path.IsEmpty())
        return;
    // The addresses may carry credentials, and the report stays on disk: redacted and private as
    // the log is.
    LogFile::WritePrivateFile(path, package.GetFailedFilesReport() + "\n");
}

const char* DownloadPanel::WhatWasWritten(DownloadAggregate& package)
{
    if (package.GetFileCount() == 1)
        return kFileNotWritten;
    if (package.IsHeldForFolder())
        return kNotAllFilesWritten;
    return package.GetSucceededCount() == 0 ? kNoFileWritten : kSomeFilesNotWritten;
}

void DownloadPanel::OfferRetry(DownloadAggregate& package)
{
    // A package held since the start has no failed file to report.
    if (package.GetFailedCount() > 0)
        WriteErrorLog(package);
    DownloadManager* manager = Pellucor::HasInstance() ? Pellucor::GetInstance()->GetDownloadManager() : nullptr;
    const SString driveProblem = package.GetFailedFilesDriveProblem();
    const SString refusal = package.GetFolderRefusal();
    SString question = kRetryQuestion;
    if (!refusal.IsEmpty()) {
        const SString elsewhere = manager ? manager->LocationForRetry(package) : SString();
        const SString advice =
            elsewhere.IsEmpty()
                ? FormatString(kRetryInPlaceAdvice, PackagePaths::Printable(package.GetDownloadLocation()).c_str())
                : FormatString(package.IsKindOf(DownloadFileAggregate::GetStaticClass()) ? kRetryFileElsewhereAdvice
                                                                                         : kRetryElsewhereAdvice,
                               PackagePaths::Printable(elsewhere).c_str(),
                               PackagePaths::Printable(package.GetPackageFolder()).c_str());
        question = FormatString(kRetryAfterARefusalQuestion, WhatWasWritten(package), refusal.c_str(), advice.c_str());
    } else if (!driveProblem.IsEmpty()) {
        const DownloadAggregate::DriveState drive = package.GetDriveState();
        const char* advice = drive == DownloadAggregate::DriveState::kAway            ? kDriveAwayAdvice
                             : drive == DownloadAggregate::DriveState::kRefusesWrites ? kDriveRefusesWritesAdvice
                                                                                      : kDriveBackAdvice;
        question = FormatString(kRetryAfterTheDriveQuestion, driveProblem.c_str(), advice);
    }
    if (!ConfirmYesNo(question))
        return;
    // The question's ticks may have changed the location, or the list: the retry follows them as
    // they are.
    manager = Pellucor::HasInstance() ? Pellucor::GetInstance()->GetDownloadManager() : nullptr;
    if (manager)
        manager->Retry(package);
    else
        package.Retry();
}

void DownloadPanel::OnClearClicked()
{
    if (!m_package)
        return;
    VObjectRef<DownloadPanel> keepRow(this);
    VObjectRef<DownloadAggregate> package = m_package;
    if (package->IsComplete()) {
        package->Remove(false);
    } else if (package->HasFailures()) {
        if (ConfirmYesNo(kRemoveWithProblemsQuestion))
            package->Remove(false);
    } else if (ConfirmYesNo(kRemoveInProgressQuestion)) {
        package->Remove(ConfirmYesNo(kDeleteDataQuestion));
    }
}

void DownloadPanel::OnRevealClicked()
{
    if (m_package)
        ShowInFileManager(m_package->GetPackageFolder());
}

/*
 * Fills the footer's controls from polled figures. Construction loads the skin, looks the controls
 * up by name and shows a first reading; afterwards OnTimer decides at each tick whether the disk
 * is read again and whether the download progress is redrawn. A disk reading goes from the
 * location to its nearest existing folder, then through the probe or the file system into the bar
 * and labels. Download figures arrive as one summary, from the installed source or the
 * controller's manager. The stopwatch, the remembered location and the two generation numbers are
 * the state that keeps the costly reads rare.
 */
#include "app/panels/FooterPanel.h"
#include "app/DownloadLocation.h"

#include <gio/gio.h>

#include "app/Language.h"
#include "app/Pellucor.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/panels/ProgressTexts.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/system/Preferences.h"
#include "gui/controls/labels/CtrlLabel.h"
#include "gui/controls/labels/CtrlProgressBar.h"
#include "gui/core/styles/CtrlStyle.h"

using VCtrl::Ctrl;
using VCtrl::CtrlLabel;
using VCtrl::CtrlPanel;
using VCtrl::CtrlProgressBar;
using VCtrl::CtrlStyle;
using VFoundation::FormatString;
using VFoundation::SString;
using VFoundation::VDiskInfo;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

// The single-precision thresholds of the disk bar's styles.
constexpr float kSomeUsed = 0.7f;
constexpr float kMostlyUsed = 0.9f;

// A name that finds no style leaves the control with the style it has.
void SetNamedStyle(Ctrl& control, const char* styleName)
{
    if (VObjectRef<CtrlStyle> style = CtrlStyle::FindStyleByName(SString(styleName)))
        control.SetStyle(style);
}

// The ranges meet without a gap: 0.5 gives Lots, 0.75 gives Some, 0.95 gives None. Every
// comparison is made in double, where 0.7f is slightly less than 0.7, so a disk exactly 70% full
// already counts as Some.
const char* DiskStyleFor(double usedFraction)
{
    const char* style = nullptr;
    if (usedFraction < static_cast<double>(kSomeUsed))
        style = "DiskSpaceStyleLots";
    if (usedFraction >= kSomeUsed && usedFraction < kMostlyUsed)
        style = "DiskSpaceStyleSome";
    if (usedFraction >= kMostlyUsed)
        style = "DiskSpaceStyleNone";
    return style;
}

// 1536 MiB gives "1.5GB", while exactly 1024 MiB is not above the limit and gives "1024MB".
// Megabytes are cut, not rounded: 1.9 MiB gives "1MB".
VString FreeSpaceText(uint64_t freeBytes)
{
    const double mebibytes = static_cast<double>(freeBytes) / 1024.0 / 1024.0;
    if (mebibytes > 1024.0)
        return VString(FormatString("%0.1fGB", mebibytes / 1024.0));
    return VString(FormatString("%lldMB", static_cast<long long>(mebibytes)));
}

// Without a controller or a manager the summary keeps its defaults, and its empty key list is what
// makes the caller hide the download panel.
FooterPanel::DownloadsSummary SummaryOfControllerDownloads()
{
    FooterPanel::DownloadsSummary summary;
    DownloadManager* manager = Pellucor::HasInstance() ? Pellucor::GetInstance()->GetDownloadManager() : nullptr;
    if (!manager)
        return summary;
    // The keys come first because the progress figures are asked for exactly these packages.
    summary.keys = manager->GetPackageKeys();
    bool indeterminate = false;
    manager->GetProgressSummary(summary.keys, summary.completion, summary.bytesDone, summary.totalBytes, indeterminate);
    return summary;
}

} // namespace

V_IMPLEMENT_CREATABLE_CLASS(FooterPanel, CtrlPanel)

FooterPanel::FooterPanel(VFoundation::VClass* cls)
    : CtrlPanel(nullptr, ThisClassOr(cls)),
      CAutoTimerCallback(1),
      m_sinceDiskRefresh(true),
      m_mountsGeneration(MountTableGeneration())
{
    // The mount generation was taken in the initializer list, before this first disk reading, so a
    // drive mounted meanwhile still counts as a change at the next tick.
    LoadSkin();
}

FooterPanel::~FooterPanel() = default;

void FooterPanel::LoadSkin()
{
    LoadSkinFile(VString(ResourcesPath().WithPathComponent("Footer.skin")), kTakeFromSkin, kTakeFromSkin, kTakeFromSkin,
                 kSkinDescribesSelf);
    m_statusLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "StatusLabel");
    m_userLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "UserLabel");
    m_diskPanel = VCtrl::FindNamedControl<CtrlPanel>(this, "DiskSpacePanel");
    m_freeSpaceLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "DiskSpaceLabel");
    m_volumeLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "DiskNameLabel");
    m_diskBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "DiskSpaceBar");
    m_downloadPanel = VCtrl::FindNamedControl<CtrlPanel>(this, "DLProgressPanel");
    m_downloadBar = VCtrl::FindNamedControl<CtrlProgressBar>(this, "DLProgressBar");
    m_downloadLabel = VCtrl::FindNamedControl<CtrlLabel>(this, "DLProgressLabel");
    // A probe can be set only after construction, so the first disk reading below goes to the file
    // system.
    UpdateStatus();
    UpdateDiskSpace();
}

// OnTimer does not call this, so a change of the online flag or of the user shows only once it is
// called again. With no controller the lines read as offline and not logged in.
void FooterPanel::UpdateStatus()
{
    const Pellucor* controller = Pellucor::HasInstance() ? Pellucor::GetInstance() : nullptr;
    if (m_statusLabel) {
        const bool online = controller && controller->IsOnline();
        m_statusLabel->SetText(VString(Translate("Status") + ": " + Translate(online ? "Online" : "Offline")));
    }
    if (m_userLabel) {
        const std::string email = controller ? controller->GetUserDetails().email : std::string();
        m_userLabel->SetText(email.empty() ? Translate("Not logged in")
                                           : VString(Translate("Logged in as") + ": " + email.c_str()));
    }
}

void FooterPanel::SetDownloadsMode(bool downloads)
{
    for (Ctrl* statusPart : {static_cast<Ctrl*>(m_statusLabel.Get()), static_cast<Ctrl*>(m_userLabel.Get())})
        if (statusPart)
            statusPart->SetVisibleAndEnabled(!downloads);
    // The disk panel's visibility also tells OnTimer which face is showing. The download panel is
    // shown here even with no downloads; the next progress update hides it again.
    for (CtrlPanel* downloadsPart : {m_diskPanel.Get(), m_downloadPanel.Get()})
        if (downloadsPart)
            downloadsPart->SetVisibleAndEnabled(downloads);
}

// Takes effect at the next disk reading; nothing is redrawn here.
void FooterPanel::SetDiskProbe(DiskProbe probe) { m_diskProbe = std::move(probe); }

VString FooterPanel::NearestExistingFolder(const VString& path)
{
    SString folder = path;
    while (!VFoundation::IsDirectory(folder)) {
        const int slash = folder.ReverseFindChar('/');
        if (slash < 0)
            break;
        // The slash goes too, so each pass shortens the path and the loop must end. With only
        // "/media" present, "/media/usb/files" becomes "/media/usb", then "/media". A missing
        // "/gone" ends as an empty string.
        folder = folder.Left(static_cast<unsigned>(slash));
    }
    return VString(folder);
}

VString FooterPanel::VolumeNameOf(const VString& folder)
{
    if (folder.IsEmpty())
        return VString();
    GFile* file = g_file_new_for_path(folder.c_str());
    // A failed lookup needs no error object: it returns null, which becomes an empty name. The
    // mount and the name belong to this function and are released below, after the name has been
    // copied into the result.
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
    g_object_unref(file);
    if (!mount)
        return VString();
    char* name = g_mount_get_name(mount);
    VString result(name ? name : "");
    g_free(name);
    g_object_unref(mount);
    return result;
}

// Neither the remembered location nor the stopwatch is touched, so a call from outside does not
// shift OnTimer's schedule.
void FooterPanel::UpdateDiskSpace() { ShowDiskOf(VString(DownloadLocationPath())); }

void FooterPanel::ShowDiskOf(const VString& location)
{
    // A download folder not created yet still has a disk: that of the nearest folder above it. The
    // query and the volume name both use this folder, so they describe the same place.
    const VString folder = NearestExistingFolder(location);
    VDiskInfo info;
    if (m_diskProbe)
        m_diskProbe(folder, info);
    else
        VFoundation::GetDiskInfo(folder, info);

    // A volume of no known size has no used fraction: the bar keeps what it showed.
    if (m_diskBar && info.m_totalBytes > 0) {
        // Both counts are converted before dividing, as a whole-number division would give 0 for
        // any disk not full.
        const double used = static_cast<double>(info.m_usedBytes) / static_cast<double>(info.m_totalBytes);
        m_diskBar->SetValue(static_cast<float>(used));
        SetNamedStyle(*m_diskBar, DiskStyleFor(used));
    }
    if (m_freeSpaceLabel)
        m_freeSpaceLabel->SetText(FreeSpaceText(info.m_freeBytes));
    if (m_volumeLabel)
        m_volumeLabel->SetText(VolumeNameOf(folder));
}

void FooterPanel::OnTimer()
{
    if (m_sinceDiskRefresh.IsRunning()) {
        // A drive mounted or unmounted may move the location at once (a drive that goes gives
        // way to the default folder) or change the disk beneath it: one poll tells, at every tick.
        const uint64_t mounts = MountTableGeneration();
        const bool mountsChanged = mounts != m_mountsGeneration;
        // Stored at each tick, so one mount or unmount causes one refresh and not a refresh at
        // every following tick.
        m_mountsGeneration = mounts;
        const double elapsed = m_sinceDiskRefresh.GetElapsedSeconds();
        if (elapsed > kDiskRefreshSeconds || mountsChanged) {
            m_rememberedLocation = VString(DownloadLocationPath());
            m_locationGeneration = VFoundation::GetPreferencesGeneration();
            ShowDiskOf(m_rememberedLocation);
            m_sinceDiskRefresh.Restart();
        } else if (elapsed > kLocationCheckSeconds) {
            // Else the location follows the preference files alone: while none of them can have
            // changed, reading it again would give the location remembered.
            const uint64_t generation = VFoundation::GetPreferencesGeneration();
            if (m_rememberedLocation.IsEmpty() || generation != m_locationGeneration) {
                // Taken before the location is read: a preference change falling between the two
                // leaves a newer generation, and the next check reads again.
                m_locationGeneration = generation;
                const VString location(DownloadLocationPath());
                // An unchanged location does not restart the stopwatch. The cheap generation check
                // then repeats at every tick past 10 seconds, and the full refresh still comes due
                // after 120.
                if (m_rememberedLocation.IsEmpty() || m_rememberedLocation != location) {
                    m_rememberedLocation = location;
                    ShowDiskOf(location);
                    m_sinceDiskRefresh.Restart();
                }
            }
        }
    }
    // The disk panel is tested for visibility because UpdateDownloadProgress hides the download
    // panel when there are no downloads; testing that one would keep it hidden for good.
    if (m_downloadPanel && m_diskPanel && m_diskPanel->IsVisible())
        UpdateDownloadProgress();
}

void FooterPanel::SetDownloadsSource(DownloadsSource source) { m_downloadsSource = std::move(source); }

// Uses m_downloadPanel untested, so the caller must have checked it, as OnTimer does.
void FooterPanel::UpdateDownloadProgress()
{
    const DownloadsSummary summary = m_downloadsSource ? m_downloadsSource() : SummaryOfControllerDownloads();
    m_downloadPanel->SetVisibleAndEnabled(!summary.keys.empty());

    // The completion is the average over the packages, so the bar is full only when all of
    // them are.
    if (m_downloadBar) {
        m_downloadBar->SetValue(summary.completion);
        m_downloadBar->SetIndeterminate(false);
        SetNamedStyle(*m_downloadBar, "DetProgressBarStyle");
    }
    const LabelFigures figures{summary.keys.size(), summary.bytesDone, summary.totalBytes};
    // m_labelFigures starts without a value, which differs even from all-zero figures, so the
    // first pass writes "Idle" when there are no downloads.
    if (m_downloadLabel && m_labelFigures != figures) {
        m_labelFigures = figures;
        if (summary.keys.empty()) {
            m_downloadLabel->SetText(VString("Idle"));
        } else {
            // With 512 MiB done of 2048 MiB in two packages, the English label reads "Number of
            // downloads: 2 | Downloaded: 0.5/2.0 GB".
            const VString size =
                FormatProgressSize(static_cast<double>(summary.bytesDone), static_cast<double>(summary.totalBytes));
            m_downloadLabel->SetText(VString(FormatString("%s: %d | %s: %s", Translate("Number of downloads").c_str(),
                                                          static_cast<int>(summary.keys.size()),
                                                          Translate("Downloaded").c_str(), size.c_str())));
        }
    }
}

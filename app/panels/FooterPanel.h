#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/files/VDiskInfo.h"
#include "foundation/threads/VStopWatch.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/timer/CAutoTimerCallback.h"

namespace VCtrl {
class CtrlLabel;
class CtrlProgressBar;
} // namespace VCtrl

// The strip along the bottom of the main window ("Footer.skin"), with two faces: the status face
// (online or offline, who is signed in) beside the products page, and the downloads face (how
// full the download folder's disk is, how much is free and on which volume, and the progress
// of all downloads together) beside the downloads page.
//
// It refreshes itself on every tick of the 30 Hz timer: the download progress while the
// downloads face shows, the disk figures every 120 seconds, soon after the download folder
// changes in the preferences, and at the first tick after a drive was mounted or unmounted (a
// file-system query is too slow for every tick; a look at the mount table is not).
class FooterPanel : public VCtrl::CtrlPanel, public VCtrl::CAutoTimerCallback {
    V_DECLARE_CLASS(FooterPanel)

    // Reads the disk figures of the volume holding a folder; false when they cannot be had.
    using DiskProbe = std::function<bool(const VFoundation::VString& folder, VFoundation::VDiskInfo& info)>;

    // The downloads together: their keys, the average completion from 0 to 1, the bytes in place
    // and the summed sizes.
    struct DownloadsSummary {
        std::vector<std::string> keys;
        float completion = 0.0f;
        uint64_t bytesDone = 0;
        int64_t totalBytes = 0;
    };
    using DownloadsSource = std::function<DownloadsSummary()>;

    static constexpr double kDiskRefreshSeconds = 120.0;
    static constexpr double kLocationCheckSeconds = 10.0;

    explicit FooterPanel(VFoundation::VClass* cls = nullptr);
    ~FooterPanel() override;

    // The status and user lines, from the controller's online flag and signed-in address.
    void UpdateStatus();
    // False: the status face; true: the downloads face.
    void SetDownloadsMode(bool downloads);
    // The disk bar, its style and the free-space and volume labels, for the nearest existing
    // folder at or above the download location. A volume whose size cannot be read leaves the
    // bar as it was.
    void UpdateDiskSpace();
    void OnTimer() override;

    // Stands in for the file-system query (tests); an empty probe restores the real one.
    void SetDiskProbe(DiskProbe probe);
    // Stands in for the controller's download manager (tests); an empty source restores it.
    void SetDownloadsSource(DownloadsSource source);
    // The nearest existing folder at or above path: trailing components are dropped while the
    // path names no directory and still holds a "/".
    static VFoundation::VString NearestExistingFolder(const VFoundation::VString& path);
    // The name of the mount holding folder, as the desktop shows it; empty for the root file
    // system and for folders of no user-visible mount.
    static VFoundation::VString VolumeNameOf(const VFoundation::VString& folder);

private:
    // UpdateDiskSpace for a location already read: a read judges the folder and its drive again.
    void ShowDiskOf(const VFoundation::VString& location);
    void LoadSkin();
    void UpdateDownloadProgress();

    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_statusLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_userLabel;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_diskPanel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_freeSpaceLabel;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_volumeLabel;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_diskBar;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_downloadPanel;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_downloadBar;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_downloadLabel;
    VFoundation::VStopWatch m_sinceDiskRefresh;
    VFoundation::VString m_rememberedLocation;
    uint64_t m_locationGeneration = 0; // of the preference files when the location was last read
    uint64_t m_mountsGeneration = 0;   // of the mount table (MountTableGeneration) at the last tick
    DiskProbe m_diskProbe;
    DownloadsSource m_downloadsSource;
    // The figures the download label was last written from: at rest every tick brings the same,
    // and formatting them again was most of what the downloads face cost.
    struct LabelFigures {
        size_t packages = 0;
        uint64_t bytesDone = 0;
        int64_t totalBytes = 0;
        bool operator==(const LabelFigures&) const = default;
    };
    std::optional<LabelFigures> m_labelFigures;
};

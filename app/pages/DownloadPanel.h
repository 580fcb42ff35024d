#pragma once

// One row of the downloads page ("DownloadPanel.skin"): a package's name with its state, a
// progress bar, a statistics line (size, time remaining, speed) and three buttons. Run pauses
// and resumes a package that downloads, offers the retry once files have failed, and starts the
// installer of a complete package; it is hidden while the package's files, all arrived, are written
// out to its drive, which no pause shortens. Clear removes the package; Reveal shows its folder.
//
// The row polls its package on every tick of the 30 Hz timer and keeps no state of its own but
// the speed sample (a stopwatch and the byte count of the last sample), what the Run button
// offers, what the row last showed (so that a tick that changes nothing repaints nothing) and
// what the Run button offered at the press of the click under way. A row
// lives from one rebuild of the page's rows to the next. Main thread only.
//
// A click on Run does what the button offered when its press began, not what the package's
// state would make of it at the release: a press on Pause that is released once the package has
// completed never starts the installer. A press sooner than the desktop's double-click time after
// the button changed its offer does nothing: it is the end of a click meant for the old offer.
// The three buttons act once for a double or triple click. And an installer is not started again
// while it still runs, nor once its package has gone from the list while it was being checked.
// Run on a package that waits for its drive, or on an installer whose drive is away, says that the
// drive is away and names the package folder, as the row's line does. The retry of a package
// refused a folder of its location asks first, saying where it will download: into the download
// location the user has chosen since, or into the same one again (DownloadManager::Retry). Such a
// package keeps its Reveal button while it waits for that retry at a later start, as its words
// may send the user to the folder; and its statistics line keeps what the user can do whole
// whatever the row's width, its names shortened first (StatusLineLabel).

#include "app/downloads/DownloadAggregate.h"
#include "foundation/text/SString.h"
#include "gui/controls/ControlStopwatch.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/popups/ToolTipProvider.h"
#include "gui/core/timer/CAutoTimerCallback.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace VCtrl {
class CtrlButton;
class CtrlLabel;
class CtrlProgressBar;
} // namespace VCtrl

class DownloadPanel : public VCtrl::CtrlPanel, public VCtrl::CAutoTimerCallback, public VCtrl::ICtrlToolTipProvider {
    V_DECLARE_CLASS(DownloadPanel)

public:
    // Seconds between two speed samples: a single file is measured by its transfer, a package by
    // the size of its folder on disk, which is slower to read.
    static constexpr double kSingleFileSampleSeconds = 0.5;
    static constexpr double kPackageSampleSeconds = 5.0;
    static constexpr const char* kCheckingText = "Checking status of files already downloaded...";
    static constexpr const char* kCheckingInstallerText = "Checking the installer...";
    // Every file has arrived, and the package waits for its drive to hold them before it is complete.
    static constexpr const char* kWritingOutText = "Writing to the drive...";
    // The Run button's captions: play, and pause while the package downloads.
    static constexpr const char* kPlayCaption = "\u25B6";
    static constexpr const char* kPauseCaption = "\u275A\u275A";

    explicit DownloadPanel(VFoundation::VClass* cls = nullptr);
    ~DownloadPanel() override;

    void LoadSkin();
    // The package shown (null: none; the row then keeps its first texts and its buttons do
    // nothing).
    void SetAggregate(VFoundation::VObjectRef<DownloadAggregate> package);
    DownloadAggregate* GetAggregate() const { return m_package.Get(); }

    // The status update: texts, bar, buttons and, for a downloaded descriptor, its hand-off.
    void OnTimer() override;

    void GetToolTipText(const VCtrl::CToolTipProviderRequest* request, VFoundation::VString& text,
                        VCtrl::TRect<int>& anchor) override;

    // The Run button's press and its click (the release on it).
    void OnRunPressed();
    void OnRunClicked();
    void OnClearClicked();
    void OnRevealClicked();

    // What the Run button's tooltip says: what it offers.
    VFoundation::SString GetRunTip() const;
    // The path of the error log a package's failed files are reported to.
    static VFoundation::SString ErrorLogPath(const DownloadAggregate& package);

private:
    // What the Run button offers, as the last tick showed it.
    enum class RunOffer {
        kNothing, // no tick has shown the package yet, or its files are being written out
        kPause,   // transferring, checking or queued
        kRun,     // paused (resume) or finished with errors (retry)
        kInstall, // complete
    };

    // What one tick shows.
    struct Display {
        VFoundation::SString name;
        VFoundation::SString statistics;
        // What the statistics line keeps whole where it is too wide for the row (what the user can
        // do about a refusal), and the folder of the names it shortens first.
        VFoundation::SString keptEnding;
        VFoundation::SString shortenedFolder;
        float fraction = 0.0f;
        bool complete = false;
        bool active = false;
        bool reveal = false;
        bool removing = false;
        // Its files are being written out: the Run button offers nothing, and is hidden.
        bool writingOut = false;

        bool operator==(const Display&) const = default;
    };

    // What a row at rest (removed, complete, finished with errors, paused) shows follows from
    // these alone, so while they stay the row is left as it is without working its texts out.
    struct RestInputs {
        int state = 0;
        uint64_t bytes = 0;
        int64_t size = 0;
        unsigned failed = 0;
        float fraction = 0.0f;
        bool checkingInstaller = false;

        bool operator==(const RestInputs&) const = default;
    };

    // None for a row still at work (checking, queued or transferring).
    std::optional<RestInputs> RestInputsOf(DownloadAggregate& package);
    Display ComputeDisplay(DownloadAggregate& package);
    float ComputeFraction(DownloadAggregate& package);
    // The transferring state's line: the bytes as they are now, with the time remaining and the
    // speed of the last sample; a new sample once the interval has passed.
    VFoundation::SString SampleSpeed(DownloadAggregate& package, const VFoundation::VString& sizeText);
    void TakeSpeedSample(DownloadAggregate& package, bool singleFile, double interval);
    // What a speed sample measures: a single file's bytes downloaded, a package folder's size.
    static uint64_t SampledBytes(DownloadAggregate& package, bool singleFile);
    // The speed sample starts afresh: its watch from now, its byte count the bytes now, nothing
    // measured yet. So it does whenever a transfer starts after a tick that showed another state.
    void StartSampleAfresh(DownloadAggregate& package);
    // A downloaded descriptor becomes a package of its own; this one goes, leaving the file.
    void HandOffDownloadedDescriptor(DownloadAggregate& package);
    void Apply(const Display& display);
    void HideForRemoval();

    static RunOffer OfferOf(const Display& display);
    // The Run button's offer changes to what the display shows.
    void ShowRunOffer(const Display& display);
    void RunInstaller(DownloadAggregate& package);
    void OfferRetry(DownloadAggregate& package);
    // How the question of a refused package's retry opens: which of its files it knows have not
    // been written.
    static const char* WhatWasWritten(DownloadAggregate& package);
    static void WriteErrorLog(DownloadAggregate& package);
    static bool IsSingleFile(const DownloadAggregate& package);

    VFoundation::VObjectRef<DownloadAggregate> m_package;
    // What the last tick applied; none before the first tick for the package.
    std::optional<Display> m_shown;
    // What the display of the last tick that worked it out followed from, when at rest.
    std::optional<RestInputs> m_restInputs;
    VFoundation::SString m_restDescription;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_productName;
    VFoundation::VObjectRef<VCtrl::CtrlLabel> m_statistics;
    VFoundation::VObjectRef<VCtrl::CtrlProgressBar> m_progressBar;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_runButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_clearButton;
    VFoundation::VObjectRef<VCtrl::CtrlButton> m_revealButton;
    VFoundation::VObjectRef<VCtrl::CtrlPanel> m_buttonPanel;
    // Time since the last speed sample; tests step its clock (ControlStopwatch).
    VCtrl::ControlStopwatch m_sampleWatch;
    uint64_t m_lastByteCount = 0;
    // What the last sample measured: nothing yet (a row made while its package transfers), or
    // the time remaining and the speed in KB/sec.
    std::optional<std::pair<VFoundation::SString, int>> m_sampled;
    // Whether the last tick for the package showed a transfer. Before the row's first tick, and
    // in any other state (paused, in queue, checking the files there, failed), the sample's byte
    // count falls behind the bytes on disk.
    bool m_sawTransfer = false;
    bool m_seenComplete = false; // a downloaded descriptor is handed off when this turns true
    RunOffer m_runOffer = RunOffer::kNothing;
    // Time since the Run button's offer last changed; tests step its clock.
    VCtrl::ControlStopwatch m_offerWatch;
    // What the press of the click under way found the Run button offering (kNothing for a press
    // that came too soon after a change); none without a press, for a click raised by the program.
    std::optional<RunOffer> m_pressedOffer;
};

#pragma once

#include "app/downloads/FileStructure.h"
#include "app/downloads/ScanListing.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Turns a folder into a download descriptor: lists every file below it, computes each file's
// CRC-32 and writes one descriptor naming the files by their paths relative to the folder, with
// the web location, description, download folder name, three installer paths and total size.
// A descriptor is written whole or not at all: a folder or file that cannot be read, a name the
// application refuses, a link that leads nowhere or to a folder, or a special file below the
// folder writes none, and the job names every such path (GetProblems, and one log line each);
// nor is a descriptor put in place that the application would refuse for its size.
// Runs on the developer console's job server; the console polls the progress and may set the
// cancel flag from its own thread.
class ScanJob : public VFoundation::VJob {
    V_DECLARE_CLASS(ScanJob)

    explicit ScanJob(VFoundation::IVJobDelegate* delegate = nullptr, VFoundation::VClass* cls = nullptr);
    ~ScanJob() override;

    // Set before the job is queued; also clears the cancel flag.
    void SetParameters(const VFoundation::SString& rootFolder, const VFoundation::SString& descriptorPath,
                       const VFoundation::SString& webLocation, const VFoundation::SString& userDescription,
                       const VFoundation::SString& downloadFolderName, const VFoundation::SString& w64Installer,
                       const VFoundation::SString& w32Installer, const VFoundation::SString& macInstaller);

    // Why a scan wrote no descriptor.
    // kProblemPaths: paths below the folder that no descriptor can hold as they stand;
    // kTooLarge: a descriptor beyond the size or number of files the application reads.
    enum class Failure { kNone, kNoFiles, kCancelled, kNotSaved, kProblemPaths, kTooLarge };

    // True only when the descriptor was written. A missing or empty folder, a path it cannot
    // hold, a cancel and a failed save give false and leave an existing descriptor as it was.
    bool DoJob() override;
    // Why DoJob gave false (kNone before and after a successful scan), for the owner that reports
    // the end of the scan.
    Failure GetFailure() const { return m_failure.load(); }
    // With kProblemPaths, every path that kept the descriptor from being written, in the order
    // met. Read once the job has finished.
    const std::vector<ScanListing::Problem>& GetProblems() const { return m_problems; }
    // With kTooLarge, which limit the descriptor would pass ("it lists more than ...").
    const VFoundation::SString& GetLimitRefusal() const { return m_limitRefusal; }
    float GetProgress() override { return m_progress.load(); }

    // An installer path as the descriptor holds it: relative to the root folder when it lies
    // below it, then without one leading "/" and one leading "\", with "/" for every "\". (The
    // files' paths are written as the file system spells them; the console refuses an installer
    // path the download engine would refuse.)
    VFoundation::SString MakeRelative(const VFoundation::SString& path) const;

protected:
    // Between the listing and the reading of the files: a test changes the folder here, as
    // another program could while a scan runs.
    virtual void FilesListed() {}

private:
    // The scan of DoJob, answering why it wrote nothing.
    Failure Scan();
    // Reads every listed file through its CRC, adding each that cannot be read to the problems;
    // false when cancelled.
    bool ReadFiles(const std::vector<ScanListing::File>& files, FileStructureArray& structures, int64_t& total);
    // Writes the descriptor of the files read, aside and then into place.
    Failure Save(FileStructureArray& structures, int64_t total);
    // Names every problem in the log, as the answer of a scan that met some.
    Failure ReportProblems();
    // Keeps and logs which limit of the application's the descriptor would pass.
    Failure RefuseForLimit(const VFoundation::SString& refusal);
    bool IsBelowRoot(const VFoundation::SString& path) const;
    VFoundation::SString RootPrefix() const;
    // The installer path made relative; one outside the scanned folder is kept and logged.
    VFoundation::SString RelativeInstaller(const VFoundation::SString& path, const char* field) const;

    VFoundation::SString m_rootFolder;
    VFoundation::SString m_descriptorPath;
    VFoundation::SString m_webLocation;
    VFoundation::SString m_userDescription;
    VFoundation::SString m_downloadFolderName;
    VFoundation::SString m_w64Installer;
    VFoundation::SString m_w32Installer;
    VFoundation::SString m_macInstaller;
    std::atomic<float> m_progress{0.0f};
    std::atomic<Failure> m_failure{Failure::kNone};
    std::vector<ScanListing::Problem> m_problems;
    VFoundation::SString m_limitRefusal;
};

#pragma once

// Who made the folder holding an installer, which decides what a refusal of Run may ask of it:
// what the rule of Run (InstallerRule) finds, and what its words (InstallerWriters) take.
namespace InstallerRule {

// What others may have put in a folder the download made (a package folder, or a folder below
// one) is downloaded again. Any other (the download location, which a single file's package folder
// is) keeps what others may do there: at most its sticky bit is asked for.
enum class FolderOrigin { kNotOurs, kMadeByTheDownload };

} // namespace InstallerRule

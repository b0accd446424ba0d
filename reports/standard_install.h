// The standard reports in the report folder: copied there from the shipped
// set beside the program when the report manager opens, updated when the
// program brings a newer version, and never written over a file the user
// changed: the newer version then goes beside it under a name of its own.
//
// What was installed is remembered in the report folder's hidden file
// ".standard-reports" (file|version|installed name|content hash, and
// "|deleted" after a report the user deleted in the manager), written
// whole into a temporary file and renamed, as every copied report is, so a
// kill at any moment leaves either the old or the new file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kest::designer {
struct ReportTree;
}

namespace kest::reports {

struct ManifestEntry {
  std::string file;
  std::string kind;  // REPORTTYPE
  std::string version;  // the release of its layout; any change is an update
  long titleNumber = 0;
  std::string title;
};

// The manifest's entries; lines that do not parse are skipped.
std::vector<ManifestEntry> ParseManifest(const std::string& text);

// Deleted: the user deleted it in the report manager; it stays deleted
// until the program brings a newer version of it.
enum class StandardState { Installed, Missing, Damaged, Deleted };

struct StandardStatus {
  ManifestEntry entry;
  std::string name;  // the file of the report folder that stands for it
  StandardState state = StandardState::Missing;
};

inline constexpr const char* kInstallStateName = ".standard-reports";

// Installs the shipped set of `shipped` into `folder` (directories without
// a closing slash); the state of every standard report afterwards. A
// missing or unreadable manifest gives no report.
std::vector<StandardStatus> InstallStandardReports(const std::string& shipped, const std::string& folder);

// The standard reports of the manager's own folder: the shipped set beside
// the program installed into the tree's folder.
std::vector<StandardStatus> InstallStandardReportsFor(const designer::ReportTree& tree);

// After the user deleted a file in the report manager: each standard
// report of `standard` that was installed and whose file is gone now is
// recorded as deleted in the folder's install record, so the next opening
// does not copy it back, and its state becomes Deleted. False when the
// record could not be written.
bool RecordDeletedStandardReports(const std::string& folder, std::vector<StandardStatus>& standard);

// After a fill of the tree: a standard report's line shows its title in
// the interface language (while it still holds the shipped title), and a
// standard report that is missing or cannot be read has a line that says
// so, under its kind, so it is not silently gone. Sorts and redisplays.
void AmendStandardLines(designer::ReportTree& tree, const std::vector<StandardStatus>& standard);

// Whether the file is a report file whose Properties can be read; kind and
// title when it is.
bool ReadableReport(const std::string& path, std::string* kind = nullptr, std::string* title = nullptr);

// The 64-bit FNV-1a hash of a file's bytes; 0 when it cannot be read.
std::uint64_t ContentHash(const std::string& path);

// Writes the bytes into a temporary file of the target's folder (named
// prefix and six random characters), flushed to the disk, with the mode
// given (-1: mkstemp's 0600), and renames it over the target: the target
// is the old file or the new one, never a part, and no temporary file
// stays. False with errno set when any step failed.
bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string_view prefix, int mode);

}  // namespace kest::reports

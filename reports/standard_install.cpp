/*
 * Puts the shipped reports into a report folder while keeping the user's own changes, and tells
 * the report tree how each one stands. InstallStandardReports reads the manifest and the folder's
 * state file, decides each entry by version, content hash and deletion mark, and writes the state
 * back when it changed. The statuses it returns feed the other two steps:
 * RecordDeletedStandardReports marks listed reports that have since gone from the folder, and
 * AmendStandardLines corrects titles and adds lines for missing or damaged reports.
 */
#include "reports/standard_install.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "core/lang_text.h"
#include "core/paths.h"
#include "designer/base/startup.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_tree.h"
#include "platform/files/files.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"
#include "reports/standard_reports.h"

namespace kest::reports {

namespace fs = std::filesystem;

// Writes a temporary file beside the target and renames it over the target, so a reader finds the
// old contents or the new, never a part. It has to be the same folder because a rename can't cross
// file systems. On failure the target stays as it was, the temporary file is removed and errno
// tells why.
bool WriteFileWhole(const std::string& target, const std::string& bytes, std::string_view prefix, int mode) {
  fs::path dir = fs::path(target).parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / (std::string(prefix) + "XXXXXX")).string();
  // mkstemp puts the real name into tmpl in place of the six X's; the rename and the unlink below
  // rely on that.
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // A write may take fewer bytes than asked: if 4096 of 10000 go out, the next pass offers the
    // remaining 5904.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the target's name doesn't come to stand for data not yet on
  // the disk. The call is placed before "&& ok" so that it runs after a failed write too; close
  // below is ordered the same way to release the descriptor.
  ok = ::fsync(fd) == 0 && ok;
  // A negative mode leaves the owner-only permissions mkstemp gives.
  if (mode >= 0) ::fchmod(fd, static_cast<mode_t>(mode));
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmpl.c_str(), target.c_str()) == 0;
  if (!ok) {
    // unlink may set errno itself, so the first cause is kept for the caller.
    const int kept = errno;
    ::unlink(tmpl.c_str());
    errno = kept;
  }
  return ok;
}

namespace {

// Empty parts inside a line are kept, but one at the end is not: "a||b" gives three parts, "a|b|"
// gives two. The field counts checked by the callers depend on this.
std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// ok tells whether the file could be opened, so an empty file gives an empty text and true.
std::string ReadText(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A file of the report folder itself: nothing that is hidden, walks out of
// it or names a folder.
bool BareName(const std::string& name) {
  // The test of the first character refuses "." and ".." along with hidden names; the empty name
  // is refused before it.
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// What the state file remembers of one shipped report, under its manifest name: the version last
// put in place, the name it got in the folder, and the hash of the contents as installed.
struct Installed {
  std::string version;
  std::string name;
  std::uint64_t hash = 0;
  bool deleted = false;  // by the user, at this version
};

// A line reads file|version|name|hash, with "deleted" as an optional fifth part. Lines of another
// shape are skipped, a later line for the same file replaces an earlier one, and a state file that
// can't be opened gives an empty map.
std::map<std::string, Installed> ReadState(const std::string& path) {
  std::map<std::string, Installed> state;
  bool ok = false;
  const std::string text = ReadText(path, ok);
  if (!ok) return state;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> p = Split(line, '|');
    if (p.size() < 4 || p.size() > 5 || !BareName(p[0]) || !BareName(p[2])) continue;
    if (p.size() == 5 && p[4] != "deleted") continue;
    Installed i;
    i.version = p[1];
    i.name = p[2];
    i.hash = std::strtoull(p[3].c_str(), nullptr, 16);
    i.deleted = p.size() == 5;
    state[p[0]] = i;
  }
  return state;
}

bool WriteWhole(const std::string& target, const std::string& bytes) {
  return WriteFileWhole(target, bytes, ".kest-install-", -1);
}

bool WriteState(const std::string& path, const std::map<std::string, Installed>& state) {
  std::string text;
  for (const auto& [file, i] : state) {
    // Sixteen hexadecimal digits and the closing zero; ReadState reads them back in base 16.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(i.hash));
    text += file + "|" + i.version + "|" + i.name + "|" + hash + (i.deleted ? "|deleted" : "") + "\n";
  }
  return WriteWhole(path, text);
}

bool CopyWhole(const std::string& from, const std::string& to) {
  bool ok = false;
  const std::string bytes = ReadText(from, ok);
  return ok && WriteWhole(to, bytes);
}

// "std-equipment-2.rpt", "-3" ...: the first name not taken in the folder.
std::string FreeName(const std::string& folder, const std::string& file) {
  // The plain name isn't tried here. With std-a-2.rpt already in the folder, std-a.rpt gives
  // std-a-3.rpt.
  const fs::path p(file);
  const std::string stem = p.stem().string(), ext = p.extension().string();
  for (int n = 2;; ++n) {
    const std::string name = stem + "-" + std::to_string(n) + ext;
    std::error_code ec;
    if (!fs::exists(folder + "/" + name, ec)) return name;
  }
}

StandardState StateOf(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return StandardState::Missing;
  return ReadableReport(path) ? StandardState::Installed : StandardState::Damaged;
}

}  // namespace

// Entries keep the manifest's order. Five parts are required, so a line with an empty last part
// counts four and is skipped.
std::vector<ManifestEntry> ParseManifest(const std::string& text) {
  std::vector<ManifestEntry> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> p = Split(line, '|');
    if (p.size() != 5) continue;
    ManifestEntry e{p[0], p[1], p[2], std::atol(p[3].c_str()), p[4]};
    // a bare file name of the report folder, nothing that walks out of it
    if (!BareName(e.file) || e.version.empty()) continue;
    out.push_back(std::move(e));
  }
  return out;
}

// The 64-bit FNV-1a hash, used to tell whether contents changed. It returns 0 for a file that
// can't be opened; an empty file gives the starting value instead.
std::uint64_t ContentHash(const std::string& path) {
  bool ok = false;
  const std::string bytes = ReadText(path, ok);
  if (!ok) return 0;
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool ReadableReport(const std::string& path, std::string* kind, std::string* title) {
  // The table's name is shared state, so it is put back after the close, whether or not the report
  // could be read.
  const std::string kept = designer::PropertiesTableName;
  designer::PropertiesTableName = designer::ReportTableName(path, "Properties");
  files::Open(designer::PRO, designer::kReportReadMode);
  bool ok = files::ErrorCode() == 0;
  if (ok) {
    // Set and Next read the first record; a table without one counts as unreadable. The kind and
    // the title are filled only on success.
    files::Set(designer::PRO);
    files::Next(designer::PRO);
    ok = files::ErrorCode() == 0;
    if (ok && kind != nullptr) *kind = std::string(text::TrimRight(files::GetString(designer::PRO, "PRO::REPORTTYPE")));
    if (ok && title != nullptr) *title = std::string(text::TrimRight(files::GetString(designer::PRO, "PRO::REPORTNAME")));
  }
  files::Close(designer::PRO);
  designer::PropertiesTableName = kept;
  return ok;
}

// Gives one status for each manifest entry. Without a manifest the result is empty and the folder
// isn't created.
std::vector<StandardStatus> InstallStandardReports(const std::string& shipped, const std::string& folder) {
  std::vector<StandardStatus> out;
  bool ok = false;
  const std::string manifest = ReadText(shipped + "/" + std::string(kManifestName), ok);
  if (!ok) return out;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string statePath = folder + "/" + kInstallStateName;
  std::map<std::string, Installed> state = ReadState(statePath);
  bool changed = false;
  for (const ManifestEntry& e : ParseManifest(manifest)) {
    StandardStatus s{e, e.file, StandardState::Missing};
    const std::string source = shipped + "/" + e.file;
    const auto known = state.find(e.file);
    // An earlier install may have used another name, such as "-2", and that is the file to look at
    // now.
    if (known != state.end()) s.name = known->second.name;
    if (!ReadableReport(source)) {
      // nothing good to install: what the folder holds is all there is
      s.state = StateOf(folder + "/" + s.name);
      // Nothing in the folder, but a shipped file that can't be read: damaged rather than missing.
      if (s.state == StandardState::Missing && fs::exists(source, ec)) s.state = StandardState::Damaged;
      out.push_back(std::move(s));
      continue;
    }
    const std::uint64_t shippedHash = ContentHash(source);
    std::string target = folder + "/" + s.name;
    bool copy = false;
    if (known != state.end() && known->second.deleted) {
      // Deleted at version 3, a report stays away while the manifest says 3 and comes back when it
      // says 4.
      if (known->second.version == e.version) {
        s.state = StandardState::Deleted;  // as the user left it
        out.push_back(std::move(s));
        continue;
      }
      // a newer version: offered again, under its own name unless the
      // folder has a file of that name by now
      s.name = fs::exists(folder + "/" + e.file, ec) ? FreeName(folder, e.file) : e.file;
      target = folder + "/" + s.name;
      copy = true;
    } else if (!fs::exists(target, ec)) {
      copy = true;  // new, or gone from the folder: the shipped copy again
    } else if (known != state.end() && known->second.version == e.version) {
      // this version is in place; whatever the user made of it stays
    } else if (ContentHash(target) == shippedHash) {
      // already this version (the last install ended before its record)
    } else if (known != state.end() && ContentHash(target) == known->second.hash) {
      copy = true;  // an older version the user left as it was
    } else {
      // the user's own change, or a file of the same name: kept
      s.name = FreeName(folder, e.file);
      target = folder + "/" + s.name;
      copy = true;
    }
    // After a failed copy the record is left alone, so the next install decides afresh; the status
    // tells what the folder holds.
    if (copy && !CopyWhole(source, target)) {
      s.state = StateOf(target);
      out.push_back(std::move(s));
      continue;
    }
    // A version already in place keeps its recorded hash even if the user edited the file. At the
    // next version the edited file then differs from the record and is kept, and the new one goes
    // under a free name.
    const bool inPlace = !copy && known != state.end() && known->second.version == e.version;
    // The deletion mark isn't given and so is false, which lifts an earlier one.
    const Installed now{e.version, s.name, inPlace ? known->second.hash : shippedHash};
    if (known == state.end() || known->second.version != now.version || known->second.name != now.name ||
        known->second.hash != now.hash || known->second.deleted) {
      state[e.file] = now;
      changed = true;
    }
    s.state = StateOf(target);
    out.push_back(std::move(s));
  }
  if (changed) WriteState(statePath, state);
  return out;
}

bool RecordDeletedStandardReports(const std::string& folder, std::vector<StandardStatus>& standard) {
  const std::string statePath = folder + "/" + kInstallStateName;
  std::map<std::string, Installed> state = ReadState(statePath);
  bool changed = false;
  for (StandardStatus& s : standard) {
    std::error_code ec;
    // Only reports the install found in the folder can have been deleted since; a missing one is
    // not taken for the user's choice.
    const bool listed = s.state == StandardState::Installed || s.state == StandardState::Damaged;
    if (!listed || fs::exists(folder + "/" + s.name, ec)) continue;
    Installed& i = state[s.entry.file];
    // An empty name means the lookup has just made the record. An existing record keeps its
    // version, which the next install compares with the manifest.
    if (i.name.empty()) i = Installed{s.entry.version, s.name, 0};
    i.deleted = true;
    s.state = StandardState::Deleted;
    changed = true;
  }
  // With nothing to record nothing is written, and that counts as success.
  return !changed || WriteState(statePath, state);
}

std::vector<StandardStatus> InstallStandardReportsFor(const designer::ReportTree& tree) {
  return InstallStandardReports(core::ProgramPath(kStandardFolder), designer::ReportTreeFolder(tree));
}

// Works on a tree already filled: it changes the lines there and adds to them. A tree without a
// queue is left alone.
void AmendStandardLines(designer::ReportTree& tree, const std::vector<StandardStatus>& standard) {
  if (tree.REPORTTREEQUEUE == nullptr) return;
  std::vector<designer::ReportTreeLine>& lines = *tree.REPORTTREEQUEUE;
  bool added = false;
  for (const StandardStatus& s : standard) {
    const std::string title = std::string(text::TrimRight(core::LangText(s.entry.titleNumber)));
    auto line = std::find_if(lines.begin(), lines.end(), [&s](const designer::ReportTreeLine& l) {
      return l.ICON == 3 && text::TrimRight(l.FILENAME) == s.name;
    });
    if (line != lines.end()) {
      // Only a line still showing the manifest's title gets the title in the current language; a
      // title the user changed stays.
      if (text::TrimRight(line->DISPLAY) == s.entry.title) line->DISPLAY = text::Clip(title, 64);
      continue;
    }
    // listed at the next fill, or deleted by the user
    if (s.state == StandardState::Installed || s.state == StandardState::Deleted) continue;
    long sort = 0;
    if (tree.REPORTTYPES != nullptr) {
      for (std::size_t t = 0; t < tree.REPORTTYPES->size(); ++t) {
        // The kind's place in the list gives the sort value: 11 for the first kind, 31 for the
        // third. A kind not in the list leaves 0, and no line is added.
        if (text::Equal((*tree.REPORTTYPES)[t].REPORTTYPE, s.entry.kind)) sort = 10 * static_cast<long>(t + 1) + 1;
      }
    }
    if (sort == 0) continue;
    designer::ReportTreeLine l;
    l.FILENAME = s.name;
    std::error_code ec;
    if (fs::exists(designer::ReportTreeFolder(tree) + "/" + s.name, ec)) l.SHORTNAME = s.name;  // may be deleted
    // Only missing and damaged reports reach this point, each with its own text after the title;
    // the two together are clipped to 64.
    l.DISPLAY = text::Clip(title + core::LangText(s.state == StandardState::Damaged ? 9111 : 9110), 64);
    l.ICON = 3;
    l.LEVEL = 2;
    l.REPORTTYPE = s.entry.kind;
    l.SORTFIELD = sort;
    lines.push_back(std::move(l));
    added = true;
  }
  // Sorted once after the loop, as the new lines were put at the end. The display is refreshed
  // even when only titles changed.
  if (added) designer::ReportTreeSort(tree);
  if (tree.WINDOW != nullptr) tree.WINDOW->Display(static_cast<int>(tree.TREECONTROL));
}

}  // namespace kest::reports

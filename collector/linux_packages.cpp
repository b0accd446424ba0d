/*
 * Gathers the installed programs of dpkg, RPM, Flatpak and Snap into one list. ReadPrograms reads
 * dpkg's status file itself and runs the other three tools through RunTool, handing each output to
 * its parser. An absent tool adds nothing and a failing one leaves a note, and in both cases the
 * remaining systems are still read. Ids from RPM, Flatpak and Snap carry a prefix, so a program
 * installed through two systems keeps two entries.
 */
#include "collector/linux_packages.h"

#include <unistd.h>

#include <map>
#include <sstream>

#include "collector/linux_devices.h"
#include "collector/run_command.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace fs = std::filesystem;
namespace {

// Bounds what one tool may print. Beyond it the tool's whole list is dropped, not cut short.
constexpr std::size_t kToolOutputLimit = 64 * 1024 * 1024;

// Empty fields are kept, because callers address columns by position: "a", tab, tab, "c" gives
// "a", "" and "c". The result has at least one field, even for an empty line.
std::vector<std::string> Fields(std::string_view line, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = line.find(sep, pos);
    out.emplace_back(text::Trim(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return out;
}

// Blank lines are dropped, but the others are not trimmed: a leading tab has to survive so that an
// empty first column stays the first column.
std::vector<std::string> Lines(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!text::Trim(line).empty()) out.push_back(line);
  }
  return out;
}

// The tool's path below the root, in the usual places only: the collector
// runs as root and must not take a tool from whatever PATH it was given.
std::string FindTool(SysReader& r, const char* tool) {
  for (const char* dir : {"usr/bin", "bin", "usr/sbin", "sbin", "usr/local/bin"}) {
    const fs::path p = r.Path(dir) / tool;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as "not here" instead of
    // throwing. The first directory with an executable file wins.
    if (fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

// The tool's output, or nothing when it is absent or failed (the failure noted).
std::optional<std::string> RunTool(SysReader& r, const char* tool, const std::vector<std::string>& args,
                                   const ProgramOptions& options) {
  const std::string path = FindTool(r, tool);
  // Most machines lack some of these tools, so an absent one is no problem and gets no note.
  if (path.empty()) return std::nullopt;
  const CommandResult res = RunCommand(path, args, options.command_timeout, kToolOutputLimit);
  using O = CommandResult::Outcome;
  switch (res.outcome) {
    case O::kDone:
      // Output counts only with exit status 0. A tool that failed halfway may have printed part of
      // its list, which would look like programs having been removed.
      if (res.status == 0) return res.output;
      r.Note(path + ": завершился с кодом " + std::to_string(res.status) + ", его программы пропущены");
      return std::nullopt;
    case O::kTimedOut:
      r.Note(path + ": не ответил за " + std::to_string(options.command_timeout.count()) +
             " мс, остановлен, его программы пропущены");
      return std::nullopt;
    case O::kTooMuch:
      r.Note(path + ": вывод больше " + std::to_string(kToolOutputLimit) + " байт, его программы пропущены");
      return std::nullopt;
    case O::kNotRun:
      r.Note(path + ": не запущен, его программы пропущены");
      return std::nullopt;
    case O::kFailed:
      r.Note(path + ": завершился аварийно, его программы пропущены");
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The section is tried first, then the ending of the name. A name that merely starts with "lib" is
// not enough, so "libreoffice" stays a program.
bool IsLibraryPackage(std::string_view name, std::string_view section) {
  const std::size_t slash = section.rfind('/');  // "contrib/libs"
  if (slash != std::string_view::npos) section.remove_prefix(slash + 1);
  for (std::string_view s : {"libs", "oldlibs", "libdevel", "debug"}) {
    if (section == s) return true;
  }
  std::string_view base = name;
  // The architecture has to go before the endings are compared: "zlib1g-dev:i386" ends in "-dev"
  // only without its ":i386".
  if (const std::size_t colon = base.find(':'); colon != std::string_view::npos) base = base.substr(0, colon);
  for (std::string_view suffix : {"-dev", "-devel", "-common", "-data", "-doc", "-dbg", "-dbgsym", "-debuginfo",
                                  "-debugsource", "-libs", "-l10n"}) {
    if (base.ends_with(suffix)) return true;
  }
  return false;
}

std::vector<ProgramEntry> ParseRpmList(std::string_view output) {
  std::vector<ProgramEntry> out;
  for (const std::string& line : Lines(output)) {
    const std::vector<std::string> f = Fields(line, '\t');
    // A line needs a name and a version column; anything shorter is not in the query format.
    if (f.size() < 2 || f[0].empty() || f[0] == "gpg-pubkey") continue;  // a signing key, no program
    ProgramEntry e;
    e.name = f[0];
    e.version = f[1];
    // The architecture joins the id, so the i686 and x86_64 builds of one package stay apart:
    // "bash" with "x86_64" gives "rpm:bash.x86_64". RPM prints "(none)" for a tag that is not set,
    // and the id then ends with the name.
    e.id = "rpm:" + f[0] + (f.size() > 2 && !f[2].empty() && f[2] != "(none)" ? "." + f[2] : "");
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<ProgramEntry> ParseFlatpakList(std::string_view output) {
  std::vector<ProgramEntry> out;
  for (const std::string& line : Lines(output)) {
    const std::vector<std::string> f = Fields(line, '\t');
    if (f.empty() || f[0].empty() || f[0] == "Application ID" || f[0] == "Application") continue;  // a heading
    ProgramEntry e;
    e.id = "flatpak:" + f[0];
    // The application id stands in for a missing name. A missing version is accepted as blank, so
    // a line with nothing but an id still gives an entry.
    e.name = f.size() > 1 && !f[1].empty() ? f[1] : f[0];
    e.version = f.size() > 2 ? f[2] : "";
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<ProgramEntry> ParseSnapList(std::string_view output, bool user_only) {
  std::vector<ProgramEntry> out;
  bool header = true;
  for (const std::string& line : Lines(output)) {
    // snap aligns its columns with runs of spaces, so the line is split at white space and not by
    // Fields.
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (header) {
      // Just the first line can be the heading; a later line starting with "Name" is taken as a
      // snap.
      header = false;
      if (!f.empty() && f[0] == "Name") continue;
    }
    if (f.size() < 2) continue;
    // The notes are the sixth column. A line too short to have them is kept, as nothing marks it
    // as a system snap.
    if (user_only && f.size() >= 6) {
      const std::string& notes = f[5];
      bool system = false;
      for (const char* kind : {"base", "core", "snapd", "gadget", "kernel"}) {
        // The notes are a comma-separated list compared word by word: "base,disabled" matches
        // "base", while a word such as "core22" does not match "core".
        for (const std::string& n : Fields(notes, ',')) system = system || n == kind;
      }
      if (system) continue;
    }
    out.push_back({"snap:" + f[0], f[0], f[1]});
  }
  return out;
}

std::vector<ProgramEntry> ReadPrograms(SysReader& r, const ProgramOptions& options) {
  std::vector<ProgramEntry> out;
  if (const std::optional<std::string> status = r.Text(r.Path("var/lib/dpkg/status"), kListFileLimit)) {
    const std::vector<Package> packages = ParseDpkgStatus(*status);
    std::map<std::string, int> seen;
    // The names are counted before the first entry is made, since whether an id needs its
    // architecture depends on the whole list. Alone, "libc6" keeps its plain name; with amd64 and
    // i386 both installed the ids are "libc6:amd64" and "libc6:i386". Counting ahead of the filter
    // keeps an id the same whether or not libraries are left out.
    for (const Package& p : packages) ++seen[p.name];
    for (const Package& p : packages) {
      if (options.user_programs_only && IsLibraryPackage(p.name, p.section)) continue;
      // A package installed for several architectures is one entry each.
      out.push_back({seen[p.name] > 1 ? p.name + ":" + p.architecture : p.name, p.name, p.version});
    }
  }
  // The backslashes are doubled so that rpm receives \t and \n as written and expands them itself.
  if (const auto rpm = RunTool(r, "rpm", {"-qa", "--qf", "%{NAME}\\t%{VERSION}-%{RELEASE}\\t%{ARCH}\\n"}, options)) {
    for (ProgramEntry& e : ParseRpmList(*rpm)) {
      // The query asks for no section, so the ending of the name alone decides here.
      if (options.user_programs_only && IsLibraryPackage(e.name, "")) continue;
      out.push_back(std::move(e));
    }
  }
  // --app makes flatpak leave out the runtimes, so its list needs no filter afterwards.
  const std::vector<std::string> flatpak_args =
      options.user_programs_only ? std::vector<std::string>{"list", "--app", "--columns=application,name,version"}
                                 : std::vector<std::string>{"list", "--columns=application,name,version"};
  if (const auto flatpak = RunTool(r, "flatpak", flatpak_args, options)) {
    for (ProgramEntry& e : ParseFlatpakList(*flatpak)) out.push_back(std::move(e));
  }
  if (const auto snap = RunTool(r, "snap", {"list"}, options)) {
    for (ProgramEntry& e : ParseSnapList(*snap, options.user_programs_only)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kest::collector

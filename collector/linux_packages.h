// The programs of every package system of a Linux machine: dpkg (its status
// file), RPM, Flatpak and Snap (their own tools, each with a time limit).
// A program is named without its version, so its name stays the same from
// one update to the next; the version travels beside it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "collector/sys_reader.h"

namespace kest::collector {

struct ProgramEntry {
  std::string id;       // unique within the machine: "bash", "libc6:i386", "rpm:bash", "snap:core22"
  std::string name;     // the program's name: "bash", "Firefox"
  std::string version;  // "5.2.15-2+b2"; blank when unknown
};

struct ProgramOptions {
  bool user_programs_only = false;  // leave out libraries and other non-user packages
  std::chrono::milliseconds command_timeout{10000};
};

// Libraries, headers, shared data and the like: the Debian sections libs,
// oldlibs, libdevel and debug, and names ending in -dev, -devel, -common,
// -data, -doc, -dbg, -dbgsym, -debuginfo, -debugsource, -libs or -l10n.
bool IsLibraryPackage(std::string_view name, std::string_view section);

// `rpm -qa` with the query format "NAME\tVERSION-RELEASE\tARCH\n".
std::vector<ProgramEntry> ParseRpmList(std::string_view output);
// `flatpak list --columns=application,name,version`: tab-separated.
std::vector<ProgramEntry> ParseFlatpakList(std::string_view output);
// `snap list`: a header, then name, version, revision, tracking, publisher,
// notes; with user_only the base, core, snapd, gadget and kernel snaps are
// left out.
std::vector<ProgramEntry> ParseSnapList(std::string_view output, bool user_only);

// Every package system present below the reader's root; the absent ones
// add nothing, a failing or slow one adds a problem.
std::vector<ProgramEntry> ReadPrograms(SysReader& reader, const ProgramOptions& options);

}  // namespace kest::collector

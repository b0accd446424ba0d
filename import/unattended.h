// The unattended import behind kest-import: every finished run of one set
// of hand-over files that is not imported yet becomes a computer, or
// brings the computer of its name up to date, each run in a transaction of
// its own. A run that cannot be imported is reported and the others go on.
#pragma once

#include <cstdio>
#include <string>

namespace kest::import {

struct UnattendedOptions {
  // The hand-over files (a name may address a table: "h.tps\!MAIN").
  std::string runFile, softwareFile, deviceFile;
  // Where new computers go: TR:ID or TR:NAME, TYP:ID or TYP:NAME.
  std::string department, type;
  // A name the mapping does not know: the run waits for the wizards
  // (Queue), or the name is entered as the wizards do without questions.
  enum class Unknown { Queue, AddNew } unknown = Unknown::Queue;
  double timeoutSeconds = 10;  // for a data file another station holds
  bool progressBar = false;    // a bar on a terminal, else a line per run
};

struct UnattendedSummary {
  long found = 0, imported = 0, updated = 0, queued = 0, skipped = 0, failed = 0;
  long alreadyImported = 0;  // among the skipped
};

inline constexpr int kImportDone = 0;     // every run to do was imported
inline constexpr int kImportPartly = 1;   // a run failed or was queued
inline constexpr int kImportNothing = 2;  // nothing could be started: setup, data or hand-over files

// Runs the import on the calling logical thread, reporting on out.
// Returns one of the statuses above.
int ImportAllRuns(const UnattendedOptions& options, std::FILE* out, UnattendedSummary* summary = nullptr);

}  // namespace kest::import

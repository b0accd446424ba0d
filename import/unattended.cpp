/*
 * Imports the collected runs of the hand-over files without a user and reports each outcome as
 * text and counts. ImportAllRuns opens the data files and then the hand-over files, finds the
 * department and type for new computers, and reads the run list into memory before it records
 * anything. Each run then passes a series of checks, the first of which to apply skips, queues or
 * fails it; one that passes them is recorded in a transaction of its own, so a failure leaves the
 * runs before it in place. Unknown names either hold a run back or are entered within that same
 * transaction. The file holders close what they opened when the function returns, on whichever
 * path.
 */
#include "import/unattended.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/registry_paths.h"
#include "import/mapping_writes.h"
#include "import/record_computer.h"
#include "import/wizard_common.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

using collector::W;
using collector::WH;
using collector::WS;

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// The data files the import reads and writes, opened for the whole batch.
int CloseJournals() {
  // Gives the call the int (*)() form that the table of closers below asks for.
  core::CloseJournals();
  return 0;
}

// Opens the files in the order of its table and remembers a closer for each one that succeeded. If
// the fourth open fails, the destructor closes exactly the first three, last one first.
class DataFiles {
 public:
  // Returns nothing on success, otherwise the reason followed by the name of the file that stopped
  // it.
  std::optional<std::string> open() {
    struct Entry {
      int (*open)();
      int (*close)();
      const files::Declaration* file;
    };
    const Entry entries[] = {{core::FileOpen_HWIZ, core::FileClose_HWIZ, &core::HWIZ},
                             {core::FileOpen_HRD, core::FileClose_HRD, &core::HRD},
                             {core::FileOpen_SFT, core::FileClose_SFT, &core::SFT},
                             {core::FileOpen_SSFT, core::FileClose_SSFT, &core::SSFT},
                             {core::FileOpen_TR, core::FileClose_TR, &core::TR},
                             {core::FileOpen_TYP, core::FileClose_TYP, &core::TYP},
                             {core::FileOpen_VND, core::FileClose_VND, &core::VND},
                             {core::FileOpen_TTYP, core::FileClose_TTYP, &core::TTYP},
                             {OpenImportedRuns, CloseImportedRuns, &IMPR},
                             {core::OpenJournals, CloseJournals, &core::BHR}};
    for (const Entry& e : entries) {
      if (e.open() != 0) {
        // A warning the open showed has told why, and taken the error.
        const std::string why = files::ErrorTextWithDetail();
        return (why.empty() ? std::string("(the line above says why)") : why) + " " + files::Name(*e.file);
      }
      // Noted only after the open succeeded, so that a file which failed to open is not closed
      // later.
      closers_.push_back(e.close);
    }
    return std::nullopt;
  }
  ~DataFiles() {
    for (auto it = closers_.rbegin(); it != closers_.rend(); ++it) (*it)();
  }

 private:
  std::vector<int (*)()> closers_;
};

class HandOverFiles {
 public:
  std::optional<std::string> open(const UnattendedOptions& o) {
    // The names are global settings that the declarations are opened by, so they have to be set
    // before the loop. They are not put back when this object ends.
    collector::DataFileName_W = o.runFile;
    collector::DataFileName_WS = o.softwareFile;
    collector::DataFileName_WH = o.deviceFile;
    for (const files::Declaration* d : {&W, &WS, &WH}) {
      if (OpenHandOver(*d) != 0) {
        // The driver's detail says which password or page refused it.
        return files::ErrorTextWithDetail() + " " + files::Name(*d);
      }
      // Only files that did open are listed, so the destructor stays correct after a failure
      // halfway.
      opened_.push_back(d);
    }
    return std::nullopt;
  }
  ~HandOverFiles() {
    for (const files::Declaration* d : opened_) CloseHandOver(*d);
  }

 private:
  std::vector<const files::Declaration*> opened_;
};

// A department or type named by its identifier or, failing that, its name.
std::string FindByIdOrName(const files::Declaration& file, const char* idField, const char* idKey,
                           const char* nameField, const char* nameKey, const std::string& wanted) {
  // A blank request gives the same empty result as a failed search. The caller has to look at the
  // requested text itself to tell the two apart.
  if (text::Trim(wanted).empty()) return {};
  files::Clear(file);
  files::SetString(file, idField, wanted);
  files::Get(file, idKey);
  if (files::ErrorCode() == 0) return Trimmed(files::GetString(file, idField));
  files::Clear(file);
  files::SetString(file, nameField, wanted);
  // This places the reading at the name or, failing that, at the next one in order, so the record
  // read may be a different one. Asked for "Sales" with only "Sales North" on file, it reads that
  // record, and the comparison below turns it down.
  files::SetFrom(file, nameKey);
  files::Next(file);
  if (files::ErrorCode() == 0 && text::KeyEqual(files::GetString(file, nameField), wanted))
    return Trimmed(files::GetString(file, idField));
  return {};
}

// The unknown names entered as the list wizards do without questions,
// inside the run's transaction over the directories, the mapping and the
// files the run is recorded in (RecordComputerIn commits them with it, or
// rolls them back with a run that fails); on a failure it is rolled back.
std::optional<std::string> AddUnknownNames(const RunContent& content) {
  // The catalogue's numbers in one block for the run: a name twice in it
  // under another letter case may leave a number unused, a gap as a
  // roll-back leaves; past the block, numbers are drawn one by one.
  long entries = 0;
  {
    std::set<std::string> seen;
    // Counts each name once regardless of case and only if it has no mapping yet: "Editor" and
    // "EDITOR" together ask for one number.
    for (const std::string& name : content.unknownPrograms)
      if (seen.insert(text::Upper(Trimmed(text::Clip(name, 200)))).second && !MappingExists(name)) ++entries;
  }
  long next = entries > 0 ? core::NextCounters("SSOFT", entries) : 0;
  for (const std::string& name : content.unknownPrograms) {
    if (MappingExists(name)) continue;  // twice in the run, or another station was first
    long id = 0;
    // A 0 tells AddCatalogueEntry that no number was set aside. With a block of two starting at
    // 50, the first two names get 50 and 51 and a third gets 0; entries counts what is left of the
    // block.
    const long drawn = entries > 0 ? next++ : 0;
    if (entries > 0) --entries;
    std::optional<std::string> failure = AddCatalogueEntry(name, id, drawn);
    // Has to follow the catalogue entry, which fills in id. The mapping keeps the name as
    // collected, since later runs are looked up by it.
    if (!failure) failure = AddMapping(MappingRow{.name = name, .softId = id});
    if (failure) {
      // The transaction is ended here on a failure, so the caller only reports it. After success
      // it is still open, and the caller has to finish it.
      files::Rollback();
      return failure;
    }
  }
  for (const UnknownDevice& d : content.unknownDevices) {
    // Asked again for each device, so a description that occurs twice in the run finds the mapping
    // made by its first occurrence.
    if (MappingExists(d.desc)) continue;
    if (std::optional<std::string> failure = ImportDevice(d.desc, d.manufacturer, d.deviceClass)) {
      files::Rollback();
      return failure;
    }
  }
  return std::nullopt;
}

// Writes the messages, the progress bar and the totals to one stream. Without a stream each method
// returns at once, so the import itself need not care whether anyone is listening.
class Reporter {
 public:
  Reporter(std::FILE* out, bool bar) : out_(out), bar_(bar), start_(std::chrono::steady_clock::now()) {}

  void line(const CollectedRun& run, const std::string& what) {
    if (!out_) return;
    // Goes back to the start of the line and clears it, so the message takes the place of the bar
    // instead of running into it. The next call of progress draws the bar anew below.
    if (bar_) std::fputs("\r\x1b[K", out_);
    std::fprintf(out_, "%s (run %ld): %s%s\n", run.computer.empty() ? "?" : run.computer.c_str(), run.id, what.c_str(),
                 NameNote(run).c_str());
    std::fflush(out_);
  }
  // Redraws the bar on its own line, without a line feed. done must not exceed found, or the count
  // of dots turns negative and its conversion to an unsigned size gives a huge length.
  void progress(long done, long found) {
    if (!out_ || !bar_) return;
    constexpr long kWidth = 30;
    // With nothing found the bar is shown full, which also avoids a division by zero. Otherwise
    // the share is rounded down: 5 of 12 runs fill 12 of the 30 places.
    const long filled = found == 0 ? kWidth : done * kWidth / found;
    const long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count());
    // The minutes are not carried into hours, so 3700 seconds read 61:40.
    std::fprintf(out_, "\r[%s%s] %ld/%ld %02ld:%02ld", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), done, found, seconds / 60,
                 seconds % 60);
    std::fflush(out_);
  }
  void summary(const UnattendedSummary& s) {
    if (!out_) return;
    // Ends the line the bar stands on, so the totals begin on a new one.
    if (bar_) std::fputs("\n", out_);
    std::fprintf(out_,
                 "kest-import: %ld runs found: %ld imported, %ld updated, %ld queued, %ld skipped (%ld imported "
                 "before), %ld failed\n",
                 s.found, s.imported, s.updated, s.queued, s.skipped, s.alreadyImported, s.failed);
    std::fflush(out_);
  }
  void fault(const std::string& text) {
    if (!out_) return;
    std::fprintf(out_, "kest-import: %s\n", text.c_str());
    std::fflush(out_);
  }

 private:
  std::FILE* out_;
  bool bar_;
  std::chrono::steady_clock::time_point start_;
};

// Reads, for example, "+3/-1 parts, +12/-0 programs".
std::string Counts(const RecordResult& r) {
  return "+" + std::to_string(r.partsAdded) + "/-" + std::to_string(r.partsRemoved) + " parts, +" +
         std::to_string(r.programsAdded) + "/-" + std::to_string(r.programsRemoved) + " programs";
}

}  // namespace

// Returns kImportNothing if it stops before the first run. After that it returns kImportDone only
// if no run failed or was queued, and kImportPartly otherwise.
int ImportAllRuns(const UnattendedOptions& options, std::FILE* out, UnattendedSummary* summaryOut) {
  UnattendedSummary s;
  Reporter report(out, options.progressBar);
  // Each return goes through here, so the caller's summary is filled on the early exits too. It
  // holds s by reference and therefore copies the counts as they stand at that moment.
  auto finish = [&](int status) {
    if (summaryOut) *summaryOut = s;
    return status;
  };
  // Checked before anything is opened; a name of blanks alone counts as missing.
  for (const std::string* name : {&options.runFile, &options.softwareFile, &options.deviceFile})
    if (text::Trim(*name).empty()) {
      report.fault("the hand-over files are not named (--runs, --software, --devices or [Import] in kest.INI)");
      return finish(kImportNothing);
    }
  DataFiles data;
  if (std::optional<std::string> failure = data.open()) {
    report.fault("the data cannot be opened: " + *failure);
    return finish(kImportNothing);
  }
  // Has to come after the data files are open, because it reads one of them, and lives until the
  // function returns.
  const VendorBases vendorBases;  // the vendor directory read once for the suffix rule
  // Declared after data, so it is destroyed first: the hand-over files are closed before the data
  // files.
  HandOverFiles handOver;
  if (std::optional<std::string> failure = handOver.open(options)) {
    report.fault("a hand-over file cannot be opened: " + *failure);
    return finish(kImportNothing);
  }
  Placement place{FindByIdOrName(core::TYP, core::TYP_ID, core::TYP_BY_ID, core::TYP_NAME, core::TYP_BY_NAME, options.type),
                  FindByIdOrName(core::TR, core::TR_ID, core::TR_BY_ID, core::TR_NAME, core::TR_BY_NAME,
                                 options.department)};
  // A type that was asked for but not found stops the batch before any run is touched. Leaving it
  // out is allowed and matters only when a new computer turns up.
  if (!text::Trim(options.type).empty() && place.typeId.empty()) {
    report.fault("no equipment type \"" + options.type + "\"");
    return finish(kImportNothing);
  }
  if (!text::Trim(options.department).empty() && place.treeId.empty()) {
    report.fault("no department \"" + options.department + "\"");
    return finish(kImportNothing);
  }

  // Reading all runs first gives the total for the progress bar and keeps the recording below
  // independent of the reading position in the run file.
  std::vector<CollectedRun> runs;
  files::Set(W);
  for (files::Next(W); files::ErrorCode() == 0; files::Next(W))
    runs.push_back(ReadCollectedRun());
  // kNoRecord is the ordinary end of the file. Any other error is counted as a failure, so the
  // result becomes kImportPartly even if every run that was read goes through.
  if (files::ErrorCode() != files::kNoRecord && files::ErrorCode() != 0) {
    report.fault("the run file cannot be read: " + files::ErrorTextWithDetail() + " " + files::Name(W));
    s.failed = 1;
    // the runs read so far still go on
  }
  // Each run read adds to exactly one of imported, updated, queued, skipped and failed. Their sum
  // is therefore found, plus one if the reading broke off above.
  s.found = static_cast<long>(runs.size());

  long done = 0;
  for (const CollectedRun& run : runs) {
    // Shows the number of runs finished before this one; the call after the loop brings the bar to
    // its end.
    report.progress(done++, s.found);
    if (run.returnCode != collector::kRunFinished) {
      ++s.skipped;
      report.line(run, "skipped: under way or stopped early");
      continue;
    }
    if (text::Trim(run.computer).empty()) {
      ++s.failed;
      report.line(run, "failed: the run has no computer name");
      continue;
    }
    // Passed over without a line of its own, so that repeating a batch does not list every old
    // run. alreadyImported is a part of skipped and not a further group.
    if (RunImported(run)) {
      ++s.skipped;
      ++s.alreadyImported;
      continue;
    }
    RunContent content = ReadRunContent(run.id);
    // Asked before complete(), so that a run whose content could not be read is reported as failed
    // and not queued for unknown names.
    if (!content.failure.empty()) {
      ++s.failed;
      report.line(run, "failed: " + content.failure);
      continue;
    }
    // Queuing writes nothing to the data. The run stays in its file, and a later batch meets it
    // again.
    if (!content.complete() && options.unknown == UnattendedOptions::Unknown::Queue) {
      ++s.queued;
      std::string names;
      for (const std::string& n : content.unknownPrograms) names += "\n    program: " + n;
      for (const UnknownDevice& d : content.unknownDevices) names += "\n    device: " + d.desc;
      report.line(run, "queued for the import wizards, unknown names:" + names);
      continue;
    }
    // An update needs no placement, a new computer needs both parts of it. Testing this before the
    // transaction begins keeps the names of a run that is bound to fail out of the directories.
    if (!ComputerRecorded(run) && (place.typeId.empty() || place.treeId.empty())) {
      ++s.failed;
      report.line(run, "failed: a new computer, and no department and type are named for new computers "
                       "(--department, --type or [Import] in kest.INI)");
      continue;
    }
    RecordResult r;
    if (!content.complete()) {
      // The names the run brings stand or fall with the run: one
      // transaction over the directories, the mapping and the run's files.
      std::vector<const files::Declaration*> all = {&core::HWIZ, &core::SSFT, &core::TYP, &core::VND, &core::TTYP};
      for (const files::Declaration* d : RecordComputerFiles()) all.push_back(d);
      // Every file written up to the commit has to be in this list, the directories as well as the
      // files of the run, or a rollback would not cover them.
      files::Logout(options.timeoutSeconds, all);
      if (files::ErrorCode() != 0) {
        // Nothing has been started yet, so there is nothing to roll back; the switch below reports
        // it in the same way as a refusal from RecordComputer.
        r.kind = RecordResult::Kind::Busy;
        r.code = files::ErrorCode();
        r.message = files::ErrorTextWithDetail();
      } else if (std::optional<std::string> failure = AddUnknownNames(content)) {
        // AddUnknownNames has already rolled back, unlike the branch after this one, which has to
        // do so itself.
        ++s.failed;
        report.line(run, "failed: the unknown names could not be entered: " + *failure);
        continue;
      } else if (content = ReadRunContent(run.id); !content.complete()) {
        // The content was read again so that the new names are resolved through their mappings. If
        // that fails, the transaction is still open and must be ended before the next run begins
        // its own.
        files::Rollback();
        ++s.failed;
        report.line(run, "failed: " + (content.failure.empty() ? std::string("names still unknown") : content.failure));
        continue;
      } else {
        // Works inside the transaction begun above and ends it either way, so neither a commit nor
        // a rollback follows here.
        r = RecordComputerIn(run, content, place, RecordMode::UpdateRecorded, true);
      }
    } else {
      // With all names known no transaction is open at this point, so this call is given the time
      // limit for beginning one.
      r = RecordComputer(run, content, place, RecordMode::UpdateRecorded, true, options.timeoutSeconds);
    }
    switch (r.kind) {
      case RecordResult::Kind::Added:
        ++s.imported;
        // If the computer is also on file under its cut name, the message says so, because this
        // import has added a second record beside that one.
        report.line(run, "imported (" + Counts(r) + ")" +
                             (CutNameRecorded(run) ? "; the computer " + CutName(run) +
                                                         ", recorded under its name as an older dranvel cut it, is "
                                                         "left as it was (the import wizard may take it over)"
                                                   : std::string()));
        break;
      case RecordResult::Kind::Updated:
        ++s.updated;
        report.line(run, "updated (" + Counts(r) + ")");
        break;
      // Can still come back although RunImported found nothing above, for instance when another
      // station recorded the run in between.
      case RecordResult::Kind::AlreadyImported:
        ++s.skipped;
        ++s.alreadyImported;
        break;
      case RecordResult::Kind::Older:
        ++s.skipped;
        // Names both moments, so that a workstation with a wrong clock can be recognised from the
        // message alone.
        report.line(run, "skipped: the run of " + RunMoment(run.date, run.time) +
                             " is older than the last run imported of its computer, of " +
                             RunMoment(r.lastDate, r.lastTime) + " (is the workstation's clock right?)");
        break;
      case RecordResult::Kind::Busy:
        // Reached from the failed Logout above as well as from RecordComputer; r.code tells a lock
        // held by another station from other causes.
        ++s.failed;
        // a lock held elsewhere, or the files out of reach (their server gone)
        report.line(run, std::string(r.code == files::kAccessDenied
                                         ? "failed: the data files are locked by another station ("
                                         : "failed: the import's transaction could not begin (") +
                             r.message + " " + core::DataFileName_HARD + ")");
        break;
      default:
        ++s.failed;
        report.line(run, "failed: " + r.message);
        break;
    }
  }
  report.progress(done, s.found);
  report.summary(s);
  // Skipped runs do not spoil the result, queued ones do: four imported and one skipped give
  // kImportDone, four imported and one queued give kImportPartly.
  return finish(s.failed == 0 && s.queued == 0 ? kImportDone : kImportPartly);
}

}  // namespace kest::import

#include "import/record_computer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collector/handover/computer_name.h"
#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/parameters.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/window_texts.h"
#include "import/collected_serial.h"
#include "import/mapping_writes.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

std::string DataFileName_IMPR;

namespace {

using collector::W;
using collector::WH;
using collector::WS;
using core::HRD;
using core::HWIZ;
using core::SFT;
using core::TR;
using core::TYP;

// The name the declaration opens: the set one, else beside HARD.
std::string g_imprPath;

const std::string& ImportedRunsPath() {
  g_imprPath = text::Trim(DataFileName_IMPR).empty() ? core::PathDir(core::DataFileName_HARD, 1) + "impruns.tps"
                                                      : DataFileName_IMPR;
  return g_imprPath;
}

files::FieldDecl Long(const char* name) { return {.name = name, .type = files::FieldType::Long}; }

constexpr long kSegmentLimit = 9999;

std::string Digits4(long value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

bool SameText(std::string_view a, std::string_view b) { return text::KeyEqual(a, b); }

// A mapping's type identifier makes equipment only when it is a number
// other than 0 ("0", blank and any other text make none).
bool MakesEquipment(std::string_view typeId) {
  const std::string_view t = text::Trim(typeId);
  if (t.empty()) return false;
  long value = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
    if (value > 0) return true;
  }
  return false;
}

// A walk ends at the end of the file; any other error is a damaged or
// unreadable file.
bool WalkFailed() {
  const int code = files::ErrorCode();
  return code != files::kNoError && code != files::kNoRecord && code != files::kNotFound;
}

void Mark(const CollectedRun& run) {
  files::Clear(IMPR);
  files::SetString(IMPR, "IMPR:COMPUTER", run.computer);
  files::SetInt(IMPR, "IMPR:RUN", run.id);
  files::SetInt(IMPR, "IMPR:DATE", run.date);
  files::SetInt(IMPR, "IMPR:TIME", run.time);
}

struct Writer {
  const CollectedRun& run;
  RecordResult result;
  // SFT:DATE_IN of the programs added: a collection does not tell when a
  // program was installed, so a first import leaves it 0; a program that
  // appears at a later import of the computer came between the two runs
  // and takes the run's day.
  long installedOn = 0;
  // Whether the items or their programs changed (what the structure
  // windows show): an unchanged computer imported again changes nothing.
  bool changedItems = true;

  bool fail(RecordResult::Kind kind, std::string message = {}) {
    files::Rollback();
    result.kind = kind;
    result.message = std::move(message);
    return false;
  }
  // A failed write, named by the file it was to go into.
  bool failFile(const files::Declaration& file) {
    return fail(RecordResult::Kind::Failed, files::ErrorTextWithDetail() + " " + files::Name(file));
  }
  // A journal row that could not be written was shown and rolled back.
  bool failJournal() {
    files::Rollback();
    result.kind = RecordResult::Kind::Failed;
    result.message = "the journal could not be written: " + core::JournalFailure();
    result.shown = true;
    return false;
  }

  // count segments under prefix's counter, all within four digits.
  std::optional<long> segments(const std::string& counter, long count) {
    const long first = core::NextCounters(counter, count);
    if (first + count - 1 > kSegmentLimit) {
      fail(RecordResult::Kind::Overflow, core::WindowText(2167));
      return std::nullopt;
    }
    return first;
  }

  bool addChild(const MappedPart& part, long hid, const std::string& id, const std::string& tree, long level) {
    files::Clear(TYP);
    files::SetString(TYP, core::TYP_ID, part.typeId);
    files::Get(TYP, core::TYP_BY_ID);
    if (files::ErrorCode() != 0) files::Clear(TYP);
    const long icon = static_cast<long>(files::GetInt(TYP, core::TYP_ICON));
    files::Clear(HRD);
    files::SetInt(HRD, core::HRD_HID, hid);
    files::SetString(HRD, core::HRD_ID, id);
    files::SetString(HRD, core::HRD_TREE_ID, tree);
    files::SetInt(HRD, core::HRD_TREELEVEL, level);
    files::SetInt(HRD, core::HRD_ICON, -icon);
    files::SetString(HRD, core::HRD_TYPE_ID, part.typeId);
    files::SetInt(HRD, core::HRD_VEND_ID, part.vendId);
    // the description names the part, so lists and reports show it
    files::SetString(HRD, core::HRD_NAME, part.name);
    files::SetString(HRD, core::HRD_REM, part.name);
    files::Add(HRD);
    if (files::ErrorCode() != 0) return failFile(HRD);
    return core::JournalImportedItem() || failJournal();
  }

  bool addSoftware(long id, long hid, long softId) {
    files::Clear(SFT);
    files::SetInt(SFT, core::SFT_ID, id);
    files::SetInt(SFT, core::SFT_HARD_ID, hid);
    files::SetInt(SFT, core::SFT_SSOFT_ID, softId);
    files::SetInt(SFT, core::SFT_DATE_IN, installedOn);
    files::Add(SFT);
    if (files::ErrorCode() != 0) return failFile(SFT);
    return core::JournalImportedSoftware() || failJournal();
  }

  bool addParts(const std::vector<const MappedPart*>& parts, const std::string& parent, const std::string& tree,
                long level) {
    if (parts.empty()) return true;
    const long count = static_cast<long>(parts.size());
    const std::optional<long> first = segments("H" + parent, count);
    if (!first) return false;
    const long hid = core::NextCounters("HRD:HID", count);
    for (long i = 0; i < count; ++i)
      if (!addChild(*parts[static_cast<size_t>(i)], hid + i, parent + Digits4(*first + i), tree, level)) return false;
    return true;
  }

  bool addPrograms(const std::vector<long>& programs, long hid) {
    if (programs.empty()) return true;
    const long first = core::NextCounters("Soft", static_cast<long>(programs.size()));
    for (size_t i = 0; i < programs.size(); ++i)
      if (!addSoftware(first + static_cast<long>(i), hid, programs[i])) return false;
    return true;
  }

  bool addComputer(const RunContent& content, const Placement& place, const std::string& name) {
    // the computer's row and its parts' in the item journal, one a program in the software's
    const core::JournalNumbers numbers(1 + static_cast<long>(content.parts.size()),
                                       static_cast<long>(content.programs.size()));
    files::Clear(TYP);
    files::SetString(TYP, core::TYP_ID, place.typeId);
    files::Get(TYP, core::TYP_BY_ID);
    if (files::ErrorCode() != 0) files::Clear(TYP);
    const long icon = static_cast<long>(files::GetInt(TYP, core::TYP_ICON));
    const std::optional<long> segment = segments("H", 1);
    if (!segment) return false;
    const long hid = core::NextCounter("HRD:HID");
    const std::string id = Digits4(*segment);
    files::Clear(HRD);
    files::SetInt(HRD, core::HRD_HID, hid);
    files::SetString(HRD, core::HRD_ID, id);
    files::SetString(HRD, core::HRD_TREE_ID, place.treeId);
    files::SetInt(HRD, core::HRD_TREELEVEL, 1);
    files::SetInt(HRD, core::HRD_ICON, -icon);
    files::SetString(HRD, core::HRD_TYPE_ID, place.typeId);
    files::SetString(HRD, core::HRD_COMPUTERNAME, name);
    // a shortened name: the item's name shows the whole one
    files::SetString(HRD, core::HRD_NAME, run.wholeName);
    FillBlankSerial(static_cast<std::int32_t>(run.id));
    files::Add(HRD);
    if (files::ErrorCode() != 0) return failFile(HRD);
    if (!core::JournalImportedItem()) return failJournal();
    std::vector<const MappedPart*> parts;
    for (const MappedPart& p : content.parts) parts.push_back(&p);
    if (!addParts(parts, id, place.treeId, 2) || !addPrograms(content.programs, hid)) return false;
    result.computerHid = hid;
    result.partsAdded = static_cast<long>(parts.size());
    result.programsAdded = static_cast<long>(content.programs.size());
    result.kind = RecordResult::Kind::Added;
    return true;
  }

  // The department removed parts go to, made at the top of the tree when
  // missing; inside the transaction, so two stations never make two.
  std::optional<std::string> removedPartsDepartment() {
    const std::string name = core::WindowText(kRemovedPartsText);
    files::Clear(TR);
    files::SetString(TR, core::TR_NAME, name);
    files::SetFrom(TR, core::TR_BY_NAME);
    for (files::Next(TR); files::ErrorCode() == 0 && SameText(files::GetString(TR, core::TR_NAME), name); files::Next(TR))
      if (files::GetInt(TR, core::TR_TREELEVEL) == 1) return Trimmed(files::GetString(TR, core::TR_ID));
    // a number taken by a department made some other way is passed over
    for (int attempt = 0; attempt < kSuffixTries; ++attempt) {
      const std::optional<long> n = segments("T", 1);
      if (!n) return std::nullopt;
      const std::string id = Digits4(*n);
      files::Clear(TR);
      files::SetString(TR, core::TR_ID, id);
      files::SetString(TR, core::TR_NAME, name);
      files::SetInt(TR, core::TR_TREELEVEL, 1);
      files::Add(TR);
      if (files::ErrorCode() == 0) return id;
      if (files::ErrorCode() != files::kDuplicateKey) break;
    }
    failFile(TR);
    return std::nullopt;
  }

  struct Child {
    std::string id, typeId, name, rem;
    long vendId = 0;
    bool collected = false;
  };

  // A part is the collector's when a mapping of its description makes its
  // type: a part typed in by hand under the computer is never taken away.
  static bool Collected(const Child& c) {
    for (const std::string* desc : {&c.name, &c.rem}) {
      if (text::Trim(*desc).empty()) continue;
      if (MappingExists(*desc) && SameText(files::GetString(HWIZ, core::HWIZ_TYPEID), c.typeId)) return true;
    }
    return false;
  }

  // Walks the item numbered `id` and everything under it (numbers that
  // start with it), calling visit with each number while HRD holds it.
  template <typename Visit>
  static void walkFrom(const std::string& id, Visit visit) {
    files::Clear(HRD);
    files::SetString(HRD, core::HRD_ID, id);
    files::SetFrom(HRD, core::HRD_BY_ID);
    for (files::Next(HRD); files::ErrorCode() == 0; files::Next(HRD)) {
      const std::string number = Trimmed(files::GetString(HRD, core::HRD_ID));
      if (number.compare(0, id.size(), id) != 0) break;
      visit(number);
    }
  }

  // Moves an item and everything under it to the top of the department.
  bool moveOut(const std::string& fromId, const std::string& toId, const std::string& tree) {
    std::vector<files::Position> below;
    walkFrom(fromId, [&below](const std::string&) { below.push_back(files::GetPosition(HRD)); });
    const long shift = static_cast<long>(fromId.size() / 4) - 1;
    for (const files::Position& at : below) {
      files::Reget(HRD, at);
      if (files::ErrorCode() != 0) return failFile(HRD);
      const std::string id = Trimmed(files::GetString(HRD, core::HRD_ID));
      const core::ItemPlace before = core::PlaceOfItem();
      files::SetString(HRD, core::HRD_ID, toId + id.substr(fromId.size()));
      files::SetString(HRD, core::HRD_TREE_ID, tree);
      files::SetInt(HRD, core::HRD_TREELEVEL, files::GetInt(HRD, core::HRD_TREELEVEL) - shift);
      files::Put(HRD);
      if (files::ErrorCode() != 0) return failFile(HRD);
      if (!core::JournalItemMove(core::hard_operation::Import, before, core::PlaceOfItem())) return failJournal();
    }
    return true;
  }

  // takeName: the computer was recorded under the first 40 characters of
  // the run's whole name, and takes the name kept now.
  bool update(const RunContent& content, bool takeName) {
    // a serial number collected now fills the field while it is blank, as
    // the whole name of a shortened one fills the item's name
    const std::string serial = Trimmed(files::GetString(HRD, core::HRD_SNO));
    FillBlankSerial(static_cast<std::int32_t>(run.id));
    bool changed = Trimmed(files::GetString(HRD, core::HRD_SNO)) != serial;
    if (takeName) {
      files::SetString(HRD, core::HRD_COMPUTERNAME, run.computer);
      changed = true;
    }
    if (!run.wholeName.empty() && text::Trim(files::GetString(HRD, core::HRD_NAME)).empty()) {
      files::SetString(HRD, core::HRD_NAME, run.wholeName);
      changed = true;
    }
    if (changed) {
      files::Put(HRD);
      if (files::ErrorCode() != 0) return failFile(HRD);
    }
    const long hid = static_cast<long>(files::GetInt(HRD, core::HRD_HID));
    const std::string id = Trimmed(files::GetString(HRD, core::HRD_ID));
    const std::string tree = Trimmed(files::GetString(HRD, core::HRD_TREE_ID));
    const long level = static_cast<long>(files::GetInt(HRD, core::HRD_TREELEVEL));

    // the parts on record: the direct children of the computer
    std::vector<Child> children;
    walkFrom(id, [&](const std::string& childId) {
      if (childId.size() != id.size() + 4) return;
      children.push_back({childId, Trimmed(files::GetString(HRD, core::HRD_TYPE_ID)),
                          Trimmed(files::GetString(HRD, core::HRD_NAME)), Trimmed(files::GetString(HRD, core::HRD_REM)),
                          static_cast<long>(files::GetInt(HRD, core::HRD_VEND_ID))});
    });
    std::vector<bool> matched(children.size(), false);
    std::vector<const MappedPart*> newParts;
    for (const MappedPart& p : content.parts) {
      bool found = false;
      for (size_t i = 0; i < children.size() && !found; ++i) {
        const Child& c = children[i];
        if (matched[i] || !SameText(c.typeId, p.typeId)) continue;
        const std::string desc = text::Clip(p.name, 200);
        if (SameText(c.name, desc) || SameText(c.rem, p.name)) found = matched[i] = true;
      }
      if (!found) newParts.push_back(&p);
    }
    std::vector<std::string> gone;
    for (size_t i = 0; i < children.size(); ++i)
      if (!matched[i] && Collected(children[i])) gone.push_back(children[i].id);

    // the programs on record and still in use
    struct Installed {
      files::Position at;
      long softId;
      long dateIn;
    };
    std::vector<Installed> installed;
    files::Clear(SFT, -1);
    files::SetInt(SFT, core::SFT_HARD_ID, hid);
    files::SetFrom(SFT, core::SFT_BY_HARD);
    for (files::Next(SFT); files::ErrorCode() == 0 && files::GetInt(SFT, core::SFT_HARD_ID) == hid; files::Next(SFT))
      if (files::GetInt(SFT, core::SFT_DATE_OUT) == 0)
        installed.push_back({files::GetPosition(SFT), static_cast<long>(files::GetInt(SFT, core::SFT_SSOFT_ID)),
                             static_cast<long>(files::GetInt(SFT, core::SFT_DATE_IN))});
    std::map<long, long> reported;
    for (long softId : content.programs) ++reported[softId];
    std::vector<files::Position> removed;
    for (const Installed& s : installed) {
      auto it = reported.find(s.softId);
      if (it != reported.end() && it->second > 0) {
        --it->second;
        continue;
      }
      // installed, as far as the record says, after the run: not the run's
      // to date out, and its removal is never dated before its installation
      if (s.dateIn > run.date) continue;
      // only what a mapping could have brought in is the collector's to remove
      files::Clear(HWIZ);
      files::SetInt(HWIZ, core::HWIZ_SOFTID, s.softId);
      files::Get(HWIZ, core::HWIZ_BY_SOFTID);
      if (files::ErrorCode() == 0) removed.push_back(s.at);
    }
    std::vector<long> newPrograms;
    for (long softId : content.programs) {
      auto it = reported.find(softId);
      if (it != reported.end() && it->second > 0) {
        --it->second;
        newPrograms.push_back(softId);
      }
    }

    installedOn = run.date;
    // the moves of the parts taken away draw their rows one by one: how many
    // items lie under them is known only while they move
    const core::JournalNumbers numbers(static_cast<long>(newParts.size()),
                                       static_cast<long>(newPrograms.size() + removed.size()));
    if (!addParts(newParts, id, tree, level + 1) || !addPrograms(newPrograms, hid)) return false;
    for (const files::Position& at : removed) {
      files::Reget(SFT, at);
      if (files::ErrorCode() != 0) return failFile(SFT);
      files::SetInt(SFT, core::SFT_DATE_OUT, run.date);
      files::Put(SFT);
      if (files::ErrorCode() != 0) return failFile(SFT);
      if (!core::JournalSoftware(core::soft_operation::Remove, core::kByImport)) return failJournal();
    }
    if (!gone.empty()) {
      const std::optional<std::string> department = removedPartsDepartment();
      if (!department) return false;
      const std::optional<long> first = segments("H", static_cast<long>(gone.size()));
      if (!first) return false;
      for (size_t i = 0; i < gone.size(); ++i)
        if (!moveOut(gone[i], Digits4(*first + static_cast<long>(i)), *department)) return false;
    }
    result.partsAdded = static_cast<long>(newParts.size());
    result.partsRemoved = static_cast<long>(gone.size());
    result.computerHid = hid;
    result.programsAdded = static_cast<long>(newPrograms.size());
    result.programsRemoved = static_cast<long>(removed.size());
    result.kind = RecordResult::Kind::Updated;
    changedItems = changed || !newParts.empty() || !gone.empty() || !newPrograms.empty() || !removed.empty();
    return true;
  }
};

}  // namespace

const files::Declaration IMPR{
    .label = "IMPR",
    .message_name = "ImportedRuns",
    .path = &g_imprPath,
    // it names the computers, so it is kept enciphered like the inventory
    .attributes = files::kOwner | files::kEncrypt | files::kCreate | files::kThread,
    .owner = &core::DataOwner,
    .fields = {{.name = "IMPR:COMPUTER", .type = files::FieldType::String, .size = collector::kComputerNameWidth},
               Long("IMPR:RUN"),
               Long("IMPR:DATE"),
               Long("IMPR:TIME"),
               Long("IMPR:HID")},
    .blobs = {},
    .keys = {{.name = "IMPR:BY_RUN",
              .flags = files::kPrimary | files::kNoCase,
              .components = {"IMPR:COMPUTER", "IMPR:RUN", "IMPR:DATE", "IMPR:TIME"}}}};

namespace {
// The marks follow the owner password with the data files: a change of it
// and the start's catch-up reach them, so a station that knows only the
// current password still opens them.
void NameImportedRuns() { ImportedRunsPath(); }
[[maybe_unused]] const bool g_marksFollowTheOwner = (core::AddDataOwnerFile(&IMPR, &NameImportedRuns), true);
}  // namespace

int OpenImportedRuns() {
  ImportedRunsPath();
  return core::FileOpenCounted(IMPR);
}

int CloseImportedRuns() { return core::FileCloseCounted(IMPR); }

namespace {
// Whether the mapping holds the name. A lookup that failed otherwise than
// by finding nothing (the mapping's file unreadable, its server gone) is
// the run's failure: its names are not unknown for that.
bool Mapped(std::string_view name, RunContent& content) {
  if (MappingExists(name)) return true;
  if (files::ErrorCode() != files::kNotFound && content.failure.empty())
    content.failure = files::ErrorTextWithDetail() + " " + files::Name(HWIZ);
  return false;
}
}  // namespace

RunContent ReadRunContent(long runId) {
  RunContent content;
  // the run's rows and their names in the mapping as they stand at one moment
  const files::ReadTogether reading({&WS, &WH, &HWIZ});
  files::Clear(WS);
  files::SetInt(WS, "WS:ID", runId);
  files::SetFrom(WS, "WS:BY_ID");
  for (files::Next(WS); files::ErrorCode() == 0 && files::GetInt(WS, "WS:ID") == runId; files::Next(WS)) {
    const std::string name = collector::HandOverText(WS, "WS:NAME");
    if (name.empty()) continue;
    if (!Mapped(name, content)) {
      if (!content.failure.empty()) return content;
      content.unknownPrograms.push_back(name);
      continue;
    }
    const long softId = static_cast<long>(files::GetInt(HWIZ, core::HWIZ_SOFTID));
    const std::string type = files::GetString(HWIZ, core::HWIZ_TYPEID);
    if (softId != 0) content.programs.push_back(softId);
    if (MakesEquipment(type))
      content.parts.push_back({std::string(text::Trim(type)), static_cast<long>(files::GetInt(HWIZ, core::HWIZ_VENDID)), name});
  }
  if (WalkFailed()) content.failure = files::ErrorTextWithDetail() + " " + files::Name(WS);
  files::Clear(WH);
  files::SetInt(WH, "WH:ID", runId);
  files::SetFrom(WH, "WH:BY_ID");
  for (files::Next(WH); files::ErrorCode() == 0 && files::GetInt(WH, "WH:ID") == runId; files::Next(WH)) {
    if (files::GetInt(WH, "WH:PROBLEM") != 0) continue;
    const std::string desc = collector::HandOverText(WH, "WH:DEVICEDESC");
    if (desc.empty()) continue;
    if (!Mapped(desc, content)) {
      if (!content.failure.empty()) return content;
      content.unknownDevices.push_back(
          {desc, collector::HandOverText(WH, "WH:MFG"), collector::HandOverText(WH, "WH:_CLASS")});
      continue;
    }
    const long softId = static_cast<long>(files::GetInt(HWIZ, core::HWIZ_SOFTID));
    const std::string type = files::GetString(HWIZ, core::HWIZ_TYPEID);
    if (MakesEquipment(type))
      content.parts.push_back({std::string(text::Trim(type)), static_cast<long>(files::GetInt(HWIZ, core::HWIZ_VENDID)), desc});
    if (softId != 0) content.programs.push_back(softId);
  }
  if (WalkFailed() && content.failure.empty()) content.failure = files::ErrorTextWithDetail() + " " + files::Name(WH);
  return content;
}

std::string CutName(const CollectedRun& run) {
  return run.wholeName.empty() ? std::string() : Trimmed(text::Clip(run.wholeName, collector::kKeptNameWidth));
}

bool CutNameRecorded(const CollectedRun& run) {
  if (run.wholeName.empty()) return false;
  files::Clear(HRD);
  files::SetString(HRD, core::HRD_COMPUTERNAME, CutName(run));
  files::Get(HRD, core::HRD_BY_COMPUTERNAME);
  return files::ErrorCode() == 0 && files::GetInt(HRD, core::HRD_TREELEVEL) == 1;
}

CollectedRun ReadCollectedRun() {
  CollectedRun run{collector::HandOverText(W, "W:COMPUTERNAME"), static_cast<long>(files::GetInt(W, "W:RETURNCODE")),
                   collector::HandOverText(W, "W:OS"),          static_cast<long>(files::GetInt(W, "W:DATE")),
                   static_cast<long>(files::GetInt(W, "W:TIME")), static_cast<long>(files::GetInt(W, "W:ID"))};
  if (text::Length(run.computer) > collector::kKeptNameWidth) {
    run.wholeName = run.computer;
    run.computer = collector::ShortComputerName(run.wholeName);
    return run;
  }
  if (text::Length(run.computer) != collector::kKeptNameWidth) return run;
  // the name row comes first among the run's devices
  files::Clear(WH);
  files::SetInt(WH, "WH:ID", run.id);
  files::SetFrom(WH, "WH:BY_ID");
  std::optional<std::string> whole;
  for (files::Next(WH); !whole && files::ErrorCode() == 0 && files::GetInt(WH, "WH:ID") == run.id; files::Next(WH))
    whole = collector::NameOfRow(collector::HandOverText(WH, "WH:KEY"), collector::HandOverText(WH, "WH:HARDWAREKEY"));
  if (!whole) {
    run.mayBeCut = !collector::LooksShortened(run.computer);
  } else if (collector::ShortenedFrom(run.computer, *whole)) {
    run.wholeName = *whole;
  }
  return run;
}

std::string RunMoment(long date, long time) {
  return datetime::Format(datetime::Value(std::int64_t{date}), "@d6.").value_or("") + " " +
         datetime::Format(datetime::Value(std::int64_t{time}), "@t1").value_or("");
}

std::string NameNote(const CollectedRun& run) {
  if (!run.wholeName.empty()) return "; its name " + run.wholeName + " is kept shortened to 40 characters";
  if (run.mayBeCut)
    return "; its name has 40 characters and may have been cut by an older dranvel: computers whose names agree "
           "in their first 40 characters are one computer";
  return {};
}

bool ComputerRecorded(const CollectedRun& run) {
  if (text::Trim(run.computer).empty()) return false;
  files::Clear(HRD);
  files::SetString(HRD, core::HRD_COMPUTERNAME, run.computer);
  files::Get(HRD, core::HRD_BY_COMPUTERNAME);
  return files::ErrorCode() == 0 && files::GetInt(HRD, core::HRD_TREELEVEL) == 1;
}

bool RunImported(const CollectedRun& run) {
  Mark(run);
  files::Get(IMPR, "IMPR:BY_RUN");
  return files::ErrorCode() == 0;
}

namespace {
// The latest run imported into the computer hid under a name (IMPR open),
// as date and time; {0, 0} when there is none. A mark of no computer (made
// before the marks named it) counts as the computer's own.
std::pair<long, long> LastImportedRun(const std::string& name, long hid) {
  std::pair<long, long> last{0, 0};
  if (text::Trim(name).empty()) return last;
  files::Clear(IMPR);
  files::SetString(IMPR, "IMPR:COMPUTER", name);
  files::SetFrom(IMPR, "IMPR:BY_RUN");
  for (files::Next(IMPR); files::ErrorCode() == 0 && SameText(files::GetString(IMPR, "IMPR:COMPUTER"), name);
       files::Next(IMPR)) {
    const long markHid = static_cast<long>(files::GetInt(IMPR, "IMPR:HID"));
    if (markHid != hid && markHid != 0) continue;
    last = std::max(last, std::pair<long, long>{static_cast<long>(files::GetInt(IMPR, "IMPR:DATE")),
                                                 static_cast<long>(files::GetInt(IMPR, "IMPR:TIME"))});
  }
  return last;
}
}  // namespace

RunMark ReadRunMark(const CollectedRun& run) {
  if (!RunImported(run)) return {};
  return {true, static_cast<long>(files::GetInt(IMPR, "IMPR:HID"))};
}

RecordResult RecordComputer(const CollectedRun& run, const RunContent& content, const Placement& place,
                            RecordMode mode, bool skipImported, double timeoutSeconds, const RunMark* seen) {
  files::Logout(timeoutSeconds, RecordComputerFiles());
  if (files::ErrorCode() != 0) {
    RecordResult busy;
    busy.kind = RecordResult::Kind::Busy;
    busy.code = files::ErrorCode();
    busy.message = files::ErrorTextWithDetail();
    return busy;
  }
  return RecordComputerIn(run, content, place, mode, skipImported, seen);
}

std::vector<const files::Declaration*> RecordComputerFiles() {
  return {&HRD, &SFT, &TR, &IMPR, &core::BHR, &core::BSF};
}

RecordResult RecordComputerIn(const CollectedRun& run, const RunContent& content, const Placement& place,
                              RecordMode mode, bool skipImported, const RunMark* seen) {
  Writer w{run, {}};
  // looked at inside the transaction: of two stations on one run, the
  // second sees the first one's mark
  const RunMark mark = ReadRunMark(run);
  const bool marked = mark.marked;
  if ((marked && skipImported) || (seen != nullptr && mark != *seen)) {
    files::Rollback();
    w.result.kind = RecordResult::Kind::AlreadyImported;
    return w.result;
  }
  std::string name = run.computer;
  bool written = false;
  files::Clear(HRD);
  files::SetString(HRD, core::HRD_COMPUTERNAME, name);
  files::Get(HRD, core::HRD_BY_COMPUTERNAME);
  const bool named = !text::Trim(name).empty() && files::ErrorCode() == 0;
  const bool update = named && (mode == RecordMode::UpdateRecorded || mode == RecordMode::TakeOverCutName);
  // recorded from an older collector, which cut the name: the computer
  // takes the name kept now
  const bool takeOver = !named && mode == RecordMode::TakeOverCutName && CutNameRecorded(run);
  if (update && files::GetInt(HRD, core::HRD_TREELEVEL) != 1) {
    w.fail(RecordResult::Kind::NotAComputer, core::WindowText(8401));
    return w.result;
  }
  if (update || takeOver) {
    // a run dated before the computer's last imported one tells what the
    // computer had then, not now: it updates nothing
    const long hid = static_cast<long>(files::GetInt(HRD, core::HRD_HID));
    const std::pair<long, long> last =
        std::max(LastImportedRun(Trimmed(files::GetString(HRD, core::HRD_COMPUTERNAME)), hid),
                 LastImportedRun(run.computer, hid));
    if (std::pair<long, long>{run.date, run.time} < last) {
      w.fail(RecordResult::Kind::Older);
      w.result.lastDate = last.first;
      w.result.lastTime = last.second;
      return w.result;
    }
    written = w.update(content, takeOver);
  } else {
    if (named) name.clear();  // the name key holds one item
    written = w.addComputer(content, place, name);
  }
  if (!written) return w.result;
  // imported again by choice, into another computer: the mark follows it,
  // so a station that saw the mark before sees that it changed
  const bool moved = marked && seen != nullptr && mark.hid != w.result.computerHid;
  if (!marked || moved) {
    if (moved) {
      ReadRunMark(run);
    } else {
      Mark(run);
    }
    files::SetInt(IMPR, "IMPR:HID", w.result.computerHid);
    moved ? files::Put(IMPR) : files::Add(IMPR);
    if (files::ErrorCode() != 0) {
      w.failFile(IMPR);
      return w.result;
    }
  }
  files::Commit();
  if (files::ErrorCode() != 0) {
    w.failFile(HRD);
    return w.result;
  }
  // the structure windows here and at other stations show the computer
  if (w.changedItems) core::NextCounter(core::kRefreshCounter);
  return w.result;
}

}  // namespace kest::import

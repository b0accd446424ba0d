// What the computer import writes, shared by the wizard and kest-import:
// one collected run becomes a computer with its parts and programs, or
// brings the computer already on record up to date, in one transaction
// that also marks the run as imported.
#pragma once

#include <string>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::import {

// The runs imported so far (IMPR): one record per run, kept with the data,
// so that no run is imported twice, whichever station imports it.
extern const files::Declaration IMPR;
// Its physical name; blank: "impruns.tps" beside the equipment file.
extern std::string DataFileName_IMPR;
int OpenImportedRuns();   // counted, as every data file
int CloseImportedRuns();

// One run as the hand-over file W holds it.
struct CollectedRun {
  std::string computer;  // as kept: 40 characters at most (collector/handover/computer_name.h)
  long returnCode = 0;
  std::string os;
  long date = 0, time = 0, id = 0;
  // The whole name when the kept one is it shortened; blank otherwise.
  std::string wholeName{};
  // A name of exactly 40 characters with no whole name beside it: an older
  // collector may have cut it, and computers whose names agree in their
  // first 40 characters are then one.
  bool mayBeCut = false;
};

// The run the current W record holds (W and WH open on this thread): a
// name that the file holds longer than 40 characters (another program's)
// is shortened as the collector shortens it; the whole name of a
// shortened one is read from the run's name row of WH.
CollectedRun ReadCollectedRun();
// What a line about the run adds about its name: that it was shortened,
// or that it may have been cut; blank for any other name.
std::string NameNote(const CollectedRun& run);
// A run's date and time as a line shows them: "15.03.2024 09:30".
std::string RunMoment(long date, long time);

// A collected device the mapping does not know yet, with what the
// directories would be made from.
struct UnknownDevice {
  std::string desc, manufacturer, deviceClass;
};

// An equipment item a mapping makes (a child of the computer).
struct MappedPart {
  std::string typeId;
  long vendId = 0;
  std::string name;  // the collected description
};

// A run's programs and devices as the mapping reads them.
struct RunContent {
  std::vector<long> programs;      // catalogue entries, one per reported copy
  std::vector<MappedPart> parts;   // in the order they were reported
  std::vector<std::string> unknownPrograms;
  std::vector<UnknownDevice> unknownDevices;
  std::string failure;  // a hand-over file that could not be read, with its name
  bool complete() const { return unknownPrograms.empty() && unknownDevices.empty() && failure.empty(); }
};

// Reads the run's rows of WS and WH through this thread's open hand-over
// files and looks each name up in HWIZ (open). Blank names and devices
// with a problem code are passed over, as the wizard always did.
RunContent ReadRunContent(long runId);

// Where a new computer goes.
struct Placement {
  std::string typeId;  // TYP:ID
  std::string treeId;  // TR:ID
};

enum class RecordMode {
  UpdateRecorded,  // a computer of the run's name is brought up to date
  NewWithoutName,  // a new computer, nameless when the name is taken
  // the computer recorded under the first 40 characters of the run's whole
  // name (as an older collector cut it) is brought up to date and takes the
  // kept name: chosen by the user only, since a workstation whose own name
  // has just those 40 characters looks the same
  TakeOverCutName,
};

struct RecordResult {
  enum class Kind { Added, Updated, AlreadyImported, Busy, Overflow, NotAComputer, Older, Failed };
  Kind kind = Kind::Failed;
  // Older: the run would bring a computer up to date whose last imported
  // run is later (lastDate, lastTime); nothing was written.
  long lastDate = 0, lastTime = 0;
  std::string message;  // Failed: the file layer's text and the file
  bool shown = false;   // the failure was shown already (a journal write)
  int code = 0;         // Busy: the file error the transaction could not begin with
  long computerHid = 0;  // HRD:HID of the computer written
  long partsAdded = 0, partsRemoved = 0, programsAdded = 0, programsRemoved = 0;
  bool written() const { return kind == Kind::Added || kind == Kind::Updated; }
};

// The item a run updates: true when a top-level item carries its name (HRD
// open).
bool ComputerRecorded(const CollectedRun& run);
// For a shortened name: true when a top-level item carries the first 40
// characters of the whole name, as an older collector cut it (HRD open).
bool CutNameRecorded(const CollectedRun& run);
// That name, blank for a name that was not shortened.
std::string CutName(const CollectedRun& run);
// The run is marked as imported (IMPR open); false also when unreadable.
bool RunImported(const CollectedRun& run);

// A run's mark as a station saw it: whether the run was imported, and the
// computer it was written to. Two stations that import the run they saw
// import it once: the second finds the mark changed (RecordComputer).
struct RunMark {
  bool marked = false;
  long hid = 0;
  bool operator==(const RunMark&) const = default;
};
RunMark ReadRunMark(const CollectedRun& run);  // IMPR open

// Writes the run in one transaction over HRD, SFT, TR, IMPR and the
// journals (every item arrived or moved, every program installed or
// removed, has its journal row), waiting up
// to timeoutSeconds for them (Busy after that). A run already marked
// writes nothing when skipImported is set; with seen, a run whose mark is
// no longer as seen writes nothing either (AlreadyImported both): another
// station imported it meanwhile. A run imported again by choice (marked
// when seen) has its mark moved to the computer written. HRD, SFT, TR,
// TYP, HWIZ and IMPR are open on this thread, and the journals
// (core::OpenJournals); no transaction is.
//
// An update adds what is new, dates the programs no longer reported
// (SFT:DATE_OUT, the run's date), moves the parts no longer reported to the
// department of removed parts, and changes nothing else of the computer:
// what was typed by hand stays. Only programs and parts a mapping could
// have made count as reported ones; items entered by hand are left alone.
// A run dated before the last run imported of the computer it would update
// (a workstation whose clock was set back, or a run kept back while a
// later one was imported) updates nothing (Older): its programs and parts
// are no longer what the computer has. A program whose installation is
// dated after the run is not dated out by it.
RecordResult RecordComputer(const CollectedRun& run, const RunContent& content, const Placement& place,
                            RecordMode mode, bool skipImported, double timeoutSeconds,
                            const RunMark* seen = nullptr);
// The same inside a transaction the caller began over RecordComputerFiles()
// and files of its own (the names the run brought into the directories):
// it commits the whole, or rolls all of it back when the run fails.
RecordResult RecordComputerIn(const CollectedRun& run, const RunContent& content, const Placement& place,
                              RecordMode mode, bool skipImported, const RunMark* seen = nullptr);
std::vector<const files::Declaration*> RecordComputerFiles();

// Text number of the department that removed parts are moved to.
inline constexpr long kRemovedPartsText = 8400;
// The run was imported at another station while this one looked at it.
inline constexpr long kJustImportedText = 8403;
// A run older than the computer's last imported one: the text, then on a
// line of their own the two dates (the run's, the last one's), each after
// its text.
inline constexpr long kOlderRunText = 8407, kOlderRunDateText = 8408, kLastRunDateText = 8409;
// The question whether to take over the computer of a cut name: its three
// parts, the cut name after the first, the kept one after the second.
inline constexpr long kCutNameRecordedText = 8404, kTakeOverText = 8405, kTakeOverNoText = 8406;

}  // namespace kest::import

/*
 * Turns a change to an item or an installed program into a finished journal row and adds it inside
 * the caller's transaction. The update hooks work in pairs: one reads the stored record before the
 * write, and the other compares it with the buffer afterwards and hands both states to the row
 * writers. Those clear the journal's buffer, draw a row number, stamp date, user and station, and
 * look up names through the mirror declarations. A thread-local pointer to the innermost
 * JournalNumbers decides whether numbers and station name come from a reservation. A false result
 * means that the row was not added and the change must not be committed.
 */
#include "core/journals.h"

#include <unistd.h>

#include <array>
#include <deque>

#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/login.h"
#include "core/registry_paths.h"
#include "core/warnings.h"
#include "platform/datetime/datetime.h"
#include "platform/text/text.h"

namespace kest::core {

using files::FieldType;

namespace {

// Enciphered under the data files' owner password: the rows name items,
// departments and accounts. A new password reaches them with the other
// data files (in as many transactions as SQLite's attach limit needs).
constexpr unsigned kJournalFile = files::kOwner | files::kEncrypt | files::kCreate | files::kThread;

// The numeric helpers leave the size at the declaration's default; only String needs a length.
files::FieldDecl Long(const char* name) { return {.name = name, .type = FieldType::Long}; }
files::FieldDecl Byte(const char* name) { return {.name = name, .type = FieldType::Byte}; }
files::FieldDecl String(const char* name, std::uint16_t size) {
  return {.name = name, .type = FieldType::String, .size = size};
}

// Returns a string of its own, so the value stays usable after the buffer it came from is refilled
// or its file is closed.
std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

}  // namespace

// Every field and key name starts with the label and a colon, and StampRow relies on this when it
// builds names such as BHR:DATE from the prefix. The three browsing keys end in the row number,
// which gives rows with the same date and time a fixed order. BY_HARD and BY_USR put the item or
// the user first, so one item's or user's rows lie together in time order.
const files::Declaration BHR{
    .label = "BHR",
    .message_name = "BHard",
    .path = &DataFileName_BHARD,
    .attributes = kJournalFile,
    .owner = &DataOwner,
    .fields = {Long(BHR_ID),
               Long(BHR_DATE),
               Long(BHR_TIME),
               Byte(BHR_OPERATION),
               Long(BHR_USR_ID),
               String(BHR_USER, 40),
               String(BHR_STATION, 40),
               Long(BHR_HARD_ID),
               String(BHR_HARD_CODE, 40),
               String(BHR_HARD_NAME, 200),
               String(BHR_OLD_TREE_ID, 40),
               String(BHR_OLD_TREE_NAME, 80),
               String(BHR_NEW_TREE_ID, 40),
               String(BHR_NEW_TREE_NAME, 80),
               String(BHR_OLD_PARENT, 40),
               String(BHR_OLD_PARENT_NAME, 200),
               String(BHR_NEW_PARENT, 40),
               String(BHR_NEW_PARENT_NAME, 200)},
    .blobs = {},
    .keys = {{.name = BHR_BY_ID, .flags = files::kPrimary | files::kOpt | files::kNoCase, .components = {BHR_ID}},
             {.name = BHR_BY_DATE, .flags = files::kDup | files::kNoCase, .components = {BHR_DATE, BHR_TIME, BHR_ID}},
             {.name = BHR_BY_HARD,
              .flags = files::kDup | files::kNoCase,
              .components = {BHR_HARD_ID, BHR_DATE, BHR_TIME, BHR_ID}},
             {.name = BHR_BY_USR,
              .flags = files::kDup | files::kNoCase,
              .components = {BHR_USR_ID, BHR_DATE, BHR_TIME, BHR_ID}}}};

// A software row holds one department, the one its item stands in when the row is written, where
// BHR holds an old and a new one. The keys follow the same pattern as those of BHR.
const files::Declaration BSF{
    .label = "BSF",
    .message_name = "BSoft",
    .path = &DataFileName_BSOFT,
    .attributes = kJournalFile,
    .owner = &DataOwner,
    .fields = {Long(BSF_ID),
               Long(BSF_DATE),
               Long(BSF_TIME),
               Byte(BSF_OPERATION),
               Byte(BSF_SOURCE),
               Long(BSF_USR_ID),
               String(BSF_USER, 40),
               String(BSF_STATION, 40),
               Long(BSF_HARD_ID),
               String(BSF_HARD_CODE, 40),
               String(BSF_HARD_NAME, 200),
               String(BSF_TREE_ID, 40),
               String(BSF_TREE_NAME, 80),
               Long(BSF_SFT_ID),
               Long(BSF_SSOFT_ID),
               String(BSF_SSOFT_NAME, 80),
               Long(BSF_DATE_IN),
               Long(BSF_DATE_OUT)},
    .blobs = {},
    .keys = {{.name = BSF_BY_ID, .flags = files::kPrimary | files::kOpt | files::kNoCase, .components = {BSF_ID}},
             {.name = BSF_BY_DATE, .flags = files::kDup | files::kNoCase, .components = {BSF_DATE, BSF_TIME, BSF_ID}},
             {.name = BSF_BY_HARD,
              .flags = files::kDup | files::kNoCase,
              .components = {BSF_HARD_ID, BSF_DATE, BSF_TIME, BSF_ID}},
             {.name = BSF_BY_USR,
              .flags = files::kDup | files::kNoCase,
              .components = {BSF_USR_ID, BSF_DATE, BSF_TIME, BSF_ID}}}};

// Mirrors of the files the rows name, read with buffers of their own so
// that no caller's buffer or walk is disturbed.
namespace {

// Built as the dictionary's second declarations are: the same layout and
// physical file under another label. Kept for the process: the driver keys
// its state by the declaration's address.
struct MirrorDecl {
  // A copy of the first declaration whose name pointers are all redirected into names below, so
  // the two members must live and stay together.
  files::Declaration decl;
  std::deque<std::string> names;  // the declaration points into them; a deque never moves them
  MirrorDecl(const files::Declaration& first, const char* label) : decl(first) {
    decl.label = label;
    decl.message_name = label;
    // The old label is cut off by its length alone, so each name must begin with it: with the
    // label HRD, three characters go and HRD:ID becomes JHRD:ID.
    const std::size_t from = std::string_view(first.label).size();
    auto relabel = [&](const char* name) {
      return names.emplace_back(std::string(label) + std::string(std::string_view(name).substr(from))).c_str();
    };
    for (files::FieldDecl& f : decl.fields) f.name = relabel(f.name);
    for (files::BlobDecl& b : decl.blobs) b.name = relabel(b.name);
    for (files::KeyDecl& k : decl.keys) {
      k.name = relabel(k.name);
      // Key components refer to fields by name, so they need the new label as well, or the keys
      // would name fields this declaration does not have.
      for (const char*& c : k.components) c = relabel(c);
    }
  }
};

// Built at the first call and not at program start, so it does not depend on HRD in another source
// file being initialized earlier.
const files::Declaration& JHRD() {
  static const MirrorDecl m(HRD, "JHRD");
  return m.decl;
}
const files::Declaration& JTR() {
  static const MirrorDecl m(TR, "JTR");
  return m.decl;
}
const files::Declaration& JSSFT() {
  static const MirrorDecl m(SSFT, "JSSFT");
  return m.decl;
}

// A name read through a mirror, opened for the read only ("" when the file
// or record is missing).
std::string ReadName(const files::Declaration& file, const char* keyField, const files::Value& key,
                     const char* key_name, const char* nameField) {
  // The opens are counted, so the close below only takes back this one and leaves the mirror open
  // for a caller that holds it, as OpenJournals does.
  if (FileOpenCounted(file) != 0) return {};
  files::Clear(file);
  files::SetValue(files::FindField(file, keyField), key);
  files::Get(file, key_name);
  // The error code is tested and the name copied before the close, while both still belong to this
  // Get.
  std::string name = files::ErrorCode() == 0 ? Trimmed(files::GetString(file, nameField)) : std::string();
  FileCloseCounted(file);
  return name;
}

// A blank identifier is answered without opening the file.
std::string DepartmentName(const std::string& id) {
  if (id.empty()) return {};
  return ReadName(JTR(), "JTR:ID", id, "JTR:BY_ID", "JTR:NAME");
}

// Takes the NAME field alone, without the substitutes PlaceOfItem uses, so a parent whose name is
// blank is recorded with its code and a blank name.
std::string ItemName(const std::string& code) {
  if (code.empty()) return {};
  return ReadName(JHRD(), "JHRD:ID", code, "JHRD:BY_ID", "JHRD:NAME");
}

// Declared ahead because StampRow needs it; the definition follows the reservation pointer further
// down.
const std::string* ReservedStation();

// Must run after the buffer is cleared, since a later Clear would wipe the stamp. The prefix has
// to be the label of the file passed with it.
void StampRow(const files::Declaration& file, std::string_view prefix) {
  const std::string p(prefix);
  files::SetInt(file, p + ":DATE", datetime::Today());
  files::SetInt(file, p + ":TIME", datetime::ClockTime());
  files::SetInt(file, p + ":USR:ID", CurrentUserId);
  files::SetString(file, p + ":USER", CurrentUser);
  // A living reservation has already asked for the host name, which spares a system call for each
  // row.
  if (const std::string* station = ReservedStation()) {
    files::SetString(file, p + ":STATION", *station);
  } else {
    files::SetString(file, p + ":STATION", StationName());
  }
}

thread_local std::string t_failure;  // JournalFailure()

// A row that cannot be added says so, and asks nothing: the change it
// belongs to is rolled back by the caller whatever the answer, and an
// unattended import has nobody to answer (its line names the file).
bool AddRow(const files::Declaration& file) {
  files::Add(file);
  if (files::ErrorCode() == 0) return true;
  // The text is collected first, while the driver's error state is still that of the failed Add.
  // SaveFileError then keeps the code that AddSoftwareJournaled returns.
  t_failure = files::ErrorTextWithDetail() + " " + files::Name(file);
  SaveFileError();
  ShowWarning(14);
  return false;
}

}  // namespace

// The text is set by a failure and not cleared by a later success, so it has a meaning only right
// after a row routine returned false on this thread.
std::string JournalFailure() { return t_failure; }

std::string StationName() {
  // The array starts zeroed and the last byte is withheld from the call, so even a truncated name
  // ends in a zero. A failed call gives a blank station.
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) != 0) return {};
  return std::string(host.data());
}

int OpenJournals() {
  // If the second journal cannot be opened the first is closed again, so an error leaves neither
  // held. The mirrors do not affect the result, because a name that cannot be read is merely left
  // blank in the row.
  if (int err = FileOpenCounted(BHR)) return err;
  if (int err = FileOpenCounted(BSF)) {
    FileCloseCounted(BHR);
    return err;
  }
  // The files the rows take their names from stay open with the journals,
  // so that a long run of rows (an import) does not open them row by row.
  for (const files::Declaration* f : {&JHRD(), &JTR(), &JSSFT()}) FileOpenCounted(*f);
  return 0;
}

void CloseJournals() {
  // Undoes one successful OpenJournals; as the opens are counted, each needs its own close.
  for (const files::Declaration* f : {&JSSFT(), &JTR(), &JHRD()}) FileCloseCounted(*f);
  FileCloseCounted(BSF);
  FileCloseCounted(BHR);
}

// Depends wholly on what HRD's buffer holds at the moment: JournalBeforeUpdate calls it on the
// stored record, JournalAfterUpdate on the changed one.
ItemPlace PlaceOfItem() {
  ItemPlace p;
  p.hid = files::GetInt(HRD, HRD_HID);
  p.code = Trimmed(files::GetString(HRD, HRD_ID));
  p.name = Trimmed(files::GetString(HRD, HRD_NAME));
  // An imported item has no name yet: its computer name or its device's
  // description stands for it, as the structure window shows it.
  if (p.name.empty()) p.name = Trimmed(files::GetString(HRD, HRD_COMPUTERNAME));
  // The second substitute, used when the computer name is blank too.
  if (p.name.empty()) p.name = Trimmed(files::GetString(HRD, HRD_REM));
  p.department = Trimmed(files::GetString(HRD, HRD_TREE_ID));
  return p;
}

// Each level of the tree adds four characters: 00010002 gives 0001, while 0001 has no more than
// four and gives a blank parent.
std::string ParentCode(std::string_view code) {
  const std::string c = Trimmed(code);
  return c.size() > 4 ? c.substr(0, c.size() - 4) : std::string();
}

namespace {

// The innermost living reservation of this thread, or null when rows draw their numbers singly.
thread_local JournalNumbers* g_reserved = nullptr;

const std::string* ReservedStation() { return g_reserved != nullptr ? &g_reserved->station() : nullptr; }

// The next number from the block, drawn when it is first needed.
long FromBlock(JournalNumbers::Block& b) {
  // With wanted 3 and a first number of 10, the first call sets next to 10 and left to 3, and
  // three calls return 10, 11 and 12. Wanted is zeroed by the draw, so the block is never drawn
  // twice.
  if (b.left == 0 && b.wanted > 0) {
    b.next = NextCounters(b.counter, b.wanted);
    b.left = b.wanted;
    b.wanted = 0;
  }
  // Reached when no block was asked for or the block is spent.
  if (b.left == 0) return NextCounter(b.counter);
  --b.left;
  return b.next++;
}

}  // namespace

// Draws no number yet. A negative count becomes 0, which means no block, so rows of that journal
// draw one by one. The outer reservation is remembered before this one takes its place.
JournalNumbers::JournalNumbers(long itemRows, long softwareRows)
    : items_{kHardJournalCounter, itemRows > 0 ? itemRows : 0},
      software_{kSoftJournalCounter, softwareRows > 0 ? softwareRows : 0},
      outer_(g_reserved),
      station_(StationName()),
      names_({&JSSFT()}) {
  g_reserved = this;
}

// Reservations must end in the reverse order of their creation and on the same thread, as local
// objects do; otherwise the pointer would be set back to the wrong one.
JournalNumbers::~JournalNumbers() { g_reserved = outer_; }

long JournalNumbers::take(bool items) { return FromBlock(items ? items_ : software_); }

namespace {
// Both branches use the same counter for a journal, so reserved and single numbers come from one
// sequence.
long NextRowNumber(bool items) {
  if (g_reserved != nullptr) return g_reserved->take(items);
  return NextCounter(items ? kHardJournalCounter : kSoftJournalCounter);
}
}  // namespace

bool JournalItemMove(int operation, const ItemPlace& before, const ItemPlace& after) {
  const std::string oldParent = ParentCode(before.code);
  const std::string newParent = ParentCode(after.code);
  // Code and department must both be blank, since an existing item may lack a department.
  const bool arrived = before.code.empty() && before.department.empty();
  const bool deleted = after.code.empty() && after.department.empty();
  // Moving from 00010002 to 00010005 in the same department keeps the parent 0001, so a form
  // change writes no row, but a paste does because the code differs. Arrivals and deletions skip
  // the comparison and are recorded in every case.
  if (!arrived && !deleted && text::KeyEqual(before.department, after.department) &&
      text::KeyEqual(ParentCode(before.code), ParentCode(after.code)) &&
      // a parent renumbered by the same paste is still another parent
      !(operation == hard_operation::Paste && !text::KeyEqual(before.code, after.code)))
    return true;
  // A deleted item has a blank after, so its number, code and name can come only from before.
  const ItemPlace& item = deleted ? before : after;
  files::Clear(BHR);
  // Drawn after the comparison above, so a save that moves nothing uses up no number.
  files::SetInt(BHR, BHR_ID, NextRowNumber(true));
  StampRow(BHR, "BHR");
  files::SetInt(BHR, BHR_OPERATION, operation);
  files::SetInt(BHR, BHR_HARD_ID, item.hid);
  files::SetString(BHR, BHR_HARD_CODE, item.code);
  files::SetString(BHR, BHR_HARD_NAME, item.name);
  files::SetString(BHR, BHR_OLD_TREE_ID, before.department);
  // Names are looked up as the files stand at this call and copied into the row; a department that
  // is not found leaves its name blank.
  files::SetString(BHR, BHR_OLD_TREE_NAME, DepartmentName(before.department));
  files::SetString(BHR, BHR_NEW_TREE_ID, after.department);
  files::SetString(BHR, BHR_NEW_TREE_NAME, DepartmentName(after.department));
  files::SetString(BHR, BHR_OLD_PARENT, oldParent);
  files::SetString(BHR, BHR_OLD_PARENT_NAME, before.code.empty() ? std::string() : ItemName(oldParent));
  files::SetString(BHR, BHR_NEW_PARENT, newParent);
  files::SetString(BHR, BHR_NEW_PARENT_NAME, after.code.empty() ? std::string() : ItemName(newParent));
  return AddRow(BHR);
}

bool JournalSoftware(int operation, int source) {
  // The row to record must still be in SFT's buffer. Clearing BSF below does not touch it, and the
  // lookups go through the mirrors.
  const std::int64_t hard = files::GetInt(SFT, SFT_HARD_ID);
  const std::int64_t soft = files::GetInt(SFT, SFT_SSOFT_ID);
  files::Clear(BSF);
  files::SetInt(BSF, BSF_ID, NextRowNumber(false));
  StampRow(BSF, "BSF");
  files::SetInt(BSF, BSF_OPERATION, operation);
  files::SetInt(BSF, BSF_SOURCE, source);
  files::SetInt(BSF, BSF_HARD_ID, hard);
  files::SetInt(BSF, BSF_SFT_ID, files::GetInt(SFT, SFT_ID));
  files::SetInt(BSF, BSF_SSOFT_ID, soft);
  files::SetInt(BSF, BSF_DATE_IN, files::GetInt(SFT, SFT_DATE_IN));
  files::SetInt(BSF, BSF_DATE_OUT, files::GetInt(SFT, SFT_DATE_OUT));
  const files::Declaration& items = JHRD();
  // Failing to open or find the item does not stop the row: the item's number is already set, and
  // its code, name and department stay blank from the Clear.
  if (hard != 0 && FileOpenCounted(items) == 0) {
    files::Clear(items);
    files::SetInt(items, "JHRD:HID", hard);
    files::Get(items, "JHRD:BY_HID");
    if (files::ErrorCode() == 0) {
      const std::string department = Trimmed(files::GetString(items, "JHRD:TREE:ID"));
      files::SetString(BSF, BSF_HARD_CODE, files::GetString(items, "JHRD:ID"));
      std::string name = Trimmed(files::GetString(items, "JHRD:NAME"));
      // The same substitutes, in the same order, as in PlaceOfItem, so both journals name an item
      // alike.
      if (name.empty()) name = Trimmed(files::GetString(items, "JHRD:COMPUTERNAME"));
      if (name.empty()) name = Trimmed(files::GetString(items, "JHRD:REM"));
      files::SetString(BSF, BSF_HARD_NAME, name);
      files::SetString(BSF, BSF_TREE_ID, department);
      files::SetString(BSF, BSF_TREE_NAME, DepartmentName(department));
    }
    FileCloseCounted(items);
  }
  // A row without a catalogue entry keeps number 0 and a blank name.
  if (soft != 0) files::SetString(BSF, BSF_SSOFT_NAME, ReadName(JSSFT(), "JSSFT:ID", soft, "JSSFT:BY_ID", "JSSFT:NAME"));
  return AddRow(BSF);
}

// The blank before marks an arrival, so the row is written even for a top item without a
// department.
bool JournalImportedItem() { return JournalItemMove(hard_operation::Import, ItemPlace{}, PlaceOfItem()); }

bool JournalImportedSoftware() { return JournalSoftware(soft_operation::Install, kByImport); }

int AddSoftwareJournaled(int source) {
  // Opens just the journal; SFT must already be open, with the new row in its buffer.
  if (int err = FileOpenCounted(BSF)) return err;
  // Closes BSF on every return below, after the transaction calls have run.
  struct Close {
    ~Close() { FileCloseCounted(BSF); }
  } close;
  // Both files must be named here, so that the program's row and its journal row belong to one
  // transaction.
  files::Logout(kIntegrityTimeout, {&SFT, &BSF});
  if (int err = files::ErrorCode()) return err;
  files::Add(SFT);
  // The code is copied before the rollback, which may replace the driver's error state.
  if (int err = files::ErrorCode()) {
    files::Rollback();
    return err;
  }
  // JournalSoftware tells only true or false, so the code comes from the saved error; the general
  // driver error stands in when none was saved, so that a failure is never returned as 0.
  if (!JournalSoftware(soft_operation::Install, source)) return SavedError().code != 0 ? SavedError().code : files::kDriverError;
  files::Commit();
  if (int err = files::ErrorCode()) {
    files::Rollback();
    return err;
  }
  return 0;
}

int SoftwareChangeOperation(std::int64_t dateOutBefore, std::int64_t dateOutAfter) {
  // Only going from no removal date to one counts as a removal: 0 to 80000 is Remove, while 80000
  // to 80100 and 80000 back to 0 are both Change.
  return dateOutBefore == 0 && dateOutAfter != 0 ? soft_operation::Remove : soft_operation::Change;
}

// ---- hooks of the integrity routines ----------------------------------------------

namespace {
// Compares the declaration's address, so a mirror of the same physical file would not match.
bool IsHard(const IntegrityFile& r) { return r.file == &HRD; }
bool IsSoft(const IntegrityFile& r) { return r.file == &SFT; }
}  // namespace

std::vector<const files::Declaration*> JournalFilesFor(const IntegrityFile& routine, bool forDelete) {
  // Deleting an item also writes a deletion row for each of its programs, so the software journal
  // has to be in that transaction too.
  if (IsHard(routine)) return forDelete ? std::vector<const files::Declaration*>{&BHR, &BSF}
                                        : std::vector<const files::Declaration*>{&BHR};
  if (IsSoft(routine)) return {&BSF};
  return {};
}

JournalStored JournalBeforeUpdate(const IntegrityFile& routine, const files::Position& position) {
  JournalStored stored;
  // For other files taken stays false, which makes JournalAfterUpdate do nothing.
  if (!IsHard(routine) && !IsSoft(routine)) return stored;
  const files::Declaration& file = *routine.file;
  // Holds the changed record while the stored one is read into the same buffer, and puts it back
  // on return, so that the caller's write stores the new values.
  files::KeepRecord keep(file);
  files::Reget(file, position);
  // If the stored record cannot be read there is nothing to compare with, and no row is written
  // for this update.
  if (files::ErrorCode() != 0) return stored;
  stored.taken = true;
  if (IsHard(routine)) {
    stored.place = PlaceOfItem();
  } else {
    stored.dateOut = files::GetInt(SFT, SFT_DATE_OUT);
  }
  return stored;
}

bool JournalAfterUpdate(const IntegrityFile& routine, const JournalStored& stored) {
  if (!stored.taken) return true;
  // Called after the write, with the new values still in the buffer. JournalItemMove decides
  // whether a row is due, whereas a software update below gets a row even if no field differs.
  if (IsHard(routine)) return JournalItemMove(hard_operation::Form, stored.place, PlaceOfItem());
  if (IsSoft(routine))
    return JournalSoftware(SoftwareChangeOperation(stored.dateOut, files::GetInt(SFT, SFT_DATE_OUT)), kByHand);
  return true;
}

// Must run before the record is deleted: the software rows find their item by reading it from the
// file.
bool JournalBeforeDelete(const IntegrityFile& routine) {
  if (IsSoft(routine)) return JournalSoftware(soft_operation::Delete, kByHand);
  if (!IsHard(routine)) return true;
  const ItemPlace place = PlaceOfItem();
  if (!JournalItemMove(hard_operation::Delete, place, ItemPlace{})) return false;
  // The programs installed on it go with it: each gets its deletion row.
  files::KeepRecord keep(SFT);
  // The key is primed with the item's number alone and the other fields cleared, so the walk
  // starts at the item's first program.
  files::Clear(SFT);
  files::SetInt(SFT, SFT_HARD_ID, place.hid);
  files::SetFrom(SFT, SFT_BY_HARD);
  for (;;) {
    files::Next(SFT);
    // The key keeps one item's programs together, so the first row with another number ends the
    // walk.
    if (files::ErrorCode() != 0 || files::GetInt(SFT, SFT_HARD_ID) != place.hid) break;
    // The walk can go on after this call because JournalSoftware reads SFT's buffer without
    // changing or moving it.
    if (!JournalSoftware(soft_operation::Delete, kByHand)) return false;
  }
  return true;
}

}  // namespace kest::core

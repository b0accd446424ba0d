// The inside of the indexed-file driver, shared by its sources; nothing
// outside platform/files includes it. Storage choices are in docs/files.md;
// the shape in short:
//   - one database per physical file, one table per declaration name
//     ("file!TABLE"), a meta table _kest_tables with the layout signature
//     and the owner verifier of each table;
//   - a column per field (per element of a DIM), a folded shadow column per
//     string key component, an index per declared key (partial for OPT);
//   - "_id" is the record identity, "_rev" counts the rewrites (WATCH);
//   - every statement runs to its one row and is reset at once, so no read
//     lock outlives an operation; busy files are waited for in our own loop.
//
// The sources, by concern:
//   errors.cpp       outcome of the last operation, texts of the codes
//   compiled.cpp     declarations compiled to columns, keys and SQL; table checks
//   connections.cpp  connections, busy waits, per-thread state, transactions
//   reads.cpp        keyed and positioned reads, walks and their read-ahead
//   owner.cpp        owner verifiers
//   files.cpp        open, create, key rebuilds and writes
//   fields.cpp       the record buffer: fields, BLOBs, Clear
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/share_lock.h"

namespace kest::files::detail {

inline constexpr int kApplicationId = 0x4B455354;  // marks a database as one of ours

// ---------------------------------------------------------------- errors

void Ok();
int Fail(int code, std::string detail = {}, int file_code = 0);
// A failure no wait can mend (ErrorIsFinal): a login the server refused.
int FailFinal(int code, std::string detail);
inline bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
// The code of a failed SQLite call.
int FailSqlite(sqlite3* db, int rc);

// ---------------------------------------------------------------- waits

std::int64_t NowMs();
void WaitMs(int ms);
int BusyMs();

// ---------------------------------------------------------------- layouts

std::string Quote(std::string_view name);      // an identifier
std::string QuoteText(std::string_view text);  // a string literal
std::string UpperAscii(std::string_view s);

struct Slot {
  int field = 0;
  FieldType type = FieldType::Long;
  int size = 0;
  int places = 0;
  std::string column;
  // the least and the most value a number field holds (FitsField)
  std::int64_t least = INT64_MIN, most = INT64_MAX;
};
struct Part {
  int slot = 0;
  bool text = false;
  std::string column;  // the shadow column for text, else the field's column
  int shadow = -1;     // index of that shadow column, for text
};
struct Key {
  std::string stored;  // name without the label: "BY_ID"
  unsigned flags = 0;
  bool built = false;  // has components and is not a dynamic index
  std::vector<Part> parts;
  std::string opt;     // "(a<>'' OR b<>0)" for OPT keys, else ""
  // A walk over the key reads its rows without the folded key values when
  // the key's one text part is its first: the walk takes the folded value
  // of the record it stands on only when it has to seek from there (see
  // Instance::walk_lazy), and what else than text a text column can hold
  // (a BLOB: numbers become text there) sorts after all text, where one
  // look finds it. Otherwise a walk reads the folded values of the key's
  // own text parts with every row.
  bool lazy_fold = false;
  std::string walk_columns;         // select list of a walk over the key
  std::vector<int> walk_shadows;    // the shadow columns in it, in order
  int first_level_slot = 0;         // statement slot of its first seek level
};
// Names looked up as they are given, without a copy (NameEntry).
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Compiled {
  const Declaration* decl = nullptr;
  std::vector<Slot> slots;
  std::vector<int> first_slot;  // per field
  std::vector<std::string> blob_columns;
  std::vector<Key> keys;
  std::vector<int> shadow_slot;  // slot of each shadow column
  std::vector<std::string> shadow_column;
  std::string signature;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> field_by_name, key_by_name, blob_by_name;
  std::string columns;  // select list: _id, _rev, fields, blobs, shadows
  std::string walk_columns;  // of a walk in file order: _id, _rev, fields, blobs
  int level_slots_end = 0;   // past the last key's seek-level slots
  // Records delivered into a record buffer of the declaration, on every
  // thread: what RecordsRead reports.
  mutable std::atomic<std::int64_t> records_read{0};
};

const Compiled& Compile(const Declaration& d);
// A field's, key's or BLOB's entry in one of Compiled's maps by its name
// as the caller gives it: the names declared are mostly upper case
// already, and looked up as given before in upper case.
template <class Map>
typename Map::const_iterator NameEntry(const Map& names, std::string_view name) {
  auto it = names.find(name);
  return it != names.end() ? it : names.find(UpperAscii(name));
}
// What differs between the layout signature a table was made under and the
// declaration's now: the fields, their types, the keys (for a refused open).
std::string LayoutDifference(const std::string& recorded, const std::string& declared);
const Declaration* FindLabel(std::string_view label);
// The columns of a record after "_id" and "_rev" (", <column> <type>..."),
// in the back end's types: text for fields and folded keys, integer, blob.
std::string RecordColumns(const Compiled& c, const std::string& text, const std::string& integer,
                          const std::string& blob);
std::string TableSql(const Compiled& c, const std::string& table);
std::string IndexName(const std::string& table, const Key& key);
std::string IndexSql(const Compiled& c, const std::string& schema, const std::string& table,
                     const Key& key);

// ---------------------------------------------------------------- values

struct Cell {
  std::int64_t i = 0;
  std::string s;
};

// ---------------------------------------------------------------- connections

struct Conn;

// The statements of one table on one connection, made when first needed.
struct TableHandle {
  Conn* conn = nullptr;
  const Compiled* c = nullptr;
  std::string schema, table;
  std::vector<sqlite3_stmt*> stmts;
  // The PUTs that write some columns only, by the columns they write (a
  // character per field slot, then per BLOB: 1 written).
  std::unordered_map<std::string, sqlite3_stmt*> updates;
  ~TableHandle() {
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
    for (auto& [columns, s] : updates) sqlite3_finalize(s);
  }
};

// Taken by every Conn when made and when it forgets its statements: a
// handle found through a Conn of the same generation is still there.
std::uint64_t NextConnGeneration();

struct Conn {
  sqlite3* db = nullptr;
  std::map<std::pair<const Compiled*, std::string>, std::unique_ptr<TableHandle>> handles;
  std::uint64_t generation = NextConnGeneration();
  // Finalizes every statement (they are made again when next needed).
  void Forget() {
    handles.clear();
    generation = NextConnGeneration();
  }
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    handles.clear();
    if (db != nullptr) sqlite3_close_v2(db);
  }
  TableHandle& Handle(const Compiled& c, const std::string& schema, const std::string& table);
};

int OpenConn(Conn& conn, const std::string& path, bool create);
// A step that waits while the file is busy. The statement is reset before
// every wait, so nothing of ours stays locked while we sleep (outside a
// transaction; inside one the transaction's own locks stay, as they must).
int StepWaiting(sqlite3_stmt* st, std::int64_t wait_ms);
// The same for a statement that gives one row (RETURNING) and then ends:
// its end, where a statement outside a transaction commits, may find the
// file busy too (another station reading it), and the statement, rolled
// back by SQLite, is run again. SQLITE_DONE with the row's first column in
// *first (0 without a row), or the failure.
int StepReturningWaiting(sqlite3_stmt* st, std::int64_t wait_ms, std::int64_t* first);
// Runs one statement of setup SQL (no rows wanted), waiting while busy.
int ExecWaiting(sqlite3* db, const std::string& sql, std::int64_t wait_ms);

// ---------------------------------------------------------------- state

struct FileConn {
  std::string path;
  Conn conn;
  int users = 0;
  FileConn();
  FileConn(const FileConn&) = delete;
  FileConn& operator=(const FileConn&) = delete;
  ~FileConn();
};

// The connections of this process (every thread's) to database closed for
// a step that puts another file in its place, and opened again on the new
// one after it; the opens on them stay open all along. Refused (false,
// nothing closed) while one of them, or a transaction over several files
// of any thread, is inside a transaction on it, or while a thread waits
// for a busy file (its statement would be gone under it).
// Called with the runtime's baton held, so no other thread is inside a
// call of the files layer.
class ConnectionsAway {
 public:
  explicit ConnectionsAway(const std::string& database);
  ConnectionsAway(const ConnectionsAway&) = delete;
  ConnectionsAway& operator=(const ConnectionsAway&) = delete;
  ~ConnectionsAway();  // opens them again
  bool away() const { return away_; }

 private:
  std::vector<FileConn*> closed_;
  bool away_ = false;
};

enum class WalkMode { None, Start, From, After };

struct Fetched {
  std::int64_t row = 0, rev = 0;
  std::vector<Cell> cells;
  std::vector<std::string> blobs;
  std::vector<std::string> shadows;  // folded key values as stored
};

// Moves on at every write of this process; rows read ahead before it moved
// are not served.
extern std::atomic<std::uint64_t> g_write_generation;
inline void Wrote() { g_write_generation.fetch_add(1); }

// A file as it is now, as the read-ahead and the caches judge it: two
// equal stamps mean nothing was written to it in between, by this process
// or by another station. Its source is what it was looked at through (the
// file of the database; on the server, the connection); the counter is the
// file header's change counter, the mark the server's snapshot (which
// transactions it sees: equal snapshots see the same rows). A stamp without
// a source (one that cannot be looked at) equals none.
struct FileStamp {
  const void* source = nullptr;
  std::uint64_t counter = 0;
  std::uint64_t generation = 0;
  std::string mark;
  bool Same(const FileStamp& o) const {
    return source != nullptr && source == o.source && counter == o.counter && generation == o.generation &&
           mark == o.mark;
  }
};

// Rows read ahead are served without a look at their file for at most this
// long after the last look found it unchanged: a look costs a system call
// in a folder, a round trip to a server.
inline constexpr std::int64_t kRecheckMicros = 250;
inline constexpr std::int64_t kServerRecheckMicros = 2000;
// The clock of those looks, in microseconds: the steady clock, or the
// clock of the waits while SetClock replaces it (tests then decide when
// the interval has passed).
extern std::atomic<bool> g_clock_replaced;
std::int64_t SteadyMicros();

// A walk reads ahead kFirstBatch rows first, then kBatchGrowth times the
// rows it used of the last batch, up to kMaxBatch in a folder and
// kMaxServerBatch on a server (a walk that writes as it goes uses one row
// of each and keeps reading few). Each batch is a read transaction of its
// own, which in a folder costs a few system calls (the file's lock, the
// journal's look, the header's read): a long walk soon reads many rows
// at a time.
inline constexpr int kFirstBatch = 4;
inline constexpr int kBatchGrowth = 4;
inline constexpr int kMaxBatch = 1024;
inline constexpr int kMaxServerBatch = 2048;
// Rows with BLOBs are read ahead fewer at a time: a batch holds about this
// many bytes of BLOBs at most (one row at least), judged by the last batch.
inline constexpr std::size_t kBatchBlobBytes = 8u << 20;

struct Instance {
  const Compiled* c = nullptr;
  bool per_thread = true;
  bool open = false;
  bool needs_build = false;
  int mode = 0;
  std::string name, db_path, table;
  ShareLock lock;
  FileConn* fc = nullptr;

  std::vector<Cell> buf;
  std::vector<std::string> blobs;
  // Where Route found the open's table last: the handle, for the
  // connection of that generation and the transaction then active.
  struct RouteSeen {
    const void* txn = nullptr;
    const Conn* conn = nullptr;
    std::uint64_t generation = 0;
    TableHandle* handle = nullptr;
  } route;
  std::vector<Cell> key_vals;         // a keyed read's values, kept for their room
  std::vector<std::string> folded;    // an ADD's folded key values, the same
  // What the buffer changed of the record as stored, for a PUT that writes
  // only that: known while row and rev are the current record's (cur,
  // cur_rev), as a read or a write of it left them; before holds the value
  // as stored of each field slot set since. Anything else that fills the
  // buffer (Clear, KeepRecord, a view) makes it unknown (row 0), and a PUT
  // then writes the whole record.
  struct Changes {
    std::int64_t row = 0, rev = 0;
    std::vector<Cell> before;
    std::vector<char> slots, blobs;  // set since
    bool any = false;
  } changes;
  Fetched scratch;
  // Rows read ahead by the walk in one statement. They are served only
  // while nothing can have changed since: the stamp of the file taken for
  // them (FileStamp: no write by this process, no other station's commit)
  // is still the file's when looked at again.
  std::vector<Fetched> batch;
  std::size_t batch_pos = 0, batch_len = 0;
  bool batch_forward = true;
  bool batch_folded = true;  // the rows hold the folded values of the walk's key
  FileStamp batch_stamp;
  std::int64_t batch_checked = 0;  // when the stamp was last found unchanged (steady µs)
  std::uint64_t batch_checked_ticks = 0;  // the same on the processor's counter (LookTicks)
  int batch_size = kFirstBatch;
  std::size_t batch_blob_row_bytes = 0;  // BLOB bytes a row of the last batch held, on average

  std::int64_t cur = 0;  // current record, 0 for none
  std::int64_t cur_rev = 0;
  bool watched = false;
  bool watch_armed = false;

  int walk_key = -1;  // -1: file order
  WalkMode walk = WalkMode::None;
  bool from_edge = false;  // SetFrom: no record number, the edge of the value
  std::vector<Cell> walk_vals;
  std::int64_t walk_row = 0;
  // While walk_lazy is set, walk_vals lack the folded value of the first
  // key part (Key::lazy_fold): the record the walk stands on holds it,
  // row walk_at of the batch. The walk takes it from there when it seeks
  // again, while the record is still at revision walk_rev; a record
  // changed since then may have moved, and the walk stands again on the
  // last row before it in the batch that is still as read (or where the
  // batch began: batch_from), passing over the rows it delivered after it.
  bool walk_lazy = false;
  std::int64_t walk_rev = 0;
  std::size_t walk_at = 0;
  struct From {
    WalkMode mode = WalkMode::None;
    bool edge = false;
    std::vector<Cell> vals;
    std::int64_t row = 0;
  } batch_from;
  // Walk-key values of the current record when read. While cur_at_walk is
  // set they are walk_vals (the walk stands on the current record) and
  // cur_walk_vals itself holds nothing of use: a NEXT then saves a copy.
  std::vector<Cell> cur_walk_vals;
  bool cur_at_walk = false;
  // The same for cur_walk_vals: the current record (cur, cur_rev) holds
  // the folded value; once it changed, the record counts as moved.
  bool cur_walk_lazy = false;
  int cur_walk_key = -1;  // the key they are of
  std::unordered_set<std::int64_t> moved;  // rewritten by us during the walk, out of place

  // Set when a back end other than the embedded one serves the open
  // (backend.h), with that back end's state of the open.
  class Store* store = nullptr;
  std::shared_ptr<void> remote;
};

struct Txn {
  Conn conn;
  std::map<std::string, std::string> schemas;  // database path -> schema name
  std::vector<std::string> paths;              // the databases, main first, as attached
  // Kept by its thread between transactions over the same files, with its
  // statements and pages (ThreadState::idle): a transaction over them
  // begins on it again. A connection put away (ConnectionsAway) or one of
  // whose files no open of this process holds any more is closed, and
  // stale then: it is never used again.
  bool idle = false;
  bool stale = false;
  bool aborted = false;
  std::string abort_text;
  int abort_code = 0;
  Txn();  // known to ConnectionsAway, whichever thread runs it
  Txn(const Txn&) = delete;
  Txn& operator=(const Txn&) = delete;
  ~Txn();
};

struct ThreadState {
  std::map<std::string, std::unique_ptr<FileConn>> conns;
  std::unique_ptr<Txn> txn;
  std::vector<std::unique_ptr<Txn>> idle;  // transactions' connections kept, the latest last
  // The databases this thread reads together (ReadTogether), with how many
  // scopes ask for each.
  std::unordered_map<std::string, int> reading;
  std::unordered_map<const Declaration*, std::unique_ptr<Instance>> instances;
  // The instance asked for last: a walk asks for the same one row after row.
  const Declaration* last_declaration = nullptr;
  Instance* last_instance = nullptr;
  ~ThreadState() {
    last_declaration = nullptr;
    instances.clear();
    txn.reset();
    idle.clear();
    conns.clear();
  }
};
ThreadState& TS();
struct GlobalState {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<FileConn>> conns;
  std::unordered_map<const Declaration*, std::unique_ptr<Instance>> instances;
  ~GlobalState() {
    instances.clear();
    conns.clear();
  }
};
GlobalState& GS();

void ResetBuffer(Instance& in);
Instance& Inst(const Declaration& d);

// The buffer holds the current record as stored (read or just written).
inline void BufferStored(Instance& in) {
  in.changes.row = in.cur;
  in.changes.rev = in.cur_rev;
  if (!in.changes.any) return;
  std::fill(in.changes.slots.begin(), in.changes.slots.end(), 0);
  std::fill(in.changes.blobs.begin(), in.changes.blobs.end(), 0);
  in.changes.any = false;
}
// The buffer no longer tells what of the record as stored it changed.
inline void BufferUnknown(Instance& in) { in.changes.row = 0; }
// Before field slot (or BLOB) of the buffer is set: what it held as stored
// is kept, while that is known.
void NoteFieldSet(Instance& in, std::size_t slot);
void NoteBlobSet(Instance& in, std::size_t blob);
// The columns a PUT of the current record must write, as the key of
// TableHandle::updates ('1' for each field slot, then BLOB, that changed);
// "" when the buffer does not tell (the whole record is written).
std::string ChangedColumns(const Instance& in);

// ---------------------------------------------------------------- names

struct PhysicalName {
  std::string file, table, directory;
};
PhysicalName SplitName(std::string_view name);
bool IsDir(const std::string& p);
bool Exists(const std::string& p, std::int64_t* size = nullptr);
std::string Canonical(const std::string& file);
// 5 (reported) when the data file is a link that leads out of the folder
// its name gives, or nowhere: a writer of the shared folder must not point
// this program's writes at other files. 0 otherwise.
int RefuseOutsideLink(const PhysicalName& pn);

// ---------------------------------------------------------------- owner

inline constexpr int kOwnerRounds = 20000;  // PBKDF2 iterations of the owner verifier
inline constexpr int kMaxOwnerRounds = 1000000;  // the most a stored verifier may ask for
inline constexpr int kOwnerSaltBytes = 16;
inline constexpr std::size_t kOwnerVerifierBytes = 32;

// The owner password a declaration opens with ("" for none), and the one
// before it (SetPreviousOwnerPassword; "" for none).
std::string OwnerPassword(const Declaration& d);
std::string PreviousOwnerPassword(const Declaration& d);
// Every one before it, the most recent first.
std::vector<std::string> PreviousOwnerPasswords(const Declaration& d);
// The password an ENCRYPT declaration's pages are enciphered under, and
// the ones before it: its owner variable, whether or not the file also
// keeps a verifier of it (OWNER). A file enciphered without a verifier is
// told a wrong password by its pages' key check alone.
std::string CipherPassword(const Declaration& d);
std::vector<std::string> PreviousCipherPasswords(const Declaration& d);
// Whether d's files must be enciphered (SetOwnerFilesEnciphered) now.
bool MustBeEnciphered(const Declaration& d);
// A digest of what a derivation of password takes, for keeping its
// outcome under (never the password itself); "" when it cannot be made.
std::string DerivationKey(const std::string& password, std::string_view salt, int rounds);
// A new salt and verifier for the password; both "" for no password.
// False when the random source or PBKDF2 failed.
bool MakeVerifier(const std::string& password, std::string* salt, std::string* verifier);
enum class OwnerVerdict {
  kAdmits,
  kRefuses,  // a real mismatch
  kDamaged,  // rounds out of bounds, a verifier of the wrong size
  kFailed,   // PBKDF2 failed
};
OwnerVerdict JudgeVerifier(const std::string& password, const std::string& salt,
                           const std::string& verifier, int rounds);

// ---------------------------------------------------------------- checks

// Reads one integer from a query, waiting while busy.
int QueryInt(sqlite3* db, const std::string& sql, std::int64_t* out);
// Reads the first row's columns into out, in order (0 each without a row).
int QueryInts(sqlite3* db, const std::string& sql, std::initializer_list<std::int64_t*> out);
// 0 when every key's index is there as we make it, else 46 (or another code).
int CheckIndexes(sqlite3* db, const Compiled& c, const std::string& table);
// Whether the table of the declaration is there, ours, of the declared
// layout, with the right owner and its keys. Reads only, except that a
// table still under the previous owner password is given the current one.
int CheckTable(sqlite3* db, const Declaration& d, const Compiled& c, const std::string& table);
// 0 when the database (schema "main" or an attached one) holds only what
// the driver makes; else 47, naming the first foreign object (a trigger, a
// view, a virtual table, a table no declaration made).
int CheckSchema(sqlite3* db, const std::string& schema);

// ---------------------------------------------------------------- statements

enum StmtSlot {
  kInsert,
  kUpdate,
  kUpdateWatched,
  kDeleteRow,
  kDeleteWatched,
  kByRow,
  kCount,
  kEmpty,
  kBeginRead,  // one read transaction for the statements of one batch
  kEndRead,
  kFixed,  // first per-key slot
};
// Per key (and for the file order after the last key). kNextStart to
// kPrevFrom read a walk's next rows in one statement, the walk from a
// record seeking with a row value: how a server walks. A walk in a folder
// reads by levels instead, each statement a plain range of the index (a
// row value there costs a comparison on every row): from a record it
// reads first the records with the same key values after it (kFolderNextAfter
// and the like), then those whose last key part comes after, and so on up
// to the first part (the seek-level slots from Key::first_level_slot: two
// per part, forward and backward). The folder's walks read the columns of
// Key::walk_columns. kShadowOf reads the folded value of a record's first
// key values, when the record is still as read; kBlobsNext and kBlobsPrev
// find the first record of the walk's order whose first key part holds a
// BLOB where text belongs. kCountEqual counts the records with the key
// values bound.
enum KeyStmt {
  kGet,
  kNextStart,
  kPrevStart,
  kNextAfter,
  kNextFrom,
  kPrevAfter,
  kPrevFrom,
  kFolderNextStart,
  kFolderPrevStart,
  kFolderNextAfter,
  kFolderNextFrom,
  kFolderPrevAfter,
  kFolderPrevFrom,
  kShadowOf,
  kBlobsNext,
  kBlobsPrev,
  kCountEqual,
  kPerKey
};
inline constexpr int kFolderShift = kFolderNextStart - kNextStart;

sqlite3_stmt* Stmt(TableHandle& h, int slot, int* rc_out);
// The PUT of the current record that writes the columns given (as in
// TableHandle::updates) and their folded key columns, while the record is
// still at the revision read: the values ?1.. in the order of the record's
// columns, then the folded values, the BLOBs, the record ?n+1 and its
// revision ?n+2; the new revision is the next one.
sqlite3_stmt* UpdateStmt(TableHandle& h, const std::string& columns, int* rc_out);
// The SQL of a statement slot on the handle's table ("?N" parameters).
std::string StatementSql(const TableHandle& h, int slot);
// The UPDATE of PutAll: the column of slot written, and the revision moved
// on, in every record whose values of key are bound (?1..?n): the value is
// ?n+1 and, for a text field in a key, its folded value ?n+2, which the
// field's shadow columns take; below_zero: only where the column holds a
// number below 0.
std::string PutAllSql(const TableHandle& h, int key, int slot, bool below_zero);

// ---------------------------------------------------------------- routing

inline Txn* ActiveTxn() { return TS().txn.get(); }
// The statements through which this instance reaches its table now: the
// thread's transaction when it holds the file, else the instance's own.
TableHandle* Route(Instance& in, Txn** txn_out);
// After a failed statement in a transaction: SQLite may have ended the
// transaction itself (I/O errors do); then nothing more may be written in
// its name, or those writes would stand alone.
void NoteTxnFailure(Txn* txn);
// Common start of an operation on an open declaration.
Instance* Ready(const Declaration& d, bool writing = false);
// Ends this thread's read transaction of a ReadTogether on database, if
// one is open: a write or a transaction there comes next.
void EndReading(const std::string& database);

// ---------------------------------------------------------------- records

int FindKey(const Instance& in, std::string_view key);
// The key values of a record as the index holds them.
void KeyValues(const Instance& in, int key, const std::vector<Cell>& rec, std::vector<Cell>* out);
// The same of the buffer; false when the key is OPT and they are all
// blank: such records are not in the key at all.
bool BufferKeyValues(const Instance& in, int key, std::vector<Cell>* vals);
bool SameValues(const std::vector<Cell>& a, const std::vector<Cell>& b);
// After a PUT of the current record during a walk: when the record's value
// of the walk's key changed, the walk must not meet it again.
void NoteKeyMove(Instance& in);
// Whether a number column's stored value is one its field can hold.
// A value as a number or a text field of slot s stores it (as SetValue
// writes it).
std::int64_t NumberAsStored(const Slot& s, const Value& v);
std::string TextAsStored(const Slot& s, const Value& v);
inline bool FitsField(const Slot& s, std::int64_t v) { return v >= s.least && v <= s.most; }
// The least and the most value a field of the type (and size, for a
// DECIMAL) holds, for Slot::least and Slot::most.
void SetFieldRange(Slot& s);
// Fails with 47: a value its column cannot hold, in record row of c's
// file, both named; false.
bool FailDamaged(const Compiled& c, const std::string& column, std::int64_t row);

// The walk-key values of the current record as read (see cur_at_walk).
inline const std::vector<Cell>& CurWalkVals(const Instance& in) {
  return in.cur_at_walk ? in.walk_vals : in.cur_walk_vals;
}
// cur_walk_vals, to be filled with the current record's walk-key values.
inline std::vector<Cell>& SetCurWalkVals(Instance& in) {
  in.cur_at_walk = false;
  in.cur_walk_lazy = false;
  return in.cur_walk_vals;
}
// Before walk_vals changes: the current record keeps its values. The
// strings change places, so nothing is copied; walk_vals then holds what
// cur_walk_vals held, for its new values to be written over.
inline void KeepCurWalkVals(Instance& in) {
  if (!in.cur_at_walk) return;
  in.cur_walk_vals.swap(in.walk_vals);
  in.cur_walk_lazy = in.walk_lazy;
  in.cur_walk_key = in.walk_key;
  in.walk_lazy = false;
  in.cur_at_walk = false;
}
// Before a write of the current record: the walk-key values it had when
// read are completed from the file while it is still as read.
void SettleCurWalkVals(Instance& in);
// The statement slot of the walk's next rows in the direction asked.
int WalkSlot(const Instance& in, bool forward);
void BindRecord(sqlite3_stmt* st, const Instance& in, std::vector<std::string>* folded);
void NoCurrent(Instance& in);
void DropBatch(Instance& in);

// Records read again by position, kept while their file stays as it was:
// no write by this process (g_write_generation) and the same change
// counter in the file's header, looked at on every read, so another
// station's commit is always seen.
struct RegetCache {
  std::unordered_map<std::int64_t, Fetched> rows;
  std::unordered_map<std::string, std::int64_t> by_key;  // key values read by: the record, 0 none
  FileStamp stamp;
};
// Reget and Get, served from the cache when the record is in it and still fresh.
void RegetCached(const Declaration& file, const Position& position, RegetCache& cache);
void GetCached(const Declaration& file, std::string_view key, RegetCache& cache);

// The stamp of an open declaration's file now (see FileStamp).
FileStamp Stamp(const Declaration& file);
// Whether an open declaration's table is on a server (a look at its stamp
// is then a round trip).
bool OnServer(const Declaration& file);
FileStamp Stamp(Instance& in);

}  // namespace kest::files::detail

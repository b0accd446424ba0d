// Open, create, key rebuilds and the writes of the indexed-file driver.
// The shape of the storage and the sources of the driver are described
// in driver.h.
#include <algorithm>
#include <cstring>

#include "platform/files/backend.h"
#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/files/system_files.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

namespace {

// Rebuilds the index of one key, or of all built keys when only_key is negative, in a single write
// transaction: the folded columns and the indexes are renewed together or stay as they were.
void BuildKeys(const Declaration& d, int only_key) {
  // Runs Wrote() on the way out of all the returns below, the failed ones included.
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  Ok();
  Instance& in = Inst(d);
  if (!in.open) {
    Fail(kNotOpen);
    return;
  }
  // Refused when this thread's transaction includes this very database; one over other files does
  // not stand in the way.
  if (Txn* txn = ActiveTxn(); txn != nullptr && txn->schemas.count(in.db_path) != 0) {
    Fail(kDriverError, "перестройка ключей внутри транзакции");
    return;
  }
  if (in.store != nullptr) return in.store->Build(in, only_key);
  // An open read transaction of this thread would hold a read lock and keep the rebuild from
  // committing.
  EndReading(in.db_path);
  sqlite3* db = in.fc->conn.db;
  const Compiled& c = *in.c;
  // IMMEDIATE takes the write lock at the start, so the wait for another writer comes before any
  // work and not halfway through the steps.
  int rc = ExecWaiting(db, "BEGIN IMMEDIATE", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(db, rc);
    return;
  }
  std::vector<std::string> steps;
  std::string shadows;
  // Folded columns go into one UPDATE: shadows A2 of A and B2 of B give "A2"=kest_fold("A"),
  // "B2"=kest_fold("B"). The whole table is refreshed even when a single key is asked for, and
  // before the indexes are created over these values.
  for (std::size_t i = 0; i < c.shadow_column.size(); ++i) {
    const Slot& s = c.slots[static_cast<std::size_t>(c.shadow_slot[i])];
    if (!shadows.empty()) shadows += ", ";
    shadows += Quote(c.shadow_column[i]) + "=kest_fold(" + Quote(s.column) + ")";
  }
  if (!shadows.empty()) steps.push_back("UPDATE " + Quote(in.table) + " SET " + shadows);
  for (int k = 0; k < static_cast<int>(c.keys.size()); ++k) {
    const Key& key = c.keys[static_cast<std::size_t>(k)];
    // With only_key 2, keys 0 and 1 are passed over; with -1 the second test stops none.
    if (!key.built || (only_key >= 0 && k != only_key)) continue;
    steps.push_back("DROP INDEX IF EXISTS " + Quote(IndexName(in.table, key)));
    steps.push_back(IndexSql(c, "", in.table, key));
  }
  for (const std::string& sql : steps) {
    rc = ExecWaiting(db, sql, BusyMs());
    if (rc != SQLITE_DONE) break;
  }
  if (rc == SQLITE_DONE) rc = ExecWaiting(db, "COMMIT", BusyMs());
  if (rc != SQLITE_DONE) {
    // Reported before the ROLLBACK, since another statement replaces the error SQLite holds for
    // the connection. On some errors SQLite rolls back by itself; autocommit is then on again and
    // a second ROLLBACK would fail.
    FailSqlite(db, rc);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return;
  }
  // Prepared statements of this table may have been planned on the old indexes.
  in.fc->conn.Forget();
  // The check spans the table's keys, not just the one rebuilt, so mending one of two damaged keys
  // ends in 46 although that build was committed.
  in.needs_build = CheckIndexes(db, c, in.table) != 0;
  if (in.needs_build) Fail(kRebuildKeys);
}

// What BeginRowWrite prepares for Put and Delete. The statement stays with the table handle:
// callers reset it and do not finalize it.
struct RowWrite {
  Instance* in = nullptr;
  Txn* txn = nullptr;
  TableHandle* h = nullptr;
  sqlite3_stmt* st = nullptr;
};
// False means that the caller has nothing left to do, not that the write failed: a store has then
// carried it out itself. The error code tells which.
bool BeginRowWrite(const Declaration& d, int plain, int watched, RowWrite& w) {
  w.in = Ready(d, true);
  if (w.in == nullptr) return false;
  if (w.in->store != nullptr) {
    if (plain == kUpdate) {
      w.in->store->Put(*w.in);
    } else {
      w.in->store->Delete(*w.in);
    }
    return false;
  }
  if (w.in->cur == 0) {
    Fail(kNoRecord);
    return false;
  }
  SettleCurWalkVals(*w.in);
  w.h = Route(*w.in, &w.txn);
  int rc = 0;
  // The watched variant takes the revision as one more parameter after the record number, and the
  // caller must bind it.
  w.st = Stmt(*w.h, w.in->watched ? watched : plain, &rc);
  if (w.st == nullptr) {
    FailSqlite(w.h->conn->db, rc);
    return false;
  }
  return true;
}

// kFailed has been reported already. kChangedSince has not: the caller decides whether it is an
// error or calls for a whole write.
enum class Written { kDone, kFailed, kChangedSince };

// The PUT of the columns given (ChangedColumns) of the current record,
// while it is at the revision read.
Written PutChanged(Instance& in, TableHandle& h, Txn* txn, const std::string& columns) {
  int rc = 0;
  sqlite3_stmt* st = UpdateStmt(h, columns, &rc);
  if (st == nullptr) {
    FailSqlite(h.conn->db, rc);
    return Written::kFailed;
  }
  const Compiled& c = *in.c;
  // columns holds one character per slot, then one per BLOB; a folded column follows its slot.
  // Parameters run slots, folded values, BLOBs, record, revision. With three slots and one BLOB,
  // "0101" where slot 1 is a folded string binds the slot to ?1, its folded value to ?2, the BLOB
  // to ?3, the record to ?4 and the revision to ?5.
  int p = 1;
  for (std::size_t i = 0; i < c.slots.size(); ++i) {
    if (columns[i] != '1') continue;
    if (c.slots[i].type == FieldType::String) {
      sqlite3_bind_text(st, p++, in.buf[i].s.data(), static_cast<int>(in.buf[i].s.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(st, p++, in.buf[i].i);
    }
  }
  // The folded values are all collected before the first is bound: with SQLITE_STATIC SQLite keeps
  // the pointer, and a push_back that regrows the vector would move short strings away from under
  // it.
  std::vector<std::string> folded;
  for (int slot : c.shadow_slot) {
    if (columns[static_cast<std::size_t>(slot)] != '1') continue;
    folded.push_back(text::FoldKey(in.buf[static_cast<std::size_t>(slot)].s));
  }
  for (const std::string& f : folded) sqlite3_bind_text(st, p++, f.data(), static_cast<int>(f.size()), SQLITE_STATIC);
  for (std::size_t b = 0; b < c.blob_columns.size(); ++b) {
    if (columns[c.slots.size() + b] != '1') continue;
    // An empty BLOB is stored as NULL, not as a value of zero length.
    if (in.blobs[b].empty()) {
      sqlite3_bind_null(st, p++);
    } else {
      sqlite3_bind_blob(st, p++, in.blobs[b].data(), static_cast<int>(in.blobs[b].size()), SQLITE_STATIC);
    }
  }
  sqlite3_bind_int64(st, p, in.cur);
  sqlite3_bind_int64(st, p + 1, in.cur_rev);
  rc = StepWaiting(st, BusyMs());
  Wrote();
  sqlite3_reset(st);
  // The statement outlives this call, while its bindings point into the record buffer and the
  // local folded strings.
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h.conn->db, rc);
    NoteTxnFailure(txn);
    return Written::kFailed;
  }
  // No row had both this number and this revision: another write moved it on, or the record is
  // gone.
  if (sqlite3_changes(h.conn->db) == 0) return Written::kChangedSince;
  // The update matched the revision held and returns none, so the new one is worked out here: 7
  // becomes 8.
  in.cur_rev = in.cur_rev + 1;
  BufferStored(in);
  NoteKeyMove(in);
  return Written::kDone;
}

}  // namespace

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------- open

void Open(const Declaration& d, int mode) {
  Ok();
  Instance& in = Inst(d);
  if (in.open) {
    Fail(kAlreadyOpen);
    return;
  }
  if (d.path == nullptr) {
    Fail(kFileNotFound);
    return;
  }
  std::string name(text::TrimRight(*d.path));
  if (Store* store = StoreFor(name)) return store->Open(d, in, name, mode);
  PhysicalName pn = SplitName(name);
  if (pn.file.empty()) {
    Fail(kFileNotFound);
    return;
  }
  if (!Exists(pn.file)) {
    // 2 when the directory is there but the file is not, 3 when the directory itself is missing.
    Fail(IsDir(pn.directory) ? kFileNotFound : kPathNotFound);
    return;
  }
  if (RefuseOutsideLink(pn) != 0) return;
  std::string path = Canonical(pn.file);
  NoteCipher(path, d);
  // The lock is asked for the table within the file, before the connection is opened; the failed
  // exits further down have to release it.
  if (std::string why; in.lock.Acquire(path, pn.table, mode, &why) != 0) {
    if (in.lock.unusable()) FailFinal(kAccessDenied, why);  // no wait makes it usable
    else Fail(kAccessDenied, why);
    return;
  }
  auto& conns = in.per_thread ? TS().conns : GS().conns;
  // Declared outside the if so that the mutex stays held to the end of Open: lookup, insertion and
  // user count change as one. A per-thread declaration uses its own thread's map and takes no
  // mutex.
  std::unique_lock<std::mutex> glock;
  if (!in.per_thread) glock = std::unique_lock(GS().mutex);
  auto it = conns.find(path);
  if (it == conns.end()) {
    auto fc = std::make_unique<FileConn>();
    fc->path = path;
    if (OpenConn(fc->conn, path, false) != 0) {
      in.lock.Release();
      return;
    }
    it = conns.emplace(path, std::move(fc)).first;
  }
  FileConn* fc = it->second.get();
  int rc = CheckTable(fc->conn.db, d, *in.c, pn.table);
  if (rc == 0 || rc == kRebuildKeys) {
    // The pointer stays null unless these files must be enciphered, which skips the test. A plain
    // file turns rc into an error, and the block below undoes the open.
    sqlite3_file* file = nullptr;
    if (MustBeEnciphered(d)) sqlite3_file_control(fc->conn.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (file != nullptr && FilePlain(file)) {
      rc = Fail(kAccessDenied, "файл не зашифрован, хотя был зашифрован: его подменили или записали без пароля, " + path);
    }
  }
  if (rc != 0 && rc != kRebuildKeys) {
    in.lock.Release();
    // No users means that this attempt opened the connection, so it goes again; one that other
    // opens share is kept.
    if (fc->users == 0) conns.erase(it);
    return;
  }
  // The open state is filled in after the checks have passed, so a failed open leaves the
  // declaration closed.
  ++fc->users;
  in.fc = fc;
  in.open = true;
  in.needs_build = rc == kRebuildKeys;
  in.mode = mode;
  in.name = name;
  in.db_path = path;
  in.table = pn.table;
  NoCurrent(in);
  in.walk = WalkMode::None;
  // Left open on 46, so that the keys can be rebuilt through this open.
}

void Close(const Declaration& d) {
  Ok();
  Instance& in = Inst(d);
  // Closing a declaration that is not open is no error.
  if (!in.open) return;
  if (in.store != nullptr) return in.store->Close(in);
  in.open = false;
  in.needs_build = false;
  in.mode = 0;
  in.lock.Release();
  NoCurrent(in);
  in.walk = WalkMode::None;
  in.moved.clear();
  DropBatch(in);
  auto& conns = in.per_thread ? TS().conns : GS().conns;
  std::unique_lock<std::mutex> glock;
  if (!in.per_thread) glock = std::unique_lock(GS().mutex);
  // Opens of one file share a connection within their map: with two users the first Close leaves
  // the count at 1, the second destroys the connection.
  if (in.fc != nullptr && --in.fc->users == 0) conns.erase(in.fc->path);
  in.fc = nullptr;
}

namespace {

// Ends a failed setup transaction of our own connection.
void RollbackSetup(sqlite3* db) {
  // Does nothing when no transaction is open, so it may follow a failed BEGIN or an error on which
  // SQLite rolled back by itself.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// CREATE, and CreateIfMissing when replace is false.
void CreateTable(const Declaration& d, bool replace) {
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  Ok();
  Instance& in = Inst(d);
  if (d.path == nullptr) {
    Fail(kPathNotFound);
    return;
  }
  if (Store* store = StoreFor(*d.path)) return store->Create(d, std::string(text::TrimRight(*d.path)), replace);
  PhysicalName pn = SplitName(*d.path);
  if (pn.file.empty() || !IsDir(pn.directory)) {
    Fail(kPathNotFound);
    return;
  }
  if (IsDir(pn.file)) {
    Fail(kAccessDenied, "это каталог");
    return;
  }
  if (RefuseOutsideLink(pn) != 0) return;
  std::string path = Canonical(pn.file);
  // Nobody may have the table open while it is replaced (not even we). A
  // table made only when missing needs no such lock: nobody can have open
  // what is not there, and one that another station made and opened
  // meanwhile is found under the write lock below and left alone.
  detail::ShareLock guard;
  if (std::string why; replace && guard.Acquire(path, pn.table, kExclusive, &why) != 0) {
    if (guard.unusable()) FailFinal(kAccessDenied, why);
    else Fail(kAccessDenied, why);
    return;
  }
  EndReading(path);  // this thread's read lock would keep the making out
  // The table is made on a connection of its own, outside the shared maps, and the declaration is
  // not opened by it: Open has to follow.
  Conn conn;
  NoteCipher(path, d);
  if (OpenConn(conn, path, true) != 0) return;
  // What the file holds is looked at under the write lock: another process
  // may have been making it while we found it missing.
  int rc = ExecWaiting(conn.db, "BEGIN IMMEDIATE", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(conn.db, rc);
    RollbackSetup(conn.db);
    return;
  }
  std::int64_t app = 0, tables = 0, present = 0;
  rc = QueryInt(conn.db, "PRAGMA application_id", &app);
  if (rc == SQLITE_OK) rc = QueryInt(conn.db, "SELECT count(*) FROM sqlite_master", &tables);
  // Looked up just for CreateIfMissing in a file that is already ours. For Create, present stays 0
  // and the table is replaced.
  if (rc == SQLITE_OK && !replace && app == kApplicationId) {
    rc = QueryInt(conn.db,
                  "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=" +
                      QuoteText(pn.table) + " COLLATE NOCASE",
                  &present);
  }
  if (rc != SQLITE_OK) {
    FailSqlite(conn.db, rc);
    RollbackSetup(conn.db);
    return;
  }
  // A new database holds no schema objects and passes whatever its id. One with another id and
  // three objects belongs to some other program and is left as it is.
  if (app != kApplicationId && tables != 0) {
    RollbackSetup(conn.db);
    Fail(kBadLayout, "не файл данных этой программы");
    return;
  }
  if (app == kApplicationId && CheckSchema(conn.db, "main") != 0) {
    RollbackSetup(conn.db);
    return;
  }
  if (present != 0) {  // made meanwhile by another process: it stays as it is
    RollbackSetup(conn.db);
    return;
  }
  const Compiled& c = *in.c;
  std::string salt, verifier;
  std::string password = OwnerPassword(d);
  if (!MakeVerifier(password, &salt, &verifier)) {
    // A table without a sound verifier would open with any password.
    RollbackSetup(conn.db);
    Fail(kDriverError, "не вычислена проверка пароля владельца");
    return;
  }
  std::vector<std::string> steps;
  // The id lies in the database header and is set under the transaction, so a failed creation does
  // not leave the file marked.
  if (app != kApplicationId) steps.push_back("PRAGMA application_id=" + std::to_string(kApplicationId));
  steps.push_back(
      "CREATE TABLE IF NOT EXISTS _kest_tables (name TEXT PRIMARY KEY COLLATE NOCASE, "
      "signature TEXT NOT NULL, salt BLOB, verifier BLOB, rounds INTEGER NOT NULL DEFAULT 0)");
  // Dropping a table takes its indexes along, so the index steps do not meet the old ones.
  steps.push_back("DROP TABLE IF EXISTS " + Quote(pn.table));
  steps.push_back(TableSql(c, pn.table));
  for (const Key& k : c.keys) {
    if (k.built) steps.push_back(IndexSql(c, "", pn.table, k));
  }
  for (const std::string& sql : steps) {
    rc = ExecWaiting(conn.db, sql, BusyMs());
    if (rc != SQLITE_DONE) break;
  }
  if (rc == SQLITE_DONE) {
    sqlite3_stmt* st = nullptr;
    // The name is a NOCASE primary key, so the entry of a replaced table is overwritten even when
    // its name was spelled in another case.
    rc = sqlite3_prepare_v2(conn.db,
                            "INSERT OR REPLACE INTO _kest_tables (name, signature, salt, verifier, "
                            "rounds) VALUES (?1, ?2, ?3, ?4, ?5)",
                            -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, pn.table.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, c.signature.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 3, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 4, verifier.data(), static_cast<int>(verifier.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 5, password.empty() ? 0 : kOwnerRounds);
      rc = StepWaiting(st, BusyMs());
      sqlite3_finalize(st);
    }
  }
  // rc is SQLITE_DONE here when the steps and the table's entry all went through; a failed prepare
  // keeps its own code and ends in the rollback.
  if (rc == SQLITE_DONE) rc = ExecWaiting(conn.db, "COMMIT", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(conn.db, rc);
    RollbackSetup(conn.db);
  }
}

}  // namespace

void Create(const Declaration& d) { CreateTable(d, true); }
void CreateIfMissing(const Declaration& d) { CreateTable(d, false); }

int RemoveDataFile(std::string_view name) {
  if (Store* store = StoreFor(name)) return store->Remove(std::string(text::TrimRight(name)));
  PhysicalName pn = SplitName(name);
  if (pn.file.empty() || !Exists(pn.file)) return Fail(kFileNotFound);
  const std::string path = Canonical(pn.file);
  if (OwnPresence(path) || OtherProcessPresent(path)) return Fail(kAccessDenied, "файл открыт");
  if (std::string why; !RemoveFile(path, &why)) return Fail(kAccessDenied, why);
  // A companion that cannot be removed is passed over. A journal left behind could be played back
  // by SQLite into a new file of the same name.
  for (const std::string& companion : {path + "-journal", LockFileName(path), PresenceFileName(path)}) {
    RemoveFile(companion);
  }
  Ok();
  return 0;
}

std::string Name(const Declaration& d) {
  Instance& in = Inst(d);
  // An open file answers with the name it was opened by, even if the path variable has changed
  // since.
  if (in.open) return in.name;
  return d.path != nullptr ? std::string(text::TrimRight(*d.path)) : std::string();
}

std::string Durability(const Declaration& d) {
  Instance* in = Ready(d);
  if (in == nullptr || in->store != nullptr || in->fc == nullptr || in->fc->conn.db == nullptr) return {};
  sqlite3* db = in->fc->conn.db;
  std::int64_t level = -1;
  QueryInt(db, "PRAGMA synchronous", &level);
  std::string mode;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    if (const unsigned char* t = sqlite3_column_text(st, 0)) mode = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  static const char* const kLevels[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  // Level 2 gives "FULL"; a value outside 0 to 3 is shown as a number. The to_string temporary
  // lives until the whole expression is done, so its c_str() stays valid.
  return std::string("synchronous ") + (level >= 0 && level <= 3 ? kLevels[level] : std::to_string(level).c_str()) +
         ", journal " + mode;
}

int FileStatus(const Declaration& d) {
  Instance& in = Inst(d);
  return in.open ? in.mode : 0;
}

std::int64_t Records(const Declaration& d) {
  Instance* in = Ready(d);
  if (in == nullptr) return 0;
  if (in->store != nullptr) return in->store->Records(*in);
  Txn* txn = nullptr;
  TableHandle* h = Route(*in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kCount, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return 0;
  }
  rc = StepWaiting(st, BusyMs());
  // The column must be read before the reset. A failure gives 0 too, so the error code has to tell
  // it from an empty table.
  std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  if (rc != SQLITE_ROW) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
  }
  return n;
}

void Empty(const Declaration& d) {
  Instance* in = Ready(d, true);
  if (in == nullptr) return;
  if (in->store != nullptr) return in->store->Empty(*in);
  Txn* txn = nullptr;
  TableHandle* h = Route(*in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kEmpty, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return;
  }
  rc = StepWaiting(st, BusyMs());
  Wrote();
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
  }
  // The current record is dropped even when the statement failed on its step.
  NoCurrent(*in);
}

void Build(const Declaration& d) { BuildKeys(d, -1); }
void Build(const Declaration& d, std::string_view key) {
  Instance& in = Inst(d);
  auto it = NameEntry(in.c->key_by_name, key);
  if (it == in.c->key_by_name.end()) {
    Fail(kDriverError, "ключ не описан: " + std::string(key));
    return;
  }
  // A declared key that is not marked built passes the name check but gets no index: BuildKeys
  // then refreshes just the folded columns.
  BuildKeys(d, it->second);
}

// ---------------------------------------------------------------- writes

void Add(const Declaration& d) {
  Instance* inp = Ready(d, true);
  if (inp == nullptr) return;
  Instance& in = *inp;
  if (in.store != nullptr) return in.store->Add(in);
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kInsert, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return;
  }
  BindRecord(st, in, &in.folded);
  rc = StepWaiting(st, BusyMs());
  Wrote();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
    return;
  }
  // The rowid serves as the record number and must be read before this connection inserts anything
  // else.
  in.cur = sqlite3_last_insert_rowid(h->conn->db);
  in.cur_rev = 1;
  BufferStored(in);
  in.watched = false;
  // The new record becomes the current one in the middle of a walk, so its values of the walk key
  // are taken from the buffer.
  if (in.walk != WalkMode::None) KeyValues(in, in.walk_key, in.buf, &SetCurWalkVals(in));
}

void Put(const Declaration& d) {
  RowWrite w;
  if (!BeginRowWrite(d, kUpdate, kUpdateWatched, w)) return;
  Instance& in = *w.in;
  Txn* txn = w.txn;
  TableHandle* h = w.h;
  sqlite3_stmt* st = w.st;
  int rc = 0;
  // Only what changed is written while the record is as it was read: the
  // indexes of the columns left alone are not touched. A record another
  // station wrote meanwhile is written whole, as it always was (refused
  // when watched).
  if (const std::string columns = ChangedColumns(in); !columns.empty()) {
    switch (PutChanged(in, *h, txn, columns)) {
      case Written::kDone: return;
      case Written::kFailed: return;
      case Written::kChangedSince:
        if (in.watched) {
          Fail(kChanged);
          return;
        }
        break;
    }
  }
  BindRecord(st, in, &in.folded);
  // The record number follows the columns: 5 slots, 2 folded columns and 1 BLOB take ?1 to ?8, so
  // the record is ?9 and, when watched, the revision ?10.
  const int after = static_cast<int>(in.c->slots.size() + in.c->shadow_column.size() +
                                     in.c->blob_columns.size()) + 1;
  sqlite3_bind_int64(st, after, in.cur);
  if (in.watched) sqlite3_bind_int64(st, after + 1, in.cur_rev);
  // Stays 0 when the statement matches no row, which is how a missing or changed record is told
  // from a written one.
  std::int64_t rev = 0;
  rc = StepReturningWaiting(st, BusyMs(), &rev);
  Wrote();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
    return;
  }
  if (rev == 0) {
    Fail(in.watched ? kChanged : kNoRecord);
    return;
  }
  // An unwatched write may meet a later revision than the one read, so the new one comes from the
  // statement: read at 4 and moved to 5 by another station, it is now 6, not 5.
  in.cur_rev = rev;
  BufferStored(in);
  NoteKeyMove(in);
}

void Delete(const Declaration& d) {
  RowWrite w;
  if (!BeginRowWrite(d, kDeleteRow, kDeleteWatched, w)) return;
  Instance& in = *w.in;
  Txn* txn = w.txn;
  TableHandle* h = w.h;
  sqlite3_stmt* st = w.st;
  int rc = 0;
  sqlite3_bind_int64(st, 1, in.cur);
  if (in.watched) sqlite3_bind_int64(st, 2, in.cur_rev);
  rc = StepWaiting(st, BusyMs());
  Wrote();
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
    return;
  }
  // A watched delete also misses when the revision has moved on, hence 89; an unwatched one misses
  // because the record is gone. Either way the current record is kept.
  if (sqlite3_changes(h->conn->db) == 0) {
    Fail(in.watched ? kChanged : kNoRecord);
    return;
  }
  NoCurrent(in);
}

void Watch(const Declaration& d) {
  Ok();
  // Sets a flag without checking that the file is open; the watch on the record already read,
  // in.watched, is not changed here.
  Inst(d).watch_armed = true;
}

}  // namespace kest::files

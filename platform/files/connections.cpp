// Connections to the databases, the waits for busy files, the state of
// each thread and of the process, and transactions over several files.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/datetime/datetime.h"
#include "platform/files/backend.h"
#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/files/faults.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

namespace {

struct Waits {
  std::mutex mutex;
  std::function<void()> release, reacquire;
  std::function<std::int64_t()> now;
  std::function<void(int)> sleep;
  int busy_ms = 5000;
};
Waits& TheWaits() {
  static Waits w;
  return w;
}

void FoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* t = sqlite3_value_text(argv[0]);
  std::string folded = text::FoldKey(t != nullptr ? reinterpret_cast<const char*>(t) : "");
  sqlite3_result_text(ctx, folded.c_str(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Threads inside WaitMs: their statements are reset, waiting to step again.
std::atomic<int>& WaitersOnBusyFiles() {
  static std::atomic<int> n{0};
  return n;
}

// Every FileConn and Txn of the process, for ConnectionsAway.
struct AllFileConns {
  std::mutex mutex;
  std::vector<FileConn*> list;
  std::vector<Txn*> txns;
};
AllFileConns& TheFileConns() {
  static AllFileConns all;
  return all;
}

}  // namespace

FileConn::FileConn() {
  std::lock_guard lock(TheFileConns().mutex);
  TheFileConns().list.push_back(this);
}

FileConn::~FileConn() {
  std::lock_guard lock(TheFileConns().mutex);
  auto& list = TheFileConns().list;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Txn::Txn() {
  std::lock_guard lock(TheFileConns().mutex);
  TheFileConns().txns.push_back(this);
}

Txn::~Txn() {
  std::lock_guard lock(TheFileConns().mutex);
  auto& txns = TheFileConns().txns;
  txns.erase(std::remove(txns.begin(), txns.end(), this), txns.end());
}

ConnectionsAway::ConnectionsAway(const std::string& database) {
  std::lock_guard lock(TheFileConns().mutex);
  if (WaitersOnBusyFiles().load() != 0) return;
  for (const Txn* t : TheFileConns().txns)
    if (t->schemas.count(database) != 0) return;
  std::vector<FileConn*> mine;
  for (FileConn* fc : TheFileConns().list) {
    if (fc->path != database || fc->conn.db == nullptr) continue;
    if (!sqlite3_get_autocommit(fc->conn.db)) return;
    mine.push_back(fc);
  }
  for (FileConn* fc : mine) {
    fc->conn.handles.clear();
    sqlite3_close_v2(fc->conn.db);
    fc->conn.db = nullptr;
  }
  closed_ = std::move(mine);
  away_ = true;
}

ConnectionsAway::~ConnectionsAway() {
  std::lock_guard lock(TheFileConns().mutex);
  for (FileConn* fc : closed_) {
    // The same path: the file now in its place. Reads ahead made on the
    // one before are not served (Wrote below).
    if (OpenConn(fc->conn, fc->path, false) == 0 || OpenConn(fc->conn, fc->path, false) == 0) continue;
    // Out of descriptors or memory: the opens on it report every read and
    // write as failed (no table there) instead of using no connection.
    if (sqlite3_open_v2(":memory:", &fc->conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(fc->conn.db);
      fc->conn.db = nullptr;
    }
  }
  if (!closed_.empty()) Wrote();
}

std::int64_t NowMs() {
  Waits& w = TheWaits();
  std::function<std::int64_t()> now;
  {
    std::lock_guard lock(w.mutex);
    now = w.now;
  }
  if (now) return now();
  return datetime::CurrentClock().TicksMs();
}
void WaitMs(int ms) {
  Waits& w = TheWaits();
  std::function<void()> release, reacquire;
  std::function<void(int)> sleep;
  {
    std::lock_guard lock(w.mutex);
    release = w.release;
    reacquire = w.reacquire;
    sleep = w.sleep;
  }
  struct Waiting {
    Waiting() { WaitersOnBusyFiles().fetch_add(1); }
    ~Waiting() { WaitersOnBusyFiles().fetch_sub(1); }
  } waiting;
  if (release) release();
  if (sleep) {
    sleep(ms);
  } else {
    datetime::CurrentClock().Sleep(ms);
  }
  if (reacquire) reacquire();
}
int BusyMs() {
  std::lock_guard lock(TheWaits().mutex);
  return TheWaits().busy_ms;
}

// ---------------------------------------------------------------- connections

TableHandle& Conn::Handle(const Compiled& c, const std::string& schema, const std::string& table) {
  auto key = std::make_pair(&c, schema + "\x01" + table);
  auto it = handles.find(key);
  if (it != handles.end()) return *it->second;
  auto h = std::make_unique<TableHandle>();
  h->conn = this;
  h->c = &c;
  h->schema = schema;
  h->table = table;
  return *handles.emplace(key, std::move(h)).first->second;
}

int OpenConn(Conn& conn, const std::string& path, bool create) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &conn.db, flags, VfsName());
  if (rc != SQLITE_OK) {
    int code = FailSqlite(conn.db, rc);
    sqlite3_close_v2(conn.db);
    conn.db = nullptr;
    return code;
  }
  sqlite3_extended_result_codes(conn.db, 1);
  // Anyone who can write the shared folder can write these files: nothing
  // stored in them may run inside this program. No schema object may use
  // a function of ours or touch the schema itself, and planted triggers
  // and views are never run (a file holding one is refused at open too).
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_create_function(conn.db, "kest_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                          nullptr, FoldFunction, nullptr, nullptr);
  PrepareConnection(conn.db, path);
  return 0;
}

int StepWaiting(sqlite3_stmt* st, std::int64_t wait_ms) {
  std::int64_t deadline = -1;
  for (;;) {
    int rc = sqlite3_step(st);
    if (!IsBusy(rc)) return rc;
    sqlite3_reset(st);
    std::int64_t now = NowMs();
    if (deadline < 0) deadline = now + wait_ms;
    if (now >= deadline) return rc;
    WaitMs(10);
  }
}

int ExecWaiting(sqlite3* db, const std::string& sql, std::int64_t wait_ms) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = StepWaiting(st, wait_ms);
  sqlite3_finalize(st);
  return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

// ---------------------------------------------------------------- state

std::atomic<std::uint64_t> g_write_generation{1};

ThreadState& TS() {
  thread_local ThreadState state;
  return state;
}
GlobalState& GS() {
  static GlobalState state;
  return state;
}

void ResetBuffer(Instance& in) {
  in.buf.assign(in.c->slots.size(), Cell{});
  in.blobs.assign(in.c->blob_columns.size(), std::string());
}

Instance& Inst(const Declaration& d) {
  const bool per_thread = (d.attributes & kThread) != 0;
  if (per_thread) {
    ThreadState& ts = TS();
    if (ts.last_declaration == &d) return *ts.last_instance;
    auto it = ts.instances.find(&d);
    if (it == ts.instances.end()) {
      auto in = std::make_unique<Instance>();
      in->c = &Compile(d);
      in->per_thread = true;
      ResetBuffer(*in);
      it = ts.instances.emplace(&d, std::move(in)).first;
    }
    ts.last_declaration = &d;
    ts.last_instance = it->second.get();
    return *ts.last_instance;
  }
  std::lock_guard lock(GS().mutex);
  auto& map = GS().instances;
  auto it = map.find(&d);
  if (it != map.end()) return *it->second;
  auto in = std::make_unique<Instance>();
  in->c = &Compile(d);
  in->per_thread = false;
  ResetBuffer(*in);
  return *map.emplace(&d, std::move(in)).first->second;
}

// ---------------------------------------------------------------- names

PhysicalName SplitName(std::string_view name) {
  std::string s(text::TrimRight(name));
  for (char& ch : s) {
    if (ch == '\\') ch = '/';
  }
  PhysicalName out;
  std::size_t slash = s.rfind('/');
  std::size_t bang = s.rfind('!');
  if (bang != std::string::npos && (slash == std::string::npos || bang > slash)) {
    out.table = s.substr(bang + 1);
    s.resize(bang);
    if (!s.empty() && s.back() == '/') s.pop_back();
  }
  if (out.table.empty()) out.table = "data";
  out.file = s;
  slash = s.rfind('/');
  out.directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : s.substr(0, slash));
  return out;
}
// ---------------------------------------------------------------- routing

TableHandle* Route(Instance& in, Txn** txn_out) {
  *txn_out = nullptr;
  if (Txn* txn = ActiveTxn(); txn != nullptr) {
    auto it = txn->schemas.find(in.db_path);
    if (it != txn->schemas.end()) {
      *txn_out = txn;
      return &txn->conn.Handle(*in.c, it->second, in.table);
    }
  }
  return &in.fc->conn.Handle(*in.c, "main", in.table);
}

// After a failed statement in a transaction: SQLite may have ended the
// transaction itself (I/O errors do); then nothing more may be written in
// its name, or those writes would stand alone.
void NoteTxnFailure(Txn* txn) {
  if (txn != nullptr && sqlite3_get_autocommit(txn->conn.db) && !txn->aborted) {
    txn->aborted = true;
    txn->abort_code = FileErrorCode();
    txn->abort_text = FileErrorText().empty() ? "транзакция прервана" : FileErrorText();
  }
}

// Common start of an operation on an open declaration.
Instance* Ready(const Declaration& d, bool writing) {
  Ok();
  Instance& in = Inst(d);
  if (!in.open) {
    Fail(kNotOpen);
    return nullptr;
  }
  if (in.needs_build) {
    Fail(kRebuildKeys);
    return nullptr;
  }
  if (writing && (in.mode & 0x0F) == 0) {
    Fail(kAccessDenied, "файл открыт только для чтения");
    return nullptr;
  }
  if (Txn* txn = ActiveTxn(); txn != nullptr && txn->aborted && txn->schemas.count(in.db_path)) {
    Fail(kDriverError, txn->abort_text, txn->abort_code);
    return nullptr;
  }
  return &in;
}

}  // namespace detail

using namespace detail;

void SetWaitHook(std::function<void()> release, std::function<void()> reacquire) {
  std::lock_guard lock(TheWaits().mutex);
  TheWaits().release = std::move(release);
  TheWaits().reacquire = std::move(reacquire);
}
std::atomic<bool> detail::g_clock_replaced{false};

void SetClock(std::function<std::int64_t()> now_ms, std::function<void(int)> sleep_ms) {
  std::lock_guard lock(TheWaits().mutex);
  g_clock_replaced.store(static_cast<bool>(now_ms));
  TheWaits().now = std::move(now_ms);
  TheWaits().sleep = std::move(sleep_ms);
}
void SetBusyTimeout(int milliseconds) {
  std::lock_guard lock(TheWaits().mutex);
  TheWaits().busy_ms = milliseconds;
}

// ---------------------------------------------------------------- transactions

// SQLite and the server share no transaction, nor do two servers.
void detail::FailMixedStores(const std::string& first, const std::string& other) {
  Fail(kDriverError, "файлы одной транзакции должны лежать в одном хранилище (в одной папке или на одном сервере): " +
                         first + " и " + other);
}

namespace {
void Begin(double timeout_seconds, const std::vector<const Declaration*>& files, bool lock_tables);
}  // namespace

void Logout(double timeout_seconds, std::initializer_list<const Declaration*> files) {
  Begin(timeout_seconds, std::vector<const Declaration*>(files), true);
}

void Logout(double timeout_seconds, const std::vector<const Declaration*>& files) {
  Begin(timeout_seconds, files, true);
}

void LogoutNewRows(double timeout_seconds, std::initializer_list<const Declaration*> files) {
  Begin(timeout_seconds, std::vector<const Declaration*>(files), false);
}

namespace {
void Begin(double timeout_seconds, const std::vector<const Declaration*>& files, bool lock_tables) {
  Ok();
  ThreadState& ts = TS();
  if (ts.txn || ServerStore().InTransaction()) {
    Fail(kDriverError, "транзакция уже начата");
    return;
  }
  std::vector<std::string> paths;
  for (const Declaration* d : files) {
    Instance& in = Inst(*d);
    if (!in.open) {
      Fail(kNotOpen);
      return;
    }
    if (std::find(paths.begin(), paths.end(), in.db_path) == paths.end()) paths.push_back(in.db_path);
  }
  if (paths.empty()) {
    Fail(kNotOpen);
    return;
  }
  if (Store* store = Inst(*files[0]).store) {
    std::vector<Instance*> served;
    for (const Declaration* d : files) served.push_back(&Inst(*d));
    for (Instance* in : served) {
      if (in->store != store) return FailMixedStores(served[0]->name, in->name);
    }
    return store->Logout(timeout_seconds, served, lock_tables);
  }
  for (const Declaration* d : files) {
    if (Inst(*d).store != nullptr) return FailMixedStores(Inst(*files[0]).name, Inst(*d).name);
  }
  auto txn = std::make_unique<Txn>();
  if (OpenConn(txn->conn, paths[0], false) != 0) return;
  txn->schemas[paths[0]] = "main";
  // The caller's time-out is for the whole start: an attach that finds a
  // file another station is committing to waits as long as BEGIN would.
  const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(timeout_seconds * 1000.0);
  for (std::size_t i = 1; i < paths.size(); ++i) {
    std::string schema = "f" + std::to_string(i);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(txn->conn.db, ("ATTACH DATABASE ?1 AS " + schema).c_str(), -1, &st,
                                nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, paths[i].c_str(), -1, SQLITE_TRANSIENT);
      rc = StepWaiting(st, std::max<std::int64_t>(BusyMs(), deadline - NowMs()));
      sqlite3_finalize(st);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
      FailSqlite(txn->conn.db, rc);
      return;
    }
    txn->schemas[paths[i]] = schema;
  }
  // BEGIN IMMEDIATE takes the write lock of every attached file at once,
  // or none: on a busy file we hold nothing while we wait.
  for (;;) {
    int rc = sqlite3_exec(txn->conn.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) break;
    if (!sqlite3_get_autocommit(txn->conn.db)) {
      sqlite3_exec(txn->conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (!IsBusy(rc)) {
      FailSqlite(txn->conn.db, rc);
      return;
    }
    if (NowMs() >= deadline) {
      Fail(kAccessDenied);
      return;
    }
    WaitMs(10);
  }
  ts.txn = std::move(txn);
  Wrote();
}
}  // namespace

void Commit() {
  Ok();
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  ThreadState& ts = TS();
  if (ServerStore().InTransaction()) return ServerStore().Commit();
  if (!ts.txn) return;
  Txn& txn = *ts.txn;
  if (txn.aborted) {
    Fail(kDriverError, txn.abort_text, txn.abort_code);
    if (!sqlite3_get_autocommit(txn.conn.db)) sqlite3_exec(txn.conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    ts.txn.reset();
    return;
  }
  txn.conn.handles.clear();  // no statement may be pending at COMMIT
  const std::int64_t deadline = NowMs() + BusyMs();
  for (;;) {
    int rc = sqlite3_exec(txn.conn.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) break;
    if (IsBusy(rc) && !sqlite3_get_autocommit(txn.conn.db)) {
      if (NowMs() >= deadline) {
        Fail(kAccessDenied);  // still ours: the caller may commit again or roll back
        return;
      }
      WaitMs(10);
      continue;
    }
    FailSqlite(txn.conn.db, rc);
    if (!sqlite3_get_autocommit(txn.conn.db)) sqlite3_exec(txn.conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    break;
  }
  ts.txn.reset();
}

void Rollback() {
  Ok();
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  ThreadState& ts = TS();
  if (ServerStore().InTransaction()) return ServerStore().Rollback();
  if (!ts.txn) return;
  ts.txn->conn.handles.clear();
  if (!sqlite3_get_autocommit(ts.txn->conn.db)) {
    int rc = sqlite3_exec(ts.txn->conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) FailSqlite(ts.txn->conn.db, rc);
  }
  ts.txn.reset();
}

bool InTransaction() { return TS().txn != nullptr || ServerStore().InTransaction(); }

}  // namespace kest::files

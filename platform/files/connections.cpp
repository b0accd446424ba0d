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
#include "platform/threads/per_thread.h"

namespace kest::files {
namespace detail {

namespace {

struct Waits {
  std::mutex mutex;
  std::function<void()> release, reacquire;
  std::function<std::int64_t()> now;
  std::function<void(int)> sleep;
  std::atomic<int> busy_ms{5000};  // read at every statement: no lock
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

namespace {

// A kept transaction's connection closed for good: it is stale from then
// on, and its thread drops it. Called with TheFileConns().mutex held.
void CloseIdle(Txn* t) {
  t->conn.Forget();
  if (t->conn.db != nullptr) sqlite3_close_v2(t->conn.db);
  t->conn.db = nullptr;
  t->stale = true;
}

// Every kept transaction's connection to database closed. Called with
// TheFileConns().mutex held.
void CloseIdleOn(const std::string& database) {
  for (Txn* t : TheFileConns().txns)
    if (t->idle && !t->stale && t->schemas.count(database) != 0) CloseIdle(t);
}

}  // namespace

FileConn::~FileConn() {
  std::lock_guard lock(TheFileConns().mutex);
  auto& list = TheFileConns().list;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Without an open of ours the file may be replaced or removed by another
  // station: no connection kept for transactions may hold it any more.
  if (!path.empty()) CloseIdleOn(path);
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
    if (!t->idle && t->schemas.count(database) != 0) return;
  std::vector<FileConn*> mine;
  for (FileConn* fc : TheFileConns().list) {
    if (fc->path != database || fc->conn.db == nullptr) continue;
    if (!sqlite3_get_autocommit(fc->conn.db)) return;
    mine.push_back(fc);
  }
  CloseIdleOn(database);
  for (FileConn* fc : mine) {
    fc->conn.Forget();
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
int BusyMs() { return TheWaits().busy_ms.load(std::memory_order_relaxed); }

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

namespace {

// Runs step(st) again, the statement reset, every 10 ms while it finds the
// file busy, up to wait_ms.
template <class Step>
int WhileBusy(sqlite3_stmt* st, std::int64_t wait_ms, Step step) {
  std::int64_t deadline = -1;
  for (;;) {
    const int rc = step();
    if (!IsBusy(rc)) return rc;
    sqlite3_reset(st);
    std::int64_t now = NowMs();
    if (deadline < 0) deadline = now + wait_ms;
    if (now >= deadline) return rc;
    WaitMs(10);
  }
}

}  // namespace

int StepWaiting(sqlite3_stmt* st, std::int64_t wait_ms) {
  return WhileBusy(st, wait_ms, [st] { return sqlite3_step(st); });
}

int StepReturningWaiting(sqlite3_stmt* st, std::int64_t wait_ms, std::int64_t* first) {
  return WhileBusy(st, wait_ms, [st, first] {
    *first = 0;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *first = sqlite3_column_int64(st, 0);
      rc = sqlite3_step(st);  // the end of the statement, where it commits
    }
    return rc;
  });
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

ThreadState& TS() { return threads::PerThread<ThreadState>(); }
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

namespace {

// Every statement of a connection reset: none may be pending at COMMIT,
// and the statements stay prepared for the next transaction.
void ResetStatements(sqlite3* db) {
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st != nullptr; st = sqlite3_next_stmt(db, st))
    if (sqlite3_stmt_busy(st)) sqlite3_reset(st);
}

// An operation on an open of a database the thread reads together: a
// read runs in the read transaction, begun when none is open; a write
// ends it first, so that it commits at once as before.
void ReadTogetherFor(Instance& in, bool writing) {
  if (TS().reading.count(in.db_path) == 0) return;
  if (writing) return EndReading(in.db_path);
  sqlite3* db = in.fc->conn.db;
  if (db != nullptr && sqlite3_get_autocommit(db)) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
}

}  // namespace

std::uint64_t NextConnGeneration() {
  static std::atomic<std::uint64_t> generation{0};
  return ++generation;
}

TableHandle* Route(Instance& in, Txn** txn_out) {
  Txn* txn = ActiveTxn();
  Instance::RouteSeen& seen = in.route;
  // the same transaction (or none) and connection as the last time: the same
  // handle. The connection seen may have gone with its file's close: it is
  // looked into only once it is known to be one of those alive now.
  if (seen.handle != nullptr && seen.txn == txn && seen.conn != nullptr &&
      (seen.conn == &in.fc->conn || (txn != nullptr && seen.conn == &txn->conn)) &&
      seen.generation == seen.conn->generation) {
    *txn_out = seen.conn == &in.fc->conn ? nullptr : txn;
    return seen.handle;
  }
  *txn_out = nullptr;
  Conn* conn = &in.fc->conn;
  static const std::string kMain = "main";
  const std::string* schema = &kMain;
  if (txn != nullptr) {
    auto it = txn->schemas.find(in.db_path);
    if (it != txn->schemas.end()) {
      *txn_out = txn;
      conn = &txn->conn;
      schema = &it->second;
    }
  }
  TableHandle* h = &conn->Handle(*in.c, *schema, in.table);
  seen = {txn, conn, conn->generation, h};
  return h;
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
  Txn* txn = ActiveTxn();
  if (txn != nullptr && txn->aborted && txn->schemas.count(in.db_path)) {
    Fail(kDriverError, txn->abort_text, txn->abort_code);
    return nullptr;
  }
  if (!TS().reading.empty() && in.store == nullptr && in.per_thread && in.fc != nullptr &&
      (txn == nullptr || txn->schemas.count(in.db_path) == 0)) {
    ReadTogetherFor(in, writing);
  }
  return &in;
}

void EndReading(const std::string& database) {
  ThreadState& ts = TS();
  if (ts.reading.count(database) == 0) return;
  auto it = ts.conns.find(database);
  if (it == ts.conns.end() || it->second->conn.db == nullptr) return;
  sqlite3* db = it->second->conn.db;
  if (sqlite3_get_autocommit(db)) return;
  ResetStatements(db);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK && !sqlite3_get_autocommit(db))
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

namespace {

// The connections a thread keeps for its transactions, at most this many:
// a transaction over the same files begins on one again, its statements
// prepared and its pages read (SQLite drops them when another station
// wrote the file meanwhile).
constexpr std::size_t kIdleTxns = 3;

std::unique_ptr<Txn> OpenTxn(const std::vector<std::string>& paths, std::int64_t deadline);

// The thread's kept connection for a transaction over paths (in their
// order), taken out of the kept ones; nullptr when there is none.
std::unique_ptr<Txn> ClaimIdle(ThreadState& ts, const std::vector<std::string>& paths) {
  std::unique_ptr<Txn> found;
  std::vector<std::unique_ptr<Txn>> dropped;  // destroyed once the list is let go
  {
    std::lock_guard lock(TheFileConns().mutex);
    for (std::unique_ptr<Txn>& t : ts.idle) {
      if (t->stale) {
        dropped.push_back(std::move(t));
      } else if (found == nullptr && t->paths == paths) {
        t->idle = false;
        found = std::move(t);
      }
    }
    std::erase(ts.idle, nullptr);
  }
  return found;
}

// Keeps a transaction's connection, its transaction over, for the next one
// over the same files: only while every one of them is open here (a file
// no open holds may be replaced by another station) and the connection
// came through sound. The oldest kept beyond kIdleTxns goes.
void Park(ThreadState& ts, std::unique_ptr<Txn> txn) {
  if (txn == nullptr || txn->aborted || txn->conn.db == nullptr || !sqlite3_get_autocommit(txn->conn.db)) return;
  std::vector<std::unique_ptr<Txn>> dropped;
  {
    std::lock_guard lock(TheFileConns().mutex);
    const auto& open = TheFileConns().list;
    for (const std::string& p : txn->paths) {
      if (std::none_of(open.begin(), open.end(), [&](const FileConn* fc) { return fc->path == p; })) {
        dropped.push_back(std::move(txn));
        break;
      }
    }
    if (txn != nullptr) {
      txn->idle = true;
      ts.idle.push_back(std::move(txn));
      if (ts.idle.size() > kIdleTxns) {
        dropped.push_back(std::move(ts.idle.front()));
        ts.idle.erase(ts.idle.begin());
      }
    }
  }
}

}  // namespace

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
void SetBusyTimeout(int milliseconds) { TheWaits().busy_ms.store(milliseconds); }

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
  // this thread's read locks would keep its own commit out
  for (const std::string& p : paths) EndReading(p);
  // The caller's time-out is for the whole start: an attach that finds a
  // file another station is committing to waits as long as BEGIN would.
  const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(timeout_seconds * 1000.0);
  std::unique_ptr<Txn> txn = ClaimIdle(ts, paths);
  if (txn == nullptr) txn = OpenTxn(paths, deadline);
  if (txn == nullptr) return;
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
      Park(ts, std::move(txn));
      return;
    }
    WaitMs(10);
  }
  ts.txn = std::move(txn);
  Wrote();
}
}  // namespace

namespace detail {
namespace {

// A connection for a transaction over paths: the main database and the
// others attached. nullptr when one of them cannot be (reported).
std::unique_ptr<Txn> OpenTxn(const std::vector<std::string>& paths, std::int64_t deadline) {
  auto txn = std::make_unique<Txn>();
  if (OpenConn(txn->conn, paths[0], false) != 0) return nullptr;
  txn->schemas[paths[0]] = "main";
  txn->paths = paths;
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
      return nullptr;
    }
    txn->schemas[paths[i]] = schema;
  }
  return txn;
}

}  // namespace
}  // namespace detail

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
  ResetStatements(txn.conn.db);
  const std::int64_t deadline = NowMs() + BusyMs();
  for (;;) {
    int rc = sqlite3_exec(txn.conn.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return Park(ts, std::move(ts.txn));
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
  ts.txn.reset();  // a connection a commit failed on is not kept
}

void Rollback() {
  Ok();
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  ThreadState& ts = TS();
  if (ServerStore().InTransaction()) return ServerStore().Rollback();
  if (!ts.txn) return;
  ResetStatements(ts.txn->conn.db);
  if (!sqlite3_get_autocommit(ts.txn->conn.db)) {
    int rc = sqlite3_exec(ts.txn->conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      FailSqlite(ts.txn->conn.db, rc);
      ts.txn.reset();
      return;
    }
  }
  Park(ts, std::move(ts.txn));
}

bool InTransaction() { return TS().txn != nullptr || ServerStore().InTransaction(); }

ReadTogether::ReadTogether(std::initializer_list<const Declaration*> files) {
  ThreadState& ts = TS();
  for (const Declaration* d : files) {
    const Instance& in = Inst(*d);
    if (!in.open || in.store != nullptr || !in.per_thread || in.fc == nullptr) continue;
    if (std::find(databases_.begin(), databases_.end(), in.db_path) != databases_.end()) continue;
    databases_.push_back(in.db_path);
    ++ts.reading[in.db_path];
  }
}

ReadTogether::~ReadTogether() {
  ThreadState& ts = TS();
  for (const std::string& database : databases_) {
    auto it = ts.reading.find(database);
    if (it == ts.reading.end() || --it->second > 0) continue;
    EndReading(database);
    ts.reading.erase(it);
  }
}

}  // namespace kest::files

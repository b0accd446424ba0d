// The indexed-file driver on SQLite. Storage choices are in docs/files.md;
// the shape in short:
//   - one database per physical file, one table per declaration name
//     ("file!TABLE"), a meta table _kest_tables with the layout signature
//     and the owner verifier of each table;
//   - a column per field (per element of a DIM), a folded shadow column per
//     string key component, an index per declared key (partial for OPT);
//   - "_id" is the record identity, "_rev" counts the rewrites (WATCH);
//   - every statement runs to its one row and is reset at once, so no read
//     lock outlives an operation; busy files are waited for in our own loop.
#include "platform/files/files.h"

#include "platform/datetime/datetime.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/files/faults.h"
#include "platform/files/share_lock.h"
#include "platform/text/text.h"

namespace kest::files {
namespace {

constexpr int kApplicationId = 0x4B455354;  // marks a database as one of ours
constexpr int kOwnerRounds = 20000;         // PBKDF2 iterations of the owner verifier

// ---------------------------------------------------------------- errors

struct ErrorState {
  int code = 0;
  int file_code = 0;
  std::string file_text;
};
thread_local ErrorState t_error;

std::mutex g_texts_mutex;
std::map<int, std::string>& Texts() {
  static std::map<int, std::string> texts = {
      {kFileNotFound, "Файл не найден"},
      {kPathNotFound, "Путь не найден"},
      {kAccessDenied, "Доступ запрещен"},
      {kNoRecord, "Запись недоступна"},
      {kNotFound, "Запись не найдена"},
      {kNotOpen, "Файл не открыт"},
      {kDuplicateKey, "Создание дубликата ключа"},
      {kRebuildKeys, "Необходимо перестроить ключи"},
      {kBadLayout, "Неверное описание файла"},
      {kAlreadyOpen, "Файл уже открыт"},
      {kChanged, "Запись изменена другой станцией"},
      {kDriverError, "Ошибка драйвера файлов"},
  };
  return texts;
}

void Ok() {
  t_error.code = 0;
  if (t_error.file_code != 0 || !t_error.file_text.empty()) {
    t_error.file_code = 0;
    t_error.file_text.clear();
  }
}
int Fail(int code, std::string detail = {}, int file_code = 0) {
  t_error.code = code;
  t_error.file_code = file_code;
  t_error.file_text = std::move(detail);
  return code;
}
bool IsBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }
// The code of a failed SQLite call.
int FailSqlite(sqlite3* db, int rc) {
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return Fail(kDuplicateKey);
  }
  if (IsBusy(rc)) return Fail(kAccessDenied);
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Fail(kDriverError, text, rc);
}

// ---------------------------------------------------------------- waits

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

// ---------------------------------------------------------------- layouts

std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
std::string UpperAscii(std::string_view s) { return text::Upper(s); }

struct Slot {
  int field = 0;
  FieldType type = FieldType::Long;
  int size = 0;
  int places = 0;
  std::string column;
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
  std::unordered_map<std::string, int> field_by_name, key_by_name, blob_by_name;
  std::string columns;  // select list: _id, _rev, fields, blobs
};

std::string Stored(const Declaration& decl, std::string_view name) {
  std::string prefix = std::string(decl.label) + ":";
  if (name.size() > prefix.size() && UpperAscii(name.substr(0, prefix.size())) ==
                                         UpperAscii(prefix)) {
    return std::string(name.substr(prefix.size()));
  }
  return std::string(name);
}

std::mutex g_compiled_mutex;
std::unordered_map<const Declaration*, std::unique_ptr<Compiled>>& CompiledMap() {
  static std::unordered_map<const Declaration*, std::unique_ptr<Compiled>> m;
  return m;
}
std::map<std::string, const Declaration*>& Labels() {
  static std::map<std::string, const Declaration*> m;
  return m;
}

std::unique_ptr<Compiled> MakeCompiled(const Declaration& d) {
  auto c = std::make_unique<Compiled>();
  c->decl = &d;
  std::string sig = "kest1";
  for (int f = 0; f < static_cast<int>(d.fields.size()); ++f) {
    const FieldDecl& fd = d.fields[static_cast<std::size_t>(f)];
    std::string stored = Stored(d, fd.name);
    c->first_slot.push_back(static_cast<int>(c->slots.size()));
    c->field_by_name[UpperAscii(fd.name)] = f;
    c->field_by_name.emplace(UpperAscii(stored), f);
    int n = fd.dim > 0 ? fd.dim : 1;
    for (int e = 0; e < n; ++e) {
      Slot s;
      s.field = f;
      s.type = fd.type;
      s.size = fd.size;
      s.places = fd.places;
      s.column = fd.dim > 0 ? stored + "[" + std::to_string(e + 1) + "]" : stored;
      c->slots.push_back(s);
    }
    static const char* kTypeNames[] = {"B", "S", "U", "L", "D", "T"};
    sig += ";" + stored + ":" + kTypeNames[static_cast<int>(fd.type)] +
           std::to_string(fd.size) + "." + std::to_string(fd.places) + "x" +
           std::to_string(fd.dim);
  }
  for (int b = 0; b < static_cast<int>(d.blobs.size()); ++b) {
    std::string stored = Stored(d, d.blobs[static_cast<std::size_t>(b)].name);
    c->blob_columns.push_back("b$" + stored);
    c->blob_by_name[UpperAscii(d.blobs[static_cast<std::size_t>(b)].name)] = b;
    c->blob_by_name.emplace(UpperAscii(stored), b);
    sig += ";blob:" + stored;
  }
  for (int k = 0; k < static_cast<int>(d.keys.size()); ++k) {
    const KeyDecl& kd = d.keys[static_cast<std::size_t>(k)];
    Key key;
    key.stored = Stored(d, kd.name);
    key.flags = kd.flags;
    key.built = (kd.flags & kIndex) == 0 && !kd.components.empty();
    std::string opt;
    bool bad = false;
    for (const char* comp : kd.components) {
      auto it = c->field_by_name.find(UpperAscii(comp));
      if (it == c->field_by_name.end()) {
        bad = true;
        continue;
      }
      Part p;
      p.slot = c->first_slot[static_cast<std::size_t>(it->second)];
      const Slot& s = c->slots[static_cast<std::size_t>(p.slot)];
      p.text = s.type == FieldType::String;
      if (p.text) {
        p.column = "k$" + s.column;
        if (std::find(c->shadow_slot.begin(), c->shadow_slot.end(), p.slot) ==
            c->shadow_slot.end()) {
          c->shadow_slot.push_back(p.slot);
          c->shadow_column.push_back(p.column);
        }
      } else {
        p.column = s.column;
      }
      if (!opt.empty()) opt += " OR ";
      opt += Quote(p.column) + (p.text ? "<>''" : "<>0");
      key.parts.push_back(p);
    }
    if (bad) key.built = false;
    if ((kd.flags & kOpt) != 0 && !opt.empty()) key.opt = "(" + opt + ")";
    c->key_by_name[UpperAscii(kd.name)] = k;
    c->key_by_name.emplace(UpperAscii(key.stored), k);
    if (key.built) {
      sig += ";key:" + key.stored + ":" + ((kd.flags & kDup) ? "D" : "U") +
             ((kd.flags & kOpt) ? "O" : "") + ":";
      for (const Part& p : key.parts) sig += c->slots[static_cast<std::size_t>(p.slot)].column + ",";
    }
    c->keys.push_back(std::move(key));
  }
  c->signature = sig;
  c->columns = "\"_id\",\"_rev\"";
  for (const Slot& s : c->slots) c->columns += "," + Quote(s.column);
  for (const std::string& b : c->blob_columns) c->columns += "," + Quote(b);
  for (const std::string& k : c->shadow_column) c->columns += "," + Quote(k);
  for (Key& key : c->keys) {
    for (Part& p : key.parts) {
      if (!p.text) continue;
      p.shadow = static_cast<int>(std::find(c->shadow_slot.begin(), c->shadow_slot.end(), p.slot) -
                                  c->shadow_slot.begin());
    }
  }
  return c;
}

const Compiled& Compile(const Declaration& d) {
  std::lock_guard lock(g_compiled_mutex);
  auto& m = CompiledMap();
  auto it = m.find(&d);
  if (it != m.end()) return *it->second;
  auto c = MakeCompiled(d);
  Labels().emplace(UpperAscii(d.label), &d);  // labels are unique; the first one stays
  return *m.emplace(&d, std::move(c)).first->second;
}

std::string TableSql(const Compiled& c, const std::string& table) {
  bool reclaim = (c.decl->attributes & kReclaim) != 0;
  std::string sql = "CREATE TABLE " + Quote(table) + " (\"_id\" INTEGER PRIMARY KEY" +
                    (reclaim ? "" : " AUTOINCREMENT") +
                    ", \"_rev\" INTEGER NOT NULL DEFAULT 1";
  for (const Slot& s : c.slots) {
    sql += ", " + Quote(s.column) +
           (s.type == FieldType::String ? " TEXT NOT NULL DEFAULT ''"
                                        : " INTEGER NOT NULL DEFAULT 0");
  }
  for (const std::string& col : c.shadow_column) sql += ", " + Quote(col) + " TEXT NOT NULL DEFAULT ''";
  for (const std::string& b : c.blob_columns) sql += ", " + Quote(b) + " BLOB";
  return sql + ")";
}
std::string IndexName(const std::string& table, const Key& key) { return table + "@" + key.stored; }
std::string IndexSql(const Compiled& c, const std::string& schema, const std::string& table,
                     const Key& key) {
  std::string sql = std::string("CREATE ") + ((key.flags & kDup) ? "" : "UNIQUE ") + "INDEX " +
                    (schema.empty() ? "" : Quote(schema) + ".") + Quote(IndexName(table, key)) +
                    " ON " + Quote(table) + " (";
  for (std::size_t i = 0; i < key.parts.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += Quote(key.parts[i].column);
  }
  sql += ")";
  if (!key.opt.empty()) sql += " WHERE " + key.opt;
  (void)c;
  return sql;
}

// ---------------------------------------------------------------- values

struct Cell {
  std::int64_t i = 0;
  std::string s;
};

std::int64_t Wrap(const Slot& s, std::int64_t v) {
  switch (s.type) {
    case FieldType::Byte: return static_cast<std::uint8_t>(v);
    case FieldType::Short: return static_cast<std::int16_t>(v);
    case FieldType::UShort: return static_cast<std::uint16_t>(v);
    case FieldType::Long: return static_cast<std::int32_t>(v);
    case FieldType::Decimal: {
      int digits = std::min(18, std::max(1, s.size * 2 - 1));
      std::int64_t limit = 1;
      for (int i = 0; i < digits; ++i) limit *= 10;
      return v % limit;
    }
    case FieldType::String: return 0;
  }
  return v;
}
std::string FitString(const Slot& s, std::string_view v) {
  return std::string(text::TrimRight(text::Clip(text::FitCp1251(v), static_cast<std::size_t>(s.size))));
}
double Scale(int places) {
  double f = 1;
  for (int i = 0; i < places; ++i) f *= 10;
  return f;
}
std::int64_t Highest(const Slot& s) {
  switch (s.type) {
    case FieldType::Byte: return 255;
    case FieldType::Short: return 32767;
    case FieldType::UShort: return 65535;
    case FieldType::Long: return INT32_MAX;
    case FieldType::Decimal: return Wrap(s, INT64_MAX / 10 * 10 - 1);
    case FieldType::String: return 0;
  }
  return 0;
}
std::int64_t Lowest(const Slot& s) {
  switch (s.type) {
    case FieldType::Byte:
    case FieldType::UShort: return 0;
    case FieldType::Short: return -32768;
    case FieldType::Long: return INT32_MIN;
    case FieldType::Decimal: return -Highest(s);
    case FieldType::String: return 0;
  }
  return 0;
}

// ---------------------------------------------------------------- connections

void FoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* t = sqlite3_value_text(argv[0]);
  std::string folded = text::FoldKey(t != nullptr ? reinterpret_cast<const char*>(t) : "");
  sqlite3_result_text(ctx, folded.c_str(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

struct Conn;

// The statements of one table on one connection, made when first needed.
struct TableHandle {
  Conn* conn = nullptr;
  const Compiled* c = nullptr;
  std::string schema, table;
  std::vector<sqlite3_stmt*> stmts;
  ~TableHandle() {
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
  }
};

struct Conn {
  sqlite3* db = nullptr;
  std::map<std::pair<const Compiled*, std::string>, std::unique_ptr<TableHandle>> handles;
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    handles.clear();
    if (db != nullptr) sqlite3_close_v2(db);
  }
  TableHandle& Handle(const Compiled& c, const std::string& schema, const std::string& table) {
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
};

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
  sqlite3_create_function(conn.db, "kest_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          FoldFunction, nullptr, nullptr);
  return 0;
}

// A step that waits while the file is busy. The statement is reset before
// every wait, so nothing of ours stays locked while we sleep (outside a
// transaction; inside one the transaction's own locks stay, as they must).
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

// Runs one statement of setup SQL (no rows wanted), waiting while busy.
int ExecWaiting(sqlite3* db, const std::string& sql, std::int64_t wait_ms) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = StepWaiting(st, wait_ms);
  sqlite3_finalize(st);
  return rc == SQLITE_ROW ? SQLITE_DONE : rc;
}

// ---------------------------------------------------------------- state

struct FileConn {
  std::string path;
  Conn conn;
  int users = 0;
};

enum class WalkMode { None, Start, From, After };

struct Fetched {
  std::int64_t row = 0, rev = 0;
  std::vector<Cell> cells;
  std::vector<std::string> blobs;
  std::vector<std::string> shadows;  // folded key values as stored
};

std::atomic<std::uint64_t> g_write_generation{1};
void Wrote() { g_write_generation.fetch_add(1); }

struct Instance {
  const Compiled* c = nullptr;
  bool per_thread = true;
  bool open = false;
  bool needs_build = false;
  int mode = 0;
  std::string name, db_path, table;
  detail::ShareLock lock;
  FileConn* fc = nullptr;

  std::vector<Cell> buf;
  std::vector<std::string> blobs;
  Fetched scratch;
  // Rows read ahead by the walk in one statement. They are served only
  // while nothing can have changed since: no write by this process
  // (g_write_generation) and the same change counter in the file's header
  // (another station's commit rewrites it first).
  std::vector<Fetched> batch;
  std::size_t batch_pos = 0, batch_len = 0;
  bool batch_forward = true;
  std::uint64_t batch_generation = 0;
  std::uint32_t batch_counter = 0;
  sqlite3_file* batch_file = nullptr;
  std::int64_t batch_checked = 0;  // when the counter was last found unchanged
  int batch_size = 4;

  std::int64_t cur = 0;  // current record, 0 for none
  std::int64_t cur_rev = 0;
  bool watched = false;
  bool watch_armed = false;

  int walk_key = -1;  // -1: file order
  WalkMode walk = WalkMode::None;
  bool from_edge = false;  // SetFrom: no record number, the edge of the value
  std::vector<Cell> walk_vals;
  std::int64_t walk_row = 0;
  std::vector<Cell> cur_walk_vals;  // walk-key values of the current record when read
  std::unordered_set<std::int64_t> moved;  // rewritten by us during the walk, out of place
};

struct Txn {
  Conn conn;
  std::map<std::string, std::string> schemas;  // database path -> schema name
  bool aborted = false;
  std::string abort_text;
  int abort_code = 0;
};

struct ThreadState {
  std::map<std::string, std::unique_ptr<FileConn>> conns;
  std::unique_ptr<Txn> txn;
  std::unordered_map<const Declaration*, std::unique_ptr<Instance>> instances;
  ~ThreadState() {
    instances.clear();
    txn.reset();
    conns.clear();
  }
};
ThreadState& TS() {
  thread_local ThreadState state;
  return state;
}
struct GlobalState {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<FileConn>> conns;
  std::unordered_map<const Declaration*, std::unique_ptr<Instance>> instances;
  ~GlobalState() {
    instances.clear();
    conns.clear();
  }
};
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
  auto& map = per_thread ? TS().instances : GS().instances;
  std::unique_lock<std::mutex> lock;
  if (!per_thread) lock = std::unique_lock(GS().mutex);
  auto it = map.find(&d);
  if (it != map.end()) return *it->second;
  auto in = std::make_unique<Instance>();
  in->c = &Compile(d);
  in->per_thread = per_thread;
  ResetBuffer(*in);
  return *map.emplace(&d, std::move(in)).first->second;
}

// ---------------------------------------------------------------- names

struct PhysicalName {
  std::string file, table, directory;
};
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
bool IsDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool Exists(const std::string& p, off_t* size = nullptr) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (size != nullptr) *size = st.st_size;
  return true;
}
std::string Canonical(const std::string& file) {
  char buf[PATH_MAX];
  if (::realpath(file.c_str(), buf) != nullptr) return buf;
  PhysicalName n = SplitName(file);
  if (::realpath(n.directory.c_str(), buf) != nullptr) {
    std::size_t slash = file.rfind('/');
    return std::string(buf) + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
  }
  return file;
}

// ---------------------------------------------------------------- owner

std::string Derive(const std::string& password, const std::string& salt, int rounds) {
  static std::mutex mutex;
  static std::map<std::string, std::string> cache;  // derivations are slow on purpose
  std::string id = salt + '\0' + password + '\0' + std::to_string(rounds);
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
  }
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), rounds, EVP_sha256(), sizeof out, out);
  std::string derived(reinterpret_cast<char*>(out), sizeof out);
  std::lock_guard lock(mutex);
  cache[id] = derived;
  return derived;
}
std::string OwnerPassword(const Declaration& d) {
  if ((d.attributes & kOwner) == 0 || d.owner == nullptr) return {};
  return std::string(text::TrimRight(*d.owner));
}

// ---------------------------------------------------------------- checks

// Reads one integer from a query, waiting while busy.
int QueryInt(sqlite3* db, const std::string& sql, std::int64_t* out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_ROW) {
    *out = sqlite3_column_int64(st, 0);
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    *out = 0;
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

// 0 when every key's index is there as we make it, else 46 (or another code).
int CheckIndexes(sqlite3* db, const Compiled& c, const std::string& table) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type='index' AND name=?1",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) return FailSqlite(db, rc);
  int result = 0;
  for (const Key& k : c.keys) {
    if (!k.built) continue;
    std::string name = IndexName(table, k);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = StepWaiting(st, BusyMs());
    bool good = false;
    if (rc == SQLITE_ROW) {
      const unsigned char* sql = sqlite3_column_text(st, 0);
      good = sql != nullptr && IndexSql(c, "", table, k) == reinterpret_cast<const char*>(sql);
    } else if (rc != SQLITE_DONE) {
      result = FailSqlite(db, rc);
      break;
    }
    sqlite3_reset(st);
    if (!good) result = kRebuildKeys;
  }
  sqlite3_finalize(st);
  return result;
}

// Whether the table of the declaration is there, ours, of the declared
// layout, with the right owner and its keys. Reads only.
int CheckTable(sqlite3* db, const Declaration& d, const Compiled& c, const std::string& table) {
  std::int64_t app = 0, tables = 0;
  int rc = QueryInt(db, "PRAGMA application_id", &app);
  if (rc == SQLITE_OK) rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", &tables);
  if (rc != SQLITE_OK) return FailSqlite(db, rc);
  if (app != kApplicationId) {
    if (tables == 0) return Fail(kFileNotFound);
    return Fail(kBadLayout, "не файл данных этой программы");
  }
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db,
                          "SELECT signature, salt, verifier, rounds FROM _kest_tables "
                          "WHERE name=?1 COLLATE NOCASE",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) return Fail(kBadLayout, sqlite3_errmsg(db));
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_DONE) {
    sqlite3_finalize(st);
    return Fail(kFileNotFound);
  }
  if (rc != SQLITE_ROW) {
    int code = FailSqlite(db, rc);
    sqlite3_finalize(st);
    return code;
  }
  auto column = [&](int i) {
    const void* p = sqlite3_column_blob(st, i);
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
  };
  std::string signature = column(0), salt = column(1), verifier = column(2);
  int rounds = sqlite3_column_int(st, 3);
  sqlite3_finalize(st);
  if (signature != c.signature) return Fail(kBadLayout);
  std::int64_t present = 0;
  rc = sqlite3_prepare_v2(db,
                          "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1 "
                          "COLLATE NOCASE",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) return FailSqlite(db, rc);
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_ROW) present = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW) return FailSqlite(db, rc);
  if (present == 0) return Fail(kBadLayout, "таблица отсутствует");
  std::string password = OwnerPassword(d);
  if (verifier.empty() != password.empty() ||
      (!verifier.empty() && Derive(password, salt, rounds) != verifier)) {
    return Fail(kAccessDenied, "неверный пароль владельца");
  }
  rc = CheckIndexes(db, c, table);
  if (rc != 0) return rc == kRebuildKeys ? Fail(kRebuildKeys) : rc;
  return 0;
}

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
  kFixed,  // first per-key slot
};
enum KeyStmt { kGet, kNextStart, kPrevStart, kNextAfter, kNextFrom, kPrevAfter, kPrevFrom, kPerKey };

std::string Target(const TableHandle& h) { return Quote(h.schema) + "." + Quote(h.table); }

std::string OrderList(const Key* key, bool desc) {
  std::string out;
  if (key != nullptr) {
    for (const Part& p : key->parts) out += Quote(p.column) + (desc ? " DESC, " : ", ");
  }
  return out + "\"_id\"" + (desc ? " DESC" : "");
}
std::string RowValue(const Key* key) {
  std::string out = "(";
  if (key != nullptr) {
    for (const Part& p : key->parts) out += Quote(p.column) + ", ";
  }
  return out + "\"_id\")";
}
std::string Params(std::size_t n, int first) {
  std::string out = "(";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += "?" + std::to_string(first + static_cast<int>(i));
  }
  return out + ")";
}

std::string MakeSql(const TableHandle& h, int slot) {
  const Compiled& c = *h.c;
  const std::string t = Target(h);
  const int nslots = static_cast<int>(c.slots.size());
  const int nshadow = static_cast<int>(c.shadow_column.size());
  const int nblobs = static_cast<int>(c.blob_columns.size());
  auto assignments = [&]() {
    std::string s = "\"_rev\"=\"_rev\"+1";
    int p = 1;
    for (const Slot& sl : c.slots) s += ", " + Quote(sl.column) + "=?" + std::to_string(p++);
    for (const std::string& col : c.shadow_column) s += ", " + Quote(col) + "=?" + std::to_string(p++);
    for (const std::string& b : c.blob_columns) s += ", " + Quote(b) + "=?" + std::to_string(p++);
    return s;
  };
  const int after_values = nslots + nshadow + nblobs + 1;
  switch (slot) {
    case kInsert: {
      std::string cols = "\"_rev\"";
      for (const Slot& sl : c.slots) cols += ", " + Quote(sl.column);
      for (const std::string& col : c.shadow_column) cols += ", " + Quote(col);
      for (const std::string& b : c.blob_columns) cols += ", " + Quote(b);
      return "INSERT INTO " + t + " (" + cols + ") VALUES (1, " +
             Params(static_cast<std::size_t>(after_values - 1), 1).substr(1);
    }
    case kUpdate:
      return "UPDATE " + t + " SET " + assignments() + " WHERE \"_id\"=?" +
             std::to_string(after_values) + " RETURNING \"_rev\"";
    case kUpdateWatched:
      return "UPDATE " + t + " SET " + assignments() + " WHERE \"_id\"=?" +
             std::to_string(after_values) + " AND \"_rev\"=?" + std::to_string(after_values + 1) +
             " RETURNING \"_rev\"";
    case kDeleteRow: return "DELETE FROM " + t + " WHERE \"_id\"=?1";
    case kDeleteWatched: return "DELETE FROM " + t + " WHERE \"_id\"=?1 AND \"_rev\"=?2";
    case kByRow: return "SELECT " + c.columns + " FROM " + t + " WHERE \"_id\"=?1";
    case kCount: return "SELECT count(*) FROM " + t;
    case kEmpty: return "DELETE FROM " + t;
    default: break;
  }
  const int rel = slot - kFixed;
  const int k = rel / kPerKey;
  const int what = rel % kPerKey;
  const Key* key = k < static_cast<int>(c.keys.size()) ? &c.keys[static_cast<std::size_t>(k)] : nullptr;
  const std::size_t nparts = key != nullptr ? key->parts.size() : 0;
  std::string where;
  auto add = [&](const std::string& cond) {
    where += where.empty() ? " WHERE " : " AND ";
    where += cond;
  };
  const bool desc = what == kPrevStart || what == kPrevAfter || what == kPrevFrom;
  switch (what) {
    case kGet: {
      std::string cond;
      for (std::size_t i = 0; i < nparts; ++i) {
        if (i > 0) cond += " AND ";
        cond += Quote(key->parts[i].column) + "=?" + std::to_string(i + 1);
      }
      add(cond);
      break;
    }
    case kNextAfter: add(RowValue(key) + " > " + Params(nparts + 1, 1)); break;
    case kNextFrom: add(RowValue(key) + " >= " + Params(nparts + 1, 1)); break;
    case kPrevAfter: add(RowValue(key) + " < " + Params(nparts + 1, 1)); break;
    case kPrevFrom: add(RowValue(key) + " <= " + Params(nparts + 1, 1)); break;
    default: break;
  }
  if (key != nullptr && !key->opt.empty()) add(key->opt);
  std::string limit = " LIMIT 1";
  if (what == kNextStart || what == kPrevStart) {
    limit = " LIMIT ?1";
  } else if (what != kGet) {
    limit = " LIMIT ?" + std::to_string(nparts + 2);
  }
  return "SELECT " + c.columns + " FROM " + t + where + " ORDER BY " + OrderList(key, desc) + limit;
}

sqlite3_stmt* Stmt(TableHandle& h, int slot, int* rc_out) {
  if (static_cast<int>(h.stmts.size()) <= slot) h.stmts.resize(static_cast<std::size_t>(slot) + 1, nullptr);
  sqlite3_stmt*& st = h.stmts[static_cast<std::size_t>(slot)];
  if (st == nullptr) {
    std::string sql = MakeSql(h, slot);
    int rc = sqlite3_prepare_v3(h.conn->db, sql.c_str(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      *rc_out = rc;
      st = nullptr;
      return nullptr;
    }
  }
  *rc_out = SQLITE_OK;
  return st;
}

// ---------------------------------------------------------------- routing

Txn* ActiveTxn() { return TS().txn.get(); }

// The statements through which this instance reaches its table now: the
// thread's transaction when it holds the file, else the instance's own.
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
    txn->abort_code = t_error.file_code;
    txn->abort_text = t_error.file_text.empty() ? "транзакция прервана" : t_error.file_text;
  }
}

// Common start of an operation on an open declaration.
Instance* Ready(const Declaration& d, bool writing = false) {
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

int FindKey(const Instance& in, std::string_view key) {
  auto it = in.c->key_by_name.find(UpperAscii(key));
  if (it == in.c->key_by_name.end()) {
    Fail(kDriverError, "ключ не описан: " + std::string(key));
    return -2;
  }
  if (!in.c->keys[static_cast<std::size_t>(it->second)].built) {
    Fail(kDriverError, "индекс не построен: " + std::string(key));
    return -2;
  }
  return it->second;
}

// The key values of a record as the index holds them.
void KeyValues(const Instance& in, int key, const std::vector<Cell>& rec, std::vector<Cell>* out) {
  out->clear();
  if (key < 0) return;
  for (const Part& p : in.c->keys[static_cast<std::size_t>(key)].parts) {
    Cell cell;
    if (p.text) {
      cell.s = text::FoldKey(rec[static_cast<std::size_t>(p.slot)].s);
    } else {
      cell.i = rec[static_cast<std::size_t>(p.slot)].i;
    }
    out->push_back(std::move(cell));
  }
}
bool SameValues(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].i != b[i].i || a[i].s != b[i].s) return false;
  }
  return true;
}

void BindValues(sqlite3_stmt* st, const Instance& in, const std::vector<Cell>& vals, int key,
                int first) {
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  for (std::size_t i = 0; i < vals.size(); ++i) {
    if (k.parts[i].text) {
      sqlite3_bind_text(st, first + static_cast<int>(i), vals[i].s.data(),
                        static_cast<int>(vals[i].s.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(st, first + static_cast<int>(i), vals[i].i);
    }
  }
}

void ReadRow(sqlite3_stmt* st, const Compiled& c, Fetched* f) {
  f->row = sqlite3_column_int64(st, 0);
  f->rev = sqlite3_column_int64(st, 1);
  f->cells.resize(c.slots.size());
  f->blobs.resize(c.blob_columns.size());
  f->shadows.resize(c.shadow_column.size());
  int col = 2;
  for (std::size_t i = 0; i < c.slots.size(); ++i, ++col) {
    if (c.slots[i].type == FieldType::String) {
      const unsigned char* t = sqlite3_column_text(st, col);
      f->cells[i].s.assign(t != nullptr ? reinterpret_cast<const char*>(t) : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
      f->cells[i].i = 0;
    } else {
      f->cells[i].i = sqlite3_column_int64(st, col);
    }
  }
  for (std::size_t b = 0; b < c.blob_columns.size(); ++b, ++col) {
    const void* p = sqlite3_column_blob(st, col);
    f->blobs[b].assign(p != nullptr ? static_cast<const char*>(p) : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
  }
  for (std::size_t k = 0; k < c.shadow_column.size(); ++k, ++col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    f->shadows[k].assign(t != nullptr ? reinterpret_cast<const char*>(t) : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
  }
}

// The key values of a row as read, without folding again.
void RowKeyValues(const Instance& in, int key, const Fetched& f, std::vector<Cell>* out) {
  out->resize(key < 0 ? 0 : in.c->keys[static_cast<std::size_t>(key)].parts.size());
  if (key < 0) return;
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  for (std::size_t i = 0; i < k.parts.size(); ++i) {
    const Part& p = k.parts[i];
    if (p.text) {
      (*out)[i].s = f.shadows[static_cast<std::size_t>(p.shadow)];
      (*out)[i].i = 0;
    } else {
      (*out)[i].i = f.cells[static_cast<std::size_t>(p.slot)].i;
      (*out)[i].s.clear();
    }
  }
}

void Accept(Instance& in, Fetched& f) {
  in.buf.swap(f.cells);
  in.blobs.swap(f.blobs);
  in.cur = f.row;
  in.cur_rev = f.rev;
  in.watched = in.watch_armed;
  in.watch_armed = false;
  if (in.walk != WalkMode::None) RowKeyValues(in, in.walk_key, f, &in.cur_walk_vals);
}
void NoCurrent(Instance& in) {
  in.cur = 0;
  in.watched = false;
  in.watch_armed = false;
}

// Runs a read statement that yields at most one row into the buffer.
// Returns SQLITE_ROW, SQLITE_DONE or an error (already reported).
int RunRead(Instance& in, sqlite3_stmt* st, Txn* txn) {
  int rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_ROW) ReadRow(st, *in.c, &in.scratch);
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    FailSqlite(sqlite3_db_handle(st), rc);
    NoteTxnFailure(txn);
  }
  sqlite3_clear_bindings(st);
  return rc;
}

// A read of one record by a bound statement: it becomes the current record,
// or there is none (35 when nothing matched).
void ReadOneRow(Instance& in, sqlite3_stmt* st, Txn* txn) {
  const int rc = RunRead(in, st, txn);
  if (rc == SQLITE_ROW) {
    Accept(in, in.scratch);
  } else {
    NoCurrent(in);
    if (rc == SQLITE_DONE) Fail(kNotFound);
  }
}

void BindRecord(sqlite3_stmt* st, const Instance& in, std::vector<std::string>* folded) {
  const Compiled& c = *in.c;
  int p = 1;
  for (std::size_t i = 0; i < c.slots.size(); ++i, ++p) {
    if (c.slots[i].type == FieldType::String) {
      sqlite3_bind_text(st, p, in.buf[i].s.data(), static_cast<int>(in.buf[i].s.size()), SQLITE_STATIC);
    } else {
      sqlite3_bind_int64(st, p, in.buf[i].i);
    }
  }
  folded->resize(c.shadow_slot.size());
  for (std::size_t i = 0; i < c.shadow_slot.size(); ++i, ++p) {
    (*folded)[i] = text::FoldKey(in.buf[static_cast<std::size_t>(c.shadow_slot[i])].s);
    sqlite3_bind_text(st, p, (*folded)[i].data(), static_cast<int>((*folded)[i].size()), SQLITE_STATIC);
  }
  for (std::size_t b = 0; b < c.blob_columns.size(); ++b, ++p) {
    if (in.blobs[b].empty()) {
      sqlite3_bind_null(st, p);
    } else {
      sqlite3_bind_blob(st, p, in.blobs[b].data(), static_cast<int>(in.blobs[b].size()), SQLITE_STATIC);
    }
  }
}

std::uint32_t ChangeCounter(sqlite3_file* file) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (file == nullptr || file->pMethods == nullptr ||
      file->pMethods->xRead(file, b, 4, 24) != SQLITE_OK) {
    return 0;
  }
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

void DropBatch(Instance& in) {
  in.batch_pos = in.batch_len = 0;
}

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether the rows read ahead still show the file as it is. Another
// station's commit is seen through the header's change counter; reading it
// costs a system call, so a walk looks again only when kRecheckMicros have
// passed since it last looked: rows it delivers are never older than that.
constexpr std::int64_t kRecheckMicros = 250;
bool BatchFresh(Instance& in, bool forward) {
  if (in.batch_pos >= in.batch_len || in.batch_forward != forward ||
      in.batch_generation != g_write_generation.load()) {
    return false;
  }
  std::int64_t now = SteadyMicros();
  if (now - in.batch_checked < kRecheckMicros) return true;
  if (ChangeCounter(in.batch_file) != in.batch_counter) return false;
  in.batch_checked = now;
  return true;
}

// Reads the next rows of the walk in the direction asked, from the place
// the walk stands, in one statement. SQLITE_ROW when there is at least one.
int FillBatch(Instance& in, bool forward) {
  DropBatch(in);
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  const int key = in.walk_key;
  const int kbase = kFixed + (key < 0 ? static_cast<int>(in.c->keys.size()) : key) * kPerKey;
  int what;
  switch (in.walk) {
    case WalkMode::Start: what = forward ? kNextStart : kPrevStart; break;
    case WalkMode::From: what = forward ? kNextFrom : kPrevFrom; break;
    default: what = forward ? kNextAfter : kPrevAfter; break;
  }
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kbase + what, &rc);
  if (st == nullptr) return FailSqlite(h->conn->db, rc), rc;
  int limit_param = 1;
  if (in.walk != WalkMode::Start) {
    const std::size_t n = in.walk_vals.size();
    if (key >= 0) BindValues(st, in, in.walk_vals, key, 1);
    std::int64_t edge = forward ? INT64_MIN : INT64_MAX;
    sqlite3_bind_int64(st, static_cast<int>(n) + 1,
                       in.walk == WalkMode::From && in.from_edge ? edge : in.walk_row);
    limit_param = static_cast<int>(n) + 2;
  }
  sqlite3_bind_int(st, limit_param, in.batch_size);
  sqlite3_file* file = nullptr;
  sqlite3_file_control(h->conn->db, h->schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &file);
  if (in.batch.size() < static_cast<std::size_t>(in.batch_size)) in.batch.resize(static_cast<std::size_t>(in.batch_size));
  std::size_t n = 0;
  rc = StepWaiting(st, BusyMs());
  // The header read below happens while the statement still holds its read
  // lock: the counter belongs to the snapshot the rows came from.
  std::uint32_t counter = 0;
  if (rc == SQLITE_ROW) counter = ChangeCounter(file);
  while (rc == SQLITE_ROW) {
    ReadRow(st, *in.c, &in.batch[n++]);
    rc = n < static_cast<std::size_t>(in.batch_size) ? sqlite3_step(st) : SQLITE_DONE;
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
    return rc;
  }
  // Uncommitted rows of our own transaction do not move the header's
  // counter; every write of ours moves g_write_generation instead.
  in.batch_len = n;
  in.batch_forward = forward;
  in.batch_generation = g_write_generation.load();
  in.batch_counter = counter;
  in.batch_file = file;
  in.batch_checked = SteadyMicros();
  in.batch_size = std::min(in.batch_size * 2, 128);
  return n > 0 ? SQLITE_ROW : SQLITE_DONE;
}

// Moves the walk one record in the direction asked.
void Walk(const Declaration& d, bool forward) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  if (in.walk == WalkMode::None) {
    NoCurrent(in);
    Fail(kNoRecord);
    return;
  }
  for (;;) {
    if (!BatchFresh(in, forward)) {
      int rc = FillBatch(in, forward);
      if (rc != SQLITE_ROW) {
        NoCurrent(in);
        if (rc == SQLITE_DONE) Fail(kNoRecord);
        return;
      }
    }
    Fetched& f = in.batch[in.batch_pos++];
    RowKeyValues(in, in.walk_key, f, &in.walk_vals);
    in.walk_row = f.row;
    in.walk = WalkMode::After;
    in.from_edge = false;
    if (in.moved.count(f.row) != 0) continue;  // already visited before we moved it
    Accept(in, f);
    return;
  }
}

}  // namespace

// ==================================================================== API

int ErrorCode() { return t_error.code; }
std::string ErrorText() { return t_error.code == 0 ? std::string() : TextOfError(t_error.code); }
int FileErrorCode() { return t_error.file_code; }
std::string FileErrorText() { return t_error.file_text; }
std::string TextOfError(int code) {
  if (code == 0) return {};
  std::lock_guard lock(g_texts_mutex);
  auto it = Texts().find(code);
  if (it != Texts().end()) return it->second;
  return "Ошибка " + std::to_string(code);
}
void SetErrorText(int code, std::string text) {
  std::lock_guard lock(g_texts_mutex);
  Texts()[code] = std::move(text);
}

void SetWaitHook(std::function<void()> release, std::function<void()> reacquire) {
  std::lock_guard lock(TheWaits().mutex);
  TheWaits().release = std::move(release);
  TheWaits().reacquire = std::move(reacquire);
}
void SetClock(std::function<std::int64_t()> now_ms, std::function<void(int)> sleep_ms) {
  std::lock_guard lock(TheWaits().mutex);
  TheWaits().now = std::move(now_ms);
  TheWaits().sleep = std::move(sleep_ms);
}
void SetBusyTimeout(int milliseconds) {
  std::lock_guard lock(TheWaits().mutex);
  TheWaits().busy_ms = milliseconds;
}

void Register(const Declaration& file) { Compile(file); }
const Declaration* FindDeclaration(std::string_view label) {
  std::lock_guard lock(g_compiled_mutex);
  auto it = Labels().find(UpperAscii(label));
  return it == Labels().end() ? nullptr : it->second;
}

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
  PhysicalName pn = SplitName(name);
  if (pn.file.empty()) {
    Fail(kFileNotFound);
    return;
  }
  if (!Exists(pn.file)) {
    Fail(IsDir(pn.directory) ? kFileNotFound : kPathNotFound);
    return;
  }
  std::string path = Canonical(pn.file);
  if (in.lock.Acquire(path, pn.table, mode) != 0) {
    Fail(kAccessDenied);
    return;
  }
  auto& conns = in.per_thread ? TS().conns : GS().conns;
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
  if (rc != 0 && rc != kRebuildKeys) {
    in.lock.Release();
    if (fc->users == 0) conns.erase(it);
    return;
  }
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
  if (!in.open) return;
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
  if (in.fc != nullptr && --in.fc->users == 0) conns.erase(in.fc->path);
  in.fc = nullptr;
}

void Create(const Declaration& d) {
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  Ok();
  Instance& in = Inst(d);
  if (d.path == nullptr) {
    Fail(kPathNotFound);
    return;
  }
  PhysicalName pn = SplitName(*d.path);
  if (pn.file.empty() || !IsDir(pn.directory)) {
    Fail(kPathNotFound);
    return;
  }
  if (IsDir(pn.file)) {
    Fail(kAccessDenied, "это каталог");
    return;
  }
  std::string path = Canonical(pn.file);
  // Nobody may have the table open while it is replaced (not even we).
  detail::ShareLock guard;
  if (guard.Acquire(path, pn.table, kExclusive) != 0) {
    Fail(kAccessDenied);
    return;
  }
  Conn conn;
  if (OpenConn(conn, path, true) != 0) return;
  std::int64_t app = 0, tables = 0;
  int rc = QueryInt(conn.db, "PRAGMA application_id", &app);
  if (rc == SQLITE_OK) rc = QueryInt(conn.db, "SELECT count(*) FROM sqlite_master", &tables);
  if (rc != SQLITE_OK) {
    FailSqlite(conn.db, rc);
    return;
  }
  if (app != kApplicationId && tables != 0) {
    Fail(kBadLayout, "не файл данных этой программы");
    return;
  }
  const Compiled& c = *in.c;
  rc = ExecWaiting(conn.db, "BEGIN IMMEDIATE", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(conn.db, rc);
    return;
  }
  std::string salt, verifier;
  std::string password = OwnerPassword(d);
  if (!password.empty()) {
    unsigned char s[16];
    RAND_bytes(s, sizeof s);
    salt.assign(reinterpret_cast<char*>(s), sizeof s);
    verifier = Derive(password, salt, kOwnerRounds);
  }
  std::vector<std::string> steps;
  if (app != kApplicationId) steps.push_back("PRAGMA application_id=" + std::to_string(kApplicationId));
  steps.push_back(
      "CREATE TABLE IF NOT EXISTS _kest_tables (name TEXT PRIMARY KEY COLLATE NOCASE, "
      "signature TEXT NOT NULL, salt BLOB, verifier BLOB, rounds INTEGER NOT NULL DEFAULT 0)");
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
  if (rc == SQLITE_DONE) rc = ExecWaiting(conn.db, "COMMIT", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(conn.db, rc);
    if (!sqlite3_get_autocommit(conn.db)) sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::string Name(const Declaration& d) {
  Instance& in = Inst(d);
  if (in.open) return in.name;
  return d.path != nullptr ? std::string(text::TrimRight(*d.path)) : std::string();
}

int FileStatus(const Declaration& d) {
  Instance& in = Inst(d);
  return in.open ? in.mode : 0;
}

std::int64_t Records(const Declaration& d) {
  Instance* in = Ready(d);
  if (in == nullptr) return 0;
  Txn* txn = nullptr;
  TableHandle* h = Route(*in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kCount, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return 0;
  }
  rc = StepWaiting(st, BusyMs());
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
  NoCurrent(*in);
}

namespace {
void BuildKeys(const Declaration& d, int only_key) {
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  Ok();
  Instance& in = Inst(d);
  if (!in.open) {
    Fail(kNotOpen);
    return;
  }
  if (Txn* txn = ActiveTxn(); txn != nullptr && txn->schemas.count(in.db_path) != 0) {
    Fail(kDriverError, "перестройка ключей внутри транзакции");
    return;
  }
  sqlite3* db = in.fc->conn.db;
  const Compiled& c = *in.c;
  int rc = ExecWaiting(db, "BEGIN IMMEDIATE", BusyMs());
  if (rc != SQLITE_DONE) {
    FailSqlite(db, rc);
    return;
  }
  std::vector<std::string> steps;
  std::string shadows;
  for (std::size_t i = 0; i < c.shadow_column.size(); ++i) {
    const Slot& s = c.slots[static_cast<std::size_t>(c.shadow_slot[i])];
    if (!shadows.empty()) shadows += ", ";
    shadows += Quote(c.shadow_column[i]) + "=kest_fold(" + Quote(s.column) + ")";
  }
  if (!shadows.empty()) steps.push_back("UPDATE " + Quote(in.table) + " SET " + shadows);
  for (int k = 0; k < static_cast<int>(c.keys.size()); ++k) {
    const Key& key = c.keys[static_cast<std::size_t>(k)];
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
    FailSqlite(db, rc);
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return;
  }
  // Prepared statements of this table may have been planned on the old indexes.
  in.fc->conn.handles.clear();
  in.needs_build = CheckIndexes(db, c, in.table) != 0;
  if (in.needs_build) Fail(kRebuildKeys);
}
}  // namespace

void Build(const Declaration& d) { BuildKeys(d, -1); }
void Build(const Declaration& d, std::string_view key) {
  Instance& in = Inst(d);
  auto it = in.c->key_by_name.find(UpperAscii(key));
  if (it == in.c->key_by_name.end()) {
    Fail(kDriverError, "ключ не описан: " + std::string(key));
    return;
  }
  BuildKeys(d, it->second);
}

// ---------------------------------------------------------------- buffer

void Clear(const Declaration& d, int how) {
  Instance& in = Inst(d);
  const Compiled& c = *in.c;
  for (std::size_t i = 0; i < c.slots.size(); ++i) {
    const Slot& s = c.slots[i];
    Cell& cell = in.buf[i];
    cell.s.clear();
    cell.i = 0;
    if (how > 0) {
      if (s.type == FieldType::String) {
        // The highest character of the key order among those a field holds.
        for (int n = 0; n < s.size; ++n) cell.s += "\xE2\x84\xA2";
      } else {
        cell.i = Highest(s);
      }
    } else if (how < 0) {
      cell.i = Lowest(s);
    }
  }
  for (std::string& b : in.blobs) b.clear();
}

// ---------------------------------------------------------------- reads

void Get(const Declaration& d, std::string_view key_name) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  int key = FindKey(in, key_name);
  if (key < 0) {
    NoCurrent(in);
    return;
  }
  std::vector<Cell> vals;
  KeyValues(in, key, in.buf, &vals);
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  if ((k.flags & kOpt) != 0) {
    bool blank = std::all_of(vals.begin(), vals.end(), [](const Cell& c) { return c.i == 0 && c.s.empty(); });
    if (blank) {  // such records are not in the key at all
      NoCurrent(in);
      Fail(kNotFound);
      return;
    }
  }
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kFixed + key * kPerKey + kGet, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    NoCurrent(in);
    return;
  }
  BindValues(st, in, vals, key, 1);
  ReadOneRow(in, st, txn);
}

void Set(const Declaration& d) {
  Ok();
  Instance& in = Inst(d);
  in.walk_key = -1;
  in.walk = WalkMode::Start;
  in.moved.clear();
  DropBatch(in);
}
void Set(const Declaration& d, std::string_view key_name) {
  Ok();
  Instance& in = Inst(d);
  int key = FindKey(in, key_name);
  if (key < 0) return;
  in.walk_key = key;
  in.walk = WalkMode::Start;
  in.moved.clear();
  DropBatch(in);
}
void SetFrom(const Declaration& d, std::string_view key_name) {
  Ok();
  Instance& in = Inst(d);
  int key = FindKey(in, key_name);
  if (key < 0) return;
  in.walk_key = key;
  KeyValues(in, key, in.buf, &in.walk_vals);
  in.walk = WalkMode::From;
  in.from_edge = true;
  in.moved.clear();
  DropBatch(in);
}
void Next(const Declaration& d) { Walk(d, true); }
void Previous(const Declaration& d) { Walk(d, false); }

Position GetPosition(const Declaration& d, std::string_view key_name) {
  Ok();
  Instance& in = Inst(d);
  Position pos;
  int key = FindKey(in, key_name);
  if (key < 0) return pos;
  if (in.cur == 0) {
    Fail(kNoRecord);
    return pos;
  }
  pos.key = key;
  std::vector<Cell> vals;
  KeyValues(in, key, in.buf, &vals);
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  for (std::size_t i = 0; i < vals.size(); ++i) {
    if (k.parts[i].text) {
      pos.values.emplace_back(vals[i].s);
    } else {
      pos.values.emplace_back(vals[i].i);
    }
  }
  pos.record = in.cur;
  return pos;
}
Position GetPosition(const Declaration& d) {
  Ok();
  Instance& in = Inst(d);
  Position pos;
  if (in.cur == 0) {
    Fail(kNoRecord);
    return pos;
  }
  pos.record = in.cur;
  return pos;
}

void Reset(const Declaration& d, const Position& pos) {
  Ok();
  Instance& in = Inst(d);
  if (!pos.valid() || pos.key >= static_cast<int>(in.c->keys.size()) ||
      (pos.key >= 0 && pos.values.size() != in.c->keys[static_cast<std::size_t>(pos.key)].parts.size())) {
    Fail(kNoRecord);
    return;
  }
  in.walk_key = pos.key;
  in.walk_vals.clear();
  for (const auto& v : pos.values) {
    Cell c;
    if (std::holds_alternative<std::string>(v)) {
      c.s = std::get<std::string>(v);
    } else {
      c.i = std::get<std::int64_t>(v);
    }
    in.walk_vals.push_back(std::move(c));
  }
  in.walk_row = pos.record;
  in.walk = WalkMode::From;
  in.from_edge = false;
  in.moved.clear();
  DropBatch(in);
}

void Reget(const Declaration& d, const Position& pos) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kByRow, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    NoCurrent(in);
    return;
  }
  sqlite3_bind_int64(st, 1, pos.record);
  ReadOneRow(in, st, txn);
}

// ---------------------------------------------------------------- writes

void Add(const Declaration& d) {
  Instance* inp = Ready(d, true);
  if (inp == nullptr) return;
  Instance& in = *inp;
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kInsert, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return;
  }
  std::vector<std::string> folded;
  BindRecord(st, in, &folded);
  rc = StepWaiting(st, BusyMs());
  Wrote();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
    return;
  }
  in.cur = sqlite3_last_insert_rowid(h->conn->db);
  in.cur_rev = 1;
  in.watched = false;
  if (in.walk != WalkMode::None) KeyValues(in, in.walk_key, in.buf, &in.cur_walk_vals);
}

namespace {
// What PUT and DELETE share before their statement runs: a current record,
// the connection the write goes through (the thread's transaction, if it
// holds the file) and the prepared statement, plain or watched.
struct RowWrite {
  Instance* in = nullptr;
  Txn* txn = nullptr;
  TableHandle* h = nullptr;
  sqlite3_stmt* st = nullptr;
};
bool BeginRowWrite(const Declaration& d, int plain, int watched, RowWrite& w) {
  w.in = Ready(d, true);
  if (w.in == nullptr) return false;
  if (w.in->cur == 0) {
    Fail(kNoRecord);
    return false;
  }
  w.h = Route(*w.in, &w.txn);
  int rc = 0;
  w.st = Stmt(*w.h, w.in->watched ? watched : plain, &rc);
  if (w.st == nullptr) {
    FailSqlite(w.h->conn->db, rc);
    return false;
  }
  return true;
}
}  // namespace

void Put(const Declaration& d) {
  RowWrite w;
  if (!BeginRowWrite(d, kUpdate, kUpdateWatched, w)) return;
  Instance& in = *w.in;
  Txn* txn = w.txn;
  TableHandle* h = w.h;
  sqlite3_stmt* st = w.st;
  int rc = 0;
  std::vector<std::string> folded;
  BindRecord(st, in, &folded);
  const int after = static_cast<int>(in.c->slots.size() + in.c->shadow_column.size() +
                                     in.c->blob_columns.size()) + 1;
  sqlite3_bind_int64(st, after, in.cur);
  if (in.watched) sqlite3_bind_int64(st, after + 1, in.cur_rev);
  rc = StepWaiting(st, BusyMs());
  Wrote();
  std::int64_t rev = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  if (rc == SQLITE_ROW) rc = sqlite3_step(st);  // finish the statement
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
  in.cur_rev = rev;
  if (in.walk != WalkMode::None) {
    std::vector<Cell> now;
    KeyValues(in, in.walk_key, in.buf, &now);
    if (!SameValues(now, in.cur_walk_vals)) {
      in.moved.insert(in.cur);
      in.cur_walk_vals.swap(now);
    }
  }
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
  if (sqlite3_changes(h->conn->db) == 0) {
    Fail(in.watched ? kChanged : kNoRecord);
    return;
  }
  NoCurrent(in);
}

void Watch(const Declaration& d) {
  Ok();
  Inst(d).watch_armed = true;
}

// ---------------------------------------------------------------- blobs

namespace {
std::string* BlobOf(const Declaration& d, std::string_view name) {
  Instance& in = Inst(d);
  auto it = in.c->blob_by_name.find(UpperAscii(name));
  if (it == in.c->blob_by_name.end()) {
    Fail(kDriverError, "BLOB не описан: " + std::string(name));
    return nullptr;
  }
  return &in.blobs[static_cast<std::size_t>(it->second)];
}
}  // namespace

std::string BlobGet(const Declaration& d, std::string_view blob) {
  Ok();
  std::string* b = BlobOf(d, blob);
  return b != nullptr ? *b : std::string();
}
void BlobSet(const Declaration& d, std::string_view blob, std::string value) {
  Ok();
  if (std::string* b = BlobOf(d, blob)) *b = std::move(value);
}
std::size_t BlobSize(const Declaration& d, std::string_view blob) {
  Ok();
  std::string* b = BlobOf(d, blob);
  return b != nullptr ? b->size() : 0;
}
void BlobEmpty(const Declaration& d, std::string_view blob) {
  Ok();
  if (std::string* b = BlobOf(d, blob)) b->clear();
}

// ---------------------------------------------------------------- transactions

void Logout(double timeout_seconds, std::initializer_list<const Declaration*> files) {
  Logout(timeout_seconds, std::vector<const Declaration*>(files));
}

void Logout(double timeout_seconds, const std::vector<const Declaration*>& files) {
  Ok();
  ThreadState& ts = TS();
  if (ts.txn) {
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
  auto txn = std::make_unique<Txn>();
  if (OpenConn(txn->conn, paths[0], false) != 0) return;
  txn->schemas[paths[0]] = "main";
  for (std::size_t i = 1; i < paths.size(); ++i) {
    std::string schema = "f" + std::to_string(i);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(txn->conn.db, ("ATTACH DATABASE ?1 AS " + schema).c_str(), -1, &st,
                                nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, paths[i].c_str(), -1, SQLITE_TRANSIENT);
      rc = StepWaiting(st, BusyMs());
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
  const std::int64_t deadline = NowMs() + static_cast<std::int64_t>(timeout_seconds * 1000.0);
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

void Commit() {
  Ok();
  struct Bump {
    ~Bump() { Wrote(); }
  } bump;
  ThreadState& ts = TS();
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
  if (!ts.txn) return;
  ts.txn->conn.handles.clear();
  if (!sqlite3_get_autocommit(ts.txn->conn.db)) {
    int rc = sqlite3_exec(ts.txn->conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) FailSqlite(ts.txn->conn.db, rc);
  }
  ts.txn.reset();
}

bool InTransaction() { return TS().txn != nullptr; }

// ---------------------------------------------------------------- fields

FieldRef FindField(const Declaration& d, std::string_view name) {
  const Compiled& c = Compile(d);
  auto it = c.field_by_name.find(UpperAscii(name));
  if (it == c.field_by_name.end()) return {};
  return FieldRef{&d, it->second};
}

FieldRef FindField(std::string_view name) {
  std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return {};
  const Declaration* d = FindDeclaration(name.substr(0, colon));
  if (d == nullptr) return {};
  return FindField(*d, name);
}

namespace {
Cell* CellOf(FieldRef f, int index, const Slot** slot) {
  if (!f.valid()) return nullptr;
  Instance& in = Inst(*f.file);
  const FieldDecl& fd = f.file->fields[static_cast<std::size_t>(f.field)];
  int n = fd.dim > 0 ? fd.dim : 1;
  if (index < 1 || index > n) return nullptr;
  std::size_t s = static_cast<std::size_t>(in.c->first_slot[static_cast<std::size_t>(f.field)] + index - 1);
  *slot = &in.c->slots[s];
  return &in.buf[s];
}
}  // namespace

Value GetValue(FieldRef f, int index) {
  const Slot* s = nullptr;
  Cell* cell = CellOf(f, index, &s);
  if (cell == nullptr) return std::int64_t{0};
  if (s->type == FieldType::String) return cell->s;
  if (s->type == FieldType::Decimal && s->places > 0) {
    return static_cast<double>(cell->i) / Scale(s->places);
  }
  return cell->i;
}

void SetValue(FieldRef f, const Value& v, int index) {
  const Slot* s = nullptr;
  Cell* cell = CellOf(f, index, &s);
  if (cell == nullptr) return;
  if (s->type == FieldType::String) {
    if (const auto* str = std::get_if<std::string>(&v)) {
      cell->s = FitString(*s, *str);
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
      cell->s = FitString(*s, std::to_string(*i));
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
      cell->s = FitString(*s, buf);
    }
    return;
  }
  double scale = s->type == FieldType::Decimal ? Scale(s->places) : 1.0;
  std::int64_t raw = 0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    raw = scale == 1.0 ? *i : static_cast<std::int64_t>(std::llround(static_cast<double>(*i) * scale));
  } else if (const auto* dbl = std::get_if<double>(&v)) {
    // Integer fields take the whole part, as an assignment does.
    raw = s->type == FieldType::Decimal ? static_cast<std::int64_t>(std::llround(*dbl * scale))
                                        : static_cast<std::int64_t>(*dbl);
  } else {
    const std::string& str = std::get<std::string>(v);
    char* end = nullptr;
    double parsed = std::strtod(str.c_str(), &end);
    raw = s->type == FieldType::Decimal ? static_cast<std::int64_t>(std::llround(parsed * scale))
                                        : static_cast<std::int64_t>(parsed);
  }
  cell->i = Wrap(*s, raw);
}

std::int64_t GetInt(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* dbl = std::get_if<double>(&v)) return static_cast<std::int64_t>(*dbl);
  return std::strtoll(std::get<std::string>(v).c_str(), nullptr, 10);
}
double GetReal(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* dbl = std::get_if<double>(&v)) return *dbl;
  return std::strtod(std::get<std::string>(v).c_str(), nullptr);
}
std::string GetString(const Declaration& d, std::string_view name, int index) {
  Value v = GetValue(FindField(d, name), index);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(v));
  return buf;
}
void SetInt(const Declaration& d, std::string_view name, std::int64_t value, int index) {
  SetValue(FindField(d, name), Value{value}, index);
}
void SetReal(const Declaration& d, std::string_view name, double value, int index) {
  SetValue(FindField(d, name), Value{value}, index);
}
void SetString(const Declaration& d, std::string_view name, std::string_view value, int index) {
  SetValue(FindField(d, name), Value{std::string(value)}, index);
}

}  // namespace kest::files

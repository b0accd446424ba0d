// Reads: by key, by record, from a saved position, and the walks in file
// or key order with the rows they read ahead.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "platform/files/backend.h"
#include "platform/files/driver.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

int FindKey(const Instance& in, std::string_view key) {
  auto it = NameEntry(in.c->key_by_name, key);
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
bool BufferKeyValues(const Instance& in, int key, std::vector<Cell>* vals) {
  KeyValues(in, key, in.buf, vals);
  if ((in.c->keys[static_cast<std::size_t>(key)].flags & kOpt) == 0) return true;
  return !std::all_of(vals->begin(), vals->end(), [](const Cell& c) { return c.i == 0 && c.s.empty(); });
}
bool SameValues(const std::vector<Cell>& a, const std::vector<Cell>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].i != b[i].i || a[i].s != b[i].s) return false;
  }
  return true;
}

void NoCurrent(Instance& in) {
  in.cur = 0;
  in.watched = false;
  in.watch_armed = false;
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
    text::FoldKeyInto(in.buf[static_cast<std::size_t>(c.shadow_slot[i])].s, &(*folded)[i]);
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

void DropBatch(Instance& in) {
  in.batch_pos = in.batch_len = 0;
}

int WalkSlot(const Instance& in, bool forward) {
  const int key = in.walk_key;
  const int kbase = kFixed + (key < 0 ? static_cast<int>(in.c->keys.size()) : key) * kPerKey;
  switch (in.walk) {
    case WalkMode::Start: return kbase + (forward ? kNextStart : kPrevStart);
    case WalkMode::From: return kbase + (forward ? kNextFrom : kPrevFrom);
    default: return kbase + (forward ? kNextAfter : kPrevAfter);
  }
}

void NoteKeyMove(Instance& in) {
  if (in.walk == WalkMode::None) return;
  std::vector<Cell> now;
  KeyValues(in, in.walk_key, in.buf, &now);
  if (!SameValues(now, CurWalkVals(in))) {
    in.moved.insert(in.cur);
    SetCurWalkVals(in).swap(now);
  }
}

// The range a number column's stored value must be in for its field to
// hold it. Another program, or a damaged page, may leave text, a blob or a
// wider number there; such a value sorts outside every number, so a walk
// that seeks past it would meet it again and again.
void SetFieldRange(Slot& s) {
  auto range = [&s](std::int64_t least, std::int64_t most) {
    s.least = least;
    s.most = most;
  };
  switch (s.type) {
    case FieldType::Byte: return range(0, 255);
    case FieldType::Short: return range(INT16_MIN, INT16_MAX);
    case FieldType::UShort: return range(0, 65535);
    case FieldType::Long: return range(INT32_MIN, INT32_MAX);
    case FieldType::Decimal: {
      std::int64_t limit = 1;
      for (int digits = std::min(18, std::max(1, s.size * 2 - 1)); digits > 0; --digits) limit *= 10;
      return range(-limit + 1, limit - 1);
    }
    case FieldType::String: return range(INT64_MIN, INT64_MAX);
  }
}

bool FailDamaged(const Compiled& c, const std::string& column, std::int64_t row) {
  Fail(kBadLayout,
       "повреждённое значение в столбце " + column + " записи " + std::to_string(row) + " файла " + Name(*c.decl));
  return false;
}

std::int64_t SteadyMicros() {
  if (g_clock_replaced.load(std::memory_order_relaxed)) return NowMs() * 1000;
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// A walk asks at every row whether the recheck interval has passed since
// its rows were last looked at. The steady clock answers in a call into
// the kernel's clock page, which takes 30 ns and more in a virtual machine,
// a twentieth of a row read ahead. Where the kernel itself keeps time by
// the processor's time-stamp counter (then the same on every processor
// and at a constant rate), the counter answers in a third of that: its
// ticks per microsecond are learnt from the looks' own readings of both,
// and taken a tenth lower, so the interval it judges is never longer than
// the one asked. Elsewhere, and while a test replaces the clock, the
// steady clock answers.
bool CounterKeepsTime() {
#if defined(__x86_64__)
  static const bool tsc = [] {
    std::FILE* f = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (f == nullptr) return false;
    char name[16] = {};
    const bool read = std::fgets(name, sizeof name, f) != nullptr;
    std::fclose(f);
    return read && std::strcmp(name, "tsc\n") == 0;
  }();
  return tsc;
#else
  return false;
#endif
}

std::uint64_t Ticks() {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}

std::atomic<double> g_ticks_per_micro{0};  // 0 while not learnt

// A look at the clock, with the counter beside it; the first look of a
// thread and one at least 20 ms later teach the counter's rate.
struct Look {
  std::int64_t micros = 0;
  std::uint64_t ticks = 0;
};
Look LookNow() {
  Look now{SteadyMicros(), 0};
  if (g_clock_replaced.load(std::memory_order_relaxed) || !CounterKeepsTime()) return now;
  now.ticks = Ticks();
  thread_local Look first;
  if (first.ticks == 0) {
    first = now;
  } else if (g_ticks_per_micro.load(std::memory_order_relaxed) == 0 && now.micros - first.micros >= 20000 &&
             now.ticks > first.ticks) {
    const double rate = static_cast<double>(now.ticks - first.ticks) / static_cast<double>(now.micros - first.micros);
    g_ticks_per_micro.store(rate * 0.9, std::memory_order_relaxed);
  }
  return now;
}

// Whether less than `interval` microseconds have passed since a look.
bool WithinSince(std::int64_t interval, std::int64_t micros, std::uint64_t ticks) {
  const double rate = g_ticks_per_micro.load(std::memory_order_relaxed);
  if (rate > 0 && ticks != 0 && !g_clock_replaced.load(std::memory_order_relaxed)) {
    return static_cast<double>(Ticks() - ticks) < static_cast<double>(interval) * rate;
  }
  return SteadyMicros() - micros < interval;
}

}  // namespace

namespace {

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

// Copies text into a string that mostly has the room for it already: a
// walk refills the same strings row after row. Cheaper than assign, which
// allows for the text being a part of the string itself.
inline void CopyText(std::string& out, const char* p, std::size_t n) {
  out.resize(n);
  if (n != 0) std::memcpy(out.data(), p, n);
}

// Reads the row a statement stands on; false (with 47, naming the column,
// the record and the file) when a column holds what its field cannot: the
// revision or a number no whole number that fits, a text no text.
// The statement's columns are those of Compiled::columns, or, for a walk,
// the same without the shadow columns but those of walk_shadows, in their
// order (the others are left as they were).
// Each column is taken once as a value (the connections are opened without
// a mutex of their own, so a column's value is read as it stands).
bool ReadRow(sqlite3_stmt* st, const Compiled& c, Fetched* f, const std::vector<int>* walk_shadows = nullptr) {
  f->row = sqlite3_column_int64(st, 0);
  // the revision a walk and a watched write look the record up by: one
  // that is no number would never be found again
  sqlite3_value* rev = sqlite3_column_value(st, 1);
  if (sqlite3_value_type(rev) != SQLITE_INTEGER) return FailDamaged(c, "_rev", f->row);
  f->rev = sqlite3_value_int64(rev);
  if (f->cells.size() != c.slots.size()) f->cells.resize(c.slots.size());
  if (f->blobs.size() != c.blob_columns.size()) f->blobs.resize(c.blob_columns.size());
  if (f->shadows.size() != c.shadow_column.size()) f->shadows.resize(c.shadow_column.size());
  auto text = [](sqlite3_value* v, std::string* out) {
    const unsigned char* t = sqlite3_value_text(v);
    CopyText(*out, reinterpret_cast<const char*>(t), t != nullptr ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
  };
  int col = 2;
  const Slot* slot = c.slots.data();
  Cell* cell = f->cells.data();
  for (const Slot* end = slot + c.slots.size(); slot != end; ++slot, ++cell, ++col) {
    sqlite3_value* v = sqlite3_column_value(st, col);
    const int type = sqlite3_value_type(v);
    if (slot->type == FieldType::String) {
      if (type != SQLITE_TEXT) return FailDamaged(c, slot->column, f->row);
      text(v, &cell->s);
      cell->i = 0;
    } else {
      if (type != SQLITE_INTEGER) return FailDamaged(c, slot->column, f->row);
      cell->i = sqlite3_value_int64(v);
      if (!FitsField(*slot, cell->i)) return FailDamaged(c, slot->column, f->row);
    }
  }
  for (std::size_t b = 0; b < c.blob_columns.size(); ++b, ++col) {
    sqlite3_value* v = sqlite3_column_value(st, col);
    const void* p = sqlite3_value_blob(v);
    f->blobs[b].assign(p != nullptr ? static_cast<const char*>(p) : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
  }
  auto shadow = [&](std::size_t k) {
    sqlite3_value* v = sqlite3_column_value(st, col++);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return FailDamaged(c, c.shadow_column[k], f->row);
    text(v, &f->shadows[k]);
    return true;
  };
  if (walk_shadows != nullptr) {
    for (int k : *walk_shadows) {
      if (!shadow(static_cast<std::size_t>(k))) return false;
    }
    return true;
  }
  for (std::size_t k = 0; k < c.shadow_column.size(); ++k) {
    if (!shadow(k)) return false;
  }
  return true;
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

// The same, taken out of a row read ahead that is served once: its folded
// values change places with the walk's, whose strings the row's next
// filling then reuses.
void TakeKeyValues(const Instance& in, int key, Fetched& f, std::vector<Cell>* out) {
  out->resize(key < 0 ? 0 : in.c->keys[static_cast<std::size_t>(key)].parts.size());
  if (key < 0) return;
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  for (std::size_t i = 0; i < k.parts.size(); ++i) {
    const Part& p = k.parts[i];
    if (p.text) {
      (*out)[i].s.swap(f.shadows[static_cast<std::size_t>(p.shadow)]);
      (*out)[i].i = 0;
    } else {
      (*out)[i].i = f.cells[static_cast<std::size_t>(p.slot)].i;
      (*out)[i].s.clear();
    }
  }
}

// The same for a row read without the folded value of the key's first
// part (Key::lazy_fold), the row in.batch_pos - 1: the walk takes the
// other parts, and the record is where it finds the folded value when it
// seeks from there (Instance::walk_lazy).
void TakeKeyValuesLazily(Instance& in, int key, const Fetched& f) {
  const Key& k = in.c->keys[static_cast<std::size_t>(key)];
  in.walk_vals.resize(k.parts.size());
  for (std::size_t i = 1; i < k.parts.size(); ++i) {
    in.walk_vals[i].i = f.cells[static_cast<std::size_t>(k.parts[i].slot)].i;
    in.walk_vals[i].s.clear();
  }
  in.walk_vals[0].i = 0;
  in.walk_rev = f.rev;
  in.walk_at = in.batch_pos - 1;
  in.walk_lazy = true;
}

void Accept(Instance& in, Fetched& f, bool walked = false) {
  in.c->records_read.fetch_add(1, std::memory_order_relaxed);
  in.buf.swap(f.cells);
  in.blobs.swap(f.blobs);
  in.cur = f.row;
  in.cur_rev = f.rev;
  BufferStored(in);
  in.watched = in.watch_armed;
  in.watch_armed = false;
  if (walked) {
    in.cur_at_walk = true;  // the walk stands on this record
  } else if (in.walk != WalkMode::None) {
    RowKeyValues(in, in.walk_key, f, &SetCurWalkVals(in));
  }
}

// Runs a read statement that yields at most one row into the buffer.
// Returns SQLITE_ROW, SQLITE_DONE or an error (already reported).
int RunRead(Instance& in, sqlite3_stmt* st, Txn* txn) {
  int rc = StepWaiting(st, BusyMs());
  const bool sound = rc != SQLITE_ROW || ReadRow(st, *in.c, &in.scratch);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (!sound) return SQLITE_CORRUPT;  // reported by ReadRow
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    FailSqlite(sqlite3_db_handle(st), rc);
    NoteTxnFailure(txn);
  }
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

std::uint32_t ChangeCounter(sqlite3_file* file) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (file == nullptr || file->pMethods == nullptr ||
      file->pMethods->xRead(file, b, 4, 24) != SQLITE_OK) {
    return 0;
  }
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The file of a database as this instance reaches it now.
sqlite3_file* FileOf(Instance& in) {
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  sqlite3_file* file = nullptr;
  sqlite3_file_control(h->conn->db, h->schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &file);
  return file;
}

// The folder's stamp of a database: another station's commit rewrites the
// header's change counter first; uncommitted rows of our own transaction
// do not move it, but every write of ours moves g_write_generation.
FileStamp EmbeddedStamp(Instance& in) {
  FileStamp stamp;
  // the generation first: a write of ours between the two reads then
  // shows in the next stamp
  stamp.generation = g_write_generation.load();
  sqlite3_file* file = FileOf(in);
  stamp.source = file;
  stamp.counter = ChangeCounter(file);
  return stamp;
}

// The key values of record row as the index holds them, when the record
// is still at revision rev: SQLITE_ROW with them in *vals, SQLITE_MISMATCH
// when a value is none its part can be (another program's, or a damaged
// page's), SQLITE_DONE when the record changed or is gone, else the
// failure (not reported).
int KeyAsRead(TableHandle& h, int key, std::int64_t row, std::int64_t rev, std::vector<Cell>* vals) {
  const Key& k = h.c->keys[static_cast<std::size_t>(key)];
  int rc = 0;
  sqlite3_stmt* st = Stmt(h, kFixed + key * kPerKey + kShadowOf, &rc);
  if (st == nullptr) return rc;
  sqlite3_bind_int64(st, 1, row);
  sqlite3_bind_int64(st, 2, rev);
  rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_ROW) {
    vals->resize(k.parts.size());
    for (std::size_t i = 0; i < k.parts.size() && rc == SQLITE_ROW; ++i) {
      sqlite3_value* v = sqlite3_column_value(st, static_cast<int>(i));
      Cell& cell = (*vals)[i];
      if (k.parts[i].text) {
        if (sqlite3_value_type(v) != SQLITE_TEXT) rc = SQLITE_MISMATCH;
        const unsigned char* t = sqlite3_value_text(v);
        cell.s.assign(t != nullptr ? reinterpret_cast<const char*>(t) : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
        cell.i = 0;
      } else {
        if (sqlite3_value_type(v) != SQLITE_INTEGER) rc = SQLITE_MISMATCH;
        cell.i = sqlite3_value_int64(v);
        cell.s.clear();
      }
    }
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc;
}

// The record the walk stands on changed since it was read, and with it
// perhaps its place in the key: the walk stands again on the last row
// before it in the batch that is still as read, or where the batch began,
// and passes over the rows it delivered after that when it meets them.
// SQLITE_ROW, or the failure (not reported).
int StandBeforeChanged(Instance& in, TableHandle& h) {
  const std::size_t at = std::min(in.walk_at, in.batch.size() - 1);
  for (std::size_t i = at + 1; i-- > 0;) {
    const Fetched& f = in.batch[i];
    if (i < at) {
      const int rc = KeyAsRead(h, in.walk_key, f.row, f.rev, &in.walk_vals);
      if (rc == SQLITE_ROW) {
        in.walk_row = f.row;
        in.walk = WalkMode::After;
        in.from_edge = false;
        return SQLITE_ROW;
      }
      if (rc != SQLITE_DONE && rc != SQLITE_MISMATCH) return rc;
    }
    in.moved.insert(f.row);
  }
  in.walk = in.batch_from.mode;
  in.from_edge = in.batch_from.edge;
  in.walk_vals = in.batch_from.vals;
  in.walk_row = in.batch_from.row;
  return SQLITE_ROW;
}

}  // namespace

void SettleCurWalkVals(Instance& in) {
  const bool at_walk = in.cur_at_walk;
  bool& lazy = at_walk ? in.walk_lazy : in.cur_walk_lazy;
  if (!lazy || in.store != nullptr) return;
  std::vector<Cell>& vals = at_walk ? in.walk_vals : in.cur_walk_vals;
  const int key = at_walk ? in.walk_key : in.cur_walk_key;
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  std::vector<Cell> read;
  if (KeyAsRead(*h, key, in.cur, in.cur_rev, &read) == SQLITE_ROW) {
    vals.swap(read);
    lazy = false;
    return;
  }
  // Changed since it was read: it may have moved, and the walk must not
  // meet it again. The walk itself finds its place when it seeks.
  in.moved.insert(in.cur);
  if (!at_walk) {
    vals.clear();
    lazy = false;
  }
}

namespace {

// The first record of the walk's order, from where it stands, whose first
// key part holds a BLOB (Key::lazy_fold): BLOBs sort after all text, so
// a walk forward meets them last, one backward first. 0 when there is none
// ahead; -1 on a failure (reported).
std::int64_t DamagedAhead(Instance& in, TableHandle& h, bool forward) {
  if (!forward && in.walk != WalkMode::Start) return 0;
  int rc = 0;
  sqlite3_stmt* st = Stmt(h, kFixed + in.walk_key * kPerKey + (forward ? kBlobsNext : kBlobsPrev), &rc);
  if (st == nullptr) return FailSqlite(h.conn->db, rc), -1;
  rc = StepWaiting(st, BusyMs());
  const std::int64_t row = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailSqlite(h.conn->db, rc), -1;
  return row;
}

// Reads the next in.batch_size rows of the walk in the direction asked,
// from the place the walk stands, with the stamp of the file they came
// from; true when there is at least one. A walk from a record reads by
// levels (KeyStmt), each a plain range of the index, all in one read
// transaction, as one statement would.
bool EmbeddedFillBatch(Instance& in, bool forward) {
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  sqlite3* db = h->conn->db;
  const int key = in.walk_key;
  const Key* k = key >= 0 ? &in.c->keys[static_cast<std::size_t>(key)] : nullptr;
  const bool lazy = k != nullptr && k->lazy_fold;
  const int nparts = k != nullptr ? static_cast<int>(k->parts.size()) : 0;
  static const std::vector<int> kNoShadows;
  const std::vector<int>* shadows = k != nullptr ? &k->walk_shadows : &kNoShadows;
  int rc = 0;
  // One read transaction for the statements of the batch, unless one is open.
  bool own_read = sqlite3_get_autocommit(db) != 0 && (lazy || (in.walk != WalkMode::Start && nparts > 0));
  // Ends it (a failed read may have ended it already), after what failed
  // was reported.
  auto end_read = [&] {
    if (!own_read || sqlite3_get_autocommit(db) != 0) return;
    int erc = 0;
    if (sqlite3_stmt* end = Stmt(*h, kEndRead, &erc); end != nullptr) {
      sqlite3_step(end);
      sqlite3_reset(end);
    }
    if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  auto fail = [&](int code) {
    FailSqlite(db, code);
    NoteTxnFailure(txn);
    end_read();
    return false;
  };
  if (own_read) {
    sqlite3_stmt* begin = Stmt(*h, kBeginRead, &rc);
    if (begin == nullptr) {
      own_read = false;
      return fail(rc);
    }
    rc = sqlite3_step(begin);
    sqlite3_reset(begin);
    if (rc != SQLITE_DONE) {
      own_read = false;
      return fail(rc);
    }
  }
  sqlite3_file* file = nullptr;
  sqlite3_file_control(db, h->schema.c_str(), SQLITE_FCNTL_FILE_POINTER, &file);
  const std::uint64_t generation = g_write_generation.load();
  // The header is read while the batch's read lock is held: the counter
  // belongs to the snapshot the rows came from.
  std::uint32_t counter = 0;
  bool counted = false;
  auto count = [&](int step_rc) {
    if (counted || (step_rc != SQLITE_ROW && (step_rc != SQLITE_DONE || sqlite3_get_autocommit(db) != 0))) return;
    counter = ChangeCounter(file);
    counted = true;
  };
  // Where the walk stands: the key values of a record read lazily.
  if (in.walk != WalkMode::Start && in.walk_lazy) {
    rc = KeyAsRead(*h, key, in.walk_row, in.walk_rev, &in.walk_vals);
    count(rc);
    if (rc == SQLITE_MISMATCH) {
      FailDamaged(*in.c, k->parts[0].column, in.walk_row);
      end_read();
      return false;
    }
    if (rc == SQLITE_DONE) rc = StandBeforeChanged(in, *h);
    if (rc != SQLITE_ROW) return fail(rc);
    in.walk_lazy = false;
  }
  const bool from_record = in.walk != WalkMode::Start;
  in.batch_from.mode = in.walk;
  in.batch_from.edge = in.from_edge;
  in.batch_from.vals = in.walk_vals;
  in.batch_from.row = in.walk_row;
  const std::int64_t stop = lazy ? DamagedAhead(in, *h, forward) : 0;
  if (stop < 0) {
    end_read();
    return false;
  }
  count(SQLITE_DONE);
  std::vector<int> slots{WalkSlot(in, forward) + kFolderShift};
  if (from_record && k != nullptr) {
    for (int level = nparts - 1; level >= 0; --level) slots.push_back(k->first_level_slot + 2 * level + (forward ? 0 : 1));
  }
  const std::size_t limit = static_cast<std::size_t>(in.batch_size);
  if (in.batch.size() < limit) in.batch.resize(limit);
  std::size_t n = 0;
  bool sound = true;
  for (int slot : slots) {
    sqlite3_stmt* st = Stmt(*h, slot, &rc);
    if (st == nullptr) return fail(rc);
    const int left = static_cast<int>(limit - n);
    if (from_record) {
      if (key >= 0) BindValues(st, in, in.walk_vals, key, 1);
      const std::int64_t edge = forward ? INT64_MIN : INT64_MAX;
      sqlite3_bind_int64(st, nparts + 1, in.walk == WalkMode::From && in.from_edge ? edge : in.walk_row);
      sqlite3_bind_int(st, nparts + 2, left);
    } else {
      sqlite3_bind_int(st, 1, left);
    }
    rc = StepWaiting(st, BusyMs());
    count(rc);
    while (rc == SQLITE_ROW) {
      if (stop != 0 && sqlite3_column_int64(st, 0) == stop) {
        sound = FailDamaged(*in.c, k->parts[0].column, stop);
        break;
      }
      if (!ReadRow(st, *in.c, &in.batch[n], shadows)) {
        sound = false;
        break;
      }
      ++n;
      rc = n < limit ? sqlite3_step(st) : SQLITE_DONE;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!sound) break;
    if (rc != SQLITE_DONE) return fail(rc);
    if (n >= limit) break;
  }
  end_read();
  if (!sound) {  // reported
    if (n == 0) return false;
    // the sound rows before it are delivered; the next batch starts at
    // the damaged one, and the walk ends there
    Ok();
  }
  in.batch_len = n;
  in.batch_folded = !lazy;
  in.batch_stamp.source = file;
  in.batch_stamp.counter = counter;
  in.batch_stamp.generation = generation;
  in.batch_stamp.mark.clear();
  return n > 0;
}

// Whether the rows read ahead still show the table as it is. Another
// station's commit is seen through the stamp (FileStamp); taking it costs a
// system call, or a round trip to a server, so a walk looks again only
// when the recheck interval has passed since it last looked: rows it
// delivers are never older than that. A read that WATCH arms is looked at
// at once: the record it delivers is the one a later PUT or DELETE is
// judged against.
bool BatchFresh(Instance& in, bool forward) {
  if (in.batch_pos >= in.batch_len || in.batch_forward != forward ||
      in.batch_stamp.generation != g_write_generation.load()) {
    return false;
  }
  const std::int64_t recheck = in.store != nullptr ? kServerRecheckMicros : kRecheckMicros;
  if (!in.watch_armed && WithinSince(recheck, in.batch_checked, in.batch_checked_ticks)) return true;
  if (!Stamp(in).Same(in.batch_stamp)) return false;
  const Look now = LookNow();
  in.batch_checked = now.micros;
  in.batch_checked_ticks = now.ticks;
  return true;
}

// Reads the next rows of the walk through the back end that serves it:
// twice as many as the walk used of the last batch, at least kFirstBatch.
// SQLITE_ROW when there is at least one, SQLITE_DONE at the end, else the
// failure (reported).
int FillBatch(Instance& in, bool forward) {
  std::size_t most = in.store != nullptr ? kMaxServerBatch : kMaxBatch;
  if (in.batch_blob_row_bytes > 0) most = std::clamp<std::size_t>(kBatchBlobBytes / in.batch_blob_row_bytes, 1, most);
  const std::size_t used = in.batch_pos;
  in.batch_size = static_cast<int>(std::min(std::max<std::size_t>(kBatchGrowth * used, kFirstBatch), most));
  DropBatch(in);
  in.batch_forward = forward;
  if (in.store != nullptr && in.walk_lazy) {  // rows read lazily come from a folder only
    KeyValues(in, in.walk_key, in.buf, &in.walk_vals);
    in.walk_lazy = false;
  }
  in.batch_folded = true;
  // the rows are as the table was when the statement began: their age is
  // counted from here
  const Look asked = LookNow();
  const bool any = in.store != nullptr ? in.store->FillBatch(in, forward) : EmbeddedFillBatch(in, forward);
  if (!any) {
    DropBatch(in);
    return ErrorCode() == 0 ? SQLITE_DONE : SQLITE_ERROR;
  }
  if (!in.c->blob_columns.empty()) {
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < in.batch_len; ++r) {
      for (const std::string& b : in.batch[r].blobs) bytes += b.size();
    }
    in.batch_blob_row_bytes = bytes / in.batch_len;
  }
  in.batch_checked = asked.micros;
  in.batch_checked_ticks = asked.ticks;
  return SQLITE_ROW;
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
    // A row visited before we moved it is passed over, and the current
    // record stays: it keeps its values. Else the row becomes current.
    const bool passed = !in.moved.empty() && in.moved.count(f.row) != 0;
    if (passed) KeepCurWalkVals(in);
    if (in.batch_folded) {
      TakeKeyValues(in, in.walk_key, f, &in.walk_vals);
    } else {
      TakeKeyValuesLazily(in, in.walk_key, f);
    }
    in.walk_row = f.row;
    in.walk = WalkMode::After;
    in.from_edge = false;
    if (passed) continue;
    Accept(in, f, true);
    return;
  }
}

}  // namespace

void AcceptRow(Instance& in, Fetched& f) { Accept(in, f); }

namespace {

// Empties the cache unless the file is as it was when it was last looked
// at; nullptr when the file cannot be looked at (nothing is then kept).
// Looked at before the read: a commit that comes between only empties the
// cache at the next look.
const void* LookAt(Instance& in, RegetCache& cache) {
  if (in.store != nullptr) return nullptr;  // nothing cached: every read goes to the server
  const FileStamp now = EmbeddedStamp(in);
  // A bound on what a cache holds: past it, it starts again.
  constexpr std::size_t kMaxCached = 16384;
  if (!now.Same(cache.stamp) || cache.rows.size() >= kMaxCached || cache.by_key.size() >= kMaxCached) {
    cache.rows.clear();
    cache.by_key.clear();
    cache.stamp = now;
  }
  return now.source;
}

// Serves a record of the cache into the buffer; false when it is not there.
bool Serve(Instance& in, const RegetCache& cache, std::int64_t record) {
  auto it = cache.rows.find(record);
  if (it == cache.rows.end()) return false;
  Fetched row = it->second;
  Accept(in, row);
  Ok();
  return true;
}

// Keeps the record a read just accepted; the buffer holds its fields, the
// scratch row the rest.
void Keep(const Instance& in, RegetCache& cache) {
  Fetched& kept = cache.rows[in.cur];
  kept.row = in.scratch.row;
  kept.rev = in.scratch.rev;
  kept.cells = in.buf;
  kept.blobs = in.blobs;
  kept.shadows = in.scratch.shadows;
}

}  // namespace

void RegetCached(const Declaration& d, const Position& pos, RegetCache& cache) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  const void* file = LookAt(in, cache);
  if (file != nullptr && Serve(in, cache, pos.record)) return;
  Reget(d, pos);
  if (ErrorCode() == 0 && file != nullptr) Keep(in, cache);
}

void GetCached(const Declaration& d, std::string_view key_name, RegetCache& cache) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  const int key = FindKey(in, key_name);
  if (key < 0) {
    NoCurrent(in);
    return;
  }
  std::vector<Cell> vals;
  KeyValues(in, key, in.buf, &vals);
  std::string tag = std::to_string(key);
  for (const Cell& c : vals) tag += ":" + std::to_string(c.i) + ":" + std::to_string(c.s.size()) + ":" + c.s;
  const void* file = LookAt(in, cache);
  if (file != nullptr) {
    auto it = cache.by_key.find(tag);
    if (it != cache.by_key.end()) {
      if (it->second == 0) {
        NoCurrent(in);
        Fail(kNotFound);
        return;
      }
      if (Serve(in, cache, it->second)) return;
    }
  }
  Get(d, key_name);
  if (file == nullptr) return;
  if (ErrorCode() == 0) {
    cache.by_key[tag] = in.cur;
    Keep(in, cache);
  } else if (ErrorCode() == kNotFound) {
    cache.by_key[tag] = 0;
  }
}

FileStamp Stamp(Instance& in) { return in.store != nullptr ? in.store->Stamp(in) : EmbeddedStamp(in); }

FileStamp Stamp(const Declaration& d) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return {};
  return Stamp(*inp);
}

bool OnServer(const Declaration& d) {
  Instance* inp = Ready(d);
  return inp != nullptr && inp->store != nullptr;
}

}  // namespace detail

using namespace detail;

void Get(const Declaration& d, std::string_view key_name) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  int key = FindKey(in, key_name);
  if (key < 0) {
    NoCurrent(in);
    return;
  }
  std::vector<Cell>& vals = in.key_vals;
  if (!BufferKeyValues(in, key, &vals)) {
    NoCurrent(in);
    Fail(kNotFound);
    return;
  }
  if (in.store != nullptr) return in.store->ReadKey(in, key, vals);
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

std::int64_t Count(const Declaration& d, std::string_view key_name) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return 0;
  Instance& in = *inp;
  const int key = FindKey(in, key_name);
  if (key < 0) return 0;
  std::vector<Cell>& vals = in.key_vals;
  if (!BufferKeyValues(in, key, &vals)) return 0;
  if (in.store != nullptr) return in.store->CountEqual(in, key, vals);
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  int rc = 0;
  sqlite3_stmt* st = Stmt(*h, kFixed + key * kPerKey + kCountEqual, &rc);
  if (st == nullptr) {
    FailSqlite(h->conn->db, rc);
    return 0;
  }
  BindValues(st, in, vals, key, 1);
  rc = StepWaiting(st, BusyMs());
  const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc != SQLITE_ROW) {
    FailSqlite(h->conn->db, rc);
    NoteTxnFailure(txn);
  }
  return n;
}

std::int64_t PutAll(const Declaration& d, std::string_view key_name, std::string_view field, const Value& value,
                    Which which) {
  Instance* inp = Ready(d, true);
  if (inp == nullptr) return 0;
  Instance& in = *inp;
  const int key = FindKey(in, key_name);
  if (key < 0) return 0;
  const FieldRef f = FindField(d, field);
  if (!f.valid()) {
    Fail(kDriverError, "поле не описано: " + std::string(field));
    return 0;
  }
  const int slot = in.c->first_slot[static_cast<std::size_t>(f.field)];
  const Slot& s = in.c->slots[static_cast<std::size_t>(slot)];
  const bool text = s.type == FieldType::String;
  const bool below_zero = which == Which::kBelowZero;
  if (text && below_zero) {
    Fail(kDriverError, "текстовое поле не сравнить с нулём: " + s.column);
    return 0;
  }
  std::vector<Cell> vals;
  if (!BufferKeyValues(in, key, &vals)) return 0;
  Cell stored;
  if (text) {
    stored.s = TextAsStored(s, value);
  } else {
    stored.i = NumberAsStored(s, value);
  }
  if (in.store != nullptr) return in.store->PutAll(in, key, vals, slot, stored, below_zero);
  Txn* txn = nullptr;
  TableHandle* h = Route(in, &txn);
  sqlite3* db = h->conn->db;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, PutAllSql(*h, key, slot, below_zero).c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    FailSqlite(db, rc);
    sqlite3_finalize(st);
    return 0;
  }
  BindValues(st, in, vals, key, 1);
  const int at = static_cast<int>(vals.size()) + 1;
  const std::string folded = text ? text::FoldKey(stored.s) : std::string();
  if (text) {
    sqlite3_bind_text(st, at, stored.s.data(), static_cast<int>(stored.s.size()), SQLITE_STATIC);
    if (sqlite3_bind_parameter_count(st) > at)
      sqlite3_bind_text(st, at + 1, folded.data(), static_cast<int>(folded.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_int64(st, at, stored.i);
  }
  rc = StepWaiting(st, BusyMs());
  Wrote();
  const std::int64_t n = rc == SQLITE_DONE ? sqlite3_changes64(db) : 0;
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    FailSqlite(db, rc);
    NoteTxnFailure(txn);
    return 0;
  }
  return n;
}

void Set(const Declaration& d) {
  Ok();
  Instance& in = Inst(d);
  in.walk_key = -1;
  in.walk = WalkMode::Start;
  in.walk_lazy = false;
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
  in.walk_lazy = false;
  in.moved.clear();
  DropBatch(in);
}
void SetFrom(const Declaration& d, std::string_view key_name) {
  Ok();
  Instance& in = Inst(d);
  int key = FindKey(in, key_name);
  if (key < 0) return;
  KeepCurWalkVals(in);
  in.walk_key = key;
  KeyValues(in, key, in.buf, &in.walk_vals);
  in.walk_lazy = false;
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
  KeepCurWalkVals(in);
  in.walk_key = pos.key;
  in.walk_lazy = false;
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

std::int64_t RecordsRead(const Declaration& d) { return Compile(d).records_read.load(std::memory_order_relaxed); }

void Reget(const Declaration& d, const Position& pos) {
  Instance* inp = Ready(d);
  if (inp == nullptr) return;
  Instance& in = *inp;
  if (in.store != nullptr) return in.store->ReadRecord(in, pos.record);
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

}  // namespace kest::files

// Declarations compiled to columns, keys and the SQL of their statements,
// and the check of a stored table against its declaration.
#include <algorithm>
#include <mutex>

#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/text/text.h"

namespace kest::files {
namespace detail {

// Wraps an SQL identifier in double quotes and doubles a quote inside it, so that a name such as
// a"b becomes "a""b" and cannot end the identifier early. Column names like Price[2] or k$Name
// need the quoting too.
std::string Quote(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}
// Does for text literals what Quote does for identifiers, with the apostrophe doubled: it's
// becomes 'it''s'.
std::string QuoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}
// The folding behind the name lookups here. The maps compare exact bytes, so both the side that
// inserts a name and the side that looks it up must pass through this.
std::string UpperAscii(std::string_view s) { return text::Upper(s); }

namespace {

// Strips the declaration's label and a colon from the front of a name, ignoring case: with label
// CUS, cus:Name is stored as Name. The comparison of sizes is strict, so a name that is nothing
// but the prefix stays whole instead of becoming an empty column name.
std::string Stored(const Declaration& decl, std::string_view name) {
  std::string prefix = std::string(decl.label) + ":";
  if (name.size() > prefix.size() && UpperAscii(name.substr(0, prefix.size())) ==
                                         UpperAscii(prefix)) {
    return std::string(name.substr(prefix.size()));
  }
  return std::string(name);
}

// Guards both maps below. Compile and FindLabel take it before touching either of them.
std::mutex g_compiled_mutex;
// A static inside a function is made at its first use, so a declaration may be registered while
// other statics are still being constructed, whatever their order.
std::unordered_map<const Declaration*, std::unique_ptr<Compiled>>& CompiledMap() {
  static std::unordered_map<const Declaration*, std::unique_ptr<Compiled>> m;
  return m;
}
std::map<std::string, const Declaration*>& Labels() {
  static std::map<std::string, const Declaration*> m;
  return m;
}

// Works in two passes over the keys. The first resolves their components and collects the shadow
// columns, the second fills in what depends on the complete lists: shadow positions, walk columns
// and statement slot numbers. Fields must come before keys, since key components are looked up in
// field_by_name.
std::unique_ptr<Compiled> MakeCompiled(const Declaration& d) {
  auto c = std::make_unique<Compiled>();
  c->decl = &d;
  // The signature is stored in _kest_tables and CheckTable compares it byte for byte. A change in
  // its format, or in the order in which parts are appended, makes existing tables fail with
  // kBadLayout.
  std::string sig = "kest1";
  for (int f = 0; f < static_cast<int>(d.fields.size()); ++f) {
    const FieldDecl& fd = d.fields[static_cast<std::size_t>(f)];
    std::string stored = Stored(d, fd.name);
    // Maps a field to its first slot, since a field with dimensions takes several. Fields with dim
    // 0, 3 and 0 start at slots 0, 1 and 4.
    c->first_slot.push_back(static_cast<int>(c->slots.size()));
    c->field_by_name[UpperAscii(fd.name)] = f;
    // A field can be found by its declared name or its stored one. emplace does not replace an
    // entry already there, so a stored name yields to a name entered earlier.
    c->field_by_name.emplace(UpperAscii(stored), f);
    // A dim of 0 means a single value: one slot whose column has no subscript. With dim 3 the
    // columns are numbered from 1, as in Price[1] to Price[3].
    int n = fd.dim > 0 ? fd.dim : 1;
    for (int e = 0; e < n; ++e) {
      Slot s;
      s.field = f;
      s.type = fd.type;
      s.size = fd.size;
      s.places = fd.places;
      s.column = fd.dim > 0 ? stored + "[" + std::to_string(e + 1) + "]" : stored;
      SetFieldRange(s);
      c->slots.push_back(s);
    }
    // Indexed by the numeric value of FieldType, so the letters must keep the order of that enum.
    // A String field of size 20 with no places and no dimension adds its letter and then 20.0x0.
    static const char* kTypeNames[] = {"B", "S", "U", "L", "D", "T"};
    sig += ";" + stored + ":" + kTypeNames[static_cast<int>(fd.type)] +
           std::to_string(fd.size) + "." + std::to_string(fd.places) + "x" +
           std::to_string(fd.dim);
  }
  for (int b = 0; b < static_cast<int>(d.blobs.size()); ++b) {
    std::string stored = Stored(d, d.blobs[static_cast<std::size_t>(b)].name);
    // The b$ prefix keeps a blob's column apart from a field's column of the same stored name, as
    // k$ does for shadow columns.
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
    // A key marked kIndex, or one without components, gets no index in the file. It still takes
    // its place in c->keys, so that positions there match those in d.keys.
    key.built = (kd.flags & kIndex) == 0 && !kd.components.empty();
    std::string opt;
    bool bad = false;
    for (const char* comp : kd.components) {
      auto it = c->field_by_name.find(UpperAscii(comp));
      if (it == c->field_by_name.end()) {
        // An unknown component is left out, and the key is marked as not built further down, so no
        // index is expected for a key that lacks one of its parts.
        bad = true;
        continue;
      }
      Part p;
      // A component that names a field with dimensions stands for its first element alone.
      p.slot = c->first_slot[static_cast<std::size_t>(it->second)];
      const Slot& s = c->slots[static_cast<std::size_t>(p.slot)];
      p.text = s.type == FieldType::String;
      if (p.text) {
        // Text is ordered and compared through a shadow column, here k$ and the column's name, and
        // not through the column itself. The search below adds one shadow per slot, so two keys
        // over the same text field share it.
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
      // Collects the condition that at least one part is filled. For a text part Name and a number
      // Num it reads "k$Name"<>'' OR "Num"<>0, and a record with both empty falls outside a kOpt
      // key.
      opt += Quote(p.column) + (p.text ? "<>''" : "<>0");
      key.parts.push_back(p);
    }
    if (bad) key.built = false;
    if ((kd.flags & kOpt) != 0 && !opt.empty()) key.opt = "(" + opt + ")";
    c->key_by_name[UpperAscii(kd.name)] = k;
    c->key_by_name.emplace(UpperAscii(key.stored), k);
    if (key.built) {
      // Only built keys enter the signature, so adding or dropping one that is not built leaves
      // existing tables valid. A key ByName over Name that allows duplicates and skips empty
      // values gives ;key:ByName:DO:Name, with the trailing comma.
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
  // Taken before the shadow columns are appended, so walk_columns is a prefix of columns and a
  // field or blob has the same position in both.
  c->walk_columns = c->columns;
  for (const std::string& k : c->shadow_column) c->columns += "," + Quote(k);
  // Level statements are numbered after the fixed ones and the per-key blocks. The extra block
  // (the + 1) belongs to walks in record order, without a key. MakeSql computes the same bound,
  // and the two must agree.
  int level_slot = kFixed + (static_cast<int>(c->keys.size()) + 1) * kPerKey;
  for (Key& key : c->keys) {
    int texts = 0;
    for (Part& p : key.parts) {
      if (!p.text) continue;
      ++texts;
      // Can be found only now that shadow_slot is complete. The search succeeds because the first
      // pass entered the slot of each text part.
      p.shadow = static_cast<int>(std::find(c->shadow_slot.begin(), c->shadow_slot.end(), p.slot) -
                                  c->shadow_slot.begin());
    }
    // True when the key has exactly one text part and it comes first. Such a key's walk columns
    // carry no shadow; the other keys read theirs along with the record. front() is reached only
    // with texts at 1, so parts is not empty.
    key.lazy_fold = texts == 1 && key.parts.front().text;
    key.walk_columns = c->walk_columns;
    if (!key.lazy_fold) {
      for (const Part& p : key.parts) {
        // Skips a shadow already listed, which happens when a key names the same text field twice.
        if (!p.text || std::find(key.walk_shadows.begin(), key.walk_shadows.end(), p.shadow) != key.walk_shadows.end())
          continue;
        key.walk_shadows.push_back(p.shadow);
        key.walk_columns += "," + Quote(p.column);
      }
    }
    key.first_level_slot = level_slot;
    // Two statements per part, one for each direction. If keys of 2 and 1 parts start at slot L,
    // the first takes L to L+3, the second L+4 and L+5, and level_slots_end is L+6.
    level_slot += 2 * static_cast<int>(key.parts.size());
  }
  c->level_slots_end = level_slot;
  return c;
}

}  // namespace

// Entries are keyed by the address of d, so a declaration must stay in place and unchanged once
// compiled: a later call returns the first result without looking at the fields again.
const Compiled& Compile(const Declaration& d) {
  // Asked at every access by name, mostly for the declaration of the last
  // ask; a compiled declaration is kept for the process.
  thread_local const Declaration* last = nullptr;
  // Kept per thread, so a repeated ask is answered without the mutex. The pointer stays good
  // because nothing is removed from the map and each Compiled has its own allocation, which a
  // rehash does not move.
  thread_local const Compiled* last_compiled = nullptr;
  if (last == &d) return *last_compiled;
  std::lock_guard lock(g_compiled_mutex);
  auto& m = CompiledMap();
  auto it = m.find(&d);
  if (it == m.end()) {
    auto c = MakeCompiled(d);
    Labels().emplace(UpperAscii(d.label), &d);  // labels are unique; the first one stays
    it = m.emplace(&d, std::move(c)).first;
  }
  last = &d;
  last_compiled = it->second.get();
  return *last_compiled;
}
// Knows only declarations that have been through Compile; for any other label it returns nullptr.
const Declaration* FindLabel(std::string_view label) {
  std::lock_guard lock(g_compiled_mutex);
  auto it = Labels().find(UpperAscii(label));
  return it == Labels().end() ? nullptr : it->second;
}

// Lists slots, then shadows, then blobs, each with a leading comma so that the result can follow
// the fixed columns directly. The three suffixes are the SQL types that the caller gives to each
// kind.
std::string RecordColumns(const Compiled& c, const std::string& text, const std::string& integer,
                          const std::string& blob) {
  std::string sql;
  for (const Slot& s : c.slots) sql += ", " + Quote(s.column) + (s.type == FieldType::String ? text : integer);
  for (const std::string& col : c.shadow_column) sql += ", " + Quote(col) + text;
  for (const std::string& b : c.blob_columns) sql += ", " + Quote(b) + blob;
  return sql;
}

// AUTOINCREMENT keeps SQLite from giving a deleted record's number to a new one. With kReclaim it
// is left out, and the number of a deleted last record can come back.
std::string TableSql(const Compiled& c, const std::string& table) {
  bool reclaim = (c.decl->attributes & kReclaim) != 0;
  return "CREATE TABLE " + Quote(table) + " (\"_id\" INTEGER PRIMARY KEY" + (reclaim ? "" : " AUTOINCREMENT") +
         ", \"_rev\" INTEGER NOT NULL DEFAULT 1" +
         RecordColumns(c, " TEXT NOT NULL DEFAULT ''", " INTEGER NOT NULL DEFAULT 0", " BLOB") + ")";
}
// For a table Customers and a key ByName this gives Customers@ByName. The table's name is part of
// it because index names are shared by a whole database.
std::string IndexName(const std::string& table, const Key& key) { return table + "@" + key.stored; }
std::string IndexSql(const Compiled& c, const std::string& schema, const std::string& table,
                     const Key& key) {
  // CheckIndexes compares this text with the one kept in sqlite_master, so even a changed space
  // here makes existing files ask for a rebuild of their keys.
  std::string sql = std::string("CREATE ") + ((key.flags & kDup) ? "" : "UNIQUE ") + "INDEX " +
                    (schema.empty() ? "" : Quote(schema) + ".") + Quote(IndexName(table, key)) +
                    " ON " + Quote(table) + " (";
  // The record number is not listed: a SQLite index ends with the rowid anyway, which is why
  // records of equal values come in the order of "_id" without a sort.
  for (std::size_t i = 0; i < key.parts.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += Quote(key.parts[i].column);
  }
  sql += ")";
  if (!key.opt.empty()) sql += " WHERE " + key.opt;
  (void)c;
  return sql;
}

// ---------------------------------------------------------------- checks

namespace {

// Gives the table the verifier of password, when it still holds old_verifier.
void RestampTable(sqlite3* db, const std::string& table, const std::string& password,
                  const std::string& old_verifier) {
  std::string salt, verifier;
  if (!MakeVerifier(password, &salt, &verifier)) return;
  // Takes the write lock before the update, so waiting for another writer happens here and not
  // halfway through the transaction.
  if (ExecWaiting(db, "BEGIN IMMEDIATE", BusyMs()) != SQLITE_DONE) {
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return;
  }
  sqlite3_stmt* st = nullptr;
  // The condition on the old verifier makes the update harmless when another connection has
  // restamped the row meanwhile: it matches nothing, and the empty transaction commits.
  int rc = sqlite3_prepare_v2(db,
                              "UPDATE _kest_tables SET salt=?1, verifier=?2, rounds=?3 "
                              "WHERE name=?4 COLLATE NOCASE AND verifier=?5",
                              -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_blob(st, 1, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, verifier.data(), static_cast<int>(verifier.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, password.empty() ? 0 : kOwnerRounds);
    sqlite3_bind_text(st, 4, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 5, old_verifier.data(), static_cast<int>(old_verifier.size()),
                      SQLITE_TRANSIENT);
    rc = StepWaiting(st, BusyMs());
    sqlite3_finalize(st);
  }
  if (rc == SQLITE_DONE) rc = ExecWaiting(db, "COMMIT", BusyMs());
  // Reached with a failed prepare, step or commit. The autocommit test avoids a ROLLBACK when
  // SQLite has already ended the transaction by itself.
  if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db)) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// Tables that may be in a file without being listed in _kest_tables: the list itself and those
// SQLite makes for AUTOINCREMENT and for ANALYZE (sqlite_stat1 and the like).
bool IsInternalTable(const std::string& name) {
  return name == "_kest_tables" || name == "sqlite_sequence" || name.rfind("sqlite_stat", 0) == 0;
}

}  // namespace

// Accepts a file only when its tables and indexes belong to the listed or internal tables. Both
// sides of the comparison are folded, so a table listed as Orders also covers ORDERS.
int CheckSchema(sqlite3* db, const std::string& schema) {
  const std::string q = Quote(schema);
  std::unordered_set<std::string> tables;  // folded: names ignore case
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, ("SELECT name FROM " + q + "._kest_tables").c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return Fail(kBadLayout, sqlite3_errmsg(db));
  while ((rc = StepWaiting(st, BusyMs())) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (t != nullptr) tables.insert(UpperAscii(reinterpret_cast<const char*>(t)));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return FailSqlite(db, rc);
  rc = sqlite3_prepare_v2(db, ("SELECT type, name, tbl_name, sql FROM " + q + ".sqlite_master").c_str(),
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) return FailSqlite(db, rc);
  // Turns NULL into an empty string. SQLite keeps no SQL text for the indexes it makes itself, so
  // that column can be NULL in a sound file.
  auto text = [&st](int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "");
  };
  std::string foreign;
  // Ends at the first foreign object, with rc still at SQLITE_ROW. That is why foreign is tested
  // before rc after the loop; the other way round it would be reported as an SQLite failure.
  while (foreign.empty() && (rc = StepWaiting(st, BusyMs())) == SQLITE_ROW) {
    const std::string type = text(0), name = text(1), owner_table = text(2), sql = text(3);
    const bool known = IsInternalTable(owner_table) || tables.count(UpperAscii(owner_table)) != 0;
    if (type == "table") {
      // A virtual table is refused even when it is listed, because reading it runs the code of a
      // module.
      if (UpperAscii(sql).rfind("CREATE VIRTUAL", 0) == 0 || !known) foreign = "таблица " + name;
    } else if (type == "index") {
      // An index is judged by the table it is on, not by its own name, so an unexpected index on a
      // known table passes.
      if (!known) foreign = "индекс " + name;
    } else {
      foreign = type + " " + name;  // triggers and views run code of whoever wrote them
    }
  }
  sqlite3_finalize(st);
  if (!foreign.empty()) return Fail(kBadLayout, "чужой объект в файле: " + foreign);
  if (rc != SQLITE_DONE) return FailSqlite(db, rc);
  return 0;
}

// Reads the columns of the first row into out, in order. A query without rows gives zeros and
// still counts as success, while on an error the targets keep their former values. The result is
// an SQLite code, not one of the module's own.
int QueryInts(sqlite3* db, const std::string& sql, std::initializer_list<std::int64_t*> out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = StepWaiting(st, BusyMs());
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
    int column = 0;
    for (std::int64_t* o : out) *o = rc == SQLITE_ROW ? sqlite3_column_int64(st, column++) : 0;
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}
int QueryInt(sqlite3* db, const std::string& sql, std::int64_t* out) { return QueryInts(db, sql, {out}); }

// One statement serves all the keys and is reset between them. A missing or differing index sets
// kRebuildKeys and the loop goes on, so a later SQLite error can still replace that result.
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
      // The text belongs to the statement and is valid only until the reset below, so the
      // comparison is made first.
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

// Goes from the file to the table to the owner: mark, foreign objects, recorded layout, presence
// of the table, password, indexes. The indexes come last, so a rebuild is asked for only when
// everything else has been accepted.
int CheckTable(sqlite3* db, const Declaration& d, const Compiled& c, const std::string& table) {
  std::int64_t app = 0, tables = 0;
  // Both in one statement, so from one snapshot: a station making the file
  // at this moment commits the mark and its tables together, and a mark
  // read before its commit with tables read after it would look foreign.
  int rc = QueryInts(db,
                     "SELECT (SELECT application_id FROM pragma_application_id), "
                     "(SELECT count(*) FROM sqlite_master)",
                     {&app, &tables});
  if (rc != SQLITE_OK) return FailSqlite(db, rc);
  if (app != kApplicationId) {
    // A database without our mark and without a single object is one nobody has filled yet, so it
    // counts as missing, not as foreign.
    if (tables == 0) return Fail(kFileNotFound);
    return Fail(kBadLayout, "не файл данных этой программы");
  }
  if (CheckSchema(db, "main") != 0) return kBadLayout;
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db,
                          "SELECT signature, salt, verifier, rounds FROM _kest_tables "
                          "WHERE name=?1 COLLATE NOCASE",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) return Fail(kBadLayout, sqlite3_errmsg(db));
  sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  rc = StepWaiting(st, BusyMs());
  // A file can hold several tables, so a sound file without a row for this one means that the
  // table has not been made.
  if (rc == SQLITE_DONE) {
    sqlite3_finalize(st);
    return Fail(kFileNotFound);
  }
  if (rc != SQLITE_ROW) {
    int code = FailSqlite(db, rc);
    sqlite3_finalize(st);
    return code;
  }
  // Salt and verifier are raw bytes that may contain zeros, so the length is taken from SQLite and
  // not from a terminator. The copies are made before the finalize that frees the row.
  auto column = [&](int i) {
    const void* p = sqlite3_column_blob(st, i);
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
  };
  std::string signature = column(0), salt = column(1), verifier = column(2);
  int rounds = sqlite3_column_int(st, 3);
  sqlite3_finalize(st);
  if (signature != c.signature) {
    return Fail(kBadLayout, "описание таблицы отличается от записанного: " + LayoutDifference(signature, c.signature));
  }
  // A row in _kest_tables does not prove that the table exists, so sqlite_master is asked as well.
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
  const std::string password = OwnerPassword(d);
  // Only a refusal leads on to the previous passwords. A damaged verifier, or one that could not
  // be computed, says nothing about the password, so it ends the check with a code of its own.
  switch (JudgeVerifier(password, salt, verifier, rounds)) {
    case OwnerVerdict::kAdmits: break;
    case OwnerVerdict::kDamaged: return Fail(kBadLayout, "повреждена проверка пароля владельца");
    case OwnerVerdict::kFailed: return Fail(kDriverError, "не вычислена проверка пароля владельца");
    case OwnerVerdict::kRefuses: {
      bool admitted = false;
      for (const std::string& previous : PreviousOwnerPasswords(d)) {
        // The current password has just been refused, so deriving its verifier again would be
        // wasted work.
        if (previous == password) continue;
        if (JudgeVerifier(previous, salt, verifier, rounds) == OwnerVerdict::kAdmits) {
          admitted = true;
          break;
        }
      }
      if (!admitted) return Fail(kAccessDenied, "неверный пароль владельца");
      // Missed by the change of the password: it catches up now. Should
      // the write not go through, the next open tries again.
      RestampTable(db, table, password, verifier);
      break;
    }
  }
  rc = CheckIndexes(db, c, table);
  if (rc != 0) return rc == kRebuildKeys ? Fail(kRebuildKeys) : rc;
  return 0;
}

// ---------------------------------------------------------------- statements

namespace {

std::string Target(const TableHandle& h) { return Quote(h.schema) + "." + Quote(h.table); }

// The order of a key's records: its parts, then the record number for
// the records of equal values. A unique key (its index holds every record
// it walks once) needs no record number: ordered by it too, the server
// sorts what its index already gives in order.
std::string OrderList(const Key* key, bool desc, bool ties = true) {
  // The same direction goes on all the columns, so a descending walk is the ascending index read
  // backwards. Mixed directions would need a sort.
  const char* const dir = desc ? " DESC" : "";
  std::string out;
  if (key != nullptr) {
    for (const Part& p : key->parts) out += Quote(p.column) + dir + ", ";
    // Cuts the trailing comma and space left by the loop. A kDup key goes on to "_id" even with
    // ties false, since its equal values have no other order.
    if (!ties && !key->parts.empty() && (key->flags & kDup) == 0) return out.substr(0, out.size() - 2);
  }
  return out + "\"_id\"" + dir;
}
// The left side of a row comparison, such as ("k$Name", "_id"); without a key it is just ("_id").
// Params builds the matching right side.
std::string RowValue(const Key* key) {
  std::string out = "(";
  if (key != nullptr) {
    for (const Part& p : key->parts) out += Quote(p.column) + ", ";
  }
  return out + "\"_id\")";
}
// Numbered parameters in parentheses: n of 3 from first 1 gives (?1, ?2, ?3).
std::string Params(std::size_t n, int first) {
  std::string out = "(";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    out += "?" + std::to_string(first + static_cast<int>(i));
  }
  return out + ")";
}

// A seek level of a walk from a record (see KeyStmt): the records whose
// key parts before the level's equal the bound values and whose part at
// the level comes after (or before) the bound one. The parameters are
// those of the first level: the values ?1.., the record ?n+1, the count
// ?n+2; a level uses the ones it needs.
std::string LevelSql(const Compiled& c, const std::string& t, int slot) {
  for (const Key& key : c.keys) {
    const int n = static_cast<int>(key.parts.size());
    if (slot < key.first_level_slot || slot >= key.first_level_slot + 2 * n) continue;
    // Even offsets ascend and odd ones descend. For a key over A and B, offset 3 is level 1
    // descending: A=?1 AND B<?2 with LIMIT ?4. Going forward from (a, b, id), the records after it
    // are those with A=a, B=b and a higher "_id", then A=a and B>b, then A>a; run in that order,
    // the levels continue the key's order.
    const int level = (slot - key.first_level_slot) / 2;
    const bool desc = (slot - key.first_level_slot) % 2 != 0;
    std::string where;
    for (int i = 0; i < level; ++i) {
      where += Quote(key.parts[static_cast<std::size_t>(i)].column) + "=?" + std::to_string(i + 1) + " AND ";
    }
    where += Quote(key.parts[static_cast<std::size_t>(level)].column) + (desc ? "<?" : ">?") +
             std::to_string(level + 1);
    if (!key.opt.empty()) where += " AND " + key.opt;
    return "SELECT " + key.walk_columns + " FROM " + t + " WHERE " + where + " ORDER BY " + OrderList(&key, desc) +
           " LIMIT ?" + std::to_string(n + 2);
  }
  // A slot that belongs to no key gets a valid statement that returns no rows.
  return "SELECT NULL WHERE 0";
}

// The slot number alone decides the statement: first the fixed ones, then a block of kPerKey for
// each key and one for record order, then the levels laid out by MakeCompiled.
std::string MakeSql(const TableHandle& h, int slot) {
  const Compiled& c = *h.c;
  const std::string t = Target(h);
  const int nslots = static_cast<int>(c.slots.size());
  const int nshadow = static_cast<int>(c.shadow_column.size());
  const int nblobs = static_cast<int>(c.blob_columns.size());
  // Numbers the values from ?1 as slots, shadows and blobs, the same order as in the INSERT below,
  // so one way of binding fits both. The revision is raised by SQL and takes no parameter.
  auto assignments = [&]() {
    std::string s = "\"_rev\"=\"_rev\"+1";
    int p = 1;
    for (const Slot& sl : c.slots) s += ", " + Quote(sl.column) + "=?" + std::to_string(p++);
    for (const std::string& col : c.shadow_column) s += ", " + Quote(col) + "=?" + std::to_string(p++);
    for (const std::string& b : c.blob_columns) s += ", " + Quote(b) + "=?" + std::to_string(p++);
    return s;
  };
  // The first number free after the values. With 5 slots, 1 shadow and 2 blobs it is 9: the record
  // number is ?9 and a watched update's revision ?10.
  const int after_values = nslots + nshadow + nblobs + 1;
  switch (slot) {
    case kInsert: {
      std::string cols = "\"_rev\"";
      for (const Slot& sl : c.slots) cols += ", " + Quote(sl.column);
      for (const std::string& col : c.shadow_column) cols += ", " + Quote(col);
      for (const std::string& b : c.blob_columns) cols += ", " + Quote(b);
      // VALUES (1, has already opened the parenthesis, so substr(1) drops the one from Params. The
      // 1 is the first revision, the same as the column's default.
      return "INSERT INTO " + t + " (" + cols + ") VALUES (1, " +
             Params(static_cast<std::size_t>(after_values - 1), 1).substr(1);
    }
    case kUpdate:
      return "UPDATE " + t + " SET " + assignments() + " WHERE \"_id\"=?" +
             std::to_string(after_values) + " RETURNING \"_rev\"";
    // A returned row carries the new revision. No row means that the record is gone or no longer
    // has the expected revision; in kUpdate it can only mean that it is gone.
    case kUpdateWatched:
      return "UPDATE " + t + " SET " + assignments() + " WHERE \"_id\"=?" +
             std::to_string(after_values) + " AND \"_rev\"=?" + std::to_string(after_values + 1) +
             " RETURNING \"_rev\"";
    case kDeleteRow: return "DELETE FROM " + t + " WHERE \"_id\"=?1";
    case kDeleteWatched: return "DELETE FROM " + t + " WHERE \"_id\"=?1 AND \"_rev\"=?2";
    case kByRow: return "SELECT " + c.columns + " FROM " + t + " WHERE \"_id\"=?1";
    case kCount: return "SELECT count(*) FROM " + t;
    case kEmpty: return "DELETE FROM " + t;
    case kBeginRead: return "BEGIN";
    case kEndRead: return "COMMIT";
    default: break;
  }
  const int per_key_end = kFixed + (static_cast<int>(c.keys.size()) + 1) * kPerKey;
  if (slot >= per_key_end) return LevelSql(c, t, slot);
  const int rel = slot - kFixed;
  const int k = rel / kPerKey;
  const int keyed = rel % kPerKey;
  // a folder's walk statement: the same as the one-statement walk's, by levels
  const bool folder = keyed >= kFolderNextStart && keyed <= kFolderPrevFrom;
  const int what = folder ? keyed - kFolderShift : keyed;
  // The block after the last key has no key, and its walks go by "_id" alone. With 2 keys, k of 0
  // and 1 are the keys and 2 is record order.
  const Key* key = k < static_cast<int>(c.keys.size()) ? &c.keys[static_cast<std::size_t>(k)] : nullptr;
  const std::size_t nparts = key != nullptr ? key->parts.size() : 0;
  const std::string& walk_columns = key != nullptr ? key->walk_columns : c.walk_columns;
  std::string where;
  auto add = [&](const std::string& cond) {
    where += where.empty() ? " WHERE " : " AND ";
    where += cond;
  };
  const bool desc = what == kPrevStart || what == kPrevAfter || what == kPrevFrom || what == kBlobsPrev;
  // The records with all the key values bound, beyond the bound record
  // number: the first level of a walk from a record.
  auto same_values = [&](const char* op) {
    // Binds the key values first and the record number after them, just as the row comparison
    // does, so both forms of a walk take the same parameters.
    for (std::size_t i = 0; i < nparts; ++i) add(Quote(key->parts[i].column) + "=?" + std::to_string(i + 1));
    add(std::string("\"_id\"") + op + "?" + std::to_string(nparts + 1));
  };
  switch (what) {
    // Several records can match a kDup key. The order by "_id" and the LIMIT 1 added at the end
    // pick the one with the lowest number.
    case kGet: {
      std::string cond;
      for (std::size_t i = 0; i < nparts; ++i) {
        if (i > 0) cond += " AND ";
        cond += Quote(key->parts[i].column) + "=?" + std::to_string(i + 1);
      }
      add(cond);
      break;
    }
    // Both forms start past the bound record, but the folder's stays within its key values and
    // leaves the rest to the levels. The From cases differ by including the bound record itself.
    case kNextAfter: folder ? same_values(">") : add(RowValue(key) + " > " + Params(nparts + 1, 1)); break;
    case kNextFrom: folder ? same_values(">=") : add(RowValue(key) + " >= " + Params(nparts + 1, 1)); break;
    case kPrevAfter: folder ? same_values("<") : add(RowValue(key) + " < " + Params(nparts + 1, 1)); break;
    case kPrevFrom: folder ? same_values("<=") : add(RowValue(key) + " <= " + Params(nparts + 1, 1)); break;
    // Reads the key's columns as stored, folded text included, and only while the record still has
    // the given revision; otherwise there is no row.
    case kShadowOf: {
      if (key == nullptr || nparts == 0) return "SELECT NULL";
      std::string cols;
      for (const Part& p : key->parts) cols += (cols.empty() ? "" : ",") + Quote(p.column);
      return "SELECT " + cols + " FROM " + t + " WHERE \"_id\"=?1 AND \"_rev\"=?2";
    }
    case kCountEqual: {
      if (key == nullptr || nparts == 0) return "SELECT 0";
      for (std::size_t i = 0; i < nparts; ++i) add(Quote(key->parts[i].column) + "=?" + std::to_string(i + 1));
      // SQLite uses a partial index only when the query's own condition implies that of the index,
      // so it is repeated here. It also makes the count 0 for key values that are all empty.
      if (!key->opt.empty()) add(key->opt);
      return "SELECT count(*) FROM " + t + where;
    }
    case kBlobsNext:
    case kBlobsPrev: {
      if (key == nullptr || nparts == 0) return "SELECT NULL WHERE 0";
      // SQLite sorts blobs after numbers and text, and x'' is the smallest blob, so this matches
      // only records whose first key part is stored as a blob. One such record is enough, hence
      // the LIMIT 1.
      add(Quote(key->parts[0].column) + ">=x''");
      if (!key->opt.empty()) add(key->opt);
      return "SELECT \"_id\" FROM " + t + where + " ORDER BY " + OrderList(key, desc) + " LIMIT 1";
    }
    default: break;
  }
  if (key != nullptr && !key->opt.empty()) add(key->opt);
  std::string limit = " LIMIT 1";
  // A walk from an end binds no values, so its count is ?1. One from a record has the key values
  // and the record number before it: with 2 parts the count is ?4, as in LevelSql.
  if (what == kNextStart || what == kPrevStart) {
    limit = " LIMIT ?1";
  } else if (what != kGet) {
    limit = " LIMIT ?" + std::to_string(nparts + 2);
  }
  // the walk's one statement (the server's) orders a unique key by its parts alone
  const bool walk = what >= kNextStart && what <= kPrevFrom;
  return "SELECT " + (folder ? walk_columns : c.columns) + " FROM " + t + where + " ORDER BY " +
         OrderList(key, desc, folder || !walk) + limit;
}

// The string columns holds one character per slot and then one per blob, with 1 for those to be
// written, so it must be at least that long. Parameters are numbered without gaps over the chosen
// ones. For slots Name and Num, a shadow of Name and one blob, 100 gives Name ?1, its shadow ?2,
// "_id" ?3 and "_rev" ?4.
std::string UpdateSql(const TableHandle& h, const std::string& columns) {
  const Compiled& c = *h.c;
  std::string set = "\"_rev\"=\"_rev\"+1";
  int p = 1;
  auto assign = [&](const std::string& column) { set += ", " + Quote(column) + "=?" + std::to_string(p++); };
  for (std::size_t i = 0; i < c.slots.size(); ++i)
    if (columns[i] == '1') assign(c.slots[i].column);
  // Shadows have no character of their own: each follows its slot, so that the folded text in an
  // index cannot fall behind the text it was made from.
  for (std::size_t k = 0; k < c.shadow_slot.size(); ++k)
    if (columns[static_cast<std::size_t>(c.shadow_slot[k])] == '1') assign(c.shadow_column[k]);
  for (std::size_t b = 0; b < c.blob_columns.size(); ++b)
    if (columns[c.slots.size() + b] == '1') assign(c.blob_columns[b]);
  // no RETURNING: the new revision is the one after the revision matched,
  // and SQLite would gather the returned row in a table of its own
  return "UPDATE " + Target(h) + " SET " + set + " WHERE \"_id\"=?" + std::to_string(p) + " AND \"_rev\"=?" +
         std::to_string(p + 1);
}

}  // namespace

std::string StatementSql(const TableHandle& h, int slot) { return MakeSql(h, slot); }

// Writes one value into a slot of all the records that share the key's values. For n parts, ?1 to
// ?n are those values, ?n+1 the new value and, for a text slot with a shadow, ?n+2 its folded
// form. With below_zero only records where the slot is negative are changed.
std::string PutAllSql(const TableHandle& h, int key, int slot, bool below_zero) {
  const Key& k = h.c->keys[static_cast<std::size_t>(key)];
  std::string where;
  for (std::size_t i = 0; i < k.parts.size(); ++i) {
    where += (i == 0 ? " WHERE " : " AND ") + Quote(k.parts[i].column) + "=?" + std::to_string(i + 1);
  }
  if (!k.opt.empty()) where += " AND " + k.opt;
  if (below_zero) where += " AND " + Quote(h.c->slots[static_cast<std::size_t>(slot)].column) + "<0";
  const std::size_t n = k.parts.size();
  std::string set = Quote(h.c->slots[static_cast<std::size_t>(slot)].column) + "=?" + std::to_string(n + 1);
  for (std::size_t s = 0; s < h.c->shadow_slot.size(); ++s) {
    // A slot has at most one shadow, so this runs at most once and ?n+2 is not given out twice.
    if (h.c->shadow_slot[s] == slot) set += ", " + Quote(h.c->shadow_column[s]) + "=?" + std::to_string(n + 2);
  }
  // Raising the revision here makes a watched update or delete that still holds the former one
  // match nothing.
  return "UPDATE " + Target(h) + " SET " + set + ", \"_rev\"=\"_rev\"+1" + where;
}

// Keeps one prepared statement per set of written columns. It stays in the handle's map, so the
// caller must not finalize what it gets.
sqlite3_stmt* UpdateStmt(TableHandle& h, const std::string& columns, int* rc_out) {
  sqlite3_stmt*& st = h.updates[columns];
  if (st == nullptr) {
    const std::string sql = UpdateSql(h, columns);
    const int rc = sqlite3_prepare_v3(h.conn->db, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      *rc_out = rc;
      // st refers to the map's own entry, so the erase must come after its last use. Removing the
      // entry lets the next call prepare the statement again.
      sqlite3_finalize(st);
      h.updates.erase(columns);
      return nullptr;
    }
  }
  *rc_out = SQLITE_OK;
  return st;
}

// Prepares a statement at its first use and keeps it in h.stmts under its slot number. A failed
// prepare leaves nullptr there, so the next call tries again.
sqlite3_stmt* Stmt(TableHandle& h, int slot, int* rc_out) {
  // Resizing can move the vector, so the reference below is taken only afterwards.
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

}  // namespace detail

using namespace detail;

// Compiling is also what enters the label, so FindDeclaration finds a declaration only after it
// has been registered or otherwise compiled.
void Register(const Declaration& file) { Compile(file); }
const Declaration* FindDeclaration(std::string_view label) { return FindLabel(label); }

}  // namespace kest::files

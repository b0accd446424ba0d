#include "platform/files/owner_restamp.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "platform/files/backend.h"
#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/files/faults.h"
#include "platform/text/text.h"

namespace kest::files {

namespace {

using namespace detail;

struct Place {
  std::string database;  // canonical path
  std::string table;
};

RestampResult Failure(int code, std::string detail, std::string file = {}) {
  RestampResult r;
  r.code = code;
  r.detail = std::move(detail);
  r.file = std::move(file);
  return r;
}

RestampResult SqliteFailure(sqlite3* db, const std::string& file) {
  const int rc = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
  if (IsBusy(rc)) return Failure(kAccessDenied, "файлы заняты другой станцией", file);
  return Failure(kDriverError, db != nullptr ? sqlite3_errmsg(db) : "sqlite", file);
}

std::string Blob(sqlite3_stmt* st, int i) {
  const void* p = sqlite3_column_blob(st, i);
  return std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

// Which of the databases another process holds at the moment: the one a
// refusal names (the first of the transaction need not be it).
std::string BusyDatabase(const std::vector<std::string>& databases) {
  for (const std::string& database : databases) {
    Conn probe;
    if (OpenConn(probe, database, false) != 0) continue;
    const int rc = sqlite3_exec(probe.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (!sqlite3_get_autocommit(probe.db)) sqlite3_exec(probe.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (IsBusy(rc)) return database;
  }
  return databases.front();
}

// Ends the transaction unless it was committed.
struct Transaction {
  sqlite3* db = nullptr;
  ~Transaction() {
    if (db != nullptr && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

// The databases changed over one connection: the first is its main one,
// the others attached.
struct Group {
  Conn c;
  std::vector<std::string> databases;
  int attachable = 0;
  Transaction txn;  // declared after c: rolled back before c closes
  std::string Schema(const std::string& database) const {
    const auto i = std::find(databases.begin(), databases.end(), database) - databases.begin();
    return i == 0 ? std::string("main") : "s" + std::to_string(i);
  }
};

}  // namespace

RestampResult ChangeOwnerPassword(const std::vector<const Declaration*>& files, std::string_view oldPassword,
                                  std::string_view newPassword, double timeoutSeconds,
                                  const Declaration* record) {
  if (std::any_of(files.begin(), files.end(), [](const Declaration* d) {
        return d != nullptr && d->path != nullptr && IsServerName(*d->path);
      })) {
    return ServerChangeOwnerPassword(files, oldPassword, newPassword, timeoutSeconds, record);
  }
  const std::string oldPw(text::TrimRight(oldPassword));
  const std::string newPw(text::TrimRight(newPassword));
  std::vector<std::string> databases;
  std::vector<Place> places;
  // The passwords each file's pages may be under besides the old one.
  std::map<std::string, std::vector<std::string>> earlier;
  auto use = [&databases](const std::string& database) {
    if (std::find(databases.begin(), databases.end(), database) == databases.end()) databases.push_back(database);
  };
  for (const Declaration* d : files) {
    if (d == nullptr || (d->attributes & kOwner) == 0 || d->path == nullptr) continue;
    const PhysicalName pn = SplitName(*d->path);
    if (pn.file.empty()) continue;
    // A folder that is not there now (a share not mounted) would keep its
    // files on the old password for good: the change waits for it.
    if (!IsDir(pn.directory)) return Failure(kPathNotFound, "папка файла недоступна", pn.file);
    if (!Exists(pn.file)) continue;  // not made yet: it will be made with the new password
    if (RefuseOutsideLink(pn) != 0) return Failure(kAccessDenied, FileErrorText(), pn.file);
    Place p{Canonical(pn.file), pn.table};
    NoteCipher(p.database, *d);
    std::vector<std::string>& known = earlier[p.database];
    for (std::string pw : PreviousOwnerPasswords(*d)) known.push_back(std::move(pw));
    known.push_back(OwnerPassword(*d));
    bool seen = false;
    for (const Place& q : places) seen = seen || (q.database == p.database && text::Equal(q.table, p.table));
    if (seen) continue;
    use(p.database);
    places.push_back(p);
  }
  Instance* written = nullptr;
  if (record != nullptr) {
    written = &Inst(*record);
    if (!written->open || written->cur == 0) return Failure(kNoRecord, "запись параметра не прочитана");
    if ((written->mode & 0x0F) == 0) return Failure(kAccessDenied, "файл открыт только для чтения", written->db_path);
    use(written->db_path);
  }
  if (databases.empty()) return {};

  // SQLite attaches a few databases to one connection only: the files go
  // in groups, the record's first. Every group is locked before anything
  // is written, so that a file held elsewhere refuses the change before
  // any other file takes the new password.
  if (written != nullptr) {
    databases.erase(std::find(databases.begin(), databases.end(), written->db_path));
    databases.insert(databases.begin(), written->db_path);
  }
  std::vector<std::unique_ptr<Group>> groups;
  for (const std::string& database : databases) {
    if (groups.empty() || static_cast<int>(groups.back()->databases.size()) > groups.back()->attachable) {
      auto g = std::make_unique<Group>();
      if (OpenConn(g->c, database, false) != 0) return Failure(kDriverError, FileErrorText(), database);
      sqlite3_busy_timeout(g->c.db, static_cast<int>(std::max(0.0, timeoutSeconds) * 1000));
      g->attachable = sqlite3_limit(g->c.db, SQLITE_LIMIT_ATTACHED, -1);
      g->databases.push_back(database);
      groups.push_back(std::move(g));
      continue;
    }
    Group& g = *groups.back();
    g.databases.push_back(database);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "ATTACH DATABASE ?1 AS " + g.Schema(database);
    int rc = sqlite3_prepare_v2(g.c.db, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, database.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return SqliteFailure(g.c.db, database);
  }
  auto group = [&](const std::string& database) -> Group& {
    for (auto& g : groups)
      if (std::find(g->databases.begin(), g->databases.end(), database) != g->databases.end()) return *g;
    return *groups.front();
  };
  // Exclusive from here: no station opens a file half-way through. One
  // transaction over the databases of each group, in rollback-journal
  // mode: SQLite's super-journal commits all of them or none, whatever
  // stops the process.
  for (auto& g : groups) {
    if (const int rc = sqlite3_exec(g->c.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
      if (IsBusy(sqlite3_extended_errcode(g->c.db))) {
        const std::string busy = BusyDatabase(g->databases);
        return Failure(kAccessDenied, "файлы заняты другой станцией", busy);
      }
      return SqliteFailure(g->c.db, g->databases[0]);
    }
    g->txn.db = g->c.db;
  }
  for (const std::string& database : databases)
    if (OtherProcessPresent(database)) return Failure(kAccessDenied, "файл открыт на другой станции", database);
  std::vector<std::string> enciphered;
  for (const std::string& database : databases) {
    Group& g = group(database);
    sqlite3_file* file = nullptr;
    sqlite3_file_control(g.c.db, g.Schema(database).c_str(), SQLITE_FCNTL_FILE_POINTER, &file);
    if (FileEnciphered(file)) enciphered.push_back(database);
  }
  // Without a password there is no key: the files would be left unreadable.
  if (newPw.empty() && !enciphered.empty())
    return Failure(kAccessDenied, "зашифрованный файл требует пароля владельца", enciphered.front());

  RestampResult result;
  for (const Place& p : places) {
    Group& g = group(p.database);
    sqlite3* db = g.c.db;
    const std::string s = g.Schema(p.database);
    std::int64_t app = 0;
    if (QueryInt(db, "PRAGMA " + s + ".application_id", &app) != SQLITE_OK)
      return SqliteFailure(db, p.database);
    if (app != kApplicationId) continue;  // not ours (or empty): nothing to re-stamp
    if (CheckSchema(db, s) != 0) return Failure(kBadLayout, FileErrorText(), p.database);
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT salt, verifier, rounds FROM " + s + "._kest_tables WHERE name=?1 COLLATE NOCASE";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqliteFailure(db, p.database);
    sqlite3_bind_text(st, 1, p.table.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      sqlite3_finalize(st);
      continue;  // the table is not made yet
    }
    if (rc != SQLITE_ROW) {
      sqlite3_finalize(st);
      return SqliteFailure(db, p.database);
    }
    const std::string salt = Blob(st, 0), verifier = Blob(st, 1);
    const int rounds = sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    switch (JudgeVerifier(oldPw, salt, verifier, rounds)) {
      case OwnerVerdict::kAdmits: break;
      case OwnerVerdict::kRefuses: return Failure(kAccessDenied, "неверный пароль владельца", p.database);
      case OwnerVerdict::kDamaged:
        return Failure(kBadLayout, "повреждена проверка пароля владельца", p.database);
      case OwnerVerdict::kFailed:
        return Failure(kDriverError, "не вычислена проверка пароля владельца", p.database);
    }

    std::string newSalt, newVerifier;
    if (!MakeVerifier(newPw, &newSalt, &newVerifier))
      return Failure(kDriverError, "не вычислена проверка пароля владельца");
    sql = "UPDATE " + s + "._kest_tables SET salt=?1, verifier=?2, rounds=?3 WHERE name=?4 COLLATE NOCASE";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqliteFailure(db, p.database);
    sqlite3_bind_blob(st, 1, newSalt.data(), static_cast<int>(newSalt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, newVerifier.data(), static_cast<int>(newVerifier.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, newPw.empty() ? 0 : kOwnerRounds);
    sqlite3_bind_text(st, 4, p.table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return SqliteFailure(db, p.database);
    ++result.restamped;
  }

  // The record that keeps the password goes in the same transaction: a
  // stop between the two could otherwise leave the files on a password
  // that nobody holds.
  std::int64_t new_rev = 0;
  if (written != nullptr) {
    Group& g = *groups.front();
    TableHandle& h = g.c.Handle(*written->c, g.Schema(written->db_path), written->table);
    int rc = 0;
    sqlite3_stmt* st = Stmt(h, written->watched ? kUpdateWatched : kUpdate, &rc);
    if (st == nullptr) return SqliteFailure(g.c.db, written->db_path);
    std::vector<std::string> folded;
    BindRecord(st, *written, &folded);
    const int after = static_cast<int>(written->c->slots.size() + written->c->shadow_column.size() +
                                       written->c->blob_columns.size()) + 1;
    sqlite3_bind_int64(st, after, written->cur);
    if (written->watched) sqlite3_bind_int64(st, after + 1, written->cur_rev);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      new_rev = sqlite3_column_int64(st, 0);
      rc = sqlite3_step(st);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return SqliteFailure(g.c.db, written->db_path);
    if (new_rev == 0) {
      return Failure(written->watched ? kChanged : kNoRecord, "запись параметра изменена или удалена",
                     written->db_path);
    }
  }
  // The groups commit one after the other. A stop between two leaves the
  // later ones under the password before: the station keeps it, and a
  // station that has one password only is asked for the other one (a
  // change is under way) rather than meet a file it cannot open.
  std::vector<std::string> committed;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    Group& g = *groups[i];
    g.c.Forget();  // no statement may be pending at COMMIT
    if (sqlite3_exec(g.c.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      const bool busy = IsBusy(sqlite3_extended_errcode(g.c.db));
      if (i > 0) break;  // those before are done: the rest follow at the next start
      if (busy) {
        sqlite3_exec(g.c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        return Failure(kAccessDenied, "файлы заняты другой станцией", BusyDatabase(g.databases));
      }
      return SqliteFailure(g.c.db, g.databases[0]);
    }
    g.txn.db = nullptr;
    committed.insert(committed.end(), g.databases.begin(), g.databases.end());
  }
  if (written != nullptr) {
    written->cur_rev = new_rev;
    written->watched = false;
  }
  Wrote();
  // The change's connections would keep the files they read across their
  // replacement: they go before the files are written again.
  groups.clear();
  // The pages follow the password, a whole file at a time. Until a file is
  // written again it is wholly under the previous password, which the
  // station keeps; one this cannot reach now (open here or elsewhere)
  // follows when EncipherOwnerFiles next finds it free.
  if (committed.size() < databases.size()) {
    enciphered.erase(std::remove_if(enciphered.begin(), enciphered.end(),
                                    [&](const std::string& d) {
                                      return std::find(committed.begin(), committed.end(), d) == committed.end();
                                    }),
                     enciphered.end());
    result.reenciphered = false;
  } else {
    result.reenciphered = !enciphered.empty();
  }
  for (const std::string& database : enciphered) {
    std::vector<std::string> before{oldPw};
    before.insert(before.end(), earlier[database].begin(), earlier[database].end());
    ReplaceOutcome o;
    if (OwnPresence(database)) {
      // Open here (the main frame's counter file, a tree in a window):
      // its connections close around the rewrite and take the new file.
      ConnectionsAway away(database);
      o = away.away() ? RewriteUnderCurrent(database, newPw, before, true)
                      : ReplaceOutcome{kAccessDenied, "файл занят", 0};
    } else {
      o = RewriteUnderCurrent(database, newPw, before);
    }
    if (o.code != 0) result.reenciphered = false;
    result.pages += o.pages;
  }
  return result;
}

}  // namespace kest::files

#include "platform/files/owner_restamp.h"

#include <limits.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/files/faults.h"
#include "platform/files/share_lock.h"
#include "platform/text/text.h"

namespace kest::files {

namespace {

// Must match the rounds and salt size with which the driver makes verifiers.
constexpr int kRounds = 20000;
constexpr int kSaltBytes = 16;
constexpr std::int64_t kApplicationId = 0x4B455354;

struct Place {
  std::string database;  // canonical path
  std::string table;
};

// The database and table a path variable's value names (as the driver
// reads it: '\' is '/', a last element "!NAME" names a table, else "data").
bool PlaceOf(const Declaration& d, Place& out) {
  if (d.path == nullptr) return false;
  std::string s(text::TrimRight(*d.path));
  std::replace(s.begin(), s.end(), '\\', '/');
  std::size_t slash = s.rfind('/');
  std::size_t bang = s.rfind('!');
  std::string table;
  if (bang != std::string::npos && (slash == std::string::npos || bang > slash)) {
    table = s.substr(bang + 1);
    s.resize(bang);
    if (!s.empty() && s.back() == '/') s.pop_back();
  }
  if (table.empty()) table = "data";
  struct stat st {};
  if (s.empty() || ::stat(s.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  char buf[PATH_MAX];
  out.database = ::realpath(s.c_str(), buf) != nullptr ? std::string(buf) : s;
  out.table = table;
  return true;
}

std::string Derive(const std::string& password, const std::string& salt, int rounds) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                    EVP_sha256(), sizeof out, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string Blob(sqlite3_stmt* st, int i) {
  const void* p = sqlite3_column_blob(st, i);
  return std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

class Connection {
 public:
  ~Connection() {
    if (db_ != nullptr) {
      if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db_);
    }
  }
  sqlite3* db_ = nullptr;
  bool inTransaction_ = false;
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
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
    return Failure(5, "файлы заняты другой станцией", file);
  return Failure(90, db != nullptr ? sqlite3_errmsg(db) : "sqlite", file);
}

}  // namespace

RestampResult ChangeOwnerPassword(const std::vector<const Declaration*>& files, std::string_view oldPassword,
                                  std::string_view newPassword, double timeoutSeconds) {
  const std::string oldPw(text::TrimRight(oldPassword));
  const std::string newPw(text::TrimRight(newPassword));
  std::vector<std::string> databases;
  std::vector<Place> places;
  for (const Declaration* d : files) {
    if (d == nullptr || (d->attributes & kOwner) == 0) continue;
    Place p;
    if (!PlaceOf(*d, p)) continue;  // not made yet: it will be made with the new password
    bool seen = false;
    for (const Place& q : places) seen = seen || (q.database == p.database && text::Equal(q.table, p.table));
    if (seen) continue;
    if (std::find(databases.begin(), databases.end(), p.database) == databases.end()) databases.push_back(p.database);
    places.push_back(p);
  }
  if (databases.empty()) return {};

  Connection c;
  int rc = sqlite3_open_v2(databases[0].c_str(), &c.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, VfsName());
  if (rc != SQLITE_OK) return SqliteFailure(c.db_, databases[0]);
  sqlite3_extended_result_codes(c.db_, 1);
  sqlite3_busy_timeout(c.db_, static_cast<int>(std::max(0.0, timeoutSeconds) * 1000));
  if (static_cast<int>(databases.size()) - 1 > sqlite3_limit(c.db_, SQLITE_LIMIT_ATTACHED, -1))
    return Failure(90, "слишком много файлов данных для одной транзакции");
  auto schema = [&](const std::string& database) {
    auto it = std::find(databases.begin(), databases.end(), database);
    const auto i = it - databases.begin();
    return i == 0 ? std::string("main") : "s" + std::to_string(i);
  };
  for (std::size_t i = 1; i < databases.size(); ++i) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "ATTACH DATABASE ?1 AS " + schema(databases[i]);
    rc = sqlite3_prepare_v2(c.db_, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, databases[i].c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE && rc != SQLITE_OK) return SqliteFailure(c.db_, databases[i]);
  }
  // Exclusive from here: no station opens a file half-way through.
  if (sqlite3_exec(c.db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return SqliteFailure(c.db_, databases[0]);
  c.inTransaction_ = true;
  for (const std::string& database : databases)
    if (detail::OtherProcessPresent(database)) return Failure(5, "файл открыт на другой станции", database);

  RestampResult result;
  for (const Place& p : places) {
    const std::string s = schema(p.database);
    std::int64_t app = 0;
    {
      sqlite3_stmt* st = nullptr;
      const std::string sql = "PRAGMA " + s + ".application_id";
      if (sqlite3_prepare_v2(c.db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqliteFailure(c.db_, p.database);
      if (sqlite3_step(st) == SQLITE_ROW) app = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
    }
    if (app != kApplicationId) continue;  // not ours (or empty): nothing to re-stamp
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT salt, verifier, rounds FROM " + s + "._kest_tables WHERE name=?1 COLLATE NOCASE";
    if (sqlite3_prepare_v2(c.db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqliteFailure(c.db_, p.database);
    sqlite3_bind_text(st, 1, p.table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      sqlite3_finalize(st);
      continue;  // the table is not made yet
    }
    if (rc != SQLITE_ROW) {
      sqlite3_finalize(st);
      return SqliteFailure(c.db_, p.database);
    }
    const std::string salt = Blob(st, 0), verifier = Blob(st, 1);
    const int rounds = sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    if (verifier.empty() != oldPw.empty() || (!verifier.empty() && Derive(oldPw, salt, rounds) != verifier))
      return Failure(5, "неверный пароль владельца", p.database);

    std::string newSalt, newVerifier;
    if (!newPw.empty()) {
      unsigned char bytes[kSaltBytes];
      if (RAND_bytes(bytes, sizeof bytes) != 1) return Failure(90, "нет случайных чисел");
      newSalt.assign(reinterpret_cast<char*>(bytes), sizeof bytes);
      newVerifier = Derive(newPw, newSalt, kRounds);
    }
    sql = "UPDATE " + s + "._kest_tables SET salt=?1, verifier=?2, rounds=?3 WHERE name=?4 COLLATE NOCASE";
    if (sqlite3_prepare_v2(c.db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return SqliteFailure(c.db_, p.database);
    sqlite3_bind_blob(st, 1, newSalt.data(), static_cast<int>(newSalt.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, newVerifier.data(), static_cast<int>(newVerifier.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, newPw.empty() ? 0 : kRounds);
    sqlite3_bind_text(st, 4, p.table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return SqliteFailure(c.db_, p.database);
    ++result.restamped;
  }
  if (sqlite3_exec(c.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return SqliteFailure(c.db_, databases[0]);
  c.inTransaction_ = false;
  return result;
}

}  // namespace kest::files

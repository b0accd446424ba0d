// The server back end's connections, statements and open-mode locks.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/driver.h"

namespace kest::files::detail::pg {

// A data-file name on the server: "postgresql:<conninfo>/<file>[!table]".
struct ServerName {
  std::string conninfo;  // libpq keyword/value settings, never a password
  std::string table;     // the table named after the file, lower case
};
// False (reported: 3 or 5) when the name is malformed or carries a password.
bool ParseName(std::string_view name, ServerName* out);

struct Conn {
  PGconn* pg = nullptr;
  std::string conninfo, server, schema;
  std::map<std::string, std::string> prepared;  // SQL -> statement name
  int next_statement = 0;
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    if (pg != nullptr) PQfinish(pg);
  }
};

// The calling thread's connection to a server (made, or made again after a
// loss, when needed); kind 0 for plain statements, 1 for its transaction.
// nullptr when it cannot be had (reported, naming the server and table).
Conn* ThreadConn(const std::string& conninfo, int kind, const std::string& table);

struct Params {
  std::vector<std::string> values;
  std::vector<int> formats;
  std::vector<bool> nulls;
  void Text(std::string s) { values.push_back(std::move(s)), formats.push_back(0), nulls.push_back(false); }
  void Int(std::int64_t i) { Text(std::to_string(i)); }
  void Bytes(std::string b) { values.push_back(std::move(b)), formats.push_back(1), nulls.push_back(false); }
  void Null() { values.emplace_back(), formats.push_back(0), nulls.push_back(true); }
};

struct Result {
  PGresult* r = nullptr;
  Result() = default;
  explicit Result(PGresult* p) : r(p) {}
  Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
  Result& operator=(Result&& o) noexcept {
    if (this != &o) {
      if (r != nullptr) PQclear(r);
      r = o.r;
      o.r = nullptr;
    }
    return *this;
  }
  ~Result() {
    if (r != nullptr) PQclear(r);
  }
  bool ok() const {
    const ExecStatusType s = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int rows() const { return r != nullptr ? PQntuples(r) : 0; }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
  }
  std::int64_t integer(int row, int col) const;
  std::string bytes(int row, int col) const;
  bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
  std::string state() const;
};

// Runs one statement, prepared once per connection. A statement that meets
// another station's lock is tried again every 10 ms for up to wait_ms (0:
// once): the lock of the server is never waited for inside the server, so
// the wait hook runs between the tries.
Result Run(Conn& c, const std::string& sql, const Params& p = {}, std::int64_t wait_ms = 0);
// Runs SQL without parameters and without preparing it.
Result RunPlain(Conn& c, const std::string& sql);
// Whether a failed statement's result means "busy" (a lock, a deadlock).
bool BusyState(const std::string& state);
// Reports a failed statement: 40 for a duplicate key, 5 for busy, else 90
// with the server's message; the text names the server and the table.
int FailResult(const Conn& c, const Result& r, const std::string& table);
// "сервер <db@host:port>, таблица <t>: "
std::string Where(const Conn& c, const std::string& table);
// Whether the connection was lost.
bool Lost(const Conn& c);

// ---------------------------------------------------------------- open modes

// Open modes on the server, as the lock files do them beside a database:
// session advisory locks held on one connection of the process per server,
// and the opens of this process counted here, since a session's own locks
// never conflict with each other.
class ModeLock {
 public:
  ModeLock() = default;
  ModeLock(const ModeLock&) = delete;
  ModeLock& operator=(const ModeLock&) = delete;
  ~ModeLock() { Release(); }
  int Acquire(const std::string& conninfo, const std::string& schema, const std::string& table,
              int mode, std::string* why);
  void Release();

 private:
  std::string conninfo_, id_;
  std::int32_t key_ = 0;
  bool slots_[4] = {false, false, false, false};
  bool held_ = false;
};
// Whether an open of another station holds the table.
bool HeldByAnotherStation(const std::string& conninfo, const std::string& schema, const std::string& table);
// Whether any open (of this process or another station) holds the table.
bool TableInUse(const std::string& conninfo, const std::string& schema, const std::string& table);

}  // namespace kest::files::detail::pg

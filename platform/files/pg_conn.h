// The server back end's connections, statements and open-mode locks.
#pragma once

#include <libpq-fe.h>

#include <atomic>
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
  std::uint64_t generation = 0;  // counts the sessions made on it: a new one lost what the old one held
  std::string notice;            // the server's last word outside a statement (why it ended the session)
  bool doomed = false;           // the server said it ends the session
  bool may_take_keys = true;     // the session's role may take advisory locks (EXECUTE)
  Conn() = default;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    if (pg != nullptr) PQfinish(pg);
  }
};

// The calling thread's connection to a server (made, or made again after a
// loss, when needed); kind 0 for plain statements, 1 for its transaction.
// In a process that keeps one session per server (UseOneServerSession)
// both are the process's one connection, which holds its open modes too.
// nullptr when it cannot be had (reported, naming the server and table).
Conn* ThreadConn(const std::string& conninfo, int kind, const std::string& table);
// How long a statement that meets a lock is tried again: the busy time-out,
// or SetServerWait's when it was given. ServerWaitMs: the same for a wait
// the caller asked for (a transaction's time-out).
int ServerBusyMs();
std::int64_t ServerWaitMs(std::int64_t asked);
// A busy failure after the wait: when SetServerWait was given, the caller
// has waited all it may (ErrorIsFinal), and waits no more of its own.
int FailWaitedOut(int code, std::string text);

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
// The same for a transaction over several tables.
std::string Where(const Conn& c, const std::vector<std::string>& tables);
// FailResult for a failure already placed (Where).
int FailResultAt(const Conn& c, const Result& r, const std::string& where);
// Whether the connection was lost.
bool Lost(const Conn& c);
// Whether the server has ended an idle session: what it sent meanwhile is
// read without a round trip (a restart, an administrator ending it), so a
// dropped session is noticed before a statement is sent on it.
bool Dropped(Conn& c);
// Makes (or makes again) the connection's session; false, reported with
// the server, the table and the reason, when it cannot be had.
bool Connect(Conn& c, const std::string& table);

// ---------------------------------------------------------------- open modes

// Open modes on the server, as the lock files do them beside a database:
// session advisory locks held on one connection of the process per server,
// and the opens of this process counted here, since a session's own locks
// never conflict with each other.
//
// A server set up as docs/files.md says lets only the stations' role take
// advisory locks. Where it does not, any role that logs in (the
// collectors', whose password every workstation holds) may take any key.
// So our keys are never met as conflicts: each open takes keys of its own
// choosing (one "wanted" while it looks, one "held" after), and what other
// sessions hold is read from pg_locks, counting only the sessions whose
// role may write the table (or make it, before it is there).
//
// Across a lost session: the table's row of _kest_tables keeps a mark of
// the opens that deny reading and one of those that deny writing (a new
// random value at each such open), and the keys of the opens that deny
// anything. An open that finds the key of such a holder there whose
// session has gone, and would have been refused by it, strikes the key
// out. An open whose session went takes its keys again on a new one only
// when nobody held the table against it meanwhile: the marks of what it
// does (read, write) are the ones it knew, and its own key, when it
// denies, is still there.
//
// A process that takes no open modes (SetNoServerOpenModes: the collector,
// whose runs only add rows of their own) holds no keys: its opens are
// counted in the process only, and one that denies others is refused while
// a station holds the table.
class ModeLock {
 public:
  ModeLock() = default;
  ModeLock(const ModeLock&) = delete;
  ModeLock& operator=(const ModeLock&) = delete;
  ~ModeLock() { Release(); }
  // marks: _kest_tables of the schema keeps the marks above.
  int Acquire(const std::string& conninfo, const std::string& schema, const std::string& table,
              int mode, bool marks, std::string* why);
  void Release();
  // Before a write: the session holding the locks is still the one that
  // took them, or they are taken again on a new one. False (reported) when
  // the server cannot be reached, or when another station took the table
  // while the session was gone: the open is then lost for good.
  bool Check();
  // Whether the locks were lost to another station (the open stops).
  bool lost() const { return lost_.load(); }
  // 5, naming the server and table, for an operation of a lost open.
  int FailLost() const;

  // What the table's row of _kest_tables said while the keys were wanted.
  struct Seen {
    bool listed = false;
    std::int64_t deny_read = 0, deny_write = 0;
    std::vector<std::pair<std::int32_t, bool>> holds;  // a denying open's key, and whether a session holds it
  };

 private:
  friend struct LockSection;
  // Takes the wanted locks on the session (the counts of this process are
  // the caller's): 0, 5 when another station holds or is taking what
  // conflicts, 90 when the server fails.
  int Take(Conn& c, std::string* why, Seen* seen);
  // After the keys were taken (again, with the key before when the session
  // was lost): the marks the open goes by and its key among the holders';
  // the keys of holders gone that this open would have been refused by are
  // struck out. 0; 5 when the table was held against the open meanwhile
  // (only when taken again); 90 when the server fails (why).
  int Mark(Conn& c, const Seen& seen, std::int32_t key_before, std::string* why);
  bool denies() const;

  std::string conninfo_, schema_, table_, id_, server_;
  std::int32_t key_ = 0;
  std::int32_t held_key_ = 0;  // the second key of the lock held on the server
  unsigned mask_ = 0;          // the slots held
  bool held_ = false;
  bool keyless_ = false;       // held in this process only (no keys)
  bool marks_ = false;         // the table's row keeps the marks
  std::int64_t deny_read_ = 0, deny_write_ = 0;  // the marks when the keys were taken
  std::uint64_t generation_ = 0;  // of the session the lock was taken on
  std::atomic<bool> lost_{false};
};
// A new mark of _kest_tables (random, never 0).
std::int64_t NewMark();
// Whether an open of another station holds the table.
bool HeldByAnotherStation(const std::string& conninfo, const std::string& schema, const std::string& table);
// Whether any open (of this process or another station) holds the table.
bool TableInUse(const std::string& conninfo, const std::string& schema, const std::string& table);

}  // namespace kest::files::detail::pg

// Connections to the server, statements and the open-mode locks of the
// server back end.
#include "platform/files/pg_conn.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/text/text.h"

namespace kest::files::detail::pg {

namespace {

constexpr std::string_view kPrefix = "postgresql:";

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// Server, database and port of a connection, for messages: never a password
// (the name may not carry one, and the server's is not asked for).
std::string Describe(PGconn* pg, const std::string& conninfo) {
  if (pg == nullptr) return conninfo;
  const char* db = PQdb(pg);
  const char* host = PQhost(pg);
  const char* port = PQport(pg);
  std::string out = db != nullptr ? db : "";
  out += "@";
  out += host != nullptr && *host != '\0' ? host : "localhost";
  if (port != nullptr && *port != '\0') out += std::string(":") + port;
  return out;
}

bool AuthenticationFailed(const std::string& message) {
  return message.find("password") != std::string::npos ||
         message.find("authentication") != std::string::npos ||
         message.find("пароль") != std::string::npos;
}

// Opens the connection and gives the session our settings: a lock of
// another station is met after 10 ms and waited for in our own loop.
bool Connect(Conn& c, const std::string& table) {
  if (c.pg != nullptr) PQfinish(c.pg);
  c.prepared.clear();
  c.pg = PQconnectdb((c.conninfo + " application_name=kest client_encoding=UTF8").c_str());
  if (c.pg == nullptr || PQstatus(c.pg) != CONNECTION_OK) {
    std::string message = c.pg != nullptr ? PQerrorMessage(c.pg) : "нет памяти";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    c.server = Describe(c.pg, c.conninfo);
    const std::string where = "сервер " + c.server + ", таблица " + table + ": ";
    if (AuthenticationFailed(message)) {
      Fail(kAccessDenied, where + "вход не принят: " + message);
    } else {
      Fail(kDriverError, where + "сервер недоступен: " + message);
    }
    if (c.pg != nullptr) PQfinish(c.pg);
    c.pg = nullptr;
    return false;
  }
  c.server = Describe(c.pg, c.conninfo);
  Result r(PQexec(c.pg,
                  "SET lock_timeout = '10ms'; SET client_min_messages = warning; "
                  "SET idle_in_transaction_session_timeout = 0; SET standard_conforming_strings = on"));
  if (!r.ok()) {
    FailResult(c, r, table);
    PQfinish(c.pg);
    c.pg = nullptr;
    return false;
  }
  Result s(PQexec(c.pg, "SELECT current_schema()"));
  if (!s.ok() || s.rows() != 1 || s.null(0, 0)) {
    Fail(kPathNotFound, Where(c, table) + "нет схемы для таблиц (search_path)");
    PQfinish(c.pg);
    c.pg = nullptr;
    return false;
  }
  c.schema = s.text(0, 0);
  return true;
}

}  // namespace

bool ParseName(std::string_view name, ServerName* out) {
  std::string s(text::TrimRight(name));
  if (s.size() <= kPrefix.size() || LowerAscii(s.substr(0, kPrefix.size())) != kPrefix) {
    return Fail(kPathNotFound), false;
  }
  s = s.substr(kPrefix.size());
  // "file!table" names a table in the file, as in a folder: the table of
  // the server is named after both.
  std::string inner;
  if (const std::size_t bang = s.rfind('!');
      bang != std::string::npos && s.find_first_of("/\\", bang) == std::string::npos) {
    inner = s.substr(bang + 1);
    s = s.substr(0, bang);
    while (!s.empty() && s.back() == '\\') s.pop_back();
  }
  const std::size_t slash = s.find_last_of("/\\");
  if (slash == std::string::npos || slash + 1 >= s.size()) {
    return Fail(kPathNotFound, "в имени нет таблицы: " + std::string(name)), false;
  }
  out->conninfo = s.substr(0, slash);
  std::string file = s.substr(slash + 1);
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(out->conninfo.c_str(), &error);
  if (options == nullptr) {
    std::string why = error != nullptr ? error : "неверные параметры соединения";
    if (error != nullptr) PQfreemem(error);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return Fail(kPathNotFound, why), false;
  }
  bool password = false;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val != nullptr) password = true;
  }
  PQconninfoFree(options);
  if (password) {
    // The name is kept in the machine store and shown in messages.
    return Fail(kAccessDenied, "пароль в имени файла не хранится: он задаётся в ~/.pgpass или в "
                               "файле служб"),
           false;
  }
  std::string table;
  if (!inner.empty() && LowerAscii(inner) != "data") table = "!" + inner;
  out->table = LowerAscii(file + table);
  if (file.empty() || out->table.size() > 48) {
    return Fail(kPathNotFound, "имя таблицы пусто или длиннее 48 байт: " + out->table), false;
  }
  return true;
}

Conn* ThreadConn(const std::string& conninfo, int kind, const std::string& table) {
  thread_local std::map<std::pair<std::string, int>, std::unique_ptr<Conn>> conns;
  auto& c = conns[{conninfo, kind}];
  if (!c) {
    c = std::make_unique<Conn>();
    c->conninfo = conninfo;
  }
  if (c->pg == nullptr || PQstatus(c->pg) != CONNECTION_OK) {
    if (!Connect(*c, table)) return nullptr;
  }
  return c.get();
}

std::int64_t Result::integer(int row, int col) const {
  return std::strtoll(PQgetvalue(r, row, col), nullptr, 10);
}
std::string Result::bytes(int row, int col) const {
  if (PQgetisnull(r, row, col)) return {};
  std::size_t n = 0;
  unsigned char* p = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &n);
  if (p == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(p), n);
  PQfreemem(p);
  return out;
}
std::string Result::state() const {
  const char* s = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  return s != nullptr ? s : "";
}

bool BusyState(const std::string& state) {
  return state == "55P03" || state == "40P01" || state == "40001";
}

bool Lost(const Conn& c) { return c.pg == nullptr || PQstatus(c.pg) != CONNECTION_OK; }

std::string Where(const Conn& c, const std::string& table) {
  return "сервер " + c.server + ", таблица " + table + ": ";
}

int FailResult(const Conn& c, const Result& r, const std::string& table) {
  const std::string state = r.state();
  if (state == "23505") return Fail(kDuplicateKey);
  if (BusyState(state)) return Fail(kAccessDenied, Where(c, table) + "занята другой станцией");
  std::string message = r.r != nullptr ? PQresultErrorMessage(r.r) : "";
  if (message.empty() && c.pg != nullptr) message = PQerrorMessage(c.pg);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (Lost(c)) return Fail(kDriverError, Where(c, table) + "соединение потеряно: " + message);
  if (state == "42501") return Fail(kAccessDenied, Where(c, table) + message);
  return Fail(kDriverError, Where(c, table) + message);
}

Result Run(Conn& c, const std::string& sql, const Params& p, std::int64_t wait_ms) {
  const int n = static_cast<int>(p.values.size());
  std::vector<const char*> values(static_cast<std::size_t>(n));
  std::vector<int> lengths(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    values[u] = p.nulls[u] ? nullptr : p.values[u].data();
    lengths[u] = static_cast<int>(p.values[u].size());
  }
  auto attempt = [&]() {
    if (c.pg == nullptr) return Result();
    auto it = c.prepared.find(sql);
    if (it == c.prepared.end()) {
      std::string name = "k" + std::to_string(++c.next_statement);
      Result prep(PQprepare(c.pg, name.c_str(), sql.c_str(), 0, nullptr));
      if (!prep.ok()) return prep;
      it = c.prepared.emplace(sql, name).first;
    }
    return Result(PQexecPrepared(c.pg, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data(), 0));
  };
  std::int64_t deadline = -1;
  bool reconnected = false;
  for (;;) {
    Result r = attempt();
    // A connection the server dropped while it was idle (a restart) shows
    // only at its next use. A read outside a transaction (wait_ms > 0) is
    // tried once more on a new connection; a write is not, since it may
    // have been done before the connection went.
    if (!r.ok() && wait_ms > 0 && !reconnected && Lost(c) && sql.rfind("SELECT", 0) == 0) {
      reconnected = true;
      if (!Connect(c, "")) return r;
      continue;
    }
    if (r.ok() || wait_ms <= 0 || !BusyState(r.state())) return r;
    // Inside a transaction block the failure has ended the block: the
    // statement cannot be tried again in it (the caller begins anew).
    if (c.pg != nullptr && PQtransactionStatus(c.pg) == PQTRANS_INERROR) return r;
    const std::int64_t now = NowMs();
    if (deadline < 0) deadline = now + wait_ms;
    if (now >= deadline) return r;
    WaitMs(10);
  }
}

Result RunPlain(Conn& c, const std::string& sql) {
  if (c.pg == nullptr) return Result();
  return Result(PQexec(c.pg, sql.c_str()));
}

// ---------------------------------------------------------------- open modes

namespace {

enum : int { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };
constexpr int kGuard = 100;

std::mutex g_lock_mutex;
struct LockConns {
  std::map<std::string, std::unique_ptr<Conn>> conns;      // per server
  std::map<std::string, std::array<int, 4>> counts;         // this process's opens per table
};
// Kept to the very end of the process: opens of process-wide declarations
// still release their locks while the statics go away.
LockConns& Locks() {
  static LockConns* l = new LockConns;
  return *l;
}

std::int32_t TableKey(const std::string& schema, const std::string& table) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : schema + "." + table) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<std::int32_t>(h & 0x7FFFFFFF);
}

Conn* LockConn(const std::string& conninfo, const std::string& table) {
  auto& c = Locks().conns[conninfo];
  if (!c) {
    c = std::make_unique<Conn>();
    c->conninfo = conninfo;
  }
  if (Lost(*c) && !Connect(*c, table)) return nullptr;
  return c.get();
}

bool Query(Conn& c, const std::string& sql, std::int32_t key, int slot) {
  Params p;
  p.Int(key);
  p.Int(slot);
  Result r = Run(c, sql, p);
  return r.ok() && r.rows() == 1 && r.text(0, 0) == "t";
}
// Whether a session other than ours holds the lock.
bool HeldByOthers(Conn& c, std::int32_t key, int slot) {
  return !Query(c,
                "SELECT CASE WHEN pg_try_advisory_lock($1::int4, $2::int4) THEN "
                "pg_advisory_unlock($1::int4, $2::int4) ELSE false END",
                key, slot);
}

}  // namespace

int ModeLock::Acquire(const std::string& conninfo, const std::string& schema, const std::string& table,
                      int mode, std::string* why) {
  Release();
  std::lock_guard lock(g_lock_mutex);
  Conn* c = LockConn(conninfo, table);
  if (c == nullptr) {
    *why = FileErrorText();
    return ErrorCode();
  }
  const std::int32_t key = TableKey(schema, table);
  const std::string id = conninfo + "\x01" + schema + "." + table;
  bool guarded = false;
  for (int i = 0; i < 200 && !guarded && !Lost(*c); ++i) {
    guarded = Query(*c, "SELECT pg_try_advisory_lock($1::int4, $2::int4)", key, kGuard);
    if (!guarded) usleep(1000);
  }
  if (!guarded) {
    *why = Where(*c, table) + (Lost(*c) ? "соединение потеряно" : "занята другим открытием");
    return Lost(*c) ? kDriverError : kAccessDenied;
  }
  const int access = mode & 0x0F;
  const int share = mode & 0xF0;
  const bool want[4] = {access == 0 || access == 2, access == 1 || access == 2,
                        share == 0x10 || share == 0x30, share == 0x10 || share == 0x20};
  std::array<int, 4>& counts = Locks().counts[id];
  auto held = [&](int slot) { return counts[static_cast<std::size_t>(slot)] > 0 || HeldByOthers(*c, key, slot); };
  bool ok = !((want[kReads] && held(kDeniesRead)) || (want[kWrites] && held(kDeniesWrite)) ||
              (want[kDeniesRead] && held(kReads)) || (want[kDeniesWrite] && held(kWrites)));
  for (int s = 0; ok && s < 4; ++s) {
    if (!want[s]) continue;
    ok = Query(*c, "SELECT pg_try_advisory_lock_shared($1::int4, $2::int4)", key, s);
    if (ok) {
      slots_[s] = true;
      ++counts[static_cast<std::size_t>(s)];
    }
  }
  Query(*c, "SELECT pg_advisory_unlock($1::int4, $2::int4)", key, kGuard);
  conninfo_ = conninfo;
  id_ = id;
  key_ = key;
  held_ = true;
  if (!ok) {
    *why = Where(*c, table) + "открыта другой станцией или другим описанием";
    for (int s = 0; s < 4; ++s) {
      if (!slots_[s]) continue;
      Query(*c, "SELECT pg_advisory_unlock_shared($1::int4, $2::int4)", key_, s);
      --counts[static_cast<std::size_t>(s)];
      slots_[s] = false;
    }
    held_ = false;
    return kAccessDenied;
  }
  return 0;
}

void ModeLock::Release() {
  if (!held_) return;
  std::lock_guard lock(g_lock_mutex);
  held_ = false;
  auto& conns = Locks().conns;
  auto it = conns.find(conninfo_);
  std::array<int, 4>& counts = Locks().counts[id_];
  for (int s = 0; s < 4; ++s) {
    if (!slots_[s]) continue;
    slots_[s] = false;
    --counts[static_cast<std::size_t>(s)];
    // A lost lock connection has dropped its locks with it.
    if (it != conns.end() && !Lost(*it->second)) {
      Query(*it->second, "SELECT pg_advisory_unlock_shared($1::int4, $2::int4)", key_, s);
    }
  }
}

namespace {
// Whether another session holds any of the table's open-mode locks (or the
// server cannot say); g_lock_mutex held.
bool AnyHeldByOthers(const std::string& conninfo, const std::string& schema, const std::string& table) {
  Conn* c = LockConn(conninfo, table);
  if (c == nullptr) return true;
  const std::int32_t key = TableKey(schema, table);
  for (int s = 0; s < 4; ++s) {
    if (HeldByOthers(*c, key, s)) return true;
  }
  return false;
}
}  // namespace

bool HeldByAnotherStation(const std::string& conninfo, const std::string& schema, const std::string& table) {
  std::lock_guard lock(g_lock_mutex);
  return AnyHeldByOthers(conninfo, schema, table);
}

bool TableInUse(const std::string& conninfo, const std::string& schema, const std::string& table) {
  std::lock_guard lock(g_lock_mutex);
  const std::string id = conninfo + "\x01" + schema + "." + table;
  auto counts = Locks().counts.find(id);
  if (counts != Locks().counts.end()) {
    for (int n : counts->second) {
      if (n > 0) return true;
    }
  }
  return AnyHeldByOthers(conninfo, schema, table);
}

}  // namespace kest::files::detail::pg

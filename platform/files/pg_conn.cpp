// Connections to the server, statements and the open-mode locks of the
// server back end.
#include "platform/files/pg_conn.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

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

bool Blank(char ch) { return ch == '\n' || ch == ' ' || ch == '\t' || ch == '\r'; }

std::string Trimmed(std::string m) {
  while (!m.empty() && Blank(m.back())) m.pop_back();
  std::size_t from = 0;
  while (from < m.size() && Blank(m[from])) ++from;
  return m.substr(from);
}

// The server's and libpq's messages come in several lines (a hint on a
// line of its own, indented; the server's source location): a station's
// message is one line, so that a log of it reads a failure per line.
std::string OneLine(const std::string& all) {
  std::string out;
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = Trimmed(all.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line.rfind("LOCATION:", 0) == 0) continue;
    if (!out.empty()) out += "; ";
    out += line;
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

std::atomic<bool> g_one_session{false};
std::atomic<bool> g_no_open_modes{false};
std::atomic<int> g_connect_retry_ms{0};

// Logins the server refused (and databases it does not have), per
// connection settings: never tried again in this process, whichever of its
// loops asks, so one run of a program is one refused login in the server's
// log, not one per wait.
struct Refused {
  int code = 0;
  std::string server, reason;
};
std::mutex g_refused_mutex;
std::map<std::string, Refused>& RefusedLogins() {
  static auto* m = new std::map<std::string, Refused>;
  return *m;
}
// The settings a login was tried with: the name's, and where libpq takes
// the rest from (a password given in the environment only by its hash).
std::string LoginOf(const std::string& conninfo) {
  std::string key = conninfo;
  for (const char* v : {"PGSERVICEFILE", "PGPASSFILE", "PGSERVICE", "PGUSER", "PGDATABASE", "PGHOST"}) {
    const char* value = std::getenv(v);
    key += std::string("\x01") + (value != nullptr ? value : "");
  }
  const char* password = std::getenv("PGPASSWORD");
  key += "\x01" + std::to_string(password != nullptr ? std::hash<std::string>{}(password) : 0);
  return key;
}
// Set while the thread holds the open-mode locks' mutex: a wait there must
// not give the program lock away (another thread would then wait for the
// mutex while it holds the program lock).
thread_local bool t_in_lock_section = false;

std::mt19937& Random() {
  thread_local std::mt19937 r{std::random_device{}()};
  return r;
}

// What a refused connection says, on one line: the server's SQLSTATE (our
// sessions are made with verbose errors, so it is there whenever the server
// sent one) and its message without the server's source location.
struct Refusal {
  std::string state, message;
};
Refusal ReadRefusal(const std::string& all) {
  Refusal r;
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(at, end - at);
    at = end + 1;
    line = Trimmed(line);
    if (line.rfind("LOCATION:", 0) == 0 || line.empty()) continue;
    // "...failed: FATAL:  53300: sorry, too many clients already"
    for (std::size_t p = line.find(":  "); p != std::string::npos; p = line.find(":  ", p + 1)) {
      const std::size_t code = p + 3;
      if (code + 6 > line.size() || line[code + 5] != ':') continue;
      bool sqlstate = true;
      for (std::size_t i = code; i < code + 5; ++i) {
        const char ch = line[i];
        sqlstate = sqlstate && ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z'));
      }
      if (!sqlstate) continue;
      if (r.state.empty()) r.state = line.substr(code, 5);
      line.erase(code, 7);
      break;
    }
    // libpq's "connection to server at ... failed: " names what our
    // messages name already (database@host:port); the server's severity
    // says nothing a station could act on.
    line = Trimmed(line);
    if (line.rfind("connection to server ", 0) == 0) {
      if (const std::size_t failed = line.find(" failed: "); failed != std::string::npos) line.erase(0, failed + 9);
    }
    for (const char* severity : {"FATAL:  ", "ERROR:  "}) {
      if (line.rfind(severity, 0) == 0) line.erase(0, std::strlen(severity));
    }
    if (line.empty()) continue;
    if (!r.message.empty()) r.message += "; ";
    r.message += line;
  }
  return r;
}

bool AuthenticationFailed(const Refusal& r) {
  if (r.state.rfind("28", 0) == 0) return true;  // a refused login, a wrong password
  return r.message.find("password") != std::string::npos || r.message.find("authentication") != std::string::npos ||
         r.message.find("пароль") != std::string::npos;
}

// A database the server does not have.
bool NoDatabase(const Refusal& r) { return r.state == "3D000"; }

// A refusal a later try may get past: no slot free (too many clients), the
// server starting up, shutting down or recovering, or out of reach for the
// moment (a restart); never a refused login or a database that is not there.
bool WorthRetrying(const Refusal& r) {
  if (r.state == "53300" || r.state == "57P03") return true;
  return r.state.empty() && !AuthenticationFailed(r);
}

// The server's notices and warnings never go to standard error. A FATAL
// one (the server ends the session, e.g. "terminating connection due to
// administrator command") marks the session as going, and its text is kept
// for the message of the failure it explains; the others say nothing a
// station could act on.
void OnNotice(void* arg, const PGresult* r) {
  Conn* c = static_cast<Conn*>(arg);
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  if (severity != nullptr && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC")) {
    c->doomed = true;
    if (text != nullptr) c->notice = text;
  }
}

// One attempt at a session, made as PQconnectdb makes it but with verbose
// errors from the start, so that a refusal carries its SQLSTATE. *message
// is why it failed, *server the server it was made to (for messages).
PGconn* Dial(const std::string& conninfo, std::string* message, std::string* server) {
  PGconn* pg = PQconnectStart(conninfo.c_str());
  if (pg == nullptr) {
    *message = "нет памяти";
    return nullptr;
  }
  PQsetErrorVerbosity(pg, PQERRORS_VERBOSE);
  int timeout_ms = -1;  // as libpq: connect_timeout when it is set, else none
  if (PQconninfoOption* options = PQconninfo(pg)) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (std::string_view(o->keyword) == "connect_timeout" && o->val != nullptr && std::atoi(o->val) > 0) {
        timeout_ms = std::max(2, std::atoi(o->val)) * 1000;
      }
    }
    PQconninfoFree(options);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  PostgresPollingStatusType st = PQstatus(pg) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
    pollfd p{PQsocket(pg), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    int wait = -1;
    if (timeout_ms > 0) {
      wait = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                 .count()));
    }
    const int ready = ::poll(&p, 1, wait);
    if (ready == 0) {
      *message = "время ожидания соединения истекло";
      *server = Describe(pg, conninfo);
      PQfinish(pg);
      return nullptr;
    }
    if (ready < 0 && errno != EINTR) {
      *message = std::string("poll: ") + std::strerror(errno);
      *server = Describe(pg, conninfo);
      PQfinish(pg);
      return nullptr;
    }
    st = PQconnectPoll(pg);
  }
  if (st == PGRES_POLLING_FAILED) {
    *message = PQerrorMessage(pg);
    *server = Describe(pg, conninfo);
    PQfinish(pg);
    return nullptr;
  }
  return pg;
}

void Pause(int ms) {
  if (t_in_lock_section) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else {
    WaitMs(ms);
  }
}

}  // namespace

// Opens the session and gives it our settings: a lock of another station is
// met after 10 ms and waited for in our own loop. A refusal for want of a
// slot (or a server restarting) is tried again, with a random pause that
// grows, as long as SetServerWait allows: many workstations
// starting at once then take the slots in turn instead of failing.
bool Connect(Conn& c, const std::string& table) {
  if (c.pg != nullptr) PQfinish(c.pg);
  c.pg = nullptr;
  c.prepared.clear();
  c.doomed = false;
  c.notice.clear();
  {
    std::lock_guard<std::mutex> lock(g_refused_mutex);
    auto it = RefusedLogins().find(LoginOf(c.conninfo));
    if (it != RefusedLogins().end()) {
      c.server = it->second.server;
      return FailFinal(it->second.code, "сервер " + c.server + ", таблица " + table + ": " + it->second.reason), false;
    }
  }
  const std::string conninfo = c.conninfo + " application_name=kest client_encoding=UTF8";
  const std::int64_t deadline = NowMs() + g_connect_retry_ms.load();
  int ceiling = 20;  // ms: the longest pause of the next try, doubled up to 2 s
  for (;;) {
    std::string message, server;
    c.pg = Dial(conninfo, &message, &server);
    if (c.pg != nullptr) break;
    const Refusal r = ReadRefusal(message);
    const std::int64_t now = NowMs();
    if (WorthRetrying(r) && now < deadline) {
      std::uniform_int_distribution<int> pause(ceiling / 4, ceiling);
      Pause(static_cast<int>(std::min<std::int64_t>(pause(Random()), deadline - now)));
      ceiling = std::min(ceiling * 2, 2000);
      continue;
    }
    c.server = server.empty() ? c.conninfo : server;
    const std::string where = "сервер " + c.server + ", таблица " + table + ": ";
    if (AuthenticationFailed(r) || NoDatabase(r)) {
      Refused refused;
      refused.code = NoDatabase(r) ? kDriverError : kAccessDenied;
      refused.server = c.server;
      refused.reason = (NoDatabase(r) ? "нет такой базы данных: " : "вход не принят: ") + r.message;
      std::lock_guard<std::mutex> lock(g_refused_mutex);
      RefusedLogins()[LoginOf(c.conninfo)] = refused;
      return FailFinal(refused.code, where + refused.reason), false;
    }
    return Fail(kDriverError, where + "сервер недоступен: " + r.message), false;
  }
  PQsetNoticeReceiver(c.pg, &OnNotice, &c);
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
  Result s(PQexec(c.pg,
                  "SELECT current_schema(), "
                  "has_function_privilege('pg_catalog.pg_try_advisory_lock(integer, integer)', 'EXECUTE')"));
  if (!s.ok() || s.rows() != 1 || s.null(0, 0)) {
    Fail(kPathNotFound, Where(c, table) + "нет схемы для таблиц (search_path)");
    PQfinish(c.pg);
    c.pg = nullptr;
    return false;
  }
  c.schema = s.text(0, 0);
  c.may_take_keys = s.text(0, 1) == "t";
  ++c.generation;
  return true;
}

bool Dropped(Conn& c) {
  if (Lost(c)) return true;
  // What came is read while the socket has something: the server's last
  // words, then the end of the connection (a second read sees that).
  for (int i = 0; i < 4; ++i) {
    pollfd p{PQsocket(c.pg), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || p.revents == 0) break;
    if (PQconsumeInput(c.pg) == 0) break;
    while (PGnotify* n = PQnotifies(c.pg)) PQfreemem(n);  // parses it: notices go to OnNotice
  }
  return Lost(c) || c.doomed;
}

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

std::string Where(const Conn& c, const std::vector<std::string>& tables) {
  if (tables.size() == 1) return Where(c, tables.front());
  std::string list;
  for (const std::string& t : tables) list += (list.empty() ? "" : ", ") + t;
  return "сервер " + c.server + ", таблицы " + list + ": ";
}

int FailResult(const Conn& c, const Result& r, const std::string& table) { return FailResultAt(c, r, Where(c, table)); }

int FailResultAt(const Conn& c, const Result& r, const std::string& where) {
  const std::string state = r.state();
  if (state == "23505") return Fail(kDuplicateKey);
  if (BusyState(state)) return FailWaitedOut(kAccessDenied, where + "занята другой станцией");
  std::string message = r.r != nullptr ? PQresultErrorMessage(r.r) : "";
  if (message.empty() && c.pg != nullptr) message = PQerrorMessage(c.pg);
  message = OneLine(message);
  if (Lost(c)) {
    // The server's own word on why it ended the session, when it said one.
    if (!c.notice.empty() && message.find(c.notice) == std::string::npos) {
      message = c.notice + (message.empty() ? "" : "; " + message);
    }
    return Fail(kDriverError, where + "соединение потеряно: " + message);
  }
  if (state == "42501") return Fail(kAccessDenied, where + message);
  return Fail(kDriverError, where + message);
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
    // What the server sent since (its word as it ended the session) is read
    // first: the failure of this statement then names it.
    Dropped(c);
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
  Dropped(c);
  return Result(PQexec(c.pg, sql.c_str()));
}

// ---------------------------------------------------------------- open modes

namespace {

enum : int { kReads = 0, kWrites = 1, kDeniesRead = 2, kDeniesWrite = 3 };

std::mutex g_lock_mutex;

struct LockServer {
  std::unique_ptr<Conn> conn;
  std::set<ModeLock*> holds;  // the opens of this process that hold locks on it
};
struct LockConns {
  std::map<std::string, LockServer> servers;            // per server (conninfo)
  std::map<std::string, std::array<int, 4>> counts;     // this process's opens per table
};
// Kept to the very end of the process: opens of process-wide declarations
// still release their locks while the statics go away.
LockConns& Locks() {
  static LockConns* l = new LockConns;
  return *l;
}

LockServer& Server(const std::string& conninfo) {
  LockServer& s = Locks().servers[conninfo];
  if (!s.conn) {
    s.conn = std::make_unique<Conn>();
    s.conn->conninfo = conninfo;
  }
  return s;
}

std::int32_t TableKey(const std::string& schema, const std::string& table) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : schema + "." + table) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<std::int32_t>(h & 0x7FFFFFFF);
}

// The second key of an open's lock: whether the open holds the slots or
// only wants them (while it looks whether it may), which slots, and a
// nonce, so that every open's key is its own.
constexpr std::uint32_t kHeldBit = 1u << 30;
constexpr int kSlotShift = 24;
constexpr std::uint32_t kNonceMask = (1u << kSlotShift) - 1;
std::int32_t SecondKey(bool held, unsigned mask, std::uint32_t nonce) {
  return static_cast<std::int32_t>((held ? kHeldBit : 0u) | (mask << kSlotShift) | (nonce & kNonceMask));
}

unsigned MaskOf(int mode) {
  const int access = mode & 0x0F;
  const int share = mode & 0xF0;
  unsigned m = 0;
  if (access == 0 || access == 2) m |= 1u << kReads;
  if (access == 1 || access == 2) m |= 1u << kWrites;
  if (share == 0x10 || share == 0x30) m |= 1u << kDeniesRead;
  if (share == 0x10 || share == 0x20) m |= 1u << kDeniesWrite;
  return m;
}
// Whether an open of the slots `want` may stand beside holders of `have`.
bool Conflicts(unsigned want, unsigned have) {
  auto bit = [](unsigned m, int slot) { return (m & (1u << slot)) != 0; };
  return (bit(want, kReads) && bit(have, kDeniesRead)) || (bit(want, kWrites) && bit(have, kDeniesWrite)) ||
         (bit(want, kDeniesRead) && bit(have, kReads)) || (bit(want, kDeniesWrite) && bit(have, kWrites));
}
bool Denies(unsigned mask) { return (mask & ((1u << kDeniesRead) | (1u << kDeniesWrite))) != 0; }

std::string MetaOf(const std::string& schema) {
  std::string q = "\"";
  for (char ch : schema) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return q + "\"._kest_tables";
}

// What other sessions hold of a table (held) and want (wanting), counting
// only sessions whose role may write the table, or make it in the schema
// while it is not there: a role that may not write a table (the
// collectors' for the inventory) cannot hold its open modes. With marks,
// also the table's row of _kest_tables: its marks, and the keys of its
// denying holders with whether a session holds each.
struct Others {
  unsigned held = 0, wanting = 0;
  ModeLock::Seen seen;
};
bool OthersOnServer(Conn& c, std::int32_t key, const std::string& schema, const std::string& table, bool marks,
                    Others* out) {
  Params p;
  p.Int(key);
  p.Text(schema);
  p.Text(table);
  const std::string database = "(SELECT oid FROM pg_database WHERE datname = current_database())";
  const std::string others =
      "WITH t AS (SELECT to_regclass(quote_ident($2) || '.' || quote_ident($3)) AS oid), "
      "l AS (SELECT (l.objid::bigint >> 30) & 1 AS held, (l.objid::bigint >> 24) & 15 AS slots "
      "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid, t "
      "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND l.classid = $1::int4::oid "
      "AND l.pid <> pg_backend_pid() AND l.database = " + database + " "
      "AND CASE WHEN t.oid IS NULL THEN has_schema_privilege(a.usesysid, $2, 'CREATE') "
      "ELSE has_table_privilege(a.usesysid, t.oid, 'INSERT, UPDATE, DELETE') END) "
      "SELECT (SELECT coalesce(bit_or(slots) FILTER (WHERE held = 1), 0) FROM l), "
      "(SELECT coalesce(bit_or(slots) FILTER (WHERE held = 0), 0) FROM l)";
  const std::string row =
      ", m.name IS NOT NULL, coalesce(m.deny_read, 0), coalesce(m.deny_write, 0), "
      "coalesce((SELECT string_agg(h::text || (CASE WHEN EXISTS (SELECT 1 FROM pg_locks k "
      "WHERE k.locktype = 'advisory' AND k.granted AND k.objsubid = 2 AND k.classid = $1::int4::oid "
      "AND k.objid::bigint = h AND k.database = " + database + ") THEN '+' ELSE '-' END), ',') "
      "FROM unnest(m.holds) h), '') "
      "FROM (SELECT 1) one LEFT JOIN " + MetaOf(schema) + " m ON m.name = $3";
  Result r = Run(c, marks ? others + row : others, p);
  if (!r.ok() || r.rows() != 1) return FailResult(c, r, table), false;
  out->held = static_cast<unsigned>(r.integer(0, 0));
  out->wanting = static_cast<unsigned>(r.integer(0, 1));
  if (marks) {
    out->seen.listed = r.text(0, 2) == "t";
    out->seen.deny_read = r.integer(0, 3);
    out->seen.deny_write = r.integer(0, 4);
    const std::string holds = r.text(0, 5);
    for (std::size_t at = 0; at < holds.size();) {
      std::size_t end = holds.find(',', at);
      if (end == std::string::npos) end = holds.size();
      const std::string one = holds.substr(at, end - at);
      at = end + 1;
      if (one.size() < 2) continue;
      out->seen.holds.emplace_back(static_cast<std::int32_t>(std::strtoll(one.c_str(), nullptr, 10)),
                                   one.back() == '+');
    }
  }
  return true;
}

// The slots a key of an open holds (SecondKey).
unsigned SlotsOf(std::int32_t key) { return (static_cast<std::uint32_t>(key) >> kSlotShift) & 15u; }

// Takes one key of ours: 1, 0 when another session holds that key, -1
// (reported) when the server failed.
int TryLock(Conn& c, std::int32_t key, std::int32_t second, const std::string& table) {
  Params p;
  p.Int(key);
  p.Int(second);
  Result r = Run(c, "SELECT pg_try_advisory_lock($1::int4, $2::int4)", p);
  if (!r.ok() || r.rows() != 1) return FailResult(c, r, table), -1;
  return r.text(0, 0) == "t" ? 1 : 0;
}
void Unlock(Conn& c, std::int32_t key, std::int32_t second) {
  if (Lost(c)) return;  // a lost session has dropped its locks with it
  Params p;
  p.Int(key);
  p.Int(second);
  Run(c, "SELECT pg_advisory_unlock($1::int4, $2::int4)", p);
}

}  // namespace

// Holds the mutex of the open-mode locks, marking the thread as holding it.
struct LockSection {
  std::lock_guard<std::mutex> guard{g_lock_mutex};
  LockSection() { t_in_lock_section = true; }
  ~LockSection() { t_in_lock_section = false; }
  LockSection(const LockSection&) = delete;
  LockSection& operator=(const LockSection&) = delete;

  // The server's lock session, made again when it was lost; then every open
  // of this process that held locks on the lost one takes them again: an
  // open that another station took meanwhile, or whose table was held
  // against it meanwhile (its marks in _kest_tables), is lost. nullptr, reported,
  // when the server cannot be reached.
  static Conn* Session(LockServer& s, const std::string& table) {
    Conn& c = *s.conn;
    if (Dropped(c) && !Connect(c, table)) return nullptr;
    for (ModeLock* m : s.holds) {
      if (m->generation_ == c.generation || m->lost_) continue;
      std::string why;
      ModeLock::Seen seen;
      const std::int32_t before = m->held_key_;
      int rc = m->Take(c, &why, &seen);
      if (rc == kDriverError) return nullptr;  // the server failed again: later
      if (rc == 0) {
        rc = m->Mark(c, seen, before, &why);
        if (rc != 0) Unlock(c, m->key_, m->held_key_);
        if (rc == kDriverError) return nullptr;
      }
      m->generation_ = c.generation;
      if (rc != 0) {
        auto& counts = Locks().counts[m->id_];
        for (int slot = 0; slot < 4; ++slot) {
          if ((m->mask_ & (1u << slot)) != 0) --counts[static_cast<std::size_t>(slot)];
        }
        m->mask_ = 0;
        m->lost_ = true;
      }
    }
    return &c;
  }
};

std::int64_t NewMark() {
  thread_local std::mt19937_64 r{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> d(1, INT64_MAX);
  return d(r);
}

bool ModeLock::denies() const { return Denies(mask_); }

int ModeLock::Take(Conn& c, std::string* why, Seen* seen) {
  // Wanted first, then what others hold and want looked at, then held: two
  // opens that conflict never both hold, since the later of the two looks
  // after the earlier has made its want known. Two that want at the same
  // moment both step back and try again after a random moment.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  std::uniform_int_distribution<std::uint32_t> nonce(0, kNonceMask);
  for (;;) {
    const std::int32_t want = SecondKey(false, mask_, nonce(Random()));
    if (const int had = TryLock(c, key_, want, table_); had <= 0) {
      if (had < 0) return *why = FileErrorText(), kDriverError;
      continue;  // another session has that key: another nonce
    }
    Others others;
    if (!OthersOnServer(c, key_, schema_, table_, marks_, &others)) {
      *why = FileErrorText();
      Unlock(c, key_, want);
      return kDriverError;
    }
    *seen = others.seen;
    if (Conflicts(mask_, others.held)) {
      Unlock(c, key_, want);
      *why = Where(c, table_) + "открыта другой станцией";
      return kAccessDenied;
    }
    if (!Conflicts(mask_, others.wanting)) {
      std::int32_t mine = 0;
      int had = 0;
      for (int tries = 0; tries < 8 && had == 0; ++tries) {
        mine = SecondKey(true, mask_, nonce(Random()));
        had = TryLock(c, key_, mine, table_);
      }
      Unlock(c, key_, want);
      if (had <= 0) {
        *why = had < 0 ? FileErrorText() : Where(c, table_) + "ключи блокировки заняты";
        return had < 0 ? kDriverError : kAccessDenied;
      }
      held_key_ = mine;
      return 0;
    }
    Unlock(c, key_, want);
    if (std::chrono::steady_clock::now() >= give_up) {
      *why = Where(c, table_) + "открывается другой станцией";
      return kAccessDenied;
    }
    std::uniform_int_distribution<int> pause(1, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(Random())));
  }
}

int ModeLock::Mark(Conn& c, const Seen& seen, std::int32_t key_before, std::string* why) {
  if (!marks_) return 0;
  const bool again = key_before != 0;
  const bool reads = (mask_ & (1u << kReads)) != 0, writes = (mask_ & (1u << kWrites)) != 0;
  if (again) {
    // Held against this open meanwhile: an open that denies what it does
    // came (a new mark), or one it denied struck its key out.
    const bool was_held = std::any_of(seen.holds.begin(), seen.holds.end(),
                                      [key_before](const auto& h) { return h.first == key_before; });
    if (!seen.listed || (reads && seen.deny_read != deny_read_) || (writes && seen.deny_write != deny_write_) ||
        (denies() && !was_held)) {
      *why = Where(c, table_) + "открыта другой станцией, пока соединение с сервером было прервано";
      return kAccessDenied;
    }
  }
  // The keys of holders whose session went and that would have refused
  // this open: they learn it when they come back.
  std::string struck = "{";
  for (const auto& [key, live] : seen.holds) {
    if (!live && key != key_before && Conflicts(mask_, SlotsOf(key))) struck += (struck.size() > 1 ? "," : "") + std::to_string(key);
  }
  struck += "}";
  deny_read_ = seen.deny_read;
  deny_write_ = seen.deny_write;
  if (!denies() && struck == "{}") return 0;
  const bool new_read = !again && (mask_ & (1u << kDeniesRead)) != 0;
  const bool new_write = !again && (mask_ & (1u << kDeniesWrite)) != 0;
  Params p;
  p.Text(new_read ? "t" : "f");
  p.Int(NewMark());
  p.Text(new_write ? "t" : "f");
  p.Int(NewMark());
  p.Text(struck);
  p.Text(denies() && again ? "{" + std::to_string(key_before) + "}" : "{}");
  p.Text(denies() ? "{" + std::to_string(held_key_) + "}" : "{}");
  p.Text(table_);
  const std::string meta = MetaOf(schema_);
  Result r = Run(c,
                 "UPDATE " + meta + " SET deny_read = CASE WHEN $1::bool THEN $2::bigint ELSE deny_read END, " +
                     "deny_write = CASE WHEN $3::bool THEN $4::bigint ELSE deny_write END, " +
                     "holds = ARRAY(SELECT h FROM unnest(holds) h WHERE h <> ALL($5::bigint[]) " +
                     "AND h <> ALL($6::bigint[])) || $7::bigint[] " +
                     "WHERE name = $8 AND ($6::bigint[] = '{}' OR holds @> $6::bigint[]) " +
                     "RETURNING deny_read, deny_write",
                 p, ServerBusyMs());
  if (!r.ok()) {
    // A role that may not change the catalogue and denies nothing goes on:
    // whoever it would strike out learns nothing, but it writes nothing
    // such a holder denied (it may not write the table either).
    if (r.state() == "42501" && !denies()) return Ok(), 0;
    return FailResult(c, r, table_), *why = FileErrorText(), ErrorCode();
  }
  if (r.rows() == 1) {
    deny_read_ = r.integer(0, 0);
    deny_write_ = r.integer(0, 1);
  } else if (again && denies()) {
    *why = Where(c, table_) + "открыта другой станцией, пока соединение с сервером было прервано";
    return kAccessDenied;  // its key was struck out meanwhile
  }
  return 0;
}

int ModeLock::Acquire(const std::string& conninfo, const std::string& schema, const std::string& table,
                      int mode, bool marks, std::string* why) {
  Release();
  LockSection section;
  LockServer& s = Server(conninfo);
  Conn* c = LockSection::Session(s, table);
  if (c == nullptr) {
    *why = FileErrorText();
    return ErrorCode() != 0 ? ErrorCode() : kDriverError;
  }
  conninfo_ = conninfo;
  schema_ = schema;
  table_ = table;
  id_ = conninfo + "\x01" + schema + "." + table;
  key_ = TableKey(schema, table);
  mask_ = MaskOf(mode);
  lost_ = false;
  keyless_ = g_no_open_modes.load();
  marks_ = marks && !keyless_;
  server_ = c->server;
  if (!keyless_ && !c->may_take_keys) {
    *why = Where(*c, table) +
           "роль не может держать режимы открытия таблиц: нет права EXECUTE на pg_try_advisory_lock "
           "(его дают роли станций)";
    return kAccessDenied;
  }
  std::array<int, 4>& counts = Locks().counts[id_];
  // This process's own opens (a second declaration, another thread) count
  // like another station's.
  unsigned ours = 0;
  for (int slot = 0; slot < 4; ++slot) {
    if (counts[static_cast<std::size_t>(slot)] > 0) ours |= 1u << slot;
  }
  if (Conflicts(mask_, ours)) {
    *why = Where(*c, table) + "открыта другой станцией или другим описанием";
    return kAccessDenied;
  }
  if (keyless_) {
    // No keys: an open that denies others is refused while a station holds
    // what it would deny; others' opens never see it.
    Others others;
    if (Denies(mask_) && !OthersOnServer(*c, key_, schema_, table_, false, &others)) {
      *why = FileErrorText();
      return kDriverError;
    }
    if (Conflicts(mask_, others.held)) {
      *why = Where(*c, table) + "открыта другой станцией";
      return kAccessDenied;
    }
  } else {
    Seen seen;
    if (const int rc = Take(*c, why, &seen); rc != 0) return rc;
    if (const int rc = Mark(*c, seen, 0, why); rc != 0) {
      Unlock(*c, key_, held_key_);
      return rc;
    }
  }
  for (int slot = 0; slot < 4; ++slot) {
    if ((mask_ & (1u << slot)) != 0) ++counts[static_cast<std::size_t>(slot)];
  }
  generation_ = c->generation;
  held_ = true;
  if (!keyless_) s.holds.insert(this);
  return 0;
}

void ModeLock::Release() {
  if (!held_) return;
  LockSection section;
  held_ = false;
  LockServer& s = Server(conninfo_);
  s.holds.erase(this);
  std::array<int, 4>& counts = Locks().counts[id_];
  for (int slot = 0; slot < 4; ++slot) {
    if ((mask_ & (1u << slot)) != 0) --counts[static_cast<std::size_t>(slot)];
  }
  // A lock taken on a session since lost went with it.
  if (!keyless_ && !lost_ && mask_ != 0 && generation_ == s.conn->generation && !Lost(*s.conn)) {
    if (marks_ && denies()) {
      // Nobody holds the table against others any more.
      Params p;
      p.Text(table_);
      p.Int(held_key_);
      Run(*s.conn, "UPDATE " + MetaOf(schema_) + " SET holds = array_remove(holds, $2::bigint) WHERE name = $1", p,
          ServerBusyMs());
    }
    Unlock(*s.conn, key_, held_key_);
  }
  mask_ = 0;
}

bool ModeLock::Check() {
  if (!held_ || keyless_) return true;
  {
    LockSection section;
    if (LockSection::Session(Server(conninfo_), table_) == nullptr) return false;
  }
  if (lost_) return FailLost(), false;
  return true;
}

int ModeLock::FailLost() const {
  return Fail(kAccessDenied, "сервер " + server_ + ", таблица " + table_ +
                                 ": открыта другой станцией, пока соединение с сервером было прервано; "
                                 "закройте и откройте её снова");
}

namespace {
// Whether another session may hold any of the table's open-mode locks (or
// the server cannot say); the mutex held.
bool AnyHeldByOthers(const std::string& conninfo, const std::string& schema, const std::string& table) {
  Conn* c = LockSection::Session(Server(conninfo), table);
  if (c == nullptr) return true;
  Others others;
  if (!OthersOnServer(*c, TableKey(schema, table), schema, table, false, &others)) return true;
  return others.held != 0;
}
}  // namespace

bool HeldByAnotherStation(const std::string& conninfo, const std::string& schema, const std::string& table) {
  LockSection section;
  return AnyHeldByOthers(conninfo, schema, table);
}

bool TableInUse(const std::string& conninfo, const std::string& schema, const std::string& table) {
  LockSection section;
  const std::string id = conninfo + "\x01" + schema + "." + table;
  auto counts = Locks().counts.find(id);
  if (counts != Locks().counts.end()) {
    for (int n : counts->second) {
      if (n > 0) return true;
    }
  }
  return AnyHeldByOthers(conninfo, schema, table);
}

int ServerBusyMs() { return ServerWaitMs(BusyMs()); }
std::int64_t ServerWaitMs(std::int64_t asked) {
  const int wait = g_connect_retry_ms.load();
  return wait > 0 ? wait : asked;
}
int FailWaitedOut(int code, std::string text) {
  return g_connect_retry_ms.load() > 0 ? FailFinal(code, std::move(text)) : Fail(code, std::move(text));
}

Conn* ThreadConn(const std::string& conninfo, int kind, const std::string& table) {
  Conn* c = nullptr;
  if (g_one_session.load()) {
    // The process's one session, which holds its open modes too. A process
    // that asks for it works on one thread, so the session is used without
    // the locks' mutex outside the open-mode code.
    LockSection section;
    c = Server(conninfo).conn.get();
  } else {
    thread_local std::map<std::pair<std::string, int>, std::unique_ptr<Conn>> conns;
    auto& mine = conns[{conninfo, kind}];
    if (!mine) {
      mine = std::make_unique<Conn>();
      mine->conninfo = conninfo;
    }
    c = mine.get();
  }
  if (Dropped(*c) && !Connect(*c, table)) return nullptr;
  return c;
}

}  // namespace kest::files::detail::pg

namespace kest::files {

void UseOneServerSession(bool one) { detail::pg::g_one_session = one; }
void SetNoServerOpenModes(bool none) { detail::pg::g_no_open_modes = none; }
void SetServerWait(int milliseconds) { detail::pg::g_connect_retry_ms = std::max(0, milliseconds); }

}  // namespace kest::files

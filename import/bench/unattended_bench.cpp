// The unattended import (what kest-import runs) of 100 collected computers
// of 1,000 programs and 99 devices each, then of the same 100 computers
// collected again unchanged, beside raw SQLite doing the same reads and
// writes in the same run: the hand-over rows read, every name looked up in
// the mapping, the mark looked up, the computer with its parts and
// programs written (or, re-imported, its parts and programs read and
// compared) and the run marked, one transaction over the items, software,
// department and mark files per run, and the counters drawn in a file of
// their own, one committed block per counter. Prints the times and ratios.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "import/bench/bench_data.h"
#include "import/record_computer.h"
#include "import/unattended.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace {

namespace fs = std::filesystem;
using namespace kest;
using namespace kest::import::bench;

// Both sides build their rows from these sizes and the three name functions below, so the ratio
// compares equal work. One collection is 100 run rows, 100 * 1,000 = 100,000 software rows and 100
// * 99 = 9,900 device rows. A change here applies to both sides at once.
constexpr int kComputers = 100, kPrograms = 1000, kDevices = 99;

// The number i makes each name distinct, which the unique name index of the mapping needs.
// ProgramName(8) ends in "1.1", since 8 % 7 is 1.
std::string ProgramName(int i) { return "Program " + std::to_string(i) + " (x64) Версия 1." + std::to_string(i % 7); }
std::string DeviceName(int i) { return "PCI device " + std::to_string(i) + " Controller"; }
// The name depends on the computer and not on the run: c = 0..99 gives WS-1000 to WS-1099 in both
// collections. That is what turns the second collection into a re-import of known computers.
std::string ComputerName(int c) { return "WS-" + std::to_string(1000 + c); }

// Runs first..first+kComputers-1 of computers 0..99 in the hand-over files.
void AddRuns(long first) {
  // Creating the files only if missing lets the second call append its runs to those of the first.
  // All three are open before the transaction over them starts.
  for (const files::Declaration* d : {&collector::W, &collector::WS, &collector::WH}) {
    files::CreateIfMissing(*d);
    files::Open(*d, files::kShared);
  }
  // One transaction holds all 110,000 rows until the Commit after the loops, so filling does not
  // pay for a commit per row.
  files::Logout(60, {&collector::W, &collector::WS, &collector::WH});
  for (int c = 0; c < kComputers; ++c) {
    // AddRuns(1) writes runs 1 to 100 and AddRuns(101) runs 101 to 200. The software and device
    // rows carry this number to tell which run they belong to, so two calls must not overlap.
    const long run = first + c;
    files::Clear(collector::W);
    files::SetInt(collector::W, "W:ID", run);
    files::SetString(collector::W, "W:COMPUTERNAME", ComputerName(c));
    files::SetInt(collector::W, "W:RETURNCODE", 0);
    // The date moves with the run number (run 1 gets 80001). Raw::addRuns uses the same formula,
    // so the marks of both sides carry the same dates.
    files::SetInt(collector::W, "W:DATE", 80000 + run);
    files::Add(collector::W);
    for (int p = 0; p < kPrograms; ++p) {
      files::Clear(collector::WS);
      files::SetInt(collector::WS, "WS:ID", run);
      files::SetString(collector::WS, "WS:NAME", ProgramName(p));
      files::Add(collector::WS);
    }
    for (int d = 0; d < kDevices; ++d) {
      files::Clear(collector::WH);
      files::SetInt(collector::WH, "WH:ID", run);
      files::SetString(collector::WH, "WH:DEVICEDESC", DeviceName(d));
      files::Add(collector::WH);
    }
  }
  files::Commit();
  for (const files::Declaration* d : {&collector::W, &collector::WS, &collector::WH}) files::Close(*d);
}

// Runs ImportAllRuns on a headless driver and returns the wall time in seconds until everything it
// started has ended. The import fills s. A status other than kImportDone is printed, and the time
// is returned all the same.
double TimeImport(const import::UnattendedOptions& o, import::UnattendedSummary& s) {
  runtime::HeadlessDriver drv;
  int status = -1;
  // The clock starts after the driver is built and is read before it is destroyed, so neither
  // counts. A steady clock is not moved by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  drv.Start([&] { status = import::ImportAllRuns(o, nullptr, &s); });
  // The started lambda writes status through a reference to this frame, so the wait has to come
  // before status is read and the function returns.
  drv.WaitAllEnded(std::chrono::seconds(3000));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != import::kImportDone) std::printf("the import ended with %d\n", status);
  return took;
}

// ---- raw SQLite ------------------------------------------------------------

struct Raw {
  sqlite3* db = nullptr;   // items, attached: software, departments, marks
  sqlite3* ids = nullptr;  // counters
  sqlite3* in = nullptr;   // hand-over files and the mapping
  // Prepared statements by their SQL text alone, without the connection. A text must therefore be
  // used on one connection only, or q would hand back the statement of the other database. They
  // are owned here and finalized in close.
  std::map<std::string, sqlite3_stmt*> st;

  // A statement prepared once, its plan checked (kest::bench::PrepareRaw).
  sqlite3_stmt* q(sqlite3* on, const std::string& sql, unsigned plan = kest::bench::kIndexed) {
    // An unseen text gets a null entry, and the reference lets the next line fill it in place, so
    // each text is prepared once.
    sqlite3_stmt*& s = st[sql];
    if (!s) s = kest::bench::PrepareRaw(on, sql, plan);
    // A stepped statement must be reset before new values can be bound, and a reset alone keeps
    // the old values, hence the clearing. Asking for a text again also restarts it: a loop that
    // steps a statement must not call q with the same text inside its body.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
  }
  // Runs all statements of a text separated by semicolons. The result code and error text are not
  // passed on.
  static void exec(sqlite3* on, const char* sql) { sqlite3_exec(on, sql, nullptr, nullptr, nullptr); }

  // Builds the empty databases and fills the mapping, all before any timing starts. The file names
  // are appended to dir as they are, so dir has to end with a separator.
  void open(const std::string& dir) {
    sqlite3_open((dir + "hard.db").c_str(), &db);
    // The three files are attached before their tables are created in them. With them on one
    // connection, a single transaction covers items, software, departments and marks. Later
    // statements can say sft and impr without a prefix, since hard.db has no tables of those
    // names.
    for (const char* a : {"soft", "tree", "impr"})
      exec(db, ("ATTACH '" + dir + a + ".db' AS " + a).c_str());
    // The index on the computer name is unique but leaves out blank names. Every part is stored
    // with a blank computer, so without that condition the second part would already be refused as
    // a duplicate.
    exec(db,
         "CREATE TABLE hrd (rid INTEGER PRIMARY KEY, hid INTEGER, id TEXT, tree TEXT, name TEXT, level INTEGER,"
         " type TEXT, vend INTEGER, rem TEXT, computer TEXT);"
         "CREATE UNIQUE INDEX hrd_id ON hrd(id COLLATE NOCASE); CREATE UNIQUE INDEX hrd_hid ON hrd(hid);"
         "CREATE INDEX hrd_tree ON hrd(tree COLLATE NOCASE); CREATE INDEX hrd_name ON hrd(name COLLATE NOCASE);"
         "CREATE INDEX hrd_type ON hrd(type COLLATE NOCASE); CREATE INDEX hrd_vend ON hrd(vend);"
         "CREATE UNIQUE INDEX hrd_comp ON hrd(computer COLLATE NOCASE) WHERE computer <> '';"
         "CREATE TABLE soft.sft (rid INTEGER PRIMARY KEY, id INTEGER, hard INTEGER, din INTEGER, dout INTEGER,"
         " ssoft INTEGER); CREATE UNIQUE INDEX soft.sft_id ON sft(id); CREATE INDEX soft.sft_hard ON sft(hard);"
         "CREATE INDEX soft.sft_ssoft ON sft(ssoft);"
         "CREATE TABLE tree.tr (rid INTEGER PRIMARY KEY, id TEXT, name TEXT);"
         "CREATE TABLE impr.impr (rid INTEGER PRIMARY KEY, computer TEXT, run INTEGER, date INTEGER, time INTEGER,"
         " hid INTEGER); CREATE UNIQUE INDEX impr.impr_key ON impr(computer COLLATE NOCASE, run, date, time);");
    // The counters have a connection of their own, so the COMMIT in draw ends the counter's
    // transaction while the one on db stays open.
    sqlite3_open((dir + "id.db").c_str(), &ids);
    exec(ids, "CREATE TABLE id (name TEXT PRIMARY KEY COLLATE NOCASE, value INTEGER)");
    sqlite3_open((dir + "in.db").c_str(), &in);
    exec(in,
         "CREATE TABLE w (rid INTEGER PRIMARY KEY, id INTEGER, computer TEXT, date INTEGER);"
         "CREATE TABLE ws (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT); CREATE INDEX ws_id ON ws(id);"
         "CREATE TABLE wh (rid INTEGER PRIMARY KEY, id INTEGER, desc TEXT); CREATE INDEX wh_id ON wh(id);"
         "CREATE TABLE hwiz (rid INTEGER PRIMARY KEY, name TEXT, type TEXT, soft INTEGER);"
         "CREATE UNIQUE INDEX hwiz_name ON hwiz(name COLLATE NOCASE); CREATE INDEX hwiz_soft ON hwiz(soft);");
    exec(in, "BEGIN");
    for (int p = 0; p < kPrograms; ++p) {
      sqlite3_stmt* s = q(in, "INSERT INTO hwiz (name, type, soft) VALUES (?1, '', ?2)");
      // SQLITE_TRANSIENT makes SQLite copy the text at once. The string is a temporary that is
      // gone at the end of this statement, before the step reads the value.
      sqlite3_bind_text(s, 1, ProgramName(p).c_str(), -1, SQLITE_TRANSIENT);
      // Programs map to the numbers 10 to 1009 and have a blank type; the devices below have type
      // '10' and number 0. Main fills HWIZ with the same numbers and the same device type.
      sqlite3_bind_int(s, 2, 10 + p);
      sqlite3_step(s);
    }
    for (int d = 0; d < kDevices; ++d) {
      sqlite3_stmt* s = q(in, "INSERT INTO hwiz (name, type, soft) VALUES (?1, '10', 0)");
      sqlite3_bind_text(s, 1, DeviceName(d).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
    }
    exec(in, "COMMIT");
  }
  // The raw counterpart of AddRuns, with the same run numbers, names and dates, in one
  // transaction. It runs outside the time that importAll measures.
  void addRuns(long first) {
    exec(in, "BEGIN");
    for (int c = 0; c < kComputers; ++c) {
      sqlite3_stmt* s = q(in, "INSERT INTO w (id, computer, date) VALUES (?1, ?2, ?3)");
      sqlite3_bind_int(s, 1, static_cast<int>(first + c));
      sqlite3_bind_text(s, 2, ComputerName(c).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, static_cast<int>(80000 + first + c));
      sqlite3_step(s);
      for (int p = 0; p < kPrograms; ++p) {
        s = q(in, "INSERT INTO ws (id, name) VALUES (?1, ?2)");
        sqlite3_bind_int(s, 1, static_cast<int>(first + c));
        sqlite3_bind_text(s, 2, ProgramName(p).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
      }
      for (int d = 0; d < kDevices; ++d) {
        s = q(in, "INSERT INTO wh (id, desc) VALUES (?1, ?2)");
        sqlite3_bind_int(s, 1, static_cast<int>(first + c));
        sqlite3_bind_text(s, 2, DeviceName(d).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
      }
    }
    exec(in, "COMMIT");
  }
  // Reserves count consecutive numbers and returns the first. A new counter is stored as 9 +
  // count, so numbering starts at 10: draw("Soft", 1000) stores 1009 and returns 1009 - 1000 + 1 =
  // 10, and the next such call stores 2009 and returns 1010.
  long draw(const char* name, long count) {
    // The write lock is taken at the start, so no other connection can change the counter between
    // the update and the read of its new value.
    exec(ids, "BEGIN IMMEDIATE");
    sqlite3_stmt* s = q(ids, "INSERT INTO id VALUES (?1, 9 + ?2) ON CONFLICT(name) DO UPDATE SET value = value + ?2");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, count);
    sqlite3_step(s);
    s = q(ids, "SELECT value FROM id WHERE name = ?1");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    const long last = static_cast<long>(sqlite3_column_int64(s, 0));
    // The select was stepped to its row but not to its end. Resetting it closes the read, so the
    // commit can release the file fully.
    sqlite3_reset(s);
    exec(ids, "COMMIT");
    return last - count + 1;
  }

  // Every run of the hand-over files not marked yet.
  double importAll() {
    // Reads the list of runs first, then handles each run on its own: its rows and their mapping
    // are read before the write lock is taken, and the computer and its mark are written in one
    // transaction. The result is the seconds for all of it.
    const auto start = std::chrono::steady_clock::now();
    struct Run {
      long id, date;
      std::string computer;
    };
    std::vector<Run> runs;
    sqlite3_stmt* s = q(in, "SELECT id, computer, date FROM w ORDER BY rid", kest::bench::kWholeTable);
    // The columns come as id, computer, date while Run holds id, date, computer, hence the indexes
    // 0, 2, 1.
    while (sqlite3_step(s) == SQLITE_ROW)
      runs.push_back({static_cast<long>(sqlite3_column_int64(s, 0)), static_cast<long>(sqlite3_column_int64(s, 2)),
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1))});
    for (const Run& r : runs) {
      // A cheap check before the run's rows are read. In the second call w holds 200 runs, and the
      // first 100 are left here.
      if (marked(r)) continue;
      std::vector<long> programs;
      std::vector<std::string> parts;
      // The rows of the run are walked while the mapping is looked up for each one. This works
      // because the two texts differ, so q gives the inner look-up another statement and leaves
      // the outer one where it stands.
      s = q(in, "SELECT name FROM ws WHERE id = ?1 ORDER BY rid");
      sqlite3_bind_int64(s, 1, r.id);
      while (sqlite3_step(s) == SQLITE_ROW) {
        sqlite3_stmt* m = q(in, "SELECT soft FROM hwiz WHERE name = ?1 COLLATE NOCASE");
        sqlite3_bind_text(m, 1, reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), -1, SQLITE_TRANSIENT);
        // A name without a mapping row is left out of the list, and so is a device below.
        if (sqlite3_step(m) == SQLITE_ROW) programs.push_back(static_cast<long>(sqlite3_column_int64(m, 0)));
      }
      s = q(in, "SELECT desc FROM wh WHERE id = ?1 ORDER BY rid");
      sqlite3_bind_int64(s, 1, r.id);
      while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string desc = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_stmt* m = q(in, "SELECT type FROM hwiz WHERE name = ?1 COLLATE NOCASE");
        sqlite3_bind_text(m, 1, desc.c_str(), -1, SQLITE_TRANSIENT);
        // Finding the row is enough, as addComputer gives every part the type '10'.
        if (sqlite3_step(m) == SQLITE_ROW) parts.push_back(desc);
      }
      exec(db, "BEGIN IMMEDIATE");
      // The mark is looked up again now that the write lock is held. Another connection could have
      // marked the run between the first check and the lock, and the computer would then be
      // handled twice.
      if (marked(r)) {
        exec(db, "ROLLBACK");
        continue;
      }
      // the partial index of the computer names holds the named ones only
      s = q(db, "SELECT hid, id FROM hrd WHERE computer = ?1 COLLATE NOCASE AND computer <> ''");
      sqlite3_bind_text(s, 1, r.computer.c_str(), -1, SQLITE_TRANSIENT);
      long hid = 0;
      // A computer on record keeps its hid and has its parts and programs read; a new one is added
      // and gets its hid there. In the second collection all 100 names are found, so the mark is
      // the only row written for each run.
      if (sqlite3_step(s) == SQLITE_ROW) {
        hid = static_cast<long>(sqlite3_column_int64(s, 0));
        const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        compare(hid, id);
      } else {
        hid = addComputer(r, programs, parts);
      }
      // The mark goes into the same transaction as the computer, so either both are kept or
      // neither. Its time is 0 because marked looks for 0.
      s = q(db, "INSERT INTO impr (computer, run, date, time, hid) VALUES (?1, ?2, ?3, 0, ?4)");
      sqlite3_bind_text(s, 1, r.computer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 2, r.id);
      sqlite3_bind_int64(s, 3, r.date);
      sqlite3_bind_int64(s, 4, hid);
      sqlite3_step(s);
      exec(db, "COMMIT");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Run and date belong to the key, so the mark of run 1 for WS-1000 does not cover run 101 of the
  // same computer. The parameter is auto because Run is local to importAll.
  bool marked(const auto& r) {
    sqlite3_stmt* s = q(db, "SELECT 1 FROM impr WHERE computer = ?1 COLLATE NOCASE AND run = ?2 AND date = ?3 AND time = 0");
    sqlite3_bind_text(s, 1, r.computer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, r.id);
    sqlite3_bind_int64(s, 3, r.date);
    return sqlite3_step(s) == SQLITE_ROW;
  }
  // The parts and programs on record read, as the comparison needs them.
  void compare(long hid, const std::string& id) {
    // the item numbers' index compares them ignoring case
    sqlite3_stmt* s =
        q(db, "SELECT id, type, name, rem FROM hrd WHERE id >= ?1 COLLATE NOCASE ORDER BY id COLLATE NOCASE");
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    // A part's number starts with its computer's number, so the computer and its parts lie
    // together in the index. From 0010 the walk passes 00100010 to 00100108 and stops at 0011, the
    // first number without the prefix; for the last computer it ends with the table.
    while (sqlite3_step(s) == SQLITE_ROW)
      if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))).compare(0, id.size(), id) != 0) break;
    s = q(db, "SELECT rid, ssoft, dout FROM sft WHERE hard = ?1");
    sqlite3_bind_int64(s, 1, hid);
    // The body is empty because walking the rows is the work being timed.
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
  }
  // Draws all numbers from the counters and returns the computer's hid for the mark. On empty
  // files the first computer gets segment 10 and hid 10, its 99 parts hids 11 to 109 and its
  // programs 10 to 1009; the second computer then gets hid 110. The draws are committed apart, so
  // undoing the computer's transaction would not give the numbers back.
  long addComputer(const auto& r, const std::vector<long>& programs, const std::vector<std::string>& parts) {
    const long segment = draw("H", 1);
    const long hid = draw("HRD:HID", 1);
    char id[8];
    // The remainder keeps the segment at four digits, so 10 becomes "0010". The prefix walk in
    // compare relies on this fixed width.
    std::snprintf(id, sizeof id, "%04ld", segment % 10000);
    sqlite3_stmt* s = q(db, "INSERT INTO hrd (hid, id, tree, name, level, type, vend, rem, computer)"
                            " VALUES (?1, ?2, '0010', '', 1, '1', 0, '', ?3)");
    sqlite3_bind_int64(s, 1, hid);
    sqlite3_bind_text(s, 2, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, r.computer.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    // The counter's name holds the computer's number, such as H0010, so the parts of each computer
    // are numbered from 10 on their own. All 99 are drawn in one step, one commit instead of 99.
    const long childSegment = draw((std::string("H") + id).c_str(), static_cast<long>(parts.size()));
    const long childHid = draw("HRD:HID", static_cast<long>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
      char child[16];
      // Parent number and four digits make eight characters: 0010 and 10 give 00100010.
      std::snprintf(child, sizeof child, "%s%04ld", id, (childSegment + static_cast<long>(i)) % 10000);
      // The third value is used twice, as name and as remark. The blank computer keeps the part
      // out of the unique index of computer names.
      s = q(db, "INSERT INTO hrd (hid, id, tree, name, level, type, vend, rem, computer)"
                " VALUES (?1, ?2, '0010', ?3, 2, '10', 0, ?3, '')");
      sqlite3_bind_int64(s, 1, childHid + static_cast<long>(i));
      sqlite3_bind_text(s, 2, child, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 3, parts[i].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
    }
    const long soft = draw("Soft", static_cast<long>(programs.size()));
    // The programs take consecutive numbers from the one draw. Each row links the computer's hid
    // with the catalogue number found in the mapping and takes the run's date as din.
    for (size_t i = 0; i < programs.size(); ++i) {
      s = q(db, "INSERT INTO sft (id, hard, din, dout, ssoft) VALUES (?1, ?2, ?3, 0, ?4)");
      sqlite3_bind_int64(s, 1, soft + static_cast<long>(i));
      sqlite3_bind_int64(s, 2, hid);
      sqlite3_bind_int64(s, 3, r.date);
      sqlite3_bind_int64(s, 4, programs[i]);
      sqlite3_step(s);
    }
    return hid;
  }
  void close() {
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has any. The map keeps the old pointers, so q must not be called afterwards.
    for (auto& [sql, s] : st) sqlite3_finalize(s);
    sqlite3_close(db);
    sqlite3_close(ids);
    sqlite3_close(in);
  }
};

}  // namespace

// Fills the kest files, times the import, adds the second collection and times again, then does
// the same with raw SQLite on a directory of its own. The order matters: the re-import finds its
// computers only because the first import left them there.
int main() {
  const std::string dir = FreshDataDir("unattended-bench");
  // The names are set before AddRuns creates the files, and the import options below are given the
  // same three.
  collector::DataFileName_W = dir + "w.tps";
  collector::DataFileName_WS = dir + "ws.tps";
  collector::DataFileName_WH = dir + "wh.tps";
  core::DataOwner = core::DefaultOwnerPassword;
  {
    runtime::HeadlessDriver drv;
    drv.Start([] {
      // The department that the options name below; the raw side writes the same 0010 into its
      // item rows.
      Fill(core::TR, [] {
        files::Clear(core::TR);
        files::SetString(core::TR, core::TR_ID, "0010");
        files::SetString(core::TR, core::TR_NAME, "Отдел");
        files::SetInt(core::TR, core::TR_TREELEVEL, 1);
        files::Add(core::TR);
      });
      Fill(core::TYP, [] {
        // The two types in use: 1 for the computers and 10 for the devices in the mapping.
        for (const char* id : {"1", "10"}) {
          files::Clear(core::TYP);
          files::SetString(core::TYP, core::TYP_ID, id);
          files::SetString(core::TYP, core::TYP_NAME, id);
          files::Add(core::TYP);
        }
      });
      Fill(core::HWIZ, [] {
        for (int p = 0; p < kPrograms; ++p) {
          files::Clear(core::HWIZ);
          files::SetString(core::HWIZ, core::HWIZ_NAME, ProgramName(p));
          files::SetInt(core::HWIZ, core::HWIZ_SOFTID, 10 + p);
          files::Add(core::HWIZ);
        }
        for (int d = 0; d < kDevices; ++d) {
          files::Clear(core::HWIZ);
          files::SetString(core::HWIZ, core::HWIZ_NAME, DeviceName(d));
          files::SetString(core::HWIZ, core::HWIZ_TYPEID, "10");
          files::Add(core::HWIZ);
        }
      });
      AddRuns(1);
    });
    drv.WaitAllEnded(std::chrono::seconds(600));
  }
  import::UnattendedOptions o;
  o.runFile = collector::DataFileName_W;
  o.softwareFile = collector::DataFileName_WS;
  o.deviceFile = collector::DataFileName_WH;
  o.department = "0010";
  o.type = "1";
  import::UnattendedSummary first, second;
  const double importS = TimeImport(o, first);
  {
    runtime::HeadlessDriver drv;
    // Adds runs 101 to 200 behind the first hundred, outside the timed part. The import then meets
    // all 200 runs in the files.
    drv.Start([] { AddRuns(1 + kComputers); });
    drv.WaitAllEnded(std::chrono::seconds(600));
  }
  const double reimportS = TimeImport(o, second);

  const std::string rawDir = FreshDir("unattended-bench-raw");
  Raw raw;
  raw.open(rawDir);
  raw.addRuns(1);
  const double rawImportS = raw.importAll();
  raw.addRuns(1 + kComputers);
  const double rawReimportS = raw.importAll();
  // Has to be read while the connection is open, so before close.
  const std::string rawDurability = kest::bench::RawDurability(raw.db);
  raw.close();
  std::string durability;
  {
    runtime::HeadlessDriver drv;
    drv.Start([&] {
      // The item file is opened just to ask for its durability, which is printed next to that of
      // raw SQLite, since different settings would make the times hard to compare.
      core::FileOpen_HRD();
      durability = files::Durability(core::HRD);
      core::FileClose_HRD();
    });
    drv.WaitAllEnded(std::chrono::seconds(60));
  }
  kest::bench::PrintDurability(durability, rawDurability);
  fs::remove_all(rawDir);

  // Raw SQLite writes the computers, parts, programs and marks; the
  // program writes besides a journal row for each item and program it adds
  // (2,200 a computer here) and draws the structure windows' refresh.
  std::printf("import of %d computers (%d programs, %d devices each): %.3f s, %ld imported; raw SQLite %.3f s "
              "(without the journal rows); ratio %.1f (target 4)\n",
              kComputers, kPrograms, kDevices, importS, first.imported, rawImportS, importS / rawImportS);
  std::printf("re-import of the same computers unchanged: %.3f s, %ld updated; raw SQLite %.3f s; ratio %.1f "
              "(target 3)\n",
              reimportS, second.updated, rawReimportS, reimportS / rawReimportS);
  DropDataDir(dir);
  return 0;
}

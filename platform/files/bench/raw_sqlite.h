// The raw SQLite side of a benchmark, as a competent user of SQLite writes
// it: every query of it uses the indexes of its tables, which is checked
// here on SQLite's own plan of it, and its durability (synchronous, journal
// mode) is printed beside the program's.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kest::bench {

// What a raw query may do that a plan otherwise fails for.
enum RawPlan : unsigned {
  kIndexed = 0,
  kWholeTable = 1,  // it reads every row of its outermost table (SCAN in table order)
  kSorts = 2,       // it sorts what no index orders (a temporary B-tree)
};

// What is wrong with SQLite's plan of sql on db: a table read whole in
// table order instead of through an index (where the query does not say
// it reads every row of its outermost table), a table joined to another
// read any other way than by a search of an index, or rows sorted in a
// temporary B-tree (where the query does not say it sorts); "" when
// nothing (or the query does not prepare: its own error then tells). Each
// line of the plan that fails is named.
inline std::string PlanFault(sqlite3* db, const std::string& sql, unsigned allowed = kIndexed) {
  sqlite3_stmt* plan = nullptr;
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) != SQLITE_OK) return {};
  std::string fault;
  bool outer = true;  // the first loop of the plan is its outermost table
  while (sqlite3_step(plan) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    const std::string line = text != nullptr ? text : "";
    const bool other = line.find("CONSTANT ROW") != std::string::npos || line.find("(subquery") != std::string::npos ||
                       line.find("VIRTUAL TABLE") != std::string::npos;
    const bool scan = line.rfind("SCAN ", 0) == 0 && !other;
    const bool search = line.rfind("SEARCH ", 0) == 0;
    bool bad = false;
    if (scan) {
      const bool inIndexOrder = line.find(" USING ") != std::string::npos;
      bad = !outer || (!inIndexOrder && (allowed & kWholeTable) == 0);
    }
    if (scan || search) outer = false;
    if (line.find("USE TEMP B-TREE FOR") != std::string::npos && line.find("ORDER BY") != std::string::npos)
      bad = (allowed & kSorts) == 0;
    if (bad) fault += (fault.empty() ? "" : "; ") + line;
  }
  sqlite3_finalize(plan);
  return fault.empty() ? fault : "the raw query " + sql + " has the plan: " + fault;
}

// Prepares a raw query whose plan is what a user of SQLite would accept
// (PlanFault): one that is not ends the benchmark with status 1, saying
// why, for its figures would compare the program with a careless use of
// SQLite. nullptr (with SQLite's message) when it does not prepare.
inline sqlite3_stmt* PrepareRaw(sqlite3* db, const std::string& sql, unsigned allowed = kIndexed) {
  if (const std::string fault = PlanFault(db, sql, allowed); !fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::fflush(stdout);
    std::exit(1);
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "the raw query %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
  return st;
}

// How a connection's commits reach the disk: "synchronous FULL, journal
// delete" (SQLite's names of its settings).
inline std::string RawDurability(sqlite3* db) {
  auto pragma = [db](const char* sql) {
    std::string value;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      value = t != nullptr ? t : "";
    }
    sqlite3_finalize(st);
    return value;
  };
  static const char* const kSynchronous[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  const std::string level = pragma("PRAGMA synchronous");
  const int n = level.empty() ? -1 : std::atoi(level.c_str());
  return std::string("synchronous ") + (n >= 0 && n <= 3 ? kSynchronous[n] : level.c_str()) + ", journal " +
         pragma("PRAGMA journal_mode");
}

// The durability of both sides of a comparison, on one line.
inline void PrintDurability(const std::string& program, const std::string& raw) {
  std::printf("durability: the program %s; raw SQLite %s\n", program.c_str(), raw.c_str());
  std::fflush(stdout);
}

}  // namespace kest::bench

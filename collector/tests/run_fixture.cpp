/*
 * Opens a SQLite file, drops the first index its schema query returns, and reports true only if
 * one was found and dropped.
 */
#include "collector/tests/run_fixture.h"

#include <sqlite3.h>

namespace kest::collector::testing {

bool DropOneIndex(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  std::string index;
  sqlite3_stmt* st = nullptr;
  // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have null sql and cannot be
  // dropped.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1,
                     &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  const bool ok = !index.empty() &&
                  sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").c_str(), nullptr, nullptr,
                               nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

}  // namespace kest::collector::testing

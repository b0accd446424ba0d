// Data files in tests: a record seeded through the file layer on the test's
// own thread, and a file read back with a connection of the test's own, so
// the thread's buffers, walks and use counts are left alone.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_access.h"
#include "platform/files/declaration.h"
#include "platform/files/files.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::core::testing {

using Fields = std::vector<std::pair<std::string, files::Value>>;

// Adds one record with these fields, through the thread's counted open.
inline void AddRecord(const files::Declaration& d, const Fields& fields) {
  runtime::BatonLock lock;
  ASSERT_EQ(FileOpenCounted(d), 0);
  files::Clear(d);
  for (const auto& [name, value] : fields) files::SetValue(files::FindField(d, name), value);
  files::Add(d);
  EXPECT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
  FileCloseCounted(d);
}

// The rows of a query on the file, each row's cells joined by "|"; nothing
// when the file cannot be opened. A query the database refuses is a failure.
inline std::optional<std::vector<std::string>> QueryFile(const files::Declaration& d, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(std::string(text::TrimRight(*d.path)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i > 0) row += "|";
        const unsigned char* t = sqlite3_column_text(st, i);
        row += t != nullptr ? reinterpret_cast<const char*>(t) : "";
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// The stored column of a field ("HRD:VEND:ID" -> "VEND:ID"), quoted.
inline std::string StoredColumn(const char* field) {
  std::string f = field;
  return "\"" + f.substr(f.find(':') + 1) + "\"";
}

}  // namespace kest::core::testing

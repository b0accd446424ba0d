// A data directory for the integrity routines' tests: every data file
// created empty, the boxes of the standard warnings caught through the
// runtime's message hook, and helpers that seed records and read the files
// back with a connection of their own (so the test thread's buffers, walks
// and use counts are left alone).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/registry_paths.h"
#include "core/tests/file_query.h"
#include "core/warnings.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::core::testing {

// One message box as the program asked for it.
struct Box {
  std::string text;
  std::string caption;
  std::string buttons;
};

// Which standard warning a box is, from the way it is composed: every text
// number n reads "<n>" in these tests.
inline long WarningOf(const Box& b) {
  auto starts = [&](const char* s) { return b.text.rfind(s, 0) == 0; };
  if (b.caption == "<426>" && starts("<427>")) return 13;
  if (b.caption == "<432>" && b.text == "<434> <435>") return 38;
  if (b.caption == "<432>" && starts("<407>")) return 15;
  if (b.caption == "<438>" && starts("<407>")) return 17;
  if (b.caption == "<475>" && starts("<407>")) return 35;
  if (b.caption == "<484>" && starts("<481>")) return 102;
  if (b.text.size() >= 5 && b.text.substr(b.text.size() - 5) == "<473>") return 34;
  return 0;
}

class IntegrityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kest-integrity-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const DataPathValue& v : DataPathValues()) {
      saved_.emplace_back(v.variable, *v.variable);
      *v.variable = dir_ + "/" + std::string(v.default_name);
    }
    saved_.emplace_back(&DataOwner, DataOwner);
    DataOwner = "";
    // The journals and the accounts file follow the installation's password:
    // without it too every file here stays plain, for the raw reads below.
    saved_.emplace_back(&DefaultOwnerPassword, DefaultOwnerPassword);
    DefaultOwnerPassword = "";
    for (const files::Declaration* d : AllDeclarations()) {
      if (FirstDeclaration(*d) != d || d == &ID || d == &STR) continue;
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
    }
    SetWarningTexts([](long n) { return "<" + std::to_string(n) + ">"; });
    runtime::SetMessageHandler([this](const runtime::MessageArgs& a) {
      boxes_.push_back({a.text, a.caption, a.buttons});
      if (answer_) return answer_(boxes_.back());
      return a.defaultButton;
    });
  }

  void TearDown() override {
    files::SetFaults(nullptr);
    files::SetClock({}, {});
    files::Rollback();
    runtime::SetMessageHandler(nullptr);
    SetWarningTexts(nullptr);
    for (const files::Declaration* d : AllDeclarations()) {
      while (UseCount(*d) > 0) FileCloseCounted(*d);
      files::Close(*d);
    }
    for (auto& [variable, value] : saved_) *variable = value;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // ---- seeding, through the counted opens as any procedure would ----------

  // Adds one record: fields by name (numbers or texts) into a cleared buffer.
  using Fields = std::vector<std::pair<std::string, files::Value>>;
  static void Add(const files::Declaration& d, const Fields& fields) {
    ASSERT_EQ(FileOpenCounted(d), 0);
    files::Clear(d);
    for (const auto& [name, value] : fields) files::SetValue(files::FindField(d, name), value);
    files::Add(d);
    EXPECT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText() << " "
                                     << files::FileErrorText();
    FileCloseCounted(d);
  }

  // Reads the record whose key equals fields into d's buffer, as a caller
  // does before it calls a routine (with the change watch armed).
  static bool Read(const files::Declaration& d, const char* key, const Fields& fields) {
    files::Clear(d);
    for (const auto& [name, value] : fields) files::SetValue(files::FindField(d, name), value);
    files::Watch(d);
    files::Get(d, key);
    return files::ErrorCode() == 0;
  }

  // ---- reading the files back with a connection of our own -----------------

  // The rows of a query on the file, each row's cells joined by "|".
  static std::vector<std::string> Query(const files::Declaration& d, const std::string& sql) {
    auto rows = QueryFile(d, sql);
    if (!rows) ADD_FAILURE() << "cannot open " << *d.path;
    return rows.value_or(std::vector<std::string>{});
  }

  // The stored column of a field ("HRD:VEND:ID" -> "VEND:ID").
  static std::string Column(const char* field) { return StoredColumn(field); }

  // The values of one field, in record order; strings without trailing blanks.
  static std::vector<std::string> Values(const files::Declaration& d, const char* field) {
    return Query(d, "SELECT rtrim(" + Column(field) + ") FROM data ORDER BY _id");
  }

  // Everything the data files hold, rewrite counts included.
  std::map<std::string, std::vector<std::string>> Everything() {
    std::map<std::string, std::vector<std::string>> all;
    for (const files::Declaration* d : AllDeclarations()) {
      if (FirstDeclaration(*d) != d || d == &ID || d == &STR) continue;
      all[d->label] = Query(*d, "SELECT * FROM data ORDER BY _id");
    }
    return all;
  }

  // The use counts of the calling thread, of every declaration.
  static std::vector<long> UseCounts() {
    std::vector<long> counts;
    for (const files::Declaration* d : AllDeclarations()) counts.push_back(UseCount(*d));
    return counts;
  }

  std::vector<long> Warnings() const {
    std::vector<long> ids;
    for (const Box& b : boxes_) ids.push_back(WarningOf(b));
    return ids;
  }

  std::string dir_;
  std::vector<std::pair<std::string*, std::string>> saved_;
  std::vector<Box> boxes_;
  std::function<long(const Box&)> answer_;  // empty: every box takes its default button
};

// Faults of the file layer, decided by a function of the operation.
class FaultBy final : public files::Faults {
 public:
  using Rule = std::function<int(files::FaultOp, std::string_view path, std::int64_t offset,
                                 std::int64_t amount)>;
  explicit FaultBy(Rule rule) : rule_(std::move(rule)) {}
  int Before(files::FaultOp op, std::string_view path, std::int64_t offset,
             std::int64_t amount) override {
    return rule_(op, path, offset, amount);
  }

 private:
  Rule rule_;
};

}  // namespace kest::core::testing

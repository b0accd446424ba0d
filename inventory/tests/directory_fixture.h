// A station for the directory windows: the real language table, every data
// file in the test's own directory, a logged-in user with or without the
// right to change the reference lists, records seeded and read back on the
// test's own thread, and a headless driver.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/startup.h"
#include "core/tests/accounts_fixture.h"
#include "core/tests/file_query.h"
#include "inventory/directories.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::inventory::testing {

namespace rt = kest::runtime;
using rt::Prop;

// Faults of the file layer, decided by a function of the operation.
class FaultBy final : public files::Faults {
 public:
  using Rule = std::function<int(files::FaultOp, std::string_view path, std::int64_t offset, std::int64_t amount)>;
  explicit FaultBy(Rule rule) : rule_(std::move(rule)) {}
  int Before(files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t amount) override {
    return rule_(op, path, offset, amount);
  }

 private:
  Rule rule_;
};

class DirectoryStation : public core::testing::AccountsStation {
 protected:
  using Fields = core::testing::Fields;

  void SetUp() override {
    AccountsStation::SetUp();
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterDirectoryProcedures(); });
    savedProgramDir_ = core::ProgramDir;
    core::ProgramDir = dir_;
    SetIconPicker(nullptr);
    User({core::right::References});
  }
  void TearDown() override {
    files::SetFaults(nullptr);
    SetIconPicker(nullptr);
    core::ProgramDir = savedProgramDir_;
    CloseFiles();
    AccountsStation::TearDown();
  }
  // Closes the data files the test's own thread opened.
  void CloseFiles() {
    rt::BatonLock lock;
    for (const files::Declaration* d : core::AllDeclarations()) {
      if (d == &core::STR || d == &core::ID) continue;
      while (core::UseCount(*d) > 0) core::FileCloseCounted(*d);
      files::Close(*d);
    }
  }

  // The logged-in user "Петров" with these rights.
  void User(std::vector<int> rights) {
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = std::move(rights)}});
    LogIn("Петров");
  }

  // Adds one record on the test's thread.
  void Add(const files::Declaration& d, const Fields& fields) { core::testing::AddRecord(d, fields); }
  void Type(const std::string& id, const std::string& name, long icon = 0, long kind = 0) {
    Add(core::TYP, {{core::TYP_ID, id}, {core::TYP_NAME, name}, {core::TYP_ICON, std::int64_t{icon}},
                    {core::TYP_TYPES, std::int64_t{kind}}});
  }
  void Kind(long id, const std::string& name) {
    Add(core::TTYP, {{core::TTYP_ID, std::int64_t{id}}, {core::TTYP_NAME, name}});
  }
  void Vendor(long id, const std::string& name) {
    Add(core::VND, {{core::VND_ID, std::int64_t{id}}, {core::VND_NAME, name}});
  }
  void Software(long id, const std::string& name) {
    Add(core::SSFT, {{core::SSFT_ID, std::int64_t{id}}, {core::SSFT_NAME, name}});
  }
  void Item(const std::string& id, const std::string& type, long icon, long vendor = 0) {
    Add(core::HRD, {{core::HRD_ID, id}, {core::HRD_HID, static_cast<std::int64_t>(std::stol(id))},
                    {core::HRD_TYPE_ID, type}, {core::HRD_ICON, std::int64_t{icon}},
                    {core::HRD_VEND_ID, std::int64_t{vendor}}});
  }

  // The rows of a query on the file, read with a connection of our own;
  // each row's cells joined by "|"; none when the file is not there.
  std::vector<std::string> Query(const files::Declaration& d, const std::string& sql) {
    return core::testing::QueryFile(d, sql).value_or(std::vector<std::string>{});
  }
  // The stored column of a field ("HRD:VEND:ID" -> "VEND:ID").
  static std::string Column(const char* field) { return core::testing::StoredColumn(field); }
  // Selected fields of every record, in record order.
  std::vector<std::string> Rows(const files::Declaration& d, std::initializer_list<const char*> fields) {
    std::string cols;
    for (const char* f : fields) cols += (cols.empty() ? "" : ", ") + ("rtrim(" + Column(f) + ")");
    return Query(d, "SELECT " + cols + " FROM data ORDER BY _id");
  }

  // A second station writing into a file with its own connection.
  void Exec(const files::Declaration& d, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(std::string(text::TrimRight(*d.path)).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }

  // The first column of a list's rows.
  std::vector<std::string> Names(rt::WindowId w, const char* use, size_t column = 0) {
    std::vector<std::string> out;
    for (const auto& r : drv().Rows(w, use))
      out.push_back(column < r.fields.size() ? std::string(text::TrimRight(r.fields[column])) : std::string());
    return out;
  }
  // Starts a procedure by name and gives back its window.
  rt::WindowId Open(const char* procedure, const char* label) {
    drv().Start(procedure);
    EXPECT_TRUE(drv().Settle());
    return drv().Find(label);
  }
  // The newest message box: its text and caption, answered.
  struct Box {
    std::string text, caption, icon;
    bool shown = false;
  };
  Box Answer(long button) {
    Box b;
    EXPECT_TRUE(drv().Settle());
    rt::WindowId box = drv().TopMessageBox();
    if (box == 0) return b;
    auto all = drv().messages();
    if (!all.empty()) {
      b.text = all.back().text;
      b.caption = all.back().caption;
      b.icon = all.back().icon;
    }
    b.shown = true;
    EXPECT_TRUE(drv().AnswerMessage(button));
    return b;
  }
  // A merge asks before it changes anything, then says what it changed:
  // the question's and the summary's texts.
  std::pair<std::string, std::string> ConfirmMerge() {
    const Box ask = Answer(rt::button::Yes);
    EXPECT_TRUE(ask.shown);
    const Box done = Answer(rt::button::Ok);
    EXPECT_TRUE(done.shown);
    return {ask.text, done.text};
  }
  // The control that has the focus.
  int Focus(rt::WindowId w) {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    return win != nullptr ? win->Focus() : 0;
  }
  std::string Text(long n) { return std::string(text::TrimRight(Lang(n))); }

  std::string savedProgramDir_;
};

}  // namespace kest::inventory::testing

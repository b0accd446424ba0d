// A station for the inventory windows: the real language table, every data
// file in the test's own directory, an account with the structure right,
// the icon list as the preparation window fills it, and helpers that write
// and read records the way another station would (on the test's own
// thread, with its own connections and buffers).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/prepare.h"
#include "core/startup.h"
#include "core/tests/accounts_fixture.h"
#include "core/tests/write_record.h"
#include "inventory/inventory.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::inventory::testing {

namespace rt = kest::runtime;
namespace files = kest::files;
using namespace kest::core;

struct Department {
  std::string id, name;
  long level = 1;
  std::string cab{};
  double telephone = 0;
  std::string fman{};
  long icon = 0;
};

struct Item {
  long hid;
  std::string id, department, name;
  long level = 1;
  std::string type{};
  long icon = 0;
  std::string computer{};
};

// A row of a list as the user sees it: text, icon entry, tree level.
struct Row {
  std::string text;
  long icon = 0, level = 0;
  friend bool operator==(const Row&, const Row&) = default;
};
inline void PrintTo(const Row& r, std::ostream* os) {
  *os << "{\"" << r.text << "\", icon " << r.icon << ", level " << r.level << "}";
}

class InventoryStation : public core::testing::AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    static const bool registered = [] {
      RegisterInventoryProcedures();
      return true;
    }();
    (void)registered;
    ProgramDir = dir_;
    IconQueue.clear();
    for (long n = 1; n <= kIconCount; ++n) IconQueue.push_back({n, n});
    {
      rt::BatonLock lock;
      for (const files::Declaration* d : {&TR, &HRD, &SFT, &SSFT, &TYP, &AST}) {
        files::Create(*d);
        ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
      }
    }
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Structure}},
              {.id = 2, .family = "Сидоров", .password = "", .rights = {right::Operator}}});
    LogIn("Петров");
  }
  void TearDown() override {
    IconQueue.clear();
    ProgramDir.clear();
    // the hardware clipboard as the program starts
    ClipboardQueue.clear();
    ClipboardCut = 1;
    ClipboardChanges = 0;
    AccountsStation::TearDown();
  }

  // One record written by another station.
  void Write(const files::Declaration& d, const std::function<void()>& fill) { test_files::WriteRecord(d, fill); }
  void AddDepartment(const Department& t) {
    Write(TR, [&] {
      files::SetString(TR, TR_ID, t.id);
      files::SetString(TR, TR_NAME, t.name);
      files::SetInt(TR, TR_TREELEVEL, t.level);
      files::SetString(TR, TR_CAB, t.cab);
      files::SetReal(TR, TR_TELEPHONE, t.telephone);
      files::SetString(TR, TR_FMAN, t.fman);
      files::SetInt(TR, TR_ICON, t.icon);
    });
  }
  void AddType(const std::string& id, const std::string& name, int softRequired, long icon = 0) {
    Write(TYP, [&] {
      files::SetString(TYP, TYP_ID, id);
      files::SetString(TYP, TYP_NAME, name);
      files::SetInt(TYP, TYP_SOFTREQUIRED, softRequired);
      files::SetInt(TYP, TYP_ICON, icon);
    });
  }
  void AddItem(const Item& h) {
    Write(HRD, [&] {
      files::SetInt(HRD, HRD_HID, h.hid);
      files::SetString(HRD, HRD_ID, h.id);
      files::SetString(HRD, HRD_TREE_ID, h.department);
      files::SetString(HRD, HRD_NAME, h.name);
      files::SetInt(HRD, HRD_TREELEVEL, h.level);
      files::SetString(HRD, HRD_TYPE_ID, h.type);
      files::SetInt(HRD, HRD_ICON, h.icon);
      files::SetString(HRD, HRD_COMPUTERNAME, h.computer);
    });
  }
  void AddCatalogue(long id, const std::string& name) {
    Write(SSFT, [&] {
      files::SetInt(SSFT, SSFT_ID, id);
      files::SetString(SSFT, SSFT_NAME, name);
    });
  }
  void AddSoftware(long id, long hard, long catalogue, long revised) {
    Write(SFT, [&] {
      files::SetInt(SFT, SFT_ID, id);
      files::SetInt(SFT, SFT_HARD_ID, hard);
      files::SetInt(SFT, SFT_SSOFT_ID, catalogue);
      files::SetInt(SFT, SFT_DATE_REV, revised);
    });
  }
  // The department with this identifier into the TR buffer (the file open,
  // under the baton); the error code tells whether there is one.
  static void GetDepartment(const std::string& id) {
    files::Clear(TR);
    files::SetString(TR, TR_ID, id);
    files::Get(TR, TR_BY_ID);
  }
  // A department as stored now; found false when there is none.
  struct StoredDepartment {
    bool found = false;
    std::string name, cab, fman;
    long long telephone = 0;
    long icon = 0, level = 0;
  };
  StoredDepartment ReadDepartment(const std::string& id) {
    StoredDepartment s;
    rt::BatonLock lock;
    files::Open(TR, files::kShared);
    GetDepartment(id);
    if (files::ErrorCode() == 0) {
      s.found = true;
      s.name = std::string(text::TrimRight(files::GetString(TR, TR_NAME)));
      s.cab = std::string(text::TrimRight(files::GetString(TR, TR_CAB)));
      s.fman = std::string(text::TrimRight(files::GetString(TR, TR_FMAN)));
      s.telephone = static_cast<long long>(files::GetReal(TR, TR_TELEPHONE));
      s.icon = static_cast<long>(files::GetInt(TR, TR_ICON));
      s.level = static_cast<long>(files::GetInt(TR, TR_TREELEVEL));
    }
    files::Close(TR);
    return s;
  }
  // Another station changes a stored department.
  void ChangeDepartment(const std::string& id, const std::function<void()>& change) {
    rt::BatonLock lock;
    files::Open(TR, files::kShared);
    GetDepartment(id);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    change();
    files::Put(TR);
    EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(TR);
  }
  void DeleteDepartment(const std::string& id) {
    rt::BatonLock lock;
    files::Open(TR, files::kShared);
    GetDepartment(id);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Delete(TR);
    files::Close(TR);
  }
  // What the forms do when their OK is pressed, at another station.
  void RaiseRefresh() {
    rt::BatonLock lock;
    NextCounter("REFRESH");
  }

  // The record of file whose field holds value, read by key as another
  // station would; read takes what it needs of the buffer. False when
  // there is none.
  bool ReadBy(const files::Declaration& d, const char* field, long value, const char* key,
              const std::function<void()>& read) {
    rt::BatonLock lock;
    files::Open(d, files::kShared);
    files::Clear(d);
    files::SetInt(d, field, value);
    files::Get(d, key);
    const bool found = files::ErrorCode() == 0;
    if (found) read();
    files::Close(d);
    return found;
  }
  // The same record changed by another station.
  void ChangeBy(const files::Declaration& d, const char* field, long value, const char* key,
                const std::function<void()>& change) {
    EXPECT_TRUE(ReadBy(d, field, value, key, [&] {
      change();
      files::Put(d);
      EXPECT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
    })) << d.label << " " << value;
  }

  // An item as stored now, by its number.
  struct StoredItem {
    bool found = false;
    std::string id, department, name, type, computer;
    long level = 0, icon = 0;
  };
  StoredItem ReadItem(long hid) {
    StoredItem s;
    s.found = ReadBy(HRD, HRD_HID, hid, HRD_BY_HID, [&] {
      s.id = std::string(text::TrimRight(files::GetString(HRD, HRD_ID)));
      s.department = std::string(text::TrimRight(files::GetString(HRD, HRD_TREE_ID)));
      s.name = std::string(text::TrimRight(files::GetString(HRD, HRD_NAME)));
      s.type = std::string(text::TrimRight(files::GetString(HRD, HRD_TYPE_ID)));
      s.computer = std::string(text::TrimRight(files::GetString(HRD, HRD_COMPUTERNAME)));
      s.level = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
      s.icon = static_cast<long>(files::GetInt(HRD, HRD_ICON));
    });
    return s;
  }
  // The item with this identifier, by its number (0 when there is none).
  long ItemNumber(const std::string& id) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetString(HRD, HRD_ID, id);
    files::Get(HRD, HRD_BY_ID);
    const long hid = files::ErrorCode() == 0 ? static_cast<long>(files::GetInt(HRD, HRD_HID)) : 0;
    files::Close(HRD);
    return hid;
  }
  long Count(const files::Declaration& d) {
    rt::BatonLock lock;
    files::Open(d, files::kShared);
    const long n = static_cast<long>(files::Records(d));
    files::Close(d);
    return n;
  }
  // The installed software of an item, by SFT:ID.
  std::vector<long> SoftwareOf(long hid) {
    std::vector<long> ids;
    rt::BatonLock lock;
    files::Open(SFT, files::kShared);
    files::Clear(SFT);
    files::SetInt(SFT, SFT_HARD_ID, hid);
    files::SetFrom(SFT, SFT_BY_HARD);
    for (;;) {
      files::Next(SFT);
      if (files::ErrorCode() != 0 || files::GetInt(SFT, SFT_HARD_ID) != hid) break;
      ids.push_back(static_cast<long>(files::GetInt(SFT, SFT_ID)));
    }
    files::Close(SFT);
    return ids;
  }
  // A named counter whose last value is value, as if drawn that far.
  void SetCounter(const std::string& name, long value) {
    rt::BatonLock lock;
    ASSERT_EQ(FileOpen_ID(), 0);
    files::Clear(ID);
    files::SetString(ID, ID_NAME, name);
    files::Get(ID, ID_BY_NAME);
    const bool found = files::ErrorCode() == 0;
    if (!found) {
      files::Clear(ID);
      files::SetString(ID, ID_NAME, name);
    }
    files::SetInt(ID, ID_ID, value);
    if (found)
      files::Put(ID);
    else
      files::Add(ID);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  long Counter(const std::string& name) {
    rt::BatonLock lock;
    return ReadCounter(name);
  }

  rt::WindowId OpenTree() {
    drv().Start("Browse:Tree");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("TREE$WINDOW");
  }
  // The popup of the hardware list on a row, answered with choice.
  void HardwarePopup(rt::WindowId w, long row, int choice) {
    drv().QueuePopupChoice(choice);
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", row, rt::key::MouseRight));
  }
  void Finish(rt::WindowId w) {
    ASSERT_TRUE(drv().Close(w));
    EXPECT_TRUE(drv().WaitAllEnded());
  }
  int Focus(rt::WindowId w) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->Focus();
  }
  bool Enabled(rt::WindowId w, const char* use) { return drv().ReadLong(w, use, rt::Prop::Disable) == 0; }
  // A merge asks before it changes anything, then says what it changed.
  void ConfirmMerge() {
    for (const long answer : {rt::button::Yes, rt::button::Ok}) {
      ASSERT_TRUE(drv().Settle());
      ASSERT_NE(drv().TopMessageBox(), 0u);
      ASSERT_TRUE(drv().AnswerMessage(answer));
    }
  }
  std::vector<Row> ListRows(rt::WindowId w, const char* use) {
    std::vector<Row> out;
    for (const rt::ListRow& r : drv().Rows(w, use))
      out.push_back({std::string(text::TrimRight(r.fields.at(0))), std::stol(r.fields.at(1)), std::stol(r.fields.at(2))});
    return out;
  }
  std::string Library(long n) { return dir_ + "icon.dll[" + std::to_string(n) + "]"; }
};

}  // namespace kest::inventory::testing

// An inventory station with two items of one department and their asset
// records, for the tests of the records.
#pragma once

#include <string>

#include "inventory/assets.h"
#include "inventory/tree.h"
#include "inventory/tests/inventory_fixture.h"
#include "platform/datetime/datetime.h"

namespace kest::inventory::testing {

// Rows of the hardware list of the one department, in identifier order.
constexpr long kPc = 2, kMonitor = 3;

class AssetTest : public InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    Seed();
  }
  // The department, its computer with a monitor, and their records, in
  // new files.
  void Seed() {
    {
      rt::BatonLock lock;
      for (const files::Declaration* d : {&TR, &HRD, &SFT, &TYP, &AST}) {
        files::Create(*d);
        ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
      }
    }
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    AddType("PC", "Компьютер", 1, 5);
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .computer = "BUH-1"});
    AddItem({.hid = 2, .id = "00100010", .department = "0010", .name = "Samsung", .level = 2, .type = "PC"});
    SetCounter("HRD:HID", 2);
    SetCounter("H", 10);
    AddAsset(1, "INV-1", 5);
    AddAsset(2, "INV-2", 0, 2);
  }
  void AddAsset(long hid, const char* number, long vendor, long person = 0) {
    Write(AST, [&] {
      files::SetInt(AST, AST_HID, hid);
      files::SetString(AST, AST_INVNO, number);
      files::SetInt(AST, AST_VEND_ID, vendor);
      files::SetInt(AST, AST_USR_ID, person);
      files::SetInt(AST, AST_WARRANTY, datetime::Today() + 10);
      files::SetString(AST, AST_DOCUMENT, "СФ-17");
    });
  }
  struct Stored {
    bool found = false;
    std::string number, document;
    long warranty = 0;
  };
  Stored ReadAsset(long hid) {
    Stored s;
    s.found = ReadBy(AST, AST_HID, hid, AST_BY_HID, [&] {
      s.number = std::string(text::TrimRight(files::GetString(AST, AST_INVNO)));
      s.document = std::string(text::TrimRight(files::GetString(AST, AST_DOCUMENT)));
      s.warranty = static_cast<long>(files::GetInt(AST, AST_WARRANTY));
    });
    return s;
  }
  std::string LastText() { return drv().messages().empty() ? std::string() : drv().messages().back().text; }
  // The item form of the structure window's hardware row, opened by its
  // button (change: ?BUTTON6, insert: ?BUTTON5); 0 when none opened.
  rt::WindowId OpenItemForm(rt::WindowId tree, long row, const char* button = "?BUTTON6") {
    if (!drv().ChooseRow(tree, "?LIST2", row) || !drv().Press(tree, button)) return 0;
    return drv().Find("HRD$FORM");
  }
};

}  // namespace kest::inventory::testing

// The asset records of the equipment items (AST): one per item, found by
// the item's HRD:HID, holding what the books need of it (inventory number,
// purchase, supplier, document, warranty end, the person responsible).
//
// An item has no record until its asset data are first written; until then
// they read as blank. The record goes with its item: the delete of an item
// takes it (a cascade rule), a cut and paste keeps the item's HID and so its
// record, and a copy gets a copy of it without the inventory number.
//
// Station settings in kest.INI, section [Assets]:
//   InventoryPattern  the shape of a proposed inventory number: each run of
//                     '#' takes the digits of the counter "AST:INVNO"
//                     ("INV-#####" gives INV-00010, INV-00011 ...);
//                     default "#####".
//   WarrantyDays      how many days ahead the warranty warning looks;
//                     default 30.
//   ShowInventoryNumber  1: the structure window's equipment list shows
//                     each item's inventory number after its name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/form.h"
#include "core/integrity.h"

namespace kest::inventory {

inline constexpr char kAssetSection[] = "Assets";
inline constexpr char kInventoryPatternKey[] = "InventoryPattern";
inline constexpr char kWarrantyDaysKey[] = "WarrantyDays";
inline constexpr char kShowInventoryKey[] = "ShowInventoryNumber";
inline constexpr char kDefaultInventoryPattern[] = "#####";
inline constexpr long kDefaultWarrantyDays = 30;
inline constexpr char kInventoryCounter[] = "AST:INVNO";
// The program parameter that names the currency of the prices.
inline constexpr long kCurrencyParameter = 52;
inline constexpr char kDefaultCurrency[] = "руб.";

// The pattern with each run of '#' replaced by n, right-aligned with
// leading zeros to the run's width (wider numbers are written whole).
std::string FormatInventoryNumber(std::string_view pattern, long n);
std::string InventoryPattern();
long WarrantyDays();
bool ShowInventoryNumbers();
// The item's inventory number, blank when it has none. AST must be open;
// its buffer is not kept.
std::string InventoryNumberOf(long hid);

// The next free inventory number of the station's pattern: counter values
// are drawn until one gives a number no record holds. AST must be open.
std::string ProposeInventoryNumber();

// Reads the item's record into AST, watched, so that a later write is
// refused when another station changed it meanwhile. True when the item
// has one; else AST is blank with AST:HID set.
bool ReadAsset(long hid);
// Another item's record holds the inventory number in AST's buffer (blank
// numbers are never taken).
bool InventoryNumberTaken();

// Writes AST's buffer as the item's record: Put when it was stored, else
// Add. 0 written, 1 failed (told), 2 changed or made by another station
// meanwhile (told, and AST holds the stored record again).
long WriteAsset(bool stored);

// Copies the record of item from to item to, without its inventory number;
// inside the caller's transaction over AST. True when written or when from
// has none. AST's buffer is not kept.
bool CopyAsset(long from, long to);

// The currency of the prices (parameter 52), made with its default on
// first use.
std::string AssetCurrency();

// Opens AST (and closes it again) through its counted open routine, for
// code that writes it beside its own files.
class AssetFileUse {
 public:
  AssetFileUse();
  ~AssetFileUse();
  AssetFileUse(const AssetFileUse&) = delete;
  AssetFileUse& operator=(const AssetFileUse&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// ---- finding items by their records ------------------------------------

// What the equipment search asks of the records; an item is found when it
// meets any one of the criteria given.
struct AssetCriteria {
  std::string number{};  // the inventory number begins with it
  long supplier = 0;     // the supplier (VND:ID), 0 none
  long person = 0;       // the responsible person (USR_:ID), 0 none
  long warranty = 0;     // a date, with the sign: 1 the warranty ends
  long warrantySign = 0; // before it, 2 after it
  bool Any() const;
};
// The items (HRD:HID, ascending, each once) found through the keys of AST,
// never by reading every record. AST must be open.
std::vector<long> ItemsByAssets(const AssetCriteria& criteria);

// ---- the item form's tab --------------------------------------------------

// The controls of the tab "Учёт" under sheet, with the number of its tab.
void AddAssetTab(runtime::WindowDesc& d, const char* sheet);
// What the item form does with the record: its files, the read when the
// window opens, the names of the supplier and the person, the choice
// buttons, the checks before a write and the write itself.
int OpenAssetFiles();
void CloseAssetFiles();
void LoadAssetOfItem();
void ReadAssetNames();
bool AssetEvent(core::Form& form, const runtime::Event& e);
bool AssetChanged();
bool AssetCheck(core::Form& form);
// The item form's writes: the item and its record in one transaction, so
// that both stand or neither does. The update answers as
// IntegrityUpdate_Hard; the insert 0, the error of the item's write, or -1
// (refused and told).
long UpdateItemAndAsset(int fromForm, core::KeySnapshot& snapshot);
int InsertItemAndAsset();
// Each run of the item form keeps its own record state (a form may call
// another through a selector).
void PushAssetEdit();
void PopAssetEdit();

}  // namespace kest::inventory

// Asset records of the equipment items and the item form's tab "Учёт".
#include "inventory/assets.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/browse.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/parameters.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "inventory/directory_common.h"
#include "inventory/item_forms_internal.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using namespace kest::core;
using rt::ControlType;

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// Tries before a proposal gives up: numbers typed by hand may fill a run
// of counter values, but never a thousand in a row.
constexpr int kProposalTries = 1000;

// What the running item form keeps of its asset record, per thread and per
// nesting of the form.
struct AssetEdit {
  // Decides how WriteAsset saves: true means the item already has a record, so Put; false means
  // Add.
  bool stored = false;
  // The AST buffer as last read or saved. AssetChanged compares the whole record with it, so it
  // must be taken anew after a read or a save; a stale image would make the next save write again.
  RecordImage saved;
};
struct AssetEdits {
  std::vector<AssetEdit> stack;
};
// The top entry belongs to the form now running; with nothing pushed, a first one is made. The
// reference points into the vector, and a later PushAssetEdit may move the entries, so don't hold
// it across a call that can open another item form.
AssetEdit& Edit() {
  auto& edits = rt::ThreadContext::current().local<AssetEdits>().stack;
  if (edits.empty()) edits.emplace_back();
  return edits.back();
}

}  // namespace

// Each run of '#' is filled by itself, so "##-##" with 7 gives 07-07.
std::string FormatInventoryNumber(std::string_view pattern, long n) {
  const std::string digits = std::to_string(n);
  std::string out;
  bool any = false;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      out += pattern[i++];
      continue;
    }
    std::size_t run = 0;
    while (i + run < pattern.size() && pattern[i + run] == '#') ++run;
    // The widths are compared first because both are unsigned: for 123456 in a run of five, run -
    // digits.size() would wrap to a huge count of zeros.
    if (digits.size() < run) out.append(run - digits.size(), '0');
    out += digits;
    i += run;
    any = true;
  }
  // A pattern without a place for the number still gives distinct numbers.
  if (!any) out += digits;
  return out;
}

std::string InventoryPattern() {
  const std::string p = Trimmed(GETINI(kAssetSection, kInventoryPatternKey, "", SettingsFile));
  return p.empty() ? std::string(kDefaultInventoryPattern) : p;
}

// The limits themselves pass: 0 stays 0 and 3660 stays 3660, while -1 and 3661 both give the
// default of 30.
long WarrantyDays() {
  const long days = GetIniNumber(kAssetSection, kWarrantyDaysKey, kDefaultWarrantyDays, SettingsFile);
  // A negative or absurd period would warn of nothing or of everything.
  return days < 0 || days > 3660 ? kDefaultWarrantyDays : days;
}

// Off unless the setting is exactly 1.
bool ShowInventoryNumbers() { return GetIniNumber(kAssetSection, kShowInventoryKey, 0, SettingsFile) == 1; }

std::string InventoryNumberOf(long hid) {
  files::Clear(AST);
  files::SetInt(AST, AST_HID, hid);
  files::Get(AST, AST_BY_HID);
  return files::ErrorCode() == 0 ? Trimmed(files::GetString(AST, AST_INVNO)) : std::string();
}

// Number and item are copied out before the buffer is cleared for the lookup, and KeepRecord puts
// the caller's record back, so this may run in the middle of an edit. Finding the item's own
// record is no clash: when item 7 holds A-1, saving item 7 passes, but item 8 with A-1 is refused.
bool InventoryNumberTaken() {
  const std::string number = Trimmed(files::GetString(AST, AST_INVNO));
  if (text::Trim(number).empty()) return false;
  const long hid = static_cast<long>(files::GetInt(AST, AST_HID));
  files::KeepRecord keep(AST);
  files::Clear(AST);
  files::SetString(AST, AST_INVNO, number);
  files::Get(AST, AST_BY_INVNO);
  return files::ErrorCode() == 0 && files::GetInt(AST, AST_HID) != hid;
}

std::string ProposeInventoryNumber() {
  const std::string pattern = InventoryPattern();
  files::KeepRecord keep(AST);
  std::string number;
  // The loop ends at the first lookup that finds no record. After 1000 held numbers the last one
  // is returned as it is. Nothing is reserved for the caller, so AssetCheck and the insert test
  // the number again.
  for (int i = 0; i < kProposalTries; ++i) {
    number = FormatInventoryNumber(pattern, NextCounter(kInventoryCounter));
    files::Clear(AST);
    files::SetString(AST, AST_INVNO, number);
    files::Get(AST, AST_BY_INVNO);
    if (files::ErrorCode() != 0) break;
  }
  return number;
}

bool ReadAsset(long hid) {
  files::Clear(AST);
  files::SetInt(AST, AST_HID, hid);
  // The watch applies to the Get that follows, so it has to be set first. A later Put can then
  // answer kChanged, which WriteAsset turns into result 2.
  files::Watch(AST);
  files::Get(AST, AST_BY_HID);
  if (files::ErrorCode() == 0) return true;
  files::Clear(AST);
  // The blank record carries the item's HID, so that a first Add files it under this item.
  files::SetInt(AST, AST_HID, hid);
  return false;
}

long WriteAsset(bool stored) {
  if (stored) {
    files::Put(AST);
  } else {
    files::Add(AST);
  }
  // Copied at once, because InventoryNumberTaken below does a Get of its own, which sets ErrorCode
  // anew.
  const int err = files::ErrorCode();
  if (err == 0) return 0;
  // A duplicate on Add may come from the item's key or from the number's. When no other item holds
  // the number, this item itself has got a record meanwhile, which counts as a change by another
  // station. A number held by another item goes on to result 1.
  if (err == files::kChanged || (!stored && err == files::kDuplicateKey && !InventoryNumberTaken())) {
    // Another station changed the record, or made the item's first one,
    // since it was read: show it as stored now.
    SaveFileError();
    ShowWarning(38);
    ReadAsset(static_cast<long>(files::GetInt(AST, AST_HID)));
    return 2;
  }
  SaveFileError();
  ShowWarning(15, AST.message_name);
  return 1;
}

bool CopyAsset(long from, long to) {
  files::Clear(AST);
  files::SetInt(AST, AST_HID, from);
  files::Get(AST, AST_BY_HID);
  // Nothing to copy is a success, so that the caller's transaction goes on; other read errors
  // answer false.
  if (files::ErrorCode() == files::kNotFound) return true;
  if (files::ErrorCode() != 0) return false;
  files::SetInt(AST, AST_HID, to);
  // Two items can't share a number, while blank ones never count as taken.
  files::SetString(AST, AST_INVNO, "");
  files::Add(AST);
  return files::ErrorCode() == 0;
}

std::string AssetCurrency() {
  if (FileOpen_STP() != 0) return kDefaultCurrency;
  // Set beforehand, so that a failed read answers the default too. Only kNotFound creates the
  // parameter: after another error a stored value may well exist.
  std::string value = kDefaultCurrency;
  files::KeepRecord keep(STP);
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kCurrencyParameter);
  files::Get(STP, STP_BY_ID);
  if (files::ErrorCode() == 0) {
    value = Trimmed(files::GetString(STP, STP_PAR));
  } else if (files::ErrorCode() == files::kNotFound) {
    files::Clear(STP);
    files::SetInt(STP, STP_ID, kCurrencyParameter);
    files::SetString(STP, STP_NAME, WindowText(9222));
    files::SetInt(STP, STP_TPAR, parameter_kind::String);
    files::SetString(STP, STP_PAR, kDefaultCurrency);
    files::Add(STP);  // another station may have made it first: its value counts next time
  }
  FileClose_STP();
  return value;
}

// Keeps to the conditions of ItemsByAssets: a number of blanks asks for nothing, nor does a date
// whose sign is neither 1 nor 2. A change to one must be made in the other.
bool AssetCriteria::Any() const {
  return !text::Trim(number).empty() || supplier != 0 || person != 0 ||
         (warranty != 0 && (warrantySign == 1 || warrantySign == 2));
}

namespace {

// The items of every record whose reference in key is id.
void ItemsOf(const char* key, const char* reference, std::int64_t id, std::vector<long>& out) {
  files::Clear(AST);
  files::SetInt(AST, reference, id);
  files::SetFrom(AST, key);
  for (;;) {
    files::Next(AST);
    // Records with the same reference stand together in the key, so the first other id ends the
    // run. Callers leave out id 0, which means none.
    if (files::ErrorCode() != 0 || files::GetInt(AST, reference) != id) break;
    out.push_back(static_cast<long>(files::GetInt(AST, AST_HID)));
  }
}

}  // namespace

std::vector<long> ItemsByAssets(const AssetCriteria& c) {
  std::vector<long> out;
  const std::string number = Trimmed(text::Trim(c.number));
  if (!number.empty()) {
    files::Clear(AST);
    files::SetString(AST, AST_INVNO, number);
    files::SetFrom(AST, AST_BY_INVNO);
    for (;;) {
      files::Next(AST);
      if (files::ErrorCode() != 0) break;
      const std::string held = Trimmed(files::GetString(AST, AST_INVNO));
      // Numbers with the same beginning stand together in the key, so the first that differs ends
      // the walk: "INV-001" takes INV-0010 to INV-0019 and stops at INV-0020.
      if (held.size() < number.size() || !text::KeyEqual(held.substr(0, number.size()), number)) break;
      out.push_back(static_cast<long>(files::GetInt(AST, AST_HID)));
    }
  }
  if (c.supplier != 0) ItemsOf(AST_BY_VEND, AST_VEND_ID, c.supplier, out);
  if (c.person != 0) ItemsOf(AST_BY_USR, AST_USR_ID, c.person, out);
  if (c.warranty != 0 && (c.warrantySign == 1 || c.warrantySign == 2)) {
    files::Clear(AST);
    // The key leaves out the records without a warranty date.
    files::SetInt(AST, AST_WARRANTY, c.warrantySign == 1 ? 1 : c.warranty + 1);
    files::SetFrom(AST, AST_BY_WARRANTY);
    for (;;) {
      files::Next(AST);
      if (files::ErrorCode() != 0) break;
      if (c.warrantySign == 1 && files::GetInt(AST, AST_WARRANTY) >= c.warranty) break;
      out.push_back(static_cast<long>(files::GetInt(AST, AST_HID)));
    }
  }
  // An item that meets two criteria was pushed twice. unique drops only neighbours, so the sort
  // must come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

AssetFileUse::AssetFileUse() : ok_(FileOpen_AST() == 0) {}
AssetFileUse::~AssetFileUse() {
  // The open routine is counted, so a close without its own open would take away another user's
  // count.
  if (ok_) FileClose_AST();
}

// ---- the item form's tab --------------------------------------------------

void AddAssetTab(rt::WindowDesc& d, const char* sheet) {
  auto& c = d.controls;
  const char* tab = "?TAB:ASSET";
  c.push_back(detail::OnTab(rt::Control(tab, ControlType::Tab, {4, 4, 282, 138}, "Учёт(9201)", 9201), sheet));
  auto prompt = [&](const char* use, long y, const char* textValue, int number) {
    c.push_back(detail::OnTab(rt::Control(use, ControlType::Prompt, {10, y, 104, 10}, textValue, number), tab));
  };
  prompt("?AST:INVNO:PROMPT", 24, "Инвентарный номер:(9202)", 9202);
  // The entries are bound straight to AST's buffer: what the user enters is what AssetChanged
  // compares and WriteAsset saves, with no copying between.
  c.push_back(detail::OnTab(FormEntry("?AST:INVNO", {116, 22, 146, 12}, "@s30", 9209, BindField(AST, AST_INVNO)), tab));
  rt::ControlDesc next = rt::Button("?AST:NEXT", {264, 21, 16, 14}, "", 0, "find.gif");
  next.tipNumber = 9210;
  c.push_back(detail::OnTab(next, tab));
  prompt("?AST:PURCHASED:PROMPT", 40, "Дата покупки:(9203)", 9203);
  c.push_back(
      detail::OnTab(FormEntry("?AST:PURCHASED", {116, 38, 60, 12}, "@d6.", 9211, BindField(AST, AST_PURCHASED)), tab));
  prompt("?AST:PRICE:PROMPT", 56, "Цена:(9204)", 9204);
  c.push_back(detail::OnTab(FormEntry("?AST:PRICE", {116, 54, 80, 12}, "@n-18.2", 9212, BindField(AST, AST_PRICE)), tab));
  // Blank here; AssetEvent fills it when the window opens.
  c.push_back(detail::OnTab(rt::Control("?AST:CURRENCY", ControlType::String, {200, 56, 80, 10}, ""), tab));
  // A directory's entry, chosen by its button and named beside it.
  auto pick = [&](const char* button, long y, int tip, rt::ControlDesc name) {
    rt::ControlDesc b = rt::Button(button, {116, y, 16, 14}, "", 0, "find.gif");
    b.tipNumber = tip;
    c.push_back(detail::OnTab(b, tab));
    // The name is bound to the directory's buffer, not to AST, so typing in it could not change
    // the record's reference.
    name.readOnly = true;
    c.push_back(detail::OnTab(name, tab));
  };
  prompt("?AST:VEND:PROMPT", 72, "Поставщик:(9205)", 9205);
  pick("?AST:VEND:PICK", 70, 9213, FormEntry("?AVND:NAME", {134, 71, 146, 12}, "@s40", 9213, BindField(AVND, AVND_NAME)));
  prompt("?AST:DOCUMENT:PROMPT", 88, "Счёт, документ:(9206)", 9206);
  c.push_back(
      detail::OnTab(FormEntry("?AST:DOCUMENT", {116, 86, 164, 12}, "@s40", 9214, BindField(AST, AST_DOCUMENT)), tab));
  prompt("?AST:WARRANTY:PROMPT", 104, "Гарантия до:(9207)", 9207);
  c.push_back(
      detail::OnTab(FormEntry("?AST:WARRANTY", {116, 102, 60, 12}, "@d6.", 9215, BindField(AST, AST_WARRANTY)), tab));
  prompt("?AST:USR:PROMPT", 120, "Ответственное лицо:(9208)", 9208);
  pick("?AST:USR:PICK", 118, 9216,
       FormEntry("?USR_:FAMILY", {134, 119, 146, 12}, "@s20", 9216, BindField(USR_, USR_FAMILY)));
}

namespace {

// Opening and closing share this table, so that they stay paired. STP is not in it: AssetCurrency
// opens and closes that file itself.
constexpr detail::FileUse kAssetFiles[] = {{&FileOpen_AST, &FileClose_AST},
                                           {&FileOpen_AVND, &FileClose_AVND},
                                           {&FileOpen_USR_, &FileClose_USR_}};

// VND is lent to the selector: loaded with the record's supplier as the starting point, then given
// back whether or not a choice was made. The tab shows the supplier through AVND, which
// ReadAssetNames fills again.
void ChooseSupplier(Form& form) {
  ReadEntry(VND, VND_BY_ID, VND_ID, files::GetInt(AST, AST_VEND_ID));
  if (CallSelectorKeepingItem("Browse:Vend") == response::Completed)
    files::SetInt(AST, AST_VEND_ID, files::GetInt(VND, VND_ID));
  // The item's own vendor is in VND: read it back.
  ReadEntry(VND, VND_BY_ID, VND_ID, files::GetInt(HRD, HRD_VEND_ID));
  ReadAssetNames();
  form.window()->Display();
}

void ChoosePerson(Form& form) {
  ReadEntry(USR_, USR_BY_ID, USR_ID, files::GetInt(AST, AST_USR_ID));
  if (CallSelectorKeepingItem("Browse:SPC") == response::Completed)
    files::SetInt(AST, AST_USR_ID, files::GetInt(USR_, USR_ID));
  // USR_ serves both the selector and the tab's name field, so it is read again even after a
  // cancelled choice; otherwise the tab could show a person the record doesn't name.
  ReadAssetNames();
  form.window()->Display();
}

void ProposeNumber(Form& form) {
  rt::Window& w = *form.window();
  // Brings a number still being typed into AST. Without it the blank test would miss that text and
  // a proposal would replace it. A number already there is kept, and no counter value is drawn.
  w.Update(w.Control("?AST:INVNO"));
  if (text::Trim(files::GetString(AST, AST_INVNO)).empty()) files::SetString(AST, AST_INVNO, ProposeInventoryNumber());
  w.Display();
  w.Select(w.Control("?AST:INVNO"));
}

}  // namespace

int OpenAssetFiles() { return detail::OpenFiles(kAssetFiles); }
void CloseAssetFiles() { detail::CloseFiles(kAssetFiles); }

// HRD must hold the item already. The image is taken before the user can edit; for an item without
// a record it is the blank one, so AssetChanged stays false and no record is made until something
// is entered.
void LoadAssetOfItem() {
  AssetEdit& e = Edit();
  e.stored = ReadAsset(static_cast<long>(files::GetInt(HRD, HRD_HID)));
  e.saved = TakeRecord(AST);
  ReadAssetNames();
}

void ReadAssetNames() {
  // A record without a supplier or a person shows none, not the first entry.
  const auto vendor = files::GetInt(AST, AST_VEND_ID);
  const auto person = files::GetInt(AST, AST_USR_ID);
  files::Clear(AVND);
  if (vendor != 0) ReadEntry(AVND, AVND_BY_ID, AVND_ID, vendor);
  files::Clear(USR_);
  if (person != 0) ReadEntry(USR_, USR_BY_ID, USR_ID, person);
}

// True only when one of the three buttons was handled. The window's opening answers false although
// it sets the currency, so that the caller goes on with the event.
bool AssetEvent(Form& form, const rt::Event& e) {
  if (e.code == rt::EventCode::OpenWindow) {
    rt::Window& w = *form.window();
    w.Set(w.Control("?AST:CURRENCY"), rt::Prop::Text, AssetCurrency());
    return false;
  }
  if (e.code != rt::EventCode::Accepted || e.control == 0) return false;
  const struct {
    const char* use;
    void (*run)(Form&);
  } buttons[] = {{"?AST:VEND:PICK", &ChooseSupplier}, {"?AST:USR:PICK", &ChoosePerson}, {"?AST:NEXT", &ProposeNumber}};
  for (const auto& b : buttons)
    if (e.control == form.control(b.use)) {
      b.run(form);
      return true;
    }
  return false;
}

bool AssetChanged() { return TakeRecord(AST) != Edit().saved; }

bool AssetCheck(Form& form) {
  // The trimmed number goes back into the buffer, so that " A-1" is checked, stored and later
  // found as "A-1".
  files::SetString(AST, AST_INVNO, text::Trim(files::GetString(AST, AST_INVNO)));
  if (!InventoryNumberTaken()) return true;
  ShowWarning(24, WindowText(9217));
  rt::Window& w = *form.window();
  w.Display();
  w.Select(w.Control("?AST:INVNO"));
  return false;
}

namespace {

// The record's part of the item's transaction: written when it changed.
// 0 goes on; else the transaction is rolled back and the user told.
long WriteAssetOfItem(long& result) {
  // The outcome also leaves through result, because the update returns a code of its own and the
  // caller must still tell 1 from 2.
  result = AssetChanged() ? WriteAsset(Edit().stored) : 0;
  return result;
}

// After the item's save: the record as written, or as another station
// left it (result 2, shown again); a failed write leaves the record and
// its watch as they were before the save.
void AfterAssetSave(long result, std::unique_ptr<files::KeepRecord>& before) {
  AssetEdit& e = Edit();
  if (result == 1) return;
  // Gives up the copy; otherwise its destructor would put the record from before the save over the
  // one just written or read again.
  before->Release();
  if (result == 2) {
    e.stored = ReadAsset(static_cast<long>(files::GetInt(HRD, HRD_HID)));
  } else if (AssetChanged()) {
    // AssetChanged still needs the old image here, so saved is renewed only afterwards. An
    // unchanged record was not written, and stored keeps its value.
    e.stored = true;
  }
  e.saved = TakeRecord(AST);
  ReadAssetNames();
}

}  // namespace

long UpdateItemAndAsset(int fromForm, KeySnapshot& snapshot) {
  files::SetInt(AST, AST_HID, files::GetInt(HRD, HRD_HID));
  auto before = std::make_unique<files::KeepRecord>(AST);
  // 1 means the record is left alone, which holds if the lambda is never called. If the record was
  // written but the update then failed, asset is 0 and r is not: AfterAssetSave is skipped and
  // before restores the buffer.
  long asset = 1;
  const long r = IntegrityUpdate_Hard(fromForm, snapshot, [&] { return WriteAssetOfItem(asset); });
  // The item refused before the record was tried: nothing of it changed.
  if (r == 0 || asset == 2) AfterAssetSave(r == 0 ? 0 : asset, before);
  return r;
}

int InsertItemAndAsset() {
  // The item's number is new: the record follows it.
  files::SetInt(AST, AST_HID, files::GetInt(HRD, HRD_HID));
  auto before = std::make_unique<files::KeepRecord>(AST);
  files::Logout(kIntegrityTimeout, {&HRD, &AST});
  if (const int err = files::ErrorCode()) return err;
  files::Add(HRD);
  if (const int err = files::ErrorCode()) {
    files::Rollback();
    return err;
  }
  long asset = 0;
  // An item whose asset data were not touched is added without a record.
  if (AssetChanged()) {
    // The write lock of AST is held: a number free now stays free.
    if (InventoryNumberTaken()) {
      files::Rollback();
      ShowWarning(24, WindowText(9217));
      return -1;
    }
    WriteAssetOfItem(asset);
    if (asset != 0) {
      AfterAssetSave(asset, before);
      return -1;
    }
  }
  files::Commit();
  if (const int err = files::ErrorCode()) {
    SaveFileError();
    ShowWarning(102, "Hard", "Insert");
    return -1;
  }
  // Comes after the commit, because until then before must be able to restore the buffer, so that
  // a failed insert can be tried again with the user's entries.
  AfterAssetSave(0, before);
  return 0;
}

void PushAssetEdit() { rt::ThreadContext::current().local<AssetEdits>().stack.emplace_back(); }
// Uncovers the state of the form run below; on an empty stack it does nothing.
void PopAssetEdit() {
  auto& s = rt::ThreadContext::current().local<AssetEdits>().stack;
  if (!s.empty()) s.pop_back();
}

}  // namespace kest::inventory

// The warranty warning after the login and the list of warranties ending.
#include "inventory/warranty.h"

#include <memory>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/assets.h"
#include "inventory/directory_common.h"
#include "inventory/rights.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using namespace kest::core;
using rt::ControlType;
using rt::EventCode;

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// Both procedures hand this set to OpenFiles before the first read and to CloseFiles after the
// last: Walk needs AST and HRD, and WarrantiesEnding reads TR as well.
constexpr detail::FileUse kWarrantyFiles[] = {{&FileOpen_AST, &FileClose_AST},
                                              {&FileOpen_HRD, &FileClose_HRD},
                                              {&FileOpen_TR, &FileClose_TR}};

// Walks the warranty key from day from to day to; each record's item, when
// still in service, is handed to take (HRD holds it then).
template <typename Take>
void Walk(long from, long to, Take take) {
  files::Clear(AST);
  // A start below 1 is raised to 1, so records whose warranty day is 0, the value for no date, are
  // passed over.
  files::SetInt(AST, AST_WARRANTY, from < 1 ? 1 : from);
  files::SetFrom(AST, AST_BY_WARRANTY);
  for (;;) {
    files::Next(AST);
    // Records come in warranty order, so the first one past to ends the walk; a nonzero error code
    // ends it when there is nothing more to read.
    if (files::ErrorCode() != 0 || files::GetInt(AST, AST_WARRANTY) > to) break;
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, files::GetInt(AST, AST_HID));
    files::Get(HRD, HRD_BY_HID);
    // An AST record with no matching HRD record, or with a nonzero HRD_ARC, is skipped and the
    // walk goes on.
    if (files::ErrorCode() != 0 || files::GetInt(HRD, HRD_ARC) != 0) continue;
    take();
  }
}

// Changes the first occurrence only; a text without the mark comes back unchanged.
std::string Replace(std::string s, std::string_view mark, std::string_view by) {
  const std::size_t at = s.find(mark);
  if (at != std::string::npos) s.replace(at, mark.size(), by);
  return s;
}

rt::WindowDesc WarrantyWindow() {
  rt::WindowDesc d;
  d.label = "WARRANTY$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Окончание гарантии(9220)";
  d.titleNumber = 9220;
  d.icon = "Explorer.ico";
  d.at = {0, 0, 330, 180};
  d.resizable = true;
  rt::ControlDesc list = rt::Control("?LIST1", ControlType::List, {4, 4, 322, 152});
  list.vscroll = true;
  // The four columns must keep the order of the ListRow in Browse_Warranty. The last has a date
  // picture because the row passes the day number as plain digits.
  SetListFormat(list, {{"60L(2)|M~"},
                                  {"", 9218},
                                  {"~@s30@110L(2)|M~"},
                                  {"", 9223},
                                  {"~@s60@90L(2)|M~"},
                                  {"", 9224},
                                  {"~@s40@50L(2)~"},
                                  {"", 9219},
                                  {"~@d6.@"}});
  d.controls.push_back(list);
  d.controls.push_back(rt::Button("?CLOSE", {278, 160, 48, 16}, "&Закрыть(20)", 20));
  return d;
}

}  // namespace

std::vector<WarrantyItem> WarrantiesEnding(long from, long to) {
  std::vector<WarrantyItem> out;
  // The fields are copied while Walk holds AST and HRD on the current record; its next step
  // overwrites both.
  Walk(from, to, [&] {
    WarrantyItem item;
    item.hid = static_cast<long>(files::GetInt(HRD, HRD_HID));
    item.number = Trimmed(files::GetString(AST, AST_INVNO));
    item.name = Trimmed(files::GetString(HRD, HRD_NAME));
    item.warranty = static_cast<long>(files::GetInt(AST, AST_WARRANTY));
    files::Clear(TR);
    files::SetString(TR, TR_ID, files::GetString(HRD, HRD_TREE_ID));
    files::Get(TR, TR_BY_ID);
    // Without a matching TR record the item is still listed, with an empty department. The failed
    // lookup does not end the walk, which tests the error code only after its own reads.
    item.department = files::ErrorCode() == 0 ? Trimmed(files::GetString(TR, TR_NAME)) : std::string();
    out.push_back(std::move(item));
  });
  return out;
}

// Goes through the same Walk as the list, so the number told and the rows shown follow the same
// rules.
long CountWarrantiesEnding(long from, long to) {
  long n = 0;
  Walk(from, to, [&] { ++n; });
  return n;
}

void Check_Warranty() {
  // The administrator holds every right, the reference lists' too.
  if (!HasRight(right::References)) return;
  const long today = datetime::Today();
  // With no stored day the default 0 differs from a real day number, so the first check goes
  // ahead.
  if (GetIniNumber(kAssetSection, kWarrantyCheckedKey, 0, SettingsFile) == today) return;
  // Returning here leaves the stored day as it was, so the next login tries again.
  if (detail::OpenFiles(kWarrantyFiles) != 0) return;
  const long days = WarrantyDays();
  // Both ends count: with today 73000 and 30 days the range is 73000 to 73030, 31 days in all.
  const long count = CountWarrantiesEnding(today, today + days);
  // Closed before the question, so the files are not held while the user decides; Browse_Warranty
  // opens them itself.
  detail::CloseFiles(kWarrantyFiles);
  // Told once a day, also when the user does not look at the list.
  WriteIni(kAssetSection, kWarrantyCheckedKey, today, SettingsFile);
  if (count == 0) return;
  // The days go in first; being digits, they cannot bring in a second "%2".
  const std::string message = Replace(Replace(WindowText(9221), "%1", std::to_string(days)), "%2", std::to_string(count));
  // The thread is started by name, which must match the one given in RegisterWarrantyProcedures.
  if (rt::ShowMessage(message, WindowText(9220), rt::icon::Exclamation, rt::button::Yes | rt::button::No,
                      rt::button::Yes) == rt::button::Yes)
    rt::StartThread("Browse:Warranty");
}

void Browse_Warranty() {
  ProcedureFrame frame;
  if (detail::OpenFiles(kWarrantyFiles) != 0) return;
  const long today = datetime::Today();
  // Read once, before the window opens; the list shows this copy and does not follow later changes
  // to the files.
  const std::vector<WarrantyItem> items = WarrantiesEnding(today, today + WarrantyDays());
  rt::Window w(WarrantyWindow());
  w.Open();
  RestoreWindowPlace(SettingsFile, "Browse:Warranty");
  // Both callbacks refer to items, which is declared before the window and so outlives it.
  w.SetListSource(w.Control("?LIST1"), {[&] { return items.size(); },
                                        [&](std::size_t i) {
                                          const WarrantyItem& it = items[i];
                                          return rt::ListRow{{it.number, it.name, it.department,
                                                              std::to_string(it.warranty)}};
                                        }});
  w.Display();
  while (w.Accept()) {
    const rt::Event& e = w.event();
    // The button only posts the close event; the loop ends when Accept returns false, and the
    // clean-up below then runs.
    if (e.code == EventCode::Accepted && e.control == w.Control("?CLOSE")) w.Post(EventCode::CloseWindow);
    if (e.code == EventCode::GainFocus || e.code == EventCode::Sized) w.Display();
  }
  detail::CloseFiles(kWarrantyFiles);
  // Saved while the window is still open, under the same name RestoreWindowPlace uses.
  SaveWindowPlace(SettingsFile, "Browse:Warranty");
  w.Close();
}

void RegisterWarrantyProcedures() {
  rt::RegisterProcedure("Check:Warranty", &Check_Warranty);
  rt::RegisterProcedure("Browse:Warranty", &Browse_Warranty);
}

}  // namespace kest::inventory

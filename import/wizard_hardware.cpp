// The hardware-list wizard: every device description of WH gets a mapping
// row in HWIZ, made without questions (vendor, kind and type created from
// what the collector found) or decided device by device.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/registry_paths.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "import/mapping_writes.h"
#include "import/wizard_common.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

namespace rt = kest::runtime;
using collector::WH;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// Steps of the wizard: the tabs of ?SHEET.
enum Step { kFileStep = 1, kBusyStep, kDecisionStep, kLinkStep, kFinalStep };

enum Choice { kImport = 0, kLink = 1, kSkip = 2, kDoNotImport = 3 };

struct NamedRow {
  std::string name;
  std::string id;  // TYP:ID, or VND:ID as text
};

struct HardwareState {
  long inLine = 0;
  long tableIncluded = 0;
  long stopQuestion = 0;  // 0 without questions, 1 asks per device
  long whatMake = kImport;
  std::string name;    // device description
  std::string vendor;  // manufacturer
  std::string kind;    // device class
  std::string fileName;
  long result = 0;
  bool openedDevices = false;
  bool typesLoaded = false;
  std::vector<NamedRow> types, vendors;
};

rt::ControlDesc& On(rt::ControlDesc& c, const char* tab) {
  c.parent = tab;
  return c;
}

rt::WindowDesc HardwareWindow(HardwareState& s) {
  rt::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Импорт списка оборудования(1027)";
  d.titleNumber = 1027;
  d.icon = "W0017.ico";
  d.at = {0, 0, 300, 200};
  d.systemMenu = true;
  rt::AddControl(d, "?SHEET", ControlType::Sheet, {4, 4, 292, 192});
  const char* tabs[] = {"?TAB1", "?TABBUSY", "?TABDECIDE", "?TABLINK", "?TABFINAL"};
  for (const char* t : tabs) On(rt::AddControl(d, t, ControlType::Tab, {4, 4, 292, 192}, "Импорт списка оборудования(1027)", 1027), "?SHEET");

  // file
  On(rt::AddControl(d, "?PICTURE1", ControlType::Image, {10, 24, 70, 160}), "?TAB1").icon = "wiz.GIF";
  On(rt::AddControl(d, "?WHARD:FILE:PROMPT", ControlType::Prompt, {90, 26, 120, 10}, "Имя файла имп(2126)орта:", 2126), "?TAB1");
  {
    auto& e = On(rt::AddControl(d, "?WHARD:FILE", ControlType::Entry, {90, 38, 180, 11}), "?TAB1");
    e.picture = "@s255";
    e.variable = rt::Bind(s.fileName);
  }
  On(rt::AddControl(d, "?LOOKUP", ControlType::Button, {272, 37, 16, 13}, "..."), "?TAB1");
  On(rt::AddControl(d, "?TABLE:INCLUDED", ControlType::Check, {90, 54, 180, 10}, "Мультитабличный(2124) файл", 2124), "?TAB1")
      .variable = rt::Bind(s.tableIncluded);
  {
    auto& o = On(rt::AddControl(d, "?STOPQUESTION", ControlType::Option, {90, 70, 190, 40}, "Импорт(2127) данных", 2127), "?TAB1");
    o.variable = rt::Bind(s.stopQuestion);
    auto& a = On(rt::AddControl(d, "?STOPQUESTION:RADIO1", ControlType::Radio, {98, 82, 170, 10}, "Без вопросов(2128)", 2128), "?STOPQUESTION");
    a.value = "0";
    auto& b = On(rt::AddControl(d, "?STOPQUESTION:RADIO2", ControlType::Radio, {98, 94, 170, 10}, "Подтверждать обновление(2129)", 2129), "?STOPQUESTION");
    b.value = "1";
  }
  On(rt::AddControl(d, "?NEXT1", ControlType::Button, {220, 172, 68, 14}, "Дальше >>>(2105)", 2105), "?TAB1").defaultButton = true;

  // busy
  On(rt::AddControl(d, "?BUSY", ControlType::String, {90, 60, 190, 10}, "Ждите, идет(2108) обработка...", 2108), "?TABBUSY");
  On(rt::AddControl(d, "?PROGRESS", ControlType::Progress, {90, 76, 190, 10}), "?TABBUSY");

  // decision
  On(rt::AddControl(d, "?PICTURE3", ControlType::Image, {10, 24, 70, 160}), "?TABDECIDE").icon = "Wfsch256.gif";
  On(rt::AddControl(d, "?NAME:PROMPT", ControlType::Prompt, {90, 24, 190, 10}, "Мастер готов импортировать оборудование(2130):", 2130), "?TABDECIDE");
  {
    auto& e = On(rt::AddControl(d, "?NAME", ControlType::Entry, {90, 36, 198, 11}), "?TABDECIDE");
    e.picture = "@s255";
    e.variable = rt::Bind(s.name);
  }
  On(rt::AddControl(d, "?VENDOR:PROMPT", ControlType::Prompt, {90, 50, 190, 10}, "Производитель:(2131)", 2131), "?TABDECIDE");
  {
    auto& e = On(rt::AddControl(d, "?VENDOR", ControlType::Entry, {90, 62, 198, 11}), "?TABDECIDE");
    e.picture = "@s200";
    e.variable = rt::Bind(s.vendor);
  }
  On(rt::AddControl(d, "?VID:PROMPT", ControlType::Prompt, {90, 76, 190, 10}, "Тип об(2132)орудования:", 2132), "?TABDECIDE");
  {
    auto& e = On(rt::AddControl(d, "?VID", ControlType::Entry, {90, 88, 198, 11}), "?TABDECIDE");
    e.picture = "@s200";
    e.variable = rt::Bind(s.kind);
  }
  {
    auto& o = On(rt::AddControl(d, "?WHAT:MAKE", ControlType::Option, {90, 104, 198, 62}), "?TABDECIDE");
    o.variable = rt::Bind(s.whatMake);
    const std::pair<const char*, int> choices[] = {{"Импортировать оборудова(2133)ние", 2133},
                                                   {"Связать с суще(2134)ствующим", 2134},
                                                   {"Пропуст(2135)ить", 2135},
                                                   {"Н(2136)е импортировать", 2136}};
    for (int i = 0; i < 4; ++i) {
      auto& r = On(rt::AddControl(d, "?WHAT:MAKE:RADIO" + std::to_string(i + 1), ControlType::Radio,
                                  {98, 110 + 12L * i, 180, 10}, choices[i].first, choices[i].second),
                   "?WHAT:MAKE");
      r.value = std::to_string(i);
    }
  }
  On(rt::AddControl(d, "?NEXT2", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABDECIDE").defaultButton = true;

  // link
  On(rt::AddControl(d, "?LINK:PROMPT", ControlType::Prompt, {10, 24, 120, 10}, "Оборудова(2137)ние:", 2137), "?TABLINK");
  On(rt::AddControl(d, "?TYPE:PROMPT", ControlType::Prompt, {10, 36, 130, 10}, "Укажите оборуд(2138)ование :", 2138), "?TABLINK");
  {
    auto& e = On(rt::AddControl(d, "?NAME:2", ControlType::Entry, {10, 48, 136, 11}), "?TABLINK");
    e.picture = "@s255";
    e.variable = rt::Bind(s.name);
  }
  {
    auto& l = On(rt::AddControl(d, "?TEMPNAME", ControlType::List, {10, 62, 136, 104}), "?TABLINK");
    l.vscroll = true;
    l.alerts = {rt::key::MouseLeftDouble, rt::key::Enter};
  }
  On(rt::AddControl(d, "?VEND:PROMPT", ControlType::Prompt, {152, 36, 136, 10}, "У(2139)кажите производителя:", 2139), "?TABLINK");
  {
    auto& e = On(rt::AddControl(d, "?VENDOR:2", ControlType::Entry, {152, 48, 136, 11}), "?TABLINK");
    e.picture = "@s200";
    e.variable = rt::Bind(s.vendor);
  }
  {
    auto& l = On(rt::AddControl(d, "?TYPEVEND", ControlType::List, {152, 62, 136, 90}), "?TABLINK");
    l.vscroll = true;
    l.alerts = {rt::key::MouseLeftDouble, rt::key::Enter};
  }
  {
    auto& e = On(rt::AddControl(d, "?VID:2", ControlType::Entry, {152, 155, 136, 11}), "?TABLINK");
    e.picture = "@s200";
    e.variable = rt::Bind(s.kind);
    e.readOnly = true;
  }
  On(rt::AddControl(d, "?SELECT", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABLINK");

  // final
  On(rt::AddControl(d, "?PICTURE5", ControlType::Image, {10, 24, 70, 160}), "?TABFINAL").icon = "wiz.GIF";
  On(rt::AddControl(d, "?DONE:TEXT", ControlType::String, {90, 60, 190, 10}, "(2107)Мастер успешно завершил свою работу.", 2107), "?TABFINAL");
  On(rt::AddControl(d, "?FINISH", ControlType::Button, {220, 172, 68, 14}, "Готов(2106)о", 2106), "?TABFINAL").defaultButton = true;
  return d;
}

class HardwareWizard {
 public:
  explicit HardwareWizard(long inLine) { s_.inLine = inLine; }
  long Run();

 private:
  int c(std::string_view use) const { return w_->Control(use); }
  void openRoutine();
  bool loadTypes();
  bool loadVendors();
  void showLists();
  void onFileNext();
  void startRun();
  void walk();
  void finish();
  void decide();
  void link();
  bool writeAlone(const MappingRow& row);
  void fail(std::string text);
  void close() { w_->Post(EventCode::CloseWindow); closing_ = true; }
  void exitRoutine();

  HardwareState s_;
  core::ProcedureFrame frame_;
  std::unique_ptr<rt::Window> w_;
  bool closing_ = false;
  rt::Rect opened_;  // where the window opened; it stays there
  long progress_ = 0;
};

long HardwareWizard::Run() {
  openRoutine();
  while (w_->Accept()) {
    const rt::Event& e = w_->event();
    if (closing_ && e.code != EventCode::CloseWindow) continue;
    switch (e.code) {
      case EventCode::OpenWindow:
        if (!loadTypes() || !loadVendors()) close();
        break;
      case EventCode::Moved:
        RefuseMove(*w_, opened_);
        break;
      case EventCode::Rejected:
        rt::Beep();
        w_->Select(e.control);
        break;
      case EventCode::NewSelection:
        if (e.control == c("?SHEET")) w_->Set(e.control, Prop::Selected, w_->GetLong(e.control, Prop::Selected));
        break;
      case EventCode::AlertKey:
        // accepting a row names the type or the vendor in its field
        if (e.control == c("?TEMPNAME")) {
          const long row = w_->GetLong(e.control, Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(s_.types.size())) s_.name = s_.types[static_cast<size_t>(row - 1)].name;
          w_->Display();
        } else if (e.control == c("?TYPEVEND")) {
          const long row = w_->GetLong(e.control, Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(s_.vendors.size())) s_.vendor = s_.vendors[static_cast<size_t>(row - 1)].name;
          w_->Display();
        }
        break;
      case EventCode::Accepted:
        // twin entries show one field: take only what was accepted, show it on both
        w_->Update(e.control);
        w_->Display();
        if (e.control == c("?LOOKUP")) {
          rt::FileDialogArgs a;
          a.kind = rt::FileDialogKind::OpenExisting;
          a.title = core::WindowText(2141);
          a.patterns = core::WindowText(700);
          a.initial = s_.fileName;
          if (auto path = rt::FileDialog(a)) s_.fileName = *path;
          w_->Display();
        } else if (e.control == c("?NEXT1")) {
          onFileNext();
        } else if (e.control == c("?NEXT2")) {
          decide();
        } else if (e.control == c("?SELECT")) {
          link();
        } else if (e.control == c("?FINISH")) {
          s_.result = 1;
          close();
        }
        break;
      default:
        break;
    }
  }
  exitRoutine();
  return s_.result;
}

void HardwareWizard::openRoutine() {
  core::FileOpen_HWIZ();
  core::FileOpen_TTYP();
  core::FileOpen_TYP();
  core::FileOpen_VND();
  s_.fileName = collector::DataFileName_WH;
  if (CutTableSuffix(s_.fileName)) s_.tableIncluded = 1;
  w_ = std::make_unique<rt::Window>(HardwareWindow(s_));
  w_->Open();
  opened_ = w_->GetPosition();
  if (s_.inLine)
    for (const char* use : {"?WHARD:FILE:PROMPT", "?WHARD:FILE", "?LOOKUP", "?TABLE:INCLUDED"}) w_->Set(c(use), Prop::Hide, 1L);
  w_->SetListSource(c("?TEMPNAME"), rt::ListSource{[this] { return s_.types.size(); },
                                                   [this](size_t i) { return rt::ListRow{{s_.types[i].name}}; }});
  w_->SetListSource(c("?TYPEVEND"), rt::ListSource{[this] { return s_.vendors.size(); },
                                                   [this](size_t i) { return rt::ListRow{{s_.vendors[i].name}}; }});
  const std::string column = "160L(2)|M~" + core::WindowText(2140) + "~@s80@";
  w_->Set(c("?TEMPNAME"), Prop::Format, column);
  w_->Set(c("?TYPEVEND"), Prop::Format, column);
  ShowStep(*w_, "?SHEET", kFileStep);
  w_->Display();
}

// The lists are read by key through the files the window opened: a view
// that denies writes would be refused while another station has them open.
bool HardwareWizard::loadTypes() {
  const long was = w_->GetLong(c("?TEMPNAME"), Prop::Selected);
  const std::string keep = was >= 1 && was <= static_cast<long>(s_.types.size())
                               ? s_.types[static_cast<size_t>(was - 1)].name
                               : std::string(text::TrimRight(s_.name));
  s_.types.clear();
  files::Set(core::TYP, core::TYP_BY_NAME);
  for (;;) {
    files::Next(core::TYP);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      core::SaveFileError();
      core::ShowWarning(35, "Type");
      return false;
    }
    s_.types.push_back({std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_NAME))),
                        std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_ID)))});
  }
  long row = s_.types.empty() ? 0 : 1;
  for (size_t i = 0; i < s_.types.size(); ++i)
    if (text::KeyEqual(s_.types[i].name, keep)) {
      row = static_cast<long>(i + 1);
      break;
    }
  w_->Display(c("?TEMPNAME"));
  w_->Set(c("?TEMPNAME"), Prop::Selected, row);
  s_.typesLoaded = true;
  return true;
}

bool HardwareWizard::loadVendors() {
  const long was = w_->GetLong(c("?TYPEVEND"), Prop::Selected);
  const std::string keep = was >= 1 && was <= static_cast<long>(s_.vendors.size())
                               ? s_.vendors[static_cast<size_t>(was - 1)].name
                               : std::string();
  s_.vendors.clear();
  files::Set(core::VND, core::VND_BY_NAME);
  for (;;) {
    files::Next(core::VND);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      core::SaveFileError();
      core::ShowWarning(35, "Vend");
      return false;
    }
    s_.vendors.push_back({std::string(text::TrimRight(files::GetString(core::VND, core::VND_NAME))),
                          std::to_string(files::GetInt(core::VND, core::VND_ID))});
  }
  long row = s_.vendors.empty() ? 0 : 1;
  for (size_t i = 0; i < s_.vendors.size() && !keep.empty(); ++i)
    if (text::KeyEqual(s_.vendors[i].name, keep)) {
      row = static_cast<long>(i + 1);
      break;
    }
  w_->Display(c("?TYPEVEND"));
  w_->Set(c("?TYPEVEND"), Prop::Selected, row);
  return true;
}

void HardwareWizard::onFileNext() {
  if (!s_.inLine && text::Trim(s_.fileName).empty()) {
    rt::Beep();
    w_->Select(c("?WHARD:FILE"));
    return;
  }
  if (!s_.inLine) collector::DataFileName_WH = s_.fileName + (s_.tableIncluded ? kDeviceTable : "");
  ShowStep(*w_, "?SHEET", kBusyStep);
  startRun();
}

void HardwareWizard::fail(std::string text) {
  if (files::InTransaction()) files::Rollback();
  ImportFailure(text);
  close();
}

void HardwareWizard::startRun() {
  if (!s_.inLine) {
    if (OpenHandOver(WH) != 0) {
      fail(files::ErrorText() + " " + collector::DataFileName_WH);
      return;
    }
    s_.openedDevices = true;
  }
  if (s_.stopQuestion == 0) {
    files::Logout(5, {&core::HWIZ, &core::TYP, &core::VND, &core::TTYP});
    if (files::ErrorCode() != 0) {
      fail(files::ErrorText());
      return;
    }
  }
  progress_ = 0;
  w_->Set(c("?PROGRESS"), Prop::RangeLow, 0L);
  w_->Set(c("?PROGRESS"), Prop::RangeHigh, static_cast<long>(files::Records(WH)));
  w_->Set(c("?PROGRESS"), Prop::Progress, 0L);
  files::Set(WH, "WH:BY_ID");
  walk();
}

// Reads on from the current device to the next one without a mapping row:
// without questions it is mapped at once, with questions the wizard stops
// there and asks.
void HardwareWizard::walk() {
  for (;;) {
    files::Next(WH);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      fail(files::ErrorText() + " " + collector::DataFileName_WH);
      return;
    }
    w_->Set(c("?PROGRESS"), Prop::Progress, ++progress_);
    const std::string desc(text::TrimRight(files::GetString(WH, "WH:DEVICEDESC")));
    if (desc.empty() || MappingExists(desc)) continue;
    const std::string mfg(text::TrimRight(files::GetString(WH, "WH:MFG")));
    const std::string kind(text::TrimRight(files::GetString(WH, "WH:_CLASS")));
    if (s_.stopQuestion != 0) {
      s_.name = desc;
      s_.vendor = mfg;
      s_.kind = kind;
      ShowStep(*w_, "?SHEET", kDecisionStep);
      w_->Display();
      return;
    }
    LetOthersRun();
    if (auto failure = ImportDevice(desc, mfg, kind)) {
      fail(*failure);
      return;
    }
    LetOthersRun();
  }
  finish();
}

void HardwareWizard::finish() {
  if (files::InTransaction()) {
    files::Commit();
    if (files::ErrorCode() != 0) {
      fail(files::ErrorText() + " " + core::DataFileName_HWIZ);
      return;
    }
  }
  if (s_.inLine) {
    s_.result = 1;
    close();
    return;
  }
  ShowStep(*w_, "?SHEET", kFinalStep);
  w_->Display();
}

// One transaction of HWIZ alone around one row (do not import, link).
bool HardwareWizard::writeAlone(const MappingRow& row) {
  files::Logout(5, {&core::HWIZ});
  if (files::ErrorCode() != 0) {
    fail(files::ErrorText());
    return false;
  }
  if (auto failure = AddMapping(row)) {
    fail(*failure);
    return false;
  }
  files::Commit();
  if (files::ErrorCode() != 0) {
    fail(files::ErrorText() + " " + core::DataFileName_HWIZ);
    return false;
  }
  return true;
}

void HardwareWizard::decide() {
  // every record is written from the device row, whatever the fields show
  const std::string desc(text::TrimRight(files::GetString(WH, "WH:DEVICEDESC")));
  switch (s_.whatMake) {
    case kImport: {
      ShowStep(*w_, "?SHEET", kBusyStep);
      files::Logout(5, {&core::VND, &core::TYP, &core::HWIZ, &core::TTYP});
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText() + " " + core::DataFileName_VEND);
        return;
      }
      if (auto failure = ImportDevice(desc, std::string(text::TrimRight(files::GetString(WH, "WH:MFG"))),
                                      std::string(text::TrimRight(files::GetString(WH, "WH:_CLASS"))))) {
        fail(*failure);
        return;
      }
      files::Commit();
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText() + " " + core::DataFileName_HWIZ);
        return;
      }
      walk();
      break;
    }
    case kLink:
      ShowStep(*w_, "?SHEET", kLinkStep);
      if (!loadTypes() || !loadVendors()) {
        close();
        return;
      }
      w_->Display();
      break;
    case kSkip:
      ShowStep(*w_, "?SHEET", kBusyStep);
      walk();
      break;
    case kDoNotImport:
      ShowStep(*w_, "?SHEET", kBusyStep);
      if (!writeAlone(MappingRow{.name = desc})) return;
      walk();
      break;
    default:
      break;
  }
}

void HardwareWizard::link() {
  const long typeRow = w_->GetLong(c("?TEMPNAME"), Prop::Selected);
  const long vendRow = w_->GetLong(c("?TYPEVEND"), Prop::Selected);
  // without a highlighted row there is nothing to link to
  if (text::Trim(s_.name).empty() || text::Trim(s_.vendor).empty() || typeRow < 1 ||
      typeRow > static_cast<long>(s_.types.size()) || vendRow < 1 || vendRow > static_cast<long>(s_.vendors.size())) {
    rt::Beep();
    return;
  }
  MappingRow row;
  row.name = std::string(text::TrimRight(files::GetString(WH, "WH:DEVICEDESC")));
  row.typeId = s_.types[static_cast<size_t>(typeRow - 1)].id;
  row.vendId = std::stol(s_.vendors[static_cast<size_t>(vendRow - 1)].id);
  ShowStep(*w_, "?SHEET", kBusyStep);
  if (!writeAlone(row)) return;
  walk();
}

void HardwareWizard::exitRoutine() {
  if (files::InTransaction()) files::Rollback();
  core::FileClose_HWIZ();
  core::FileClose_TTYP();
  core::FileClose_TYP();
  core::FileClose_VND();
  if (s_.openedDevices) CloseHandOver(WH);
  w_->Close();
  frame_.response = core::response::Cancelled;
  frame_.Leave();
}

}  // namespace

long Wizard_Hardware(long inLine) { return HardwareWizard(inLine).Run(); }


}  // namespace kest::import

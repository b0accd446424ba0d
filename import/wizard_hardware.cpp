// The hardware-list wizard: every device description of WH gets a mapping
// row in HWIZ, made without questions (vendor, kind and type created from
// what the collector found) or decided device by device.
#include <optional>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/registry_paths.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "import/list_wizard.h"
#include "import/mapping_writes.h"
#include "import/wizard_common.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

namespace rt = kest::runtime;
using collector::WH;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr long kChooseType = 8150;    // the name field names no type to link to
constexpr long kChooseVendor = 8151;  // the manufacturer field names no vendor to link to
constexpr long kNoSuchType = 8153;    // the name field names a type the list does not have
constexpr long kNoSuchVendor = 8154;  // the manufacturer field names a vendor the list does not have
constexpr long kTypeVendor = 8007;    // a link to a manufacturer with no name

struct NamedRow {
  std::string name;
  std::string id;  // TYP:ID, or VND:ID as text
};

const HandOverList kDevices{&WH, &collector::DataFileName_WH, kDeviceTable, "WH:BY_ID", "WH:DEVICEDESC",
                            "?WHARD:FILE", "?SELECT", 2141};

const ListWizardLook kLook{"P1$WINDOW",
                           "Импорт списка оборудования(1027)",
                           1027,
                           "W0017.ico",
                           true,
                           "?TABLINK",
                           "Мультитабличный(2124) файл",
                           2124,
                           "Импорт(2127) данных",
                           "Ждите, идет(2108) обработка...",
                           "(2107)Мастер успешно завершил свою работу.",
                           "Готов(2106)о"};

class HardwareWizard : public ListWizard {
 public:
  explicit HardwareWizard(long inLine) : ListWizard(inLine, kDevices) {}

 private:
  void openFiles() override;
  void closeFiles() override;
  rt::WindowDesc describe() override;
  void prepare() override;
  bool onEvent(const rt::Event& e) override;
  std::vector<const files::Declaration*> runFiles() const override {
    return {&core::HWIZ, &core::TYP, &core::VND, &core::TTYP};
  }
  void ask(const std::string& collected) override;
  std::optional<std::string> importAlone(const std::string& collected) override;
  void decide() override;
  void link() override;
  bool loadTypes();
  bool loadVendors();
  // The list's row whose name the field holds, from 1; 0 when none: the
  // highlighted row when it is one of them, else the first.
  long rowNamed(int list, const std::vector<NamedRow>& rows, const std::string& name) const;
  // A row chosen: its name into the field that names what is linked to.
  void chooseRow(int list);
  // The highlight on the row the field names, none when it names no row.
  void highlightNamed(int list);

  std::string vendor_;  // manufacturer
  std::string kind_;    // device class
  std::vector<NamedRow> types_, vendors_;
};

rt::WindowDesc HardwareWizard::describe() {
  rt::WindowDesc d = ListWizardWindow(kLook, kDevices, s_);

  // decision
  On(rt::AddControl(d, "?PICTURE3", ControlType::Image, {10, 24, 70, 160}), "?TABDECIDE").icon = "Wfsch256.gif";
  On(rt::AddControl(d, "?NAME:PROMPT", ControlType::Prompt, {90, 24, 190, 10}, "Мастер готов импортировать оборудование(2130):", 2130), "?TABDECIDE");
  AddEntry(d, "?NAME", {90, 36, 198, 11}, "?TABDECIDE", "@s255", rt::Bind(s_.name));
  On(rt::AddControl(d, "?VENDOR:PROMPT", ControlType::Prompt, {90, 50, 190, 10}, "Производитель:(2131)", 2131), "?TABDECIDE");
  AddEntry(d, "?VENDOR", {90, 62, 198, 11}, "?TABDECIDE", "@s200", rt::Bind(vendor_));
  On(rt::AddControl(d, "?VID:PROMPT", ControlType::Prompt, {90, 76, 190, 10}, "Тип об(2132)орудования:", 2132), "?TABDECIDE");
  AddEntry(d, "?VID", {90, 88, 198, 11}, "?TABDECIDE", "@s200", rt::Bind(kind_));
  AddWhatMake(d, s_, {90, 104, 198, 62},
              {{"Импортировать оборудова(2133)ние", 2133},
               {"Связать с суще(2134)ствующим", 2134},
               {"Пропуст(2135)ить", 2135},
               {"Н(2136)е импортировать", 2136}});
  On(rt::AddControl(d, "?NEXT2", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABDECIDE").defaultButton = true;

  // link
  On(rt::AddControl(d, "?LINK:PROMPT", ControlType::Prompt, {10, 24, 120, 10}, "Оборудова(2137)ние:", 2137), "?TABLINK");
  On(rt::AddControl(d, "?TYPE:PROMPT", ControlType::Prompt, {10, 36, 130, 10}, "Укажите оборуд(2138)ование :", 2138), "?TABLINK");
  AddEntry(d, "?NAME:2", {10, 48, 136, 11}, "?TABLINK", "@s255", rt::Bind(s_.name));
  {
    auto& l = On(rt::AddControl(d, "?TEMPNAME", ControlType::List, {10, 62, 136, 104}), "?TABLINK");
    l.vscroll = true;
    l.alerts = {rt::key::MouseLeftDouble, rt::key::Enter};
  }
  On(rt::AddControl(d, "?VEND:PROMPT", ControlType::Prompt, {152, 36, 136, 10}, "У(2139)кажите производителя:", 2139), "?TABLINK");
  AddEntry(d, "?VENDOR:2", {152, 48, 136, 11}, "?TABLINK", "@s200", rt::Bind(vendor_));
  {
    auto& l = On(rt::AddControl(d, "?TYPEVEND", ControlType::List, {152, 62, 136, 90}), "?TABLINK");
    l.vscroll = true;
    l.alerts = {rt::key::MouseLeftDouble, rt::key::Enter};
  }
  AddEntry(d, "?VID:2", {152, 155, 136, 11}, "?TABLINK", "@s200", rt::Bind(kind_)).readOnly = true;
  On(rt::AddControl(d, "?SELECT", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABLINK");

  AddFinalStep(d, kLook);
  return d;
}

bool HardwareWizard::onEvent(const rt::Event& e) {
  const bool list = e.control == c("?TEMPNAME") || e.control == c("?TYPEVEND");
  switch (e.code) {
    case EventCode::OpenWindow:
      if (!loadTypes() || !loadVendors()) close();
      return true;
    case EventCode::NewSelection:
    case EventCode::AlertKey:
      // a click (one is enough), a double click or Enter on a row names the
      // type or the vendor in its field: the field shows what is linked to
      if (!list) return e.code == EventCode::AlertKey;
      chooseRow(e.control);
      return true;
    case EventCode::Accepted:
      // a name typed into a field moves the list's highlight to it
      if (e.control != c("?NAME:2") && e.control != c("?VENDOR:2")) return false;
      w_->Update(e.control);
      highlightNamed(e.control == c("?NAME:2") ? c("?TEMPNAME") : c("?TYPEVEND"));
      w_->Display();
      return true;
    default:
      return false;
  }
}

long HardwareWizard::rowNamed(int list, const std::vector<NamedRow>& rows, const std::string& name) const {
  const std::string_view wanted = text::TrimRight(name);
  if (wanted.empty()) return 0;
  const long highlighted = w_->GetLong(list, Prop::Selected);
  if (highlighted >= 1 && highlighted <= static_cast<long>(rows.size()) &&
      text::KeyEqual(rows[static_cast<size_t>(highlighted - 1)].name, wanted))
    return highlighted;
  for (size_t i = 0; i < rows.size(); ++i)
    if (text::KeyEqual(rows[i].name, wanted)) return static_cast<long>(i + 1);
  return 0;
}

void HardwareWizard::chooseRow(int list) {
  const bool types = list == c("?TEMPNAME");
  const std::vector<NamedRow>& rows = types ? types_ : vendors_;
  const long row = w_->GetLong(list, Prop::Selected);
  if (row >= 1 && row <= static_cast<long>(rows.size())) (types ? s_.name : vendor_) = rows[static_cast<size_t>(row - 1)].name;
  w_->Display();
}

void HardwareWizard::highlightNamed(int list) {
  const bool types = list == c("?TEMPNAME");
  w_->Set(list, Prop::Selected, rowNamed(list, types ? types_ : vendors_, types ? s_.name : vendor_));
}

void HardwareWizard::openFiles() {
  core::FileOpen_HWIZ();
  core::FileOpen_TTYP();
  core::FileOpen_TYP();
  core::FileOpen_VND();
}

void HardwareWizard::closeFiles() {
  core::FileClose_HWIZ();
  core::FileClose_TTYP();
  core::FileClose_TYP();
  core::FileClose_VND();
}

void HardwareWizard::prepare() {
  w_->SetListSource(c("?TEMPNAME"), rt::ListSource{[this] { return types_.size(); },
                                                   [this](size_t i) { return rt::ListRow{{types_[i].name}}; }});
  w_->SetListSource(c("?TYPEVEND"), rt::ListSource{[this] { return vendors_.size(); },
                                                   [this](size_t i) { return rt::ListRow{{vendors_[i].name}}; }});
  const std::string column = "160L(2)|M~" + core::WindowText(2140) + "~@s80@";
  w_->Set(c("?TEMPNAME"), Prop::Format, column);
  w_->Set(c("?TYPEVEND"), Prop::Format, column);
}

// The lists are read by key through the files the window opened: a view
// that denies writes would be refused while another station has them open.
// Each load highlights the row the field names (none when it names none):
// a device's link step starts from what that device's fields show, never
// from the row the previous device was linked to.
bool HardwareWizard::loadTypes() {
  types_.clear();
  if (!ReadInKeyOrder(core::TYP, core::TYP_BY_NAME, "Type", [this] {
        types_.push_back({std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_NAME))),
                          std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_ID)))});
      }))
    return false;
  w_->Set(c("?TEMPNAME"), Prop::Selected, 0L);
  w_->Display(c("?TEMPNAME"));
  highlightNamed(c("?TEMPNAME"));
  return true;
}

bool HardwareWizard::loadVendors() {
  vendors_.clear();
  if (!ReadInKeyOrder(core::VND, core::VND_BY_NAME, "Vend", [this] {
        vendors_.push_back({std::string(text::TrimRight(files::GetString(core::VND, core::VND_NAME))),
                            std::to_string(files::GetInt(core::VND, core::VND_ID))});
      }))
    return false;
  w_->Set(c("?TYPEVEND"), Prop::Selected, 0L);
  w_->Display(c("?TYPEVEND"));
  highlightNamed(c("?TYPEVEND"));
  return true;
}

void HardwareWizard::ask(const std::string& collected) {
  s_.name = collected;
  vendor_ = collector::HandOverText(WH, "WH:MFG");
  kind_ = collector::HandOverText(WH, "WH:_CLASS");
}

std::optional<std::string> HardwareWizard::importAlone(const std::string& collected) {
  return ImportDevice(collected, collector::HandOverText(WH, "WH:MFG"),
                      collector::HandOverText(WH, "WH:_CLASS"));
}

void HardwareWizard::decide() {
  // every record is written from the device row, whatever the fields show
  const std::string desc = collected();
  switch (s_.whatMake) {
    case kImport: {
      ShowStep(*w_, "?SHEET", kBusyStep);
      files::Logout(5, {&core::VND, &core::TYP, &core::HWIZ, &core::TTYP});
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText() + " " + core::DataFileName_VEND);
        return;
      }
      if (auto failure = importAlone(desc)) {
        fail(*failure);
        return;
      }
      if (!commit()) return;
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

// The link is made to the type and the vendor the two fields show: what is
// shown is what is saved. A field that is blank or names no row of its list
// is refused in a box that says which and what to do (the manufacturer the
// collector found is often not a vendor of the list): a refusal told only
// in the status bar went unseen, and the step seemed to do nothing.
void HardwareWizard::link() {
  auto notListed = [](long text, const std::string& name, long choose) {
    return core::WindowText(text) + "|" + std::string(text::Trim(name)) + "|" + core::WindowText(choose);
  };
  if (text::Trim(s_.name).empty()) {
    RefuseInBox(w_.get(), c("?NAME:2"), core::kTypeTheName);
    return;
  }
  if (text::Trim(vendor_).empty()) {
    RefuseInBox(w_.get(), c("?VENDOR:2"), kTypeVendor);
    return;
  }
  const long typeRow = rowNamed(c("?TEMPNAME"), types_, s_.name);
  if (typeRow == 0) {
    RefuseInBox(w_.get(), c("?TEMPNAME"), notListed(kNoSuchType, s_.name, kChooseType));
    return;
  }
  const long vendRow = rowNamed(c("?TYPEVEND"), vendors_, vendor_);
  if (vendRow == 0) {
    RefuseInBox(w_.get(), c("?TYPEVEND"), notListed(kNoSuchVendor, vendor_, kChooseVendor));
    return;
  }
  MappingRow row;
  row.name = collected();
  row.typeId = types_[static_cast<size_t>(typeRow - 1)].id;
  row.vendId = std::stol(vendors_[static_cast<size_t>(vendRow - 1)].id);
  ShowStep(*w_, "?SHEET", kBusyStep);
  if (!writeAlone(row)) return;
  walk();
}

}  // namespace

long Wizard_Hardware(long inLine) { return HardwareWizard(inLine).Run(); }

}  // namespace kest::import

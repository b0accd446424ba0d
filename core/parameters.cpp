#include "core/parameters.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/integrity.h"
#include "core/lang_text.h"
#include "core/owner_files.h"
#include "core/procedure_frame.h"
#include "core/warnings.h"
#include "core/window_scaler.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/files/owner_restamp.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

using rt::Button;
using rt::Control;

long ParameterId() { return static_cast<long>(files::GetInt(STP, STP_ID)); }

// ---- Prepare:STP -------------------------------------------------------------------

rt::WindowDesc PrepareWindow() {
  rt::WindowDesc d;
  d.label = "P73$WINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Подготовка программы к работе(1800)....";
  d.titleNumber = 1800;
  d.at = {0, 0, 160, 30};
  d.centered = true;
  d.systemMenu = false;
  d.controls.push_back(Control("?STRING1", ControlType::String, {8, 10, 144, 10}, "(1804)Ждите...", 1804));
  return d;
}

// Whether a data file that follows DataOwner is there and does not open
// with the installation's password: the password it needs lives only in
// the parameter file, and a parameter made from the defaults would lock the
// station out of its own data.
bool OwnerFilesNeedTheirPassword() {
  const std::string kept = DataOwner;
  DataOwner = DefaultOwnerPassword;
  bool needed = false;
  for (const files::Declaration* d : DataOwnerFiles()) {
    if (files::FileStatus(*d) != 0) continue;  // open: this station holds its password
    files::Open(*d, files::kReadShared);
    const int code = files::ErrorCode();
    if (code == 0) files::Close(*d);
    if (code == files::kAccessDenied && files::FileErrorText() == "неверный пароль владельца") {
      needed = true;
      break;
    }
  }
  DataOwner = kept;
  return needed;
}

// The parameter file is missing or has lost the owner password while data
// files under a password of their own exist: nothing may be made up.
[[noreturn]] void StopForLostOwnerPassword() {
  const std::string message = WindowText(1808) + " (" + files::Name(STP) + ")";
  rt::ShowMessage(message, WindowText(17), rt::icon::Hand, rt::button::Ok);
  rt::HaltProgram(1);
}

// The value of parameter 100 as kept: the owner password in its first 20
// characters, the ones before it in the next twenties, the most recent
// first (so that a file that was away during several changes still
// catches up when it is next opened).
std::string OwnerParameterValue(const std::string& current, const std::vector<std::string>& previous) {
  std::string value = text::Pad(current, kDataOwnerWidth);
  std::size_t kept = 0;
  for (const std::string& one : previous) {
    const std::string p(text::TrimRight(text::Clip(one, kDataOwnerWidth)));
    if (p.empty() || p == text::TrimRight(current)) continue;
    if (kept == files::kOwnerHistory) break;
    value += text::Pad(p, kDataOwnerWidth);
    ++kept;
  }
  return std::string(text::TrimRight(value));
}
std::vector<std::string> PreviousOwners(const std::string& value) {
  std::vector<std::string> out;
  std::string_view rest = value;
  rest.remove_prefix(text::Clip(rest, kDataOwnerWidth).size());
  while (!rest.empty() && out.size() < files::kOwnerHistory) {
    const std::string chunk = text::Clip(rest, kDataOwnerWidth);
    rest.remove_prefix(chunk.size());
    if (const std::string p(text::TrimRight(chunk)); !p.empty()) out.push_back(p);
  }
  return out;
}

// The passwords before DataOwner, as the parameter gave them.
std::vector<std::string>& OwnerHistory() {
  static std::vector<std::string> history;
  return history;
}
void KeepOwnerHistory(std::vector<std::string> history) {
  OwnerHistory() = std::move(history);
  files::SetPreviousOwnerPasswords(&DataOwner, OwnerHistory());
}
// The history once current has given way to next.
std::vector<std::string> HistoryAfter(const std::string& current) {
  std::vector<std::string> history{current};
  for (const std::string& p : OwnerHistory()) history.push_back(p);
  return history;
}

// Reads parameter id; makes it from its defaults only when it is not there.
// False after any other read error (shown), with the buffer undefined.
bool EnsureParameter(long id, long nameText, const std::string& value) {
  files::Clear(STP);
  files::SetInt(STP, STP_ID, id);
  files::Get(STP, STP_BY_ID);
  const int err = files::ErrorCode();
  if (err == 0) return true;
  if (err == files::kNotFound && id == kOwnerPasswordParameter && OwnerFilesNeedTheirPassword()) {
    StopForLostOwnerPassword();
  }
  if (err != files::kNotFound) {
    // A damaged or busy file is no missing parameter: making one now would
    // put a default owner password in force over the real one.
    SaveFileError();
    ShowWarning(35, STP.message_name);
    return false;
  }
  files::Clear(STP);
  files::SetInt(STP, STP_ID, id);
  files::SetString(STP, STP_NAME, LangText(nameText));
  files::SetInt(STP, STP_TPAR, parameter_kind::String);
  files::SetString(STP, STP_PAR, value);
  files::Add(STP);  // a failed add still leaves the built value in the buffer
  return true;
}

// ---- the re-stamp of the owner password ---------------------------------------------

void RestampRefused(const files::RestampResult& r) {
  std::string text = WindowText(1807) + ": " + r.detail;
  if (!r.file.empty()) text += " (" + r.file + ")";
  rt::ShowMessage(text, WindowText(432), rt::icon::Hand, rt::button::Ok);
}

// ---- the forms ------------------------------------------------------------------------

struct FormState {
  WindowScaler scaler;
  rt::Rect design;
};
FormState& State() { return rt::ThreadContext::current().local<FormState>(); }

rt::WindowDesc FormWindow(const char* label, const char* title, int titleNumber, const char* icon, int button) {
  rt::WindowDesc d;
  d.label = label;
  d.kind = rt::WindowKind::MdiChild;
  d.title = title;
  d.titleNumber = titleNumber;
  d.icon = icon;
  d.at = {0, 0, 260, 96};
  d.resizable = true;
  d.controls.push_back(Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 252, 66}));
  rt::ControlDesc tab = Control("?TAB:1", ControlType::Tab, {4, 4, 252, 66}, "Номер(1926)", 1926);
  tab.parent = "?CURRENTTAB";
  d.controls.push_back(tab);
  rt::ControlDesc namePrompt = Control("?STP:NAME:PROMPT", ControlType::Prompt, {10, 24, 56, 10}, "Название:(2204)", 2204);
  namePrompt.parent = "?TAB:1";
  d.controls.push_back(namePrompt);
  rt::ControlDesc name = Control("?STP:NAME", ControlType::Entry, {70, 23, 180, 11});
  name.parent = "?TAB:1";
  name.picture = "@s40";
  name.msgNumber = 2205;
  name.variable = BindField(STP, STP_NAME);
  d.controls.push_back(name);
  rt::ControlDesc valuePrompt = Control("?STP:PAR:PROMPT", ControlType::Prompt, {10, 42, 56, 10}, "Значение(1927)", 1927);
  valuePrompt.parent = "?TAB:1";
  d.controls.push_back(valuePrompt);
  rt::ControlDesc value = Control("?STP:PAR", ControlType::Entry, {70, 41, button != 0 ? 158 : 180, 11});
  value.parent = "?TAB:1";
  value.picture = "@s255";
  value.msgNumber = 1926;
  value.variable = BindField(STP, STP_PAR);
  d.controls.push_back(value);
  if (button != 0) {
    rt::ControlDesc pick = Button("?BUTTON4", {230, 40, 20, 13}, "...", 0, "open.gif");
    pick.parent = "?TAB:1";
    pick.tipNumber = button;
    d.controls.push_back(pick);
  }
  rt::ControlDesc ok = Button("?OK", {106, 76, 48, 14}, "OK(1)", 1, "ok.gif");
  if (button == 0) ok.tipNumber = 1985;
  ok.defaultButton = true;
  d.controls.push_back(ok);
  rt::ControlDesc cancel = Button("?CANCEL", {156, 76, 48, 14}, "Отменить(2)", 2, "cancel.gif");
  if (button == 0) cancel.tipNumber = 2208;
  d.controls.push_back(cancel);
  d.controls.push_back(Button("?HELP", {206, 76, 48, 14}, "Помощь(8)", 8, "help.gif"));
  return d;
}

// The scaler is set up on the designed size, then the restored place is
// taken again and the controls follow it.
void SetUpScaler(Form& form) {
  rt::Window& w = *form.window();
  FormState& s = State();
  s.design = form.desc().window.at;
  const rt::Rect now = w.GetPosition(0);
  w.SetPosition(0, {now.x, now.y, s.design.w, s.design.h});
  s.scaler.Setup(w, 2);
  w.SetPosition(0, now);
  s.scaler.Rescale();
}

void KeepMinimum(rt::Window& w) {
  const rt::Rect design = State().design;
  rt::Rect r = w.GetPosition(0);
  if (r.w >= design.w && r.h >= design.h) return;
  r.w = std::max(r.w, design.w);
  r.h = std::max(r.h, design.h);
  w.SetPosition(0, r);
}

// The recall key may bring back the name of any parameter, but never a
// value of parameter 100 and never a value into it.
bool RecallRefused(Form& form) {
  rt::Window& w = *form.window();
  if (w.Focus() != w.Control("?STP:PAR")) return false;
  const RecordImage history = Form::History(form.desc().procedure);
  const bool historyIsOwner =
      !history.values.empty() && std::get<std::int64_t>(ImageValue(STP, history, STP_ID)) == kOwnerPasswordParameter;
  return historyIsOwner || ParameterId() == kOwnerPasswordParameter;
}

bool CommonEvent(Form& form, const rt::Event& e) {
  rt::Window& w = *form.window();
  switch (e.code) {
    case EventCode::Sized:
      KeepMinimum(w);
      State().scaler.Rescale();
      return false;
    case EventCode::AlertKey:
      return rt::Keycode() == form.desc().recallKey && RecallRefused(form);
    case EventCode::Accepted:
      return e.control == w.Control("?HELP");
    default: return false;
  }
}

// The save of parameter 1 and the rename of its department, as one
// transaction: the name changes only with the parameter.
long SaveEnterpriseName() {
  const files::Position position = RecordPosition(STP, STP_BY_ID);
  for (;;) {
    files::Logout(kParameterTimeout, {&STP, &TR});
    if (files::ErrorCode() == 0) break;
    SaveFileError();
    if (ShowWarning(34, STP.message_name, "Update") != rt::button::Retry) return 1;
  }
  files::Put(STP);
  if (const int code = files::ErrorCode(); code != 0) {
    SaveFileError();
    files::Rollback();
    if (code != files::kChanged) {
      ShowWarning(15, STP.message_name);
      return 1;
    }
    ShowWarning(38);
    files::Watch(STP);
    files::Reget(STP, position);
    return 2;
  }
  const std::string name = files::GetString(STP, STP_PAR);
  files::Clear(TR);
  files::SetString(TR, TR_ID, kRootDepartment);
  files::Get(TR, TR_BY_ID);
  if (files::ErrorCode() == 0) {
    files::SetString(TR, TR_NAME, name);
    files::Put(TR);
  }
  if (const int code = files::ErrorCode(); code != 0 && code != files::kNotFound) {
    SaveFileError();
    files::Rollback();
    ShowWarning(15, TR.message_name);
    return 1;
  }
  files::Commit();
  if (files::ErrorCode() != 0) {
    SaveFileError();
    files::Rollback();
    ShowWarning(102, STP.message_name, "Update");
    return 1;
  }
  return 0;
}

// The save of parameter 100: the files and the parameter in one
// transaction, so that no stop in between can leave the files on a
// password that nobody holds. The parameter keeps the password before it.
long SaveOwnerPassword(Form& form) {
  (void)form;
  const std::string typed = files::GetString(STP, STP_PAR);
  const std::string before(text::TrimRight(DataOwner));
  const std::string after(text::TrimRight(text::Clip(typed, kDataOwnerWidth)));
  if (before == after) return IntegrityUpdate_STP(1);
  const std::vector<std::string> history = HistoryAfter(before);
  files::SetString(STP, STP_PAR, OwnerParameterValue(after, history));
  const files::RestampResult r =
      files::ChangeOwnerPassword(DataOwnerFiles(), before, after, kParameterTimeout, &STP);
  if (r.code != 0) {
    files::SetString(STP, STP_PAR, typed);
    RestampRefused(r);
    return 2;  // the form stays open with the user's value
  }
  DataOwner = after;
  KeepOwnerHistory(history);
  return 0;
}

long SaveParameter(Form& form) {
  const long id = ParameterId();
  if (id == kOwnerPasswordParameter) return SaveOwnerPassword(form);
  if (id == kEnterpriseNameParameter && form.desc().procedure == "Update:STP:String") return SaveEnterpriseName();
  return IntegrityUpdate_STP(1);
}

void PickPath(Form& form, rt::FileDialogKind kind) {
  rt::Window& w = *form.window();
  rt::FileDialogArgs args;
  args.kind = kind;
  args.title = std::string(text::TrimRight(files::GetString(STP, STP_NAME)));
  args.initial = std::string(text::TrimRight(files::GetString(STP, STP_PAR)));
  args.patterns = WindowText(700);
  if (std::optional<std::string> chosen = rt::FileDialog(args)) {
    files::SetString(STP, STP_PAR, *chosen);
    w.Display();
  }
}

FormDesc MakeParameterForm(const char* procedure, rt::WindowDesc window, bool department,
                           std::optional<rt::FileDialogKind> pick) {
  FormDesc d;
  d.procedure = procedure;
  d.file = &STP;
  if (department) {
    d.openFiles = [] {
      if (int r = FileOpen_STP(); r != 0) return r;
      if (int r = FileOpen_TR(); r != 0) {
        FileClose_STP();
        return r;
      }
      return 0;
    };
    d.closeFiles = [] {
      FileClose_STP();
      FileClose_TR();
    };
  } else {
    d.openFiles = [] { return FileOpen_STP(); };
    d.closeFiles = [] { FileClose_STP(); };
  }
  d.window = std::move(window);
  d.variant = FormVariant::C;
  d.update = nullptr;  // set per form below, as it needs the form
  d.recallFields = {{"?STP:NAME", STP_NAME}, {"?STP:PAR", STP_PAR}};
  d.firstControl = "?STP:NAME";
  d.afterOpen = [](Form& form) {
    rt::Window& w = *form.window();
    SetUpScaler(form);
    // A password entry for parameter 100: its text never shows.
    w.Set(w.Control("?STP:PAR"), Prop::Password, ParameterId() == kOwnerPasswordParameter ? 1L : 0L);
    w.Display();
  };
  d.onEvent = [pick](Form& form, const rt::Event& e) {
    if (CommonEvent(form, e)) return true;
    rt::Window& w = *form.window();
    if (pick && e.code == EventCode::Accepted && e.control == w.Control("?BUTTON4")) {
      PickPath(form, *pick);
      return true;
    }
    return false;
  };
  d.beforeExit = [](Form&) { State().scaler.Release(); };
  return d;
}

// The form's update routine sees no Form; the running one is kept here.
Form*& RunningForm() { return rt::ThreadContext::current().local<Form*>(); }

void RunParameterForm(const FormDesc& desc) {
  Form form(desc);
  Form* outer = RunningForm();
  RunningForm() = &form;
  form.Run();
  RunningForm() = outer;
}

FormDesc WithSave(FormDesc d) {
  d.update = [](int) { return SaveParameter(*RunningForm()); };
  return d;
}

// ---- Browse:STP --------------------------------------------------------------------------

rt::WindowDesc ListWindow() {
  rt::WindowDesc d;
  d.label = "P79$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Параметры программы(1924)";
  d.titleNumber = 1924;
  d.icon = "Ctrpanel.ico";
  d.at = {0, 0, 262, 176};
  d.resizable = true;
  rt::ControlDesc list = Control("?BROWSE:1", ControlType::List, {10, 22, 242, 124});
  list.format = TranslatedFormat({{"144L(2)|M~"}, {"", 1926}, {"~@s40@80L(2)|M~"}, {"", 1927}, {"~@s255@"}});
  list.msgNumber = 21;
  list.imm = true;
  list.vscroll = true;
  list.parent = "?TAB:2";
  rt::ControlDesc select = Button("?SELECT:2", {62, 152, 46, 14}, "&Выбрать(13)", 13, "Mark.ico");
  rt::ControlDesc change = Button("?CHANGE:3", {110, 152, 46, 14}, "&Изменить(11)", 11, "edit.gif");
  change.tipNumber = 2189;
  change.msgNumber = 2189;
  d.controls.push_back(list);
  d.controls.push_back(select);
  d.controls.push_back(change);
  d.controls.push_back(Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 254, 146}));
  rt::ControlDesc tab = Control("?TAB:2", ControlType::Tab, {4, 4, 254, 146}, "Параметры(1925)", 1925);
  tab.parent = "?CURRENTTAB";
  d.controls.push_back(tab);
  d.controls.push_back(Button("?CLOSE", {158, 152, 46, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {206, 152, 46, 14}, "Помощь(8)", 8, "help.gif"));
  return d;
}

BrowseDesc MakeParameterList() {
  using Item = BrowsePopupItem;
  BrowseDesc d;
  d.procedure = "Browse:STP";
  d.file = &STP;
  d.openFiles = [] { return FileOpen_STP(); };
  d.closeFiles = [] { FileClose_STP(); };
  d.readErrorText = "STP";
  d.window = ListWindow();
  d.list = "?BROWSE:1";
  d.fields = {STP_NAME, STP_PAR, STP_ID};
  d.rowText = [](const std::vector<std::string>& t) {
    std::vector<std::string> shown = {t.at(0), t.at(1)};
    if (t.at(2) == std::to_string(kOwnerPasswordParameter)) shown[1] = kMaskedValue;
    return shown;
  };
  d.orders = {{.key = STP_BY_ID, .locator = LocatorKind::Step, .locatorField = STP_ID}};
  d.changeButton = "?CHANGE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.needRecord = {"?CHANGE:3"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::CtrlEnter};
  d.popup = {{.kind = Item::Kind::Change, .icon = "Edit.Ico"},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Select, .icon = "Mark.Ico"},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Columns}};
  d.keptFormat = true;
  d.sizing = BrowseSizing::DesignMinimum;
  d.form = &Update_STP;
  d.afterForm = [](Browse& b) {
    // A changed parameter 100 is in force at once, and a parameter another
    // station deleted meanwhile is made again.
    Prepare_STP();
    b.frame().response = CallResponse();
  };
  d.onEvent = [](Browse& b, const rt::Event& e) {
    if (e.code == EventCode::Accepted && e.control == b.control("?HELP")) {
      b.RegetSelected();
      return true;
    }
    return false;
  };
  return d;
}

}  // namespace

// ---- public -----------------------------------------------------------------------------

std::vector<const files::Declaration*> DataOwnerFiles() {
  std::vector<const files::Declaration*> out;
  for (const files::Declaration* d : AllDeclarations())
    if ((d->attributes & files::kOwner) != 0 && d->owner == &DataOwner && FirstDeclaration(*d) == d) out.push_back(d);
  return out;
}

bool ChangeDataOwner(const std::string& newValue) {
  const std::string after(text::TrimRight(text::Clip(newValue, kDataOwnerWidth)));
  const files::RestampResult r = files::ChangeOwnerPassword(DataOwnerFiles(), DataOwner, after, kParameterTimeout);
  if (r.code != 0) {
    RestampRefused(r);
    return false;
  }
  std::vector<std::string> history = HistoryAfter(std::string(text::TrimRight(DataOwner)));
  DataOwner = after;
  KeepOwnerHistory(std::move(history));
  return true;
}

// When the parameter cannot be read, the owner password stays what the
// preparation gave it; a blank one (nothing gave any) would make every new
// data file under no password at all, so the installation's value stands in.
namespace {
void KeepDataOwner() {
  if (text::TrimRight(DataOwner).empty()) DataOwner = DefaultOwnerPassword;
}
}  // namespace

void Prepare_STP() {
  ProcedureFrame frame;
  // A missing parameter file would be made anew with the installation's
  // password, over files that need another one.
  if (!std::filesystem::exists(files::Name(STP)) && OwnerFilesNeedTheirPassword()) StopForLostOwnerPassword();
  if (FileOpen_STP() != 0) {
    KeepDataOwner();
    return;
  }
  rt::Window w(PrepareWindow());
  w.Open();
  w.Display();
  EnsureParameter(kEnterpriseNameParameter, 1805, LangText(1806));
  if (EnsureParameter(kOwnerPasswordParameter, 1807, DefaultOwnerPassword)) {
    const std::string value = files::GetString(STP, STP_PAR);
    DataOwner = std::string(text::TrimRight(text::Clip(value, kDataOwnerWidth)));
    KeepOwnerHistory(PreviousOwners(value));
  } else {
    KeepDataOwner();
  }
  FileClose_STP();
  w.Close();
  // Once per data set in a process, as the program starts: the files are
  // not open yet.
  static std::string enciphered_for;
  if (const std::string set = files::Name(STP); set != enciphered_for) {
    enciphered_for = set;
    EncipherDataFiles();
  }
}

void Browse_STP() {
  static const BrowseDesc desc = MakeParameterList();
  if (!CurrentUserHasRight(right::Administrator)) {
    ProcedureFrame frame;
    RequireRight(right::Administrator);
    return;
  }
  Browse(desc).Run();
}

void Update_STP() {
  const long req = CallRequest();
  if (ParameterId() == kOwnerPasswordParameter) {
    const long answer = rt::ShowMessage(WindowText(2201), WindowText(2202), rt::icon::Hand,
                                        rt::button::Yes | rt::button::No, 0);
    if (answer == rt::button::No) return;
    // The box took the request as every procedure does; the form needs it.
    CallRequest() = req;
  }
  switch (files::GetInt(STP, STP_TPAR)) {
    case parameter_kind::String: Update_STP_String(); break;
    case parameter_kind::Directory: Update_STP_Path(); break;
    case parameter_kind::File: Update_STP_File(); break;
    default: break;
  }
}

void Update_STP_String() {
  static const FormDesc desc = WithSave(MakeParameterForm(
      "Update:STP:String", FormWindow("P1$QUICKWINDOW", "Параметр(2207)", 2207, "Ctrpanel.ico", 0), true, std::nullopt));
  RunParameterForm(desc);
}

void Update_STP_Path() {
  static const FormDesc desc = WithSave(MakeParameterForm(
      "Update:STP:Path", FormWindow("P11$QUICKWINDOW", "Каталог(2228)", 2228, "KEY04.ICO", 2229), false,
      rt::FileDialogKind::Directory));
  RunParameterForm(desc);
}

void Update_STP_File() {
  static const FormDesc desc = WithSave(MakeParameterForm(
      "Update:STP:File", FormWindow("P20$QUICKWINDOW", "Файл(2203)", 2203, "KEY04.ICO", 2206), false,
      rt::FileDialogKind::OpenExisting));
  RunParameterForm(desc);
}

void RegisterParameterProcedures() {
  rt::RegisterProcedure("Prepare:STP", &Prepare_STP);
  rt::RegisterProcedure("Browse:STP", &Browse_STP);
  rt::RegisterProcedure("Update:STP", &Update_STP);
  rt::RegisterProcedure("Update:STP:String", &Update_STP_String);
  rt::RegisterProcedure("Update:STP:Path", &Update_STP_Path);
  rt::RegisterProcedure("Update:STP:File", &Update_STP_File);
}

}  // namespace kest::core

#include "core/accounts.h"

#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "core/browse.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/integrity.h"
#include "core/login.h"
#include "core/passwords.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/window_helpers.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;

using rt::Button;
using rt::Control;

void Message(long text, const char* icon = rt::icon::Hand) {
  rt::ShowMessage(WindowText(text), WindowText(17), icon, rt::button::Ok);
}

// ---- rights --------------------------------------------------------------------

// A declaration of its own over the accounts file: the rights are read
// without touching the caller's buffer, which may hold a record being edited.
const files::Declaration& RightsView() {
  static std::deque<std::string> names;
  static const files::Declaration view = [] {
    auto relabel = [](const char* name) {
      return names.emplace_back(std::string("USRR") + std::string(std::string_view(name).substr(4))).c_str();
    };
    files::Declaration d = USR_;
    d.label = "USRR";
    for (files::FieldDecl& f : d.fields) f.name = relabel(f.name);
    for (files::BlobDecl& b : d.blobs) b.name = relabel(b.name);
    for (files::KeyDecl& k : d.keys) {
      k.name = relabel(k.name);
      for (const char*& c : k.components) c = relabel(c);
    }
    return d;
  }();
  return view;
}

// ---- Change:USR ----------------------------------------------------------------

// What one Change:USR holds while it runs, on its own thread.
struct AccountEdit {
  KeySnapshot snapshot;
  std::string password;  // the upper entry
  std::string repeat;    // PASS_STR, the lower entry
};
AccountEdit& Edit() { return rt::ThreadContext::current().local<AccountEdit>(); }

rt::Binding BindEdit(std::string AccountEdit::*member) {
  return {.get = [member] { return Edit().*member; },
          .set = [member](const std::string& v) { Edit().*member = v; }};
}

rt::WindowDesc AccountFormWindow() {
  rt::WindowDesc d;
  d.label = "P78$FORMWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Учетная запись пользователя(1509)";
  d.titleNumber = 1509;
  d.icon = "KEY04.ICO";
  d.at = {0, 0, 220, 150};
  d.controls.push_back(Control("?USR:FAMILY:PROMPT", ControlType::Prompt, {30, 8, 70, 10}, "Фамилия, И.О.:(1504)", 1504));
  rt::ControlDesc family = Control("?USR_:FAMILY", ControlType::Entry, {104, 7, 110, 11});
  family.picture = "@s20";
  family.variable = BindField(USR_, USR_FAMILY);
  WithTip(family, 1502);
  d.controls.push_back(family);
  rt::ControlDesc image = Control("?IMAGE1", ControlType::Image, {4, 4, 20, 20});
  image.icon = "KEY04.ICO";
  d.controls.push_back(image);
  d.controls.push_back(Control("?PASS_STR:PROMPT", ControlType::Prompt, {30, 24, 70, 10}, "Пароль:(1503)", 1503));
  // (the password typed again is asked for in the words of the first
  // account's form: "Повторите пароль")
  rt::ControlDesc repeat = PasswordEntry("?PASS_STR", {104, 39, 110, 11}, BindEdit(&AccountEdit::repeat));
  WithTip(repeat, 1519);
  d.controls.push_back(repeat);
  rt::ControlDesc password = PasswordEntry("?USR_:PASSWORD", {104, 23, 110, 11}, BindEdit(&AccountEdit::password));
  WithTip(password, 1510);
  d.controls.push_back(password);
  d.controls.push_back(Control("?USR:PASSWORD:PROMPT", ControlType::Prompt, {30, 40, 70, 10}, "Повторите пароль(1519)", 1519));
  d.controls.push_back(Button("?OK", {118, 132, 46, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {168, 132, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  d.controls.push_back(Control("?GROUP1", ControlType::Group, {4, 56, 212, 72}, "Права доступа(1513)", 1513));
  struct Right {
    const char* use;
    int index;
    const char* text;
    int number;
  };
  const Right rights[] = {{"?USR_:ACCESS_1", 1, "Администратор(1514)", 1514},
                          {"?USR_:ACCESS_2", 2, "Оператор(1515)", 1515},
                          {"?USR_:ACCESS_4", 4, "Изменение справочников(1517)", 1517},
                          {"?USR_:ACCESS_5", 5, "Импорт данных(1518)", 1518},
                          {"?USR_:ACCESS_3", 3, "Изменение структуры предприятия(1516)", 1516}};
  long y = 68;
  for (const Right& r : rights) {
    rt::ControlDesc c = Control(r.use, ControlType::Check, {12, y, 196, 10}, r.text, r.number);
    c.parent = "?GROUP1";
    c.value = "1";
    c.variable = BindField(USR_, USR_ACCESS, r.index);
    d.controls.push_back(c);
    y += 11;
  }
  d.controls.push_back(Control("?PANEL1", ControlType::Panel, {0, 128, 220, 22}));
  return d;
}

bool AccountFormCheck(Form& form) {
  rt::Window& w = *form.window();
  w.Update();
  AccountEdit& edit = Edit();
  if (text::TrimRight(edit.password) != text::TrimRight(edit.repeat)) {
    Message(1520);
    w.Select(w.Control("?PASS_STR"));
    return false;
  }
  if (form.request() == request::Delete) return true;
  if (form.request() == request::Insert && text::TrimRight(files::GetString(USR_, USR_FAMILY)).empty()) {
    // An account without a surname could never log in.
    Message(1531);
    w.Select(w.Control("?USR_:FAMILY"));
    return false;
  }
  const bool blank = text::TrimRight(edit.password).empty();
  if (blank && form.request() == request::Change) {
    // Both entries left blank: the password stays as it was.
    const files::Value kept = ImageValue(USR_, form.saved(), USR_PASSWORD);
    files::SetString(USR_, USR_PASSWORD, std::holds_alternative<std::string>(kept) ? std::get<std::string>(kept) : "");
    return true;
  }
  const std::optional<std::string> hash = HashPassword(edit.password);
  if (!hash) {
    Message(1535);
    return false;
  }
  files::SetString(USR_, USR_PASSWORD, *hash);
  return true;
}

FormDesc MakeAccountForm() {
  FormDesc d;
  d.procedure = "Change:USR";
  d.file = &USR_;
  d.openFiles = [] {
    if (!RequireRight(right::Administrator)) return -1;
    return FileOpen_USR_();
  };
  d.closeFiles = [] { FileClose_USR_(); };
  d.window = AccountFormWindow();
  d.variant = FormVariant::B;
  d.snapshot = [] { Edit().snapshot = KeySnapshot_USR_(); };
  d.prime = [](Form&) {
    files::BlobEmpty(USR_, USR_PHOTO);
    files::SetInt(USR_, USR_ID, NextCounter("USR_"));
    return true;
  };
  d.update = [](int fromForm) { return IntegrityUpdate_USR_(fromForm, Edit().snapshot); };
  d.remove = [] { return IntegrityDelete_USR_(); };
  d.uniqueKeys = {{USR_BY_ID, "Первичный ключ(3012)"}, {USR_BY_FAMILY, "По алфавиту(15)"}};
  d.recallKey = rt::key::Alt | rt::key::Backspace;  // 1032
  // The recall key works on the surname only: no password is ever recalled.
  d.recallFields = {{"?USR_:FAMILY", USR_FAMILY}};
  d.checkOk = AccountFormCheck;
  d.afterOpen = [](Form& form) {
    rt::Window& w = *form.window();
    Edit().password.clear();
    Edit().repeat.clear();
    if (form.request() != request::Insert) w.Set(w.Control("?USR_:FAMILY"), rt::Prop::Disable, 1L);
    w.Display();
  };
  d.beforeExit = [](Form&) {
    Wipe(Edit().password);
    Wipe(Edit().repeat);
  };
  return d;
}

// ---- Browse:USR ----------------------------------------------------------------

rt::WindowDesc AccountListWindow() {
  rt::WindowDesc d;
  d.label = "P89$BROWSEWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Учетные записи пользователей(1505)";
  d.titleNumber = 1505;
  d.icon = "KEY04.ICO";
  d.at = {0, 0, 210, 170};
  d.resizable = true;
  rt::ControlDesc list = Control("?LIST", ControlType::List, {4, 4, 146, 162});
  SetListFormat(list, {{"80L(2)|~"}, {"", 1502}, {"~@s20@"}});
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(list);
  rt::ControlDesc insert = Button("?INSERT", {154, 4, 52, 14}, "&Добавить(10)", 10, "new.gif");
  WithTip(insert, 36);
  d.controls.push_back(insert);
  rt::ControlDesc change = Button("?CHANGE", {154, 20, 52, 14}, "&Изменить(11)", 11, "edit.gif");
  WithTip(change, 2189);
  d.controls.push_back(change);
  rt::ControlDesc remove = Button("?DELETE", {154, 36, 52, 14}, "&Удалить(12)", 12, "delete.gif");
  WithTip(remove, 2233);
  d.controls.push_back(remove);
  d.controls.push_back(Button("?SELECT", {154, 52, 52, 14}, "&Выбрать(13)", 13, "Mark.ico"));
  d.controls.push_back(Button("?CLOSE", {154, 152, 52, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?CHANGEDIRECT", {154, 120, 52, 14}, "&Направление [>(42)", 42));
  return d;
}

BrowseDesc MakeAccountList() {
  using Item = BrowsePopupItem;
  BrowseDesc d;
  d.procedure = "Browse:USR";
  d.file = &USR_;
  d.openFiles = [] { return FileOpen_USR_(); };
  d.closeFiles = [] { FileClose_USR_(); };
  d.readErrorText = "USR_";
  d.window = AccountListWindow();
  d.list = "?LIST";
  d.fields = {USR_FAMILY, USR_ID};
  d.orders = {{.key = USR_BY_FAMILY, .locator = LocatorKind::Step, .locatorField = USR_FAMILY}};
  d.insertButton = "?INSERT";
  d.changeButton = "?CHANGE";
  d.deleteButton = "?DELETE";
  d.selectButton = "?SELECT";
  d.closeButton = "?CLOSE";
  d.directionButton = "?CHANGEDIRECT";
  d.needRecord = {"?CHANGE", "?DELETE", "?CHANGEDIRECT"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  d.popup = {{.kind = Item::Kind::Insert, .icon = "new.gif"},
             {.kind = Item::Kind::Change, .icon = "edit.gif"},
             {.kind = Item::Kind::Delete, .icon = "delete.gif"},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Select, .icon = "Mark.ico"},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Direction}};
  d.sizing = BrowseSizing::Resizer;
  d.form = &Change_USR;
  return d;
}

// ---- Change:USR:Pass -------------------------------------------------------------

rt::WindowDesc PasswordWindow(std::string& current, std::string& password, std::string& repeat) {
  rt::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Смена пароля(1521)";
  d.titleNumber = 1521;
  d.icon = "KEY04.ICO";
  d.at = {0, 0, 200, 78};
  auto entry = [](const char* use, rt::Rect at, std::string& variable, int tip) {
    rt::ControlDesc c = PasswordEntry(use, at, rt::Bind(variable));
    WithTip(c, tip);
    return c;
  };
  d.controls.push_back(Control("?USR_:PASSWORD:PROMPT", ControlType::Prompt, {4, 23, 80, 10}, "Пароль:(1503)", 1503));
  d.controls.push_back(entry("?USR_:PASSWORD", {88, 22, 108, 11}, password, 1510));
  d.controls.push_back(Control("?STRING1", ControlType::Prompt, {4, 39, 80, 10}, "Повторите пароль(1519)", 1519));
  d.controls.push_back(entry("?PASSW", {88, 38, 108, 11}, repeat, 1519));
  d.controls.push_back(Button("?OKBUTTON", {98, 58, 46, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.push_back(Button("?CANCELBUTTON", {148, 58, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  // The current password, asked before a new one is taken.
  d.controls.push_back(Control("?OLDPASS:PROMPT", ControlType::Prompt, {4, 7, 80, 10}, "Текущий пароль:(1524)", 1524));
  d.controls.push_back(entry("?OLDPASS", {88, 6, 108, 11}, current, 1530));
  return d;
}

}  // namespace

bool CurrentUserHasRight(int right) {
  const files::Declaration& view = RightsView();
  // By the account's number, never by surname: surnames can be changed.
  if (CurrentUserId == 0 || FileOpenCounted(view) != 0) return false;
  files::Clear(view);
  files::SetInt(view, "USRR:ID", CurrentUserId);
  files::Get(view, "USRR:BY_ID");
  const bool granted = files::ErrorCode() == 0 && files::GetInt(view, "USRR:ACCESS", right) != 0;
  files::Clear(view);
  FileCloseCounted(view);
  return granted;
}

RightsKept::RightsKept() : open_(FileOpenCounted(RightsView()) == 0) {}
RightsKept::~RightsKept() {
  if (open_) FileCloseCounted(RightsView());
}

bool RequireRight(int right) {
  if (CurrentUserHasRight(right)) return true;
  Message(1528);
  return false;
}

void Browse_USR() {
  static const BrowseDesc desc = MakeAccountList();
  if (!CurrentUserHasRight(right::Administrator)) {
    ProcedureFrame frame;
    Message(1528);
    return;
  }
  Browse(desc).Run();
}

void Change_USR() {
  static const FormDesc desc = MakeAccountForm();
  Form(desc).Run();
}

void Change_USR_Pass() {
  ProcedureFrame frame;
  std::string current, password, repeat;
  if (FileOpen_USR_() != 0) return;
  rt::Window w(PasswordWindow(current, password, repeat));
  w.Open();
  RestoreWindowPlace(SettingsFile, "Change:USR:Pass");
  if (!ReadCurrentAccount()) {
    // Deleted by another station since the login: the program ends, as its
    // message says.
    rt::HaltProgram(1, WindowText(26));
  }
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow: w.Select(w.Control("?OLDPASS")); break;
      case EventCode::Accepted:
        if (e.control == w.Control("?OKBUTTON")) {
          w.Update();
          if (!ReadCurrentAccount()) {
            rt::HaltProgram(1, WindowText(26));
          } else if (!PasswordMatches(files::GetString(USR_, USR_PASSWORD), current)) {
            Message(1525);
            Wipe(current);
            w.Display();
            w.Select(w.Control("?OLDPASS"));
          } else if (text::TrimRight(password) != text::TrimRight(repeat)) {
            Message(1520);
            w.Select(w.Control("?PASSW"));
          } else {
            // Only the password changes, over the record as just read: a
            // change another station made since then fails the write (89)
            // instead of being overwritten.
            const std::optional<std::string> hash = HashPassword(password);
            if (!hash) {
              Message(1535);
            } else {
              files::SetString(USR_, USR_PASSWORD, *hash);
              files::Put(USR_);
              if (files::ErrorCode() == 0)  // news, not an error: captioned as the window
                rt::ShowMessage(WindowText(1523), WindowText(1521), "", rt::button::Ok);
              else
                Message(1522);
            }
            w.Post(EventCode::CloseWindow);
          }
        } else if (e.control == w.Control("?CANCELBUTTON")) {
          w.Post(EventCode::CloseWindow);
        }
        break;
      default: break;
    }
  }
  Wipe(current);
  Wipe(password);
  Wipe(repeat);
  files::Clear(USR_);
  FileClose_USR_();
  SaveWindowPlace(SettingsFile, "Change:USR:Pass");
  w.Close();
}

}  // namespace kest::core

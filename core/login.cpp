#include "core/login.h"

#include "core/accounts.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/passwords.h"
#include "core/persons.h"
#include "core/procedure_frame.h"
#include "core/warnings.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

std::string CurrentUser;

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;

constexpr std::size_t kCurrentUserWidth = 40;
constexpr long kRightCount = 5;  // USR_:ACCESS [1] to [5]

using rt::Button;
using rt::Control;

void Message(long text, long caption = 17) {
  rt::ShowMessage(WindowText(text), WindowText(caption), rt::icon::Hand, rt::button::Ok);
}

// The frame's menu stays out of sight until someone has logged in, so a
// failed login never shows it.
class HiddenFrameMenu {
 public:
  HiddenFrameMenu() {
    frame_ = rt::AppFrame();
    if (!frame_) return;
    for (const rt::MenuItemState& m : frame_->menu())
      if (m.parent == 0 && !m.hide) hidden_.push_back(m.id);
    for (int id : hidden_) frame_->Set(id, rt::Prop::Hide, 1L);
  }
  // After a successful login only: a failed one ends the program with the
  // menu still hidden.
  void Show() {
    if (frame_ && frame_ == rt::AppFrame())
      for (int id : hidden_) frame_->Set(id, rt::Prop::Hide, 0L);
    hidden_.clear();
  }
  HiddenFrameMenu(const HiddenFrameMenu&) = delete;
  HiddenFrameMenu& operator=(const HiddenFrameMenu&) = delete;

 private:
  rt::Window* frame_ = nullptr;
  std::vector<int> hidden_;
};

rt::WindowDesc LoginWindow(std::string& password) {
  rt::WindowDesc d;
  d.label = "P21$WINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Вход в систему(1500)";
  d.titleNumber = 1500;
  d.icon = "key04.ico";
  d.at = {0, 0, 180, 124};
  d.centered = true;
  d.controls.push_back(PasswordEntry("?PASS_STR", {56, 92, 74, 11}, rt::Bind(password)));
  rt::ControlDesc list = Control("?USR", ControlType::List, {4, 16, 172, 70});
  list.format = TranslatedFormat({{"80L(2)~"}, {"", 1502}, {"~@s20@"}});
  list.vscroll = true;
  d.controls.push_back(list);
  d.controls.push_back(Control("?PASS_STR:PROMPT", ControlType::Prompt, {4, 93, 50, 10}, "Пароль:(1503)", 1503));
  rt::ControlDesc ok = Button("?BUTTON1", {134, 90, 42, 14}, "OK(1)", 1, "key04.ico");
  ok.defaultButton = true;
  d.controls.push_back(ok);
  d.controls.push_back(Control("?STRING1", ControlType::String, {4, 4, 120, 10}, "Фамилия, И.О.:(1504)", 1504));
  return d;
}

rt::WindowDesc FirstAccountWindow(std::string& family, std::string& password, std::string& repeat) {
  rt::WindowDesc d;
  d.label = "FIRST$ACCOUNT";
  d.kind = rt::WindowKind::Plain;
  d.title = "Первая учетная запись(1527)";
  d.titleNumber = 1527;
  d.icon = "key04.ico";
  d.at = {0, 0, 220, 104};
  d.centered = true;
  d.controls.push_back(Control("?NOTE", ControlType::String, {4, 4, 212, 20},
                               "Учетных записей пока нет. Создайте учетную запись администратора.(1526)", 1526));
  d.controls.push_back(Control("?FAMILY:PROMPT", ControlType::Prompt, {4, 30, 80, 10}, "Фамилия, И.О.:(1504)", 1504));
  rt::ControlDesc f = Control("?FAMILY", ControlType::Entry, {90, 29, 100, 11});
  f.picture = "@s20";
  f.variable = rt::Bind(family);
  d.controls.push_back(f);
  d.controls.push_back(Control("?PASS:PROMPT", ControlType::Prompt, {4, 46, 80, 10}, "Пароль:(1503)", 1503));
  d.controls.push_back(PasswordEntry("?PASS", {90, 45, 100, 11}, rt::Bind(password)));
  d.controls.push_back(Control("?REPEAT:PROMPT", ControlType::Prompt, {4, 62, 80, 10}, "Повторите пароль(1519)", 1519));
  d.controls.push_back(PasswordEntry("?REPEAT", {90, 61, 100, 11}, rt::Bind(repeat)));
  rt::ControlDesc ok = Button("?OK", {118, 84, 46, 14}, "Создать(1532)", 1532, "ok.gif");
  ok.defaultButton = true;
  d.controls.push_back(ok);
  d.controls.push_back(Button("?CANCEL", {168, 84, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  return d;
}

// Adds the account in the buffer's place; true when it was written.
bool AddFirstAccount(const std::string& family, const std::string& password) {
  files::Clear(USR_);
  files::BlobEmpty(USR_, USR_PHOTO);
  files::SetInt(USR_, USR_ID, NextCounter("USR_"));
  files::SetString(USR_, USR_FAMILY, family);
  files::SetString(USR_, USR_PASSWORD, HashPassword(password));
  for (int right = 1; right <= kRightCount; ++right) files::SetInt(USR_, USR_ACCESS, 1, right);
  files::Add(USR_);
  const int err = files::ErrorCode();
  if (err == 0) return true;
  if (err == files::kDuplicateKey)
    ShowWarning(24, "По алфавиту(15)");  // another station made the same account meanwhile
  else
    ShowWarning(14);
  return false;
}

}  // namespace

bool FillUserList(std::vector<std::string>& list) {
  list.clear();
  files::Set(USR_, USR_BY_ID);
  if (files::ErrorCode() != 0) {
    ShowWarning(36);
    return true;
  }
  for (;;) {
    files::Next(USR_);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) return true;
    if (err != 0) {
      ShowWarning(35, "USR_");
      return false;
    }
    list.push_back(std::string(text::TrimRight(files::GetString(USR_, USR_FAMILY))));
  }
}

bool ReadCurrentAccount() {
  files::Clear(USR_);
  files::SetString(USR_, USR_FAMILY, text::Clip(CurrentUser, kPasswordWidth));
  files::Watch(USR_);
  files::Get(USR_, USR_BY_FAMILY);
  return files::ErrorCode() == 0;
}

bool CheckLogin(const std::string& typed) {
  PasswordCheck check = PasswordCheck::Wrong;
  if (ReadCurrentAccount()) check = CheckPassword(files::GetString(USR_, USR_PASSWORD), typed);
  if (check == PasswordCheck::Wrong) {
    rt::Beep();
    rt::ShowMessage(WindowText(1511), WindowText(1512), rt::icon::Hand, rt::button::Ok);
    rt::HaltProgram(1, WindowText(1512));
  }
  CurrentUser = text::TrimRight(files::GetString(USR_, USR_FAMILY));
  if (check == PasswordCheck::RightClearText) {
    // Accepted once as stored by older versions, then kept as a hash only.
    // A failed write leaves the old value; the next login tries again.
    files::SetString(USR_, USR_PASSWORD, HashPassword(typed));
    files::Put(USR_);
  }
  files::Clear(USR_);
  FileClose_USR_();
  return true;
}

bool FirstAccount() {
  ProcedureFrame frame;
  std::string family, password, repeat;
  rt::Window w(FirstAccountWindow(family, password, repeat));
  w.Open();
  bool made = false;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow: w.Select(w.Control("?FAMILY")); break;
      case EventCode::Accepted:
        if (e.control == w.Control("?OK")) {
          w.Update();
          const std::string name(text::TrimRight(text::Clip(family, kPasswordWidth)));
          if (name.empty()) {
            Message(1531);
            w.Select(w.Control("?FAMILY"));
          } else if (text::TrimRight(password) != text::TrimRight(repeat)) {
            Message(1520);
            w.Select(w.Control("?REPEAT"));
          } else if (AddFirstAccount(name, password)) {
            CurrentUser = text::TrimRight(files::GetString(USR_, USR_FAMILY));
            files::Clear(USR_);
            made = true;
            frame.response = response::Completed;
            w.Post(EventCode::CloseWindow);
          }
        } else if (e.control == w.Control("?CANCEL")) {
          w.Post(EventCode::CloseWindow);
        }
        break;
      default: break;
    }
  }
  w.Close();
  Wipe(password);
  Wipe(repeat);
  return made;
}

void Login() {
  ProcedureFrame frame;
  HiddenFrameMenu hideMenu;
  FileOpen_USR_();
  if (files::Records(USR_) == 0 && files::ErrorCode() == 0 && FirstAccount()) {
    FileClose_USR_();
    hideMenu.Show();
    return;
  }

  std::string password;  // PASS_STR
  std::vector<std::string> users;
  rt::Window w(LoginWindow(password));
  w.Open();
  const int list = w.Control("?USR");
  w.SetListSource(list, {.count = [&] { return users.size(); },
                         .row = [&](size_t i) { return rt::ListRow{{users[i]}}; }});
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow: {
        if (!FillUserList(users)) {
          users.clear();
          CurrentUser.clear();
          w.Post(EventCode::CloseWindow);
          break;
        }
        long selected = 0;
        if (users.empty()) {
          CurrentUser.clear();
        } else if (!text::TrimRight(CurrentUser).empty()) {
          for (size_t i = 0; i < users.size() && selected == 0; ++i)
            if (users[i] == text::TrimRight(CurrentUser)) selected = static_cast<long>(i) + 1;
        } else {
          selected = 1;
          CurrentUser = users.front();
        }
        w.Display();
        w.Set(list, rt::Prop::Selected, selected);
        w.Select(w.Control("?PASS_STR"));
        break;
      }
      case EventCode::NewSelection:
        if (e.control == list) {
          const long row = w.GetLong(list, rt::Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(users.size()))
            CurrentUser = text::Clip(users[static_cast<size_t>(row - 1)], kCurrentUserWidth);
        }
        break;
      case EventCode::Accepted:
        if (e.control == w.Control("?BUTTON1")) w.Post(EventCode::CloseWindow);
        break;
      default: break;
    }
  }
  // OK, the close box and Esc all come here: the check runs with what was
  // typed, so closing the window is no way past it.
  w.Update();
  std::string typed = password;
  Wipe(password);
  w.Close();
  CheckLogin(typed);
  Wipe(typed);
  hideMenu.Show();
}

void RegisterAccountProcedures() {
  rt::RegisterProcedure("Login", &Login);
  rt::RegisterProcedure("Browse:USR", &Browse_USR);
  rt::RegisterProcedure("Change:USR", &Change_USR);
  rt::RegisterProcedure("Change:USR:Pass", &Change_USR_Pass);
  rt::RegisterProcedure("Browse:SPC", &Browse_SPC);
  rt::RegisterProcedure("View:USR", &View_USR);
}

}  // namespace kest::core

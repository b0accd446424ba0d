#include "core/login.h"

#include "core/accounts.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "core/passwords.h"
#include "core/persons.h"
#include "core/procedure_frame.h"
#include "core/std_message.h"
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
long CurrentUserId = 0;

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
  SetListFormat(list, {{"80L(2)~"}, {"", 1502}, {"~@s20@"}});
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
  AddPasswordRow(d, "?PASS", {4, 46, 80, 10}, {90, 45, 100, 11}, "Пароль:(1503)", 1503, rt::Bind(password));
  AddPasswordRow(d, "?REPEAT", {4, 62, 80, 10}, {90, 61, 100, 11}, "Повторите пароль(1519)", 1519, rt::Bind(repeat));
  AddOkCancel(d, {118, 84, 46, 14}, {168, 84, 48, 14}, "Создать(1532)", 1532);
  return d;
}

// Adds the account in the buffer's place; true when it was written.
bool AddFirstAccount(const std::string& family, const std::string& password) {
  const std::optional<std::string> hash = HashPassword(password);
  if (!hash) {
    Message(1535);
    return false;
  }
  files::Clear(USR_);
  files::BlobEmpty(USR_, USR_PHOTO);
  files::SetInt(USR_, USR_ID, NextCounter("USR_"));
  files::SetString(USR_, USR_FAMILY, family);
  files::SetString(USR_, USR_PASSWORD, *hash);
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

// The login failed: a beep, the message, and the program ends.
[[noreturn]] void LoginRefused(const std::string& text) {
  rt::Beep();
  // Shown as composed: an error code in it, "(90)", is no text number.
  rt::MessageArgs box;
  box.text = text;
  box.caption = WindowText(1512);
  box.icon = rt::icon::Hand;
  box.buttons = std::to_string(rt::button::Ok);
  box.defaultButton = rt::button::Ok;
  ShowComposedMessage(box);
  rt::HaltProgram(1, WindowText(1512));
}

constexpr long kDamagedFile = 8909;  // "Файл данных повреждён, программа его не читает"

// Whether the last failure was the file's own damage: a page or a value
// the driver refused, or SQLite finding the file malformed.
bool FileDamaged() {
  const int code = files::ErrorCode();
  if (code == files::kBadLayout) return true;
  const int sqlite = files::FileErrorCode() & 0xFF;
  return code == files::kDriverError && (sqlite == 11 /* SQLITE_CORRUPT */ || sqlite == 26 /* SQLITE_NOTADB */);
}

// What the driver said of the last failed operation on file, for a message:
// a damaged file is called so, not left to be read from an error code.
std::string FileFailure(const files::Declaration& file) {
  // taken before the text lookup, which reads a file of its own
  const bool damaged = FileDamaged();
  std::string error = files::ErrorText() + " (" + std::to_string(files::ErrorCode()) + ")";
  if (const std::string detail = files::FileErrorText(); !detail.empty()) error += " " + detail;
  return files::Name(file) + ": " + (damaged ? WindowText(kDamagedFile) + ": " : std::string()) + error;
}

// True when file holds records, or is there but cannot be read: only a
// file that is missing or empty counts as holding nothing.
bool HoldsRecords(const files::Declaration& file) {
  const bool wasOpen = files::FileStatus(file) != 0;
  if (!wasOpen) {
    files::Open(file, files::kShared);
    const int err = files::ErrorCode();
    if (err == files::kFileNotFound || err == files::kPathNotFound) return false;
    if (err != 0) return true;
  }
  const std::int64_t n = files::Records(file);
  const bool holds = files::ErrorCode() != 0 || n > 0;
  if (!wasOpen) files::Close(file);
  return holds;
}

// True when the parameter file holds something besides what the
// preparation makes on a fresh start (or cannot be read).
bool HoldsOwnParameters() {
  const bool wasOpen = files::FileStatus(STP) != 0;
  if (!wasOpen) {
    files::Open(STP, files::kShared);
    const int err = files::ErrorCode();
    if (err == files::kFileNotFound || err == files::kPathNotFound) return false;
    if (err != 0) return true;
  }
  bool own = false;
  files::Set(STP);
  for (;;) {
    files::Next(STP);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      own = true;
      break;
    }
    const long id = static_cast<long>(files::GetInt(STP, STP_ID));
    const std::string stored = files::GetString(STP, STP_PAR);  // value below points into it
    const std::string_view value = text::TrimRight(stored);
    const bool installed = (id == kEnterpriseNameParameter && value == text::TrimRight(LangText(1806))) ||
                           (id == kOwnerPasswordParameter &&
                            (value == text::TrimRight(DefaultOwnerPassword) || IsOwnerVerifier(value)));
    if (!installed) {
      own = true;
      break;
    }
  }
  files::Clear(STP);
  if (!wasOpen) files::Close(STP);
  return own;
}

}  // namespace

bool NewDataSet() {
  return !HoldsRecords(USR_) && !HoldsRecords(TR) && !HoldsRecords(HRD) && !HoldsOwnParameters();
}

bool FillUserList(std::vector<std::string>& list, std::string* failure) {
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
      if (failure != nullptr) *failure = FileFailure(USR_);
      ShowWarning(35, "USR_");
      return false;
    }
    list.push_back(std::string(text::TrimRight(files::GetString(USR_, USR_FAMILY))));
  }
}

bool ReadCurrentAccount() {
  files::Clear(USR_);
  if (CurrentUserId == 0) return false;
  files::SetInt(USR_, USR_ID, CurrentUserId);
  files::Watch(USR_);
  files::Get(USR_, USR_BY_ID);
  return files::ErrorCode() == 0;
}

bool CheckLogin(const std::string& typed) {
  files::Clear(USR_);
  files::SetString(USR_, USR_FAMILY, text::Clip(CurrentUser, kPasswordWidth));
  files::Get(USR_, USR_BY_FAMILY);
  const int err = files::ErrorCode();
  // A file that cannot be read says so: taking it for a wrong password
  // would send the user looking for a fault that is not his.
  if (err != 0 && err != files::kNotFound) LoginRefused(WindowText(1533) + " " + FileFailure(USR_));
  if (err != 0 || !PasswordMatches(files::GetString(USR_, USR_PASSWORD), typed)) {
    files::Clear(USR_);
    LoginRefused(WindowText(1511));
  }
  CurrentUser = text::TrimRight(files::GetString(USR_, USR_FAMILY));
  CurrentUserId = static_cast<long>(files::GetInt(USR_, USR_ID));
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
            CurrentUserId = static_cast<long>(files::GetInt(USR_, USR_ID));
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
  if (files::Records(USR_) == 0 && files::ErrorCode() == 0) {
    // Every right to whoever starts the program is for a data set that has
    // nothing yet. One whose accounts file was lost, or a settings file
    // that points at another, would otherwise be handed to anyone.
    if (!NewDataSet()) LoginRefused(WindowText(1534) + " " + files::Name(USR_));
    if (FirstAccount()) {
      FileClose_USR_();
      hideMenu.Show();
      return;
    }
  }

  std::string password;  // PASS_STR
  std::vector<std::string> users;
  std::string unreadable;  // why the list could not be read
  rt::Window w(LoginWindow(password));
  w.Open();
  const int list = w.Control("?USR");
  w.SetListSource(list, {.count = [&] { return users.size(); },
                         .row = [&](size_t i) { return rt::ListRow{{users[i]}}; }});
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow: {
        if (!FillUserList(users, &unreadable)) {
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
  // A list that could not be read is a damaged or unreadable file, not a
  // wrong password: the check would find no account and say so.
  if (!unreadable.empty()) {
    Wipe(typed);
    LoginRefused(WindowText(1533) + " " + unreadable);
  }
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

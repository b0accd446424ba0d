#include "core/parameters.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/handover_password.h"
#include "core/integrity.h"
#include "core/lang_text.h"
#include "core/listed_owner_files.h"
#include "core/owner_files.h"
#include "core/owner_key.h"
#include "core/procedure_frame.h"
#include "core/stray_asset_file.h"
#include "core/warnings.h"
#include "core/window_scaler.h"
#include "core/window_helpers.h"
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

// The first data file that follows DataOwner, is there and does not open
// with password ("" when there is none): a parameter made now would lock
// the station out of its own data.
std::string OwnerFileRefusing(const std::string& password) {
  const std::string kept = DataOwner;
  DataOwner = password;
  std::string refusing;
  for (const files::Declaration* d : DataOwnerFiles()) {
    if (files::FileStatus(*d) != 0) continue;  // open: this station holds its password
    files::Open(*d, files::kReadShared);
    const int code = files::ErrorCode();
    if (code == 0) files::Close(*d);
    if (code == files::kAccessDenied && files::FileErrorText() == "неверный пароль владельца") {
      refusing = files::Name(*d);
      break;
    }
  }
  DataOwner = kept;
  return refusing;
}
bool OwnerFilesRefuse(const std::string& password) { return !OwnerFileRefusing(password).empty(); }

// The parameter file is missing or has lost the owner password while data
// files under a password of their own exist: nothing may be made up.
[[noreturn]] void StopForLostOwnerPassword() {
  const std::string message = WindowText(1808) + " (" + files::Name(STP) + ")";
  rt::ShowMessage(message, WindowText(17), rt::icon::Hand, rt::button::Ok);
  rt::HaltProgram(1);
}

// The value parameter 100 held before the station kept the password: the
// owner password in its first 20 characters, the ones before it in the
// next twenties, the most recent first.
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
  // The accounts file of a data set made before it was enciphered, and the
  // files of one that never changed its password, are under the
  // installation's password: they take the current one at their next open.
  std::vector<std::string> known = OwnerHistory();
  if (known.size() >= files::kOwnerHistory) known.resize(files::kOwnerHistory - 1);
  known.push_back(std::string(text::TrimRight(DefaultOwnerPassword)));
  files::SetPreviousOwnerPasswords(&DataOwner, known);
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

// ---- the station's key of the owner password -----------------------------------------

constexpr long kAskTitle = 8903;    // "Пароль владельца файлов данных"
constexpr long kAskNote = 8904;     // how the station gets the password
constexpr long kAskRefused = 8905;  // the typed password is not the data set's
constexpr long kKeyNotKept = 8906;  // the station's key file cannot be written
constexpr long kKeyNotRead = 8915;  // the station's key file cannot be read
constexpr long kNoKey = 8907;       // the program stops without the password
constexpr long kAskForeign = 8911;  // a data file under an owner password this station does not know
constexpr long kAskChange = 8914;   // if a change of the password is under way: the other one

std::string KeySet() { return OwnerKeySet(files::Name(STP)); }

// Why the last read or write of the station's key file failed.
std::string& KeyFailure() {
  thread_local std::string why;
  return why;
}
bool ReadKey(const std::string& set, OwnerKey& key) {
  KeyFailure().clear();
  return ReadOwnerKey(set, key, &KeyFailure());
}
bool WriteKey(const std::string& set, const OwnerKey& key) {
  KeyFailure().clear();
  return WriteOwnerKey(set, key, &KeyFailure());
}

// The key file named, and what kept it from being read or written.
void KeyMessage(long text) {
  std::string message = WindowText(text) + " (" + OwnerKeyPath() + ")";
  if (!KeyFailure().empty()) message += ": " + KeyFailure();
  rt::ShowMessage(message, WindowText(kAskTitle), rt::icon::Hand, rt::button::Ok);
}
[[noreturn]] void StopWithoutKey(long text) {
  KeyMessage(text);
  rt::HaltProgram(1);
}

std::string Owner(std::string_view password) {
  return std::string(text::TrimRight(text::Clip(password, kDataOwnerWidth)));
}

// The passwords before current, most recent first, without repeats.
std::vector<std::string> Earlier(const std::string& current, const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& one : list) {
    const std::string p = Owner(one);
    if (p.empty() || p == current || std::find(out.begin(), out.end(), p) != out.end()) continue;
    if (out.size() == files::kOwnerHistory) break;
    out.push_back(p);
  }
  return out;
}

void TakeKey(const OwnerKey& key) {
  DataOwner = Owner(key.current);
  KeepOwnerHistory(Earlier(DataOwner, key.previous));
}

// below: the note's height beyond its three lines (a note that names a
// file takes up to six).
rt::WindowDesc AskWindow(std::string& typed, long note = kAskNote, long below = 0) {
  rt::WindowDesc d;
  d.label = "OWNERKEY$WINDOW";
  d.kind = rt::WindowKind::Plain;
  d.title = "Пароль владельца файлов данных(8903)";
  d.titleNumber = kAskTitle;
  d.icon = "key04.ico";
  d.at = {0, 0, 240, 78 + below};
  d.centered = true;
  d.controls.push_back(
      Control("?NOTE", ControlType::String, {4, 4, 232, 30 + below}, "(" + std::to_string(note) + ")", note));
  AddPasswordRow(d, "?PASS", {4, 41 + below, 44, 10}, {50, 40 + below, 186, 11}, "Пароль:(1503)", 1503, rt::Bind(typed));
  AddOkCancel(d, {136, 58 + below, 48, 14}, {188, 58 + below, 48, 14});
  return d;
}

// Window 8903 with `note` (or, when given, noteText in its place) until
// `took` accepts what was typed (it then keeps what it needs of it) or the
// user gives up: a refusal says so and asks again. The typed text is wiped
// before return. False when given up.
bool AskUntilTaken(long note, const std::function<bool(const std::string&)>& took, const std::string& noteText = {}) {
  std::string typed;
  rt::Window w(AskWindow(typed, note, noteText.empty() ? 0 : 20));
  w.Open();
  if (!noteText.empty()) w.Set(w.Control("?NOTE"), Prop::Text, noteText);
  bool done = false;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code == EventCode::OpenWindow) w.Select(w.Control("?PASS"));
    if (e.code != EventCode::Accepted) continue;
    if (e.control == w.Control("?OK")) {
      w.Update();
      if (took(typed)) {
        done = true;
        w.Post(EventCode::CloseWindow);
      } else {
        rt::ShowMessage(WindowText(kAskRefused), WindowText(kAskTitle), rt::icon::Hand, rt::button::Ok);
        w.Select(w.Control("?PASS"));
      }
    } else if (e.control == w.Control("?CANCEL")) {
      w.Post(EventCode::CloseWindow);
    }
  }
  w.Close();
  Wipe(typed);
  return done;
}

// The station holds no password that verifier admits: the administrator
// types it here once. False when given up.
bool AskOwnerPassword(const std::string& verifier, OwnerKey& key) {
  return AskUntilTaken(kAskNote, [&](const std::string& typed) {
    if (!OwnerVerifierAdmits(verifier, Owner(typed))) return false;
    std::vector<std::string> before{key.current};
    before.insert(before.end(), key.previous.begin(), key.previous.end());
    key.current = Owner(typed);
    key.pending.clear();
    key.previous = Earlier(key.current, before);
    return true;
  });
}

// Parameter 100 admits the station's password, and yet the data file
// `refusing` opens with none the station keeps. It is under a password the
// station does not know: a change of the password at another station may
// be under way, or have stopped half-way (its files under the new or the
// old password, some of each), or the file is of another data set; the
// station cannot tell which. The window names the file and says so; a
// password typed is kept among the earlier ones once the files open with
// it, and the files under it take the current one. False when given up.
bool AskPasswordOfAChange(OwnerKey& key, const std::string& refusing) {
  const std::string note = WindowText(kAskForeign) + " (" + refusing + "). " + WindowText(kAskChange);
  return AskUntilTaken(kAskForeign, [&](const std::string& typed) {
    OwnerKey tried = key;
    std::vector<std::string> before{Owner(typed)};
    before.insert(before.end(), key.previous.begin(), key.previous.end());
    tried.previous = Earlier(Owner(key.current), before);
    TakeKey(tried);
    if (!Owner(typed).empty() && !OwnerFilesRefuse(DataOwner)) {
      key = tried;
      return true;
    }
    TakeKey(key);
    return false;
  }, note);
}

// The key in force, once every owner file is known to open with it.
void TakeKeyOfEveryFile(const std::string& set, OwnerKey& key) {
  TakeKey(key);
  const std::string refusing = OwnerFileRefusing(DataOwner);
  if (refusing.empty()) return;
  if (!AskPasswordOfAChange(key, refusing)) StopWithoutKey(kNoKey);
  if (!WriteKey(set, key)) KeyMessage(kKeyNotKept);  // in force for this run
  TakeKey(key);
}

// Parameter 100 (open, in STP's buffer) still holds value in clear: the
// password moves to the station's key, then the parameter keeps its
// verifier. A stop between the two leaves the parameter in clear and the
// key written: the next start does it again. 0 done, 1 the key not
// written (the parameter stays as it is), 2 the parameter not written.
int MoveOver(const std::string& set, OwnerKey& key, const std::string& value) {
  std::vector<std::string> before = PreviousOwners(value);
  before.insert(before.end(), key.previous.begin(), key.previous.end());
  key.current = Owner(value);
  key.pending.clear();
  if (key.current.empty()) key.current = Owner(DefaultOwnerPassword);
  key.previous = Earlier(key.current, before);
  if (!WriteKey(set, key)) return 1;
  files::SetString(STP, STP_PAR, OwnerVerifier(key.current));
  files::Put(STP);
  return files::ErrorCode() == 0 ? 0 : 2;
}

// Whether parameter 100 is there now (read into STP's buffer).
bool ParameterMadeMeanwhile() {
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
  files::Get(STP, STP_BY_ID);
  return files::ErrorCode() == 0;
}

// Parameter 100 and the station's key give the owner password in force.
// Parameter 100 holds only a verifier; the station's key the password.
// Every step writes the key first, so that a stop between the two leaves
// a key the parameter's verifier (old or new) still admits.
bool TakeOwnerParameter() {
  const std::string set = KeySet();
  OwnerKey key;
  if (!ReadKey(set, key)) KeyMessage(kKeyNotRead);
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
  files::Get(STP, STP_BY_ID);
  const int err = files::ErrorCode();
  if (err != 0 && err != files::kNotFound) {
    // A damaged or busy file is no missing parameter: a new one would put
    // another password in force over the real one.
    SaveFileError();
    ShowWarning(35, STP.message_name);
    if (!key.current.empty()) TakeKey(key);
    return false;
  }
  if (err == files::kNotFound) {
    // A new data set gets a random password of its own, never the
    // installation's; a station that kept one for it (a stop before the
    // parameter was made) goes on with that one.
    const OwnerKey found = key;
    if (key.current.empty()) key.current = RandomOwnerPassword();
    key.current = Owner(key.current);
    key.pending.clear();
    // Kept before any file can take it (an open under a previous password
    // gives the file the current one).
    if (key.current.empty() || !WriteKey(set, key)) StopWithoutKey(kKeyNotKept);
    const bool refused = OwnerFilesRefuse(key.current) && OwnerFilesRefuse(DefaultOwnerPassword);
    int added = -1;
    if (!refused) {
      files::Clear(STP);
      files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
      files::SetString(STP, STP_NAME, LangText(1807));
      files::SetInt(STP, STP_TPAR, parameter_kind::String);
      files::SetString(STP, STP_PAR, OwnerVerifier(key.current));
      files::Add(STP);
      added = files::ErrorCode();
    }
    if (added != 0 && ParameterMadeMeanwhile()) {
      // Another station starting at the same moment made the data set,
      // under a password of its own: the one made here never was the data
      // set's. This station has none of it, as any other station.
      if (!WriteKey(set, found)) KeyMessage(kKeyNotKept);
      return TakeOwnerParameter();
    }
    if (refused) StopForLostOwnerPassword();
    TakeKey(key);
    return true;
  }
  const std::string value = files::GetString(STP, STP_PAR);
  if (!IsOwnerVerifier(value)) {
    // A data set from before.
    const OwnerKey kept = key;
    switch (MoveOver(set, key, value)) {
      case 1:
        KeyMessage(kKeyNotKept);
        key = kept;
        key.current = Owner(value);
        key.previous = Earlier(key.current, PreviousOwners(value));
        break;
      case 2:
        SaveFileError();  // moved at the next start
        ShowWarning(15, STP.message_name);
        break;
      default: break;
    }
    TakeKey(key);
    return true;
  }
  if (!key.pending.empty() && OwnerVerifierAdmits(value, key.pending)) {
    // A change that went through the files but stopped before the key
    // followed it.
    std::vector<std::string> before{key.current};
    before.insert(before.end(), key.previous.begin(), key.previous.end());
    key.current = Owner(key.pending);
    key.pending.clear();
    key.previous = Earlier(key.current, before);
    if (!WriteKey(set, key)) KeyMessage(kKeyNotKept);
  } else if (!key.current.empty() && OwnerVerifierAdmits(value, key.current)) {
    if (!key.pending.empty()) {
      // A change that never reached the parameter: kept among the earlier
      // passwords all the same, for any file that took it.
      std::vector<std::string> before{key.pending};
      before.insert(before.end(), key.previous.begin(), key.previous.end());
      key.pending.clear();
      key.previous = Earlier(Owner(key.current), before);
      if (!WriteKey(set, key)) KeyMessage(kKeyNotKept);
    }
  } else {
    if (!AskOwnerPassword(value, key)) StopWithoutKey(kNoKey);
    if (!WriteKey(set, key)) KeyMessage(kKeyNotKept);  // in force for this run
  }
  TakeKeyOfEveryFile(set, key);
  return true;
}

// ---- the re-stamp of the owner password ---------------------------------------------

// Every file under the password at once: the file layer locks them all
// before it writes any, and refuses while one is held elsewhere.
files::RestampResult ChangeOwnerFiles(const std::string& before, const std::string& after,
                                      const files::Declaration* record) {
  return files::ChangeOwnerPassword(DataOwnerFiles(), before, after, kParameterTimeout, record);
}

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
  rt::ControlDesc tab = Control("?TAB:1", ControlType::Tab, {4, 4, 252, 66}, "Константа(1926)", 1926);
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
  rt::ControlDesc valuePrompt = Control("?STP:PAR:PROMPT", ControlType::Prompt, {10, 42, 56, 10}, "Значение:(9404)", 9404);
  valuePrompt.parent = "?TAB:1";
  d.controls.push_back(valuePrompt);
  rt::ControlDesc value = Control("?STP:PAR", ControlType::Entry, {70, 41, button != 0 ? 158 : 180, 11});
  value.parent = "?TAB:1";
  value.picture = "@s255";
  value.msgNumber = 9403;  // its own message: 1926 names the parameter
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

enum class OwnerChange { kDone, kUnkept, kRefused };

// The change of the owner password from before to after, with the
// parameter record of STP read: the station's key takes the new password as
// pending before, and as current after, so that a stop anywhere leaves a
// key that the parameter's verifier admits at the next start. *refused
// says why the files refused it.
OwnerChange ChangeOwnerTo(const std::string& before, const std::string& after, files::RestampResult* refused) {
  const std::string set = KeySet();
  OwnerKey key;
  ReadKey(set, key);
  key.current = before;
  key.pending = after;
  if (!WriteKey(set, key)) return OwnerChange::kUnkept;
  const std::vector<std::string> history = HistoryAfter(before);
  files::SetString(STP, STP_PAR, OwnerVerifier(after));
  *refused = ChangeOwnerFiles(before, after, &STP);
  if (refused->code != 0) {
    key.pending.clear();
    WriteKey(set, key);  // a pending one the verifier does not admit is dropped at start anyway
    return OwnerChange::kRefused;
  }
  key.current = after;
  key.pending.clear();
  key.previous = Earlier(after, history);
  if (!WriteKey(set, key)) KeyMessage(kKeyNotKept);  // the next start takes the pending one
  DataOwner = after;
  KeepOwnerHistory(key.previous);
  ReencipherListedOwnerFiles();
  return OwnerChange::kDone;
}

// The save of parameter 100: the files and the parameter (its verifier) in
// one transaction, so that no stop in between can leave the files on a
// password that nobody holds.
long SaveOwnerPassword(Form& form) {
  (void)form;
  const std::string typed = files::GetString(STP, STP_PAR);
  const std::string before = Owner(DataOwner);
  if (IsOwnerVerifier(typed) && OwnerVerifierAdmits(typed, before)) return IntegrityUpdate_STP(1);  // the value untouched
  const std::string after = Owner(typed);
  if (before == after) {
    files::SetString(STP, STP_PAR, OwnerVerifier(before));
    return IntegrityUpdate_STP(1);
  }
  files::RestampResult r;
  switch (ChangeOwnerTo(before, after, &r)) {
    case OwnerChange::kUnkept:
      KeyMessage(kKeyNotKept);
      return 2;
    case OwnerChange::kRefused:
      files::SetString(STP, STP_PAR, typed);
      RestampRefused(r);
      return 2;  // the form stays open with the user's value
    case OwnerChange::kDone: break;
  }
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
  SetListFormat(list, {{"144L(2)|M~"}, {"", 1926}, {"~@s40@80L(2)|M~"}, {"", 1927}, {"~@s255@"}});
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
  rt::ControlDesc tab = Control("?TAB:2", ControlType::Tab, {4, 4, 254, 146}, "По номеру(1925)", 1925);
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

namespace {
std::vector<std::pair<const files::Declaration*, void (*)()>>& OtherOwnerFiles() {
  static std::vector<std::pair<const files::Declaration*, void (*)()>> files;
  return files;
}
}  // namespace

void AddDataOwnerFile(const files::Declaration* file, void (*name)()) {
  for (const auto& [d, n] : OtherOwnerFiles())
    if (d == file) return;
  OtherOwnerFiles().emplace_back(file, name);
}

std::vector<const files::Declaration*> DataOwnerFiles() {
  std::vector<const files::Declaration*> out;
  for (const files::Declaration* d : AllDeclarations())
    if ((d->attributes & files::kOwner) != 0 && d->owner == &DataOwner && FirstDeclaration(*d) == d) out.push_back(d);
  // Kept beside the dictionary's files, under the same password.
  HandOverPasswordPath();
  out.push_back(&HOPW);
  for (const auto& [d, name] : OtherOwnerFiles()) {
    name();
    out.push_back(d);
  }
  return out;
}

bool ChangeDataOwner(const std::string& newValue) {
  const std::string before = Owner(DataOwner);
  const std::string after = Owner(newValue);
  files::Open(STP, files::kShared);
  if (files::ErrorCode() != 0) {
    SaveFileError();
    ShowWarning(35, STP.message_name);
    return false;
  }
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
  files::Get(STP, STP_BY_ID);
  if (files::ErrorCode() != 0) {
    SaveFileError();
    files::Close(STP);
    ShowWarning(35, STP.message_name);
    return false;
  }
  files::RestampResult r;
  const OwnerChange done = ChangeOwnerTo(before, after, &r);
  files::Close(STP);
  switch (done) {
    case OwnerChange::kUnkept:
      KeyMessage(kKeyNotKept);
      return false;
    case OwnerChange::kRefused:
      RestampRefused(r);
      return false;
    case OwnerChange::kDone: break;
  }
  return true;
}

bool MoveOwnerPasswordOver() {
  files::Open(STP, files::kShared);
  if (files::ErrorCode() != 0) return false;
  files::Clear(STP);
  files::SetInt(STP, STP_ID, kOwnerPasswordParameter);
  files::Get(STP, STP_BY_ID);
  int code = files::ErrorCode() == 0 ? 0 : 2;
  if (code == 0) {
    const std::string value = files::GetString(STP, STP_PAR);
    OwnerKey key;
    ReadKey(KeySet(), key);
    if (!IsOwnerVerifier(value)) code = MoveOver(KeySet(), key, value);
    if (code == 0) {
      if (IsOwnerVerifier(value)) ReadKey(KeySet(), key);
      TakeKey(key);
    }
  }
  files::Close(STP);
  return code == 0;
}

// When the parameter cannot be read, the owner password stays what the
// preparation gave it; a blank one (nothing gave any) would make every new
// data file under no password at all, so the installation's value stands in.
namespace {
void KeepDataOwner() {
  if (!text::TrimRight(DataOwner).empty()) return;
  OwnerKey key;
  if (ReadKey(KeySet(), key) && !key.current.empty()) {
    TakeKey(key);
    return;
  }
  DataOwner = DefaultOwnerPassword;
}
}  // namespace

void Prepare_STP() {
  ProcedureFrame frame;
  // A missing parameter file would be made anew with a new password, over
  // files that need another one.
  if (!std::filesystem::exists(files::Name(STP))) {
    OwnerKey key;
    ReadKey(KeySet(), key);
    if ((key.current.empty() || OwnerFilesRefuse(Owner(key.current))) && OwnerFilesRefuse(DefaultOwnerPassword))
      StopForLostOwnerPassword();
  }
  if (FileOpen_STP() != 0) {
    KeepDataOwner();
    return;
  }
  rt::Window w(PrepareWindow());
  w.Open();
  w.Display();
  EnsureParameter(kEnterpriseNameParameter, 1805, LangText(1806));
  if (!TakeOwnerParameter()) KeepDataOwner();
  FileClose_STP();
  w.Close();
  // Asset records an earlier start kept beside the program join the data
  // set, under its password, before its files are brought under it.
  MoveStrayAssetFileAtStart();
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
    const long answer = rt::ShowMessage(WindowText(2201), WindowText(2202), rt::icon::Question,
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

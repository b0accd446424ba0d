/*
 * Holds the steps that the directory browses and forms share: rights, opening files, building
 * controls, resizing and merging. A form calls AttachScaler once its window has its restored
 * place, then passes events to ButtonsOrScaler, which runs the matching button or hands over to
 * ScalerEvent. Scalers sit in a map of the current thread, keyed by the form's address, so an
 * entry has to be dropped before its form goes away. Browses pass events to SheetAndHelp and start
 * merges through MergeFromBrowse, which exchanges request and answer with the merge procedure
 * through the thread's call values.
 */
#include "inventory/directory_common.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/accounts.h"
#include "core/refusal.h"
#include "core/window_helpers.h"
#include "core/window_scaler.h"
#include "inventory/rights.h"
#include "platform/runtime/thread.h"
#include "core/procedure_frame.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::inventory::detail {

namespace rt = kest::runtime;
using rt::EventCode;

bool DirectoryRight() { return RequireRight(core::right::References); }

// Only an insert or a delete is turned away here; a change passes and is left to ChangeAllowed.
// HasRight asks first, so the call values stay untouched for the form when entry is granted.
bool RefusedAtEntry(int right) {
  const long r = core::CallRequest();
  if (r != core::request::Insert && r != core::request::Delete) return false;
  if (HasRight(right)) return false;
  core::ProcedureFrame frame;  // takes and clears the call values; answers 2
  RequireRight(right);
  return true;
}

// All or nothing: if the third file fails, the second and then the first are closed and its error
// is returned. CloseFiles therefore belongs only after a result of 0.
int OpenFiles(std::span<const FileUse> files) {
  for (std::size_t i = 0; i < files.size(); ++i)
    if (int err = files[i].open()) {
      while (i > 0) files[--i].close();
      return err;
    }
  return 0;
}

void CloseFiles(std::span<const FileUse> files) {
  for (const FileUse& f : files) f.close();
}

void AddRecordButtons(rt::WindowDesc& d, long y, long width) {
  const struct {
    const char* use;
    const char* text;
    int number;
    const char* icon;
    int tip;
  } buttons[] = {{"?INSERT:3", "&Добавить(10)", 10, "new.gif", 36},
                 {"?CHANGE:3", "&Изменить(11)", 11, "edit.gif", 2189},
                 {"?DELETE:3", "&Удалить(12)", 12, "delete.gif", 2233}};
  // Each button starts 4 units after the last: with a width of 40 they stand at 8, 52 and 96.
  long x = 8;
  for (const auto& b : buttons) {
    rt::ControlDesc c = rt::Button(b.use, {x, y, width, 14}, b.text, b.number, b.icon);
    core::WithTip(c, b.tip);
    d.controls.push_back(c);
    x += width + 4;
  }
}

bool ChangeAllowed(core::Form& form) {
  if (form.request() != core::request::Change) return true;
  return DirectoryRight();
}

bool NameGiven(core::Form& form, const files::Declaration& file, std::string_view field, std::string_view entry) {
  if (form.request() == core::request::Delete) return true;
  rt::Window& w = *form.window();
  // Update brings the typed text into the file's buffer; without it the check below would read the
  // old value. A name of spaces alone counts as missing.
  w.Update();
  if (!text::TrimRight(files::GetString(file, field)).empty()) return true;
  if (int c = w.Control(entry)) core::RefuseFor(w, c, core::kTypeTheName);
  else core::RefuseInBox(&w, 0, core::kTypeTheName);
  return false;
}

void ClearForInsert(const files::Declaration& file) {
  files::Reget(file, files::Position{});
  files::Clear(file);
  // Each blob is emptied by name as well, so a new record does not start with the contents of the
  // one read before.
  for (const files::BlobDecl& b : file.blobs) files::BlobEmpty(file, b.name);
}

namespace {
// A form called from a form on the same thread has a scaler of its own.
using Scalers = std::map<const core::Form*, std::unique_ptr<core::WindowScaler>>;
// Being local to the thread, the map needs no lock, but a form must be attached and dropped on the
// same thread.
Scalers& ThreadScalers() { return rt::ThreadContext::current().local<Scalers>(); }
}  // namespace

void AttachScaler(core::Form& form) {
  rt::Window& w = *form.window();
  // The scaler learns the design size, then follows the restored place.
  const rt::Rect placed = w.GetPosition(0);
  const rt::Rect design = form.desc().window.at;
  // For a 200 by 100 design restored at 300 by 150, the window goes to 200 by 100 for Setup, then
  // back, and Rescale stretches the controls.
  w.SetPosition(0, {placed.x, placed.y, design.w, design.h});
  auto scaler = std::make_unique<core::WindowScaler>();
  scaler->Setup(w, 2);
  w.SetPosition(0, placed);
  scaler->Rescale();
  ThreadScalers()[&form] = std::move(scaler);
}

bool ScalerEvent(core::Form& form, const rt::Event& e) {
  if (e.code == EventCode::CloseDown) {
    // False lets the caller go on with its own handling of the closing.
    DropScaler(form);
    return false;
  }
  if (e.code != EventCode::Sized) return false;
  rt::Window& w = *form.window();
  rt::Rect at = w.GetPosition(0);
  const rt::Rect& min = form.desc().window.at;
  // Each side is held to the design size separately: 150 by 120 against a 200 by 100 design
  // becomes 200 by 120, before the controls are rescaled.
  if (at.w < min.w || at.h < min.h) {
    at.w = std::max(at.w, min.w);
    at.h = std::max(at.h, min.h);
    w.SetPosition(0, at);
  }
  auto it = ThreadScalers().find(&form);
  if (it != ThreadScalers().end() && it->second) it->second->Rescale();
  w.Display();
  return true;
}

void DropScaler(core::Form& form) { ThreadScalers().erase(&form); }

void AddSheet(rt::WindowDesc& d, rt::Rect at, const char* tab, std::string_view text, int number) {
  rt::AddControl(d, "?CURRENTTAB", rt::ControlType::Sheet, at);
  d.controls.push_back(OnTab(rt::Control(tab, rt::ControlType::Tab, at, text, number), "?CURRENTTAB"));
}

void AddSearch(rt::WindowDesc& d, const char* use, const files::Declaration& file, const char* field, int tip,
               rt::Rect at) {
  // The prompt and the entry both hang on "?TAB:2", so the window needs a tab of that name.
  d.controls.push_back(
      OnTab(rt::Control("?SSOFT:NAME:PROMPT", rt::ControlType::Prompt, {8, 22, 30, 10}, "Поиск:(14)", 14), "?TAB:2"));
  rt::ControlDesc c = rt::Control(use, rt::ControlType::Entry, at);
  c.picture = "@s40";
  c.variable = core::BindField(file, field);
  core::WithTip(c, tip);
  d.controls.push_back(OnTab(c, "?TAB:2"));
}

bool ButtonsOrScaler(core::Form& form, const rt::Event& e, std::initializer_list<FormButton> buttons) {
  // Control gives 0 for a name the window lacks, so an event without a control must not get as far
  // as the comparison.
  if (e.code == EventCode::Accepted && e.control != 0) {
    rt::Window& w = *form.window();
    for (const FormButton& b : buttons)
      if (e.control == w.Control(b.use)) {
        b.run(form);
        return true;
      }
    if (e.control == w.Control("?HELP")) return true;
  }
  return ScalerEvent(form, e);
}

rt::ControlDesc OnTab(rt::ControlDesc c, std::string_view tab) {
  c.parent = std::string(tab);
  return c;
}

bool SheetAndHelp(core::Browse& b, const rt::Event& e, std::string_view sheet) {
  if (e.control == 0) return false;
  rt::Window& w = b.window();
  if (e.control == w.Control(sheet) && (e.code == EventCode::Accepted || e.code == EventCode::NewSelection ||
                                        e.code == EventCode::TabChanging || e.code == EventCode::Selected)) {
    b.RefreshBrowse();
    return true;
  }
  if (e.code == EventCode::Accepted && e.control == w.Control("?HELP")) {
    b.RegetSelected();
    return true;
  }
  return false;
}

void MergeFromBrowse(core::Browse& b, void (*connect)()) {
  b.RegetSelected();
  core::CallRequest() = core::request::Delete;
  connect();
  // The answer is copied at once, before the browse calls below can change the call values. The
  // row leaves the list only after a completed merge; otherwise the page is just reset.
  const long answer = core::CallResponse();
  b.frame().request = b.frame().entryRequest;
  b.RefreshBrowse();
  b.ResetView();
  if (answer == core::response::Completed) b.RemoveCurrentRow();
  b.ResetPage(core::Browse::ResetMode::KeepPage);
  b.PostNewSelection();
  b.window().Select(b.listControl());
  b.frame().request = b.frame().entryRequest;
  b.frame().response = core::response::Cancelled;
  b.RefreshBrowse();
}

}  // namespace kest::inventory::detail

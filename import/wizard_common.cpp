/*
 * Keeps the hand-over files open for as long as a thread still uses them, and gives the import
 * windows their common steps for building, showing and reading. Opens and closes must come in
 * pairs, because both work on one count per declaration held in the thread's local storage. The
 * sheet helpers depend on order: the tabs are added in the sequence of the steps, and a step is
 * later found by its position in that sequence.
 */
#include "import/wizard_common.h"

#include <map>
#include <utility>

#include "core/warnings.h"
#include "core/window_texts.h"
#include "import/handover_password.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

namespace rt = kest::runtime;

struct HandOverCounts {
  std::map<const files::Declaration*, long> counts;
};
// The key is the declaration's address, so a copy of a declaration would be counted as a different
// file.
std::map<const files::Declaration*, long>& Counts() {
  return rt::ThreadContext::current().local<HandOverCounts>().counts;
}

}  // namespace

int OpenHandOver(const files::Declaration& file) {
  long& count = Counts()[&file];
  // A count above zero is not enough: if the file has been closed underneath it (status 0), it is
  // opened again and the count goes on from where it was.
  if (count == 0 || files::FileStatus(file) == 0) {
    // The data set's hand-over password as it is now: another station may
    // have changed it. A table that cannot be read leaves the one known.
    UseHandOverPassword();
    files::Open(file, files::kShared);
    const int code = files::ErrorCode();
    // A failed open returns before the count rises, so the caller must not close it.
    if (code != 0 && code != files::kAlreadyOpen) return code;
  }
  ++count;
  return 0;
}

void CloseHandOver(const files::Declaration& file) {
  auto& counts = Counts();
  auto it = counts.find(&file);
  // A close without a matching open is ignored. With two opens, the first close takes 2 to 1 and
  // leaves the file open; the second reaches 0 and closes it.
  if (it == counts.end() || it->second <= 0) return;
  if (--it->second == 0) files::Close(file);
}

long HandOverUseCount(const files::Declaration& file) {
  auto& counts = Counts();
  auto it = counts.find(&file);
  return it == counts.end() ? 0 : it->second;
}

bool CutTableSuffix(std::string& name) {
  // Cuts at the first match: "h.tps\!MAIN" becomes "h.tps".
  const std::size_t at = name.find("\\!");
  if (at == std::string::npos) return false;
  name.erase(at);
  return true;
}

void ImportFailure(std::string_view text, long caption) {
  rt::ShowMessage(text, core::WindowText(caption), rt::icon::Hand, rt::button::Ok);
}

void LetOthersRun() { rt::BatonYield yield; }

void ShowStep(rt::Window& w, std::string_view sheet, int tab) {
  const int s = w.Control(sheet);
  int ordinal = 0;
  for (const auto& c : w.controls()) {
    // Only this sheet's own tabs are counted, from 1, so a step number must equal its tab's place
    // in the window description.
    if (c.type != rt::ControlType::Tab || c.parent != s) continue;
    ++ordinal;
    w.Set(c.number, rt::Prop::Hide, ordinal == tab ? 0L : 1L);
  }
  w.Set(s, rt::Prop::Selected, static_cast<long>(tab));
}

rt::ControlDesc& On(rt::ControlDesc& c, const char* parent) {
  c.parent = parent;
  return c;
}

rt::ControlDesc& AddEntry(rt::WindowDesc& d, std::string_view use, rt::Rect at, const char* tab, const char* picture,
                          rt::Binding variable) {
  auto& e = On(rt::AddControl(d, use, rt::ControlType::Entry, at), tab);
  e.picture = picture;
  e.variable = std::move(variable);
  return e;
}

void AddWizardSheet(rt::WindowDesc& d, std::initializer_list<const char*> tabs, rt::Rect at, std::string_view title,
                    int titleNumber) {
  rt::AddControl(d, "?SHEET", rt::ControlType::Sheet, at);
  for (const char* t : tabs) On(rt::AddControl(d, t, rt::ControlType::Tab, at, title, titleNumber), "?SHEET");
}

void LookUpFile(rt::Window& w, std::string& name, long title, long patterns) {
  rt::FileDialogArgs a;
  a.kind = rt::FileDialogKind::OpenExisting;
  a.title = core::WindowText(title);
  a.patterns = core::WindowText(patterns);
  a.initial = name;
  if (auto path = rt::FileDialog(a)) name = *path;
  w.Display();
}

void RefuseMove(rt::Window& w, const rt::Rect& opened) {
  rt::Rect now = w.GetPosition();
  if (now.x == opened.x && now.y == opened.y) return;
  now.x = opened.x;
  now.y = opened.y;
  w.SetPosition(0, now);
}

bool ReadInKeyOrder(const files::Declaration& file, std::string_view key, std::string_view warnAs,
                    const std::function<void()>& take) {
  // The walk continues from the file's current position, so take must not move it; records taken
  // before an error stay with the caller.
  files::Set(file, key);
  for (;;) {
    files::Next(file);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) return true;
    if (err != 0) {
      core::SaveFileError();
      core::ShowWarning(35, warnAs);
      return false;
    }
    take();
  }
}

std::string FirstChars(std::string_view value, std::size_t n) { return text::Clip(value, n); }

}  // namespace kest::import

/*
 * Runs a form from opening its files to closing them, and copies record buffers to and from images
 * for it. Run calls openRoutine, loops over window events when that returns true, and calls
 * exitRoutine either way. OK leads to a Completed event, where save stores the history image and
 * picks the insert, change or delete routine; each sets the response and then closes the window or
 * keeps it open. The image taken at opening decides later whether a change has anything to write.
 * History images are shared by the whole process, keyed by procedure name and guarded by one
 * mutex.
 */
#include "core/form.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {

namespace rt = kest::runtime;
using rt::EventCode;

// ---------------------------------------------------------------- records

RecordImage TakeRecord(const files::Declaration& file, bool withBlobs) {
  // Values lie flat in declaration order, and a dim of 0 counts as one value: fields with dims 0,
  // 3, 0 give five values, the third field's at position 4. PutRecord and ImageValue rely on this
  // same layout.
  RecordImage image;
  for (size_t i = 0; i < file.fields.size(); ++i) {
    files::FieldRef ref{&file, static_cast<int>(i)};
    const int n = file.fields[i].dim == 0 ? 1 : file.fields[i].dim;
    for (int k = 1; k <= n; ++k) image.values.push_back(files::GetValue(ref, k));
  }
  if (withBlobs)
    for (const files::BlobDecl& b : file.blobs) image.blobs.push_back(files::BlobGet(file, b.name));
  return image;
}

// An image shorter than the record restores only its leading fields, so a blank image leaves the
// buffer untouched.
void PutRecord(const files::Declaration& file, const RecordImage& image) {
  size_t at = 0;
  for (size_t i = 0; i < file.fields.size(); ++i) {
    files::FieldRef ref{&file, static_cast<int>(i)};
    const int n = file.fields[i].dim == 0 ? 1 : file.fields[i].dim;
    for (int k = 1; k <= n && at < image.values.size(); ++k) files::SetValue(ref, image.values[at++], k);
  }
  for (size_t b = 0; b < image.blobs.size() && b < file.blobs.size(); ++b)
    files::BlobSet(file, file.blobs[b].name, image.blobs[b]);
}

files::Value ImageValue(const files::Declaration& file, const RecordImage& image, std::string_view field,
                        int index) {
  files::FieldRef ref = files::FindField(file, field);
  if (!ref.valid()) return std::string();
  size_t at = 0;
  // Adds up the values of the fields before this one. With dims 0, 3, 0, element 2 of the second
  // field is 1 + 1 = position 2, and the third field starts at 1 + 3 = position 4.
  for (int i = 0; i < ref.field; ++i) at += file.fields[static_cast<size_t>(i)].dim == 0 ? 1 : file.fields[static_cast<size_t>(i)].dim;
  at += static_cast<size_t>(index - 1);
  if (at < image.values.size()) return image.values[at];
  // A blank image: the field's empty value.
  if (file.fields[static_cast<size_t>(ref.field)].type == files::FieldType::String) return std::string();
  return std::int64_t{0};
}

bool DuplicateKey(const files::Declaration& file, std::string_view key) {
  RecordImage kept = TakeRecord(file);
  const files::Position had = files::GetPosition(file);
  files::Get(file, key);
  // On a change, finding the form's own record is no duplicate, so the positions are compared; on
  // an insert there is no current record and any hit counts. The result is taken before Reget,
  // which moves the file again.
  const bool found = files::ErrorCode() == 0 && (!had.valid() || files::GetPosition(file).record != had.record);
  // The test reads another record; the file goes back to the current record
  // it had (none, for an insert) and the buffer to the values entered.
  files::Reget(file, had);
  // Must follow Reget, so that the entered values are what remains in the buffer.
  PutRecord(file, kept);
  return found;
}

// ---------------------------------------------------------------- read-only

namespace {
constexpr long kViewOnlyText = 9400;  // "только просмотр"
}  // namespace

std::string ReadOnlyTitle(std::string_view title) {
  return std::string(title) + " (" + WindowText(kViewOnlyText) + ")";
}

void ShowFieldsReadOnly(rt::Window& w, const std::string& reason, const std::vector<std::string>& keepButtons) {
  // Works on a copy of the control list while the loop sets properties on the window.
  const std::vector<rt::ControlState> controls = w.controls();
  for (const rt::ControlState& c : controls) {
    bool input = true;
    switch (c.type) {
      case rt::ControlType::Entry:
      case rt::ControlType::Text: w.Set(c.number, rt::Prop::ReadOnly, 1L); break;
      case rt::ControlType::Spin:
      case rt::ControlType::Combo:
      case rt::ControlType::DropList:
      case rt::ControlType::Check:
      case rt::ControlType::Radio:
      case rt::ControlType::Option: w.Set(c.number, rt::Prop::Disable, 1L); break;
      case rt::ControlType::Button:
        if (std::find(keepButtons.begin(), keepButtons.end(), c.use) == keepButtons.end()) {
          w.Set(c.number, rt::Prop::Disable, 1L);
          break;
        }
        // A kept button, like the control types not listed, is skipped below and retains its own
        // tip and message.
        input = false;
        break;
      default: input = false; break;
    }
    if (!input) continue;
    w.Set(c.number, rt::Prop::Tip, reason);
    w.Set(c.number, rt::Prop::Msg, reason);
  }
  // Control 0 addresses the window itself. The suffix is added to the present title, so a second
  // call would add it twice.
  w.Set(0, rt::Prop::Text, ReadOnlyTitle(w.title()));
}

void Form::showReadOnly() {
  std::vector<std::string> keep = desc_.viewButtons;
  // Cancel stays usable so the user can leave; OK is disabled unless viewButtons names it.
  keep.push_back(desc_.cancelButton);
  ShowFieldsReadOnly(*window_, readOnlyReason_, keep);
}

// ---------------------------------------------------------------- history

namespace {
std::mutex g_history_mutex;
std::map<std::string, RecordImage>& Histories() {
  static std::map<std::string, RecordImage> h;
  return h;
}
}  // namespace

// Returns a copy made under the lock, so the caller can read it while another thread saves the
// same form. An unknown procedure gives a blank image.
RecordImage Form::History(const std::string& procedure) {
  std::lock_guard lock(g_history_mutex);
  auto it = Histories().find(procedure);
  return it == Histories().end() ? RecordImage{} : it->second;
}

void Form::ForgetHistory() {
  std::lock_guard lock(g_history_mutex);
  Histories().clear();
}

// ---------------------------------------------------------------- Form

Form::Form(const FormDesc& desc) : desc_(desc) {}

int Form::control(std::string_view use) const { return window_ ? window_->Control(use) : 0; }

void Form::TakeSaved() { saved_ = TakeRecord(*desc_.file); }

// A false return still leads to exitRoutine, which uses filesOpened_ and windowOpened_ to undo
// only what was done here.
bool Form::openRoutine() {
  if (desc_.openFiles && desc_.openFiles() != 0) {
    frame_.response = response::Cancelled;
    return false;
  }
  filesOpened_ = true;
  {
    // The history record is blank the first time the form runs.
    std::lock_guard lock(g_history_mutex);
    Histories().try_emplace(desc_.procedure);
  }
  if (desc_.snapshot) desc_.snapshot();
  TakeSaved();
  if (frame_.request == request::Insert && desc_.variant != FormVariant::C) {
    if (desc_.prime && !desc_.prime(*this)) {
      frame_.response = response::Cancelled;
      return false;
    }
    // Taken again so that the primed values, not the buffer before priming, are the starting
    // point.
    TakeSaved();
  }
  if (frame_.request == request::Delete && desc_.variant == FormVariant::A) {
    deleteBeforeWindow();
    return false;
  }
  window_ = std::make_unique<rt::Window>(desc_.window);
  window_->Open();
  windowOpened_ = true;
  RestoreWindowPlace(SettingsFile, desc_.procedure);
  for (const auto& [use, field] : desc_.recallFields)
    if (int c = control(use)) window_->Alert(c, desc_.recallKey);
  if (desc_.afterOpen) desc_.afterOpen(*this);
  // Comes after afterOpen, so settings made by that hook cannot re-enable a control blocked here.
  if (frame_.request == request::Change && desc_.changeRefusal) {
    readOnlyReason_ = desc_.changeRefusal(*this);
    if (readOnly()) showReadOnly();
  }
  if (desc_.variant == FormVariant::C) {
    if (frame_.request == request::Insert) {
      ShowWarning(19);
      return false;
    }
    if (frame_.request == request::Delete) {
      ShowWarning(21);
      return false;
    }
  }
  return true;
}

// Yes to warning 18 tries again, any other answer gives up. The response is set only on success,
// and a missing remove counts as refused.
void Form::deleteBeforeWindow() {
  if (ShowWarning(32) != rt::button::Yes) return;
  for (;;) {
    long r;
    {
      rt::WaitCursor cursor;
      r = desc_.remove ? desc_.remove() : 1;
    }
    if (r == 0) {
      frame_.response = response::Completed;
      return;
    }
    if (ShowWarning(18) != rt::button::Yes) return;
  }
}

// Shared by the failed saves: shows the buffer again, returns the focus and clears CallNavigation.
// The paths that close the window after a write leave CallNavigation as it is.
void Form::stayOpen() {
  window_->Display();
  int first = desc_.firstControl.empty() ? window_->FirstField() : control(desc_.firstControl);
  if (first != 0) window_->Select(first);
  CallNavigation() = 0;
}

void Form::recall() {
  if (readOnly()) return;
  const int focus = window_->Focus();
  for (const auto& [use, field] : desc_.recallFields) {
    if (control(use) != focus) continue;
    // Before the first save the history is blank, so the field gets an empty string or 0. For a
    // DIM field only element 1 is recalled.
    RecordImage h = History(desc_.procedure);
    files::SetValue(files::FindField(*desc_.file, field), ImageValue(*desc_.file, h, field));
    window_->Display();
    return;
  }
}

void Form::onOk() {
  // (OK is disabled then; a press that comes anyway writes nothing)
  if (readOnly()) return;
  if (desc_.checkOk && !desc_.checkOk(*this)) return;
  // Both branches aim at the Completed event, the only place save is called from. A delete has no
  // entries to accept, so it posts the event directly.
  if (frame_.request == request::Delete) {
    window_->Post(EventCode::Completed);
  } else {
    window_->StartAcceptAll();
  }
}

void Form::saveInsert() {
  const files::Declaration& file = *desc_.file;
  int err = 0;
  if (desc_.insert) {
    err = desc_.insert();
  } else {
    files::Add(file);
    err = files::ErrorCode();
  }
  if (err == 0) {
    frame_.response = response::Completed;
    window_->Post(EventCode::CloseWindow);
    return;
  }
  // A negative code means the insert routine has already told the user, so no second warning is
  // shown.
  if (err < 0) {
    stayOpen();
    return;
  }
  bool told = false;
  if (err == files::kDuplicateKey) {
    // The first key that clashes names the fault and ends the search. If the first key is free and
    // the second is taken, warning 24 shows the second description and warning 14 is skipped.
    for (const FormKeyCheck& k : desc_.uniqueKeys)
      if (DuplicateKey(file, k.key)) {
        ShowWarning(24, k.description);
        told = true;
        break;
      }
  }
  // A duplicate that no tested key owns up to is still a failed insert:
  // say so rather than leave the user wondering why nothing happened.
  if (!told) ShowWarning(14);
  stayOpen();
}

void Form::saveChange() {
  for (;;) {
    // Set on each try, so every way out except a successful write answers Cancelled.
    frame_.response = response::Cancelled;
    // Stays 0 when neither the record nor the second one changed; the form then closes as
    // Completed without calling update.
    long r = 0;
    {
      rt::WaitCursor cursor;
      // The BLOBs count: a new photo or icon alone is a change to write.
      if (TakeRecord(*desc_.file) != saved_) r = desc_.update ? desc_.update(1) : 1;
      else if (desc_.secondChanged && desc_.secondChanged()) r = desc_.update ? desc_.update(1) : 1;
    }
    if (r == 0) {
      frame_.response = response::Completed;
      window_->Post(EventCode::CloseWindow);
      return;
    }
    if (r == 1) {
      long answer = ShowWarning(16);
      if (answer == rt::button::Yes) continue;
      if (answer == rt::button::No) {
        window_->Post(EventCode::CloseWindow);
        return;
      }
    }
    // Cancel, or the record as another station left it (result 2).
    stayOpen();
    return;
  }
}

// Warning 18 has three outcomes here: Yes tries again, No closes the window as Cancelled, and
// anything else keeps the form open.
void Form::saveDelete() {
  for (;;) {
    frame_.response = response::Cancelled;
    long r;
    {
      rt::WaitCursor cursor;
      r = desc_.remove ? desc_.remove() : 1;
    }
    if (r == 0) {
      frame_.response = response::Completed;
      window_->Post(EventCode::CloseWindow);
      return;
    }
    long answer = ShowWarning(18);
    if (answer == rt::button::Yes) continue;
    if (answer == rt::button::No) {
      window_->Post(EventCode::CloseWindow);
      return;
    }
    stayOpen();
    return;
  }
}

void Form::save() {
  {
    std::lock_guard lock(g_history_mutex);
    // Stored before the checks and the write, so the values can be recalled even if this save
    // fails. BLOBs are left out.
    Histories()[desc_.procedure] = TakeRecord(*desc_.file, false);
  }
  if (frame_.request != request::Delete && desc_.checkSecond && !desc_.checkSecond(*this)) {
    CallNavigation() = 0;
    return;
  }
  switch (frame_.request) {
    case request::Insert: saveInsert(); break;
    case request::Change: saveChange(); break;
    case request::Delete: saveDelete(); break;
    // Any other request closes the window with nothing written.
    default: window_->Post(EventCode::CloseWindow); break;
  }
}

bool Form::handleEvent(const rt::Event& e) {
  // The form's own hook sees each event first; returning true keeps the standard handling below
  // from running.
  if (desc_.onEvent && desc_.onEvent(*this, e)) return true;
  switch (e.code) {
    case EventCode::OpenWindow:
      // If GainFocus came first it has already drawn the window, and this step, including the
      // focus move, is skipped.
      if (!firstRefresh_) {
        firstRefresh_ = true;
        window_->Display();
        int first = desc_.firstControl.empty() ? window_->FirstField() : control(desc_.firstControl);
        if (first != 0) window_->Select(first);
      }
      return true;
    case EventCode::GainFocus:
      firstRefresh_ = true;
      window_->Display();
      return true;
    case EventCode::Rejected:
      RefuseValue(*window_, e.control);
      return true;
    case EventCode::CloseDown:
      frame_.response = response::Cancelled;
      return true;
    case EventCode::Completed:
      save();
      return true;
    case EventCode::AlertKey:
      // A hook may have alerted other keys, so only the recall key is handled here.
      if (rt::Keycode() == desc_.recallKey) {
        recall();
        return true;
      }
      return false;
    case EventCode::Accepted:
      // The test for 0 keeps an event without a control from counting as a button press.
      if (e.control != 0 && e.control == control(desc_.okButton)) {
        onOk();
        return true;
      }
      if (e.control != 0 && e.control == control(desc_.cancelButton)) {
        frame_.response = response::Cancelled;
        CallNavigation() = 0;
        window_->Post(EventCode::CloseWindow);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void Form::exitRoutine() {
  // Runs while the files and the window are still open, but also when opening failed or no window
  // was made, so the hook must allow for window() being null.
  if (desc_.beforeExit) desc_.beforeExit(*this);
  if (filesOpened_ && desc_.closeFiles) desc_.closeFiles();
  if (windowOpened_) {
    // The place is saved before Close, while the window still exists on screen.
    SaveWindowPlace(SettingsFile, desc_.procedure);
    window_->Close();
  }
  frame_.Leave();
}

void Form::Run() {
  if (openRoutine()) {
    while (window_->Accept()) handleEvent(window_->event());
  }
  exitRoutine();
}

}  // namespace kest::core

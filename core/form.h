// The form: the window that inserts, changes or deletes one record of one
// data file for a browse or another caller. It takes its request from the
// call values, prepares the record, shows it, checks it on OK, writes it
// through the file's integrity routines and answers in CallResponse.
//
// Every form of the program is a FormDesc run by the one Form class:
//
//   void Update_Vend() {
//     static const FormDesc desc = MakeVendForm();
//     Form(desc).Run();
//   }
//
// Variants: A deletes after a confirmation without opening its window, B
// shows the record and deletes it on OK, C never inserts or deletes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/procedure_frame.h"
#include "platform/files/files.h"
#include "platform/runtime/window.h"

namespace kest::core {

class Form;

enum class FormVariant { A, B, C };

// A copy of a record buffer: every field and DIM element, and the BLOBs.
struct RecordImage {
  std::vector<files::Value> values;
  std::vector<std::string> blobs;  // empty when taken without BLOBs
  friend bool operator==(const RecordImage&, const RecordImage&) = default;
};
RecordImage TakeRecord(const files::Declaration& file, bool withBlobs = true);
void PutRecord(const files::Declaration& file, const RecordImage& image);  // BLOBs only when held
// The value of a field in an image (index counts DIM elements from 1).
files::Value ImageValue(const files::Declaration& file, const RecordImage& image, std::string_view field,
                        int index = 1);

// The driver's duplicate test: another record of the file has the buffer's
// values in key. Leaves the buffer as it was.
bool DuplicateKey(const files::Declaration& file, std::string_view key);

struct FormKeyCheck {
  std::string key{};          // "VND:BY_NAME"
  std::string description{};  // text of warning 24: "По алфавиту(15)"
};

struct FormDesc {
  std::string procedure{};  // "Update:Vend": window place and history record
  const files::Declaration* file = nullptr;
  std::function<int()> openFiles{};  // 0 when every file is open
  std::function<void()> closeFiles{};
  runtime::WindowDesc window{};
  FormVariant variant = FormVariant::A;

  std::function<void()> snapshot{};            // KeySnapshot_Vend
  std::function<bool(Form&)> prime{};          // insert priming; false: failed
  std::function<long(int fromForm)> update{};  // IntegrityUpdate_Vend: 0 written, 1 failed, 2 changed elsewhere
  std::function<long()> remove{};              // IntegrityDelete_Vend: 0 deleted, 1 refused
  std::function<int()> insert{};               // the insert's write, 0 or its error code (< 0: refused
                                               // and told already); empty: files::Add
  std::vector<FormKeyCheck> uniqueKeys{};      // tested after error 40, primary key first

  runtime::KeyCode recallKey = runtime::key::Ctrl | runtime::key::Quote;  // 734
  // The entries the recall key works on, each with its record field.
  std::vector<std::pair<std::string, std::string>> recallFields{};
  std::string firstControl{};  // focus at the first open and after a failed save; empty: control 1
  std::string okButton = "?OK";
  std::string cancelButton = "?CANCEL";
  // Buttons that only show something and change nothing (help); they stay
  // usable on a record shown read-only.
  std::vector<std::string> viewButtons{"?HELP"};

  // Why the logged-in user may not change the record the form was called
  // to change ("Недостаточно прав: ..."); empty when he may. A form whose
  // change he may not make shows the record read-only: every field that
  // takes input refuses it, every button that changes the record is
  // disabled, OK too, and the title and the status line say why, before he
  // types anything.
  std::function<std::string(Form&)> changeRefusal{};

  // Form-specific checks on OK; false keeps the form open as it is.
  std::function<bool(Form&)> checkOk{};
  // A second record the form shows and writes beside its own (an item's
  // asset record): checked on the values as accepted (false keeps the form
  // open), and changed alone is a change to write. The form's insert and
  // update write it in their own transaction. Not used on a delete.
  std::function<bool(Form&)> checkSecond{};
  std::function<bool()> secondChanged{};
  // Hooks: an event the form handles itself (true: done), settings after
  // the window opened, and the last steps before the files close.
  std::function<bool(Form&, const runtime::Event&)> onEvent{};
  std::function<void(Form&)> afterOpen{};
  std::function<void(Form&)> beforeExit{};
};

class Form {
 public:
  explicit Form(const FormDesc& desc);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The whole procedure: entry, open routine, event loop, exit routine.
  void Run();

  runtime::Window* window() { return window_.get(); }
  const FormDesc& desc() const { return desc_; }
  ProcedureFrame& frame() { return frame_; }
  long request() const { return frame_.request; }
  // The record is shown read-only (changeRefusal gave a reason): its text.
  bool readOnly() const { return !readOnlyReason_.empty(); }
  const std::string& readOnlyReason() const { return readOnlyReason_; }
  int control(std::string_view use) const;
  const RecordImage& saved() const { return saved_; }
  void TakeSaved();  // saved record := the record buffer

  // The process-wide history record of a form (blank until it first saves).
  static RecordImage History(const std::string& procedure);
  static void ForgetHistory();  // tests: as when the program starts

 private:
  bool openRoutine();     // false: leave without the event loop
  void deleteBeforeWindow();
  bool handleEvent(const runtime::Event& e);
  void onOk();
  void save();
  void saveInsert();
  void saveChange();
  void saveDelete();
  void stayOpen();
  void recall();
  void showReadOnly();
  void exitRoutine();

  const FormDesc& desc_;
  ProcedureFrame frame_;
  std::unique_ptr<runtime::Window> window_;
  RecordImage saved_;
  bool filesOpened_ = false;
  bool windowOpened_ = false;
  bool firstRefresh_ = false;
  std::string readOnlyReason_;
};

// The title suffix and the status line of a record shown read-only, and
// the fields of a window made read-only for it: entries and texts refuse
// typing (their text can still be read, scrolled and copied), choices are
// disabled, and every button but those named is disabled. The reason
// becomes every control's tip and status message.
std::string ReadOnlyTitle(std::string_view title);
void ShowFieldsReadOnly(runtime::Window& w, const std::string& reason, const std::vector<std::string>& keepButtons);

}  // namespace kest::core

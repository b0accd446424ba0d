// The two list wizards (devices of WH, programs of WS) walk their hand-over
// file the same way: pick the file, run without questions or stop at every
// name without a mapping row and ask. What they share is here; each kind
// adds its own decision, link step and files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/procedure_frame.h"
#include "import/mapping_writes.h"
#include "platform/files/declaration.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::import {

// Steps of a list wizard: the tabs of ?SHEET.
enum ListStep { kFileStep = 1, kBusyStep, kDecisionStep, kLinkStep, kFinalStep };

// The answers of the decision tab (?WHAT:MAKE).
enum ListChoice { kImport = 0, kLink = 1, kSkip = 2, kDoNotImport = 3 };

struct ListWizardState {
  long inLine = 0;
  long tableIncluded = 0;
  long stopQuestion = 0;  // 0 without questions, 1 asks name by name
  long whatMake = kImport;
  std::string name;  // the collected name, shown and editable
  std::string fileName;
  long result = 0;
  bool openedHandOver = false;
};

// The hand-over file a wizard walks and the controls that name it.
struct HandOverList {
  const files::Declaration* file;
  std::string* dataFileName;  // the collector's name of the file
  const char* tableSuffix;
  const char* key;            // walked in this key's order
  const char* nameField;      // the name a mapping row is made for
  const char* fileUse;        // the file-name entry; its prompt is fileUse + ":PROMPT"
  const char* linkButton;     // the link step's button
  long lookupTitle;
};

// What tells one wizard's window from the other's on the shared steps.
struct ListWizardLook {
  const char* label;
  const char* title;
  int titleNumber;
  const char* icon;
  bool systemMenu;
  const char* linkTab;
  const char* tableText;
  int tableNumber;
  const char* importText;
  const char* busyText;
  const char* doneText;
  const char* finishText;
};

// The window's head, its sheet and tabs, the file and busy steps.
runtime::WindowDesc ListWizardWindow(const ListWizardLook& look, const HandOverList& list, ListWizardState& s);
// The four answers of the decision tab, one radio a row inside the option.
void AddWhatMake(runtime::WindowDesc& d, ListWizardState& s, runtime::Rect at,
                 const std::pair<const char*, int> (&choices)[4]);
// The final step; the last controls of the window.
void AddFinalStep(runtime::WindowDesc& d, const ListWizardLook& look);

class ListWizard {
 public:
  ListWizard(long inLine, const HandOverList& list) : list_(list) { s_.inLine = inLine; }
  virtual ~ListWizard() = default;
  long Run();

 protected:
  virtual void openFiles() = 0;
  virtual void closeFiles() = 0;
  virtual runtime::WindowDesc describe() = 0;
  // After the window opened: the kind's lists.
  virtual void prepare() = 0;
  // An event the kind handles itself (true), or leaves to the shared loop.
  virtual bool onEvent(const runtime::Event& e) = 0;
  // The files a run without questions holds in its one transaction.
  virtual std::vector<const files::Declaration*> runFiles() const = 0;
  // Stopped at a name without a mapping row: fill the decision tab.
  virtual void ask(const std::string& collected) = 0;
  // A name mapped without questions, inside the run's transaction.
  virtual std::optional<std::string> importAlone(const std::string& collected) = 0;
  virtual void decide() = 0;
  virtual void link() = 0;

  int c(std::string_view use) const { return w_->Control(use); }
  // The name field of the hand-over record the walk stands on.
  std::string collected() const;
  void fail(std::string text);
  void close() {
    w_->Post(runtime::EventCode::CloseWindow);
    closing_ = true;
  }
  bool commit();
  // One transaction of HWIZ alone around one row (do not import, link).
  bool writeAlone(const MappingRow& row);
  void walk();

  ListWizardState s_;
  std::unique_ptr<runtime::Window> w_;

 private:
  void openRoutine();
  void onFileNext();
  void startRun();
  void finish();
  void exitRoutine();

  HandOverList list_;
  core::ProcedureFrame frame_;
  bool closing_ = false;
  runtime::Rect opened_;  // where the window opened; it stays there
  long progress_ = 0;
};

}  // namespace kest::import

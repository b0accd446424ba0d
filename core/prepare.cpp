/*
 * Runs the start-up steps in a fixed order behind a progress window: language and debug switch,
 * designer texts, data-file paths, icon list, then the program parameters. The language number is
 * set before the first status text is looked up. The results stay in process-wide variables, while
 * the window shows only status and progress, so each change of these is followed by a Display
 * call.
 */
#include "core/prepare.h"

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/main_frame.h"
#include "core/procedure_frame.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "core/zrm_nls.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/runtime.h"
#include "platform/text/text.h"

namespace kest::core {

std::vector<IconEntry> IconQueue;

// Swapping with an empty temporary gives the memory back; clear() would leave the capacity
// allocated.
void FreeIconQueue() { std::vector<IconEntry>().swap(IconQueue); }

namespace {

constexpr int kTitle = 1800;
constexpr int kReadingSettings = 1801;
constexpr int kPathsMissing = 1802;
constexpr int kLoadingIcons = 1803;
constexpr int kNoticeCaption = 22;

runtime::WindowDesc PrepareDesc(std::string& status, long& progress) {
  return ProgressWindow("Prepare:Work", "Подготовка к работе(1800)", kTitle, 160, 6, "@s20", status, progress);
}

std::string StatusText(int number) { return text::Clip(WindowText(number), kStatusWidth); }

}  // namespace

void Prepare_Work() {
  ProcedureFrame frame;
  std::string status;
  long progress = 0;
  runtime::Window w(PrepareDesc(status, progress));
  // The title is translated as the window opens, before the settings are
  // read: it is always the text of language 1.
  w.Open();
  LanguageNumber = GetIniNumber("Interface", "Language", 1, SettingsFile);
  DebugTexts = GetIniNumber("Interface", "Debug", 0, SettingsFile);

  status = StatusText(kReadingSettings);
  w.Set(w.Control("?PROGRESS1"), runtime::Prop::RangeHigh, 3L);
  w.Display();

  WriteDesignerTexts();
  progress = 1;
  w.Display();

  // A nonzero result does not stop the start: the missing paths already hold their default names,
  // so the user is told and the work goes on.
  if (ReadDataFilePaths() != 0)
    runtime::ShowMessage(WindowText(kPathsMissing), WindowText(kNoticeCaption), runtime::icon::Hand,
                         runtime::button::Ok);

  status = StatusText(kLoadingIcons);
  progress = 2;
  w.Display();

  // Emptied first, so that a second run would not double the rows.
  IconQueue.clear();
  for (long n = 1; n <= kIconCount; ++n) IconQueue.push_back(IconEntry{n, n});

  // close routine (the window's event loop never runs)
  w.Close();
  if (ProcedureBuilt("Prepare:STP"))
    (*runtime::FindProcedure("Prepare:STP"))();
  else
    DataOwner = DefaultOwnerPassword;  // until the program parameters are kept
  frame.Leave();
}

}  // namespace kest::core

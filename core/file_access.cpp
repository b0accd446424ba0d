#include "core/file_access.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/paths.h"
#include "core/warnings.h"
#include "platform/files/files.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

// The language table gives every warning its texts, so none of its
// failures may go through a warning: they end in the plain stop box.
bool IsLanguageTable(const files::Declaration& file) { return &file == &STR; }

std::int64_t Now() { return runtime::CurrentClock().NowMs(); }

// The language table that cannot be used: missing, or there but unreadable
// (damaged, locked, not ours), each told as what it is.
[[noreturn]] void StopForLanguageTable(int code) {
  if (code == files::kFileNotFound || code == files::kPathNotFound) StopForMissingLanguageTable();
  StopForUnreadableLanguageTable();
}

// A failure OpenDataFile cannot repair: the warning ends the program.
std::mutex g_window_files_mutex;
std::set<const files::Declaration*>& WindowFiles() {
  static std::set<const files::Declaration*> files;
  return files;
}
bool IsWindowFile(const files::Declaration& file) {
  std::lock_guard lock(g_window_files_mutex);
  return WindowFiles().count(&file) != 0;
}

// The file's name, with the driver's reason when it gives one beside its
// code (which the warning's error part shows).
std::string NameWithReason(const files::Declaration& file) {
  std::string name = files::Name(file);
  if (const std::string detail = files::FileErrorText(); !detail.empty() && files::ErrorCode() != files::kDriverError) {
    // a reason that names the file already stands for both
    name = detail.starts_with(name + ": ") ? detail : name + " (" + detail + ")";
  }
  return name;
}

// The warning of a file that could not be opened: it ends the program
// unless only a window needs the file. A refusal no wait mends names its
// reason too. Returns the button pressed.
long FileWarning(const files::Declaration& file, long warning) {
  if (!IsWindowFile(file)) {
    return ShowWarning(warning, files::ErrorIsFinal() ? NameWithReason(file) : files::Name(file));
  }
  // Warning 30 for every such failure: the others say the program ends.
  return ShowWarningNoStop(30, "", NameWithReason(file));
}

constexpr long kNotWritable = 8916;  // "Файл данных нельзя открыть для записи"

int Fatal(const files::Declaration& file, long warning, int code) {
  if (IsLanguageTable(file)) StopForLanguageTable(code);
  FileWarning(file, warning);
  return code;
}

// Use counts of the calling thread.
struct UseCounts {
  std::map<const files::Declaration*, long> counts;
};
std::map<const files::Declaration*, long>& Counts() {
  return runtime::ThreadContext::current().local<UseCounts>().counts;
}

std::mutex g_settings_mutex;
std::map<const files::Declaration*, int>& Settings() {
  static std::map<const files::Declaration*, int> settings;
  return settings;
}
void SetFullRebuildSetting(const files::Declaration& file, int value) {
  std::lock_guard lock(g_settings_mutex);
  Settings()[&file] = value;
}

std::mutex g_observer_mutex;
std::function<void(const runtime::Window&)>& Observer() {
  static std::function<void(const runtime::Window&)> observer;
  return observer;
}

// The wait window of a key rebuild.
runtime::WindowDesc WaitWindowDesc(std::string& message) {
  runtime::WindowDesc d;
  d.label = "P6$WAITWINDOW";
  d.kind = runtime::WindowKind::Plain;
  d.title = "Ждите...";
  d.at = runtime::Rect{0, 0, 160, 40};
  d.centered = true;
  d.systemMenu = false;
  runtime::AddControl(d, "?IMAGE1", runtime::ControlType::Image, runtime::Rect{6, 8, 20, 20}).icon = "Msgbox03.ico";
  runtime::AddControl(d, "?STRING1", runtime::ControlType::String, runtime::Rect{34, 8, 120, 10},
                      "Идет переиндексация файла");
  runtime::AddControl(d, "?LOC:WAITMESSAGE", runtime::ControlType::String, runtime::Rect{34, 20, 120, 10}).variable =
      runtime::Bind(message);
  return d;
}

}  // namespace

SharedBufferLock::SharedBufferLock(std::mutex& mutex) : mutex_(mutex) {
  if (mutex_.try_lock()) return;
  runtime::BatonYield away;
  mutex_.lock();
}

// ---------------------------------------------------------------- OpenDataFile

void SetWindowFile(const files::Declaration& file) {
  std::lock_guard lock(g_window_files_mutex);
  WindowFiles().insert(&file);
}

// A refusal that waiting cannot mend: a wrong owner password, a login the
// server refused.
static bool WrongOwnerPassword() {
  return files::FileErrorText() == "неверный пароль владельца" || files::ErrorIsFinal();
}

int OpenDataFile(const files::Declaration& file, int createIfMissing, int waitIfMissing,
                 int openMode, int sharedOpen, int buildOption, int keepBuildOption) {
  const int mode = sharedOpen != 0 ? files::kShared : openMode;
  const std::int64_t start = Now();
  bool waiting = false;
  bool cursorBefore = false;
  bool rebuilt = false;
  auto stopWaiting = [&] {
    if (waiting) runtime::SetWaitCursor(cursorBefore);
    waiting = false;
  };
  for (;;) {
    files::Open(file, mode);
    const int code = files::ErrorCode();
    switch (code) {
      case files::kNoError:
      case files::kAlreadyOpen:
        stopWaiting();
        return 0;
      case files::kFileNotFound:
      case files::kPathNotFound:
        if (waitIfMissing != 0) {
          if (Now() - start < kFileWaitMs) {
            runtime::WaitMs(kFileRetryMs);
            continue;
          }
          stopWaiting();
          return Fatal(file, 22, code);
        }
        stopWaiting();
        // Only a file declared creatable is created; any other missing
        // file is reported as such.
        if (createIfMissing == 1 && (file.attributes & files::kCreate) != 0) {
          if (code == files::kPathNotFound) MakeDirectories(files::Name(file));
          return CreateDataFile(file, mode);
        }
        return Fatal(file, 22, code);
      case files::kBadLayout:
        stopWaiting();
        return Fatal(file, 1, code);
      case files::kRebuildKeys: {
        // One rebuild; keys still damaged after it cannot be repaired here.
        if (rebuilt) {
          stopWaiting();
          return Fatal(file, 3, code);
        }
        rebuilt = true;
        RebuildRequest request;
        if (keepBuildOption == 0) request.buildOption = buildOption;
        RebuildKeys(file, request);
        continue;
      }
      case files::kAccessDenied:
        // A wrong owner password does not go away by waiting.
        if (WrongOwnerPassword()) {
          stopWaiting();
          break;
        }
        if (!waiting) {
          cursorBefore = runtime::WaitCursorShown();
          runtime::SetWaitCursor(true);
          waiting = true;
        }
        if (Now() - start < kFileWaitMs) {
          runtime::WaitMs(kFileRetryMs);
          continue;
        }
        stopWaiting();
        break;
      default:
        stopWaiting();
        break;
    }
    // Code 5 after the wait, and every other code. A refusal no wait mends
    // (a link out of the folder, a lock file left on a share that is
    // read-only now) is told at once, and it is no disk error.
    if (IsLanguageTable(file)) StopForLanguageTable(code);
    const bool refused = code == files::kAccessDenied && files::ErrorIsFinal();
    const std::string reason = NameWithReason(file);  // the text lookup below reads a file of its own
    if (FileWarning(file, 30) != 0 && !IsWindowFile(file)) {
      runtime::HaltProgram(1, refused ? std::string(text::TrimRight(LangText(kNotWritable))) + ": " + reason
                                      : std::string("Ошибка диска"));
    }
    if (files::FileStatus(file) != 0) files::Close(file);
    return code;
  }
}

int CreateDataFile(const files::Declaration& file, int mode) {
  // Another station may have made the file since our open found it
  // missing; what it made (and wrote) stays.
  files::CreateIfMissing(file);
  if (files::ErrorCode() != 0) return Fatal(file, 4, files::ErrorCode());
  // The station that made it holds it for a moment while it lays it out
  // (stations starting together on a new folder): wait for it as for any
  // file held elsewhere, instead of refusing at once.
  const std::int64_t start = Now();
  int code = 0;
  for (;;) {
    files::Open(file, mode);
    code = files::ErrorCode();
    if (code != files::kAccessDenied || WrongOwnerPassword() ||
        Now() - start >= kFileWaitMs)
      break;
    runtime::WaitMs(kFileRetryMs);
  }
  if (code != files::kNoError && code != files::kAlreadyOpen) return Fatal(file, 5, code);
  return 0;
}

// The longest name of one directory (bytes), as the file systems allow.
constexpr std::size_t kMaxDirectoryName = 255;

void MakeDirectories(std::string_view path) {
  const std::string whole = NormalizeSeparators(path);
  std::size_t position = 1;  // a leading separator is passed over
  for (;;) {
    const std::size_t p = whole.find('/', position);
    if (p == std::string::npos) return;
    position = p + 1;
    const std::string prefix(text::Trim(std::string_view(whole).substr(0, p)));
    if (prefix.empty() || prefix.back() == ':') continue;  // a drive is never made
    // A name longer than a directory may have is refused, not cut: the cut
    // name would be another directory.
    const std::size_t start = prefix.rfind('/', prefix.size() - 1);
    if (prefix.size() - (start == std::string::npos ? 0 : start + 1) > kMaxDirectoryName) {
      SaveSystemError(ENAMETOOLONG);
      ShowWarning(101, whole);
      return;
    }
    if (whole.find('/', p + 1) == std::string::npos && p + 1 < whole.size() && whole[p + 1] == '!') {
      return;  // a table inside a file: the file is not a directory
    }
    std::error_code ec;
    if (std::filesystem::exists(prefix, ec)) continue;
    // Another station starting at the same moment may make it first.
    std::error_code there;
    if ((!std::filesystem::create_directory(prefix, ec) || ec) && !std::filesystem::is_directory(prefix, there)) {
      SaveSystemError(ec ? ec.value() : EEXIST);
      ShowWarning(101, whole);
    }
  }
}

// ---------------------------------------------------------------- RebuildKeys

int FullRebuildSetting(const files::Declaration& file) {
  std::lock_guard lock(g_settings_mutex);
  auto it = Settings().find(&file);
  return it == Settings().end() ? 0 : it->second;
}

void SetRebuildObserver(std::function<void(const runtime::Window&)> observer) {
  std::lock_guard lock(g_observer_mutex);
  Observer() = std::move(observer);
}

int RebuildKeys(const files::Declaration& file, const RebuildRequest& request) {
  const bool key = !request.key.empty();
  const bool index = !request.index.empty();
  const bool components = !request.components.empty();
  const bool filter = !request.filter.empty();
  auto refuse = [](const char* text) {
    runtime::ShowMessage(text, "Ошибка в передаче параметров", runtime::icon::Hand,
                         runtime::button::Ok, runtime::button::Ok);
    return -1;
  };
  if (key && index) {
    return refuse(
        "Нельзя передавать одновременно метки ключей и индексов при вызове процедуры перестройки "
        "ключей");
  }
  if (key && (components || filter)) {
    return refuse(
        "Нельзя передавать метку ключа и строку компонентов или фильтр при вызове процедуры "
        "перестройки ключей");
  }
  if (index && filter && !components) {
    return refuse(
        "При передаче фильтра необходимо передавать строку компонентов при вызове процедуры "
        "перестройки ключей");
  }
  enum class Mode { AllKeys, OneKey, OneIndex, IndexOnComponents, Nothing };
  Mode how = Mode::Nothing;
  if (key) {
    how = Mode::OneKey;
  } else if (index) {
    how = components ? Mode::IndexOnComponents : Mode::OneIndex;
  } else if (!components && !filter) {
    how = Mode::AllKeys;
  }
  const bool exclusive = how == Mode::AllKeys || how == Mode::OneKey || how == Mode::OneIndex;

  std::string message = text::Clip(text::TrimRight(files::Name(file)), 100);
  const int formerMode = files::FileStatus(file);
  const int rememberedSetting = FullRebuildSetting(file);
  if (exclusive) {
    if (formerMode != 0) files::Close(file);
    files::Open(file, files::kExclusive);
  } else if (formerMode == 0) {
    files::Open(file, files::kShared);
  }
  if (request.buildOption) SetFullRebuildSetting(file, *request.buildOption);

  const runtime::WindowDesc desc = WaitWindowDesc(message);
  runtime::Window wait(desc);
  wait.Open();
  wait.Set(0, runtime::Prop::Text, text::TrimRight(LangText(490)));
  wait.Set(wait.Control("?STRING1"), runtime::Prop::Text, text::TrimRight(LangText(491)));
  const int messageControl = wait.Control("?LOC:WAITMESSAGE");
  const int imageControl = wait.Control("?IMAGE1");
  const runtime::Rect messageAt = wait.GetPosition(messageControl);
  const runtime::Rect imageAt = wait.GetPosition(imageControl);
  const long nameLength = static_cast<long>(text::Length(message));
  runtime::Rect at = wait.GetPosition(0);
  at.w = messageAt.x + imageAt.x + imageAt.w + (nameLength > 24 ? 5 * nameLength : 100);
  wait.SetPosition(0, at);
  wait.Display();
  const bool cursorBefore = runtime::WaitCursorShown();
  runtime::SetWaitCursor(true);
  {
    std::function<void(const runtime::Window&)> observer;
    {
      std::lock_guard lock(g_observer_mutex);
      observer = Observer();
    }
    if (observer) observer(wait);
  }

  switch (how) {
    case Mode::AllKeys:
      files::Build(file);
      break;
    case Mode::OneKey:
      files::Build(file, request.key);
      break;
    case Mode::OneIndex:
    case Mode::IndexOnComponents:
      // Dynamic indexes are declared but kept by no file of the driver:
      // there is nothing to build on components or a filter.
      files::Build(file, request.index);
      break;
    case Mode::Nothing:
      break;
  }
  const int code = files::ErrorCode();

  runtime::SetWaitCursor(cursorBefore);
  wait.Close();
  if (code != 0) {
    if (IsLanguageTable(file)) StopForLanguageTable(code);
    FileWarning(file, 3);
    return code;
  }
  if (exclusive) files::Close(file);
  if (formerMode != 0) {
    if (exclusive) files::Open(file, formerMode);
    if (request.buildOption) SetFullRebuildSetting(file, rememberedSetting);
  }
  if (request.beep && *request.beep != 0) runtime::Beep();
  return 0;
}

// ---------------------------------------------------------------- per-file routines

int FileOpenCounted(const files::Declaration& file) {
  long& count = Counts()[&file];
  // Reopened also when the file was closed under the count's feet.
  if (count == 0 || files::FileStatus(file) == 0) {
    const int code = OpenDataFile(file, 1, 0, 0, 1, 0, 1);
    if (code != 0) return code;
  }
  files::Register(file);  // its fields are known by name to expressions
  ++count;
  return 0;
}

int FileCloseCounted(const files::Declaration& file) {
  auto& counts = Counts();
  auto it = counts.find(&file);
  if (it == counts.end() || it->second <= 0) return files::kNotOpen;
  if (--it->second == 0) files::Close(file);
  return 0;
}

long UseCount(const files::Declaration& file) {
  auto& counts = Counts();
  auto it = counts.find(&file);
  return it == counts.end() ? 0 : it->second;
}

#define KEST_COUNTED_FILE(LABEL)                                \
  int FileOpen_##LABEL() { return FileOpenCounted(LABEL); }     \
  int FileClose_##LABEL() { return FileCloseCounted(LABEL); }
KEST_COUNTED_FILE(VND)
KEST_COUNTED_FILE(USR_)
KEST_COUNTED_FILE(TYP)
KEST_COUNTED_FILE(TR)
KEST_COUNTED_FILE(TTYP)
KEST_COUNTED_FILE(SFT)
KEST_COUNTED_FILE(STP)
KEST_COUNTED_FILE(SSFT)
KEST_COUNTED_FILE(HRD)
KEST_COUNTED_FILE(ACC)
KEST_COUNTED_FILE(AVND)
KEST_COUNTED_FILE(ATYP)
KEST_COUNTED_FILE(ATR)
KEST_COUNTED_FILE(ASFT)
KEST_COUNTED_FILE(AHRD)
KEST_COUNTED_FILE(AST)
#undef KEST_COUNTED_FILE

// The mapping is needed by the import's windows only: a damaged one closes
// them, not the program.
int FileOpen_HWIZ() {
  SetWindowFile(HWIZ);
  return FileOpenCounted(HWIZ);
}
int FileClose_HWIZ() { return FileCloseCounted(HWIZ); }

int FileOpen_STR() {
  const int code = OpenDataFile(STR, 0, 1, 0, 1, 0, 1);
  if (code == 0) files::Register(STR);
  return code;
}
int FileClose_STR() { return 0; }

int FileOpen_ID() {
  const int code = OpenDataFile(ID, 1, 0, 0, 1, 0, 1);
  if (code == 0) files::Register(ID);
  return code;
}
int FileClose_ID() { return 0; }

void RegisterFileRoutines() {
  struct Routine {
    const char* name;
    int (*routine)();
  };
  static const Routine kRoutines[] = {
      {"FileOpen:VND", FileOpen_VND},   {"FileClose:VND", FileClose_VND},
      {"FileOpen:USR_", FileOpen_USR_}, {"FileClose:USR_", FileClose_USR_},
      {"FileOpen:TYP", FileOpen_TYP},   {"FileClose:TYP", FileClose_TYP},
      {"FileOpen:TR", FileOpen_TR},     {"FileClose:TR", FileClose_TR},
      {"FileOpen:TTYP", FileOpen_TTYP}, {"FileClose:TTYP", FileClose_TTYP},
      {"FileOpen:SFT", FileOpen_SFT},   {"FileClose:SFT", FileClose_SFT},
      {"FileOpen:STR", FileOpen_STR},   {"FileClose:STR", FileClose_STR},
      {"FileOpen:STP", FileOpen_STP},   {"FileClose:STP", FileClose_STP},
      {"FileOpen:SSFT", FileOpen_SSFT}, {"FileClose:SSFT", FileClose_SSFT},
      {"FileOpen:ID", FileOpen_ID},     {"FileClose:ID", FileClose_ID},
      {"FileOpen:HRD", FileOpen_HRD},   {"FileClose:HRD", FileClose_HRD},
      {"FileOpen:HWIZ", FileOpen_HWIZ}, {"FileClose:HWIZ", FileClose_HWIZ},
      {"FileOpen:ACC", FileOpen_ACC},   {"FileClose:ACC", FileClose_ACC},
      {"FileOpen:AVND", FileOpen_AVND}, {"FileClose:AVND", FileClose_AVND},
      {"FileOpen:ATYP", FileOpen_ATYP}, {"FileClose:ATYP", FileClose_ATYP},
      {"FileOpen:ATR", FileOpen_ATR},   {"FileClose:ATR", FileClose_ATR},
      {"FileOpen:ASFT", FileOpen_ASFT}, {"FileClose:ASFT", FileClose_ASFT},
      {"FileOpen:AHRD", FileOpen_AHRD}, {"FileClose:AHRD", FileClose_AHRD},
      {"FileOpen:AST", FileOpen_AST},   {"FileClose:AST", FileClose_AST},
  };
  for (const Routine& r : kRoutines) {
    runtime::RegisterProcedure(r.name, [routine = r.routine] { routine(); });
  }
}

}  // namespace kest::core

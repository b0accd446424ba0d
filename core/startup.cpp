#include "core/startup.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/about.h"
#include "core/data_dictionary.h"
#include "core/db_names.h"
#include "core/file_access.h"
#include "core/help.h"
#include "core/lang_text.h"
#include "core/login.h"
#include "core/main_frame.h"
#include "core/number_texts.h"
#include "core/parameters.h"
#include "core/printer_setup.h"
#include "core/paths.h"
#include "core/prepare.h"
#include "core/settings_file.h"
#include "core/std_message.h"
#include "core/toolbar_settings.h"
#include "core/toolbars.h"
#include "core/window_texts.h"
#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/runtime/runtime.h"
#include "platform/text/text.h"

namespace kest::core {

std::string ProgramDir;
long ShowIcons = 1;
long ShowWizardMenu = 1;
long ClipboardCut = 1;
std::vector<ClipboardEntry> ClipboardQueue;
long ClipboardChanges = 0;

namespace {

std::mutex g_platform_mutex;
PlatformTexts& PlatformSlot() {
  static auto* p = new PlatformTexts;
  return *p;
}

// Message numbers of the platform, in ascending order, as ranges.
struct Range {
  int first, last;
};
constexpr Range kMessageRanges[] = {
    // texts of the file-error codes
    {1, 5}, {7, 8}, {30, 30}, {32, 33}, {35, 37}, {40, 40}, {43, 43}, {45, 48}, {52, 57}, {63, 65}, {73, 73},
    {75, 80}, {88, 93},
    // operating-system and network errors
    {301, 313}, {315, 339}, {350, 372}, {380, 384}, {386, 388}, {390, 391},
    // run-time faults, internal errors, window and report errors, DDE, expressions
    {401, 410}, {501, 515}, {520, 544}, {601, 605}, {800, 802}};
constexpr int kFirstMessageText = 200;
constexpr int kLastFileErrorMessage = 93;  // messages up to here are file-error texts

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

template <std::size_t N>
void TakeNames(std::array<std::string, N>& into, const std::string& list) {
  std::vector<std::string> names = SplitCommas(list);
  // a list that does not name every month leaves the names as they are
  if (names.size() != N) return;
  for (std::size_t i = 0; i < N; ++i) into[i] = names[i];
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

}  // namespace

const PlatformTexts& CurrentPlatformTexts() {
  std::lock_guard lk(g_platform_mutex);
  return PlatformSlot();
}

const std::vector<int>& PlatformMessageNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> v;
    for (const Range& r : kMessageRanges)
      for (int n = r.first; n <= r.last; ++n) v.push_back(n);
    return v;
  }();
  return numbers;
}

void SetLanguageLocale() {
  PlatformTexts t;
  t.charset = std::atol(WindowText(99).c_str());
  t.kvnCase = WindowText(95);
  t.kvnCharset = WindowText(96);
  t.kvnColSeq = WindowText(97);
  t.kvnMonth = WindowText(94);
  t.kvnMon = WindowText(93);
  t.kvnAmPm = WindowText(98);
  // OK, Yes, No, Abort, Retry, Ignore, Cancel, Help
  for (long n : {1, 3, 4, 5, 6, 7, 2, 8}) {
    if (!t.kvnButton.empty()) t.kvnButton += ",";
    t.kvnButton += WindowText(n);
  }
  t.kvnLfn = "OFF";
  const std::vector<int>& numbers = PlatformMessageNumbers();
  for (std::size_t i = 0; i < numbers.size(); ++i)
    t.messages[numbers[i]] = WindowText(kFirstMessageText + static_cast<long>(i));

  // what the platform layers take of it
  datetime::LocaleTexts locale = datetime::CurrentLocaleTexts();
  TakeNames(locale.month_short, t.kvnMon);
  TakeNames(locale.month_full, t.kvnMonth);
  std::vector<std::string> ampm = SplitCommas(t.kvnAmPm);
  if (ampm.size() == 2) {
    locale.am = ampm[0];
    locale.pm = ampm[1];
  }
  datetime::SetLocaleTexts(locale);
  for (const auto& [number, message] : t.messages)
    if (number <= kLastFileErrorMessage) files::SetErrorText(number, message);
  runtime::SetButtonTexts(t.kvnButton);
  // the standard dialogs speak the language of the button texts
  runtime::SetPlatformLanguage(LanguageTag(LanguageNumber));

  std::lock_guard lk(g_platform_mutex);
  PlatformSlot() = std::move(t);
}

void InstallPictures() {
  // A window shows numbers with the separators of the interface language
  // (number_texts.h) and reads them back the same way.
  runtime::SetPictureCodec(runtime::PictureCodec{
      [](std::string_view picture, std::string_view value) -> std::string {
        if (picture.empty()) return std::string(value);
        auto record = datetime::CompilePicture(picture);
        if (!record) return std::string(value);
        if (record->TYPE == datetime::kPictureString) {
          // shown cut to its width, not filled up with blanks
          return std::string(text::TrimRight(datetime::Format(datetime::Value(value), *record)));
        }
        return datetime::Format(datetime::Value(datetime::Value(value).AsNumber()), LanguageSeparators(*record));
      },
      [](std::string_view picture, std::string_view typed, std::string& value) -> bool {
        if (picture.empty()) {
          value = std::string(typed);
          return true;
        }
        auto compiled = datetime::CompilePicture(picture);
        if (!compiled) return false;
        const datetime::PictureRecord record = LanguageSeparators(*compiled);
        auto v = datetime::Deformat(TypedInLanguage(typed, record), record);
        if (!v) return false;
        // A number the picture cannot show (eleven digits into ten places)
        // is refused while it is typed, not taken and shown as "#####".
        if (!v->is_text && record.TYPE != datetime::kPictureString) {
          const std::string shown = datetime::Format(datetime::Value(v->AsNumber()), record);
          if (!shown.empty() && shown.find_first_not_of('#') == std::string::npos) return false;
        }
        value = v->is_text ? v->text : v->AsText();
        return true;
      }});
}

void StartProgram() {
  // Ctrl+Insert, Shift+Insert and Shift+Delete act as Ctrl+C, Ctrl+V, Ctrl+X
  runtime::InstallClipboardKeyAliases();
  ProgramDir = PathDir(ProgramDirectory() + "kest", 1);
  LanguageFile = std::string(text::TrimRight(ProgramDir)) + std::string(kLanguageFileName);
  // the plain box: our own message box takes its texts from that very table
  if (!FileExists(LanguageFile)) StopForMissingLanguageTable();
  InstallStdMessage();
  // the file layer's waits (a busy file, a transaction) give the program
  // lock away, so the other windows go on meanwhile
  files::SetWaitHook(runtime::BeginWait, runtime::EndWait);
  SettingsFile = ProgramDirectory() + std::string(kSettingsFileName);
  EnsureIniKey("Environment", "DataArchiv", "");
  runtime::SetResourceDir(ProgramDir);
  InstallPictures();
  RegisterDeclarations();
  InstallWindowTexts();
  SetLanguageLocale();
  Main();
  EndProgram();
}

void EndProgram() {
  FreeIconQueue();
  ClipboardQueue.clear();
  ClipboardQueue.shrink_to_fit();
}

void RegisterCoreProcedures() {
  runtime::RegisterProcedure(std::string(kStartProcedure), &StartProgram);
  RegisterMainFrameProcedures();
  RegisterPrinterSetup();
  RegisterHelp();
  runtime::RegisterProcedure("About", &About);
  RegisterFileRoutines();
  RegisterAccountProcedures();
  RegisterParameterProcedures();
  RegisterDbNamesProcedures();
  RegisterToolbarSettingsProcedures();
  RegisterToolbarProcedures();
}

}  // namespace kest::core

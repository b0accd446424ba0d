/*
 * Builds and releases the designer's global objects, runs the hooks that other parts attach to
 * those two moments, and offers text and file helpers. Hooks run last on the way up and first on
 * the way down, so they find the windows and test reports in place both times. A hook has to be
 * added before the ReportKitModuleInit call it is meant to see. FindFileOnPath takes PATH through
 * GetEnvironmentText and so inherits its length limit.
 */
#include "designer/base/startup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "designer/base/measuring.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/mask_wizard_window.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/report_designer.h"
#include "platform/text/text.h"

namespace kest::designer {

std::string LaunchReportFile;
std::string LaunchReportFolder;
std::string PropertiesTableName;
std::string BandsTableName;
std::string ObjectsTableName;
std::string VariablesTableName;
std::unique_ptr<runtime::Window> RFormatter;
std::unique_ptr<runtime::Window> DesignerAboutWindow;

namespace {
std::mutex hookMutex;
std::vector<ReportKitModuleHook>& Hooks() {
  // Allocated at first use and not freed, so the list stays valid while static objects are being
  // destroyed.
  static auto* hooks = new std::vector<ReportKitModuleHook>;
  return *hooks;
}
// Calls a copy of the list after the lock is released: a hook that adds another hook would
// otherwise wait for a mutex its own thread holds. A hook added that way first runs the next time.
void RunHooks(bool closing) {
  std::vector<ReportKitModuleHook> hooks;
  {
    std::lock_guard lk(hookMutex);
    hooks = Hooks();
  }
  for (auto& h : hooks) h(closing);
}
}  // namespace

void AddReportKitModuleHook(ReportKitModuleHook hook) {
  std::lock_guard lk(hookMutex);
  Hooks().push_back(std::move(hook));
}

void ReportKitModuleInit(bool closing) {
  if (closing) {
    RunHooks(true);
    DesignerAboutWindow.reset();
    RFormatter.reset();
    TestReportE.reset();
    TestReportR.reset();
    return;
  }
  // A repeated start-up replaces these objects, so references obtained earlier from
  // CurrentTestReport or MeasuringText end here.
  TestReportR = std::make_unique<TestReport>("Arial Cyr");
  TestReportE = std::make_unique<TestReport>("Arial");
  PropertiesTableName.clear();
  BandsTableName.clear();
  ObjectsTableName.clear();
  VariablesTableName.clear();
  LaunchReportFile.clear();
  LaunchReportFolder.clear();
  RFormatter = std::make_unique<runtime::Window>(RFormatterDesc());
  PropertyBoxContents.clear();
  PropertyBoxPicture.clear();
  DesignerAboutWindow = std::make_unique<runtime::Window>(DesignerAboutDesc());
  RunHooks(false);
}

void RegisterDesignerProcedures() {
  RegisterDesignerFrameProcedures();
  InstallMaskWizard();
  InstallNameSearchWindow();
  RegisterReportDesigner();
}

// ---- CAPITALIZE -----------------------------------------------------------------

namespace {
// A digit has no case pair and so ends a word: "2nd" becomes "2Nd".
bool IsLetter(char32_t c) { return text::UpperChar(c) != c || text::LowerChar(c) != c; }
}  // namespace

// The quote characters leave wordStart as it is: "o'neil SMITH" gives "O'neil Smith", and "'abc"
// gives "'Abc".
std::string CapitalizeWords(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  bool wordStart = true;
  for (std::size_t pos = 0; pos < in.size();) {
    // DecodeAt has to move pos past the character, as the loop has no step of its own.
    const char32_t c = text::DecodeAt(in, pos);
    if (c == U'\'' || c == U'`') {
      text::AppendUtf8(out, c);
    } else if (IsLetter(c)) {
      text::AppendUtf8(out, wordStart ? text::UpperChar(c) : text::LowerChar(c));
      wordStart = false;
    } else {
      text::AppendUtf8(out, c);
      wordStart = true;
    }
  }
  return out;
}

namespace {
// The work object CAPITALIZE makes for its argument.
struct CapitalizeWork {
  long TEXTLENGTH = 0;
  std::string RETURNVALUE;
};
}  // namespace

std::string Capitalize(std::string_view text) {
  CapitalizeWork work{static_cast<long>(text::Length(text)), std::string(text)};
  work.RETURNVALUE = CapitalizeWords(work.RETURNVALUE);
  return work.RETURNVALUE;
}

// ---- environment and files ------------------------------------------------------

std::string GetEnvironmentText(std::string_view name) {
  // getenv needs a terminated string, which a string_view need not be.
  const std::string n = text::Clip(name, 63);
  if (n.empty()) return {};
  const char* v = std::getenv(n.c_str());
  if (!v || *v == '\0') return {};
  std::string value(v);
  // A long value is given up whole, not cut. FindFileOnPath therefore treats a PATH of 512
  // characters or more as if it were not set.
  if (text::Length(value) >= 512) return {};
  return value;
}

namespace {
std::string Slashes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Folders and devices do not count; stat follows links, so a link to a regular file does.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string FindFileOnPath(std::string_view first_folder, std::string_view file, bool without_first_folder) {
  const std::string given(file);
  // Returned exactly as given, backslashes included, whereas a hit in one of the folders below
  // comes back with slashes.
  if (FileExists(Slashes(given))) return given;

  std::vector<std::string> folders;
  if (!without_first_folder) {
    const std::string first(text::TrimRight(first_folder));
    // a blank first folder is skipped: it names no folder
    if (!first.empty()) folders.push_back(first);
  }
  const std::string path = GetEnvironmentText("PATH");
  // "/a::/b" gives "/a" and "/b": the empty piece has colon equal to start and is dropped. After
  // the last piece start is one past the size, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    if (colon > start) folders.push_back(path.substr(start, colon - start));
    start = colon + 1;
  }

  // A name ending in a separator leaves base empty; the candidates are then folders, which
  // FileExists refuses.
  std::string base = given;
  const std::size_t cut = given.find_last_of("\\/:");
  if (cut != std::string::npos) base = given.substr(cut + 1);

  for (const std::string& folder : folders) {
    std::string candidate = folder;
    // back() is valid because neither source adds an empty folder.
    const char last = folder.back();
    if (last != '/' && last != '\\' && last != ':') candidate += '/';
    candidate += base;
    if (text::Length(candidate) > 127) continue;  // cut, it would name another file
    const std::string probe = Slashes(candidate);
    if (FileExists(probe)) return probe;
  }
  return given;
}

}  // namespace kest::designer

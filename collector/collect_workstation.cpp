#include "collector/collect_workstation.h"

#include <limits>

#include "collector/file_name.h"
#include "collector/handover/handover_files.h"
#include "collector/messages.h"
#include "collector/open_data_file.h"
#include "collector/polls.h"
#include "collector/workstation.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/window.h"
#include "platform/settings/profile.h"
#include "platform/text/text.h"

namespace kest::collector {

RunState ThisRun;

namespace {

constexpr std::size_t kNameWidth = 1024;  // the settings path and the three file names
constexpr std::string_view kLogoFile = "Krms.jpg";  // shipped beside the program

// Opens a hand-over file shared, creating it when the driver reports it
// missing. A missing directory is not created: the run ends instead.
bool OpenOrCreate(const files::Declaration& file) {
  auto open = [&file] { files::Open(file, files::kShared); };
  RetryWhileDenied(open);
  if (files::ErrorCode() == files::kNoError) return true;
  if (files::ErrorCode() != files::kFileNotFound) return false;
  // Another collector may have created it a moment ago; never replace it.
  RetryWhileDenied(open);
  if (files::ErrorCode() == files::kNoError) return true;
  if (files::ErrorCode() != files::kFileNotFound) return false;
  files::Create(file);
  // Denied: another collector holds the file it has just created.
  if (files::ErrorCode() != files::kNoError && files::ErrorCode() != files::kAccessDenied) {
    return false;
  }
  RetryWhileDenied(open);
  return files::ErrorCode() == files::kNoError;
}

// Step 3: a new run record, added already provisional. False when none
// could be added.
bool AddRunRecord() {
  RetryWhileDenied([] {
    files::Clear(W);
    files::SetInt(W, "W:ID", std::numeric_limits<std::int32_t>::max());
    files::SetFrom(W, "W:BY_ID");
    files::Previous(W);
  });
  std::int64_t last = 0;  // an empty file: the first run is 1
  if (files::ErrorCode() == files::kNoError) {
    last = files::GetInt(W, "W:ID");
  } else if (files::ErrorCode() != files::kNoRecord && files::ErrorCode() != files::kNotFound) {
    return false;  // the last run could not be read: guessing would only collide
  }
  std::int32_t id = 0;
  if (!NextRunId(last, &id)) return false;
  const std::int32_t today = datetime::Today();
  const std::int32_t now = datetime::ClockTime();
  for (;;) {
    RetryWhileDenied([id, today, now] {
      files::Clear(W);
      files::SetInt(W, "W:ID", id);
      files::SetString(W, "W:COMPUTERNAME", kUnknownComputer);
      files::SetInt(W, "W:RETURNCODE", kRunUnderWay);
      files::SetInt(W, "W:DATE", today);
      files::SetInt(W, "W:TIME", now);
      files::Add(W);
    });
    if (files::ErrorCode() == files::kNoError) break;
    // Another workstation took this identifier meanwhile: take the next.
    if (files::ErrorCode() != files::kDuplicateKey || !NextRunId(id, &id)) return false;
  }
  ThisRun.run_id = id;
  return true;
}

// Step 6: the run record rewritten as finished.
void FinishRun(const Registry& registry) {
  RetryWhileDenied([] { files::Open(W, files::kShared); });
  if (files::ErrorCode() != files::kNoError) return;
  RetryWhileDenied([] {
    files::Clear(W);
    files::SetInt(W, "W:ID", ThisRun.run_id);
    files::Get(W, "W:BY_ID");
  });
  if (files::ErrorCode() != files::kNoError) {
    files::Close(W);
    return;
  }
  files::SetString(W, "W:COMPUTERNAME", ReadComputerName(registry));
  files::SetString(W, "W:OS", BuildOsText(registry));
  files::SetInt(W, "W:RETURNCODE", kRunFinished);
  RetryWhileDenied([] { files::Put(W); });
  ThisRun.finished = files::ErrorCode() == files::kNoError;
  files::Close(W);
}

// The progress window P1$WINDOW.
struct WindowVars {
  std::string name = kCollectorTitle;        // LOC:QVM:PNAME
  std::string trademarks = kTrademarkLine;   // LOC:QVM:LEGALTRADEMARKS
  std::string version = kVersion;            // LOC:QVM:PVERSION
  long build = kBuildNumber;                 // LOC:QVM:BLDNUM:00
};

runtime::WindowDesc ProgressWindow(WindowVars& v) {
  using runtime::ControlType;
  runtime::WindowDesc d;
  d.label = "P1$WINDOW";
  d.title = kCollectorTitle;
  d.at = {0, 0, 220, 92};
  d.centered = true;
  auto add = [&d](const char* use, runtime::ControlType type, runtime::Rect at) -> runtime::ControlDesc& {
    return runtime::AddControl(d, use, type, at);
  };
  add("?IMAGE1", ControlType::Image, {6, 6, 60, 60}).icon = std::string(kLogoFile);
  runtime::ControlDesc* c = &add("?LOC:QVM:PNAME", ControlType::String, {72, 6, 144, 10});
  c->picture = "@s40";
  c->variable = runtime::Bind(v.name);
  c = &add("?LOC:QVM:LEGALTRADEMARKS", ControlType::String, {72, 18, 144, 10});
  c->picture = "@s40";
  c->variable = runtime::Bind(v.trademarks);
  add("?QVM:VERSION:PROMPT", ControlType::Prompt, {72, 32, 60, 10}).text = "Версия:";
  c = &add("?LOC:QVM:PVERSION", ControlType::String, {134, 32, 80, 10});
  c->picture = "@s20";
  c->variable = runtime::Bind(v.version);
  add("?LOC:QVM:BLDNUM:PROMPT:00", ControlType::Prompt, {72, 44, 60, 10}).text = "Номер сборки:";
  c = &add("?LOC:QVM:BLDNUM:00", ControlType::String, {134, 44, 40, 10});
  c->picture = "@n04";
  c->variable = runtime::Bind(v.build);
  c = &add("?ACTION", ControlType::String, {6, 72, 208, 10});
  c->picture = "@s80";
  c->variable = runtime::Bind(ThisRun.action);

  return d;
}

// The logo is decoded here rather than left to the window toolkit, which
// may read no JPEG at all; without a readable logo the place stays empty.
void ShowLogo(runtime::Window& window) {
  const int image = window.Control("?IMAGE1");
  const std::string logo = runtime::JpegImageBlob(runtime::InResourceDir(kLogoFile));
  if (logo.empty())
    window.Set(image, runtime::Prop::Hide, 1L);
  else
    window.Set(image, runtime::Prop::ImageBlob, logo);
}

void DisplayWindow(void* window) { static_cast<runtime::Window*>(window)->Display(); }

}  // namespace

bool NextRunId(std::int64_t last, std::int32_t* next) {
  if (last < 0 || last >= std::numeric_limits<std::int32_t>::max()) return false;
  *next = static_cast<std::int32_t>(last + 1);
  return true;
}

void RunCollector(std::string_view program_path, const Registry& registry,
                  void (*show_step)(void* context), void* context) {
  auto step = [&](int n) {
    ThisRun.step = n;
    ThisRun.action = text::Clip(kStepTexts[n - 1], 80);
    if (show_step) show_step(context);
  };
  ThisRun.run_id = 0;
  ThisRun.finished = false;

  step(1);
  ThisRun.settings_path = text::Clip(SettingsPathFor(program_path), kNameWidth);
  const std::string& ini = ThisRun.settings_path;
  if (!HaltAllowsRun(settings::GetProfileString("CFG", "HALT", "1", ini))) return;
  DataFileName_W = text::Clip(settings::GetProfileString("FILES", "W", "", ini), kNameWidth);
  DataFileName_WH = text::Clip(settings::GetProfileString("FILES", "WHard", "", ini), kNameWidth);
  DataFileName_WS = text::Clip(settings::GetProfileString("FILES", "WSoft", "", ini), kNameWidth);
  if (text::TrimRight(DataFileName_W).empty() || text::TrimRight(DataFileName_WH).empty() ||
      text::TrimRight(DataFileName_WS).empty()) {
    runtime::ShowMessage(kFilesSectionMissing, kCollectorTitle, runtime::icon::Hand,
                         runtime::button::Ok);
    return;
  }

  step(2);
  if (!OpenOrCreate(W)) return;
  for (const files::Declaration* file : {&WS, &WH}) {
    if (!OpenOrCreate(*file)) {
      files::Close(W);
      return;
    }
    files::Close(*file);
  }

  step(3);
  const bool added = AddRunRecord();
  files::Close(W);
  if (!added) return;

  step(4);
  if (!SoftwarePoll(registry, ThisRun.run_id)) return;

  step(5);
  if (!DevicePoll(registry, ThisRun.run_id)) return;

  step(6);
  FinishRun(registry);
}

void CollectWorkstation(std::string_view program_path, const Registry& registry) {
  ThisRun.action.clear();  // the window opens before the first step is shown
  ThisRun.step = 0;
  WindowVars vars;
  const runtime::WindowDesc desc = ProgressWindow(vars);
  runtime::Window window(desc);
  window.Open();
  ShowLogo(window);
  RunCollector(program_path, registry, &DisplayWindow, &window);
  if (window.IsOpen()) window.Close();
}

}  // namespace kest::collector

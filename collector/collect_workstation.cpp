#include "collector/collect_workstation.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>
#include <utility>

#include "collector/file_name.h"
#include "collector/handover/computer_name.h"
#include "collector/handover/handover_files.h"
#include "collector/handover_key.h"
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
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::collector {

RunState ThisRun;

namespace {

constexpr std::size_t kNameWidth = 1024;  // the settings path and the three file names
constexpr std::string_view kLogoFile = "Krms.jpg";  // shipped beside the program

// Why the run ends without a finished record: "what file: error (code)".
void EndBecause(std::string_view what, const files::Declaration& file) {
  ThisRun.reason = std::string(what) + " " + files::Name(file) + ": " + ErrorPart(CurrentFileError());
}

// Opens a hand-over file shared. Damaged keys are rebuilt under the wait
// window first, as a poll's opening does.
bool OpenShared(const files::Declaration& file) {
  for (int rebuilds = 0;; ++rebuilds) {
    RetryWhileDenied([&file] { files::Open(file, files::kShared); });
    if (files::ErrorCode() != files::kRebuildKeys || rebuilds == 2) break;
    // Left open by the driver for the rebuild: let other collectors' opens
    // go, so the exclusive open of the rebuild is not refused by our own.
    files::Close(file);
    RebuildKeys(file);  // stops the program when the keys cannot be rebuilt
  }
  if (files::ErrorCode() != files::kNoError && files::ErrorCode() != files::kAlreadyOpen) {
    // Keep the open's error for the reason: closing a declaration left open
    // by a failed open would clear it.
    return false;
  }
  return true;
}

// Opens a hand-over file shared, creating it when the driver reports it
// missing. A missing directory is not created: the run ends instead. A
// file another collector is making at the same moment is never replaced:
// it is waited for and opened.
bool OpenOrCreate(const files::Declaration& file) {
  const std::int64_t start = WaitTicksMs();
  for (;;) {
    if (OpenShared(file)) return true;
    if (files::ErrorCode() != files::kFileNotFound) return false;
    files::CreateIfMissing(file);
    if (files::ErrorCode() == files::kNoError) continue;  // made, by us or another: open it
    // Denied: another collector is making the file, or opening it to find
    // it missing as we did. Look again in a moment.
    if (!AccessDeniedNow() || WaitTicksMs() - start >= kOpenWaitMs) {
      return false;
    }
    PauseBeforeRetry();
  }
}

// The highest run identifier that rows of WS or WH carry: a W emptied or
// lost while they keep their rows must not hand those rows to a new run.
bool HighestRowRun(const files::Declaration& file, const char* id_field, const char* key,
                   std::int64_t* highest) {
  RetryWhileDenied([&] {
    files::Clear(file);
    files::SetInt(file, id_field, std::numeric_limits<std::int32_t>::max());
    files::SetFrom(file, key);
    files::Previous(file);
  });
  if (files::ErrorCode() == files::kNoError) {
    *highest = std::max(*highest, files::GetInt(file, id_field));
    return true;
  }
  return files::ErrorCode() == files::kNoRecord || files::ErrorCode() == files::kNotFound;
}

// Step 3: a new run record, added already provisional, numbered after the
// highest run that W, WS or WH know. False when none could be added.
bool AddRunRecord(std::int64_t highest_row_run) {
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
    EndBecause("не прочитан последний запуск в", W);
    return false;  // the last run could not be read: guessing would only collide
  }
  last = std::max(last, highest_row_run);
  std::int32_t id = 0;
  if (!NextRunId(last, &id)) {
    ThisRun.reason = "номера запусков исчерпаны в " + files::Name(W);
    return false;
  }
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
    if (files::ErrorCode() != files::kDuplicateKey) {
      EndBecause("запуск не добавлен в", W);
      return false;
    }
    if (!NextRunId(id, &id)) {
      ThisRun.reason = "номера запусков исчерпаны в " + files::Name(W);
      return false;
    }
  }
  ThisRun.run_id = id;
  return true;
}

// Step 6: the run record rewritten as finished.
void FinishRun(const Registry& registry) {
  if (!OpenShared(W)) {
    EndBecause("запуск " + std::to_string(ThisRun.run_id) + " не завершён: не открыт", W);
    return;
  }
  RetryWhileDenied([] {
    files::Clear(W);
    files::SetInt(W, "W:ID", ThisRun.run_id);
    files::Get(W, "W:BY_ID");
  });
  if (files::ErrorCode() != files::kNoError) {
    EndBecause("запуск " + std::to_string(ThisRun.run_id) + " не завершён: не прочитан в", W);
    files::Close(W);
    return;
  }
  const std::string name = ReadComputerName(registry);
  if (const std::string whole = ReadWholeComputerName(registry); ShortenedFrom(name, whole))
    ThisRun.note = "имя компьютера " + whole + " длиннее " + std::to_string(kKeptNameWidth) +
                   " знаков, записано как " + name;
  files::SetString(W, "W:COMPUTERNAME", name);
  files::SetString(W, "W:OS", CollectedText(BuildOsText(registry)));
  files::SetInt(W, "W:RETURNCODE", kRunFinished);
  RetryWhileDenied([] { files::Put(W); });
  ThisRun.finished = files::ErrorCode() == files::kNoError;
  if (!ThisRun.finished) {
    EndBecause("запуск " + std::to_string(ThisRun.run_id) + " не завершён: не записан в", W);
  }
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

int ExitStatus() { return ThisRun.finished || ThisRun.switched_off ? 0 : kExitNoRun; }

bool NextRunId(std::int64_t last, std::int32_t* next) {
  if (last < 0 || last >= std::numeric_limits<std::int32_t>::max()) return false;
  *next = static_cast<std::int32_t>(last + 1);
  return true;
}

bool TakeHandOverNames(const std::string& ini) {
  DataFileName_W = text::Clip(settings::GetProfileString("FILES", "W", "", ini), kNameWidth);
  DataFileName_WH = text::Clip(settings::GetProfileString("FILES", "WHard", "", ini), kNameWidth);
  DataFileName_WS = text::Clip(settings::GetProfileString("FILES", "WSoft", "", ini), kNameWidth);
  return !text::TrimRight(DataFileName_W).empty() && !text::TrimRight(DataFileName_WH).empty() &&
         !text::TrimRight(DataFileName_WS).empty();
}

int ServerRetrySeconds(const std::string& ini) {
  const std::string value(text::Trim(settings::GetProfileString("SERVER", "RetrySeconds", "", ini)));
  if (value.empty() || value.size() > 5 ||
      !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return kDefaultRetrySeconds;
  }
  const int seconds = std::stoi(value);
  return seconds <= 86400 ? seconds : kDefaultRetrySeconds;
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
  ThisRun.switched_off = false;
  ThisRun.reason.clear();
  ThisRun.note.clear();

  step(1);
  ThisRun.settings_path = text::Clip(SettingsPathFor(program_path), kNameWidth);
  const std::string& ini = ThisRun.settings_path;
  if (!std::filesystem::exists(text::PathOf(ini))) {
    ThisRun.reason = "нет файла настроек " + ini;
    return;
  }
  if (!HaltAllowsRun(settings::GetProfileString("CFG", "HALT", "1", ini))) {
    // The administrator's switch: the run ends without a word, as asked.
    ThisRun.switched_off = true;
    return;
  }
  if (!TakeHandOverNames(ini)) {
    runtime::ShowMessage(kFilesSectionMissing, kCollectorTitle, runtime::icon::Hand,
                         runtime::button::Ok);
    return;
  }

  // A workstation description that cannot be read must not pass for a
  // workstation without software and devices.
  if (const std::string problem = registry.Problem(); !problem.empty()) {
    runtime::ShowMessage(std::string(kMachineUnreadable) + problem, kCollectorTitle,
                         runtime::icon::Hand, runtime::button::Ok);
    return;
  }

  // Files under a hand-over password this workstation does not have are
  // told before anything is opened: nothing of the run is written.
  if (std::string locked = HandOverKeyProblem(); !locked.empty()) {
    ThisRun.reason = std::move(locked);
    return;
  }

  step(2);
  if (!OpenOrCreate(W)) {
    EndBecause("не открыт файл", W);
    return;
  }
  std::int64_t highest_row_run = 0;
  for (auto [file, id_field, key] : {std::tuple{&WS, "WS:ID", "WS:BY_ID"},
                                     std::tuple{&WH, "WH:ID", "WH:BY_ID"}}) {
    if (!OpenOrCreate(*file)) {
      EndBecause("не открыт файл", *file);
      files::Close(W);
      return;
    }
    if (!HighestRowRun(*file, id_field, key, &highest_row_run)) {
      EndBecause("не прочитан файл", *file);
      files::Close(*file);
      files::Close(W);
      return;
    }
    files::Close(*file);
  }

  step(3);
  const bool added = AddRunRecord(highest_row_run);
  files::Close(W);
  if (!added) return;

  step(4);
  if (!SoftwarePoll(registry, ThisRun.run_id)) {
    ThisRun.reason = "запуск " + std::to_string(ThisRun.run_id) +
                     " не завершён: программы не записаны в " + files::Name(WS) + ": " + PollFailure();
    return;
  }

  step(5);
  if (!DevicePoll(registry, ThisRun.run_id)) {
    ThisRun.reason = "запуск " + std::to_string(ThisRun.run_id) +
                     " не завершён: устройства не записаны в " + files::Name(WH) + ": " + PollFailure();
    return;
  }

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

/*
 * Opens data files and decides what each failure leads to: wait and retry, create, rebuild the
 * keys, or show a message and end the program. OpenDataFile loops around files::Open and picks the
 * step by the error code; when it returns, the file is open. The outcome of the latest file call
 * is shared state: ShowStandardMessage reads it through CurrentFileError, so no other file call
 * may come between a failure and its message. Some messages do not come back, because their After
 * halts the program.
 */
#include "collector/open_data_file.h"

#include <filesystem>

#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace {

const char* IconName(Icon icon) {
  switch (icon) {
    case Icon::kExclamation: return runtime::icon::Exclamation;
    case Icon::kQuestion: return runtime::icon::Question;
    case Icon::kHand: return runtime::icon::Hand;
  }
  return runtime::icon::Exclamation;
}

// Message 30 and the end of the program: the collector never carries on
// with a file it could not open.
[[noreturn]] void DiskErrorStop(const files::Declaration& file) {
  // Message 30 only hands back its button, so it does not end anything by itself; the halt below
  // does.
  ShowStandardMessage(30, files::Name(file));
  runtime::ShowMessage(kDiskError, {}, runtime::icon::Hand, runtime::button::Ok);
  runtime::HaltProgram(kExitNoRun);
}


void CreateDataFile(const files::Declaration& file, int mode) {
  // Another collector may have made the file since our open found it
  // missing; what it made (and wrote) stays.
  files::CreateIfMissing(file);
  // Messages 4 and 5 carry kStops, so a failure does not return from here, and the open below is
  // reached only after a good create.
  if (files::ErrorCode() != files::kNoError) ShowStandardMessage(4, files::Name(file));
  files::Open(file, mode);
  if (files::ErrorCode() != files::kNoError) ShowStandardMessage(5, files::Name(file));
}

// The wait window of the key rebuild.
enum WaitControl { kWaitText = 1, kWaitImage, kWaitName };
// The last control shows name through a binding, so the string has to outlive the window made from
// this description; RebuildKeys declares it before the window.
runtime::WindowDesc WaitWindowDesc(std::string& name) {
  runtime::WindowDesc d;
  d.label = "P6$WAITWINDOW";
  d.title = "Ждите...";
  d.at = {0, 0, 160, 40};
  d.centered = true;
  d.systemMenu = false;
  auto add = [&d](const char* use, runtime::ControlType type, runtime::Rect at) -> runtime::ControlDesc& {
    return runtime::AddControl(d, use, type, at);
  };
  add("?STRING1", runtime::ControlType::String, {40, 6, 110, 10}).text = "Идет переиндексация файла";
  add("?IMAGE1", runtime::ControlType::Image, {6, 6, 24, 24}).icon = "Wait.ico";
  runtime::ControlDesc& n = add("?LOC:WAITMESSAGE", runtime::ControlType::String, {40, 20, 110, 10});
  n.picture = "@s100";
  n.variable = runtime::Bind(name);

  return d;
}

}  // namespace

// The window keeps being shown while a wait goes on.
void PauseBeforeRetry() {
  runtime::BatonYield yield;
  datetime::CurrentClock().Sleep(kOpenRetryPauseMs);
}

bool AccessDeniedNow() { return files::ErrorCode() == files::kAccessDenied && !files::ErrorIsFinal(); }
std::int64_t WaitTicksMs() { return datetime::CurrentClock().TicksMs(); }

LastError CurrentFileError() {
  LastError e;
  e.code = files::ErrorCode();
  e.text = files::ErrorText();
  e.driver_code = files::FileErrorCode();
  e.driver_text = files::FileErrorText();
  return e;
}

int ShowStandardMessage(int number, std::string_view subject) {
  StandardMessage m;
  if (!BuildStandardMessage(number, subject, {}, CurrentFileError(), m)) return 0;
  runtime::MessageArgs args;
  args.text = m.box.text;
  args.caption = m.box.caption;
  args.icon = IconName(m.box.icon);
  args.buttons = std::to_string(m.box.buttons);
  args.defaultButton = m.box.default_button;
  const long pressed = runtime::ShowMessage(args);
  switch (m.after) {
    case After::kStops: runtime::HaltProgram(kExitNoRun);
    case After::kYesReturnsNoStops:
      if (pressed != kYes) runtime::HaltProgram(kExitNoRun);
      return kYes;
    case After::kNoResult: return 0;
    case After::kReturnsButton: break;
  }
  return static_cast<int>(pressed);
}

void OpenDataFile(const files::Declaration& file, bool create_if_missing, bool wait_if_missing,
                  int open_mode, bool force_shared) {
  const int mode = force_shared ? files::kShared : open_mode;
  datetime::Clock& clock = datetime::CurrentClock();
  // Taken once per call: waits for a missing file, waits for a lock and any key rebuild in between
  // all use up the same kOpenWaitMs.
  const std::int64_t start = clock.TicksMs();
  std::unique_ptr<runtime::WaitCursor> cursor;
  for (;;) {
    files::Open(file, mode);
    const int code = files::ErrorCode();
    switch (code) {
      case files::kNoError:
      case files::kAlreadyOpen:
        return;
      case files::kFileNotFound:
      case files::kPathNotFound:
        // Waiting goes before creating: with both flags set, a file that stays missing ends the
        // program and is not made.
        if (wait_if_missing) {
          if (clock.TicksMs() - start < kOpenWaitMs) {
            PauseBeforeRetry();
            continue;
          }
          DiskErrorStop(file);
        }
        if (create_if_missing) {
          if (code == files::kPathNotFound) MakeDirectories(files::Name(file));
          CreateDataFile(file, mode);
          return;
        }
        ShowStandardMessage(22, files::Name(file));
        runtime::HaltProgram(kExitNoRun);
      case files::kBadLayout:
        ShowStandardMessage(1, files::Name(file));
        runtime::HaltProgram(kExitNoRun);
      case files::kRebuildKeys:
        // A failed build ends the program through message 3, so this retry follows only a good
        // one. A file that was open before is reopened by RebuildKeys, and the next pass can then
        // end with kAlreadyOpen.
        RebuildKeys(file);
        continue;
      case files::kAccessDenied:
        if (!cursor) cursor = std::make_unique<runtime::WaitCursor>();
        if (clock.TicksMs() - start < kOpenWaitMs && !files::ErrorIsFinal()) {
          PauseBeforeRetry();
          continue;
        }
        cursor.reset();
        DiskErrorStop(file);
      default:
        DiskErrorStop(file);
    }
  }
}

// Makes the folders above a file, outermost first, as create_directory adds one level at a time.
// C:\data\x\f.dat gives C:, skipped as a drive, then C:/data and C:/data/x; the last name has no
// separator after it and is not made.
void MakeDirectories(std::string_view path_in) {
  std::string path(text::TrimRight(path_in));
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Start at the second character, so a leading separator is passed over;
  // a share's name (//server/share/) is no folder to make.
  std::size_t position = 1;
  if (path.starts_with("//")) {
    // For //srv/share/dir/f.dat the second search finds the slash at 11, so the scan starts at 12
    // and the first prefix is //srv/share/dir.
    const std::size_t server = path.find('/', 2);
    position = server == std::string::npos ? path.size() : path.find('/', server + 1);
    if (position == std::string::npos) return;
    ++position;
  }
  for (;;) {
    const std::size_t p = path.find('/', position);
    if (p == std::string::npos) return;
    position = p + 1;
    const std::string prefix(text::Trim(std::string_view(path).substr(0, p)));
    if (!prefix.empty() && prefix.back() == ':') continue;  // a drive
    // In d/base/!t the last separator is followed by !, so d is made and d/base, the file itself,
    // is not.
    if (path.find('/', p + 1) == std::string::npos && p + 1 < path.size() && path[p + 1] == '!') {
      return;  // the rest names a table inside the file
    }
    if (prefix.empty()) continue;
    // A name longer than a directory may have is refused, not cut.
    const std::size_t start = prefix.rfind('/');
    if (prefix.size() - (start == std::string::npos ? 0 : start + 1) > 255) {
      ShowStandardMessage(101, std::string(text::TrimRight(path_in)));
      return;
    }
    std::error_code ec;
    if (std::filesystem::exists(text::PathOf(prefix), ec)) continue;
    if (!std::filesystem::create_directory(text::PathOf(prefix), ec) || ec) {
      ShowStandardMessage(101, std::string(text::TrimRight(path_in)));
    }
  }
}

long WaitWindowAllowance(std::size_t length) {
  // A length of 24 gives 100, 25 gives 125, and the 100 that RebuildKeys clips to gives 500.
  return length > 24 ? static_cast<long>(5 * length) : 100;
}

void RebuildKeys(const files::Declaration& file) {
  std::string name = text::Clip(files::Name(file), 100);
  const runtime::WindowDesc desc = WaitWindowDesc(name);
  runtime::Window window(desc);
  const int former_mode = files::FileStatus(file);
  // Our own open has to go before the exclusive one is tried. A mode of 0 means the file was not
  // open, and it is then left closed at the end.
  if (former_mode != 0) files::Close(file);
  // Other collectors' opens of a shared hand-over file come and go: wait
  // for them as for any lock, within the same bound.
  RetryWhileDenied([&file] { files::Open(file, files::kExclusive); });

  const long allowance = WaitWindowAllowance(text::Length(text::TrimRight(name)));
  window.Open();
  runtime::Rect at = window.GetPosition(0);
  const runtime::Rect image = window.GetPosition(kWaitImage);
  // With the described positions and a 30-character name this is 40 + 6 + 24 + 150 = 220; the
  // window grows from 160, so x moves left by 30.
  const long width = window.GetPosition(kWaitName).x + image.x + image.w + allowance;
  at.x -= (width - at.w) / 2;  // stays centred on the same point
  at.w = width;
  window.SetPosition(0, at);
  window.Display();

  bool failed = false;
  {
    runtime::WaitCursor cursor;
    files::Build(file);
    failed = files::ErrorCode() != files::kNoError;
  }
  window.Close();
  // Message 3 reads the file error afresh, so files::Close must stay below it; by its kStops a
  // failed build goes no further.
  if (failed) ShowStandardMessage(3, name);
  files::Close(file);
  if (former_mode != 0) files::Open(file, former_mode);
}

}  // namespace kest::collector

#include "reports/archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/number_texts.h"
#include "core/listed_owner_files.h"
#include "core/paths.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"
#include "platform/text/regular_file.h"
#include "platform/text/text.h"
#include "reports/compress.h"
#include "reports/printer_settings.h"
#include "reports/progress_bar.h"

namespace kest::reports {

std::string ArchiveFileName_ARM;
std::string ArchiveFileName_ARS;
std::string ArchiveFileName_ARP;

namespace {

using files::FieldType;
namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// Enciphered under the owner password, as the data files are: the pages
// hold the reports as printed. No verifier in the tables: an archive made
// before opens as it was until the start enciphers it, and a wrong
// password is told by the key check of the first page.
constexpr unsigned kArchiveAttributes =
    files::kCreate | files::kReclaim | files::kOem | files::kThread | files::kEncrypt;
constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kBlockBytes = 1024;  // the BLOB is filled in blocks of this size
// How long the numbering waits for another station's numbering before
// asking whether to try again.
constexpr double kNumberingWaitSeconds = 30;

std::atomic<long> tick_budget_ms{kArchiveTickBudget.count()};

}  // namespace

void SetArchiveTickBudget(std::chrono::milliseconds budget) { tick_budget_ms = static_cast<long>(budget.count()); }

const files::Declaration ARM{
    .label = "ARM",
    .message_name = "MainArchivFile",
    .path = &ArchiveFileName_ARM,
    .attributes = kArchiveAttributes,
    .owner = &core::DataOwner,
    .fields = {{.name = "ARM:CODEPROC", .type = FieldType::Long},
               {.name = "ARM:NAMEPROC", .type = FieldType::String, .size = kNameWidth},
               {.name = "ARM:NUMBERARCHIV", .type = FieldType::Long}},
    .keys = {{.name = "ARM:KEYCODEPROC",
              .flags = files::kPrimary | files::kOpt | files::kNoCase,
              .components = {"ARM:CODEPROC"}},
             {.name = "ARM:KEYNAMEPROC", .flags = files::kOpt | files::kNoCase, .components = {"ARM:NAMEPROC"}}}};

const files::Declaration ARS{
    .label = "ARS",
    .message_name = "SubArchivFile",
    .path = &ArchiveFileName_ARS,
    .attributes = kArchiveAttributes,
    .owner = &core::DataOwner,
    .fields = {{.name = "ARS:CODEPROC", .type = FieldType::Long},
               {.name = "ARS:NUMBERARCHIV", .type = FieldType::Long},
               {.name = "ARS:NUMBERPAGE", .type = FieldType::Long},
               {.name = "ARS:INFO", .type = FieldType::String, .size = kNameWidth},
               {.name = "ARS:DATEARCHIV", .type = FieldType::Long},
               {.name = "ARS:TIMEARCHIV", .type = FieldType::Long},
               {.name = "ARS:PACK", .type = FieldType::Byte},
               {.name = "ARS:COEFFPACK", .type = FieldType::Byte},
               {.name = "ARS:LANDSCAPE", .type = FieldType::Byte},
               {.name = "ARS:PRINTTOFILE", .type = FieldType::Byte},
               {.name = "ARS:PRINTTONAME", .type = FieldType::String, .size = 64},
               {.name = "ARS:DEVICE", .type = FieldType::String, .size = 64},
               {.name = "ARS:FROMPAGE", .type = FieldType::Long},
               {.name = "ARS:TOPAGE", .type = FieldType::Long},
               {.name = "ARS:FROMMIN", .type = FieldType::Long},
               {.name = "ARS:TOMAX", .type = FieldType::Long},
               {.name = "ARS:COLLATE", .type = FieldType::Byte},
               {.name = "ARS:DRIVER", .type = FieldType::String, .size = 8},
               {.name = "ARS:PORT", .type = FieldType::String, .size = 80},
               {.name = "ARS:CONTEXT", .type = FieldType::UShort},
               {.name = "ARS:PAPER", .type = FieldType::Short},
               {.name = "ARS:PAPERHEIGHT", .type = FieldType::Short},
               {.name = "ARS:PAPERWIDTH", .type = FieldType::Short},
               {.name = "ARS:PERCENT", .type = FieldType::Short},
               {.name = "ARS:COPIES", .type = FieldType::Short},
               {.name = "ARS:PAPERBIN", .type = FieldType::Short},
               {.name = "ARS:RESOLUTION", .type = FieldType::Short},
               {.name = "ARS:COLOR", .type = FieldType::Short},
               {.name = "ARS:DUPLEX", .type = FieldType::Short},
               {.name = "ARS:YRESOLUTION", .type = FieldType::Short},
               {.name = "ARS:FONTMODE", .type = FieldType::Short}},
    .keys = {{.name = "ARS:KEYCODEPROCARCHIV",
              .flags = files::kDup | files::kOpt | files::kNoCase,
              .components = {"ARS:CODEPROC"}}}};

const files::Declaration ARP{
    .label = "ARP",
    .message_name = "",
    .path = &ArchiveFileName_ARP,
    .attributes = kArchiveAttributes,
    .owner = &core::DataOwner,
    .fields = {{.name = "ARP:CODEPAGE", .type = FieldType::Long}},
    .blobs = {{.name = "ARP:IMAGE"}},
    .keys = {{.name = "ARP:KEYPAGE", .flags = files::kPrimary | files::kNoCase, .components = {"ARP:CODEPAGE"}}}};

std::string ArchiveDir() {
  std::string dir = std::string(text::TrimRight(core::GETINI("Environment", "DataArchiv", "", core::SettingsFile)));
  dir = dir.empty() ? core::ProgramDirectory() : core::ProgramPath(dir);
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string ArchivePageFileName(std::int32_t report, std::int32_t archive) {
  char name[32];
  std::snprintf(name, sizeof name, "%08d/%08d.ARF", report, archive);
  return ArchiveDir() + name;
}

namespace {

// A name of eight digits and then `tail`, as the report folders and the
// page files are named.
bool NumberedName(const std::string& name, std::string_view tail) {
  const std::string_view n(name);
  return n.size() == 8 + tail.size() && n.substr(0, 8).find_first_not_of("0123456789") == std::string_view::npos &&
         n.substr(8) == tail;
}

}  // namespace

std::vector<std::string> ArchiveFiles() {
  std::vector<std::string> out;
  const std::string dir = ArchiveDir();
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return out;
  for (std::string_view name : {kArchiveMainFile, kArchiveIndexFile, kArchiveOwnersFile, kArchiveJournalFile})
    if (std::filesystem::is_regular_file(dir + std::string(name), ec)) out.push_back(dir + std::string(name));
  std::vector<std::string> pages;
  for (const auto& folder : std::filesystem::directory_iterator(dir, ec)) {
    if (!NumberedName(folder.path().filename().string(), "") || !folder.is_directory(ec)) continue;
    std::error_code inner;
    for (const auto& page : std::filesystem::directory_iterator(folder.path(), inner))
      if (NumberedName(page.path().filename().string(), ".ARF") && page.is_regular_file(inner))
        pages.push_back(page.path().string());
  }
  std::sort(pages.begin(), pages.end());
  out.insert(out.end(), pages.begin(), pages.end());
  return out;
}

namespace {

// The archive follows the owner password with the data files: enciphered
// at the start, written again when the password changes.
[[maybe_unused]] const bool g_archiveFollowsTheOwner = (core::AddOwnerFileList(&ArchiveFiles), true);

rt::WindowDesc ArchiveWindow() {
  rt::WindowDesc d = rt::ModalDialog("P26$ARCHIVWINDOW", "Архивация отчета(590)", 590, {0, 0, 220, 74});
  rt::AddControl(d, "?PANELINFO", ControlType::Panel, {4, 4, 212, 44});
  rt::AddControl(d, "?PROMPTINFO", ControlType::Prompt, {10, 10, 200, 10}, "Описание архива:(591)", 591)
      .parent = "?PANELINFO";
  auto& info = rt::AddControl(d, "?INFO", ControlType::Entry, {10, 20, 200, 12});
  info.picture = "@s50";
  info.parent = "?PANELINFO";
  rt::AddControl(d, "?PACKING", ControlType::Check, {10, 35, 200, 10}, "Компрессия архива(592)", 592).parent =
      "?PANELINFO";
  rt::AddControl(d, "?OKBUTTON", ControlType::Button, {4, 54, 104, 16}, "&Выполнить архивацию(593)", 593)
      .defaultButton = true;
  rt::AddControl(d, "?CANCELBUTTON", ControlType::Button, {112, 54, 104, 16}, "О&тменить архивацию(594)", 594);
  return d;
}

rt::WindowDesc ProgressWindow() {
  rt::WindowDesc d = rt::ModalDialog("P26$PROGRESSWINDOW", "Выполнение...(590)", 590, {0, 0, 160, 80});
  d.timer = 1;
  rt::AddControl(d, "?PROGRESS:THERMOMETER", ControlType::Progress, {22, 16, 116, 12});
  rt::AddControl(d, "?PROGRESS:USERSTRING", ControlType::String, {4, 4, 152, 10});
  rt::AddControl(d, "?PROGRESS:PCTTEXT", ControlType::String, {4, 32, 152, 10});
  rt::AddControl(d, "?PROGRESS:ADDTEXT", ControlType::String, {4, 44, 152, 10});
  rt::AddControl(d, "?PROGRESS:CANCEL", ControlType::Button, {55, 58, 50, 16}, "О&тменить");
  return d;
}

std::string Percent3(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%3ld%%", value);
  return text;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false when the close failed.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The whole content of a file, read in blocks; false when it could not be
// opened, sized or read to its end (a short read is a failure, not a page
// with a missing tail).
bool ReadWholeFile(const std::string& path, std::string& content) {
  FileDescriptor fd(text::OpenRegularFile(path));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t size = ::lseek(fd.get(), 0, SEEK_END);
  if (size < 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return false;
  content.assign(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const std::size_t want = std::min(kBlockBytes, content.size() - done);
    const ssize_t n = ::read(fd.get(), content.data() + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return fd.Close();
}

// The system's temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  return (dir != nullptr && *dir != '\0') ? dir : "/tmp";
}

// A temporary file in the system's temporary folder that has no name
// there: made with the prefix "vsr" and removed at once, it is reached
// through its descriptor ("/proc/self/fd/N") and goes with the process
// whatever ends it. -1 when it could not be made (errno set).
int MakeTemporaryFile(std::string& name) {
  std::string pattern = TemporaryFolder();
  if (pattern.back() != '/') pattern += '/';
  pattern += "vsrXXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(pattern.c_str());
  name = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

ArchiveNumbers& LastNumbers() {
  thread_local ArchiveNumbers numbers;
  return numbers;
}

// The archivings under way, of every station: each holds this lock file
// shared while it works; clean-up wants it alone, so it never takes the
// page file of an archiving that is still being made for an orphan. A
// killed station's hold goes with its process.
class ArchivingLock {
 public:
  ArchivingLock() = default;
  ArchivingLock(const ArchivingLock&) = delete;
  ArchivingLock& operator=(const ArchivingLock&) = delete;
  ~ArchivingLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
  }
  // True when no other archiving holds it.
  bool Alone() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void Share() {
    if (fd_ >= 0) ::flock(fd_, LOCK_SH);
  }

 private:
  int fd_ = -1;
};

class Archiving {
 public:
  Archiving(const std::vector<std::string>& pages, int landscape, int mode, int ask, std::string_view report_name,
            std::string_view description)
      : pages_(pages),
        landscape_(landscape),
        mode_(mode),
        ask_(ask),
        report_name_(text::Clip(report_name, kNameWidth)),
        description_(text::Clip(description, kNameWidth)) {}

  long Run() {
    if (pages_.empty()) return 0;
    if (ask_ == 1 || text::TrimRight(description_).empty()) {
      if (!Dialog()) return 0;
    } else {
      compress_ = mode_ == 2 ? 1 : 0;
    }
    if (Begin()) StorePages();
    Finish();
    if (completed_) LastNumbers() = {report_, archive_};
    return completed_ ? 1 : 0;
  }

 private:
  // The archive dialog; false when it was cancelled or closed.
  bool Dialog() {
    compress_ = 1;
    if (mode_ != 2) compress_ = 0;
    rt::WindowDesc desc = ArchiveWindow();
    desc.controls[2].variable = rt::Bind(description_);
    desc.controls[3].variable = rt::Bind(compress_);
    desc.controls[3].disable = mode_ != 2;
    rt::Window w(desc);
    w.Open();
    bool go = false;
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code != EventCode::Accepted) continue;
      if (e.control == w.Control("?OKBUTTON")) {
        w.Update();
        go = true;
        w.EndLoop();
      } else if (e.control == w.Control("?CANCELBUTTON")) {
        w.EndLoop();
      }
    }
    w.Close();
    description_ = text::Clip(description_, kNameWidth);
    return go;
  }

  bool OpenArchiveFile(const files::Declaration& file, bool& opened) {
    if (core::OpenDataFile(file, 1, 0, files::kShared, 1, 0, 0) != 0) return false;
    opened = true;
    return true;
  }

  // Numbers the archive and opens its page file. The index record is
  // written last (AddIndex), once every page is stored: whatever ends the
  // process before it, no record claims pages that are not there, and the
  // page file left behind is removed by the next archiving of the report.
  bool Begin() {
    // A damaged archive file ends the archiving, not the program.
    for (const files::Declaration* f : {&ARM, &ARS, &ARP}) core::SetWindowFile(*f);
    const std::string dir = ArchiveDir();
    ArchiveFileName_ARM = dir + std::string(kArchiveMainFile);
    if (!OpenArchiveFile(ARM, arm_open_)) return false;
    if (!TakeNumbers()) return false;

    ArchiveFileName_ARS = dir + std::string(kArchiveIndexFile);
    if (!OpenArchiveFile(ARS, ars_open_)) return false;
    lock_.Open(dir + std::string(kArchiveLockFile));
    if (lock_.Alone()) RemoveOrphans();
    lock_.Share();
    ArchiveFileName_ARP = ArchivePageFileName(report_, archive_);
    page_file_ = ArchiveFileName_ARP;
    if (!OpenArchiveFile(ARP, arp_open_)) {
      RemovePageFile();
      return false;
    }
    return true;
  }

  // The index record of a stored archive; false (and the archive undone)
  // when it could not be written.
  bool AddIndex() {
    files::Clear(ARS);
    files::SetInt(ARS, "ARS:CODEPROC", report_);
    files::SetInt(ARS, "ARS:NUMBERARCHIV", archive_);
    files::SetInt(ARS, "ARS:NUMBERPAGE", static_cast<std::int64_t>(pages_.size()));
    files::SetString(ARS, "ARS:INFO", description_);
    files::SetInt(ARS, "ARS:DATEARCHIV", datetime::Today());
    files::SetInt(ARS, "ARS:TIMEARCHIV", datetime::ClockTime());
    if (compress_ != 0) files::SetInt(ARS, "ARS:PACK", mode_ - 1);
    if (compress_ != 0 && packed_sum_ != 0 && plain_sum_ != 0) {
      files::SetInt(ARS, "ARS:COEFFPACK", (packed_sum_ * 100) / plain_sum_);
    }
    files::SetInt(ARS, "ARS:LANDSCAPE", landscape_);
    StorePrinterSettings(CurrentPrinterSettings());
    files::Add(ARS);
    if (files::ErrorCode() != 0) {
      core::ShowWarning(14, "SubArchivFile");
      Undo();
      return false;
    }
    return true;
  }

  // Page files of this report that no index record names: left by an
  // archiving that was stopped before its record was written. One that is
  // open belongs to an archiving under way and stays (the file layer
  // refuses to remove it).
  void RemoveOrphans() {
    std::error_code ec;
    const std::string folder = PathOfReportFolder();
    if (!std::filesystem::is_directory(folder, ec)) return;
    std::vector<std::pair<std::int32_t, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (!NumberedName(name, ".ARF")) continue;
      found.emplace_back(std::stoi(name.substr(0, 8)), entry.path().string());
    }
    for (const auto& [number, path] : found) {
      if (number >= archive_) continue;
      files::Clear(ARS);
      files::SetInt(ARS, "ARS:CODEPROC", report_);
      files::SetFrom(ARS, "ARS:KEYCODEPROCARCHIV");
      bool named = false;
      for (files::Next(ARS); files::ErrorCode() == 0; files::Next(ARS)) {
        if (files::GetInt(ARS, "ARS:CODEPROC") != report_) break;
        if (files::GetInt(ARS, "ARS:NUMBERARCHIV") == number) {
          named = true;
          break;
        }
      }
      const int code = files::ErrorCode();
      if (code != 0 && code != files::kNoRecord) return;  // unreadable index: nothing is removed
      if (!named) files::RemoveDataFile(path);
    }
  }

  void StorePrinterSettings(const PrinterSettings& p) {
    files::SetInt(ARS, "ARS:PRINTTOFILE", p.printToFile ? 1 : 0);
    files::SetString(ARS, "ARS:PRINTTONAME", p.printToName);
    files::SetString(ARS, "ARS:DEVICE", p.device);
    files::SetInt(ARS, "ARS:FROMPAGE", p.fromPage);
    files::SetInt(ARS, "ARS:TOPAGE", p.toPage);
    files::SetInt(ARS, "ARS:FROMMIN", p.fromMin);
    files::SetInt(ARS, "ARS:TOMAX", p.toMax);
    files::SetInt(ARS, "ARS:COLLATE", p.collate ? 1 : 0);
    files::SetString(ARS, "ARS:DRIVER", p.driver);
    files::SetString(ARS, "ARS:PORT", p.port);
    files::SetInt(ARS, "ARS:CONTEXT", p.context);
    files::SetInt(ARS, "ARS:PAPER", p.paper);
    files::SetInt(ARS, "ARS:PAPERHEIGHT", p.paperHeight);
    files::SetInt(ARS, "ARS:PAPERWIDTH", p.paperWidth);
    files::SetInt(ARS, "ARS:PERCENT", p.percent);
    files::SetInt(ARS, "ARS:COPIES", p.copies);
    files::SetInt(ARS, "ARS:PAPERBIN", p.paperBin);
    files::SetInt(ARS, "ARS:RESOLUTION", p.resolution);
    files::SetInt(ARS, "ARS:COLOR", p.color);
    files::SetInt(ARS, "ARS:DUPLEX", p.duplex);
    files::SetInt(ARS, "ARS:YRESOLUTION", p.yResolution);
    files::SetInt(ARS, "ARS:FONTMODE", p.fontMode);
  }

  // The report's number (a new one for a name ARM does not hold yet) and
  // the archive's, raised in one transaction of ARM: a station archiving
  // at the same time waits for it (with the program lock given away)
  // instead of being refused.
  bool TakeNumbers() {
    for (;;) {
      files::Logout(kNumberingWaitSeconds, {&ARM});
      if (files::ErrorCode() == 0) {
        files::Clear(ARM);
        files::SetString(ARM, "ARM:NAMEPROC", report_name_);
        files::Get(ARM, "ARM:KEYNAMEPROC");
        const bool known = files::ErrorCode() == 0;
        if ((known || NewReportNumber()) && RaiseArchiveCount()) {
          report_ = static_cast<std::int32_t>(files::GetInt(ARM, "ARM:CODEPROC"));
          archive_ = static_cast<std::int32_t>(files::GetInt(ARM, "ARM:NUMBERARCHIV"));
          files::Commit();
          if (files::ErrorCode() == 0) return true;
        }
        files::Rollback();
      }
      if (core::ShowWarning(31, "MainArchivFile", "Put") != 16) return false;
    }
  }

  // A new report record for a name ARM does not hold yet: the highest
  // number plus one (inside the numbering transaction, so no other station
  // takes it meanwhile).
  bool NewReportNumber() {
    files::Clear(ARM, 1);
    files::SetFrom(ARM, "ARM:KEYCODEPROC");
    files::Previous(ARM);
    std::int64_t number = 1;
    if (files::ErrorCode() == 0) {
      number = files::GetInt(ARM, "ARM:CODEPROC") + 1;
    } else if (files::ErrorCode() != files::kNoRecord) {
      return false;
    }
    files::Clear(ARM);
    files::SetInt(ARM, "ARM:CODEPROC", number);
    files::SetString(ARM, "ARM:NAMEPROC", report_name_);
    files::SetInt(ARM, "ARM:NUMBERARCHIV", 0);
    files::Add(ARM);
    return files::ErrorCode() == 0;
  }

  // Raises the report's archive count (inside the numbering transaction).
  bool RaiseArchiveCount() {
    files::SetInt(ARM, "ARM:NUMBERARCHIV", files::GetInt(ARM, "ARM:NUMBERARCHIV") + 1);
    files::Put(ARM);
    return files::ErrorCode() == 0;
  }

  // The pages go into the page file in one transaction, committed before
  // the index record is written: a single sync instead of one a page, and
  // a stopped archiving leaves an empty page file for the next one to
  // remove. Each timer tick stores pages for a slice of time, then the
  // window shows how far it got.
  void StorePages() {
    files::Logout(kNumberingWaitSeconds, {&ARP});
    if (files::ErrorCode() != 0) {
      core::ShowWarning(14, page_file_);
      Undo();
      return;
    }
    rt::Window w(ProgressWindow());
    w.Open();
    bar_.Init(w, 0, shown_, w.Control("?PROGRESS:THERMOMETER"));
    shown_ = 0;
    const std::string count = core::GroupedNumber(static_cast<std::int64_t>(pages_.size()));
    w.Set(w.Control("?PROGRESS:USERSTRING"), Prop::Text, core::LangText(595) + " 1 " + core::LangText(588) + " " + count);
    w.Set(w.Control("?PROGRESS:PCTTEXT"), Prop::Text, core::LangText(589) + " 0%");
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code == EventCode::Timer) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(tick_budget_ms.load());
        const std::size_t first = next_;
        do {
          StoreNextPage();
        } while (!w_done_ && std::chrono::steady_clock::now() < until);
        if (w_done_) {
          w.EndLoop();
        } else {
          ShowProgress(w, count, first);
        }
      } else if (e.code == EventCode::Accepted && e.control == w.Control("?PROGRESS:CANCEL")) {
        Undo();
        w.EndLoop();
      } else if (e.code == EventCode::CloseWindow || e.code == EventCode::CloseDown) {
        // Closing the progress window is a cancel: nothing half stored stays.
        if (!completed_ && !cancelled_) Undo();
      }
    }
    w.Close();
  }

  // The page and percentage the tick that began at page `first` reached.
  void ShowProgress(rt::Window& w, const std::string& count, std::size_t first) {
    const std::size_t i = next_ > first ? next_ - 1 : first;
    const long percentage = static_cast<long>((static_cast<std::int64_t>(i) * 100) /
                                              static_cast<std::int64_t>(pages_.size()));
    w.Set(w.Control("?PROGRESS:USERSTRING"), Prop::Text,
          core::LangText(595) + " " + core::GroupedNumber(static_cast<std::int64_t>(i)) + " " + core::LangText(588) + " " + count);
    if (percentage != shown_) {
      shown_ = percentage;
      w.Set(w.Control("?PROGRESS:PCTTEXT"), Prop::Text, core::LangText(589) + " " + Percent3(percentage));
      bar_.Update();
    }
  }

  void StoreNextPage() {
    const std::size_t i = next_;
    const std::string& page = pages_[i - 1];
    files::Clear(ARP);
    files::SetInt(ARP, "ARP:CODEPAGE", static_cast<std::int64_t>(i));
    std::string stored = page;
    if (compress_ != 0) {
      temporary_fd_ = MakeTemporaryFile(temporary_);
      if (temporary_fd_ < 0) {
        Fail(TemporaryFolder() + ": " + std::strerror(errno));
        return;
      }
      if (CompressFile(page, temporary_) != 0) {
        Fail(page);
        return;
      }
      const std::int32_t plain = FileSizeOf(page);
      const std::int32_t packed = FileSizeOf(temporary_);
      if (plain < 0 || packed < 0) {
        errno = plain < 0 ? errno : EIO;
        Fail(plain < 0 ? page : temporary_);
        return;
      }
      plain_sum_ += plain;
      packed_sum_ += packed;
      stored = temporary_;
    }
    std::string content;
    if (!ReadWholeFile(stored, content)) {
      Fail(stored);
      return;
    }
    files::BlobSet(ARP, "ARP:IMAGE", std::move(content));
    files::Add(ARP);
    const bool added = files::ErrorCode() == 0;
    RemoveTemporary();
    if (!added) {
      core::ShowWarning(14, page_file_);
      Undo();
      w_done_ = true;
      return;
    }
    ++next_;
    if (next_ > pages_.size()) {
      files::Commit();
      if (files::ErrorCode() != 0) {
        core::ShowWarning(14, page_file_);
        Undo();
      } else {
        completed_ = AddIndex();
      }
      w_done_ = true;
    }
  }

  // A page that could not be stored ends the archiving, and what was
  // stored of it is undone: no index record claims pages that are not there.
  void Fail(const std::string& path) {
    core::SaveSystemError(errno);
    RemoveTemporary();
    core::ShowWarning(30, path);
    Undo();
    w_done_ = true;
  }

  void RemoveTemporary() {
    if (temporary_fd_ >= 0) ::close(temporary_fd_);
    temporary_fd_ = -1;
    temporary_.clear();
  }

  void RemovePageFile() {
    if (page_file_.empty()) return;
    std::error_code ec;
    files::RemoveDataFile(page_file_);
    std::filesystem::remove(PathOfReportFolder(), ec);  // only when no other archive is left in it
  }

  std::string PathOfReportFolder() const {
    char name[16];
    std::snprintf(name, sizeof name, "%08d", report_);
    return ArchiveDir() + name;
  }

  // Cancel: the page file goes (there is no index record yet); the report
  // keeps its raised archive count, so the next archive takes the
  // following number.
  void Undo() {
    cancelled_ = true;
    if (files::InTransaction()) files::Rollback();
    if (arp_open_) {
      files::Close(ARP);
      arp_open_ = false;
    }
    RemovePageFile();
  }

  void Finish() {
    if (files::InTransaction()) files::Rollback();
    RemoveTemporary();
    if (arp_open_) files::Close(ARP);
    if (ars_open_) files::Close(ARS);
    if (arm_open_) files::Close(ARM);
    arp_open_ = ars_open_ = arm_open_ = false;
  }

  const std::vector<std::string>& pages_;
  const int landscape_;
  const int mode_;
  const int ask_;
  const std::string report_name_;
  std::string description_;
  int compress_ = 0;
  std::size_t next_ = 1;
  std::int64_t plain_sum_ = 0;
  std::int64_t packed_sum_ = 0;
  std::string temporary_;
  int temporary_fd_ = -1;
  std::string page_file_;
  long shown_ = 0;
  bool completed_ = false;
  bool cancelled_ = false;
  bool w_done_ = false;
  bool arm_open_ = false, ars_open_ = false, arp_open_ = false;
  std::int32_t report_ = 0;
  std::int32_t archive_ = 0;
  ProgressBar bar_;
  ArchivingLock lock_;
};

}  // namespace

ArchiveNumbers LastArchiveNumbers() { return LastNumbers(); }

long ArchiveReport(const std::vector<std::string>& pages, int landscape, int mode, int ask,
                   std::string_view report_name, std::string_view description) {
  Archiving archiving(pages, landscape, mode, ask, report_name, description);
  return archiving.Run();
}

}  // namespace kest::reports

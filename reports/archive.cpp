#include "reports/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/paths.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"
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

constexpr unsigned kArchiveAttributes = files::kCreate | files::kReclaim | files::kOem | files::kThread;
constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kBlockBytes = 1024;  // the BLOB is filled in blocks of this size
constexpr int kNumberTries = 3;            // adds of a new report number before asking
constexpr int kRaiseTries = 100;           // watched raises of the archive count before giving up

}  // namespace

const files::Declaration ARM{
    .label = "ARM",
    .message_name = "MainArchivFile",
    .path = &ArchiveFileName_ARM,
    .attributes = kArchiveAttributes,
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
    .fields = {{.name = "ARP:CODEPAGE", .type = FieldType::Long}},
    .blobs = {{.name = "ARP:IMAGE"}},
    .keys = {{.name = "ARP:KEYPAGE", .flags = files::kPrimary | files::kNoCase, .components = {"ARP:CODEPAGE"}}}};

std::string ArchiveDir() {
  std::string dir = std::string(text::TrimRight(core::GETINI("Environment", "DataArchiv", "", core::SettingsFile)));
  dir = dir.empty() ? core::ProgramDirectory() : core::ProgramPath(dir);
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string ArchivePageFileName(std::int32_t report, std::int32_t archive) {
  char name[32];
  std::snprintf(name, sizeof name, "%08d/%08d.ARF", report, archive);
  return ArchiveDir() + name;
}

namespace {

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
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

// A name for a temporary file in the system's temporary folder, made with
// the prefix "vsr" and created empty (so no other program takes it).
bool MakeTemporaryFile(std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "vsrXXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  ::close(fd);
  name = pattern;
  return true;
}

ArchiveNumbers& LastNumbers() {
  thread_local ArchiveNumbers numbers;
  return numbers;
}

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

  // Numbers the archive and writes its index record.
  bool Begin() {
    const std::string dir = ArchiveDir();
    ArchiveFileName_ARM = dir + "ArchRptM.ARF";
    if (!OpenArchiveFile(ARM, arm_open_)) return false;
    files::Clear(ARM);
    files::SetString(ARM, "ARM:NAMEPROC", report_name_);
    files::Get(ARM, "ARM:KEYNAMEPROC");
    if (files::ErrorCode() != 0 && !NewReportNumber()) return false;
    if (!RaiseArchiveCount()) return false;
    report_ = static_cast<std::int32_t>(files::GetInt(ARM, "ARM:CODEPROC"));
    archive_ = static_cast<std::int32_t>(files::GetInt(ARM, "ARM:NUMBERARCHIV"));

    ArchiveFileName_ARS = dir + "ArchRptS.ARF";
    ArchiveFileName_ARP = ArchivePageFileName(report_, archive_);
    page_file_ = ArchiveFileName_ARP;
    if (!OpenArchiveFile(ARS, ars_open_)) return false;
    if (!OpenArchiveFile(ARP, arp_open_)) {
      RemovePageFile();
      return false;
    }
    files::Clear(ARS);
    files::SetInt(ARS, "ARS:CODEPROC", report_);
    files::SetInt(ARS, "ARS:NUMBERARCHIV", archive_);
    files::SetInt(ARS, "ARS:NUMBERPAGE", static_cast<std::int64_t>(pages_.size()));
    files::SetString(ARS, "ARS:INFO", description_);
    files::SetInt(ARS, "ARS:DATEARCHIV", datetime::Today());
    files::SetInt(ARS, "ARS:TIMEARCHIV", datetime::ClockTime());
    if (compress_ != 0) files::SetInt(ARS, "ARS:PACK", mode_ - 1);
    files::SetInt(ARS, "ARS:LANDSCAPE", landscape_);
    StorePrinterSettings(CurrentPrinterSettings());
    files::Add(ARS);
    if (files::ErrorCode() != 0) {
      core::ShowWarning(14, "SubArchivFile");
      Undo(false);
      return false;
    }
    ars_position_ = files::GetPosition(ARS);
    index_written_ = true;
    return true;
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

  // A new report record for a name ARM does not hold yet: the highest
  // number plus one, added under the unique key; another station that took
  // the same number makes the add fail, and it is tried again.
  bool NewReportNumber() {
    files::SetInt(ARM, "ARM:NUMBERARCHIV", 0);
    for (;;) {
      for (int tries = 0; tries < kNumberTries; ++tries) {
        files::Clear(ARM, 1);
        files::SetFrom(ARM, "ARM:KEYCODEPROC");
        files::Previous(ARM);
        std::int64_t number = 1;
        if (files::ErrorCode() == 0) {
          number = files::GetInt(ARM, "ARM:CODEPROC") + 1;
        } else if (files::ErrorCode() != files::kNoRecord) {
          core::ShowWarning(35, "MainArchivFile");
          return false;
        }
        files::Clear(ARM);
        files::SetInt(ARM, "ARM:CODEPROC", number);
        files::SetString(ARM, "ARM:NAMEPROC", report_name_);
        files::SetInt(ARM, "ARM:NUMBERARCHIV", 0);
        files::Add(ARM);
        if (files::ErrorCode() == 0) return true;
      }
      if (core::ShowWarning(25, "MainArchivFile") != 16) return false;
    }
  }

  // Raises the report's archive count with a watched read and write, so
  // two stations archiving one report never take the same number.
  bool RaiseArchiveCount() {
    const std::int64_t code = files::GetInt(ARM, "ARM:CODEPROC");
    for (int tries = 0; tries < kRaiseTries; ++tries) {
      files::Clear(ARM);
      files::SetInt(ARM, "ARM:CODEPROC", code);
      files::Watch(ARM);
      files::Get(ARM, "ARM:KEYCODEPROC");
      if (files::ErrorCode() != 0) break;
      files::SetInt(ARM, "ARM:NUMBERARCHIV", files::GetInt(ARM, "ARM:NUMBERARCHIV") + 1);
      files::Put(ARM);
      if (files::ErrorCode() == 0) return true;
      if (files::ErrorCode() != files::kChanged) break;
    }
    core::ShowWarning(31, "MainArchivFile", "Put");
    return false;
  }

  void StorePages() {
    rt::Window w(ProgressWindow());
    w.Open();
    bar_.Init(w, 0, shown_, w.Control("?PROGRESS:THERMOMETER"));
    shown_ = 0;
    const std::string count = std::to_string(pages_.size());
    w.Set(w.Control("?PROGRESS:USERSTRING"), Prop::Text, core::LangText(595) + " 1 " + core::LangText(588) + " " + count);
    w.Set(w.Control("?PROGRESS:PCTTEXT"), Prop::Text, core::LangText(589) + " 0%");
    while (w.Accept()) {
      const rt::Event& e = w.event();
      if (e.code == EventCode::Timer) {
        for (long k = 0; k < kArchivePagesPerTick && !w_done_; ++k) StoreNextPage(w, count);
        if (w_done_) w.EndLoop();
      } else if (e.code == EventCode::Accepted && e.control == w.Control("?PROGRESS:CANCEL")) {
        Undo(true);
        w.EndLoop();
      } else if (e.code == EventCode::CloseWindow || e.code == EventCode::CloseDown) {
        // Closing the progress window is a cancel: nothing half stored stays.
        if (!completed_ && index_written_) Undo(true);
      }
    }
    w.Close();
  }

  void StoreNextPage(rt::Window& w, const std::string& count) {
    const std::size_t i = next_;
    const long percentage = static_cast<long>((static_cast<std::int64_t>(i) * 100) /
                                              static_cast<std::int64_t>(pages_.size()));
    w.Set(w.Control("?PROGRESS:USERSTRING"), Prop::Text,
          core::LangText(595) + " " + std::to_string(i) + " " + core::LangText(588) + " " + count);
    if (percentage != shown_) {
      shown_ = percentage;
      w.Set(w.Control("?PROGRESS:PCTTEXT"), Prop::Text, core::LangText(589) + " " + Percent3(percentage));
      bar_.Update();
    }
    const std::string& page = pages_[i - 1];
    files::Clear(ARP);
    files::SetInt(ARP, "ARP:CODEPAGE", static_cast<std::int64_t>(i));
    std::string stored = page;
    if (compress_ != 0) {
      if (!MakeTemporaryFile(temporary_) || CompressFile(page, temporary_) != 0) {
        Fail(page);
        return;
      }
      const std::int32_t plain = FileSizeOf(page);
      const std::int32_t packed = FileSizeOf(temporary_);
      if (plain < 0 || packed < 0) {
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
      Undo(true);
      w_done_ = true;
      return;
    }
    ++next_;
    if (next_ > pages_.size()) {
      completed_ = true;
      w_done_ = true;
    }
  }

  // A page that could not be stored ends the archiving, and what was
  // stored of it is undone: no index record claims pages that are not there.
  void Fail(const std::string& path) {
    RemoveTemporary();
    core::ShowWarning(30, path);
    Undo(true);
    w_done_ = true;
  }

  void RemoveTemporary() {
    if (temporary_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(temporary_, ec);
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

  // Cancel: the page file and the index record go; the report keeps its
  // raised archive count, so the next archive takes the following number.
  void Undo(bool index_written) {
    cancelled_ = true;
    if (arp_open_) {
      files::Close(ARP);
      arp_open_ = false;
    }
    if (index_written && index_written_) {
      files::Reget(ARS, ars_position_);
      if (files::ErrorCode() == 0) files::Delete(ARS);
      if (files::ErrorCode() != 0) {
        core::ShowWarning(31, "SubArchivFile", "Delete");
        return;
      }
      index_written_ = false;
    }
    RemovePageFile();
  }

  void Finish() {
    RemoveTemporary();
    if (compress_ != 0 && packed_sum_ != 0 && plain_sum_ != 0 && !cancelled_ && index_written_) {
      files::Reget(ARS, ars_position_);
      if (files::ErrorCode() == 0) {
        files::SetInt(ARS, "ARS:COEFFPACK", (packed_sum_ * 100) / plain_sum_);
        files::Put(ARS);
      }
      if (files::ErrorCode() != 0) core::ShowWarning(31, "SubArchivFile", "Put");
    }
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
  std::string page_file_;
  long shown_ = 0;
  bool completed_ = false;
  bool cancelled_ = false;
  bool w_done_ = false;
  bool index_written_ = false;
  bool arm_open_ = false, ars_open_ = false, arp_open_ = false;
  files::Position ars_position_;
  std::int32_t report_ = 0;
  std::int32_t archive_ = 0;
  ProgressBar bar_;
};

}  // namespace

ArchiveNumbers LastArchiveNumbers() { return LastNumbers(); }

long ArchiveReport(const std::vector<std::string>& pages, int landscape, int mode, int ask,
                   std::string_view report_name, std::string_view description) {
  Archiving archiving(pages, landscape, mode, ask, report_name, description);
  return archiving.Run();
}

}  // namespace kest::reports

/*
 * Moves report pages between the archive's database files and loose page files that the preview
 * and the archiver work on. To show an archive, its pages are unpacked into a temporary folder,
 * checked, previewed and, on request, queued for the print dialog; archiving a printed report runs
 * the other way, from pages in memory through such a folder into ArchiveReport. Every operation
 * first points the index files' path variables at the archive folder, because the file
 * declarations hold pointers to those strings. Records are read through one shared buffer per
 * file, so values must be taken from it before the next read, clear or close. The browse at the
 * end is a description filled with callbacks that call the same public functions.
 */
#include "reports/archive_view.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/login.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "designer/engine/print_dialog.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"
#include "reports/archive.h"
#include "reports/lzss.h"
#include "reports/preview.h"

namespace kest::reports {

namespace rt = kest::runtime;
namespace fs = std::filesystem;
using files::FieldType;
using rt::ControlType;
using rt::EventCode;

// The declarations below keep the addresses of these strings, not their text, so a path has to be
// assigned before the file is opened. SetArchiveIndexPaths does that.
std::string ArchiveFileName_ARX;
std::string ArchiveFileName_ARJ;

namespace {
// Under the owner password with the archive's other files: they name the
// accounts and stations that archived and removed.
constexpr unsigned kIndexAttributes = files::kCreate | files::kThread | files::kEncrypt;
// Handed to Logout in RemoveArchivesBefore, which gives up with a warning when the three index
// files cannot be taken for the transaction.
constexpr double kRemoveTimeout = 5;
}  // namespace

// The primary key joins report number and archive number, so an archive has at most one owner
// record. The browse and RemoveArchivesBefore look it up by that pair.
const files::Declaration ARX{
    .label = "ARX",
    .message_name = "ArchivOwnerFile",
    .path = &ArchiveFileName_ARX,
    .attributes = kIndexAttributes,
    .owner = &core::DataOwner,
    .fields = {{.name = "ARX:CODEPROC", .type = FieldType::Long},
               {.name = "ARX:NUMBERARCHIV", .type = FieldType::Long},
               {.name = "ARX:KIND", .type = FieldType::String, .size = 40},
               {.name = "ARX:USR:ID", .type = FieldType::Long},
               {.name = "ARX:USER", .type = FieldType::String, .size = 40},
               {.name = "ARX:STATION", .type = FieldType::String, .size = 40}},
    .keys = {{.name = "ARX:BY_ARCHIVE",
              .flags = files::kPrimary | files::kNoCase,
              .components = {"ARX:CODEPROC", "ARX:NUMBERARCHIV"}}}};

// The key allows duplicates, so two removals journaled with the same date and time are both kept.
// No record points to the removed archives themselves; only their number and the date limit
// remain.
const files::Declaration ARJ{
    .label = "ARJ",
    .message_name = "ArchivJournalFile",
    .path = &ArchiveFileName_ARJ,
    .attributes = kIndexAttributes,
    .owner = &core::DataOwner,
    .fields = {{.name = "ARJ:DATE", .type = FieldType::Long},
               {.name = "ARJ:TIME", .type = FieldType::Long},
               {.name = "ARJ:USR:ID", .type = FieldType::Long},
               {.name = "ARJ:USER", .type = FieldType::String, .size = 40},
               {.name = "ARJ:STATION", .type = FieldType::String, .size = 40},
               {.name = "ARJ:BEFORE", .type = FieldType::Long},
               {.name = "ARJ:COUNT", .type = FieldType::Long}},
    .keys = {{.name = "ARJ:BY_DATE", .flags = files::kDup | files::kNoCase, .components = {"ARJ:DATE", "ARJ:TIME"}}}};

namespace {

// One byte less than the array is offered, and the array starts zeroed, so a host name that is cut
// short still ends in a zero. On failure the station is recorded as an empty string.
std::string Station() {
  std::array<char, 256> host{};
  if (::gethostname(host.data(), host.size() - 1) != 0) return {};
  return host.data();
}

std::string Text(long n) { return core::WindowText(n); }

void Tell(const std::string& text) { rt::ShowMessage(text, Text(8730), rt::icon::Exclamation, rt::button::Ok); }

// A folder of the system's temporary directory that goes with its object.
class TemporaryFolder {
 public:
  // mkdtemp replaces the six X characters in place, which is why it gets the string's own buffer.
  // When it fails, dir_ stays empty; users of the class must test dir() before building file names
  // from it.
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "kest-archive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TemporaryFolder() {
    if (dir_.empty()) return;
    // With an error code, remove_all reports failure without throwing, which matters inside a
    // destructor. A folder that cannot be removed is simply left behind.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A copy would share the folder's path, and the first of the two to be destroyed would delete
  // the files under the other.
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Reads the ARS record of an archive into its buffer; false when there is none.
bool ReadIndex(std::int32_t report, std::int32_t archive) {
  // Clearing first wipes what an earlier record left in the buffer, so the starting position
  // depends on the report number alone.
  files::Clear(ARS);
  files::SetInt(ARS, "ARS:CODEPROC", report);
  files::SetFrom(ARS, "ARS:KEYCODEPROCARCHIV");
  // Walks the records of one report in key order and stops at the first record of another. For
  // report 12, archive 5, it steps through the archives of 12 until number 5 comes up, or returns
  // false on meeting report 13 or the end of the file. After false the buffer does not hold the
  // wanted record, so callers must not use its values.
  for (files::Next(ARS); files::ErrorCode() == 0 && files::GetInt(ARS, "ARS:CODEPROC") == report; files::Next(ARS))
    if (files::GetInt(ARS, "ARS:NUMBERARCHIV") == archive) return true;
  return false;
}

// Pages count from 1, so n = 3 gives page3.pg. The numbers are not padded, and page10.pg sorts
// before page2.pg by name; the order of a report is therefore kept by the vector of names, not by
// listing the folder.
std::string PageName(const std::string& dir, std::size_t n) { return dir + "/page" + std::to_string(n) + ".pg"; }

}  // namespace

// File names are appended straight to ArchiveDir(), which therefore has to end in a separator. ARP
// is not set here, since its path differs for each archive and ExtractArchive assigns it.
void SetArchiveIndexPaths() {
  const std::string dir = ArchiveDir();
  ArchiveFileName_ARM = dir + std::string(kArchiveMainFile);
  ArchiveFileName_ARS = dir + std::string(kArchiveIndexFile);
  ArchiveFileName_ARX = dir + std::string(kArchiveOwnersFile);
  ArchiveFileName_ARJ = dir + std::string(kArchiveJournalFile);
}

// Works in three stages: the index record tells the page count and whether the images are packed,
// the page file is walked record by record, and the total is compared with the index. The first
// failure ends the walk. The page files already written stay in dir then, so the caller owns the
// folder and its removal.
std::string ExtractArchive(std::int32_t report, std::int32_t archive, const std::string& dir,
                           std::vector<std::string>& pages) {
  pages.clear();
  SetArchiveIndexPaths();
  if (core::FileOpenCounted(ARS) != 0) return core::LangText(8739);
  const bool indexed = ReadIndex(report, archive);
  // Both values come from the record buffer and are taken before the file is closed. When
  // ReadIndex found nothing they are meaningless, and the return on !indexed below keeps them from
  // being used.
  const long expected = static_cast<long>(files::GetInt(ARS, "ARS:NUMBERPAGE"));
  const bool packed = files::GetInt(ARS, "ARS:PACK") != 0;
  core::FileCloseCounted(ARS);
  if (!indexed) return Text(8746);
  const std::string pageFile = ArchivePageFileName(report, archive);
  std::error_code ec;
  // Opened only when it is there: an open that creates would hide the loss.
  if (!fs::is_regular_file(pageFile, ec)) return Text(8740) + " " + pageFile;
  ArchiveFileName_ARP = pageFile;
  files::Open(ARP, files::kShared);
  if (files::ErrorCode() != 0) return Text(8740) + " " + pageFile + ": " + files::ErrorText();
  std::string failure;
  files::Set(ARP, "ARP:KEYPAGE");
  std::size_t n = 0;
  for (files::Next(ARP); files::ErrorCode() == 0; files::Next(ARP)) {
    ++n;
    std::string bytes = files::BlobGet(ARP, "ARP:IMAGE");
    std::string plain;
    // Only packed images go through the decoder; others are moved over unchanged a few lines
    // below. The number in the message is the page's place in the walk, counted from 1.
    if (packed && !DecodeLzss(bytes, plain)) {
      failure = Text(8741) + " " + std::to_string(n);
      break;
    }
    if (!packed) plain = std::move(bytes);
    const std::string name = PageName(dir, n);
    {
      std::FILE* out = std::fopen(name.c_str(), "wb");
      const bool written = out != nullptr && std::fwrite(plain.data(), 1, plain.size(), out) == plain.size();
      // Output is buffered, so a full disk may show only when the file is closed; hence fclose is
      // checked as well as fwrite. The file also has to be closed before ReadPageFile opens it by
      // name just below.
      if (out != nullptr && std::fclose(out) != 0) failure = Text(8741) + " " + std::to_string(n);
      if (!written) failure = Text(8741) + " " + std::to_string(n);
    }
    // The parsed page is thrown away. Reading it back here proves that the image is a valid page
    // file, so damage is reported before any preview opens.
    print::Page page;
    if (failure.empty() && !print::ReadPageFile(name, page)) failure = Text(8741) + " " + std::to_string(n);
    if (!failure.empty()) break;
    pages.push_back(name);
  }
  // Saved before Close, which is a file operation of its own and could replace the error code.
  const int walkError = files::ErrorCode();
  files::Close(ARP);
  // Running out of records is the normal end of the walk. Any other code means that the record
  // after the last good one could not be read: if 7 pages came through, the message names page 8.
  if (failure.empty() && walkError != files::kNoRecord) failure = Text(8741) + " " + std::to_string(n + 1);
  // Catches a page file that reads without error but holds another number of pages than the index
  // recorded, for example 9 pages where 10 are expected.
  if (failure.empty() && static_cast<long>(pages.size()) != expected) failure = Text(8744);
  if (!failure.empty()) pages.clear();
  return failure;
}

bool ShowArchivedReport(std::int32_t report, std::int32_t archive) {
  // Must live until the function returns: the preview gets only file names, and the same files are
  // read again for the print job after it.
  TemporaryFolder folder;
  if (folder.dir().empty()) {
    Tell(Text(8739) + " " + fs::temp_directory_path().string());
    return false;
  }
  std::vector<std::string> pages;
  const std::string failure = ExtractArchive(report, archive, folder.dir(), pages);
  if (!failure.empty()) {
    char name[32];
    // Both numbers are padded to eight digits, so report 12, archive 3 appears as
    // 00000012/00000003. The widest 32-bit values need 24 bytes with the slash and the ending
    // zero, which fits the buffer.
    std::snprintf(name, sizeof name, "%08d/%08d", report, archive);
    Tell(Text(8739) + " " + name + ": " + failure);
    return false;
  }
  SetArchiveIndexPaths();
  std::string title;
  long landscape = 0;
  // ExtractArchive has closed ARS, so the record is looked up afresh. Orientation and title are
  // extras: if either file cannot be opened or has no record, the report is still shown, with
  // landscape 0 or an empty title.
  if (core::FileOpenCounted(ARS) == 0) {
    if (ReadIndex(report, archive)) landscape = static_cast<long>(files::GetInt(ARS, "ARS:LANDSCAPE"));
    core::FileCloseCounted(ARS);
  }
  if (core::FileOpenCounted(ARM) == 0) {
    files::Clear(ARM);
    files::SetInt(ARM, "ARM:CODEPROC", report);
    files::Get(ARM, "ARM:KEYCODEPROC");
    if (files::ErrorCode() == 0) title = std::string(text::TrimRight(files::GetString(ARM, "ARM:NAMEPROC")));
    core::FileCloseCounted(ARM);
  }
  PreviewArguments arguments;
  // An archive is shown as it was printed: it is not archived again.
  arguments.archiveBar1 = arguments.archiveBar2 = arguments.archiveBar3 = 1;
  arguments.landscape = static_cast<int>(landscape);
  arguments.startOverview = 0;
  arguments.startZoom = 1;
  arguments.reportName = title;
  arguments.callerPrintDialog = true;
  PreviewReport(pages, arguments);
  // The preview leaves printing to this function because of callerPrintDialog. A response of 1
  // leads on to the print dialog; with any other the report has been shown and the work is done.
  if (core::CallResponse() != 1) return true;
  designer::ReportJob job;
  job.REPORTNAME = title;
  job.LANDSCAPEFLAG = static_cast<decltype(job.LANDSCAPEFLAG)>(landscape != 0 ? 1 : 0);
  // The print job takes pages in memory, not file names, so each file is parsed again into a
  // shared page. ExtractArchive has already read every one of them successfully.
  for (const std::string& name : pages) {
    auto page = std::make_shared<print::Page>();
    if (print::ReadPageFile(name, *page)) job.PRINTPREVIEWQUEUE.push_back(page);
  }
  designer::ReportPrintDialog(job);
  return true;
}

// Index records, owner records and the journal entry change between Logout and Commit; files on
// disk are deleted only afterwards. That order means a failure in the first part never leaves an
// index record whose page file this function has deleted.
long RemoveArchivesBefore(long day) {
  // whoever calls it: removing what was archived is an administrator's act
  if (!core::CurrentUserHasRight(core::right::Administrator)) {
    Tell(Text(1528));
    return -1;
  }
  SetArchiveIndexPaths();
  // Closes on every return path just the files that were opened. If the second open fails, only
  // the first file is in the list and gets closed.
  struct Close {
    std::vector<const files::Declaration*> opened;
    ~Close() {
      for (const files::Declaration* f : opened) core::FileCloseCounted(*f);
    }
  } close;
  for (const files::Declaration* f : {&ARS, &ARX, &ARJ}) {
    if (core::FileOpenCounted(*f) != 0) return -1;
    close.opened.push_back(f);
  }
  files::Logout(kRemoveTimeout, {&ARS, &ARX, &ARJ});
  if (files::ErrorCode() != 0) {
    core::SaveFileError();
    core::ShowWarningNoStop(34, "SubArchivFile", "Delete");
    return -1;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> removed;
  bool failed = false;
  files::Set(ARS);
  for (files::Next(ARS); files::ErrorCode() == 0; files::Next(ARS)) {
    // The limit itself is excluded: with day = 80000 an archive dated 79999 is removed and one
    // dated 80000 stays.
    if (files::GetInt(ARS, "ARS:DATEARCHIV") >= day) continue;
    // The numbers are copied out before the delete, since they are needed for the ARX lookup here
    // and for the page file's name after the commit.
    const auto report = static_cast<std::int32_t>(files::GetInt(ARS, "ARS:CODEPROC"));
    const auto archive = static_cast<std::int32_t>(files::GetInt(ARS, "ARS:NUMBERARCHIV"));
    files::Delete(ARS);
    if (files::ErrorCode() != 0) {
      failed = true;
      break;
    }
    files::Clear(ARX);
    files::SetInt(ARX, "ARX:CODEPROC", report);
    files::SetInt(ARX, "ARX:NUMBERARCHIV", archive);
    files::Get(ARX, "ARX:BY_ARCHIVE");
    if (files::ErrorCode() == 0) files::Delete(ARX);
    // The code tested is that of the delete when the lookup succeeded, else that of the lookup.
    // Not found is accepted, because an archive may have no owner record; anything else stops the
    // removal.
    if (files::ErrorCode() != 0 && files::ErrorCode() != files::kNotFound) {
      failed = true;
      break;
    }
    removed.emplace_back(report, archive);
  }
  // The loop also ends when Next fails. Only running out of records counts as a complete walk, so
  // a read error prevents the commit instead of passing for the end of the file.
  if (!failed && files::ErrorCode() != files::kNoRecord && files::ErrorCode() != 0) failed = true;
  if (!failed) {
    // The journal entry belongs to the same transaction as the deletions, so a removal is not
    // committed without its trace. An entry with a count of 0 is written even when no archive was
    // old enough.
    files::Clear(ARJ);
    files::SetInt(ARJ, "ARJ:DATE", datetime::Today());
    files::SetInt(ARJ, "ARJ:TIME", datetime::ClockTime());
    files::SetInt(ARJ, "ARJ:USR:ID", core::CurrentUserId);
    files::SetString(ARJ, "ARJ:USER", core::CurrentUser);
    files::SetString(ARJ, "ARJ:STATION", Station());
    files::SetInt(ARJ, "ARJ:BEFORE", day);
    files::SetInt(ARJ, "ARJ:COUNT", static_cast<std::int64_t>(removed.size()));
    files::Add(ARJ);
    failed = files::ErrorCode() != 0;
  }
  if (!failed) {
    files::Commit();
    failed = files::ErrorCode() != 0;
  }
  if (failed) {
    core::SaveFileError();
    core::ShowWarningNoStop(31, "SubArchivFile", "Delete");
    return -1;
  }
  // The page files go once no index names them; one that stays (held open
  // elsewhere) is an orphan nobody lists.
  std::set<std::string> folders;
  // Only reached after a successful commit. The return value counts index records removed, whether
  // or not each page file could be deleted.
  for (const auto& [report, archive] : removed) {
    files::RemoveDataFile(ArchivePageFileName(report, archive));
    char name[16];
    std::snprintf(name, sizeof name, "%08d", report);
    // The set keeps one entry per report: removing archives 3 and 4 of report 12 gives a single
    // folder ending in 00000012, tried once after all page files have been dealt with.
    folders.insert(ArchiveDir() + name);
  }
  for (const std::string& f : folders) {
    std::error_code ec;
    // A folder that still holds files makes this call fail, and the error is dropped on purpose:
    // the report has other archives left.
    fs::remove(f, ec);  // only when empty
  }
  return static_cast<long>(removed.size());
}

// Writes the pages as numbered files for ArchiveReport, then records who archived them. The
// temporary files are needed only during that call and go when the function returns. An empty page
// list or a missing temporary folder gives 0 without a message.
long ArchivePrintedPages(const print::PageList& printed, std::string_view reportName, int landscape,
                         std::string_view kind) {
  TemporaryFolder folder;
  if (folder.dir().empty() || printed.empty()) return 0;
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    pages.push_back(PageName(folder.dir(), i + 1));
    // The null test comes first, so a missing page is never dereferenced. One bad page gives up
    // the whole archive, as a report with a gap would not match its original.
    if (printed[i] == nullptr || !print::WritePageFile(*printed[i], pages.back())) {
      core::ShowWarningNoStop(30, {}, pages.back());
      return 0;
    }
  }
  const std::string name(text::TrimRight(reportName));
  // A report name that is blank after trimming is replaced by the kind, so the archive does not
  // end up without a description.
  const std::string described = name.empty() ? std::string(kind) : name;
  if (ArchiveReport(pages, landscape, 2, 0, described, described) != 1) return 0;
  // Asked for straight after the successful call, as these numbers identify the archive just made
  // and become the key of its ARX record.
  const ArchiveNumbers numbers = LastArchiveNumbers();
  SetArchiveIndexPaths();
  // Failing to open ARX does not change the result: the pages are already archived, so 1 is still
  // returned.
  if (core::FileOpenCounted(ARX) == 0) {
    files::Clear(ARX);
    files::SetInt(ARX, "ARX:CODEPROC", numbers.report);
    files::SetInt(ARX, "ARX:NUMBERARCHIV", numbers.archive);
    files::SetString(ARX, "ARX:KIND", kind);
    files::SetInt(ARX, "ARX:USR:ID", core::CurrentUserId);
    files::SetString(ARX, "ARX:USER", core::CurrentUser);
    files::SetString(ARX, "ARX:STATION", Station());
    files::Add(ARX);
    // The archive stands without it; its list then shows no account.
    if (files::ErrorCode() != 0) core::ShowWarningNoStop(14, {}, ARX.message_name);
    core::FileCloseCounted(ARX);
  }
  return 1;
}

// A missing setting reads as 0 and means off; any other number than 0 turns it on.
bool ArchiveOnPrintDefault() { return core::GetIniNumber("Archive", "OnPrint", 0, core::SettingsFile) != 0; }

// ---- Browse:Archive ------------------------------------------------------------------------

namespace {

// ARX stores the kind as its internal name, and the text is chosen only for display, so the list
// follows the current language. An unknown kind, or the blank of an archive without an ARX record,
// comes back unchanged.
std::string KindText(const std::string& kind) {
  if (kind == "ZRM:Report:Tree") return Text(1013);
  if (kind == "ZRM:Report:Hard") return Text(8747);
  if (kind == "ZRM:Report:Soft") return Text(1021);
  if (kind == "ZRM:Report:BHard") return Text(8700);
  if (kind == "ZRM:Report:BSoft") return Text(8701);
  return kind;
}

// Zero, an empty string and text that is not a number all give a blank cell instead of a formatted
// zero. If the picture cannot be applied, the raw number is shown.
std::string Formatted(const std::string& number, const char* picture) {
  const long n = std::atol(number.c_str());
  if (n == 0) return {};
  return datetime::Format(datetime::Value(std::int64_t{n}), picture).value_or(number);
}

rt::WindowDesc ArchiveListWindow() {
  rt::WindowDesc d;
  d.label = "ARCHIVE$BROWSE";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Архив отчетов(8730)";
  d.titleNumber = 8730;
  d.icon = "docs.ico";
  d.at = {0, 0, 440, 210};
  d.resizable = true;
  // Describes eight columns, whose order must match the first eight values that rowText returns in
  // MakeArchiveList. Headers are fetched by number each time the window is built.
  std::string format = "100L(2)|M~" + Text(8731) + "~@s50@90L(2)|M~" + Text(8732) + "~@s50@70L(2)|M~" + Text(8733) +
                       "~@s40@44L(2)|M~" + Text(8702) + "~@s10@30L(2)|M~" + Text(8703) + "~@s8@60L(2)|M~" + Text(8728) +
                       "~@s40@30R(2)|M~" + Text(8734) + "~@s8@30R(2)|M~" + Text(8735) + "~@s8@";
  rt::ControlDesc& list = rt::AddControl(d, "?LIST", ControlType::List, {6, 6, 428, 176});
  list.format = format;
  list.imm = true;
  list.vscroll = true;
  rt::AddControl(d, "?VIEW", ControlType::Button, {6, 188, 70, 14}, "&Просмотр(8736)", 8736).defaultButton = true;
  rt::AddControl(d, "?REMOVEOLD", ControlType::Button, {80, 188, 100, 14}, "Удалить &старые...(8737)", 8737);
  rt::AddControl(d, "?CLOSE", ControlType::Button, {340, 188, 46, 14}, "&Закрыть(20)", 20);
  rt::AddControl(d, "?HELP", ControlType::Button, {388, 188, 46, 14}, "&Справка(8)", 8).icon = "help.gif";
  return d;
}

// The date before which archives are removed; 0 when the user cancelled.
long AskRemovalDate() {
  long day = datetime::Today() - 365;
  rt::WindowDesc d = rt::ModalDialog("ARCHIVE$REMOVE", "Архив отчетов(8730)", 8730, {0, 0, 200, 60});
  rt::AddControl(d, "?PROMPT", ControlType::Prompt, {6, 10, 120, 10}, "Удалить архивы старше:(8742)", 8742);
  rt::ControlDesc& date = rt::AddControl(d, "?DATE", ControlType::Entry, {130, 9, 60, 12});
  date.picture = "@d6.";
  // The entry works directly on day, which must therefore outlive the window; it is declared ahead
  // of it for that reason.
  date.variable = rt::Bind(day);
  rt::AddControl(d, "?OK", ControlType::Button, {86, 38, 50, 16}, "OK(1)", 1).defaultButton = true;
  rt::AddControl(d, "?CANCEL", ControlType::Button, {140, 38, 50, 16}, "Отменить(2)", 2);
  rt::Window w(d);
  w.Open();
  long chosen = 0;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code != EventCode::Accepted) continue;
    if (e.control == w.Control("?OK")) {
      // Update has to come before day is copied, so that what was typed has reached the bound
      // variable. Leaving the loop by any way other than OK keeps chosen at 0, which the caller
      // takes as a cancel.
      w.Update();
      chosen = day;
      w.EndLoop();
    } else if (e.control == w.Control("?CANCEL")) {
      w.EndLoop();
    }
  }
  w.Close();
  return chosen;
}

core::BrowseDesc MakeArchiveList() {
  core::BrowseDesc d;
  d.procedure = "Browse:Archive";
  d.file = &ARS;
  d.openFiles = [] {
    // The paths have to be in place before the first open. Only an error on ARS is returned, since
    // it supplies the rows; ARM and ARX merely add the name, kind and account.
    SetArchiveIndexPaths();
    if (int err = core::FileOpenCounted(ARS)) return err;
    core::FileOpenCounted(ARM);
    core::FileOpenCounted(ARX);
    return 0;
  };
  d.closeFiles = [] {
    core::FileCloseCounted(ARX);
    core::FileCloseCounted(ARM);
    core::FileCloseCounted(ARS);
  };
  d.readErrorText = "SubArchivFile";
  d.window = ArchiveListWindow();
  d.list = "?LIST";
  // The positions matter: rowText and onEvent fetch these values by index. The last two, 8 and 9,
  // are the report and archive numbers, which have no column but identify the archive to open.
  // Inserting a field before them means changing those indexes too.
  d.fields = {"ARM:NAMEPROC",       "ARS:INFO",        "ARX:KIND",         "ARS:DATEARCHIV",
              "ARS:TIMEARCHIV",     "ARX:USER",        "ARS:NUMBERPAGE",   "ARS:COEFFPACK",
              "ARS:CODEPROC",       "ARS:NUMBERARCHIV"};
  // ARM is matched by report number alone, ARX by report and archive number together, as both
  // parts make up its key.
  d.joins = {{&ARM, "ARM:KEYCODEPROC", "ARS:CODEPROC", "ARM:CODEPROC"},
             {&ARX, "ARX:BY_ARCHIVE", "ARS:CODEPROC", "ARX:CODEPROC", "ARS:NUMBERARCHIV", "ARX:NUMBERARCHIV"}};
  d.rowText = [](const std::vector<std::string>& v) {
    return std::vector<std::string>{v.at(0), v.at(1), KindText(v.at(2)), Formatted(v.at(3), "@d6."),
                                    Formatted(v.at(4), "@t1"), v.at(5), v.at(6),
                                    v.at(7) == "0" ? std::string() : v.at(7), v.at(8), v.at(9)};
  };
  d.orders = {{.key = "ARS:KEYCODEPROCARCHIV"}};
  d.descendingAtOpen = true;
  d.closeButton = "?CLOSE";
  d.needRecord = {"?VIEW"};
  // These keys are the ones onEvent treats as a press of the view button; the two places have to
  // be changed together.
  d.keys = {rt::key::MouseLeftDouble, rt::key::Enter};
  d.popup = {{.kind = core::BrowsePopupItem::Kind::Button, .button = "?VIEW", .text = 8736, .needsRows = true},
             {.kind = core::BrowsePopupItem::Kind::Button, .button = "?REMOVEOLD", .text = 8737}};
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.onEvent = [](core::Browse& b, const rt::Event& e) {
    rt::Window& w = b.window();
    const bool view = (e.code == EventCode::Accepted && e.control == w.Control("?VIEW")) ||
                      (e.code == EventCode::AlertKey && e.control == b.listControl() &&
                       (rt::Keycode() == rt::key::MouseLeftDouble || rt::Keycode() == rt::key::Enter));
    if (view) {
      const long row = b.currentRow();
      // Rows count from 1 and the page vector from 0, so row 3 is page()[2]. An empty list or a
      // row beyond the loaded page is ignored here before it is used as an index.
      if (row < 1 || row > static_cast<long>(b.page().size())) return true;
      const auto& values = b.page()[static_cast<std::size_t>(row - 1)].values;
      const auto report = static_cast<std::int32_t>(std::get<std::int64_t>(values.at(8)));
      const auto archive = static_cast<std::int32_t>(std::get<std::int64_t>(values.at(9)));
      ShowArchivedReport(report, archive);
      return true;
    }
    if (e.code == EventCode::Accepted && e.control == w.Control("?REMOVEOLD")) {
      // Tested before the date is asked for, so that a user without the right does not fill in a
      // dialog for nothing. RemoveArchivesBefore makes the same test for its other callers.
      if (!core::CurrentUserHasRight(core::right::Administrator)) {
        Tell(Text(1528));
        return true;
      }
      const long day = AskRemovalDate();
      if (day == 0) return true;
      const long removed = RemoveArchivesBefore(day);
      // A count of 0 is reported as well; -1 is not, being a failure rather than a number of
      // archives.
      if (removed >= 0) Tell(Text(8743) + " " + std::to_string(removed));
      // The list is read again from its start even after a failed removal, so it shows what the
      // files hold now.
      b.SetRefreshPending();
      b.ResetPage(core::Browse::ResetMode::FromStart);
      b.RefreshBrowse();
      return true;
    }
    return e.code == EventCode::Accepted && e.control == w.Control("?HELP");
  };
  return d;
}

}  // namespace

void Browse_Archive() {
  // Either right is enough to open the list and view archives, while removing old ones takes the
  // administrator right.
  if (!core::CurrentUserHasRight(core::right::Administrator) && !core::CurrentUserHasRight(core::right::Reports)) {
    core::ProcedureFrame frame;
    Tell(Text(1528));
    return;
  }
  // Built for each window, so that its headers are in the language in use.
  const core::BrowseDesc desc = MakeArchiveList();
  core::Browse(desc).Run();
}

}  // namespace kest::reports

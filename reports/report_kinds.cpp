#include "reports/report_kinds.h"

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "core/data_dictionary.h"
#include "core/journals.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/main_frame.h"
#include "core/paths.h"
#include "core/procedure_frame.h"
#include "core/warnings.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/print_dialog.h"
#include "designer/engine/report_file.h"
#include "designer/engine/run.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"
#include "reports/archive_view.h"
#include "reports/csv_export.h"
#include "reports/preview.h"
#include "reports/report_views.h"

namespace kest::reports {

namespace rt = kest::runtime;
namespace fs = std::filesystem;

std::string LaunchReportFile;
std::string LaunchReportFolder;
long LaunchDesignMode = 0;

namespace {

constexpr std::string_view kSection = "ReportManager";
constexpr long kNothingToPrint = 3103;  // a run whose source holds no record

std::string Clip(std::string_view s) { return std::string(text::TrimRight(s)); }

// The page files of a preview: a folder of their own that goes with them.
class PageFolder {
 public:
  PageFolder() {
    std::string tmpl = (fs::temp_directory_path() / "kest-pages-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
  }
  ~PageFolder() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  PageFolder(const PageFolder&) = delete;
  PageFolder& operator=(const PageFolder&) = delete;
  bool ok() const { return !dir_.empty(); }
  std::string Name(std::size_t n) const { return dir_ + "/page" + std::to_string(n) + ".pg"; }

 private:
  std::string dir_;
};

}  // namespace

KindReportJob::KindReportJob(ReportKind kind, LauncherState& launcher) : kind_(kind), launcher_(launcher) {
  ARCHIVEREPORT = ArchiveOnPrintDefault() ? 1 : 0;
  for (const files::Declaration* f : KindFiles(kind)) copies_.push_back({f, {}, {}});
}

void KindReportJob::PresentPages() {
  launcher_.response = RESPONSE;
  // Shared with the preview, which writes a page file when it first shows
  // the page: a run of thousands of pages is shown without writing them all.
  PageFolder folder;
  auto pages = std::make_shared<std::map<std::string, std::shared_ptr<const print::Page>>>();
  auto written = std::make_shared<std::set<std::string>>();
  std::vector<std::string> names;
  bool ok = folder.ok();
  for (std::size_t i = 0; ok && i < PRINTPREVIEWQUEUE.size(); ++i) {
    names.push_back(folder.Name(i + 1));
    ok = PRINTPREVIEWQUEUE[i] != nullptr;
    (*pages)[names.back()] = PRINTPREVIEWQUEUE[i];
  }
  // The first page is written at once: a folder that takes no file is
  // warned about before anything is shown.
  std::string failed = ok || names.empty() ? fs::temp_directory_path().string() : names.back();
  if (ok && !names.empty() && !print::WritePageFile(*PRINTPREVIEWQUEUE.front(), names.front())) {
    ok = false;
    failed = names.front();
  }
  if (!ok) {
    // Nothing to show without the page files; the pages stay unprinted.
    WarnHook(30, failed);
    return;
  }
  if (!names.empty()) written->insert(names.front());
  PreviewArguments arguments;
  arguments.archiveBar1 = 1;
  arguments.archiveBar2 = 1;
  arguments.archiveBar3 = 1;
  arguments.archiveMode = 0;
  arguments.landscape = 0;
  arguments.startOverview = 1;
  arguments.callerPrintDialog = true;
  arguments.ensurePage = [pages, written](const std::string& name) {
    if (written->count(name) != 0) return;
    auto it = pages->find(name);
    if (it == pages->end() || it->second == nullptr) return;
    // one that cannot be written shows as an empty page
    if (print::WritePageFile(*it->second, name)) written->insert(name);
  };
  if (LAYMOREPAGES) {
    // The run goes on behind the preview: the pages it ends join the list,
    // and when it has ended the pages shown so far are written again with
    // their total of pages.
    arguments.morePages = [this, &names, &folder, pages, written]() -> int {
      const int r = LAYMOREPAGES();
      if (r < 0) return r;
      for (std::size_t i = 0; i < PRINTPREVIEWQUEUE.size(); ++i) {
        if (i == names.size()) names.push_back(folder.Name(i + 1));
        (*pages)[names[i]] = PRINTPREVIEWQUEUE[i];
        if (r == 0 && written->count(names[i]) != 0 && !print::WritePageFile(*PRINTPREVIEWQUEUE[i], names[i]))
          written->erase(names[i]);
      }
      if (r == 0) launcher_.response = RESPONSE;
      return r;
    };
  }
  if (RECORDROWS) {
    std::shared_ptr<const designer::RecordRows> rows = RECORDROWS;
    const std::string suggested = Clip(REPORTNAME) + ".csv";
    arguments.exportRecords = [rows, suggested] { ExportRecords(*rows, suggested); };
  }
  PreviewReport(names, arguments);
  // The preview cut the list to the pages chosen and repeated it for the
  // copies; the pages themselves are those of the run.
  print::PageList chosen;
  for (const std::string& name : names) {
    auto it = pages->find(name);
    if (it != pages->end()) chosen.push_back(it->second);
  }
  PRINTPREVIEWQUEUE = std::move(chosen);
  if (core::CallResponse() == 1) designer::ReportPrintDialog(*this);
}

void KindReportJob::ArchivePrinted(const print::PageList& pages) {
  ArchivePrintedPages(pages, REPORTNAME, LANDSCAPEFLAG, KindName(kind_));
}

long KindReportJob::WarnHook(long number, std::string_view text) {
  // A report file that cannot be read must not end the program.
  return core::ShowWarningNoStop(number, {}, text);
}

void KindReportJob::OpenSource() {
  OpenKindView(view_, kind_, ORDER, FILTER);
  openError_ = files::ErrorCode();
}

void KindReportJob::FetchNext() {
  fetched_ = true;
  if (openError_ != 0) {
    FETCHERRORCODE = openError_;
    return;
  }
  view_.Next();
  FETCHERRORCODE = files::ErrorCode();
  if (FETCHERRORCODE == 0) ++records_;
}

void KindReportJob::CloseSource() { view_.Close(); }

void KindReportJob::TakeSnapshot() {
  for (Copies& c : copies_) {
    c.PREVIOUSBUFFER = std::move(c.CURRENTBUFFER);
    c.CURRENTBUFFER = core::TakeRecord(*c.file, false);
    c.same = c.PREVIOUSBUFFER == c.CURRENTBUFFER;
  }
}

void KindReportJob::RestoreCurrent() {
  for (const Copies& c : copies_) {
    // nothing was read since the previous record was left out for being
    // equal: the buffer still holds the current one
    if (c.same && !fetched_) continue;
    if (!c.CURRENTBUFFER.values.empty()) core::PutRecord(*c.file, c.CURRENTBUFFER);
  }
}

void KindReportJob::RestorePrevious() {
  for (const Copies& c : copies_) {
    // The run asks for the previous record right after the snapshot, while
    // the buffer still holds the current one: where the two are equal
    // (the computer of most rows of its programs) there is nothing to put.
    if (c.same) continue;
    if (!c.PREVIOUSBUFFER.values.empty()) core::PutRecord(*c.file, c.PREVIOUSBUFFER);
  }
  fetched_ = false;
}

std::string ReportPath(std::string_view folder, std::string_view file) {
  const std::string f = Clip(folder);
  const std::string name = Clip(file);
  if (f.empty() || name.empty()) return name;
  if (f.back() == '\\' || f.back() == '/') return f + name;
  return f + "\\" + name;
}

bool KindOf(std::string_view reportType, ReportKind& kind) {
  const std::string t = Clip(reportType);
  for (ReportKind k : {ReportKind::Tree, ReportKind::Hard, ReportKind::Soft, ReportKind::BHard, ReportKind::BSoft}) {
    if (t == KindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

namespace {

struct KindFileRoutines {
  int (*open)();
  int (*close)();
};

// The data files a print launch opens, in opening order, and in closing
// order.
std::vector<KindFileRoutines> OpenOrder(ReportKind kind) {
  using namespace core;
  switch (kind) {
    case ReportKind::Tree: return {{FileOpen_TR, FileClose_TR}};
    case ReportKind::Hard:
      return {{FileOpen_HRD, FileClose_HRD}, {FileOpen_TR, FileClose_TR}, {FileOpen_TYP, FileClose_TYP},
              {FileOpen_VND, FileClose_VND}, {FileOpen_AST, FileClose_AST}, {FileOpen_USR_, FileClose_USR_}};
    case ReportKind::Soft:
      return {{FileOpen_HRD, FileClose_HRD}, {FileOpen_SSFT, FileClose_SSFT}, {FileOpen_SFT, FileClose_SFT},
              {FileOpen_TR, FileClose_TR},   {FileOpen_TYP, FileClose_TYP},   {FileOpen_USR_, FileClose_USR_},
              {FileOpen_VND, FileClose_VND}};
    case ReportKind::BHard:
      return {{+[] { return FileOpenCounted(BHR); }, +[] { return FileCloseCounted(BHR); }}};
    case ReportKind::BSoft:
      return {{+[] { return FileOpenCounted(BSF); }, +[] { return FileCloseCounted(BSF); }}};
  }
  return {};
}

// The file whose record count the progress window measures against.
const files::Declaration& CountedFile(ReportKind kind) {
  switch (kind) {
    case ReportKind::Tree: return core::TR;
    case ReportKind::Hard: return core::HRD;
    case ReportKind::Soft: return core::SFT;
    case ReportKind::BHard: return core::BHR;
    case ReportKind::BSoft: return core::BSF;
  }
  return core::TR;
}

std::unique_ptr<KindReportJob> NewJob(ReportKind kind, LauncherState& state) {
  switch (kind) {
    case ReportKind::Tree: return std::make_unique<TreeReportJob>(state);
    case ReportKind::Hard: return std::make_unique<HardReportJob>(state);
    case ReportKind::Soft: return std::make_unique<SoftReportJob>(state);
    case ReportKind::BHard: return std::make_unique<KindReportJob>(ReportKind::BHard, state);
    case ReportKind::BSoft: return std::make_unique<KindReportJob>(ReportKind::BSoft, state);
  }
  return nullptr;
}

// Opens, reads and closes the report file of FILENAME; false when it could
// not be opened or read (the warning was shown through WarnHook).
bool LoadReportFile(KindReportJob& job) {
  const std::string named = job.FILENAME;
  job.FILENAME = core::ProgramPath(named);
  const bool opened = designer::ReportFileOpen(job, designer::kReportReadMode);
  bool loaded = false;
  if (opened) {
    loaded = designer::ReportFileLoad(job);
    designer::ReportFileClose(job);
  }
  job.FILENAME = named;
  return loaded;
}

void PrintMode(KindReportJob& job, LauncherState& state) {
  const ReportKind kind = job.kind();
  const std::string_view kindName = KindName(kind);
  const long answer =
      rt::ShowMessage(designer::ReportKitText("Do You want to preview this report from screen?",
                                              "Хотите ли Вы просмотреть отчет перед печатью?", "PreviewMessage",
                                              kSection),
                      designer::ReportKitText("Print preview", "Просмотр печати", "PreviewCaption", kSection),
                      rt::icon::Question, rt::button::Yes + rt::button::No + rt::button::Cancel, rt::button::Yes);
  if (answer == rt::button::Yes) {
    job.PRINTPREVIEWFLAG = 1;
  } else if (answer == rt::button::No) {
    job.PRINTPREVIEWFLAG = 0;
  } else {
    return;
  }
  job.REPORTTYPE = std::string(kindName);

  for (const KindFileRoutines& r : OpenOrder(kind)) r.open();
  state.filesOpen = true;
  expr::UnbindAll();
  BindKindNames(kind);

  if (!LoadReportFile(job)) return;  // warned; a report that was not read is not printed
  if (Clip(job.REPORTTYPE) != kindName) {
    rt::Beep();
    const std::string message =
        Clip(job.FILENAME) +
        designer::ReportKitText(" File contain report of type \"", " Файл содержит отчет вида \"",
                                "ReportTypeWarning1", kSection) +
        designer::ReportKindTitle(Clip(job.REPORTTYPE)) +
        designer::ReportKitText("\". Required report type: \"", "\". Требуемый вид отчета: \"",
                                "ReportTypeWarning2", kSection) +
        designer::ReportKindTitle(kindName) + "\"!";
    rt::ShowMessage(message,
                    designer::ReportKitText("Different report type", "Другой вид отчета", "ReportTypeCaption",
                                            kSection),
                    rt::icon::Hand, rt::button::Ok, rt::button::Ok);
    return;
  }
  job.MAXPROCESSEDRECORDS = static_cast<unsigned long>(files::Records(CountedFile(kind)));
  if (job.PRINTPREVIEWFLAG == 1 || designer::ReportPrintDialog(job) == 1) {
    designer::RunReport(job);
    state.response = job.RESPONSE;
    // no record, no page: the user learns why nothing opens or prints
    if (job.foundNothing())
      rt::ShowMessage(core::LangText(kNothingToPrint), Clip(job.REPORTNAME), rt::icon::Exclamation, rt::button::Ok,
                      rt::button::Ok);
  }
}

void DesignMode(KindReportJob& job, LauncherState& state) {
  if (core::DesignerThread != 0) return;  // one report is designed at a time
  // Test and set with no wait between: no other thread runs in between.
  core::DesignerThread = rt::CurrentThread();
  struct Clear {
    ~Clear() { core::DesignerThread = 0; }
  } clear;
  const std::string_view kindName = KindName(job.kind());
  BindKindNames(job.kind());
  if (!Clip(job.FILENAME).empty()) {
    if (!LoadReportFile(job)) return;
    if (Clip(job.REPORTTYPE) != kindName) {
      const std::string message = "Файл " + Clip(job.FILENAME) + " содержит отчет вида \"" +
                                  designer::ReportKindTitle(Clip(job.REPORTTYPE)) +
                                  "\". Хотите ли Вы изменить вид отчета на \"" +
                                  designer::ReportKindTitle(kindName) + "\"?";
      const long answer = rt::ShowMessage(message, "Другой вид отчета", rt::icon::Question,
                                          rt::button::Yes + rt::button::Cancel, rt::button::Cancel);
      if (answer != rt::button::Yes) return;
      job.REPORTTYPE = std::string(kindName);
    }
  } else {
    job.REPORTTYPE = std::string(kindName);
    job.REPORTNAME = designer::ReportKitText("New report", "Новый отчет", "NewReportName", kSection);
  }
  designer::EditReport(job);
  state.response = job.RESPONSE;
}

}  // namespace

std::string ReportKindText(std::string_view kindName) {
  // texts 3100 to 3102, the journals' by the journal's own name
  for (const ReportKind k : {ReportKind::Tree, ReportKind::Hard, ReportKind::Soft, ReportKind::BHard, ReportKind::BSoft}) {
    if (text::FoldKey(text::TrimRight(kindName)) != text::FoldKey(KindName(k))) continue;
    if (k == ReportKind::BHard) return core::LangText(8700);
    if (k == ReportKind::BSoft) return core::LangText(8701);
    return core::LangText(3100 + static_cast<long>(k));
  }
  return {};
}

void InstallReportKindTitles() { designer::SetReportKindTitleSource(&ReportKindText); }

void RunReportLauncher(ReportKind kind, const LaunchValues& values) {
  LauncherState state;
  std::unique_ptr<KindReportJob> job = NewJob(kind, state);
  designer::ReportJobInit(*job);
  const std::string text = ProcessedFilesText(kind);
  state.response = 2;
  expr::PushScope();
  designer::ReportKitLanguage = "Other";
  InstallReportKindTitles();
  job->LEVELSTRING = TranslateLevelString(text);
  job->SEARCHPATH = values.folder;
  job->FILENAME = ReportPath(values.folder, values.file);

  if (values.design) {
    DesignMode(*job, state);
  } else {
    PrintMode(*job, state);
  }

  // The exit steps.
  if (state.filesOpen) {
    for (const KindFileRoutines& r : OpenOrder(kind)) r.close();
  }
  expr::PopScope();
  core::CallResponse() = state.response;
  job->view().Close();
  designer::ReportJobKill(*job);
}

namespace {

void LaunchFromValues(ReportKind kind) {
  LaunchValues values{LaunchReportFile, LaunchReportFolder, LaunchDesignMode != 0};
  LaunchDesignMode = 0;
  RunReportLauncher(kind, values);
}

}  // namespace

void Report_Tree() { LaunchFromValues(ReportKind::Tree); }
void Report_Hard() { LaunchFromValues(ReportKind::Hard); }
void Report_Soft() { LaunchFromValues(ReportKind::Soft); }
void Report_BHard() { LaunchFromValues(ReportKind::BHard); }
void Report_BSoft() { LaunchFromValues(ReportKind::BSoft); }

rt::ThreadId StartReportLauncher(ReportKind kind, std::string file, std::string folder, bool design) {
  LaunchValues values{std::move(file), std::move(folder), design};
  return rt::StartThread([kind, values] { RunReportLauncher(kind, values); },
                         design ? kDesignLaunchStack : kPrintLaunchStack);
}

}  // namespace kest::reports

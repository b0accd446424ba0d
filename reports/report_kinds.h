// The three report kinds of the program: report objects that read the
// inventory through their kind's view, and the launchers that print a
// report file (with or without the preview) or open the designer on it.
//
// A launcher runs on a thread of its own. StartReportLauncher hands it its
// own copy of the launch values, so two launches started one right after
// the other never see each other's file, folder or mode, and a report
// file's name reaches the launcher whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/form.h"
#include "designer/engine/report_job.h"
#include "platform/files/files.h"
#include "platform/files/view.h"
#include "platform/runtime/thread.h"
#include "reports/report_texts.h"

namespace kest::reports {

// What one launch owns besides its report object.
struct LauncherState {
  long response = 2;       // the launcher's answer (CallResponse at its end)
  bool filesOpen = false;  // the kind's data files were opened by this launch
};

// A report object of one kind: its view and, per file of the view in the
// order of KindFiles, the record being printed and the one before it.
class KindReportJob : public designer::ReportJob {
 public:
  KindReportJob(ReportKind kind, LauncherState& launcher);
  ReportKind kind() const { return kind_; }
  LauncherState& launcher() { return launcher_; }
  files::View& view() { return view_; }

  void PresentPages() override;
  bool PresentsEarly() const override { return true; }
  long WarnHook(long number, std::string_view text) override;
  void OpenSource() override;
  void FetchNext() override;
  void CloseSource() override;
  void TakeSnapshot() override;
  void RestoreCurrent() override;
  void RestorePrevious() override;
  void ExtraHookA() override {}
  void ExtraHookB() override {}
  bool CanArchive() const override { return true; }
  void ArchivePrinted(const print::PageList& pages) override;

  struct Copies {
    const files::Declaration* file;
    core::RecordImage CURRENTBUFFER;
    core::RecordImage PREVIOUSBUFFER;
    bool same = false;  // the two were equal when the snapshot was taken
  };
  const std::vector<Copies>& copies() const { return copies_; }
  // The source came to its end without a single record (and without a
  // failure): the run had nothing to print.
  bool foundNothing() const { return records_ == 0 && openError_ == 0 && FETCHERRORCODE == files::kNoRecord; }

 private:
  ReportKind kind_;
  LauncherState& launcher_;
  files::View view_;
  int openError_ = 0;  // a failed opening of the view, handed to the first fetch
  std::vector<Copies> copies_;
  bool fetched_ = false;  // a fetch since the previous record was put back
  long records_ = 0;      // records the source gave
};

class TreeReportJob final : public KindReportJob {
 public:
  explicit TreeReportJob(LauncherState& launcher) : KindReportJob(ReportKind::Tree, launcher) {}
};
class HardReportJob final : public KindReportJob {
 public:
  explicit HardReportJob(LauncherState& launcher) : KindReportJob(ReportKind::Hard, launcher) {}
};
class SoftReportJob final : public KindReportJob {
 public:
  explicit SoftReportJob(LauncherState& launcher) : KindReportJob(ReportKind::Soft, launcher) {}
};

// The values a launch starts from.
struct LaunchValues {
  std::string file;    // the report file's name; blank for a new report
  std::string folder;  // the report folder
  bool design = false;
};

// The launch values a launcher started by name (Report:Tree ...) reads.
// The design mode is consumed (set to 0) by the launcher that reads it.
extern std::string LaunchReportFile;
extern std::string LaunchReportFolder;
extern long LaunchDesignMode;

// Runs one launch of a kind on the calling thread: print mode or design
// mode, then the exit steps. CallResponse is the launch's answer.
void RunReportLauncher(ReportKind kind, const LaunchValues& values);

// What the windows call a report kind, in the language shown now (empty
// for a name the program does not know); installed as the designer's
// source of kind titles, so that every path to the designer shows it.
std::string ReportKindText(std::string_view kindName);
void InstallReportKindTitles();

// Report:Tree, Report:Hard, Report:Soft: a launch from the process-wide
// launch values.
void Report_Tree();
void Report_Hard();
void Report_Soft();
// Report:BHard, Report:BSoft: the journals' kinds.
void Report_BHard();
void Report_BSoft();

// Starts the kind's launcher on a new thread (stack 50000 for design,
// 25000 for print) with its own copy of the values; the new thread's id.
inline constexpr long kDesignLaunchStack = 50000;
inline constexpr long kPrintLaunchStack = 25000;
runtime::ThreadId StartReportLauncher(ReportKind kind, std::string file, std::string folder, bool design);

// The report path of a launch: the folder, a "\" unless it ends in one,
// then the file; the file alone when either is blank.
std::string ReportPath(std::string_view folder, std::string_view file);

// The kind whose REPORTTYPE this is; false for any other text.
bool KindOf(std::string_view reportType, ReportKind& kind);

// Registers the launchers and the report manager.
void RegisterReportProcedures();

}  // namespace kest::reports

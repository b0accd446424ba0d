// The report run and its page composition.
//
// The run keeps its own model of the page (X, Wl, T, R of the current row;
// W and H of the body) and ends every page itself: it decides when a band
// no longer fits, prints the page footer and header, and keeps together
// the bands that must stay together. The page writer only breaks a page
// by itself when a band is taller than the whole body, which the run then
// notices and reports.
//
// Records go in batches of 25; after each batch the run posts itself the
// next one, so the Stop button and other events are handled in between
// without the run waiting for a timer.
#include "designer/engine/run.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/std_message.h"
#include "designer/base/startup.h"
#include "designer/base/layout_math.h"
#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "designer/engine/expressions.h"
#include "designer/engine/print_dialog.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/datetime/format.h"
#include "platform/expr/expr.h"
#include "platform/print/measure.h"
#include "platform/print/page_writer.h"
#include "platform/print/printer.h"
#include "platform/print/sink.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Control numbers follow the order of the controls in ProgressWindowDesc, beginning at 1; a change
// of that order has to be made here as well. Number 0 is used for the window itself.
constexpr int kThermometer = 1, kUserString = 2, kPercentText = 3, kCancel = 4;
constexpr long kReadError = 35;
constexpr std::size_t kFrameValueSize = 255;

long cx(long v) { return ScaleToReportX(v); }
long cy(long v) { return ScaleToReportY(v); }

bool IsBlank(std::string_view s) { return text::TrimRight(s).empty(); }

print::Font BandFont(const ReportJob& job, const ReportBand& b) {
  print::Font f{LanguageIs("Russian") ? "Arial Cyr" : "Arial", 10, 400, 0};
  // The job's font is laid over the default and the band's font over both, field by field. Blank
  // or 0 means not set: a job font "Times" 12 with a band font of size 8 and no name gives "Times"
  // 8.
  for (const ReportFont* font : {job.FONT.get(), b.FONT.get()}) {
    if (font == nullptr) continue;
    if (!IsBlank(font->NAME)) f.face = std::string(text::TrimRight(font->NAME));
    if (font->SIZE != 0) f.size = font->SIZE;
    if (font->STYLE != 0) f.style = static_cast<int>(font->STYLE);
    if (font->COLOR != 0) f.color = font->COLOR;
  }
  return f;
}

// Breaks text into lines no wider than width: at blanks where it can, in a
// word where a word alone is too wide, and at every line end.
std::vector<std::string> WrapText(const print::Font& font, const std::string& s, long width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find_first_of("\r\n", start);
    const std::string para = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    std::size_t pos = 0;
    while (pos < para.size()) {
      std::size_t next = para.find(' ', pos);
      // The word keeps its following blank, so joining words needs no separator. Measuring trims
      // that blank, so it cannot push a word to the next line.
      const std::string word = para.substr(pos, next == std::string::npos ? std::string::npos : next - pos + 1);
      const std::string tryLine = line + word;
      // An empty line takes its word at any width; the loop below then cuts a word that is too
      // wide.
      if (line.empty() || print::MeasureText(font, text::TrimRight(tryLine)).width <= width) {
        line = tryLine;
      } else {
        lines.push_back(std::string(text::TrimRight(line)));
        line = word;
      }
      // A word wider than a line is broken by characters.
      while (print::MeasureText(font, text::TrimRight(line)).width > width && text::Length(line) > 1) {
        // At least one character goes out each time, so the loop ends even when the width is
        // smaller than a single character.
        std::size_t keep = text::Length(line) - 1;
        while (keep > 1 && print::MeasureText(font, text::Clip(line, keep)).width > width) --keep;
        lines.push_back(text::Clip(line, keep));
        // The cut comes from the clipped text's size and not from keep, because substr counts
        // bytes.
        std::size_t bytes = text::Clip(line, keep).size();
        line = line.substr(bytes);
      }
      pos = next == std::string::npos ? para.size() : next + 1;
    }
    // Empty paragraphs give no line: "a\n\nb" comes out as two lines.
    if (!IsBlank(line)) lines.push_back(std::string(text::TrimRight(line)));
    if (end == std::string::npos) break;
    start = end + 1;
    // A "\r\n" pair counts as one line end.
    if (start < s.size() && s[end] == '\r' && s[start] == '\n') ++start;
  }
  return lines;
}

// What a band needs for each print, gathered once by PrepareStructure. The frames in formulas
// belong to the job's OBJECTS, and columns, where filled, runs parallel to formulas.
struct BandParts {
  print::Container base;    // the frames that are no formula, rendered once
  std::vector<ReportFrame*> formulas;
  std::vector<long> columns;  // per formula: its column of the record rows, -1 none
  print::Font font;
};

// One run of one job, used for a single Go. It reads one record ahead of the one it prints,
// because group footers depend on whether the next record changes a group. Whatever evaluates an
// expression may set leaving_, so callers test it after each such step before touching the page.
class Run {
 public:
  explicit Run(ReportJob& job) : job_(job) {}
  void Go();

 private:
  ReportJob& job_;
  std::unique_ptr<rt::Window> window_;
  std::unique_ptr<print::PageWriter> writer_;
  std::vector<BandParts> parts_;

  // BREAKLEVEL of the detail band, the level that stands for a single record. Group levels are
  // below it, from 1 for the outermost.
  long detail_ = 1;
  // break_ is the outermost group level changed by the record read ahead, 0 for none. header_ is
  // the same for the record now being printed, taken over at the start of each pass.
  long break_ = 0, header_ = 0;
  // Boundaries inside the sorted variable lists: calculated_ entries reset above the detail level,
  // starts_ entries evaluated above it, and records_ entries evaluated at it.
  long calculated_ = 0, starts_ = 0, records_ = 0;
  bool finished_ = false, firstDone_ = false;
  bool leaving_ = false;   // LeaveRun: the run ends at once
  bool sourceOpen_ = false;
  long thisBatch_ = 0;
  // Starts at -1 so that even 0 percent counts as a change and is shown.
  long percent_ = 0, percentShown_ = -1;

  // X_ and Wl_ are the left edge and width of the last band placed in the current row, T_ and R_
  // the row's top and height. The next row begins at T_ + R_; all four at 0 mean an empty page.
  double X_ = 0, Wl_ = 0, T_ = 0, R_ = 0;
  long W_ = 0, H_ = 0;
  long pageHeader_ = -1, pageFooter_ = -1;
  // Set when a page ends by the design's rules and not for lack of room. EndPage then puts the
  // page footer at its fixed place and clears the flag.
  bool forced_ = false;
  bool rowOpen_ = false;  // the record being printed has its row of RECORDROWS

  ReportBand& Band(long i) { return *job_.BANDS[static_cast<std::size_t>(i)]; }
  long Bands() const { return static_cast<long>(job_.BANDS.size()); }
  bool Empty() const { return X_ == 0 && Wl_ == 0 && T_ == 0 && R_ == 0; }

  void Leave() { leaving_ = true; }
  void CloseSource() {
    if (!sourceOpen_) return;
    sourceOpen_ = false;
    job_.CloseSource();
  }

  // An expression the run cannot evaluate is reported once: skipped, it
  // gives nothing for the rest of the run instead of asking at every record.
  std::string Evaluate(std::string_view e) {
    // Trimmed, so the same expression with other trailing blanks is not reported a second time.
    const std::string key(text::TrimRight(e));
    if (skipped_.count(key) != 0) return {};
    std::string v = EvaluateExpression(e);
    if (EvaluateAborted() != 0) Leave();
    else if (EvaluateFailed() != 0) skipped_.insert(key);
    return v;
  }
  std::set<std::string> skipped_;

  void Prepare();
  void Opened();
  void Batch();
  void Finish();
  void CleanUp();
  bool ShowsEarly() const {
    // Needs one ended page, so the preview has something to show when it opens.
    return job_.PRINTPREVIEWFLAG != 0 && job_.PresentsEarly() && writer_ && writer_->PageCount() >= 1;
  }
  void PresentEarly();
  int LayMore();
  void HandOver();

  void FetchRecord();
  std::vector<std::string> progressTexts_;  // page, records, completed
  void ShowProgress();
  void DetectBreak();
  void EvaluateTotals(long level);
  void EvaluateTotal(ReportVariable& v);
  void EvaluatePageTotals(long level);
  void ResetTotals(long level);
  static void ResetTotal(ReportVariable& v);
  void PrintGroupFooters();

  void PrepareStructure();
  bool PrintIf(ReportBand& b);
  void PrintBand(long i);
  bool KeepsTogether(long i, double r);
  void EndPage();
  print::Container RenderFormulas(long i);
  void PrintTrailingText(long i);
  void CheckOverflow();
  void ChooseRecordColumns();
  double PrintedHeight(ReportBand& b) {
    return static_cast<double>(cy(b.RECTANGLE->HEIGHT)) + b.EXTRAHEIGHT + 1;
  }
};

// --- preparation and the window ----------------------------------------------------

void Run::Prepare() {
  LoadPrinterScale(job_.LANDSCAPEFLAG != 0);
  // Has to come before the EvaluateTotals at the end of this method, the first point where the run
  // evaluates an expression.
  BindBuiltinNames(job_);

  std::string order;
  for (const auto& b : job_.BANDS) {
    // Values from an earlier run would otherwise hide the first record's group changes.
    b->BREAKVALUE.clear();
    if (b->BANDTYPE == kGroupBreak && !IsBlank(b->BANDEXPRESSION)) {
      // Each expression is added with a comma before it, giving ",A,B"; the first comma is cut off
      // after the loop.
      order = std::string(text::TrimRight(order)) + "," + std::string(text::TrimRight(b->BANDEXPRESSION));
    }
    if (b->BANDTYPE == kDetail) detail_ = b->BREAKLEVEL;
  }
  job_.ORDER = order.empty() ? order : order.substr(1);

  job_.USERVARIABLES2.clear();
  for (const auto& owned : job_.USERVARIABLES) {
    ReportVariable* v = owned.USERVARIABLE.get();
    // Inserts before the first smaller EVALUATEON, which gives falling order with equal levels in
    // their old order: 1, 3, 2 becomes 3, 2, 1. EvaluateTotals indexes into the list on that
    // basis.
    auto at = std::find_if(job_.USERVARIABLES2.begin(), job_.USERVARIABLES2.end(),
                           [v](const VariableEntry& e) { return e.SORTFIELD < v->EVALUATEON; });
    job_.USERVARIABLES2.insert(at, VariableEntry{v->EVALUATEON, v});
    ResetTotal(*v);
    // These counts need the final detail_, so they are made after the loop over the bands.
    if (v->RESETON > detail_) ++calculated_;
    if (v->EVALUATEON > detail_) ++starts_;
    if (v->EVALUATEON == detail_) ++records_;
  }
  // 2 stands for a run not completed, and stays so until a record is read.
  job_.RESPONSE = 2;
  job_.RECORDCOUNTER = 0;
  percent_ = 0;
  // Variables evaluated one level above the records get their value here, once, before the source
  // opens.
  EvaluateTotals(detail_ + 1);
}

void Run::Opened() {
  job_.OpenSource();
  sourceOpen_ = true;
  // CheckOverflow expects this counter to be the number of ended pages plus one.
  job_.PAGECOUNTER = 1;
  FetchRecord();
  if (leaving_) return;
  if (job_.RESPONSE == 2) {
    // The page writer is not created yet at this point, so Finish has no pages to present.
    finished_ = true;  // no record: nothing to print
    return;
  }
  PrepareStructure();
  window_->Set(0, rt::Prop::Text, ReportKitText("Process Data", "Обработка данных", "ProcessData", "ProgressWindow"));
  ShowProgress();
  // The break values are blank, so the first record sets them, and a break found here becomes
  // header_ in the first pass.
  DetectBreak();
  if (leaving_) return;
  job_.TakeSnapshot();
  // The record has been read but not printed. The counter goes back to 0, and the first pass
  // counts it again.
  --job_.RECORDCOUNTER;
}

// Each pass reads the next record, then steps back and prints the one before it. With records A
// and B, the first pass reads B and prints A as record 1; the second finds no more and prints B as
// record 2.
void Run::Batch() {
  thisBatch_ = 0;
  while (thisBatch_ < kRecordsPerBatch && !leaving_) {
    // Must be taken before DetectBreak overwrites break_: the change found in the last pass
    // belongs to the record printed in this one.
    header_ = break_;
    job_.RestoreCurrent();
    ++job_.RECORDCOUNTER;
    FetchRecord();
    if (job_.RESPONSE == 1) {
      DetectBreak();
      if (leaving_) return;
    } else {
      finished_ = true;
      // The end closes all groups, so the footers are printed down to level 1.
      break_ = 1;
      job_.RestoreCurrent();
      // Balances the decrement that follows on both paths, as no FetchRecord has counted a record
      // here.
      ++job_.RECORDCOUNTER;
    }
    job_.TakeSnapshot();
    --job_.RECORDCOUNTER;
    job_.RestorePrevious();
    if (!firstDone_) {
      // Printed after the first record is put back, so the report header can use its fields.
      // header_ 1 then brings out the group headers of all levels.
      for (long i = 0; i < Bands() && !leaving_; ++i) {
        if (Band(i).BANDTYPE == kReportHeader) PrintBand(i);
      }
      firstDone_ = true;
      header_ = 1;
    }
    // Before the headers and detail bands, so that totals printed with a record already include
    // it.
    EvaluateTotals(detail_);
    if (header_ != 0) {
      for (long i = 0; i < Bands() && !leaving_; ++i) {
        // A change at level 2 prints the headers of level 2 and deeper and leaves level 1
        // standing.
        if (Band(i).BANDTYPE == kGroupHeader && Band(i).BREAKLEVEL >= header_) PrintBand(i);
      }
    }
    rowOpen_ = false;
    for (long i = 0; i < Bands() && !leaving_; ++i) {
      if (Band(i).BANDTYPE == kDetail) PrintBand(i);
    }
    // Page totals wait until the detail bands are printed. If a band started a new page, the old
    // page's totals were reset then, and this record counts towards the page it is on.
    EvaluatePageTotals(detail_);
    if (leaving_) return;
    if (finished_) {
      // Level 0 takes in the group variables of all levels, then come the footers, the page totals
      // and the report footer. The last page is ended only after all of them.
      EvaluateTotals(0);
      PrintGroupFooters();
      EvaluateTotals(-1);
      for (long i = 0; i < Bands() && !leaving_; ++i) {
        if (Band(i).BANDTYPE == kReportFooter) PrintBand(i);
      }
      if (leaving_) return;
      EndPage();
      CloseSource();
      job_.RESPONSE = 1;
      return;
    }
    if (break_ != 0) {
      // Evaluate, print, reset: the footers need the finished group totals, and the reset must not
      // run until they are printed.
      EvaluateTotals(break_);
      PrintGroupFooters();
      ResetTotals(break_);
    }
    // Between records the run counts as incomplete; a stop here must not look like success. The
    // next successful fetch sets 1 again.
    job_.RESPONSE = 2;
  }
}

void Run::Finish() {
  if (job_.RECORDCOUNTER != 0 && writer_) {
    if (job_.RESPONSE == 1 && !leaving_) {
      // The number of pages is known only now. The marks are replaced before TakePages moves the
      // pages out of the writer.
      writer_->ReplaceTotalPages(writer_->PageCount());
      job_.TOTALOFPAGES = std::to_string(writer_->PageCount());
      job_.PRINTPREVIEWQUEUE = writer_->TakePages();
      if (job_.PRINTPREVIEWFLAG != 0) {
        job_.PresentPages();
      } else {
        // Straight to the printer: the pages and options the print dialog
        // chose before the run, every page of it for "All". The job and its
        // printer settings end with the call.
        PrintPreparedPages(job_);
      }
    }
  }
  CleanUp();
}

void Run::CleanUp() {
  // A stopped or aborted run leaves no page behind.
  if (writer_) writer_->Discard();
  // Pages already taken are not affected; this releases only what the writer still holds.
  writer_.reset();
  job_.REPORT.reset();
  job_.PRINTPREVIEWQUEUE.clear();
  // The bands outlive the run, so none may keep a pointer to a container that ends with it.
  for (const auto& b : job_.BANDS) b->CONTAINER = nullptr;
}

void Run::Go() {
  Prepare();
  // Nothing is open and no writer exists yet, so Finish only clears up.
  if (leaving_) {
    Finish();
    return;
  }
  window_ = std::make_unique<rt::Window>(ProgressWindowDesc());
  window_->Open();
  window_->Set(kCancel, rt::Prop::Text, ReportKitText("Stop", "Стоп", "CancelButton", "ProgressWindow"));
  window_->Set(0, rt::Prop::Text, ReportKitText("Sorting Data", "Сортировка данных", "SortingData", "ProgressWindow"));
  window_->Set(kUserString, rt::Prop::Text, job_.REPORTNAME);
  bool stopped = false, early = false;
  while (window_->Accept()) {
    const rt::Event& e = window_->event();
    if (e.code == rt::EventCode::OpenWindow) {
      Opened();
      if (!leaving_ && !finished_) window_->Post(rt::EventCode::Timer);
    } else if (e.code == rt::EventCode::Timer) {
      // A timer event that arrives after the end must not start another batch.
      if (finished_) continue;
      Batch();
      // A long run's first page is shown as soon as it is laid out; the
      // preview lays out the rest while the user looks.
      early = !leaving_ && !finished_ && ShowsEarly();
      if (!leaving_ && !finished_ && !early) window_->Post(rt::EventCode::Timer);
    } else if (e.code == rt::EventCode::Accepted && e.control == kCancel) {
      job_.RESPONSE = 2;
      stopped = true;
    }
    if (leaving_ || finished_ || stopped || early) break;
  }
  window_->Close();
  window_.reset();
  // The progress window is already closed, and PresentEarly does its own closing and clean-up.
  // Going on to Finish would present the report a second time.
  if (early) {
    PresentEarly();
    return;
  }
  CloseSource();  // once, whichever way the run ended
  // Stopped, closed before the end, or ended by an aborted expression: no
  // finished run, whatever the last read said, and no page is left.
  if (stopped || leaving_ || !finished_) {
    job_.RESPONSE = 2;
    if (writer_) writer_->Discard();
  }
  Finish();
}

// Copies of the pages ended since the last hand-over, their total of pages
// not known yet.
void Run::HandOver() {
  // Starts after the pages already in the queue: with 3 handed over and 5 ended, it copies the
  // fourth and fifth.
  for (std::size_t i = job_.PRINTPREVIEWQUEUE.size(); i < writer_->PageCount(); ++i) {
    // The writer's own page keeps its mark for the total, which is filled in once the run has
    // ended.
    auto copy = std::make_shared<print::Page>(writer_->page(i));
    for (print::Item& item : copy->items) {
      if (item.kind != print::ItemKind::Text) continue;
      for (std::size_t at = item.text.find(print::kTotalPagesMark); at != std::string::npos;
           at = item.text.find(print::kTotalPagesMark, at))
        item.text.replace(at, print::kTotalPagesMark.size(), "\xE2\x80\xA6");  // an ellipsis
    }
    job_.PRINTPREVIEWQUEUE.push_back(std::move(copy));
  }
}

// A slice of the run behind a preview: batches for a tenth of a second, so
// the preview answers the user in between.
int Run::LayMore() {
  // Returns 1 while more pages may come, 0 when the run is complete and -1 when it was aborted. A
  // batch is not cut short, so a slice can last longer than the limit.
  const auto start = std::chrono::steady_clock::now();
  while (!finished_ && !leaving_ && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100)) Batch();
  if (leaving_) return -1;
  if (!finished_) {
    HandOver();
    return 1;
  }
  // ended: the pages as a run that ended before its preview gives them
  writer_->ReplaceTotalPages(writer_->PageCount());
  job_.TOTALOFPAGES = std::to_string(writer_->PageCount());
  // Replaces the whole queue, because the copies handed over before show an ellipsis where the
  // total now stands.
  job_.PRINTPREVIEWQUEUE = writer_->TakePages();
  CloseSource();
  job_.RESPONSE = 1;
  return 0;
}

void Run::PresentEarly() {
  // HandOver counts from the queue's size, so the queue has to be empty for it to begin at the
  // first page.
  job_.PRINTPREVIEWQUEUE.clear();
  HandOver();
  job_.LAYMOREPAGES = [this] { return LayMore(); };
  job_.PresentPages();
  // The function holds this run's address, so it must not stay in the job after the run.
  job_.LAYMOREPAGES = nullptr;
  CloseSource();
  // left before the run ended, or ended by an aborted expression: no
  // finished run, and no page is left
  if (!finished_ || leaving_) job_.RESPONSE = 2;
  CleanUp();
}

// --- records, breaks and totals -------------------------------------------------------

void Run::FetchRecord() {
  job_.FetchNext();
  if (job_.FETCHERRORCODE == 0) {
    job_.RESPONSE = 1;
    ++job_.RECORDCOUNTER;
    ++thisBatch_;
    percent_ = ProgressPercent(job_.RECORDCOUNTER, job_.MAXPROCESSEDRECORDS);
    // Refreshes the window only when the whole percentage changes: with 10000 records expected,
    // that is once in 100 records.
    if (percent_ != percentShown_) {
      ShowProgress();
      percentShown_ = percent_;
    }
    return;
  }
  // Code 33 ends the reading without a warning. Any other code warns first, but both leave
  // RESPONSE at 2, so Batch finishes the report with the records read so far.
  if (job_.FETCHERRORCODE != 33) job_.WarnHook(kReadError, job_.REPORTTYPE);
  job_.RESPONSE = 2;
}

void Run::ShowProgress() {
  // Behind a preview the batches run without a progress window.
  if (!window_) return;
  // looked up once a run: each lookup reads the text settings file
  if (progressTexts_.empty()) {
    progressTexts_ = {ReportKitText("Page:", "Лист:", "Page:", "ProgressWindow"),
                      ReportKitText("Records:", "Записей:", "Records:", "ProgressWindow"),
                      ReportKitText("% Completed", "% Готово", "% Completed", "ProgressWindow")};
  }
  const std::string pct = datetime::FormatField(percent_, "@N3").value_or(std::to_string(percent_));
  window_->Set(kPercentText, rt::Prop::Text,
               progressTexts_[0] + " " + std::to_string(job_.PAGECOUNTER) + "  " + progressTexts_[1] + " " +
                   std::to_string(job_.RECORDCOUNTER) + "  " + pct + progressTexts_[2]);
  // More records than expected give over 100 percent; the text shows that figure while the bar
  // stays within its range.
  window_->Set(kThermometer, rt::Prop::Progress, std::clamp(percent_, 0L, 100L));
}

void Run::DetectBreak() {
  break_ = 0;
  // Runs from the last band to the first, so the earliest changed group sets break_ last: with
  // levels 1 and 2 both changed it goes to 2 and ends at 1. It does not stop at the first change,
  // as each break value must be brought up to date.
  for (long i = Bands() - 1; i >= 0; --i) {
    ReportBand& b = Band(i);
    if (b.BANDTYPE != kGroupBreak || IsBlank(b.BANDEXPRESSION)) continue;
    const std::string v = Evaluate(b.BANDEXPRESSION);
    if (leaving_) return;
    if (!text::Equal(v, b.BREAKVALUE)) {
      b.BREAKVALUE = v;
      break_ = b.BREAKLEVEL;
    }
  }
}

void Run::EvaluateTotals(long level) {
  auto& list = job_.USERVARIABLES2;
  const auto n = static_cast<long>(list.size());
  const auto at = [&](long i) -> ReportVariable& { return *list[static_cast<std::size_t>(i)].USERVARIABLE; };
  // Above the detail level the search starts at the front of the list, where the highest
  // EVALUATEON stands, and ends at the first other level.
  if (level > detail_) {
    for (long i = 0; i < n && at(i).EVALUATEON == level && !leaving_; ++i) EvaluateTotal(at(i));
  } else if (level == detail_) {
    // Skips the entries above the detail level. Variables reset at page end (RESETON -1) are left
    // to EvaluatePageTotals, after the band is printed.
    for (long i = starts_; i < n && at(i).EVALUATEON == level && !leaving_; ++i) {
      if (at(i).RESETON != -1) EvaluateTotal(at(i));
    }
  } else if (level >= 0) {
    // Takes the given level and all group levels inside it: with detail level 3, a break at 1
    // evaluates levels 2 and 1.
    for (long i = starts_ + records_; i < n && at(i).EVALUATEON >= level && !leaving_; ++i) {
      if (at(i).RESETON != -1) EvaluateTotal(at(i));
    }
  } else {
    // Level -1 stands for the end of a page.
    for (long i = 0; i < n && !leaving_; ++i) {
      if (at(i).EVALUATEON == -1) EvaluateTotal(at(i));
    }
  }
}

void Run::EvaluateTotal(ReportVariable& v) {
  // Counted before use, so the average never divides by 0 and 1 marks the first value since the
  // last reset.
  ++v.COUNTER;
  using datetime::Decimal;
  // Text that is no number counts as 0 in sums, averages and comparisons.
  const auto number = [](const std::string& s) { return datetime::ParseDecimal(s).value_or(Decimal{}); };
  const auto textOf = [](const Decimal& d) { return expr::TextOf(expr::Value(d)); };
  std::string value;
  if (v.TOTALTYPE != 3) {
    value = Evaluate(text::Clip(v.FIELDTOTOTAL, kVariableExpressionSize));
    if (leaving_) return;
  }
  const Decimal x = number(value);
  switch (v.TOTALTYPE) {
    case 1:  // sum, in exact decimals
      v.RESULT = text::Clip(textOf(expr::AddNumbers(number(v.RESULT), x)), kVariableResultSize);
      break;
    case 2: {  // average
      // The sum is kept apart because RESULT holds the average: values 2, 4 and 9 accumulate to 15
      // and give 5.
      v.ACCUMULATOR = expr::AddNumbers(v.ACCUMULATOR, x);
      const double avg = datetime::ToDouble(v.ACCUMULATOR) / static_cast<double>(v.COUNTER);
      const auto d = datetime::DecimalFromDouble(avg);
      v.RESULT = d ? textOf(*d) : "0";
      break;
    }
    case 3: v.RESULT = std::to_string(v.COUNTER); break;
    case 4:
      // Smallest value, kept as the text it came in. The first value is taken without comparing,
      // or the blank result, read as 0, would beat every positive value.
      if (v.COUNTER == 1 || datetime::Compare(number(v.RESULT), x) > 0) v.RESULT = text::Clip(value, kVariableResultSize);
      break;
    case 5:
      if (v.COUNTER == 1 || datetime::Compare(number(v.RESULT), x) < 0) v.RESULT = text::Clip(value, kVariableResultSize);
      break;
    case 6: v.RESULT = text::Clip(value, kVariableResultSize); break;
    default: break;
  }
}

void Run::EvaluatePageTotals(long level) {
  auto& list = job_.USERVARIABLES;
  // Relies on USERVARIABLES having its RESETON -1 entries at the end, so the walk goes backwards
  // and stops at the first other one.
  for (auto it = list.rbegin(); it != list.rend() && !leaving_; ++it) {
    ReportVariable& v = *it->USERVARIABLE;
    if (v.RESETON != -1) break;
    if (v.EVALUATEON == level) EvaluateTotal(v);
  }
}

void Run::ResetTotals(long level) {
  auto& list = job_.USERVARIABLES;
  if (level >= 0 && level <= detail_) {
    // Relies on USERVARIABLES being in falling order of RESETON. With detail level 3, a break at 2
    // resets levels 3 and 2 and stops at level 1, whose group goes on.
    for (std::size_t i = static_cast<std::size_t>(calculated_); i < list.size(); ++i) {
      ReportVariable& v = *list[i].USERVARIABLE;
      if (v.RESETON < level || v.RESETON > detail_) break;
      ResetTotal(v);
    }
    return;
  }
  // Other levels, such as -1 at page end, are matched exactly over the whole list.
  for (auto& e : list) {
    if (e.USERVARIABLE->RESETON == level) ResetTotal(*e.USERVARIABLE);
  }
}

void Run::ResetTotal(ReportVariable& v) {
  v.RESULT.clear();
  v.COUNTER = 0;
  v.ACCUMULATOR = {};
}

void Run::PrintGroupFooters() {
  // From the innermost group outwards to the broken level: detail level 3 and a break at 1 print
  // the footers of 2, then 1.
  for (long level = detail_ - 1; level >= break_ && level >= 1 && !leaving_; --level) {
    for (long i = Bands() - 1; i >= 0; --i) {
      if (Band(i).BANDTYPE == kGroupFooter && Band(i).BREAKLEVEL == level) {
        rowOpen_ = false;
        PrintBand(i);
        // One footer per level, the last such band in the design.
        break;
      }
    }
    if (leaving_) return;
    // After the footer, for the same reason as with detail bands: it may have moved to a new page.
    // A level without a footer band gets its totals as well.
    EvaluatePageTotals(level);
  }
}

// --- page composition ---------------------------------------------------------------

void Run::PrepareStructure() {
  const bool landscape = job_.LANDSCAPEFLAG == 1;
  writer_ = std::make_unique<print::PageWriter>(PaperToReport(job_.PAPERWIDTH), PaperToReport(job_.PAPERHEIGHT), landscape,
                                                LanguageIs("Russian") ? "Arial Cyr" : "Arial");
  long bodyY = cy(job_.TOPINDENT);
  X_ = Wl_ = T_ = R_ = 0;
  W_ = cx(SatSub(job_.PAPERWIDTH, job_.LEFTINDENT, job_.RIGHTINDENT));
  H_ = SatSub(cy(SatSub(job_.PAPERHEIGHT, job_.TOPINDENT, job_.BOTTOMINDENT)), 2);
  pageHeader_ = pageFooter_ = -1;
  // Sized once for all bands; the rendering below holds pointers into these entries, so the vector
  // must not grow meanwhile.
  parts_.assign(job_.BANDS.size(), BandParts{});
  long footerHeight = 0;
  for (long i = 0; i < Bands(); ++i) {
    ReportBand& b = Band(i);
    BandParts& p = parts_[static_cast<std::size_t>(i)];
    p.font = BandFont(job_, b);
    p.base.width = cx(b.RECTANGLE->WIDTH);
    p.base.height = cy(b.RECTANGLE->HEIGHT);
    if (b.BANDTYPE == kPageHeader) {
      pageHeader_ = i;
      // A page header moves the body down and makes it shorter; a page footer only makes it
      // shorter.
      bodyY = cy(SatAdd(job_.TOPINDENT, b.RECTANGLE->HEIGHT));
      H_ = SatSub(H_, cy(b.RECTANGLE->HEIGHT), 2);
    } else if (b.BANDTYPE == kPageFooter) {
      pageFooter_ = i;
      H_ = SatSub(H_, cy(b.RECTANGLE->HEIGHT), 2);
      footerHeight = cy(b.RECTANGLE->HEIGHT);
    }
    b.EXTRAHEIGHT = 0;
    long top = 0, bottom = 0;
    // Formula frames are rendered into this copy just to measure how far they reach below the
    // band. Their design text must not get into base, which is printed with every record.
    print::Container scratch = p.base;
    for (const auto& f : job_.OBJECTS) {
      if (f->PARENTBAND != &b) continue;
      if (f->TEXTLINES) f->TEXTLINES->clear();
      const bool formula = !f->CONTENTS.empty() && f->CONTENTS[0] == '=';
      if (f->IMAGEFRAME != 0 && !formula) f->CONTENTS = FindFileOnPath(job_.SEARCHPATH, f->CONTENTS, false);
      b.CONTAINER = formula ? &scratch : &p.base;
      // (a formula split into lines reaches below the band by its value,
      // which each record's print measures: its design text tells nothing)
      const double before = b.EXTRAHEIGHT;
      FrameRender(*f);
      if (formula && f->SPLITENABLE == 1) b.EXTRAHEIGHT = before;
      if (formula) p.formulas.push_back(f.get());
      // Only the first character of LINEWIDTH counts, and only if it is a digit; anything else
      // means no line.
      const long d = f->LINEWIDTH.empty() || f->LINEWIDTH[0] < '0' || f->LINEWIDTH[0] > '9' ? 0 : f->LINEWIDTH[0] - '0';
      if (d > 0) {
        // Room for a border that reaches above the band: with d 2 and a frame 4 units down, 6 - 4
        // leaves 2 units. The bottom side is worked out the same way from the frame's lower edge.
        if (f->TOPBORDER || f->LEFTBORDER || f->RIGHTBORDER) top = std::max(top, SatSub(3 * d, cy(f->YPOSITION)));
        if (f->BOTTOMBORDER || f->LEFTBORDER || f->RIGHTBORDER) {
          bottom = std::max(bottom, SatAdd(3 * d, cy(SatSub(SatAdd(f->YPOSITION, f->HEIGHT), b.RECTANGLE->HEIGHT))));
        }
      }
    }
    b.CONTAINER = nullptr;
    b.EXTRAHEIGHT = std::max(b.EXTRAHEIGHT, static_cast<double>(std::max(bottom, 0L))) + std::max(top, 0L);
  }
  // The writer's body is made larger than W_ and H_, so the run's own limits are reached first and
  // it decides the page breaks. The footer height leaves room for a footer placed behind the last
  // row.
  writer_->SetBody(cx(job_.LEFTINDENT), bodyY, SatAdd(W_, 20), SatAdd(H_, 400, footerHeight));
  ChooseRecordColumns();
}

void Run::ChooseRecordColumns() {
  job_.RECORDROWS = std::make_shared<RecordRows>();
  const auto usable = [this](long i) {
    for (const ReportFrame* f : parts_[static_cast<std::size_t>(i)].formulas)
      if (f->IMAGEFRAME == 0) return true;
    return false;
  };
  std::vector<long> bands;
  for (long i = 0; i < Bands(); ++i)
    if (Band(i).BANDTYPE == kDetail && usable(i)) bands.push_back(i);
  // Without a usable detail band, the rows come from the innermost group footer that has a formula
  // other than a picture. Of two at the same level the first is taken.
  if (bands.empty()) {
    long best = -1;
    for (long i = 0; i < Bands(); ++i) {
      if (Band(i).BANDTYPE == kGroupFooter && usable(i) && (best < 0 || Band(i).BREAKLEVEL > Band(best).BREAKLEVEL))
        best = i;
    }
    if (best >= 0) bands.push_back(best);
  }
  for (long i : bands) {
    BandParts& p = parts_[static_cast<std::size_t>(i)];
    // left to right as printed, line by line
    std::vector<std::size_t> order(p.formulas.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorts indexes and not the frames, since columns must stay parallel to formulas.
    std::stable_sort(order.begin(), order.end(), [&p](std::size_t a, std::size_t b) {
      const ReportFrame& x = *p.formulas[a];
      const ReportFrame& y = *p.formulas[b];
      return x.YPOSITION != y.YPOSITION ? x.YPOSITION < y.YPOSITION : x.XPOSITION < y.XPOSITION;
    });
    p.columns.assign(p.formulas.size(), -1);
    for (std::size_t k : order) {
      const ReportFrame& f = *p.formulas[k];
      if (f.IMAGEFRAME != 0) continue;
      // The next free number, so the columns of several detail bands run on in one row.
      p.columns[k] = static_cast<long>(job_.RECORDROWS->names.size());
      const std::string name(text::Trim(f.NAME));
      // A frame without a name is headed by its formula, less the leading "=".
      job_.RECORDROWS->names.push_back(name.empty() ? std::string(text::Trim(std::string_view(f.CONTENTS).substr(1)))
                                                    : name);
    }
  }
}

bool Run::PrintIf(ReportBand& b) {
  if (IsBlank(b.BANDEXPRESSION)) return true;
  const std::string v = Evaluate(b.BANDEXPRESSION);
  if (leaving_) return false;
  const auto d = datetime::ParseDecimal(v);
  // Only a value that reads as the number zero suppresses the band; blank or other text prints it.
  return !(d && !text::Trim(v).empty() && d->IsZero());
}

print::Container Run::RenderFormulas(long i) {
  ReportBand& b = Band(i);
  BandParts& p = parts_[static_cast<std::size_t>(i)];
  // A fresh copy each time, so values of the record before do not stay on the band.
  print::Container c = p.base;
  b.CONTAINER = &c;
  std::vector<std::string>* row = nullptr;
  if (!p.columns.empty() && job_.RECORDROWS) {
    auto& rows = job_.RECORDROWS->rows;
    // The first such band of a record opens the row, and further detail bands of that record fill
    // the same one. Other bands have no columns and leave the rows alone.
    if (!rowOpen_ || rows.empty()) rows.emplace_back(job_.RECORDROWS->names.size());
    rowOpen_ = true;
    row = &rows.back();
  }
  for (std::size_t k = 0; k < p.formulas.size(); ++k) {
    ReportFrame* f = p.formulas[k];
    const std::string kept = f->CONTENTS;
    std::string value = text::Clip(Evaluate(kept.substr(1)), kFrameValueSize);
    if (leaving_) {
      f->CONTENTS = kept;
      break;
    }
    const std::string picture(text::TrimRight(f->PICTURE));
    // A picture whose second character is S is skipped, and the value prints as evaluated.
    if (!picture.empty() && (picture.size() < 2 || (picture[1] != 'S' && picture[1] != 's'))) {
      if (auto formatted = datetime::FormatField(datetime::Value(std::string(text::TrimRight(value))), picture)) {
        value = *formatted;
      }
    }
    if (row != nullptr && p.columns[k] >= 0) (*row)[static_cast<std::size_t>(p.columns[k])] = text::TrimRight(value);
    // For an image frame the value is a file name to look up, not text to print.
    f->CONTENTS = f->IMAGEFRAME != 0 ? FindFileOnPath(job_.SEARCHPATH, value, false) : value;
    FrameRender(*f);
    // Puts the formula back; otherwise the next record would find this record's value in its
    // place.
    f->CONTENTS = kept;
  }
  b.CONTAINER = nullptr;
  return c;
}

void Run::CheckOverflow() {
  // The counter rises once with each page the run ends. With 3 pages ended it is 4; if the writer
  // broke a page by itself, 4 are ended and 5 is expected.
  const auto expected = static_cast<std::uint32_t>(writer_->PageCount() + 1);
  if (job_.PAGECOUNTER == expected) return;
  rt::MessageArgs args;
  args.text = "Premature Page Overflow. Do you want to cancel process?";
  args.caption = "Internal Error";
  args.icon = rt::icon::Asterisk;
  args.buttons = std::to_string(rt::button::Abort + rt::button::Ignore);
  args.defaultButton = rt::button::Abort;
  if (core::ShowComposedMessage(args) == rt::button::Ignore) {
    // Takes over the writer's count, so the same break is not reported again at the next band.
    job_.PAGECOUNTER = expected;
  } else {
    Leave();
  }
}

void Run::PrintBand(long i) {
  ReportBand& b = Band(i);
  if (!PrintIf(b) || leaving_) return;
  const double r = PrintedHeight(b);
  const double bx = cx(b.RECTANGLE->XPOSITION), bw = cx(b.RECTANGLE->WIDTH);
  // Opens a row below the current one. After EndPage, T_ and R_ are 0, so the row starts at the
  // top.
  const auto newRow = [&] {
    X_ = bx;
    T_ += R_;
    Wl_ = bw;
    R_ = r;
  };
  if (b.PAGEBEFORE == 1) {
    // Page totals are brought up to date before EndPage, which prints the page header and footer
    // and then resets them.
    EvaluateTotals(-1);
    EndPage();
    // bx counts from the right edge of the last band. With W_ 1000 and bands 400 wide at 0, the
    // second ends at 800 and stays in the row; the third would end at 1200 and starts a new one.
    newRow();
  } else if (W_ < X_ + Wl_ + bx + bw) {
    if (H_ < T_ + R_ + r) {
      EvaluateTotals(-1);
      EndPage();
    }
    newRow();
  } else {
    // Beside the last band only this band's own height matters, not the sum with the row. The
    // first band of an empty page can come this way too.
    if (H_ < T_ + r) {
      EvaluateTotals(-1);
      EndPage();
    }
    X_ = bx + Wl_ + X_;
    Wl_ = bw;
    R_ = std::max(R_, r);
  }
  if (leaving_) return;
  // The band is already placed in X_, T_ and R_, from where KeepsTogether reckons on. In the top
  // row a new page would gain nothing, so T_ 0 skips the check.
  if (b.BANDTYPE >= kGroupHeader && b.BANDTYPE <= kGroupFooter && i != Bands() - 1 && T_ != 0 && !KeepsTogether(i, r)) {
    EvaluateTotals(-1);
    forced_ = true;
    EndPage();
    newRow();
  }
  if (leaving_) return;
  // A frame that splits its value into lines reaches as far below the band
  // as this record's value needs, not only as far as the design's own text
  // did: the band takes that height for this record alone, on a new page
  // when it no longer fits on this one, instead of printing over the band
  // that follows it.
  const double designed = b.EXTRAHEIGHT;
  // Rendered before it is placed, because the values decide the height. The design's EXTRAHEIGHT
  // is put back at once so that this record's height does not carry over to the next.
  const print::Container c = RenderFormulas(i);
  const double grown = PrintedHeight(b);
  b.EXTRAHEIGHT = designed;
  if (leaving_) return;
  if (grown > r) {
    if (H_ < T_ + grown && T_ != 0) {
      EvaluateTotals(-1);
      EndPage();
      newRow();
      if (leaving_) return;
    }
    R_ = std::max(R_, grown);
  }
  writer_->Put(c, std::lround(X_), std::lround(T_));
  CheckOverflow();
  if (leaving_) return;
  PrintTrailingText(i);
  if (leaving_) return;
  if (b.PAGEAFTER == 1) {
    EvaluateTotals(-1);
    forced_ = true;
    EndPage();
  }
}

// Whether the bands that must follow this one still fit on the page.
bool Run::KeepsTogether(long i, double) {
  const ReportBand& self = Band(i);
  // Works on copies, since the following bands are only tried out here and not placed.
  double x = X_, wl = Wl_, t = T_, r = R_;
  bool joined = self.WITHNEXT == 1;
  for (long k = i + 1; k < Bands(); ++k) {
    ReportBand& n = Band(k);
    if (n.BANDTYPE == kGroupBreak) continue;
    if (n.BANDTYPE == kGroupFooter) {
      if (self.BANDTYPE == kGroupHeader) return true;
      if (self.BANDTYPE == kDetail && (break_ == 0 && !finished_)) return true;
      // A footer outside the broken group is not printed now: with a break at 2, the level 1
      // footer ends the check.
      if (n.BREAKLEVEL < break_) return true;
    }
    if (n.BANDTYPE == kReportFooter && (!finished_ || self.BANDTYPE == kGroupHeader)) return true;
    if (n.BANDTYPE == kPageFooter) return true;
    // The chain ends where neither the earlier band asks to stay with the next nor this one with
    // the prior.
    if (!joined && n.WITHPRIOR != 1) return true;
    const double rt = PrintedHeight(n);
    const double nx = cx(n.RECTANGLE->XPOSITION), nw = cx(n.RECTANGLE->WIDTH);
    if (W_ >= x + wl + nx + nw || H_ >= t + r + rt) {
      joined = n.WITHNEXT == 1;
      x = nx;
      t += r;
      wl = nw;
      r = rt;
      continue;
    }
    return false;
  }
  return true;
}

void Run::PrintTrailingText(long i) {
  ReportBand& b = Band(i);
  if (IsBlank(b.TRAILINGTEXT)) return;
  const std::string value = expr::EvaluateText(b.TRAILINGTEXT);
  if (IsBlank(value)) return;
  const print::Font& font = parts_[static_cast<std::size_t>(i)].font;
  const long lineHeight = print::MeasureText(font, "Wg").height;
  // Line spacing is 1.2 times the text height, rounded down: 35 gives 42.
  const double r = std::floor(static_cast<double>(lineHeight) * 1.2);
  for (const std::string& line : WrapText(font, value, cx(b.RECTANGLE->WIDTH))) {
    // Each line is a row of its own, so a long text can run over several pages.
    if (H_ < T_ + R_ + r) {
      EvaluateTotals(-1);
      EndPage();
      if (leaving_) return;
    }
    X_ = cx(b.RECTANGLE->XPOSITION);
    T_ += R_;
    // Takes the whole width, so the next band cannot go beside the text.
    Wl_ = W_;
    R_ = r;
    print::Container c;
    c.width = W_;
    c.height = static_cast<long>(r);
    print::Item item = print::TextItem({cx(b.RECTANGLE->XPOSITION), 0, cx(b.RECTANGLE->WIDTH), c.height}, line, font);
    c.Add(std::move(item));
    writer_->Put(c, 0, std::lround(T_));
  }
}

void Run::EndPage() {
  // Ending an empty page does nothing, so PAGEBEFORE on the first band or two page ends in a row
  // give no blank page.
  if (Empty()) return;
  // Kept before the row is cleared; a footer that follows the text is placed here.
  const double after = T_ + R_;
  X_ = Wl_ = T_ = R_ = 0;
  // The header is printed when the page ends, at an absolute position, so its formulas see the
  // page totals as they then stand.
  if (pageHeader_ >= 0 && PrintIf(Band(pageHeader_)) && !leaving_) {
    const print::Container c = RenderFormulas(pageHeader_);
    if (leaving_) return;
    writer_->PutAbsolute(c, cx(job_.LEFTINDENT), cy(job_.TOPINDENT));
  }
  if (leaving_) return;
  if (pageFooter_ >= 0) {
    ReportBand& f = Band(pageFooter_);
    if (PrintIf(f) && !leaving_) {
      const print::Container c = RenderFormulas(pageFooter_);
      if (leaving_) return;
      // On the last page, on a page ended by the design's rules, or with FIXEDPOSITION, the footer
      // stands at the bottom margin; otherwise it follows the last row.
      if (finished_ || forced_ || f.FIXEDPOSITION == 1) {
        writer_->PutAbsolute(c, cx(SatAdd(job_.LEFTINDENT, f.RECTANGLE->XPOSITION)),
                             cy(SatSub(job_.PAPERHEIGHT, job_.BOTTOMINDENT, f.RECTANGLE->HEIGHT)));
      } else {
        writer_->Put(c, cx(f.RECTANGLE->XPOSITION), std::lround(after));
      }
    }
  }
  if (leaving_) return;
  forced_ = false;
  writer_->EndPage();
  // After header and footer have shown the totals. The counter then rises together with the
  // writer's page count.
  ResetTotals(-1);
  ++job_.PAGECOUNTER;
}

}  // namespace

long ProgressPercent(unsigned long records, unsigned long expected) {
  if (expected == 0) return 0;
  // Multiplied before dividing and in 64 bits, so large counts do not overflow where long has 32.
  // Rounds down, and passes 100 when more records come than expected: 50 of 40 give 125.
  return static_cast<long>(static_cast<unsigned long long>(records) * 100ULL / expected);
}

const rt::WindowDesc& ProgressWindowDesc() {
  // Built at the first call and kept. The run puts its own texts over the title and button when it
  // opens the window.
  static const rt::WindowDesc desc = [] {
    rt::WindowDesc d;
    d.label = std::string(kProgressWindowLabel);
    d.title = "Прогресс...";
    d.at = {0, 0, 180, 64};
    d.centered = true;
    d.modal = true;
    rt::ControlDesc bar = rt::Control("?PROGRESS:THERMOMETER", rt::ControlType::Progress, rt::Rect{8, 6, 164, 10});
    bar.rangeLow = 0;
    bar.rangeHigh = 100;
    d.controls = {bar,
                  rt::Control("?PROGRESS:USERSTRING", rt::ControlType::String, rt::Rect{8, 20, 164, 10}),
                  rt::Control("?PROGRESS:PCTTEXT", rt::ControlType::String, rt::Rect{8, 32, 164, 10}),
                  rt::Control("?PROGRESS:CANCEL", rt::ControlType::Button, rt::Rect{65, 46, 50, 14}, "Стоп")};
    return d;
  }();
  return desc;
}

std::string OutOfMemoryText() {
  return ReportKitText("Not enough memory for the report: the report was not made",
                       "Недостаточно памяти для отчета: отчет не построен", "OutOfMemory", "Messages");
}

void RunReport(ReportJob& job) {
  // A run that runs out of memory is a failed run, said so, not a thread
  // that ends without a word while the run counts as done.
  try {
    // Declared inside the try, so the run's pages and window are released before the handler needs
    // memory for its message.
    Run run(job);
    run.Go();
  } catch (const std::bad_alloc&) {
    job.RESPONSE = 2;
    rt::ShowMessage(OutOfMemoryText(), job.REPORTNAME, rt::icon::Hand, rt::button::Ok);
  }
}

}  // namespace kest::designer

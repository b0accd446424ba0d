// Not a test: how fast a report runs into pages, a folder of report files
// fills the tree, and a large report saves. Built with the label
// "benchmark", left out of the default run; it prints its numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "designer/base/startup.h"
#include "designer/bench/bench_application.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_tree.h"
#include "designer/tests/report_file_fixture.h"
#include "designer/tests/run_fixture.h"
#include "platform/print/qt/measurer.h"

namespace kest::designer {
namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}


class RunBench : public testing::RunFixture {
 protected:
  // 100,000 records under one sorting band with two totals, a detail band
  // of four formula frames, page header and footer with the page numbers.
  double RunMs(std::size_t& pages) {
    // Each value of A covers 50 consecutive records, so the run goes through 2,000 groups, and the
    // group footer with its totals is exercised as well as the detail band.
    testing::TestKind kind;
    kind.rows.reserve(100000);
    for (long i = 0; i < 100000; ++i) kind.rows.push_back({std::to_string(i / 50), "b", i});
    kind.MAXPROCESSEDRECORDS = 100000;
    AddFrame(kind, AddBand(kind, kPageHeader, 10), "='Page ' & Page_Counter & ' of ' & Total_Of_Pages");
    AddBand(kind, kGroupBreak, 0, 1, 0, "A");
    ReportBand& d = AddBand(kind, kDetail, 12, 2, 2);
    for (int i = 0; i < 4; ++i) {
      ReportFrame& f = AddFrame(kind, d, i == 0 ? "=X" : i == 1 ? "=CLIP(A) & '/' & CLIP(B)" : i == 2 ? "=X * 2" : "=Record_Counter",
                                i == 2 ? "@N-14.2" : "");
      // The four frames start at 0, 75, 150 and 225 and are 70 wide, so they stand side by side
      // with a gap of 5.
      f.XPOSITION = 75 * i;
      f.WIDTH = 70;
    }
    AddFrame(kind, AddBand(kind, kGroupFooter, 10, 1, 2), "='Sum ' & S & ' count ' & C");
    AddFrame(kind, AddBand(kind, kPageFooter, 10), "=Page_Counter & '/' & Total_Of_Pages");
    AddVariable(kind, "S", 1, "X", 2, 1);
    AddVariable(kind, "C", 3, "X", 2, 1);
    // The clock starts after the rows and bands are built, so only the run itself is measured.
    const auto start = Clock::now();
    RunOnThread(kind);
    const double ms = Ms(start);
    pages = kind.pages.size();
    // EXPECT is needed here because a gtest ASSERT can only be used in a function that returns
    // void. A failed run is reported, but its time still goes back to the caller.
    EXPECT_EQ(kind.RESPONSE, 1);
    return ms;
  }
};

// Runs the same report twice and judges the Qt measurer by its ratio to the fixed one, which
// depends less on the machine than a time would. The application is made first because Qt needs
// one before it can work with fonts.
TEST_F(RunBench, HundredThousandRecordsIntoPages) {
  bench::BenchApplication();
  print::InstallMeasurer(nullptr);
  std::size_t pages = 0;
  const double fixed = RunMs(pages);
  print::InstallQtMeasurer();
  std::size_t qtPages = 0;
  const double qt = RunMs(qtPages);
  // The measurer is shared by the whole process, so it is put back for the benchmarks that run
  // after this one.
  print::InstallMeasurer(nullptr);
  std::printf("100,000 records into %zu pages: fixed measurer %.0f ms (%.0f records/s, at least 25,000), "
              "Qt measurer %.0f ms (%.2f times, at most 2)\n",
              pages, fixed, 100000.0 / fixed * 1000.0, qt, qt / fixed);
  // 100,000 records at more than 25,000 a second means the fixed run must stay under 4,000 ms.
  EXPECT_GT(100000.0 / fixed * 1000.0, 25000.0);
  EXPECT_LT(qt / fixed, 2.0);
}

class FileBench : public testing::ReportFileFixture {};

TEST_F(FileBench, AFolderOfFiveHundredReportsFillsTheTree) {
  const std::string folder = dir_ + "REPORTS/";
  std::filesystem::create_directories(folder);
  // Odd numbers get one report type and even ones the other, so the tree has 250 reports to sort
  // under each.
  for (int i = 0; i < 500; ++i) {
    MakeReport(folder + "r" + std::to_string(i) + ".rpt", i % 2 ? "ZRM:Report:Hard" : "ZRM:Report:Tree",
               "Report " + std::to_string(i));
  }
  ReportTree tree;
  ReportTreeInit(tree);
  *tree.REPORTTYPES = {{"ZRM:Report:Tree", "Tree", 1}, {"ZRM:Report:Hard", "Hard", 1}};
  std::vector<ReportTreeLine> lines;
  // The tree fills a vector that belongs to the test, which is why the lines can still be counted
  // after ReportTreeKill.
  tree.REPORTTREEQUEUE = &lines;
  // This path is relative while the files were made under dir_, so the two must lead to the same
  // folder for the count below to hold.
  tree.FINDPATH = ".\\REPORTS";
  const auto start = Clock::now();
  ReportTreeFill(tree);
  const double ms = Ms(start);
  ReportTreeKill(tree);
  std::printf("500 report files fill the tree in %.0f ms (limit 1000)\n", ms);
  EXPECT_EQ(lines.size(), 503u);
  EXPECT_LT(ms, 1000.0);
}

TEST_F(FileBench, AReportOfFiftyBandsAndTwoThousandFramesSaves) {
  testing::RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "big.rpt";
  for (int b = 0; b < 50; ++b) {
    auto band = std::make_shared<ReportBand>();
    BandInit(*band);
    band->BANDID = b + 1;
    band->BANDTYPE = kDetail;
    band->RECTANGLE->HEIGHT = 20;
    job.BANDS.push_back(band);
    for (int f = 0; f < 40; ++f) {
      auto frame = std::make_shared<ReportFrame>();
      FrameInit(*frame);
      // A frame holds only a plain pointer to its band; the shared pointer in job.BANDS keeps the
      // band alive.
      frame->PARENTBAND = band.get();
      frame->CONTENTS = "=HRD:NAME & ' ' & HRD:SNO";
      frame->PICTURE = "@s40";
      job.OBJECTS.push_back(frame);
    }
  }
  // The file is created before the clock starts, so the limit applies to ReportFileSave alone.
  ASSERT_TRUE(ReportFileCreate(job));
  const auto start = Clock::now();
  // The result is kept and checked only after the file is closed and the job killed, so a failed
  // save still cleans up.
  const bool ok = ReportFileSave(job);
  const double ms = Ms(start);
  ReportFileClose(job);
  ReportJobKill(job);
  std::printf("a report of 50 bands and 2,000 frames saves in %.0f ms (limit 200)\n", ms);
  EXPECT_TRUE(ok);
  EXPECT_LT(ms, 200.0);
}

}  // namespace
}  // namespace kest::designer

// Opening report files with recovery, and the extension rule.
#include <gtest/gtest.h>

#include <fstream>

#include "designer/engine/report_file.h"
#include "designer/tests/report_file_fixture.h"

namespace kest::designer {
namespace {

using testing::RecordingJob;

// Checks how report files are named, created and opened. Each test builds a RecordingJob, points
// its FILENAME into the fixture's temporary folder and calls the engine directly; the job collects
// the warning numbers and texts, which the tests then compare. Opening goes table by table, so a
// failure can be traced to the table that caused it.
class ReportFileTest : public testing::ReportFileFixture {};

TEST_F(ReportFileTest, EnsureExtension) {
  struct Case {
    const char* name;
    const char* ext;
    const char* result;
  };
  // A dot counts as an extension only after the last slash or backslash, so dir.x\report gains
  // .rpt and keeps its folder name. An extension already equal but for case is left as typed,
  // trailing blanks go, and an empty, four-letter or dotted extension changes nothing.
  const Case cases[] = {
      {"report", "rpt", "report.rpt"},
      {"report.txt", "rpt", "report.rpt"},
      {"REPORT.RPT", "rpt", "REPORT.RPT"},
      {"dir.x\\report", "rpt", "dir.x\\report.rpt"},
      {"dir.x/report", "rpt", "dir.x/report.rpt"},
      {"report  ", "rpt", "report.rpt"},
      {"report", "", "report"},
      {"report", "long", "report"},
      {"report", "r.t", "report"},
  };
  for (const Case& c : cases) EXPECT_EQ(EnsureExtension(c.name, c.ext), c.result) << c.name;
}

TEST_F(ReportFileTest, TableNamesFollowTheFileName) {
  EXPECT_EQ(ReportTableName("/r/tree.rpt  ", "Bands"), "/r/tree.rpt\\!Bands");
}

TEST_F(ReportFileTest, CreateMakesTheFourTablesAndOpenReadsThem) {
  RecordingJob job;
  job.FILENAME = dir_ + "new.rpt";
  ASSERT_TRUE(ReportFileCreate(job));
  EXPECT_EQ(job.OPENEDFILE, job.FILENAME);
  ReportFileClose(job);
  EXPECT_EQ(job.OPENEDFILE, "");
  ASSERT_TRUE(ReportFileOpen(job, kReportReadMode));
  for (const files::Declaration* t : {&PRO, &BAN, &OBJ, &VAR}) EXPECT_NE(files::FileStatus(*t), 0) << t->label;
  ReportFileClose(job);
  EXPECT_TRUE(job.warnings.empty());
}

TEST_F(ReportFileTest, BrokenFilesWarnAndFailWithoutEndingTheProgram) {
  // A missing file, a file of garbage, and one without its Variables table.
  RecordingJob missing;
  missing.FILENAME = dir_ + "missing.rpt";
  EXPECT_FALSE(ReportFileOpen(missing, kReportReadMode));
  // The single 4 shows that opening stops at the first table that fails, and 30 then closes the
  // attempt.
  EXPECT_EQ(missing.Numbers(), (std::vector<long>{4, 30}));
  EXPECT_EQ(missing.warnings[0].text, dir_ + "missing.rpt\\!Properties");

  std::ofstream(dir_ + "x.rpt") << std::string(4096, 'x');
  RecordingJob garbage;
  garbage.FILENAME = dir_ + "x.rpt";
  EXPECT_FALSE(ReportFileOpen(garbage, kReportReadMode));
  ASSERT_FALSE(garbage.warnings.empty());
  EXPECT_EQ(garbage.warnings.back().number, 30);

  RecordingJob maker;
  maker.FILENAME = dir_ + "part.rpt";
  // The tables are opened one by one here, not through ReportFileCreate, so their names must be
  // set first.
  SetReportTableNames(maker.FILENAME);
  for (const files::Declaration* t : {&PRO, &BAN, &OBJ}) ASSERT_TRUE(OpenReportTable(maker, *t, true, kReportWriteMode));
  ReportFileClose(maker);
  RecordingJob part;
  part.FILENAME = dir_ + "part.rpt";
  EXPECT_FALSE(ReportFileOpen(part, kReportReadMode));
  EXPECT_EQ(part.Numbers(), (std::vector<long>{4, 30}));
  EXPECT_EQ(part.warnings[0].text, dir_ + "part.rpt\\!Variables");
  ReportFileClose(part);
}

TEST_F(ReportFileTest, AWarningAnsweredYesNeverStops) {
  RecordingJob job;
  job.answer = 1;  // "yes" to every question, 30 included
  job.FILENAME = dir_ + "gone.rpt";
  EXPECT_FALSE(ReportFileOpen(job, kReportWriteMode));
  EXPECT_EQ(job.Numbers().back(), 30);
}

}  // namespace
}  // namespace kest::designer

// The largest layout a report may have, and a run that runs out of memory:
// a layout beyond the limit is refused at load, naming the file and the
// limit; a run whose memory runs out is a failed run, said so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <random>

#include "designer/engine/run.h"
#include "designer/tests/report_file_fixture.h"
#include "designer/tests/run_fixture.h"
#include "platform/files/files.h"

namespace kest::designer {
namespace {

using testing::RecordingJob;
using testing::TestKind;

class ReportLimitsTest : public testing::ReportFileFixture {
 protected:
  // A report file of one detail band holding `frames` frames.
  std::string MakeReport(const std::string& name, long frames) {
    RecordingJob job;
    ReportJobInit(job);
    job.FILENAME = dir_ + name;
    EXPECT_TRUE(ReportFileCreate(job));
    auto b = std::make_shared<ReportBand>();
    BandInit(*b);
    b->BANDID = 1;
    b->BANDTYPE = kDetail;
    job.BANDS.push_back(b);
    EXPECT_TRUE(ReportFileSave(job));
    // The frames straight into the table: a layout this size is what
    // another program or a damaged file gives.
    files::Logout(5, {&OBJ});
    for (long i = 1; i <= frames; ++i) {
      files::Clear(OBJ);
      files::SetInt(OBJ, "OBJ::PAGEID", job.PAGEID);
      files::SetInt(OBJ, "OBJ::BANDID", 1);
      files::SetInt(OBJ, "OBJ::OBJECTID", i);
      files::SetString(OBJ, "OBJ::NAME", "STRING" + std::to_string(i));
      files::Add(OBJ);
      EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    }
    files::Commit();
    ReportFileClose(job);
    ReportJobKill(job);
    return dir_ + name;
  }
  // Loads a report; the warnings it gave.
  std::vector<std::string> Load(const std::string& file, std::size_t* frames) {
    RecordingJob job;
    ReportJobInit(job);
    job.FILENAME = file;
    EXPECT_TRUE(ReportFileOpen(job, kReportReadMode));
    ReportFileLoad(job);
    ReportFileClose(job);
    *frames = job.OBJECTS.size();
    std::vector<std::string> out;
    for (const auto& w : job.warnings) out.push_back(std::to_string(w.number) + " " + w.text);
    ReportJobKill(job);
    return out;
  }
};

TEST_F(ReportLimitsTest, ALayoutBeyondTheLimitIsRefusedAtLoadNamingIt) {
  std::size_t frames = 0;
  EXPECT_TRUE(Load(MakeReport("largest.rpt", 10000), &frames).empty());
  EXPECT_EQ(frames, 10000u);
  const std::string beyond = MakeReport("beyond.rpt", 10001);
  const auto warnings = Load(beyond, &frames);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "26 " + beyond + " (" + LayoutTooLargeText() + ")");
}

int MutationRounds() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 2000 : 40;
}

// Report files with bytes changed at random (seeded): every load ends,
// with the layout or a warning, within the limit of a layout.
TEST_F(ReportLimitsTest, MutatedReportFilesLoadOrSayWhy) {
  const std::string file = MakeReport("sound.rpt", 300);
  std::string sound;
  {
    std::ifstream in(file, std::ios::binary);
    sound.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::mt19937 random(1949);
  int loaded = 0, refused = 0;
  for (int round = 0; round < MutationRounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string damaged = sound;
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) damaged[100 + random() % (damaged.size() - 100)] = static_cast<char>(random());
    const std::string path = dir_ + "damaged.rpt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    RecordingJob job;
    ReportJobInit(job);
    job.FILENAME = path;
    if (ReportFileOpen(job, kReportReadMode)) {
      (ReportFileLoad(job) ? loaded : refused)++;
      EXPECT_LE(job.OBJECTS.size(), 10000u);
      ReportFileClose(job);
    } else {
      ++refused;
      EXPECT_FALSE(job.warnings.empty()) << "a file that does not open says why";
    }
    ReportJobKill(job);
    if (HasFailure()) return;
  }
  EXPECT_GT(loaded + refused, 0);
  std::printf("%d mutation rounds: %d loaded, %d refused with a warning\n", MutationRounds(), loaded, refused);
}

class RunMemoryTest : public testing::RunFixture {};

TEST_F(RunMemoryTest, ARunThatRunsOutOfMemoryIsAFailedRunSaidSo) {
  TestKind kind;
  kind.rows = {{"a", "", 1}, {"b", "", 2}, {"c", "", 3}};
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=A");
  kind.onFetch = [](std::size_t n) {
    if (n == 2) throw std::bad_alloc();
  };
  const auto messages = RunOnThread(kind, {runtime::button::Ok});
  EXPECT_EQ(kind.RESPONSE, 2);
  EXPECT_EQ(kind.presented, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, OutOfMemoryText());
}

}  // namespace
}  // namespace kest::designer

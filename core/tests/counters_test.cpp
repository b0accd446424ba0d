/*
 * Exercises the named counters kept in the ID file: the first value a name gets, how draws advance
 * it, and what a rollback, a closed file, parallel threads, a second process or a read error does
 * to it. CountersTest sets the data file paths, opens ID and runs its cases once per store;
 * CountersOnTheFolder serves the case that injects disk faults. The cases draw with NextCounter or
 * NextCounters and look at the stored value with ReadCounter. In the two-process case the parent
 * and CounterStation.Draws meet through marker files.
 */
#include "core/counters.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <set>

#include "core/file_access.h"
#include "core/tests/access_fixture.h"
#include "platform/files/faults.h"
#include "platform/files/tests/server_schema.h"
#include "platform/runtime/headless.h"

namespace kest::core {
namespace {

// On the shared folder, and (true) with the data files on a server schema
// of the test's own; the language table stays in the folder.
class CountersTest : public testing::AccessTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The server paths have to be in place before FileOpen_ID, which opens whatever DataFileName_ID
  // names at that moment.
  void SetUp() override {
    AccessTest::SetUp();
    if (GetParam()) {
      const std::string server = schema_.Make();
      if (server.empty()) {
        files::testing::SkipWithoutServer();
        // Returns from SetUp before ID is opened, and the test body is then not run.
        GTEST_SKIP();
      }
      DataFileName_HARD = server + "/hard.tps";
      DataFileName_ID = server + "/id.tps";
      DataFileName_VEND = server + "/vend.tps";
    }
    ASSERT_EQ(FileOpen_ID(), 0) << files::FileErrorText();
  }
  // Also runs after a skipped SetUp and for the folder store, so Drop is called even when no
  // schema was made. The base class finishes first, while the schema still exists.
  void TearDown() override {
    AccessTest::TearDown();
    schema_.Drop();
  }
  files::testing::ServerSchema schema_;
};
INSTANTIATE_TEST_SUITE_P(Stores, CountersTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Server" : "Folder"; });

// Faults of the folder's disk, below SQLite (the server has no such door).
class CountersOnTheFolder : public testing::AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    ASSERT_EQ(FileOpen_ID(), 0);
  }
};

TEST_P(CountersTest, ANewNameStartsAtTenAndNamesIgnoreCaseAndTrailingBlanks) {
  EXPECT_EQ(NextCounter("Soft"), 10);
  EXPECT_EQ(NextCounter("Soft"), 11);
  EXPECT_EQ(NextCounter("Soft"), 12);
  EXPECT_EQ(NextCounter("SOFT  "), 13);
  EXPECT_EQ(ReadCounter("soft"), 13);
  EXPECT_EQ(NextCounter("H0001"), 10);  // another name, its own counter
  EXPECT_EQ(ReadCounter("Soft"), 13);
}

TEST_P(CountersTest, ABlockOfValuesIsDrawnAtOnce) {
  // The result is the first value of the block and the counter keeps the last: three values from a
  // new name give 10 and leave 12. The block of two below takes 14 and 15, so the next draw is 16.
  EXPECT_EQ(NextCounters("H0010", 3), 10);  // 10, 11, 12
  EXPECT_EQ(ReadCounter("H0010"), 12);
  EXPECT_EQ(NextCounter("H0010"), 13);
  EXPECT_EQ(NextCounters("H0010", 2), 14);
  EXPECT_EQ(NextCounters("H0010", 0), 16);  // at least one
  EXPECT_EQ(ReadCounter("H0010"), 16);
}

TEST_P(CountersTest, ReadingAnUnknownCounterGivesZeroAndCreatesNothing) {
  EXPECT_EQ(ReadCounter("REFRESH"), 0);
  EXPECT_EQ(files::Records(ID), 0);
  EXPECT_EQ(NextCounter("REFRESH"), 10);
  EXPECT_EQ(ReadCounter("REFRESH"), 10);
  EXPECT_EQ(files::Records(ID), 1);
}

TEST_P(CountersTest, ALongNameIsTheCounterOfItsFirst200Characters) {
  // 200 is the width of the ID:NAME field, so the three names below end up as one record.
  const std::string name200(200, 'N');
  EXPECT_EQ(NextCounter(name200 + "12345"), 10);
  EXPECT_EQ(NextCounter(name200), 11);
  EXPECT_EQ(NextCounter(name200 + "xyz"), 12);
  EXPECT_EQ(files::Records(ID), 1);
}

// A value drawn inside a caller's transaction stays spent when the caller
// rolls back.
TEST_P(CountersTest, ACallersRollBackDoesNotGiveAValueBack) {
  ASSERT_EQ(FileOpen_HRD(), 0);
  // ID is not among the files of this transaction, so the rollback has no hold on the counter
  // drawn inside it.
  files::Logout(1, {&HRD});
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(NextCounter("HRD:HID"), 10);
  files::Rollback();
  EXPECT_EQ(ReadCounter("HRD:HID"), 10);
  EXPECT_EQ(NextCounter("HRD:HID"), 11);
  FileClose_HRD();
}

TEST_P(CountersTest, TheCounterFileIsOpenedWhenClosed) {
  files::Close(ID);
  EXPECT_EQ(ReadCounter("Soft"), 0);  // reads nothing from a closed file
  EXPECT_EQ(NextCounter("Soft"), 10);
  // The draw opened the file and left it open.
  EXPECT_NE(files::FileStatus(ID), 0);
}

TEST_P(CountersTest, ThreadsOfOneProgramDrawDistinctValues) {
  std::vector<long> a, b;
  auto draw = [](std::vector<long>& out) {
    for (int i = 0; i < 100; ++i) out.push_back(NextCounter("VEND"));
  };
  std::thread ta(draw, std::ref(a));
  std::thread tb(draw, std::ref(b));
  ta.join();
  tb.join();
  // The set drops repeats, so 200 elements mean no value was drawn twice. With the lowest at 10
  // and the highest at 10 + 200 - 1 = 209, none was skipped either.
  std::set<long> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 200u);
  EXPECT_EQ(*all.begin(), 10);
  EXPECT_EQ(*all.rbegin(), 209);
}

constexpr int kDrawsPerProcess = 500;

// The second station of the test below (skipped when run on its own).
TEST(CounterStation, Draws) {
  const char* idPath = std::getenv("KEST_COUNTER_STATION_ID");
  const char* signals = std::getenv("KEST_COUNTER_STATION_SIGNALS");
  if (idPath == nullptr || signals == nullptr) GTEST_SKIP() << "the second station of a two-process test";
  const std::string base = signals;
  // This test has no fixture, so it sets the path and the owner itself before the open.
  DataFileName_ID = idPath;
  DataOwner = "";
  ASSERT_EQ(FileOpen_ID(), 0);
  // Touched only after ID is open, so once the go signal comes nothing but drawing is left to do.
  testing::Touch(base + ".ready");
  ASSERT_TRUE(testing::WaitForFile(base + ".go"));
  std::vector<long> values;
  for (int i = 0; i < kDrawsPerProcess; ++i) values.push_back(NextCounter("TYPE"));
  // Written under another name and renamed after the close, so a file called .values is always
  // complete.
  std::ofstream out(base + ".values.partial");
  for (long v : values) out << v << "\n";
  out.close();
  std::filesystem::rename(base + ".values.partial", base + ".values");
}

TEST_P(CountersTest, TwoStationsDrawingAtOnceGetDistinctValues) {
  // The stations signal each other through files of the folder, wherever
  // the counter file lives.
  const std::string signals = dir_ / "station";
  testing::ChildProcess station("CounterStation.Draws", {"KEST_COUNTER_STATION_ID=" + DataFileName_ID,
                                                         "KEST_COUNTER_STATION_SIGNALS=" + signals});
  ASSERT_TRUE(station.started());
  ASSERT_TRUE(testing::WaitForFile(signals + ".ready"));
  // Given only once the station is ready, so that the two loops overlap instead of running one
  // after the other.
  testing::Touch(signals + ".go");
  std::vector<long> mine;
  for (int i = 0; i < kDrawsPerProcess; ++i) mine.push_back(NextCounter("TYPE"));
  ASSERT_EQ(station.Wait(), 0);
  std::ifstream in(signals + ".values");
  std::vector<long> theirs;
  for (long v; in >> v;) theirs.push_back(v);
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kDrawsPerProcess));
  std::set<long> all(mine.begin(), mine.end());
  all.insert(theirs.begin(), theirs.end());
  EXPECT_EQ(all.size(), 2u * kDrawsPerProcess);
  EXPECT_EQ(*all.begin(), 10);
  EXPECT_EQ(*all.rbegin(), 10 + 2 * kDrawsPerProcess - 1);
  EXPECT_EQ(ReadCounter("TYPE"), 10 + 2 * kDrawsPerProcess - 1);
}

// Reads of the counter file fail while armed.
class FailingReads : public files::Faults {
 public:
  // Atomic, so one thread can switch it while another is inside Before.
  std::atomic<bool> armed{false};
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (armed && op == files::FaultOp::Read && path.find("id.tps") != std::string_view::npos) {
      return SQLITE_IOERR_READ;
    }
    return 0;
  }
};

// Only "not found" creates a counter: another read error is tried again,
// then warned, and the program ends; nothing is added.
TEST_F(CountersOnTheFolder, AReadErrorIsRetriedThenWarnedAndCreatesNothing) {
  // Creates the record while reads still work. The single record and the value 10 at the end then
  // show that the failed draw changed nothing.
  EXPECT_EQ(NextCounter("Soft"), 10);
  FailingReads faults;
  files::SetFaults(&faults);
  faults.armed = true;
  {
    runtime::HeadlessDriver driver;
    // Queued ahead, so the warning is answered as soon as it appears.
    driver.QueueMessageAnswer(runtime::button::Ok);
    bool returned = false;
    driver.Start([&] {
      NextCounter("Soft");
      returned = true;
    });
    ASSERT_TRUE(driver.Settle());
    EXPECT_TRUE(driver.messages().empty());
    // Three steps of 200 pass in silence and the fourth brings the warning.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver.Advance(200));
    EXPECT_TRUE(driver.messages().empty()) << "still trying";
    ASSERT_TRUE(driver.Advance(200));
    ASSERT_TRUE(driver.WaitAllEnded());
    faults.armed = false;
    // The program ended inside NextCounter, so the line after the call was never reached.
    EXPECT_FALSE(returned);
    ASSERT_EQ(driver.messages().size(), 1u);
    EXPECT_EQ(driver.messages()[0].caption, "Ошибка считывания записи");
    ASSERT_EQ(driver.halts().size(), 1u);
    EXPECT_EQ(driver.halts()[0].level, 1);
    EXPECT_EQ(driver.halts()[0].message.rfind("ID:" + files::TextOfError(files::kDriverError), 0), 0u)
        << driver.halts()[0].message;
    // and why, in the driver's own words
    EXPECT_NE(driver.halts()[0].message.find("disk I/O error"), std::string::npos) << driver.halts()[0].message;
  }
  // The driver holds a pointer to a local object, so it is detached before that object goes away
  // and before the file is read again.
  files::SetFaults(nullptr);
  EXPECT_EQ(files::Records(ID), 1);
  EXPECT_EQ(ReadCounter("Soft"), 10);
}

}  // namespace
}  // namespace kest::core

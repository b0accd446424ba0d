// The archive under kills, FIFOs, a missing temporary folder and stations
// archiving at the same time: whatever stops an archiving, every index
// record names a page file holding all its pages, no temporary file stays,
// and a page file no record names goes at the next archiving.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/tests/access_fixture.h"
#include "core/tests/kill_sweep.h"
#include "core/tests/startup_fixture.h"
#include "platform/datetime/datetime.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "reports/archive.h"
#include "reports/tests/archive_fixture.h"
#include "reports/tests/lzss_decoder.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 3;
constexpr const char* kReport = "Отчет";

std::string PageContent(int i) {
  std::string s;
  for (std::size_t k = 0; k < 3000; ++k) s.push_back(static_cast<char>('a' + (k * static_cast<std::size_t>(i)) % 5));
  return s;
}

// Stops the process (as a kill would) at the n-th change the file layer
// makes to a file of the archive folder.
class KillAt : public files::Faults {
 public:
  KillAt(std::string folder, long n) : folder_(std::move(folder)), n_(n) {}
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (op != files::FaultOp::Write && op != files::FaultOp::Sync && op != files::FaultOp::Truncate &&
        op != files::FaultOp::Delete) {
      return 0;
    }
    if (path.substr(0, folder_.size()) != folder_) return 0;
    if (++seen_ == n_) ::kill(::getpid(), SIGKILL);
    return 0;
  }

 private:
  std::string folder_;
  long n_;
  std::atomic<long> seen_{0};
};

// The owner password of the enciphered archives, as the program keeps its
// archive; none leaves it plain, as an archive made before is.
constexpr const char* kOwner = "Владелец архива";

class ArchiveStationBase : public core::testing::Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    saved_owner_ = core::DataOwner;
    core::DataOwner = kOwner;
  }
  void TearDown() override {
    core::DataOwner = saved_owner_;
    Station::TearDown();
  }
  // A station of another process takes the owner password of its parent.
  static void OwnerFromParent() {
    const char* owner = std::getenv("KEST_ARCHIVE_OWNER");
    core::DataOwner = owner != nullptr ? owner : kOwner;
  }
  static std::string OwnerForChild() { return "KEST_ARCHIVE_OWNER=" + core::DataOwner; }
  // Points the station at an archive folder and a temporary folder.
  void Use(const std::string& archive, const std::string& tmp) {
    archive_dir_ = archive;
    PutIni("Environment", "DataArchiv", archive_dir_);
    tmpdir_.Set(tmp);
  }
  std::vector<std::string> MakePages() {
    std::vector<std::string> pages;
    fs::create_directories(dir_ + "pages");
    for (int i = 1; i <= kPages; ++i) {
      const std::string path = dir_ + "pages/page" + std::to_string(i) + ".wmf";
      std::ofstream(path, std::ios::binary) << PageContent(i);
      pages.push_back(path);
    }
    return pages;
  }
  // Runs one archiving to its end on the headless driver.
  long Archive(const std::vector<std::string>& pages, int mode = 2) {
    long result = -1;
    driver_->Start([&] { result = ArchiveReport(pages, 0, mode, 0, kReport, "описание"); });
    for (int i = 0; i < 100 && !driver_->WaitAllEnded(std::chrono::milliseconds(0)); ++i) {
      driver_->Advance(10);
    }
    EXPECT_TRUE(driver_->WaitAllEnded());
    return result;
  }

  // Every index record names a page file that holds all its pages, as
  // archived; returns the archives named.
  std::vector<std::int64_t> CheckIndex() {
    std::vector<std::int64_t> named;
    ArchiveFileName_ARS = archive_dir_ + "ArchRptS.ARF";
    if (!fs::exists(ArchiveFileName_ARS)) return named;
    files::Open(ARS, files::kShared);
    if (files::ErrorCode() == files::kFileNotFound) return named;  // made, table not yet
    EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    struct Record {
      std::int64_t report, archive, pages, pack;
    };
    std::vector<Record> records;
    files::Set(ARS);
    for (files::Next(ARS); files::ErrorCode() == 0; files::Next(ARS)) {
      records.push_back({files::GetInt(ARS, "ARS:CODEPROC"), files::GetInt(ARS, "ARS:NUMBERARCHIV"),
                         files::GetInt(ARS, "ARS:NUMBERPAGE"), files::GetInt(ARS, "ARS:PACK")});
    }
    files::Close(ARS);
    for (const Record& r : records) {
      named.push_back(r.archive);
      SCOPED_TRACE("archive " + std::to_string(r.archive));
      ArchiveFileName_ARP = ArchivePageFileName(static_cast<std::int32_t>(r.report), static_cast<std::int32_t>(r.archive));
      files::Open(ARP, files::kShared);
      EXPECT_EQ(files::ErrorCode(), 0) << ArchiveFileName_ARP << ": " << files::FileErrorText();
      if (files::ErrorCode() != 0) continue;
      EXPECT_EQ(files::Records(ARP), r.pages);
      files::Set(ARP, "ARP:KEYPAGE");
      int page = 0;
      for (files::Next(ARP); files::ErrorCode() == 0; files::Next(ARP)) {
        ++page;
        const std::string image = files::BlobGet(ARP, "ARP:IMAGE");
        if (r.pack != 0) {
          const std::vector<unsigned char> code(image.begin(), image.end());
          const auto decoded = testing::Decode(code);
          EXPECT_EQ(std::string(decoded.begin(), decoded.end()), PageContent(page)) << "page " << page;
        } else {
          EXPECT_EQ(image, PageContent(page));
        }
      }
      files::Close(ARP);
    }
    return named;
  }
  // The page files of report 1 in the archive folder, by archive number.
  std::vector<std::int64_t> PageFiles() {
    std::vector<std::int64_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(archive_dir_ + "00000001", ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() == 12 && name.ends_with(".ARF")) found.push_back(std::stoll(name.substr(0, 8)));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::ScopedTmpDir tmpdir_;
  std::string archive_dir_;
  std::string saved_owner_;
};

// Plain and enciphered alike.
class ArchiveStation : public ArchiveStationBase, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ArchiveStationBase::SetUp();
    core::DataOwner = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(Owners, ArchiveStation, ::testing::Values("", kOwner),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return *p.param == '\0' ? "Plain" : "Enciphered";
                         });

// The stations the tests start as processes, with the owner password of
// the test that starts them.
using ArchiveKillSweep = ArchiveStationBase;
using ArchiveStationProcess = ArchiveStationBase;

// One archiving of the sweep (skipped when run on its own).
TEST_F(ArchiveKillSweep, ArchivesUntilKilled) {
  const char* archive = std::getenv("KEST_ARCHIVE_DIR");
  const char* tmp = std::getenv("KEST_ARCHIVE_TMP");
  const char* kill_at = std::getenv("KEST_KILL_AT");
  if (archive == nullptr || tmp == nullptr || kill_at == nullptr) GTEST_SKIP() << "a station of the kill sweep";
  OwnerFromParent();
  Use(archive, tmp);
  const auto pages = MakePages();
  KillAt faults(archive, std::atol(kill_at));
  files::SetFaults(&faults);
  EXPECT_EQ(Archive(pages), 1);
  files::SetFaults(nullptr);
}

TEST_P(ArchiveStation, AKillAtEveryWriteLeavesTheArchiveConsistent) {
  core::testing::TempDir tmp;
  const std::string archive = dir_ + "archive/";
  Use(archive, tmp.path());
  int kills = 0;
  bool completed = false;
  for (int n = 1; n <= 400 && !completed; ++n) {
    // The first changes (the numbering, the first page) and every fourth
    // after them; every one in a stress run.
    if (!core::testing::KillAtThisStep(n, 20, 4)) continue;
    SCOPED_TRACE("killed at change " + std::to_string(n));
    core::testing::ChildProcess station(
        "ArchiveKillSweep.ArchivesUntilKilled",
        // the killed station's own folders go under this test's, which it removes
        {"KEST_ARCHIVE_DIR=" + archive, "KEST_ARCHIVE_TMP=" + tmp.path(), "KEST_KILL_AT=" + std::to_string(n),
         "TMPDIR=" + dir_, OwnerForChild()});
    ASSERT_TRUE(station.started());
    const int status = station.Wait();
    if (status == 0) {
      completed = true;
    } else {
      ASSERT_EQ(status, -1) << "the station failed instead of being killed";
      ++kills;
    }
    CheckIndex();
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "a temporary file stayed";
    if (HasFailure()) return;
  }
  ASSERT_TRUE(completed);
  EXPECT_GT(kills, 10);
  std::printf("archiving killed at %d changes, each left the archive consistent\n", kills);
  // The last archiving removed every page file of a killed one that no
  // record names; what is left is what the index names.
  EXPECT_EQ(PageFiles(), CheckIndex());
}

TEST_P(ArchiveStation, AnOrphanPageFileGoesAtTheNextArchiving) {
  core::testing::TempDir tmp;
  Use(dir_ + "archive/", tmp.path());
  const auto pages = MakePages();
  ASSERT_EQ(Archive(pages), 1);
  // A page file of archive 2 that no record names, as a kill leaves it.
  fs::copy_file(ArchivePageFileName(1, 1), ArchivePageFileName(1, 2));
  // Its number was taken: the count says so.
  ArchiveFileName_ARM = archive_dir_ + "ArchRptM.ARF";
  files::Open(ARM, files::kShared);
  files::Set(ARM);
  files::Next(ARM);
  files::SetInt(ARM, "ARM:NUMBERARCHIV", 2);
  files::Put(ARM);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Close(ARM);
  ASSERT_EQ(Archive(pages), 1);
  EXPECT_EQ(PageFiles(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(CheckIndex(), (std::vector<std::int64_t>{1, 3}));
}

TEST_P(ArchiveStation, AFifoAsAPageIsAFailureNotAHang) {
  core::testing::TempDir tmp;
  Use(dir_ + "archive/", tmp.path());
  auto pages = MakePages();
  fs::remove(pages[1]);
  ASSERT_EQ(::mkfifo(pages[1].c_str(), 0600), 0);
  for (const int mode : {2, 1}) {
    SCOPED_TRACE(mode == 2 ? "compressed" : "as it is");
    driver_->QueueMessageAnswer(runtime::button::Ok);
    EXPECT_EQ(Archive(pages, mode), 0);
    ASSERT_FALSE(driver_->messages().empty());
    const std::string text = driver_->messages().back().text;
    EXPECT_NE(text.find(pages[1]), std::string::npos) << text;
    EXPECT_EQ(text.find(" (0)]"), std::string::npos) << "the reason is named: " << text;
  }
  EXPECT_TRUE(CheckIndex().empty());
}

TEST_P(ArchiveStation, AMissingTemporaryFolderIsNamedNotThePage) {
  const std::string missing = dir_ + "no-such-tmp";
  Use(dir_ + "archive/", missing);
  const auto pages = MakePages();
  driver_->QueueMessageAnswer(runtime::button::Ok);
  EXPECT_EQ(Archive(pages), 0);
  ASSERT_FALSE(driver_->messages().empty());
  const std::string text = driver_->messages().back().text;
  EXPECT_NE(text.find(missing), std::string::npos) << text;
  EXPECT_EQ(text.find(pages[0]), std::string::npos) << text;
  EXPECT_TRUE(CheckIndex().empty());
}

TEST_P(ArchiveStation, ADamagedArchiveFileEndsTheArchivingNotTheProgram) {
  core::testing::TempDir tmp;
  Use(dir_ + "archive/", tmp.path());
  const auto pages = MakePages();
  ASSERT_EQ(Archive(pages), 1);
  for (const char* file : {"ArchRptS.ARF", "ArchRptM.ARF"}) {
    SCOPED_TRACE(file);
    const std::string path = archive_dir_ + file;
    const std::string sound = ReadAll(path);
    // Another program's table in its place: not ours, a damaged file (47).
    fs::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    driver_->QueueMessageAnswer(runtime::button::Ok);
    EXPECT_EQ(Archive(pages), 0);
    EXPECT_TRUE(driver_->halts().empty()) << "the program goes on";
    ASSERT_FALSE(driver_->messages().empty());
    const std::string text = driver_->messages().back().text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("(47)"), std::string::npos) << text;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << sound;
  }
  EXPECT_EQ(Archive(pages), 1) << "with the files mended it archives again";
}

int MutationRounds() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 1500 : 30;
}

// Archive files with bytes changed at random (seeded): every archiving
// ends, archived or with a message, and the program goes on.
TEST_P(ArchiveStation, MutatedArchiveFilesEndEveryArchiving) {
  core::testing::TempDir tmp;
  Use(dir_ + "archive/", tmp.path());
  const auto pages = MakePages();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Archive(pages), 1);
  const std::vector<std::string> names = {archive_dir_ + "ArchRptM.ARF", archive_dir_ + "ArchRptS.ARF",
                                          ArchivePageFileName(1, 1)};
  std::vector<std::string> sound;
  for (const auto& n : names) sound.push_back(ReadAll(n));
  std::mt19937 random(1812);
  int archived = 0, refused = 0;
  for (int round = 0; round < MutationRounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (std::size_t f = 0; f < names.size(); ++f) std::ofstream(names[f], std::ios::binary | std::ios::trunc) << sound[f];
    const std::size_t f = random() % names.size();
    std::string damaged = sound[f];
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) damaged[100 + random() % (damaged.size() - 100)] = static_cast<char>(random());
    std::ofstream(names[f], std::ios::binary | std::ios::trunc) << damaged;
    for (int a = 0; a < 4; ++a) driver_->QueueMessageAnswer(runtime::button::Ok);
    const long result = Archive(pages);
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_TRUE(driver_->halts().empty()) << "the program goes on";
    if (HasFailure()) return;
    (result == 1 ? archived : refused)++;
  }
  std::printf("%d mutation rounds: %d archived, %d refused with a message\n", MutationRounds(), archived, refused);
}

// One of the stations archiving together (skipped when run on its own).
TEST_F(ArchiveStationProcess, ArchivesWhenTold) {
  const char* archive = std::getenv("KEST_ARCHIVE_DIR");
  const char* go = std::getenv("KEST_ARCHIVE_GO");
  if (archive == nullptr || go == nullptr) GTEST_SKIP() << "a station archiving beside others";
  OwnerFromParent();
  Use(archive, dir_);
  const auto pages = MakePages();
  datetime::SetClock(nullptr);  // real time, as stations run
  ASSERT_TRUE(core::testing::WaitForFile(go));
  for (int i = 0; i < 3; ++i) {
    long result = -1;
    driver_->Start([&] { result = ArchiveReport(pages, 0, 2, 0, kReport, "вместе"); });
    const bool ended = driver_->WaitAllEnded(std::chrono::seconds(60));
    for (const auto& m : driver_->messages()) ADD_FAILURE() << m.text;
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, 1);
  }
}

TEST_P(ArchiveStation, StationsArchivingTogetherOnANewFolderWaitTheirTurn) {
  const std::string archive = dir_ + "archive/";
  Use(archive, dir_);
  const std::string go = dir_ + "go";
  std::vector<std::unique_ptr<core::testing::ChildProcess>> stations;
  for (int i = 0; i < 4; ++i) {
    stations.push_back(std::make_unique<core::testing::ChildProcess>(
        "ArchiveStationProcess.ArchivesWhenTold",
        std::vector<std::string>{"KEST_ARCHIVE_DIR=" + archive, "KEST_ARCHIVE_GO=" + go, OwnerForChild()}));
    ASSERT_TRUE(stations.back()->started());
  }
  core::testing::Touch(go);
  for (auto& s : stations) EXPECT_EQ(s->Wait(), 0);
  auto named = CheckIndex();
  std::sort(named.begin(), named.end());  // in the order the stations came
  EXPECT_EQ(named, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
}  // namespace kest::reports

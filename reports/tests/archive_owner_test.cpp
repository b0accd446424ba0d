// The archive under the owner password: its files hold no record text and
// no tool but the program reads them; the start enciphers an archive made
// before, a change of the password writes every archive file again, and a
// kill at any step of either leaves each file wholly under one password
// and every archive readable by the station that keeps it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/owner_files.h"
#include "core/parameters.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/tests/kill_sweep.h"
#include "core/tests/owner_key_fixture.h"
#include "platform/files/cipher.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"
#include "reports/archive.h"
#include "reports/archive_view.h"
#include "reports/tests/archive_fixture.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using core::DataOwner;

constexpr char kOld[] = "Старый";
constexpr char kNew[] = "Новый";
constexpr std::int64_t kTickMs = 10;  // the archive's progress window

// What the archived pages and the archive's list hold: none of it may be
// seen in the files.
const std::vector<std::string>& RecordTexts() {
  static const std::vector<std::string> texts = {"Бухгалтерия", "Склад", "Оборудование", "Программы", "Петров"};
  return texts;
}

std::string ReadAll(const std::string& path) { return core::testing::ReadAll(path); }

bool PlainDatabase(const std::string& bytes) { return bytes.starts_with(std::string("SQLite format 3\0", 16)); }

// The process a sweep kills, started afresh at every step: a change of
// the password, or the start's encipherment, on the sweep's station.
TEST(ArchiveOwnerSweepProcess, OneRun) {
  const char* dir = std::getenv("KEST_SWEEP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "a process of the archive's owner sweeps";
  for (const auto& v : core::DataPathValues()) *v.variable = std::string(dir) + std::string(v.default_name);
  core::SetProgramDirectory(dir);
  core::SettingsFile = std::string(dir) + "kest.INI";
  DataOwner = std::getenv("KEST_SWEEP_OWNER");
  const std::string step = std::getenv("KEST_SWEEP_STEP");
  rt::HeadlessDriver driver;
  core::testing::KillAtStepNoting faults(std::atoi(std::getenv("KEST_SWEEP_AT")));
  bool ok = false;
  files::SetFaults(&faults);
  driver.Start([&] {
    if (step == "change") {
      ok = core::ChangeDataOwner(kNew);
    } else {
      core::EncipherDataFiles();
      ok = true;
    }
  });
  ok = driver.WaitAllEnded(std::chrono::seconds(120)) && ok && driver.messages().empty();
  files::SetFaults(nullptr);
  if (const char* log = std::getenv("KEST_SWEEP_LOG")) {
    std::ofstream out(log);
    for (const std::string& s : faults.steps) out << s << "\n";
  }
  std::fflush(nullptr);
  ::_exit(ok ? 0 : 3);
}

class ArchiveOwnerTest : public core::testing::OwnerKeyTest {
 protected:
  void SetUp() override {
    OwnerKeyTest::SetUp();
    archive_ = dir_ + "archive/";
    PutIni("Environment", "DataArchiv", archive_);
    tmp_ = dir_ + "tmp/";
    fs::create_directories(tmp_);
    tmpdir_.Set(tmp_);
    // a data set whose owner password the station keeps
    Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, kOld}});
    DataOwner = kOld;
    // a few data files: the change of all of them is the core's sweep
    MakeSomeFiles();
  }

  // The first start: the password moves to the station's key, and every
  // data file opens under it.
  void Start() {
    Prepare();
    ASSERT_TRUE(Holds(kOld));
    ASSERT_TRUE(FilesOpen());
  }

  // Two reports, three archives, as the print dialog archives them.
  void ArchiveThree() {
    Archive(Pages(3, "Бухгалтерия"), "Оборудование", {1, 1});
    Archive(Pages(2, "Склад"), "Оборудование", {1, 2});
    Archive(Pages(2, "Склад"), "Программы", {2, 1});
  }
  static print::PageList Pages(int count, const std::string& department) {
    return testing::TextPages(count, 20, 250, [&](int n, int line) {
      return department + ": монитор " + std::to_string(n) + "-" + std::to_string(line);
    });
  }
  void Archive(const print::PageList& pages, const std::string& name, std::pair<int, int> numbers) {
    long result = -1;
    drv().Start([&] { result = ArchivePrintedPages(pages, name, 0, "ZRM:Report:Hard"); });
    for (std::size_t i = 0; i < pages.size() + 3; ++i) drv().Advance(kTickMs);
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_EQ(result, 1);
    std::vector<std::string>& traces = archived_[numbers];
    for (const auto& p : pages) traces.push_back(p->Trace());
  }

  std::vector<std::string> Files() {
    rt::BatonLock lock;
    return ArchiveFiles();
  }
  // Every file under the archive folder, journals and locks included.
  std::vector<std::string> EveryFile() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(archive_))
      if (e.is_regular_file()) out.push_back(e.path().string());
    return out;
  }

  // Every archive read back as it was archived, with the passwords the
  // station holds now.
  void ExpectEveryArchiveReadable() {
    for (const auto& [numbers, traces] : archived_) {
      SCOPED_TRACE("archive " + std::to_string(numbers.first) + "/" + std::to_string(numbers.second));
      const std::string out = tmp_ + "read";
      fs::create_directories(out);
      std::vector<std::string> pages;
      std::string failure;
      {
        rt::BatonLock lock;
        failure = ExtractArchive(numbers.first, numbers.second, out, pages);
      }
      EXPECT_EQ(failure, "");
      std::vector<std::string> read;
      for (const std::string& f : pages) {
        print::Page page;
        EXPECT_TRUE(print::ReadPageFile(f, page)) << f;
        read.push_back(page.Trace());
      }
      EXPECT_EQ(read, traces);
      fs::remove_all(out);
    }
  }
  // Each archive file wholly under one of the passwords ("" a plain file),
  // none of its pages under another.
  void ExpectEachWhollyUnderOneOf(const std::vector<std::string>& passwords) {
    const std::vector<std::string> files = Files();
    EXPECT_GE(files.size(), 6u) << "the list, the index, who archived, three page files";
    for (const std::string& path : files) {
      std::string counts;
      bool whole = false;
      for (const std::string& password : passwords) {
        if (password.empty()) {
          whole = PlainDatabase(ReadAll(path));
          counts += whole ? " plain" : " not plain";
        } else {
          const files::detail::PagesUnder p = files::detail::CountPagesUnder(path, password);
          whole = p.total > 0 && p.sound == p.total;
          counts += " " + std::to_string(p.sound) + "/" + std::to_string(p.total);
        }
        if (whole) break;
      }
      EXPECT_TRUE(whole) << path << " is wholly under none of the passwords:" << counts;
    }
  }
  // No file of the archive folder holds a record text, the station's name
  // or a password; a copy a stop left is gone.
  void ExpectNothingInTheClear() {
    std::vector<std::string> secrets = RecordTexts();
    secrets.insert(secrets.end(), {kOld, kNew});
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    if (std::string(host).size() >= 4) secrets.push_back(host);
    for (const std::string& path : EveryFile()) {
      EXPECT_FALSE(path.ends_with("-enciphered")) << path;
      const std::string bytes = ReadAll(path);
      for (const std::string& s : secrets) EXPECT_EQ(bytes.find(s), std::string::npos) << s << " in " << path;
    }
  }
  // Only this station's passwords (the current one and those it keeps).
  void ForgetEarlierPasswords() { files::SetPreviousOwnerPasswords(&DataOwner, {}); }

  // The whole archive folder, its sub-folders included, to be put back.
  std::map<std::string, std::string> ArchiveSnapshot() const {
    std::map<std::string, std::string> out;
    for (const std::string& path : EveryFile()) out[path] = ReadAll(path);
    return out;
  }
  void RestoreArchive(const std::map<std::string, std::string>& snapshot) {
    fs::remove_all(archive_);
    for (const auto& [path, bytes] : snapshot) {
      fs::create_directories(fs::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << bytes;
    }
  }

  // Runs the sweep's process stopped at step `at` (0: to its end, its
  // steps written to `log`); true when it was killed.
  bool RunKilledAt(const std::string& step, long at, const std::string& log = {}) {
    std::vector<std::string> env = {"KEST_SWEEP_DIR=" + dir_, "KEST_SWEEP_OWNER=" + DataOwner,
                                    "KEST_SWEEP_STEP=" + step, "KEST_SWEEP_AT=" + std::to_string(at)};
    if (!log.empty()) env.push_back("KEST_SWEEP_LOG=" + log);
    const int status = core::testing::RunThisProgram("ArchiveOwnerSweepProcess.OneRun", env);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << at << ": " << status;
    return killed;
  }

  // The steps a sweep stops at: every one under KEST_STRESS; else the
  // last before the archive's (the data files done, the archive not yet),
  // the first of the archive's, the replacement of the first archive file
  // and the step after it, one in the middle of the archive's, the last
  // replacement and the last step.
  std::vector<long> KillPoints(const std::vector<std::string>& steps) const {
    const long total = static_cast<long>(steps.size());
    std::vector<long> all;
    if (core::testing::StressRun()) {
      for (long n = 1; n <= total; ++n) all.push_back(n);
      return all;
    }
    const std::string folder = fs::weakly_canonical(archive_).string();
    std::vector<long> archive, replaced;
    for (long n = 1; n <= total; ++n) {
      const std::string& s = steps[static_cast<std::size_t>(n - 1)];
      if (s.find(folder) == std::string::npos) continue;
      archive.push_back(n);
      if (s.starts_with("replace")) replaced.push_back(n);
    }
    std::set<long> chosen = {total};
    if (!archive.empty()) {
      chosen.insert({archive.front() - 1, archive.front(), archive[archive.size() / 2]});
    }
    if (!replaced.empty()) chosen.insert({replaced.front(), replaced.front() + 1, replaced.back()});
    for (long n : chosen)
      if (n >= 1 && n <= total) all.push_back(n);
    return all;
  }

  // Kills the step at each point, then checks what a station finds: each
  // archive file wholly under one of `kept`, every archive readable with
  // the passwords the station keeps, and after the start's catch-up every
  // file under the one it holds now.
  void Sweep(const std::string& step, const std::vector<std::string>& kept) {
    const auto data = Snapshot();
    const auto archive = ArchiveSnapshot();
    const std::string owner = DataOwner;
    const std::string log = tmp_ + "steps.log";
    ASSERT_FALSE(RunKilledAt(step, 0, log)) << "the run to its end";
    std::vector<std::string> steps;
    {
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) steps.push_back(line);
    }
    const std::vector<long> points = KillPoints(steps);
    ASSERT_GE(points.size(), 4u) << ::testing::PrintToString(steps);
    for (long n : points) {
      SCOPED_TRACE("killed at step " + std::to_string(n) + " of " + std::to_string(steps.size()) + ": " +
                   steps[static_cast<std::size_t>(n - 1)]);
      Restore(data);
      RestoreArchive(archive);
      DataOwner = owner;
      ASSERT_TRUE(RunKilledAt(step, n));
      ExpectEachWhollyUnderOneOf(kept);
      EXPECT_TRUE(EachWhollyUnderOneOf(kept));  // and the data files, as the core's sweep checks them
      DataOwner = core::DefaultOwnerPassword;  // a new process
      StartWithoutAsking();
      EXPECT_TRUE(FilesOpen());
      ExpectEveryArchiveReadable();
      CatchUpAsAStartDoes();
      ExpectEachWhollyUnderOneOf({DataOwner});
      ForgetEarlierPasswords();
      ExpectEveryArchiveReadable();
      ExpectNothingInTheClear();
      if (HasFailure()) return;
    }
    std::printf("%s: killed at %zu of %zu steps, every archive readable after each\n", step.c_str(), points.size(),
                steps.size());
  }

  testing::ScopedTmpDir tmpdir_;
  std::string archive_, tmp_;
  std::map<std::pair<int, int>, std::vector<std::string>> archived_;  // page traces by report and archive
};

TEST_F(ArchiveOwnerTest, TheArchiveIsEncipheredAndOnlyTheProgramReadsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  ExpectEachWhollyUnderOneOf({kOld});
  ExpectNothingInTheClear();
  ForgetEarlierPasswords();
  ExpectEveryArchiveReadable();
  // Neither the stock library nor its shell opens them.
  const char* shell = "/usr/bin/sqlite3";
  for (const std::string& path : {archive_ + std::string(kArchiveIndexFile), ArchivePageFileName(1, 1)}) {
    SCOPED_TRACE(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_NOTADB);
    sqlite3_close(db);
    if (::access(shell, X_OK) != 0) continue;
    const std::string said = tmp_ + "shell.out";
    const std::string command = std::string(shell) + " -readonly '" + path + "' 'SELECT * FROM data;' > '" + said + "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string out = ReadAll(said);
    EXPECT_NE(out.find("not a database"), std::string::npos) << out;
    for (const std::string& s : RecordTexts()) EXPECT_EQ(out.find(s), std::string::npos) << out;
  }
}

// The list, an archive opened from it in the preview, and a station that
// holds another password: the list names the file and says why.
TEST_F(ArchiveOwnerTest, TheListAndThePreviewReadTheEncipheredArchive) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  drv().Start(&Browse_Archive);
  ASSERT_TRUE(drv().Settle());
  rt::WindowId w = drv().Find("ARCHIVE$BROWSE");
  ASSERT_NE(w, 0u);
  const auto rows = drv().Rows(w, "?LIST");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(0)), "Программы");
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(5)), "Петров");
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST", 1));
  ASSERT_TRUE(drv().Press(w, "?VIEW"));
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId preview = drv().Find("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  EXPECT_TRUE(drv().messages().empty());
  ASSERT_TRUE(drv().Close(preview));
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());

  // An archive folder under a password this station does not hold (one
  // taken from another data set).
  PutIni("Environment", "DataArchiv", dir_ + "foreign/");
  DataOwner = "Чужой";
  Archive(Pages(1, "Склад"), "Оборудование", {1, 1});
  DataOwner = kOld;
  drv().QueueMessageAnswer(rt::button::Ok);
  drv().Start(&Browse_Archive);
  ASSERT_TRUE(drv().Settle());
  ASSERT_FALSE(drv().messages().empty());
  const std::string told = drv().messages().front().text;
  EXPECT_NE(told.find(dir_ + "foreign/" + std::string(kArchiveIndexFile)), std::string::npos) << told;
  EXPECT_NE(told.find("неверный пароль владельца"), std::string::npos) << told;
  EXPECT_TRUE(drv().halts().empty());
  if (const rt::WindowId again = drv().Find("ARCHIVE$BROWSE"); again != 0) drv().Close(again);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(ArchiveOwnerTest, APasswordChangeWritesEveryArchiveFileAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  bool changed = false;
  drv().Start([&] { changed = core::ChangeDataOwner(kNew); });
  ASSERT_TRUE(drv().Settle());
  for (const auto& m : drv().messages()) ADD_FAILURE() << m.text;
  if (const rt::WindowId top = drv().Top(); top != 0) ADD_FAILURE() << "open: " << top;
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_TRUE(changed);
  EXPECT_TRUE(Holds(kNew));
  ExpectEachWhollyUnderOneOf({kNew});
  for (const std::string& path : Files()) EXPECT_EQ(files::detail::CountPagesUnder(path, kOld).sound, 0) << path;
  ForgetEarlierPasswords();
  ExpectEveryArchiveReadable();
  ExpectNothingInTheClear();
}

// A file open while the password changes cannot be replaced under its
// reader: it stays under the password before, which the station keeps,
// and follows at the next start.
TEST_F(ArchiveOwnerTest, AnArchiveFileOpenDuringAChangeFollowsAtTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  {
    rt::BatonLock lock;
    SetArchiveIndexPaths();
    files::Open(ARS, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  bool changed = false;
  drv().Start([&] { changed = core::ChangeDataOwner(kNew); });
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_TRUE(changed);
  const std::string index = archive_ + std::string(kArchiveIndexFile);
  const files::detail::PagesUnder old = files::detail::CountPagesUnder(index, kOld);
  EXPECT_EQ(old.sound, old.total);
  ExpectEveryArchiveReadable();
  {
    rt::BatonLock lock;
    files::Close(ARS);
  }
  CatchUpAsAStartDoes();
  ExpectEachWhollyUnderOneOf({kNew});
  ForgetEarlierPasswords();
  ExpectEveryArchiveReadable();
}

// An archive made before the archive was enciphered (plain files): the
// start enciphers it, once; one held open then is named and follows at
// the next start.
TEST_F(ArchiveOwnerTest, APlainArchiveIsEncipheredOnceAtTheStart) {
  DataOwner = "";
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  DataOwner = kOld;
  ExpectEachWhollyUnderOneOf({""});
  const std::string index = archive_ + std::string(kArchiveIndexFile);
  const std::string owners = archive_ + std::string(kArchiveOwnersFile);
  ASSERT_NE(ReadAll(owners).find("Петров"), std::string::npos) << "plain, as made before";
  {
    rt::BatonLock lock;
    SetArchiveIndexPaths();
    files::Open(ARX, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(drv().messages().size(), 1u);
  const std::string told = drv().messages().back().text;
  EXPECT_NE(told.find(core::WindowText(8901)), std::string::npos) << told;
  EXPECT_NE(told.find(std::string(kArchiveOwnersFile)), std::string::npos) << told;
  EXPECT_TRUE(PlainDatabase(ReadAll(owners)));
  EXPECT_FALSE(PlainDatabase(ReadAll(index)));
  ExpectEveryArchiveReadable();
  {
    rt::BatonLock lock;
    files::Close(ARX);
  }
  CatchUpAsAStartDoes();
  ExpectEachWhollyUnderOneOf({kOld});
  ExpectNothingInTheClear();
  ForgetEarlierPasswords();
  ExpectEveryArchiveReadable();
  // once: a start after it leaves every file as it is
  const auto before = ArchiveSnapshot();
  CatchUpAsAStartDoes();
  EXPECT_EQ(ArchiveSnapshot(), before);
}

TEST_F(ArchiveOwnerTest, AKillAtAnyStepOfAChangeLeavesEveryArchiveReadable) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  Sweep("change", {kOld, kNew});
}

TEST_F(ArchiveOwnerTest, AKillAtAnyStepOfTheEnciphermentLeavesEveryArchiveReadable) {
  ASSERT_NO_FATAL_FAILURE(Start());
  DataOwner = "";
  ASSERT_NO_FATAL_FAILURE(ArchiveThree());
  DataOwner = kOld;
  Sweep("encipher", {"", kOld});
}

}  // namespace
}  // namespace kest::reports

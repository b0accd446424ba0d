// The collector's opening of its files: creation, the bounded waits, damaged
// keys and foreign files, each ending in the message the table gives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "collector/open_data_file.h"
#include "collector/polls.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/runtime/renderer.h"

namespace kest::collector {
namespace {
using namespace testing;

TEST_F(CollectorRun, PollWaitsTenSecondsForAMissingFileThenStops) {
  UseDataDir();
  // Set only after SoftwarePoll comes back. If it is still false when RunHeadless is done, the
  // program was ended inside the call. Other tests here use the same flag.
  bool returned = false;
  settings::MemoryStoreSource empty;
  StoreRegistry reg(empty);
  const std::int64_t before = clock_->TicksMs();
  Outcome o = RunHeadless([&] {
    SoftwarePoll(reg, 7);
    returned = true;
  });
  EXPECT_FALSE(returned);
  // Checks just the lower bound: the poll must not give up before the whole wait is over.
  EXPECT_GE(clock_->TicksMs() - before, kOpenWaitMs);
  // Two messages are expected: first the file that could not be opened, with the error's text and
  // code, then the general disk error. The halt after them carries the exit level kExitNoRun.
  ASSERT_EQ(o.messages.size(), 2u);
  EXPECT_EQ(o.messages[0].text, "Невозможно открыть файл " + DataFile("ws.tps") + ". Ошибка - [" +
                                    files::TextOfError(2) + " (2)].");
  EXPECT_EQ(o.messages[0].caption, "Ошибка доступа к файлу");
  EXPECT_EQ(o.messages[0].icon, runtime::icon::Exclamation);
  EXPECT_EQ(o.messages[1].text, "Ошибка диска");
  ASSERT_EQ(o.halts.size(), 1u);
  EXPECT_EQ(o.halts[0].level, kExitNoRun);
  // Waiting for a file must not create it. An empty one left behind would hide from the next run
  // that the file is missing.
  EXPECT_FALSE(fs::exists(dir_ / "data" / "ws.tps"));
}

TEST_F(CollectorRun, ForeignFileStopsWithMessageOne) {
  UseDataDir();
  // Makes a valid SQLite database that holds none of the expected tables, so the refusal comes
  // from its structure and not from damage.
  sqlite3* db = nullptr;
  const std::string path = DataFile("ws.tps");
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE other(x)", nullptr, nullptr, nullptr);
  // Closed before the poll starts, so the test's own connection cannot get in the way of the
  // opening.
  sqlite3_close(db);
  settings::MemoryStoreSource empty;
  StoreRegistry reg(empty);
  Outcome o = RunHeadless([&] { SoftwarePoll(reg, 1); });
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].text, "Файл " + path +
                                    " не соответствует описанию. Нажмите OK для завершения программы.");
  EXPECT_EQ(o.messages[0].caption, "Недопустимая структура файла");
  ASSERT_EQ(o.halts.size(), 1u);
}

// Damages a file's keys behind the driver's back: one index goes missing.
// Records the wait window of the key rebuild.
struct WaitWindowSpy : runtime::WindowObserver {
  // Hold what was last seen of the wait window. Closing it does not clear them, so a test can read
  // them after the run. If no such window appeared they stay empty and the width stays 0.
  std::string title, name;
  long width = 0;
  void windowOpened(runtime::Window& w) override { Look(w); }
  void windowChanged(runtime::Window& w, int, runtime::Prop) override { Look(w); }
  void windowClosed(runtime::Window&) override {}
  // Runs on opening and again on every change, because the title or the message may be set after
  // the window is open. The later call overwrites the earlier.
  void Look(runtime::Window& w) {
    // The observer hears of every window, so the others are dropped by label; otherwise their
    // titles would overwrite the one wanted.
    if (w.desc().label != "P6$WAITWINDOW") return;
    title = w.title();
    width = w.position().w;
    // Looks the control up by name and takes its value, or its fixed text when the value is empty.
    // If there is no such control, `name` keeps what it had.
    const int c = w.Control("?LOC:WAITMESSAGE");
    if (const runtime::ControlState* s = w.control(c)) name = s->value.empty() ? s->text : s->value;
  }
};

TEST_F(CollectorRun, DamagedKeysAreRebuiltUnderTheWaitWindow) {
  UseDataDir();
  RememberNames();
  files::Create(WS);
  ASSERT_EQ(files::ErrorCode(), 0);
  ASSERT_TRUE(DropOneIndex((dir_ / "data" / "ws.tps").string()));

  WaitWindowSpy spy;
  // The observer is registered by address, so it has to be removed before the spy goes out of
  // scope.
  runtime::AddObserver(&spy);
  settings::MemoryStoreSource store;
  testing::BuildAlpha(store);
  StoreRegistry reg(store);
  bool ok = false;
  Outcome o = RunHeadless([&] { ok = SoftwarePoll(reg, 3); });
  runtime::RemoveObserver(&spy);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_TRUE(ok);
  EXPECT_EQ(spy.title, "Ждите...");
  EXPECT_NE(spy.name.find("ws.tps"), std::string::npos);
  EXPECT_GT(spy.width, 0);
  // The rebuilt file must also be usable: the poll for run 3 has stored its four programs in it.
  EXPECT_EQ(ReadContents().software.at(3), 4);
}

// Damaged keys found when the run opens its files are rebuilt there, under
// the same wait window, and the run goes on; so are later runs.
TEST_F(CollectorRun, DamagedKeysAtTheStartOfARunAreRebuiltAndTheRunFinishes) {
  UseDataDir();
  RememberNames();
  // An undamaged first run creates the files, so the loop has existing keys to damage. It is also
  // the first of the three runs counted at the end.
  Collect(testing::BuildAlpha, "alpha");
  ASSERT_TRUE(ThisRun.finished);
  for (const char* damaged : {"w.tps", "wh.tps"}) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(DropOneIndex((dir_ / "data" / damaged).string()));
    // A new spy for each file, so a title left from the first rebuild cannot pass for the second.
    WaitWindowSpy spy;
    runtime::AddObserver(&spy);
    Outcome o = Collect(testing::BuildBeta, "beta");
    runtime::RemoveObserver(&spy);
    EXPECT_TRUE(o.messages.empty());
    EXPECT_TRUE(ThisRun.finished);
    EXPECT_EQ(spy.title, "Ждите...");
    EXPECT_NE(spy.name.find(damaged), std::string::npos) << spy.name;
  }
  const Contents c = ReadContents();
  // One undamaged run and one for each of the two damaged files. None may be lost in a rebuild,
  // and each must have ended with code 0.
  ASSERT_EQ(c.runs.size(), 3u);
  for (const RunRecord& r : c.runs) EXPECT_EQ(r.returncode, 0);
}

// Keys can be rebuilt only with the file to oneself: while another station
// has it open the rebuild fails, message 3 follows and the program stops.
TEST_F(CollectorRun, RebuildWhileAnotherStationHasTheFileStops) {
  UseDataDir();
  RememberNames();
  files::Create(WS);
  ASSERT_EQ(files::ErrorCode(), 0);
  const std::string path = DataFile("ws.tps");
  ASSERT_TRUE(DropOneIndex(path));

  files::Open(WS, files::kShared);  // the other station
  // The open already reports the damaged keys, yet the file counts as held by this station until
  // Close below, and that is what makes the rebuild fail.
  ASSERT_EQ(files::ErrorCode(), files::kRebuildKeys);
  settings::MemoryStoreSource empty;
  StoreRegistry reg(empty);
  bool returned = false;
  Outcome o = RunHeadless([&] {
    SoftwarePoll(reg, 1);
    returned = true;
  });
  files::Close(WS);
  EXPECT_FALSE(returned);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].caption, "Ошибка при переиндексации ключа");
  // Only the beginning and the end of the text are compared; the error between the brackets is
  // left open.
  EXPECT_TRUE(o.messages[0].text.starts_with("Ошибка - ["));
  EXPECT_TRUE(o.messages[0].text.ends_with("] при переиндексации ключа " + path +
                                            ". Нажмите OK для завершения программы."));
  ASSERT_EQ(o.halts.size(), 1u);
  EXPECT_EQ(o.halts[0].level, kExitNoRun);
}

TEST_F(CollectorRun, OpenDataFileCreatesMissingDirectoriesAndFile) {
  const fs::path data = dir_ / "data";
  struct Case {
    std::string name;
    fs::path file;      // the database that must exist afterwards
    fs::path not_dir;   // must not have become a directory
  };
  // The name may carry a part inside the file, written `\!MAIN` or `!MAIN`. It is not part of the
  // path: both forms must create h.tps and the directories above it. `not_dir` repeats the file's
  // path, to catch a last component made into a directory.
  const Case cases[] = {
      {(data / "a" / "b" / "w.tps").string(), data / "a" / "b" / "w.tps", data / "a" / "b" / "w.tps"},
      {(data / "c" / "h.tps").string() + "\\!MAIN", data / "c" / "h.tps", data / "c" / "h.tps"},
      {(data / "d" / "h.tps").string() + "!MAIN", data / "d" / "h.tps", data / "d" / "h.tps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataFileName_W = c.name;
    int status = 0;
    Outcome o = RunHeadless([&] {
      // The status is read between opening and closing, while the file is still open, and kept in
      // a variable for the check after the run.
      OpenDataFile(W, true, false, 0, true);
      status = files::FileStatus(W);
      files::Close(W);
    });
    EXPECT_TRUE(o.messages.empty());
    EXPECT_EQ(status, files::kShared);
    EXPECT_TRUE(fs::is_regular_file(c.file));
    EXPECT_FALSE(fs::is_directory(c.not_dir));
  }
}

TEST_F(CollectorRun, OpenDataFileWithoutCreateOrWaitStopsWithMessage22) {
  DataFileName_W = (dir_ / "data" / "none.tps").string();
  bool returned = false;
  Outcome o = RunHeadless([&] {
    // Differs from the calls above in the second argument alone: with false a missing file is not
    // created, and the program stops with the message instead.
    OpenDataFile(W, false, false, 0, true);
    returned = true;
  });
  EXPECT_FALSE(returned);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].text, "Файл " + DataFileName_W +
                                    " не найден. В описании структуры файла отсутсвует атрибут "
                                    "CREATE. Нажмите OK для завершения программы.");
  ASSERT_EQ(o.halts.size(), 1u);
}

TEST_F(CollectorRun, AnOverlongDirectoryNameIsRefusedNotCut) {
  // A single component of 300 characters, more than the 255 bytes that common Linux file systems
  // allow for a name.
  const std::string path = (dir_ / "data" / std::string(300, 'd') / "w.tps").string();
  Outcome o = RunHeadless([&] { MakeDirectories(path); });
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].caption, "Ошибка создания директории");
  // Shows that no directory with a shortened name was made; data written there would end up in
  // another place than the one configured.
  EXPECT_TRUE(DataEntries().empty());
}

TEST(WaitWindow, AllowanceForLongNames) {
  // Short names get a floor of 100, even for length 0. From 25 characters the values come to 5 for
  // each: 25 gives 125 and 30 gives 150. The step lies between 24 and 25, since 24 still gives 100
  // and not 120.
  EXPECT_EQ(WaitWindowAllowance(30), 150);
  EXPECT_EQ(WaitWindowAllowance(24), 100);
  EXPECT_EQ(WaitWindowAllowance(25), 125);
  EXPECT_EQ(WaitWindowAllowance(0), 100);
}

}  // namespace
}  // namespace kest::collector

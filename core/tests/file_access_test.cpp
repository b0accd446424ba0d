/*
 * Exercises opening, closing, creating and re-indexing data files on real files in the fixture's
 * folder. Code that may show a box or end the program runs on a thread of a headless driver, with
 * the answer queued beforehand; the test then reads the boxes and halts it left. A body whose
 * program was ended never reaches the line that sets its "returned" flag, which is how a fatal
 * outcome is told from a warning. The final tests need a second process to hold the file, and the
 * two keep in step through marker files beside it.
 */
#include "core/file_access.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <semaphore>
#include <thread>

#include "core/tests/access_fixture.h"
#include "core/tests/kill_sweep.h"
#include "platform/files/faults.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/window.h"

namespace kest::core {
namespace {

namespace fs = std::filesystem;
using runtime::button::Ok;

// Counts the opens of one physical file (each open takes its open-mode lock).
class OpenCounter : public files::Faults {
 public:
  explicit OpenCounter(std::string name) : name_(std::move(name)) {}
  // Returning 0 lets the operation go on, so this hook only watches. The name is looked for
  // anywhere in the path, which means "hard.tps" also matches a longer name that contains it.
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (op == files::FaultOp::ShareLock && path.find(name_) != std::string_view::npos) ++opens;
    return 0;
  }
  // Atomic, so opens made on several threads are all counted.
  std::atomic<int> opens{0};

 private:
  std::string name_;
};

class FileAccessTest : public testing::AccessTest {
 protected:
  void TearDown() override {
    // The hooks can refer to objects local to a test body that has already ended, such as an
    // OpenCounter. They are taken off before the base class cleans up, since any file operation
    // there would otherwise call into a destroyed object.
    files::SetFaults(nullptr);
    SetRebuildObserver(nullptr);
    AccessTest::TearDown();
  }
  // Makes hard.tps with one record and leaves it closed.
  void MakeHard() {
    // Opening a missing file creates it, so no separate create is needed. A failed assertion
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(FileOpen_HRD(), 0);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 1);
    files::SetString(HRD, HRD_ID, "0001");
    files::SetString(HRD, HRD_NAME, "Системный блок");
    files::Add(HRD);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    ASSERT_EQ(FileClose_HRD(), 0);
  }
  // Drops one index of hard.tps behind the driver's back: its keys must
  // then be rebuilt (46).
  void DamageKeys() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DataFileName_HARD.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // SQLite's automatic indexes, made for primary key and unique constraints, have no SQL text
    // and cannot be dropped. The condition on sql leaves them out, so the row found is an index
    // that DROP INDEX accepts.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT name FROM sqlite_master WHERE type='index' AND "
                                 "sql IS NOT NULL LIMIT 1",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Copied into a string because the column's text is gone once the statement is finalized. The
    // statement in turn must be finalized before the drop: SQLite refuses to drop an index while a
    // SELECT on the same connection is still active.
    const std::string index = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + index + "\"").c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
};

// ---------------------------------------------------------------- refusals no wait mends

// A data file that is a link out of its folder, or one whose lock file
// cannot be used (left on a share that is read-only now, or no file at
// all), is not held by anyone: the open says so at once, naming the file
// and why, and the program ends with that instead of "Ошибка диска" after
// ten seconds of waiting. Nothing of the file changes.
TEST_F(FileAccessTest, AFileNoWaitCanOpenIsToldAtOnceWithItsNameAndWhy) {
  namespace fs = std::filesystem;
  // The boxes are compared word for word below, so the language table is filled with the source
  // texts first.
  std::vector<testing::TextRow> texts = testing::SourceTexts(1, 491);
  for (const testing::TextRow& row : testing::SourceTexts(8916, 8916)) texts.push_back(row);
  UseLanguageTable(texts);
  MakeHard();
  const std::string hard = DataFileName_HARD;
  const std::string folder = hard.substr(0, hard.rfind('/'));
  // A sibling of the data folder, not a folder in it. Its name begins with the whole name of the
  // data folder, as "/t/x-elsewhere" does with "/t/x", so a bare comparison of beginnings would
  // take the link's target for a file inside.
  const std::string elsewhere = folder + "-elsewhere";
  const std::string bytes = testing::ReadAll(hard);
  // One way to make the file impossible to open. When make returns false, undo is not run, so make
  // must first clear away whatever it had already done.
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: cannot be made here
    std::function<void()> undo;
    std::string why;             // the reason the box and the stop give, after the name
  } cases[] = {
      {"a link out of the folder",
       [&] {
         // The real file is moved out and a link takes its old name, so the path that is opened
         // stays the same.
         fs::create_directories(elsewhere);
         fs::rename(hard, elsewhere + "/hard.tps");
         fs::create_symlink(elsewhere + "/hard.tps", hard);
         return true;
       },
       [&] {
         fs::remove(hard);
         fs::rename(elsewhere + "/hard.tps", hard);
       },
       ": ссылка ведёт за пределы папки, на " + fs::canonical(folder).string() + "-elsewhere/hard.tps"},
      {"a lock file left on a share read-only now",
       [&] {
         // a bind mount needs the right to mount: root, as in CI
         std::ofstream(hard + "-lock") << "";
         // The folder is mounted on itself and then remounted read-only, in two steps because a
         // first bind mount does not take the read-only flag. The lock file is made before this,
         // as nothing can be created there afterwards.
         const std::string mount = "mount --bind '" + folder + "' '" + folder + "' 2>/dev/null && mount -o remount,ro,bind '" +
                                   folder + "' '" + folder + "' 2>/dev/null";
         if (std::system(mount.c_str()) == 0) return true;
         // Reached when either step failed. If only the remount did, the first mount is still
         // there and has to go before the lock file is removed; if nothing was mounted, the
         // complaint is dropped.
         std::system(("umount '" + folder + "' 2>/dev/null").c_str());
         fs::remove(hard + "-lock");
         return false;
       },
       [&] {
         // Unmounting comes first, because the lock file cannot be removed while the folder is
         // read-only.
         EXPECT_EQ(std::system(("umount '" + folder + "'").c_str()), 0);
         fs::remove(hard + "-lock");
       },
       " (" + hard + "-lock: файл блокировки недоступен: " + std::strerror(EROFS) + ")"},
      {"a folder for a lock file",
       [&] { return fs::create_directory(hard + "-lock"); },
       [&] { fs::remove(hard + "-lock"); },
       " (" + hard + "-lock: файл блокировки недоступен: " + std::strerror(EISDIR) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.make()) {
      std::printf("not checked here (needs the right to mount): %s\n", c.what);
      continue;
    }
    {
      // Runs undo even when an assertion leaves the test early, so no link or mount is left for
      // the clean-up of the folder. It is declared before the driver and so acts after the driver
      // is gone. The enclosing block ends before the bytes are compared, when the file is back in
      // its place.
      struct Undo {
        const std::function<void()>& undo;
        ~Undo() { undo(); }
      } undo{c.undo};
      runtime::HeadlessDriver driver;
      driver.QueueMessageAnswer(Ok);
      bool returned = false;
      driver.Start([&] {
        FileOpen_HRD();
        returned = true;
      });
      // no clock moves: nothing is waited for
      ASSERT_TRUE(driver.WaitAllEnded());
      EXPECT_FALSE(returned);
      ASSERT_EQ(driver.messages().size(), 1u);
      EXPECT_EQ(driver.messages()[0].text, "Невозможно открыть файл " + hard + c.why + ". Ошибка - [" +
                                               files::TextOfError(5) + " (5)].");
      ASSERT_EQ(driver.halts().size(), 1u);
      EXPECT_EQ(driver.halts()[0].message, "Файл данных нельзя открыть для записи: " + hard + c.why);
      EXPECT_NE(driver.halts()[0].level, 0);
    }
    EXPECT_EQ(testing::ReadAll(hard), bytes) << "nothing of the file changed";
  }
  fs::remove_all(elsewhere);
}

// ---------------------------------------------------------------- use counts

TEST_F(FileAccessTest, ABrowseAndItsFormOnOneThreadOpenTheFileOnce) {
  MakeHard();
  OpenCounter counter("hard.tps");
  // Installed after MakeHard, so the open that made the file is not in the count.
  files::SetFaults(&counter);
  ASSERT_EQ(FileOpen_HRD(), 0);  // the browse
  ASSERT_EQ(FileOpen_HRD(), 0);  // the form it calls
  // The second call only raised the use count, from 1 to 2, without touching the physical file.
  // The first close lowers it to 1, and the second, reaching 0, really closes.
  EXPECT_EQ(counter.opens, 1);
  EXPECT_EQ(UseCount(HRD), 2);
  ASSERT_EQ(FileClose_HRD(), 0);  // the form leaves
  EXPECT_EQ(files::FileStatus(HRD), files::kShared) << "still open under the browse";
  ASSERT_EQ(FileClose_HRD(), 0);  // the browse leaves
  EXPECT_EQ(files::FileStatus(HRD), 0);
  EXPECT_EQ(UseCount(HRD), 0);
}

TEST_F(FileAccessTest, ACountNeverGoesBelowZero) {
  // A close with nothing open answers kNotOpen and leaves the count at 0. Were it to go to -1, the
  // next open would bring it to 0 and not to 1.
  EXPECT_EQ(FileClose_HRD(), files::kNotOpen);
  EXPECT_EQ(UseCount(HRD), 0);
  ASSERT_EQ(FileOpen_HRD(), 0);
  EXPECT_EQ(UseCount(HRD), 1);
  EXPECT_NE(files::FileStatus(HRD), 0);
  ASSERT_EQ(FileClose_HRD(), 0);
  EXPECT_EQ(FileClose_HRD(), files::kNotOpen);
  EXPECT_EQ(UseCount(HRD), 0);
}

TEST_F(FileAccessTest, ASecondDeclarationHasItsOwnCount) {
  ASSERT_EQ(FileOpen_HRD(), 0);
  // HRD and AHRD are declared over the same physical file, yet each has its own count and open
  // state. Closing one must not close the other.
  ASSERT_EQ(FileOpen_AHRD(), 0);
  EXPECT_EQ(UseCount(HRD), 1);
  EXPECT_EQ(UseCount(AHRD), 1);
  ASSERT_EQ(FileClose_AHRD(), 0);
  EXPECT_EQ(files::FileStatus(AHRD), 0);
  EXPECT_EQ(files::FileStatus(HRD), files::kShared);
  ASSERT_EQ(FileClose_HRD(), 0);
}

TEST_F(FileAccessTest, TwoThreadsOpenAndCloseIndependently) {
  MakeHard();
  // The semaphores fix the order: a opens, b opens and closes, and only then does a look at its
  // own state. With a count shared between threads, b would start at 1. The results start at -1,
  // which no check expects, so a step that was never reached shows up.
  std::binary_semaphore aOpened{0}, bDone{0};
  int aStatusAfter = -1, bStatusAfter = -1, aCount = -1;
  std::thread a([&] {
    FileOpen_HRD();
    aOpened.release();
    bDone.acquire();
    aStatusAfter = files::FileStatus(HRD);
    aCount = static_cast<int>(UseCount(HRD));
    FileClose_HRD();
  });
  std::thread b([&] {
    aOpened.acquire();
    EXPECT_EQ(UseCount(HRD), 0) << "a new thread starts with its own count";
    EXPECT_EQ(files::FileStatus(HRD), 0) << "and its own open state";
    FileOpen_HRD();
    FileClose_HRD();
    bStatusAfter = files::FileStatus(HRD);
    bDone.release();
  });
  a.join();
  b.join();
  EXPECT_EQ(aStatusAfter, files::kShared);
  EXPECT_EQ(aCount, 1);
  EXPECT_EQ(bStatusAfter, 0);
}

TEST_F(FileAccessTest, TheLanguageTableAndTheCounterFileKeepNoCount) {
  ASSERT_EQ(FileOpen_STR(), 0);
  ASSERT_EQ(FileOpen_STR(), 0);
  ASSERT_EQ(FileClose_STR(), 0);
  EXPECT_NE(files::FileStatus(STR), 0) << "stays open until the program ends";
  ASSERT_EQ(FileOpen_ID(), 0);
  // For a counted file, one open and one close would leave it closed. This one stays open, as does
  // the language table after its close.
  ASSERT_EQ(FileClose_ID(), 0);
  EXPECT_NE(files::FileStatus(ID), 0);
  EXPECT_TRUE(fs::exists(DataFileName_ID)) << "a missing counter file is created";
}

TEST_F(FileAccessTest, TheRoutinesAreRegisteredByName) {
  RegisterFileRoutines();
  // The names are a routine's prefix and a file label joined by a colon, and case and underscores
  // are part of the label, as in "USR_".
  for (const char* name : {"FileOpen:HRD", "FileClose:HRD", "FileOpen:USR_", "FileOpen:AHRD",
                           "FileOpen:STR", "FileClose:ID"}) {
    EXPECT_NE(runtime::FindProcedure(name), nullptr) << name;
  }
}

// ---------------------------------------------------------------- creation

TEST_F(FileAccessTest, AMissingFileIsCreatedEmptyWithItsDirectories) {
  DataFileName_HARD = dir_ / "a/b/c/hard.tps";
  ASSERT_EQ(FileOpen_HRD(), 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "a"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
  EXPECT_TRUE(fs::is_regular_file(DataFileName_HARD));
  EXPECT_EQ(files::Records(HRD), 0);
  EXPECT_EQ(files::FileStatus(HRD), files::kShared);
  FileClose_HRD();
}

TEST_F(FileAccessTest, ATableInsideAFileIsCreatedInThatFile) {
  // What follows the exclamation mark names a table inside the file. Both paths lead to one
  // data.tps, so the second open must add its table to the file the first has just made.
  DataFileName_HARD = dir_ / "m/n/data.tps!HARD";
  DataFileName_VEND = dir_ / "m/n/data.tps!VEND";
  ASSERT_EQ(FileOpen_HRD(), 0);
  ASSERT_EQ(FileOpen_VND(), 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "m/n/data.tps")) << "the file is no directory";
  EXPECT_EQ(files::Records(HRD), 0);
  EXPECT_EQ(files::Records(VND), 0);
  FileClose_HRD();
  FileClose_VND();
}

TEST_F(FileAccessTest, MakeDirectoriesCreatesEveryLevelButTheLast) {
  struct Case {
    std::string path;
    std::vector<std::string> made;
    std::vector<std::string> notMade;
  };
  // The last part of a path is taken for a file and not made, while a path that ends in a
  // separator has all its levels made. In "x3/f.tps/!HARD" the part before the table is still the
  // file, so f.tps must not become a directory. Backslashes divide levels as slashes do. The order
  // of the cases matters: the last one needs the x1/y1 made by the first.
  const Case cases[] = {
      {dir_ / "x1/y1/f.tps", {"x1", "x1/y1"}, {"x1/y1/f.tps"}},
      {dir_ / "x2/y2/f.tps!HARD", {"x2", "x2/y2"}, {"x2/y2/f.tps!HARD", "x2/y2/f.tps"}},
      {dir_ / "x3/f.tps/!HARD", {"x3"}, {"x3/f.tps"}},
      {dir_.path() + "\\x4\\y4\\f.tps", {"x4", "x4/y4"}, {"x4/y4/f.tps"}},
      {dir_ / "x5/y5/", {"x5", "x5/y5"}, {}},
      {dir_ / "x1/y1/z1/f.tps", {"x1/y1/z1"}, {}},  // existing levels are passed
  };
  for (const Case& c : cases) {
    MakeDirectories(c.path);
    for (const std::string& d : c.made) EXPECT_TRUE(fs::is_directory(dir_ / d)) << c.path << ": " << d;
    for (const std::string& d : c.notMade) EXPECT_FALSE(fs::exists(dir_ / d)) << c.path << ": " << d;
  }
}

TEST_F(FileAccessTest, ADirectoryThatCannotBeMadeGivesWarning101AndGoesOn) {
  // A plain file stands where a directory is needed. That fails for root as well, whom missing
  // permissions would not stop.
  testing::Touch(dir_ / "blocker");
  runtime::HeadlessDriver driver;
  driver.QueueMessageAnswer(Ok);
  bool returned = false;
  driver.Start([&] {
    MakeDirectories(dir_ / "blocker/sub/f.tps");
    returned = true;
  });
  ASSERT_TRUE(driver.WaitAllEnded());
  EXPECT_TRUE(returned);
  EXPECT_TRUE(driver.halts().empty());
  ASSERT_EQ(driver.messages().size(), 1u);
  EXPECT_EQ(driver.messages()[0].caption, "Ошибка создания директории");
  const std::string text = driver.messages()[0].text;
  EXPECT_EQ(text.rfind("Ошибка - [", 0), 0u) << text;
  // The box names the whole path that was passed in, not the level at which creation failed.
  EXPECT_NE(text.find("] при создании директории[" + (dir_ / "blocker/sub/f.tps") + "]."),
            std::string::npos)
      << text;
}

// A directory name longer than a file system allows is refused whole, not
// cut to another name.
TEST_F(FileAccessTest, AnOverlongDirectoryNameIsRefusedNotCut) {
  // Common file systems allow 255 bytes in one name, so 300 is over the limit.
  const std::string name(300, 'd');
  const std::string path = dir_ / (name + "/f.tps");
  runtime::HeadlessDriver driver;
  driver.QueueMessageAnswer(Ok);
  driver.Start([&] { MakeDirectories(path); });
  ASSERT_TRUE(driver.WaitAllEnded());
  ASSERT_EQ(driver.messages().size(), 1u);
  EXPECT_EQ(driver.messages()[0].caption, "Ошибка создания директории");
  std::vector<std::string> made;
  // Everything now in the folder is listed, because a shortened name would be a directory the test
  // could not look up by the name it asked for.
  for (const auto& e : fs::directory_iterator(dir_.path())) made.push_back(e.path().filename());
  for (const std::string& m : made) EXPECT_EQ(m.find("ddd"), std::string::npos) << m;
}

// Fatal outcomes of an open, each on a thread of its own.
struct Fatal {
  std::vector<runtime::MessageArgs> boxes;
  std::vector<runtime::HaltRecord> halts;
  bool returned = false;
};
// Runs body on a driver thread with a single Ok queued and collects what it left behind. The
// thread writes to out by reference, so its end is awaited before anything is read. The clock
// moves only when advanceMs is above 0; with 0, a body that waited on the clock could not finish,
// so such a test also shows that there was no wait.
Fatal RunToEnd(std::function<void()> body, std::int64_t advanceMs = 0) {
  runtime::HeadlessDriver driver;
  driver.QueueMessageAnswer(Ok);
  Fatal out;
  driver.Start([&] {
    body();
    out.returned = true;
  });
  EXPECT_TRUE(driver.Settle());
  if (advanceMs > 0) driver.Advance(advanceMs);
  EXPECT_TRUE(driver.WaitAllEnded());
  out.boxes = driver.messages();
  out.halts = driver.halts();
  return out;
}

TEST_F(FileAccessTest, AFileThatMayNotBeCreatedGivesWarning22) {
  struct Case {
    int waitIfMissing;
    std::int64_t advance;
  };
  // The first case must end at once. The second waits for the file to appear, and 10100 ms of
  // driver time let that wait run out; both end with the same box and no file made.
  for (const Case c : {Case{0, 0}, Case{1, 10100}}) {
    const Fatal out = RunToEnd([&] { OpenDataFile(HRD, 0, c.waitIfMissing, 0, 1, 0, 1); }, c.advance);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].text,
              "Файл " + DataFileName_HARD +
                  " не найден. В описании структуры файла отсутсвует атрибут CREATE. Нажмите OK "
                  "для завершения программы.");
    EXPECT_EQ(out.boxes[0].caption, "Ошибка создания файла");
    ASSERT_EQ(out.halts.size(), 1u);
    EXPECT_NE(out.halts[0].level, 0);
    EXPECT_FALSE(out.returned);
    EXPECT_FALSE(fs::exists(DataFileName_HARD));
  }
}

TEST_F(FileAccessTest, AFileThatCannotBeCreatedGivesWarning4) {
  testing::Touch(dir_ / "blocker");
  // The parent of the new file is itself a plain file, so the creation fails whatever the rights.
  DataFileName_HARD = dir_ / "blocker/hard.tps";
  const Fatal out = RunToEnd([] { FileOpen_HRD(); });
  ASSERT_FALSE(out.boxes.empty());
  // The last box is the one checked, which leaves room for another warning before it.
  EXPECT_EQ(out.boxes.back().caption, "Ошибка создания файла");
  EXPECT_NE(out.boxes.back().text.find("] при создании " + DataFileName_HARD + "Нажмите OK"),
            std::string::npos)
      << out.boxes.back().text;
  ASSERT_EQ(out.halts.size(), 1u);
  EXPECT_NE(out.halts[0].level, 0);
}

// ---------------------------------------------------------------- damaged files

// Waiting does not cure a wrong owner password: warning 30 at once.
TEST_F(FileAccessTest, AWrongOwnerPasswordIsToldWithoutTheWait) {
  MakeHard();
  const std::string kept = DataOwner;
  DataOwner = "another";
  const Fatal out = RunToEnd([] { FileOpen_HRD(); });
  // Put back before the assertions, so that a failing one cannot leave the changed password to the
  // tests that follow.
  DataOwner = kept;
  ASSERT_FALSE(out.boxes.empty());
  EXPECT_EQ(out.boxes[0].caption, "Ошибка доступа к файлу");
  EXPECT_EQ(out.halts.size(), 1u) << "OK ends the program, no ten seconds of retries before";
}

TEST_F(FileAccessTest, AFileOfAnotherLayoutGivesWarning1) {
  // Both names now lead to one path, and the file is created with the layout of VND. Opening it as
  // HRD then finds a file that exists but does not fit.
  DataFileName_VEND = DataFileName_HARD;
  files::Create(VND);
  ASSERT_EQ(files::ErrorCode(), 0);
  const Fatal out = RunToEnd([] { FileOpen_HRD(); });
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0].text, "Файл " + DataFileName_HARD +
                                   " не соответствует описанию. Нажмите OK для завершения программы.");
  EXPECT_EQ(out.boxes[0].caption, "Недопустимая структура файла");
  ASSERT_EQ(out.halts.size(), 1u);
  EXPECT_NE(out.halts[0].level, 0);
}

TEST_F(FileAccessTest, DamagedKeysAreRebuiltBehindAWaitWindow) {
  MakeHard();
  DamageKeys();
  struct Seen {
    std::string title, caption, name;
    long width = 0, messageX = 0, imageX = 0, imageW = 0;
    bool cursor = false;
    int mode = 0;
  };
  std::vector<Seen> seen;
  // Called while the wait window is up, the only time its texts and positions can be read, so
  // everything is copied out. It runs on the thread doing the rebuild, which is why FileStatus
  // shows that thread's exclusive mode.
  SetRebuildObserver([&](const runtime::Window& w) {
    Seen s;
    s.title = w.title();
    s.caption = w.Get(w.Control("?STRING1"), runtime::Prop::Text);
    s.name = w.Get(w.Control("?LOC:WAITMESSAGE"), runtime::Prop::ScreenText);
    s.width = w.GetPosition(0).w;
    s.messageX = w.GetPosition(w.Control("?LOC:WAITMESSAGE")).x;
    s.imageX = w.GetPosition(w.Control("?IMAGE1")).x;
    s.imageW = w.GetPosition(w.Control("?IMAGE1")).w;
    s.cursor = runtime::WaitCursorShown();
    s.mode = files::FileStatus(HRD);
    seen.push_back(s);
  });
  runtime::HeadlessDriver driver;
  int result = -1, mode = 0;
  std::int64_t records = -1;
  driver.Start([&] {
    result = FileOpen_HRD();
    // Read on this thread and kept, because the open state belongs to the thread that opened the
    // file; the test's own thread would see it as closed.
    mode = files::FileStatus(HRD);
    records = files::Records(HRD);
    FileClose_HRD();
    FileOpen_HRD();  // the keys are whole again: no second rebuild
    FileClose_HRD();
  });
  ASSERT_TRUE(driver.WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(mode, files::kShared);
  EXPECT_EQ(records, 1);
  EXPECT_TRUE(driver.messages().empty());
  EXPECT_TRUE(driver.halts().empty());
  EXPECT_FALSE(driver.waitCursor());
  // One window for two opens: the first rebuild mended the keys for good.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "Ждите...");
  EXPECT_EQ(seen[0].caption, "Идет переиндексация файла");
  EXPECT_EQ(seen[0].name, DataFileName_HARD);
  const long length = static_cast<long>(DataFileName_HARD.size());
  // The width rule is checked only for paths of more than 24 bytes. Each byte adds 5 units, so a
  // path of 40 widens the window by 200 beyond the margins and the picture.
  ASSERT_GT(length, 24);
  EXPECT_EQ(seen[0].width, seen[0].messageX + seen[0].imageX + seen[0].imageW + 5 * length);
  EXPECT_TRUE(seen[0].cursor);
  EXPECT_EQ(seen[0].mode, files::kExclusive);
}

TEST_F(FileAccessTest, ARebuildThatCannotHaveTheFileToItselfGivesWarning3) {
  MakeHard();
  DamageKeys();
  // This open reports that the keys need rebuilding but still holds the file, so the rebuild
  // cannot get the exclusive mode it works in.
  files::Open(AHRD, files::kShared);  // another open of the file holds it
  ASSERT_EQ(files::ErrorCode(), files::kRebuildKeys);
  const Fatal out = RunToEnd([] { FileOpen_HRD(); });
  files::Close(AHRD);
  ASSERT_EQ(out.boxes.size(), 1u);
  EXPECT_EQ(out.boxes[0].caption, "Ошибка при переиндексации ключа") << out.boxes[0].text;
  const std::string& text = out.boxes[0].text;
  EXPECT_EQ(text.rfind("Ошибка - [", 0), 0u) << text;
  EXPECT_NE(text.find("] при переиндексации ключа " + DataFileName_HARD +
                      "Нажмите OK для завершения программы."),
            std::string::npos)
      << text;
  ASSERT_EQ(out.halts.size(), 1u);
  EXPECT_NE(out.halts[0].level, 0);
}

TEST_F(FileAccessTest, RebuildKeysRefusesConflictingArguments) {
  struct Case {
    RebuildRequest request;
    std::string text;
  };
  // A key may not be combined with an index, a component string or a filter, and an index with a
  // filter needs components too. Each combination is refused with its own text before any rebuild
  // starts.
  const Case cases[] = {
      {{.key = "HRD:BY_ID", .index = "HRD:BY_RUN"},
       "Нельзя передавать одновременно метки ключей и индексов при вызове процедуры перестройки "
       "ключей"},
      {{.key = "HRD:BY_ID", .components = "HRD:NAME"},
       "Нельзя передавать метку ключа и строку компонентов или фильтр при вызове процедуры "
       "перестройки ключей"},
      {{.key = "HRD:BY_ID", .filter = "HRD:HID > 0"},
       "Нельзя передавать метку ключа и строку компонентов или фильтр при вызове процедуры "
       "перестройки ключей"},
      {{.index = "HRD:BY_RUN", .filter = "HRD:HID > 0"},
       "При передаче фильтра необходимо передавать строку компонентов при вызове процедуры "
       "перестройки ключей"},
  };
  MakeHard();
  int rebuilds = 0;
  SetRebuildObserver([&](const runtime::Window&) { ++rebuilds; });
  for (const Case& c : cases) {
    runtime::HeadlessDriver driver;
    driver.QueueMessageAnswer(Ok);
    // Starts at 0, the value for success, so the -1 expected below can only come from the call.
    int result = 0;
    driver.Start([&] { result = RebuildKeys(HRD, c.request); });
    ASSERT_TRUE(driver.WaitAllEnded());
    EXPECT_EQ(result, -1);
    ASSERT_EQ(driver.messages().size(), 1u) << c.text;
    EXPECT_EQ(driver.messages()[0].text, c.text);
    EXPECT_EQ(driver.messages()[0].caption, "Ошибка в передаче параметров");
    EXPECT_EQ(driver.messages()[0].icon, runtime::icon::Hand);
  }
  EXPECT_EQ(rebuilds, 0);
}

TEST_F(FileAccessTest, RebuildKeysOfOneKeyReopensAsBeforeAndBeeps) {
  MakeHard();
  int settingDuring = -1;
  // The option is in force only during the rebuild, so it must be caught here: 3 while the window
  // is up, 0 once the call is over.
  SetRebuildObserver([&](const runtime::Window&) { settingDuring = FullRebuildSetting(HRD); });
  runtime::HeadlessDriver driver;
  int result = -1, modeAfter = 0;
  // The starting count is kept and the difference checked, as earlier tests may have beeped
  // already.
  const long beeps = runtime::BeepCount();
  driver.Start([&] {
    FileOpen_HRD();
    result = RebuildKeys(HRD, {.key = "HRD:BY_NAME", .buildOption = 3, .beep = 1});
    modeAfter = files::FileStatus(HRD);
    FileClose_HRD();
  });
  ASSERT_TRUE(driver.WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(modeAfter, files::kShared);
  EXPECT_EQ(settingDuring, 3);
  EXPECT_EQ(FullRebuildSetting(HRD), 0) << "restored afterwards";
  EXPECT_EQ(runtime::BeepCount(), beeps + 1);
}

// ---------------------------------------------------------------- a locked file

// The second station: holds hard.tps for itself until told to let go
// (skipped when run on its own).
TEST(HoldingStation, HoldsHardExclusively) {
  // The path comes through the environment from the process that starts this one. Without it the
  // test skips itself, so an ordinary run of all the tests is not held up.
  const char* path = std::getenv("KEST_HOLD_HARD");
  if (path == nullptr) GTEST_SKIP() << "the second station of a two-process test";
  DataFileName_HARD = path;
  DataOwner = "";
  files::Open(HRD, files::kExclusive);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  // The marker is made only after the exclusive open has succeeded, so whoever waits for it knows
  // the file is held. The wait for release is limited to 60 seconds, which lets this process end
  // even if the other one dies.
  testing::Touch(std::string(path) + ".ready");
  ASSERT_TRUE(testing::WaitForFile(std::string(path) + ".release", std::chrono::seconds(60)));
  files::Close(HRD);
}

// Keeps hard.tps held by another process for the length of each test. The file is made and closed
// before that process starts, since an exclusive open would fail while it was still in use here.
class LockedFileTest : public FileAccessTest {
 protected:
  void SetUp() override {
    FileAccessTest::SetUp();
    MakeHard();
    station_ = std::make_unique<testing::ChildProcess>("HoldingStation.HoldsHardExclusively",
                                                        std::vector<std::string>{"KEST_HOLD_HARD=" + DataFileName_HARD});
    ASSERT_TRUE(station_->started());
    ASSERT_TRUE(testing::WaitForFile(DataFileName_HARD + ".ready"));
  }
  void TearDown() override {
    // The release must come before the wait, or Wait would last until the other process gave up.
    // Its exit code of 0 also confirms that its own assertions held. Only then is the folder
    // cleaned up.
    testing::Touch(DataFileName_HARD + ".release");
    if (station_) {
      EXPECT_EQ(station_->Wait(), 0);
    }
    FileAccessTest::TearDown();
  }
  // Opens HRD while the station holds it, answering warning 30 with answer.
  void OpenWhileHeld(long answer) {
    runtime::HeadlessDriver driver;
    // Ok presses the button; 0 stands for the box being closed without one.
    driver.QueueMessageAnswer(answer);
    driver.Start([&] {
      result_ = FileOpen_HRD();
      status_ = files::FileStatus(HRD);
      count_ = UseCount(HRD);
      // Tried after the open has come back, to see that using a file that is not open gives an
      // error code. If the box ended the program, this line is not reached and the members keep
      // their starting values.
      files::Get(HRD, HRD_BY_ID);
      readError_ = files::ErrorCode();
      returned_ = true;
    });
    // Lets the thread reach its wait before the clock is moved. The steps then add up to 5000 +
    // 4900 = 9900 ms, still waiting, and 200 more make 10100, past the limit of ten seconds.
    ASSERT_TRUE(driver.Settle());
    EXPECT_TRUE(driver.waitCursor()) << "the wait cursor shows while it waits";
    ASSERT_TRUE(driver.Advance(5000));
    ASSERT_TRUE(driver.Advance(4900));
    EXPECT_TRUE(driver.waitCursor());
    EXPECT_TRUE(driver.messages().empty()) << "still waiting at 9.9 seconds";
    ASSERT_TRUE(driver.Advance(200));
    ASSERT_TRUE(driver.WaitAllEnded());
    EXPECT_FALSE(driver.waitCursor());
    ASSERT_EQ(driver.messages().size(), 1u);
    const runtime::MessageArgs box = driver.messages()[0];
    EXPECT_EQ(box.text, "Невозможно открыть файл " + DataFileName_HARD + ". Ошибка - [" +
                            files::TextOfError(5) + " (5)].");
    EXPECT_EQ(box.caption, "Ошибка доступа к файлу");
    EXPECT_EQ(box.icon, runtime::icon::Exclamation);
    EXPECT_EQ(box.buttons, "1");
    // Copied out because the driver ends with this method.
    halts_ = driver.halts();
  }
  std::unique_ptr<testing::ChildProcess> station_;
  int result_ = -1, status_ = -1, readError_ = 0;
  long count_ = -1;
  bool returned_ = false;
  std::vector<runtime::HaltRecord> halts_;
};

TEST_F(LockedFileTest, OkOnWarning30EndsTheProgramWithDiskError) {
  OpenWhileHeld(Ok);
  // The open never came back to its caller, so the end of the program is the only result to check.
  EXPECT_FALSE(returned_);
  ASSERT_EQ(halts_.size(), 1u);
  EXPECT_EQ(halts_[0].message, "Ошибка диска");
  EXPECT_NE(halts_[0].level, 0);
}

TEST_F(LockedFileTest, TheCloseBoxReturnsWithTheFileClosed) {
  OpenWhileHeld(0);
  EXPECT_TRUE(returned_);
  EXPECT_TRUE(halts_.empty());
  // Here the caller gets the error and goes on, and must look at the result before using the file.
  EXPECT_EQ(result_, files::kAccessDenied);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(count_, 0) << "a failed open is not counted";
  EXPECT_NE(readError_, 0) << "an operation on the closed file reports an error";
}

}  // namespace
}  // namespace kest::core

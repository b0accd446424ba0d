/*
 * Tests the settings files by writing them through the profile calls, or by hand, and then
 * comparing both the values read back and the exact bytes on disk. The first fixture covers the
 * format: names, limits, numbers, comments, damaged content and file places. The second covers
 * what surrounds a rewrite: links, the lock beside the file and the modes of new files. Two tests
 * fork a child process, since the write lock has to hold between programs and not just inside one.
 */
#include "platform/settings/profile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/settings/file_io.h"
#include "platform/settings/tests/temp_dir.h"

namespace kest::settings {
namespace {

namespace fs = std::filesystem;

using test_files::ReadText;
using test_files::WriteText;

// Points the profile directory at a folder inside the temporary one, so names without a directory
// do not reach the real settings of whoever runs the tests. The folder profile is not made here.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-profile");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ + "/kest.INI";
    ::setenv(kProfileDirVariable, (dir_ + "/profile").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kProfileDirVariable);
    // Gives the owner's rights on the folder back first, since without them its entries could not
    // be removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string dir_;
  std::string file_;
};

// Values are taken literally: semicolons, quotes, equals signs and backslashes come back as
// written, and an empty value is a value, not a reason to give the default.
TEST_F(ProfileTest, ValuesAndKeysReadBackAsWritten) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Environment", "DataArchiv", "C:\\Data\\new\\archiv"},
      {"Environment", "Semi", "a;b"},
      {"Environment", "Quoted", "\"in quotes\""},
      {"Environment", "Equals", "a=b=c"},
      {"Environment", "Empty", ""},
      {"Browse:STP", "?Browse:1", "109L~Имя~L(2)@s30@"},
      {"Browse:STP", "?Browse:1:Original", "x;y\\z"},
      {"ZRMdefaults", "% Completed", "50"},
      {"ZRMdefaults", "as...", "Сохранить как"},
      {"Окна", "Ширина окна", "ёлка"},
  };
  // All rows are written before the first is read, so each write must also keep the keys before
  // it, among them ?Browse:1, whose name begins ?Browse:1:Original.
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteProfileString(c.section, c.key, c.value, file_)) << c.key;
  }
  for (const Case& c : cases) {
    EXPECT_EQ(GetProfileString(c.section, c.key, "default", file_), c.value) << c.key;
  }
  // The file holds the values as they stand, so a person reads them so too.
  std::string text = ReadText(file_);
  EXPECT_NE(text.find("DataArchiv=C:\\Data\\new\\archiv\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Semi=a;b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Окна]\nШирина окна=ёлка\n"), std::string::npos) << text;
}

// Names match whole, whatever their case and with spaces around them dropped; Languag is not taken
// for Language.
TEST_F(ProfileTest, LookupIgnoresCase) {
  WriteText(file_,
            "[Interface]\nLanguage=2\n[Окна]\nЁлка=1\n[Browse:STP]\n?Browse:1=fmt\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"interface", "LANGUAGE", "2"},   {"INTERFACE", "language", "2"},
      {"  Interface ", " Language", "2"}, {"ОКНА", "ёлка", "1"},
      {"окна", "ЁЛКА", "1"},            {"browse:stp", "?BROWSE:1", "fmt"},
      {"Interface", "Languag", "none"}, {"Interfac", "Language", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetProfileString(c.section, c.key, "none", file_), c.expected)
        << c.section << "/" << c.key;
  }
  // A write under other case changes the existing key, keeping its spelling.
  ASSERT_TRUE(WriteProfileString("INTERFACE", "language", "1", file_));
  EXPECT_EQ(ReadText(file_),
            "[Interface]\nLanguage=1\n[Окна]\nЁлка=1\n[Browse:STP]\n?Browse:1=fmt\n");
}

// A write touches only the line it concerns. Language = 1 keeps its spaces because it is not
// written, while the lines that are changed come out without any.
TEST_F(ProfileTest, CommentsAndOrderSurviveRewrite) {
  const std::string before =
      "; station settings\n"
      "[Interface]\n"
      "  ; language of the windows\n"
      "Language = 1\n"
      "Debug=0\n"
      "\n"
      "junk line without equals\n"
      "[Environment]\n"
      "DataArchiv=\n"
      "; trailing comment\n";
  WriteText(file_, before);
  ASSERT_TRUE(WriteProfileString("Interface", "Debug", "1", file_));
  // A new key goes after the last key of its section, here Debug, and so before the blank line and
  // the junk line rather than at the section's end.
  ASSERT_TRUE(WriteProfileString("Interface", "Extra", "x", file_));
  ASSERT_TRUE(WriteProfileString("Environment", "DataArchiv", "/srv/archiv", file_));
  // A section not found is added at the end of the file, after the trailing comment.
  ASSERT_TRUE(WriteProfileString("Main", "XPosit", "10", file_));
  EXPECT_EQ(ReadText(file_),
            "; station settings\n"
            "[Interface]\n"
            "  ; language of the windows\n"
            "Language = 1\n"
            "Debug=1\n"
            "Extra=x\n"
            "\n"
            "junk line without equals\n"
            "[Environment]\n"
            "DataArchiv=/srv/archiv\n"
            "; trailing comment\n"
            "[Main]\n"
            "XPosit=10\n");
  // A comment line is no key, and ';' later in a line is part of the value.
  EXPECT_EQ(GetProfileString("Interface", "; language of the windows", "none", file_), "none");
  // The line without an equals sign stays in the file but is not listed as a key.
  EXPECT_EQ(ProfileKeys("Interface", file_),
            (std::vector<std::string>{"Language", "Debug", "Extra"}));
  EXPECT_EQ(ProfileSections(file_),
            (std::vector<std::string>{"Interface", "Environment", "Main"}));
}

// Added lines take the line ends the file already has, for a new key and for a new section; a mix
// would show up in the exact comparison.
TEST_F(ProfileTest, WindowsLineEndsAreKept) {
  WriteText(file_, "[A]\r\nx=1\r\n");
  ASSERT_TRUE(WriteProfileString("A", "y", "2", file_));
  ASSERT_TRUE(WriteProfileString("B", "z", "3", file_));
  EXPECT_EQ(ReadText(file_), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  EXPECT_EQ(GetProfileString("A", "x", "", file_), "1");
}

// Deleting a key that is not there counts as success, since the result is what was asked for.
// Names ignore case here too, and a section goes with its keys.
TEST_F(ProfileTest, DeleteKeysAndSections) {
  WriteText(file_, "[A]\nx=1\ny=2\n[B]\nz=3\n");
  EXPECT_TRUE(DeleteProfileKey("a", "X", file_));
  EXPECT_TRUE(DeleteProfileKey("a", "missing", file_));
  EXPECT_TRUE(DeleteProfileSection("b", file_));
  EXPECT_EQ(ReadText(file_), "[A]\ny=2\n");
}

// Text is a number only if all of it is, apart from spaces around it: 1.9 is cut to 1, but 12abc
// gives 0 rather than 12. A number too large gives 0 as well, not the largest value.
TEST_F(ProfileTest, NumbersReadAsZeroUnlessNumeric) {
  struct Case {
    const char* text;
    long expected;
  } cases[] = {
      {"12", 12},      {" 7 ", 7},  {"-3", -3},   {"+4", 4},      {"1.9", 1},
      {"abc", 0},      {"12abc", 0}, {"", 0},     {"-", 0},       {".", 0},
      {"1 2", 0},      {"0x10", 0}, {"99999999999999999999", 0},  {"Yes", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileNumber(c.text), c.expected) << c.text;
  WriteText(file_, "[Interface]\nLanguage=two\nDebug=1\n");
  // The default is for a missing key only. Language is there but holds two, so the answer is 0 and
  // not the default 1.
  EXPECT_EQ(GetProfileNumber("Interface", "Language", 1, file_), 0);
  EXPECT_EQ(GetProfileNumber("Interface", "Debug", 0, file_), 1);
  EXPECT_EQ(GetProfileNumber("Interface", "Missing", 5, file_), 5);
  EXPECT_TRUE(WriteProfileNumber("Main", "Width", -120, file_));
  EXPECT_EQ(GetProfileNumber("Main", "Width", 0, file_), -120);
}

// Checks each limit on both sides: names of 63 characters pass and 64 fail, values of 1023 pass
// and 1024 fail. The name of 63 Cyrillic letters takes 126 bytes in UTF-8 and must still pass.
TEST_F(ProfileTest, Limits) {
  std::string name63(63, 'n'), name64(64, 'n');
  std::string cyr63;
  for (int i = 0; i < 63; ++i) cyr63 += "я";  // characters, not bytes, are counted
  std::string value1023(1023, 'v'), value1024(1024, 'v');
  // The last rows hold names the file format could not give back: an equals sign would end the key
  // early, a leading semicolon would make the line a comment, and a closing bracket would end the
  // section name.
  struct Case {
    std::string section, key, value;
    bool ok;
  } cases[] = {
      {name63, "k", "v", true},     {name64, "k", "v", false},
      {"s", name63, "v", true},     {"s", name64, "v", false},
      {"s", cyr63, "v", true},      {"s", "k1", value1023, true},
      {"s", "k2", value1024, false}, {"s", "k3", "two\nlines", false},
      {"", "k", "v", false},        {"s", "", "v", false},
      {"s", "a=b", "v", false},     {"s", ";k", "v", false},
      {"s]", "k", "v", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteProfileString(c.section, c.key, c.value, file_), c.ok)
        << c.section << "/" << c.key;
    if (c.ok) {
      EXPECT_EQ(GetProfileString(c.section, c.key, "", file_), c.value);
    }
  }
  // Reading with a name over the limit is no error; it gives the default, like a key that is
  // missing.
  EXPECT_EQ(GetProfileString(name64, "k", "default", file_), "default");
  // A longer value written by hand reads cut to the limit.
  WriteText(file_, "[s]\nlong=" + std::string(2000, 'x') + "\n");
  EXPECT_EQ(GetProfileString("s", "long", "", file_), std::string(1023, 'x'));
  // File names: 259 characters at most.
  std::string path259 = dir_ + "/" + std::string(259 - dir_.size() - 1, 'f');
  // The path before this one counts the slash in its length: with a folder of 20 characters, 238
  // letters are added, and 20 + 1 + 238 = 259. One more letter goes over.
  std::string path260 = path259 + "g";
  EXPECT_TRUE(WriteProfileString("s", "k", "v", path259));
  EXPECT_FALSE(WriteProfileString("s", "k", "v", path260));
  EXPECT_EQ(GetProfileString("s", "k", "d", path260), "d");
}

// A bare name goes to the profile directory, which the first write creates, and an empty name
// means win.ini there.
TEST_F(ProfileTest, NameWithoutDirectoryLivesInProfileDirectory) {
  ASSERT_TRUE(WriteProfileString("Vantrelle", "Scale", "2", "win.ini"));
  EXPECT_EQ(ReadText(dir_ + "/profile/win.ini"), "[Vantrelle]\nScale=2\n");
  EXPECT_EQ(GetProfileString("Vantrelle", "Scale", "", "win.ini"), "2");
  // an empty name is the system profile, the same file
  EXPECT_EQ(GetProfileString("Vantrelle", "Scale", "", ""), "2");
  ASSERT_TRUE(WriteProfileString("ZRMdefaults", "Width", "48", ""));
  EXPECT_EQ(ReadText(dir_ + "/profile/win.ini"), "[Vantrelle]\nScale=2\n[ZRMdefaults]\nWidth=48\n");
  EXPECT_EQ(ResolveProfilePath(""), dir_ + "/profile/win.ini");

  ::unsetenv(kProfileDirVariable);
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
  // With its own variable unset, the directory comes from XDG_CONFIG_HOME plus kest. The result
  // ends in a slash, so a file name can be put straight after it.
  EXPECT_EQ(ProfileDirectory(), dir_ + "/xdg/kest/");
  EXPECT_EQ(ResolveProfilePath("ZRM_NLS.ini"), dir_ + "/xdg/kest/ZRM_NLS.ini");
  // A name that has a directory is not moved to the profile directory; only its backslashes are
  // turned into slashes.
  EXPECT_EQ(ResolveProfilePath("sub\\x.ini"), "sub/x.ini");
  EXPECT_EQ(ResolveProfilePath("/etc/x.ini"), "/etc/x.ini");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ProfileTest, MissingOrUnreadableFileGivesDefaults) {
  EXPECT_EQ(GetProfileString("Interface", "Language", "1", dir_ + "/none.ini"), "1");
  EXPECT_EQ(GetProfileString("Interface", "Language", "1", dir_), "1");  // a directory
  // Missing folders of a path given in full are not made, unlike the profile directory, so the
  // write fails.
  EXPECT_FALSE(WriteProfileString("Interface", "Language", "1", dir_ + "/no/such/dir.ini"));
}

TEST_F(ProfileTest, ReadOnlyFileIsNotReplaced) {
  WriteText(file_, "[A]\nx=1\n");
  ::chmod(file_.c_str(), 0444);
  // The folder is still writable, and replacing a file by rename asks only for rights on the
  // folder. The refusal therefore has to come from looking at the file's own mode.
  EXPECT_FALSE(WriteProfileString("A", "x", "2", file_));
  EXPECT_EQ(ReadText(file_), "[A]\nx=1\n");
  EXPECT_EQ(GetProfileString("A", "x", "", file_), "1");
}

TEST_F(ProfileTest, GarbageFileIsReadAndNotDestroyed) {
  using namespace std::string_literals;
  // Holds a byte order mark, a section line without its bracket, raw bytes, a NUL, an empty
  // section name and a key without a name. The s at the end makes a string that knows its length;
  // a plain literal would be cut at the NUL.
  const std::string head =
      "\xEF\xBB\xBF[Interface\nLanguage=2\n\x01\x02\xFF\xFE=\nbin\0ary=1\n[]\n=no key\n"s;
  WriteText(file_, head + "[A]\nx=1\nno line end at all");
  EXPECT_EQ(GetProfileString("A", "x", "", file_), "1");
  // The bracket is not closed, so no section begins there and Language below it belongs to none.
  EXPECT_EQ(GetProfileString("Interface", "Language", "none", file_), "none");
  ASSERT_TRUE(WriteProfileString("A", "y", "2", file_));
  // Everything not understood is written back byte for byte. The new key follows x, and the last
  // line still has no line end.
  EXPECT_EQ(ReadText(file_), head + "[A]\nx=1\ny=2\nno line end at all");
  EXPECT_EQ(GetProfileString("A", "y", "", file_), "2");
}

// Two children each write 200 keys to one file. Each write reads, changes and replaces the whole
// file, so without a lock held over all three steps one child would undo the other's key.
TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNoKey) {
  constexpr int kKeys = 200;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    // The child leaves by _exit, so it does not run the rest of the test or the fixture's
    // clean-up, which would delete the folder under its sibling.
    if (children[p] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i) {
        std::string key = "P" + std::to_string(p) + "K" + std::to_string(i);
        // The write stands before the old result, so one failure is remembered without skipping
        // the writes after it.
        ok = WriteProfileString("Keys", key, std::to_string(i), file_) && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> keys = ProfileKeys("Keys", file_);
  // Both the list and the set made from it must have 400 names: the first shows that none is lost,
  // the second that none is there twice.
  EXPECT_EQ(keys.size(), 2u * kKeys);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 2u * kKeys);
  // Well formed: one section line, then nothing but key lines.
  std::istringstream in(ReadText(file_));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (lines++ == 0) {
      EXPECT_EQ(line, "[Keys]");
    } else {
      EXPECT_EQ(line.rfind('P', 0), 0u) << line;
      EXPECT_NE(line.find('='), std::string::npos) << line;
    }
  }
  // One section line and 400 key lines make 401, so a second section line or a blank one would
  // fail.
  EXPECT_EQ(lines, 2 * kKeys + 1);
  EXPECT_EQ(GetProfileString("keys", "p1k199", "", file_), "199");
}

}  // namespace
}  // namespace kest::settings

namespace kest::settings {
namespace {

// Works with full paths only and so sets no profile directory. The lock wait is put back to 5000
// ms after each test, because it is shared by the process and one test shortens it.
class ProfileSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-profile-safety");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ + "/kest.INI";
  }
  void TearDown() override {
    detail::SetLockWaitMs(5000);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string file_;
};

// The temporary of a rewrite is made by mkstemp: links planted under the
// names a writer could once be expected to use are never written through.
TEST_F(ProfileSafetyTest, PlantedLinksForTheTemporaryOrTheLockAreNotFollowed) {
  const std::string victim = dir_ + "/victim";
  test_files::WriteText(victim, "untouched");
  std::filesystem::create_symlink(victim, file_ + ".tmp." + std::to_string(::getpid()));
  ASSERT_TRUE(WriteProfileString("A", "k", "v", file_));
  EXPECT_EQ(GetProfileString("A", "k", "", file_), "v");
  EXPECT_EQ(test_files::ReadText(victim), "untouched");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename());
  // The planted link is still there and the only new names are the settings file and its lock, so
  // no temporary is left behind.
  EXPECT_EQ(names, (std::set<std::string>{"kest.INI", "kest.INI.lock", "kest.INI.tmp." + std::to_string(::getpid()),
                                          "victim"}));

  const std::string other = dir_ + "/other.ini";
  std::filesystem::create_symlink(victim, other + ".lock");
  // With the lock's name taken by a link the write fails outright, and the settings file is not
  // made, instead of going on without a lock.
  EXPECT_FALSE(WriteProfileString("A", "k", "v", other));
  EXPECT_EQ(test_files::ReadText(victim), "untouched");
  EXPECT_FALSE(std::filesystem::exists(other));
}

// kest.INI kept elsewhere through a link keeps receiving the settings.
TEST_F(ProfileSafetyTest, ALinkedFileIsWrittenThroughToItsTarget) {
  std::filesystem::create_directories(dir_ + "/real");
  const std::string target = dir_ + "/real/kest.INI";
  test_files::WriteText(target, "[A]\nold=1\n");
  // The link is relative, so it counts from the folder the link is in, not from the directory the
  // test runs in.
  std::filesystem::create_symlink("real/kest.INI", file_);
  ASSERT_TRUE(WriteProfileString("A", "new", "2", file_));
  // Replacing file_ itself would turn the link into a plain file and leave the target with its old
  // content.
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(test_files::ReadText(target), "[A]\nold=1\nnew=2\n");
  // The lock lies beside the target, not beside the link, so a writer that uses the real path
  // meets the same lock.
  EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
  for (const auto& e : std::filesystem::directory_iterator(dir_ + "/real")) {
    EXPECT_TRUE(e.path().filename() == "kest.INI" || e.path().filename() == "kest.INI.lock") << e.path();
  }
}

// Anyone who can open the lock file can hold it: a write waits a bounded
// time and then says the file is busy.
TEST_F(ProfileSafetyTest, AHeldLockMakesTheWriteGiveUpAsBusy) {
  // Shortens the wait so that the refused write takes about 50 ms instead of 5 seconds.
  detail::SetLockWaitMs(50);
  // One pipe tells the parent that the child has the lock, the other tells the child to let go.
  // Without the first, the parent could write before the lock is taken and succeed.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open((file_ + ".lock").c_str(), O_RDONLY | O_CREAT, 0600);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    // Blocks until the parent sends its byte; the child holds the lock meanwhile and gives it up
    // by exiting.
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_FALSE(WriteProfileString("A", "k", "v", file_));
  EXPECT_TRUE(LastWriteWasBusy());
  (void)!write(release[1], "x", 1);
  // Waits until the child is gone, and the lock with it, so the next write cannot find it still
  // held.
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_TRUE(WriteProfileString("A", "k", "v", file_));
  // A write that succeeds clears the busy mark of the one before, so the answer is about the
  // latest write only.
  EXPECT_FALSE(LastWriteWasBusy());
}

TEST_F(ProfileSafetyTest, NewFilesHaveNoWorldAccess) {
  // Under umask 007 a file asked for as 0666 becomes 0660: the group may read and write, others
  // nothing. A temporary made by mkstemp starts at 0600, so this mode has to be set on it.
  const mode_t before = ::umask(007);
  ASSERT_TRUE(WriteProfileString("A", "k", "v", file_));
  ::umask(before);
  for (const std::string& f : {file_, file_ + ".lock"}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << f;
  }
}

}  // namespace
}  // namespace kest::settings

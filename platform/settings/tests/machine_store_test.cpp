/*
 * Exercises the machine store through its public calls and checks both the returned status and the
 * text left in the file. The fixture gives each test a fresh folder, and each store built there
 * has its own source on the same path, so a second store shows what really reached the disk. Other
 * tests go below the store to the file source for parse errors, or above it to the process-wide
 * Machine(), whose source is swapped and must be reset afterwards.
 */
#include "platform/settings/machine_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings/tests/temp_dir.h"

namespace kest::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test_files::ReadText;
using test_files::WriteText;

// Holds only the path of the store file; the file itself does not exist until a test writes it or
// creates a key.
class MachineStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-store");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/machine.store";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Builds a new source on each call, so two stores from here share the file and no memory.
  MachineStore Store(bool read_only = false) {
    return MachineStore(std::make_shared<FileStoreSource>(path_, read_only));
  }
  // Lists the subkeys by counting up from 0 until a call does not succeed. An error ends the list
  // just as the normal end does, so callers compare the whole list with what they expect.
  std::vector<std::string> Subkeys(MachineStore& store, const StoreKey& key) {
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 0; store.EnumKey(key, i, name) == kStoreSuccess; ++i) names.push_back(name);
    return names;
  }
  std::string dir_;
  std::string path_;
};

TEST_F(MachineStoreTest, StatusCodes) {
  MachineStore store = Store();
  // The key named closed stays unopened throughout, to draw the invalid handle status.
  StoreKey key, missing, closed;
  StoreValue v;
  std::string name;
  std::size_t needed = 0;
  EXPECT_EQ(store.OpenKey(Root::kLocalMachine, "SOFTWARE\\Kest", missing), kStoreNotFound);
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(fs::exists(path_)) << "opening creates nothing";
  // Creating the deep path makes its parent too, which the next open of SOFTWARE\Kest relies on.
  ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\Kest\\Paths", key), kStoreSuccess);
  StoreKey parent;
  ASSERT_EQ(store.OpenKey(Root::kLocalMachine, "SOFTWARE\\Kest", parent), kStoreSuccess);
  ASSERT_EQ(store.SetString(key, "HARD:File", "/srv/hard.tps"), kStoreSuccess);

  // The calls run while this table is being filled, from top to bottom, and the results are only
  // compared in the loop below. The order matters, since the rows share key, parent and the output
  // variables. Sizes count the ending NUL: /srv/hard.tps has 13 characters, so a buffer of 14 fits
  // and 13 gives more data; the subkey name Paths has 5, so 6 fits and 5 does not.
  struct Case {
    const char* what;
    long status;
    long expected;
  } cases[] = {
      {"open existing", store.OpenKey(Root::kLocalMachine, "software\\KEST\\paths", missing), kStoreSuccess},
      {"open root", store.OpenKey(Root::kLocalMachine, "", missing), kStoreSuccess},
      {"open other root", store.OpenKey(Root::kCurrentUser, "SOFTWARE\\Kest", missing), kStoreNotFound},
      {"empty name in path", store.OpenKey(Root::kLocalMachine, "SOFTWARE\\\\Kest", missing), kStoreInvalidParameter},
      {"name of 256", store.CreateKey(Root::kLocalMachine, std::string(256, 'k'), missing), kStoreInvalidParameter},
      {"query existing", store.QueryValue(key, "hard:file", v), kStoreSuccess},
      {"query missing", store.QueryValue(key, "Soft:File", v), kStoreNotFound},
      {"query closed key", store.QueryValue(closed, "HARD:File", v), kStoreInvalidHandle},
      {"query exact buffer", store.QueryValue(key, "HARD:File", v, 14), kStoreSuccess},
      {"query small buffer", store.QueryValue(key, "HARD:File", v, 13, &needed), kStoreMoreData},
      {"enum first", store.EnumKey(parent, 0, name), kStoreSuccess},
      {"enum past end", store.EnumKey(parent, 1, name), kStoreNoMoreItems},
      {"enum small name buffer", store.EnumKey(parent, 0, name, 5), kStoreMoreData},
      {"enum name buffer fits", store.EnumKey(parent, 0, name, 6), kStoreSuccess},
      {"enum value", store.EnumValue(key, 0, v), kStoreSuccess},
      {"enum value past end", store.EnumValue(key, 1, v), kStoreNoMoreItems},
      {"enum value small data", store.EnumValue(key, 0, v, 100, 4), kStoreMoreData},
      {"delete missing value", store.DeleteValue(key, "nothing"), kStoreNotFound},
      {"delete key with subkeys", store.DeleteKey(Root::kLocalMachine, "SOFTWARE\\Kest"), kStoreAccessDenied},
      {"delete missing key", store.DeleteKey(Root::kLocalMachine, "SOFTWARE\\None"), kStoreNotFound},
      {"delete a root", store.DeleteKey(Root::kLocalMachine, ""), kStoreInvalidParameter},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_EQ(needed, 14u);  // 13 characters and the NUL

  // The value was stored as HARD:File; deleting it under another case must remove that same value,
  // which the query after it confirms.
  EXPECT_EQ(store.DeleteValue(key, "HARD:FILE"), kStoreSuccess);
  EXPECT_EQ(store.QueryValue(key, "HARD:File", v), kStoreNotFound);
  EXPECT_EQ(store.DeleteKey(Root::kLocalMachine, "SOFTWARE\\Kest\\Paths"), kStoreSuccess);
  // The handle was opened and not closed, so the status is not found, unlike the invalid handle of
  // a key that was never opened.
  EXPECT_EQ(store.SetString(key, "x", "y"), kStoreNotFound) << "its key is gone";
}

// Each value makes a round trip: one store writes it, the raw text is compared, and a second store
// reads it back with name, type and data unchanged.
TEST_F(MachineStoreTest, ValueTypesSurviveTheFile) {
  // Plain strings are quoted with backslash and quote escaped, but one with a line break cannot
  // stay on one line and goes out as hex(1): a, newline, b become 61,0a,62. The type number stands
  // in the brackets for the other byte forms, and the bytes are written as given, with no NUL
  // added. A dword is always eight hex digits, so 10 is 0000000a.
  struct Case {
    StoreValue value;
    std::string line;  // as the file shows it
  } cases[] = {
      {StoreValue::String("HARD:File", "C:\\Data\\hard.tps"), "\"HARD:File\"=\"C:\\\\Data\\\\hard.tps\""},
      {StoreValue::String("Quote", "say \"hi\""), "\"Quote\"=\"say \\\"hi\\\"\""},
      {StoreValue::String("Имя", "Рабочая станция"), "\"Имя\"=\"Рабочая станция\""},
      {StoreValue::String("", "default"), "@=\"default\""},
      {StoreValue::String("Lines", "a\nb"), "\"Lines\"=hex(1):61,0a,62"},
      {StoreValue::Dword("N", 10), "\"N\"=dword:0000000a"},
      {StoreValue::Dword("Max", 0xFFFFFFFFu), "\"Max\"=dword:ffffffff"},
      {StoreValue::Binary("B", "\x01\x02\xff"s), "\"B\"=hex:01,02,ff"},
      {StoreValue::Binary("Empty", ""), "\"Empty\"=hex:"},
      {StoreValue{"Path", kTypeExpandString, "%HOME%/x"}, "\"Path\"=hex(2):25,48,4f,4d,45,25,2f,78"},
      {StoreValue{"Multi", kTypeMultiString, "a\0b\0"s}, "\"Multi\"=hex(7):61,00,62,00"},
      {StoreValue{"Q", kTypeQword, "\x01\0\0\0\0\0\0\0"s}, "\"Q\"=hex(b):01,00,00,00,00,00,00,00"},
  };
  {
    // This store lives in its own block, so it is gone before the file is read back.
    MachineStore store = Store();
    StoreKey key;
    ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\Types", key), kStoreSuccess);
    for (const Case& c : cases) ASSERT_EQ(store.SetValue(key, c.value), kStoreSuccess) << c.line;
  }
  std::string text = ReadText(path_);
  // The line breaks on both sides pin the whole line, so extra text before or after the value
  // would fail.
  for (const Case& c : cases) EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << c.line;

  MachineStore again = Store();  // a new reader of the same file
  StoreKey key;
  ASSERT_EQ(again.OpenKey(Root::kLocalMachine, "SOFTWARE\\Types", key), kStoreSuccess);
  std::size_t index = 0;
  // Values come back in the order they were set, so the running index lines up with the table.
  for (const Case& c : cases) {
    StoreValue v;
    ASSERT_EQ(again.EnumValue(key, index++, v), kStoreSuccess);
    EXPECT_EQ(v.name, c.value.name);
    EXPECT_EQ(v.type, c.value.type) << c.line;
    EXPECT_EQ(v.data, c.value.data) << c.line;
  }
  StoreValue n;
  // Stored as N and asked for as n. The size is that of the 4-byte number, not of its eight digits
  // in the file.
  ASSERT_EQ(again.QueryValue(key, "n", n), kStoreSuccess);
  EXPECT_EQ(n.AsDword(), 10u);
  EXPECT_EQ(n.StoredSize(), 4u);
}

// Order is that of first creation, not alphabetical, and survives both a repeated create and a
// reload from disk.
TEST_F(MachineStoreTest, EnumerationKeepsStoredOrderAndNamesIgnoreCase) {
  MachineStore store = Store();
  StoreKey key;
  const char* names[] = {"Zeta", "alpha", "Mid", "Ёлка"};
  for (const char* n : names) {
    ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\Order\\"s + n, key), kStoreSuccess);
  }
  // The same names in another case are the same keys.
  ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "software\\ORDER\\ZETA\\Child", key), kStoreSuccess);
  // Case must be ignored beyond ASCII as well: if ё and Ё were taken as different letters, this
  // call would add a fifth subkey. The create before it adds Child below Zeta, so it does not
  // lengthen this list either.
  ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\order\\ёлка", key), kStoreSuccess);
  StoreKey order;
  ASSERT_EQ(store.OpenKey(Root::kLocalMachine, "SOFTWARE\\Order", order), kStoreSuccess);
  std::vector<std::string> expected = {"Zeta", "alpha", "Mid", "Ёлка"};
  EXPECT_EQ(Subkeys(store, order), expected);

  ASSERT_EQ(store.SetString(order, "Second", "2"), kStoreSuccess);
  ASSERT_EQ(store.SetString(order, "First", "1"), kStoreSuccess);
  ASSERT_EQ(store.SetString(order, "SECOND", "two"), kStoreSuccess);  // replaces in place

  MachineStore again = Store();
  ASSERT_EQ(again.OpenKey(Root::kLocalMachine, "SOFTWARE\\ORDER", order), kStoreSuccess);
  EXPECT_EQ(Subkeys(again, order), expected);
  StoreValue v;
  ASSERT_EQ(again.EnumValue(order, 0, v), kStoreSuccess);
  // Setting SECOND replaced the data but kept the first spelling and the first position, so Second
  // still comes before First and there is no third value.
  EXPECT_EQ(v.name, "Second");
  EXPECT_EQ(v.data, "two");
  ASSERT_EQ(again.EnumValue(order, 1, v), kStoreSuccess);
  EXPECT_EQ(v.name, "First");
  EXPECT_EQ(again.EnumValue(order, 2, v), kStoreNoMoreItems);
}

// Each broken text must be reported with the line where the trouble is, counted from 1, including
// comment and blank lines.
TEST_F(MachineStoreTest, MalformedFileNamesTheLine) {
  // For a value continued over several lines the reported line is the one with the fault: zz on
  // the continuation gives 3, although the value starts on 2. When the file ends after the
  // continuation mark, it is the last line there is, 2.
  struct Case {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"\"A\"=\"b\"\n", 1, "before the first key"},
      {"; c\n\n[HKEY_LOCAL_MACHINE\\X\n", 3, "must end with ']'"},
      {"[HKEY_NOWHERE\\X]\n", 1, "unknown root"},
      {"[HKLM\\A\\\\B]\n", 1, "empty key name"},
      {"[HKLM\\A]\n\"A\"=\"open\n", 2, "closing quote"},
      {"[HKLM\\A]\n\"A\"\"b\"\n", 2, "'=' expected"},
      {"[HKLM\\A]\n\"N\"=dword:123456789\n", 2, "dword"},
      {"[HKLM\\A]\n\"N\"=dword:xyz\n", 2, "dword"},
      {"[HKLM\\A]\n\"B\"=hex:01,2\n", 2, "bad hex byte"},
      {"[HKLM\\A]\n\"B\"=hex:01,\\\n  zz\n", 3, "bad hex byte"},
      {"[HKLM\\A]\n\"B\"=hex:01,\\\n", 2, "past the end"},
      {"[HKLM\\A]\n\"Q\"=qword:1\n", 2, "unknown value form"},
      {"[HKLM\\A]\n\"S\"=\"x\" junk\n", 2, "after the value"},
      {"[HKLM\\A]\nName=value\n", 2, "not understood"},
  };
  for (const Case& c : cases) {
    WriteText(path_, c.text);
    FileStoreSource source(path_);
    EXPECT_EQ(source.load_status(), kStoreBadStore) << c.text;
    EXPECT_EQ(source.load_error_line(), c.line) << c.text;
    EXPECT_NE(source.load_error().find(c.message), std::string::npos) << source.load_error();
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with path, line number and colon.
    EXPECT_EQ(source.load_error().rfind(path_ + ":" + std::to_string(c.line) + ": ", 0), 0u)
        << source.load_error();
    // A malformed store reads as empty and is not overwritten.
    EXPECT_FALSE(source.KeyExists("HKEY_LOCAL_MACHINE\\A"));
    // A create is refused with the load's own status. Letting it through would replace a file
    // someone could still repair by hand with an almost empty one.
    EXPECT_EQ(source.CreateKey("HKEY_LOCAL_MACHINE\\New"), kStoreBadStore);
    EXPECT_EQ(ReadText(path_), c.text);
  }
}

// Covers the liberties a hand-edited file may take: a short root name in lower case, Windows line
// ends, spaces around the equals sign, single backslashes and a value continued on the next line.
TEST_F(MachineStoreTest, HandWrittenFileKeepsItsComments) {
  WriteText(path_,
            "; paths of the enterprise data\r\n"
            "[hklm\\SOFTWARE\\KRMSystem\\Revizovur\\Paths]\r\n"
            "  \"HARD:File\" = \"D:\\DATA\\hard.tps\"\r\n"
            "; the tree\r\n"
            "\"TREE:File\"=\"D:\\\\DATA\\\\tree.tps\"\r\n"
            "\"Blob\"=hex:01,02,\\\r\n"
            "    03\r\n");
  MachineStore store = Store();
  StoreKey key;
  ASSERT_EQ(store.OpenKey(Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key),
            kStoreSuccess);
  StoreValue v;
  ASSERT_EQ(store.QueryValue(key, "hard:file", v), kStoreSuccess);
  EXPECT_EQ(v.data, "D:\\DATA\\hard.tps");  // a lone '\' stands for itself
  ASSERT_EQ(store.QueryValue(key, "TREE:FILE", v), kStoreSuccess);
  EXPECT_EQ(v.data, "D:\\DATA\\tree.tps");
  ASSERT_EQ(store.QueryValue(key, "Blob", v), kStoreSuccess);
  EXPECT_EQ(v.data, "\x01\x02\x03"s);

  ASSERT_EQ(store.SetString(key, "SOFT:File", "D:\\DATA\\soft.tps"), kStoreSuccess);
  // One change rewrites the file in its standard form: the root name in full, plain line feeds, no
  // stray spaces, backslashes doubled and the continued bytes joined. Comments keep their places
  // between the values, and the new value goes last in its key.
  EXPECT_EQ(ReadText(path_),
            "; paths of the enterprise data\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRMSystem\\Revizovur\\Paths]\n"
            "\"HARD:File\"=\"D:\\\\DATA\\\\hard.tps\"\n"
            "; the tree\n"
            "\"TREE:File\"=\"D:\\\\DATA\\\\tree.tps\"\n"
            "\"Blob\"=hex:01,02,03\n"
            "\"SOFT:File\"=\"D:\\\\DATA\\\\soft.tps\"\n");
}

// Read-only comes about in two ways, by the file's mode or by the flag given to the source, and
// both must refuse with access denied.
TEST_F(MachineStoreTest, ReadOnlyStoreRefusesChanges) {
  {
    MachineStore store = Store();
    StoreKey key;
    ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\Kest", key), kStoreSuccess);
    ASSERT_EQ(store.SetString(key, "A", "1"), kStoreSuccess);
  }
  const std::string before = ReadText(path_);
  ::chmod(path_.c_str(), 0444);
  // The first round passes no flag and depends on the 0444 mode alone; the second sets the flag as
  // well.
  for (bool read_only_flag : {false, true}) {
    MachineStore store = Store(read_only_flag);
    StoreKey key, created;
    ASSERT_EQ(store.OpenKey(Root::kLocalMachine, "SOFTWARE\\Kest", key), kStoreSuccess);
    StoreValue v;
    EXPECT_EQ(store.QueryValue(key, "A", v), kStoreSuccess) << "reads still work";
    EXPECT_EQ(store.SetString(key, "A", "2"), kStoreAccessDenied);
    EXPECT_EQ(store.SetDword(key, "N", 1), kStoreAccessDenied);
    EXPECT_EQ(store.DeleteValue(key, "A"), kStoreAccessDenied);
    EXPECT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\Kest\\New", created), kStoreAccessDenied);
    EXPECT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\kest", created), kStoreSuccess)
        << "opening an existing key writes nothing";
  }
  // Compared once after both rounds, so a refused call that still touched the file would show
  // here.
  EXPECT_EQ(ReadText(path_), before);
}

// Two stores stand for two programs. Store a wrote the file before b added its value, so a must
// take in the newer file before it writes; saving its earlier copy would lose FromB.
TEST_F(MachineStoreTest, ChangesOfAnotherWriterAreSeen) {
  MachineStore a = Store();
  MachineStore b = Store();
  StoreKey ka, kb;
  ASSERT_EQ(a.CreateKey(Root::kLocalMachine, "SOFTWARE\\Shared", ka), kStoreSuccess);
  ASSERT_EQ(b.OpenKey(Root::kLocalMachine, "SOFTWARE\\Shared", kb), kStoreSuccess);
  ASSERT_EQ(b.SetString(kb, "FromB", "b"), kStoreSuccess);
  ASSERT_EQ(a.SetString(ka, "FromA", "a"), kStoreSuccess);  // keeps b's value
  StoreValue v;
  EXPECT_EQ(b.QueryValue(kb, "FromA", v), kStoreSuccess);
  EXPECT_EQ(a.QueryValue(ka, "FromB", v), kStoreSuccess);
}

// Machine() is shared by the whole process, so this test ends by dropping its source and unsetting
// the variable; otherwise later users would inherit them.
TEST_F(MachineStoreTest, DefaultPathAndEnvironmentOverride) {
  ::unsetenv(kMachineStoreVariable);
  EXPECT_EQ(MachineStorePath(), "/etc/kest/machine.store");
  ::setenv(kMachineStoreVariable, path_.c_str(), 1);
  EXPECT_EQ(MachineStorePath(), path_);
  // Drops the current source, so the next Machine() call picks its file by the path from the
  // environment.
  SetMachineSource(nullptr);
  StoreKey key;
  ASSERT_EQ(Machine().CreateKey(Root::kLocalMachine, "SOFTWARE\\Env", key), kStoreSuccess);
  EXPECT_NE(ReadText(path_).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Env]"), std::string::npos);

  // A source in memory takes the place of the file; the test keeps its own pointer to look at what
  // Machine() stored.
  auto memory = std::make_shared<MemoryStoreSource>();
  SetMachineSource(memory);
  ASSERT_EQ(Machine().CreateKey(Root::kLocalMachine, "SOFTWARE\\Mem", key), kStoreSuccess);
  EXPECT_TRUE(memory->KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Mem"));
  EXPECT_EQ(memory->ToText(), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Mem]\n");
  SetMachineSource(nullptr);
  ::unsetenv(kMachineStoreVariable);
}

// Both the long names and the short ones are accepted, in any case, as hklm shows.
TEST(StoreRoots, NamesAndAliases) {
  struct Case {
    const char* text;
    bool ok;
    Root root;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE", true, Root::kLocalMachine}, {"hklm", true, Root::kLocalMachine},
      {"HKEY_CURRENT_USER", true, Root::kCurrentUser},   {"HKCU", true, Root::kCurrentUser},
      {"HKCR", true, Root::kClassesRoot},                {"HKU", true, Root::kUsers},
      {"HKCC", true, Root::kCurrentConfig},              {"HKEY_NOWHERE", false, Root::kUsers},
  };
  for (const Case& c : cases) {
    Root r = Root::kUsers;
    EXPECT_EQ(ParseRoot(c.text, r), c.ok) << c.text;
    // For a name that is refused only the result counts; what is left in r is not checked.
    if (c.ok) {
      EXPECT_EQ(r, c.root) << c.text;
    }
  }
  EXPECT_EQ(RootName(Root::kLocalMachine), "HKEY_LOCAL_MACHINE");
}

}  // namespace
}  // namespace kest::settings

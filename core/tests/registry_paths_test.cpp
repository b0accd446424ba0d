/*
 * Checks how data file names are kept in and read from the machine settings, and what stands in
 * when a value is missing. The fixture installs a store backed by a file in a temporary folder and
 * points the program directory there too. Tests put values in through the store itself, call the
 * read and write functions, then compare the returned position, the file name variables or the
 * store's text. The source, the program directory and the variables are global to the process, so
 * the fixture resets them around each test.
 */
#include "core/registry_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/paths.h"

namespace kest::core {
namespace {

namespace fs = std::filesystem;
using settings::Root;

// Binary mode keeps the line ends as they were written, which the searches for "\n" rely on. A
// file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test an empty store and blank path variables, so that no result can come from an
// earlier test.
class RegistryPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kest-reg-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    store_path_ = dir_ + "/machine.store";
    UseStore();
    SetProgramDirectory(dir_ + "/prog");
    // The variables outlive a test. Without clearing them, a path read by the test before could
    // pass for one read now.
    for (const auto& v : DataPathValues()) v.variable->clear();
  }
  void TearDown() override {
    // The source names a file in the folder about to go, so it is taken out before the folder is
    // removed.
    settings::SetMachineSource(nullptr);
    SetProgramDirectory("");
    fs::remove_all(dir_);
  }
  // Replaces the source but leaves the file alone, so a test can call it again midway, after
  // changing the file's mode, and still find the stored values.
  void UseStore(bool read_only = false) {
    settings::SetMachineSource(std::make_shared<settings::FileStoreSource>(store_path_, read_only));
  }
  // Stores a path value as another program (or a person) would.
  void Put(std::string_view name, const settings::StoreValue& value) {
    // Goes round RegWrite on purpose: a read test then does not depend on the trimming, length
    // limit or deletion of blanks that RegWrite applies. A failed ASSERT here leaves only this
    // helper, and the test goes on.
    settings::MachineStore store = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(store.CreateKey(Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    settings::StoreValue v = value;
    // The name passed in replaces the one inside the value, which is why callers build their
    // values with an empty name.
    v.name = std::string(name);
    ASSERT_EQ(store.SetValue(key, v), 0);
  }
  void PutAll() {
    for (const auto& v : DataPathValues()) {
      Put(v.value_name, settings::StoreValue::String("", "/srv/data/" + std::string(v.default_name)));
    }
  }
  std::string Prog(std::string_view name) { return dir_ + "/prog/" + std::string(name); }
  std::string dir_;
  std::string store_path_;
};

// Trailing blanks are cut from both parts. A blank subkey adds no closing backslash, and a blank
// base is replaced by a fixed default one, with or without a subkey.
TEST_F(RegistryPathsTest, KeyPath) {
  struct Case {
    const char* base;
    const char* subkey;
    const char* path;
  } cases[] = {
      {"KRMSystem\\Revizovur", "Paths", "SOFTWARE\\KRMSystem\\Revizovur\\Paths"},
      {"KRMSystem\\Revizovur  ", "Constants  ", "SOFTWARE\\KRMSystem\\Revizovur\\Constants"},
      {"KRMSystem\\Revizovur", "   ", "SOFTWARE\\KRMSystem\\Revizovur"},
      {"", "Paths", "SOFTWARE\\Kalvorn Programs\\Paths"},
      {"  ", "", "SOFTWARE\\Kalvorn Programs"},
  };
  for (const Case& c : cases) EXPECT_EQ(RegistryKeyPath(c.base, c.subkey), c.path);
}

TEST_F(RegistryPathsTest, TableOfThePathValues) {
  const auto& values = DataPathValues();
  const char* names[] = {"HARD:File", "Tree:File", "Soft:File", "SSoft:File", "SPC:File",
                         "VEND:File", "TYPE:File", "BSOFT:File", "ID:File", "STP:File",
                         "BHARD:File", "USR:File", "ACC:File", "ICON:File", "TTYP:FILE",
                         "SWIZ:FILE", "HWIZ:FILE", "ASSET:FILE"};
  const char* defaults[] = {"hard.tps", "tree.tps", "soft.tps", "ssoft.tps", "spc.tps",
                            "vend.tps", "type.tps", "bsoft.tps", "id.tps", "stp.tps",
                            "bhard.tps", "usr.tps", "acc.tps", "icon.tps", "ttyp.tps",
                            "swiz.tps", "hwiz.tps", "asset.tps"};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Positions count from 1, as 0 is what ReadDataFilePaths returns when nothing is missing.
    EXPECT_EQ(values[i].position, static_cast<int>(i + 1));
    EXPECT_EQ(values[i].value_name, names[i]);
    EXPECT_EQ(values[i].default_name, defaults[i]);
    // Indexes 15 and 16, SWIZ:FILE and HWIZ:FILE at positions 16 and 17, have the smaller size;
    // the others have 2048.
    EXPECT_EQ(values[i].size, i == 15 || i == 16 ? 1024u : 2048u);
  }
  EXPECT_EQ(values[0].variable, &DataFileName_HARD);
  EXPECT_EQ(values[16].variable, &DataFileName_HWIZ);
  EXPECT_EQ(values[17].variable, &DataFileName_ASSET);
}

// The result is the highest missing position, not a count: with 3 and 8 left out it is 8, not 2.
// Each variable is checked as well, since the number alone does not tell which other values were
// replaced by defaults.
TEST_F(RegistryPathsTest, MissingValuesGiveDefaultsAndTheLastMissingPosition) {
  struct Case {
    const char* what;
    std::vector<int> missing;  // positions left out of the store
    long expected;
  } cases[] = {
      {"nothing stored", {}, 17},  // filled below: every position
      {"all stored", {}, 0},
      {"only HWIZ missing", {17}, 17},
      {"only HARD missing", {1}, 1},
      {"soft and bsoft missing", {3, 8}, 8},
  };
  // Position 18, ASSET:FILE, is not in this list, so it is stored even in this case and keeps its
  // /srv/ path.
  cases[0].missing = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (const Case& c : cases) {
    // Starts each case without a store file; otherwise values put in by the case before would fill
    // the gaps of this one.
    fs::remove(store_path_);
    for (const auto& v : DataPathValues()) {
      bool left_out = false;
      for (int m : c.missing) left_out = left_out || m == v.position;
      if (!left_out) Put(v.value_name, settings::StoreValue::String("", "/srv/" + std::string(v.default_name)));
    }
    EXPECT_EQ(ReadDataFilePaths(), c.expected) << c.what;
    for (const auto& v : DataPathValues()) {
      bool left_out = false;
      for (int m : c.missing) left_out = left_out || m == v.position;
      // A missing value gives the default name inside the program directory, a stored absolute
      // path comes back unchanged.
      std::string want = left_out ? Prog(v.default_name) : "/srv/" + std::string(v.default_name);
      EXPECT_EQ(*v.variable, want) << c.what << " " << v.value_name;
    }
  }
}

// The asset records have no path among those a station's set-up writes:
// without one they lie beside the equipment file, whatever holds it, and
// that is no missing path.
TEST_F(RegistryPathsTest, WithoutItsOwnPathTheAssetFileLiesBesideTheEquipmentFile) {
  // The expected path is the equipment path with its last part replaced by asset.tps, so
  // "data/hard.tps" gives data/asset.tps under the program directory. The server case shows that
  // the text before the last slash is kept even when it is no folder. Only the case without
  // HARD:File reports a missing position, 1, and it falls back to the program directory.
  struct Case {
    const char* what;
    const char* hard;   // HARD:File; nullptr: missing
    const char* asset;  // ASSET:FILE; nullptr: missing
    std::string expected;
    long missing;
  } cases[] = {
      {"the data folder", "/srv/data/hard.tps", nullptr, "/srv/data/asset.tps", 0},
      {"written with back slashes", "\\srv\\share\\hard.tps", nullptr, "/srv/share/asset.tps", 0},
      {"a relative folder", "data/hard.tps", nullptr, Prog("data/asset.tps"), 0},
      {"a server", "postgresql:service=kest/hard.tps", nullptr, "postgresql:service=kest/asset.tps", 0},
      {"no equipment path either", nullptr, nullptr, Prog("asset.tps"), 1},
      {"a path of its own", "/srv/data/hard.tps", "/other/assets.tps", "/other/assets.tps", 0},
  };
  for (const Case& c : cases) {
    fs::remove(store_path_);
    for (const auto& v : DataPathValues()) {
      // These two are left to the case itself; the others are stored so that they cannot add a
      // missing position to the result.
      if (v.variable == &DataFileName_HARD || v.variable == &DataFileName_ASSET) continue;
      Put(v.value_name, settings::StoreValue::String("", "/srv/data/" + std::string(v.default_name)));
    }
    if (c.hard) Put("HARD:File", settings::StoreValue::String("", c.hard));
    if (c.asset) Put("ASSET:FILE", settings::StoreValue::String("", c.asset));
    EXPECT_EQ(ReadDataFilePaths(), c.missing) << c.what;
    EXPECT_EQ(DataFileName_ASSET, c.expected) << c.what;
  }
}

// Pins how stored bytes become text. The longest value read is 1023 characters; one more gives the
// default instead of a shortened path. A number is read as its bytes, so 0x41 comes out as "A".
TEST_F(RegistryPathsTest, ValuesAsStored) {
  PutAll();
  struct Case {
    const char* what;
    settings::StoreValue value;
    const char* read;  // by RegRead; nullptr: the default
  } cases[] = {
      {"trailing blanks dropped", settings::StoreValue::String("", "/srv/a.tps   "), "/srv/a.tps"},
      {"blank counts as missing", settings::StoreValue::String("", "    "), ""},
      {"1023 characters", settings::StoreValue::String("", std::string(1023, 'a')), "1023"},
      {"1024 characters", settings::StoreValue::String("", std::string(1024, 'a')), nullptr},
      {"type not looked at", settings::StoreValue::Dword("", 0x41), "A"},
      {"text ends at NUL", settings::StoreValue::Binary("", std::string("ab\0cd", 5)), "ab"},
  };
  for (const Case& c : cases) {
    Put("HARD:File", c.value);
    // The default and the name carry trailing blanks and the name is in another case, so each row
    // also shows that the blanks are dropped and that names match without regard to case.
    std::string got = RegRead(Root::kLocalMachine, CompanyKey, "default  ", "hard:file  ", "Paths");
    if (!c.read) {
      EXPECT_EQ(got, "default") << c.what;
    } else if (std::string(c.read) == "1023") {
      // "1023" in the table only marks this row; the text really expected is 1023 letters long.
      EXPECT_EQ(got, std::string(1023, 'a')) << c.what;
    } else {
      EXPECT_EQ(got, c.read) << c.what;
    }
  }
  // RegRead returns a stored blank as an empty string, not as the default. ReadDataFilePaths goes
  // further and treats it as missing: it reports position 1 and fills in the default path.
  Put("HARD:File", settings::StoreValue::String("", "   "));
  EXPECT_EQ(ReadDataFilePaths(), 1);
  EXPECT_EQ(DataFileName_HARD, Prog("hard.tps"));
  // No key at all, or a key path beyond its limit: the default.
  EXPECT_EQ(RegRead(Root::kLocalMachine, "Nobody", "d", "HARD:File", "Paths"), "d");
  EXPECT_EQ(RegRead(Root::kLocalMachine, std::string(600, 'k'), "d", "HARD:File", "Paths"), "d");
}

TEST_F(RegistryPathsTest, RegWriteCreatesWritesAndDeletes) {
  // No store file exists yet, so the first write has to create the file and the key as well as the
  // value.
  ASSERT_FALSE(fs::exists(store_path_));
  EXPECT_TRUE(RegWrite(Root::kLocalMachine, CompanyKey, "/srv/hard.tps  ", "HARD:File", "Paths"));
  EXPECT_EQ(RegRead(Root::kLocalMachine, CompanyKey, "", "HARD:File", "Paths"), "/srv/hard.tps");
  EXPECT_NE(ReadText(store_path_).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRMSystem\\Revizovur\\Paths]\n"
                                       "\"HARD:File\"=\"/srv/hard.tps\"\n"),
            std::string::npos);
  // Writing a blank value deletes it; the next start gives the default.
  EXPECT_TRUE(RegWrite(Root::kLocalMachine, CompanyKey, "   ", "hard:FILE", "Paths"));
  // The value was deleted under the name "hard:FILE" although it was written as "HARD:File", so
  // deleting ignores case too.
  EXPECT_EQ(RegRead(Root::kLocalMachine, CompanyKey, "gone", "HARD:File", "Paths"), "gone");
  // Nothing is stored now, yet the result is 17 and not 18, because a missing ASSET:FILE is not
  // counted.
  EXPECT_EQ(ReadDataFilePaths(), 17);
  EXPECT_EQ(DataFileName_HARD, Prog("hard.tps"));
  EXPECT_TRUE(RegWrite(Root::kLocalMachine, CompanyKey, "", "HARD:File", "Paths")) << "already gone";
  EXPECT_TRUE(RegWrite(Root::kLocalMachine, "Nobody", "", "HARD:File", "Paths")) << "no key";
  // Limits: a value of more than 511 characters is refused, not cut.
  EXPECT_TRUE(RegWrite(Root::kLocalMachine, CompanyKey, std::string(511, 'v'), "Long", "Paths"));
  EXPECT_FALSE(RegWrite(Root::kLocalMachine, CompanyKey, std::string(512, 'v'), "Long", "Paths"));
  // The refused write of 512 characters has left the earlier value of 511 in place.
  EXPECT_EQ(RegRead(Root::kLocalMachine, CompanyKey, "", "Long", "Paths"), std::string(511, 'v'));
  EXPECT_FALSE(RegWrite(Root::kLocalMachine, std::string(600, 'k'), "v", "Name", "Paths"));
}

TEST_F(RegistryPathsTest, ReadOnlyStoreMakesWritesFail) {
  PutAll();
  const std::string before = ReadText(store_path_);
  ::chmod(store_path_.c_str(), 0444);
  // The read_only argument stays false, so it is the file's mode that has to make the writes fail.
  UseStore();
  EXPECT_FALSE(RegWrite(Root::kLocalMachine, CompanyKey, "/new/hard.tps", "HARD:File", "Paths"));
  EXPECT_FALSE(RegWrite(Root::kLocalMachine, CompanyKey, "", "HARD:File", "Paths"));
  // Reading still works and refills the variables from the store, so the change to one of them has
  // to come after it.
  EXPECT_EQ(ReadDataFilePaths(), 0);
  DataFileName_TREE = "/new/tree.tps";
  EXPECT_FALSE(WriteDataFilePaths());
  // The whole text is compared, so a write that failed after storing some of the paths would show
  // up.
  EXPECT_EQ(ReadText(store_path_), before);
  EXPECT_EQ(RegRead(Root::kLocalMachine, CompanyKey, "", "Tree:File", "Paths"), "/srv/data/tree.tps");
}

// The paths are written in an order of their own, not that of the table, and most names are in
// capitals. The trailing blanks added here must not reach the store.
TEST_F(RegistryPathsTest, WriteDataFilePathsInItsOrderAndNames) {
  for (const auto& v : DataPathValues()) *v.variable = "/d/" + std::string(v.default_name) + "  ";
  DataFileName_SPC = "   ";  // a blank path deletes its value
  // Without an old value in the store, the deletion of SPC:File could not be told from never
  // writing it.
  Put("SPC:File", settings::StoreValue::String("", "/old/spc.tps"));
  ASSERT_TRUE(WriteDataFilePaths());
  std::string text = ReadText(store_path_);
  const char* order[] = {"STP:File", "ID:File", "BHARD:File", "BSOFT:File", "TYPE:File",
                         "VEND:File", "SSOFT:File", "SOFT:File", "TREE:File", "HARD:File",
                         "USR:File", "ACC:File", "ICON:File", "TTYP:FILE", "SWIZ:FILE",
                         "HWIZ:FILE"};
  std::size_t at = 0;
  for (const char* name : order) {
    // Each search starts after the previous hit, so a name found only earlier in the text fails
    // the test. The "/d/" shows that the value came from the variable.
    std::size_t found = text.find("\n\"" + std::string(name) + "\"=\"/d/", at);
    ASSERT_NE(found, std::string::npos) << name << " after " << at << " in\n" << text;
    at = found + 1;
  }
  EXPECT_EQ(text.find("SPC:File"), std::string::npos);
  // The names differ from those read only in case.
  EXPECT_EQ(ReadDataFilePaths(), 5);
  EXPECT_EQ(DataFileName_TREE, "/d/tree.tps");
  // SPC is the one missing value, at position 5, and gets its default back.
  EXPECT_EQ(DataFileName_SPC, Prog("spc.tps"));
}

TEST_F(RegistryPathsTest, RelativeNamesLieInTheProgramDirectory) {
  Put("HARD:File", settings::StoreValue::String("", "data\\hard.tps"));
  Put("Tree:File", settings::StoreValue::String("", "tree.tps"));
  Put("Soft:File", settings::StoreValue::String("", "/abs/soft.tps"));
  std::string cwd = fs::current_path();
  // The current folder differs from the program directory here, so a name resolved against the
  // wrong one would show. It is put back before the checks because it belongs to the whole
  // process.
  fs::current_path("/");  // started from another folder
  ReadDataFilePaths();
  fs::current_path(cwd);
  EXPECT_EQ(DataFileName_HARD, Prog("data/hard.tps"));
  EXPECT_EQ(DataFileName_TREE, Prog("tree.tps"));
  EXPECT_EQ(DataFileName_SOFT, "/abs/soft.tps");
  EXPECT_EQ(DataFileName_ID, Prog("id.tps"));
  EXPECT_EQ(DataFilePath("x.tps"), Prog("x.tps"));
  // A path that is already absolute passes through unchanged, so resolving a name twice does no
  // harm.
  EXPECT_EQ(DataFilePath(Prog("x.tps")), Prog("x.tps"));
  // A server's table is no file of the program's folder.
  EXPECT_EQ(DataFilePath("postgresql:service=kest host=/run/pg/hard.tps  "), "postgresql:service=kest host=/run/pg/hard.tps");
  // A drive letter does not make a name absolute here: the whole text is taken as a relative name.
  EXPECT_EQ(DataFilePath("C:x.tps"), Prog("C:x.tps"));
}

}  // namespace
}  // namespace kest::core

// The owner password kept by the station, parameter 100's verifier, the
// move of a clear parameter to the station, and the kill sweeps of that
// move and of a change of the password.
#include "core/owner_key.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/tests/access_fixture.h"
#include "core/tests/owner_key_fixture.h"
#include "platform/files/faults.h"

namespace kest::core {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

using testing::ReadAll;

// ---- the verifier ---------------------------------------------------------------

TEST(OwnerVerifier, AdmitsItsPasswordOnlyAndHoldsNoneOfIt) {
  const std::string v = OwnerVerifier("Пароль 1");
  ASSERT_TRUE(IsOwnerVerifier(v)) << v;
  EXPECT_EQ(v.find("Пароль"), std::string::npos);
  EXPECT_NE(OwnerVerifier("Пароль 1"), v) << "a fresh salt every time";
  struct Case {
    const char* password;
    bool admitted;
  };
  for (const Case& c : {Case{"Пароль 1", true}, Case{"Пароль 1   ", true}, Case{"Пароль 2", false},
                        Case{"пароль 1", false}, Case{"", false}}) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(OwnerVerifierAdmits(v, c.password), c.admitted);
  }
  // a damaged verifier admits nothing
  for (std::size_t at : {v.size() - 1, v.size() / 2, std::size_t{16}}) {
    std::string damaged = v;
    damaged[at] = damaged[at] == '0' ? '1' : '0';
    EXPECT_FALSE(OwnerVerifierAdmits(damaged, "Пароль 1")) << at;
  }
  EXPECT_FALSE(OwnerVerifierAdmits("Пароль 1", "Пароль 1")) << "a clear value is no verifier";
  EXPECT_FALSE(IsOwnerVerifier("KestData"));
  const std::string a = RandomOwnerPassword(), b = RandomOwnerPassword();
  EXPECT_EQ(a.size(), 20u);
  EXPECT_NE(a, b);
}

using testing::OwnerKeyTest;

TEST_F(OwnerKeyTest, TheKeyFileIsTheUsersOwnAndKeepsEachDataSetApart) {
  ASSERT_TRUE(WriteOwnerKey("/data/one/stp.tps", {"Первый", "", {"Старый", "Старше"}}));
  ASSERT_TRUE(WriteOwnerKey("/data/two/stp.tps", {"Второй\tс табуляцией\n", "Новый", {}}));
  OwnerKey one, two, none;
  ASSERT_TRUE(ReadOwnerKey("/data/one/stp.tps", one));
  ASSERT_TRUE(ReadOwnerKey("/data/two/stp.tps", two));
  ASSERT_TRUE(ReadOwnerKey("/data/three/stp.tps", none));
  EXPECT_EQ(one, (OwnerKey{"Первый", "", {"Старый", "Старше"}}));
  EXPECT_EQ(two, (OwnerKey{"Второй\tс табуляцией\n", "Новый", {}}));
  EXPECT_EQ(none, OwnerKey{});
  struct stat st {};
  ASSERT_EQ(::stat((station_ + "owner.keys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << (st.st_mode & 0777);
  // every write replaced the file whole: nothing but the file and its lock
  for (const auto& e : fs::directory_iterator(station_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "owner.keys" || name == "owner.keys.lock") << name;
  }
  // an empty key removes the set, and only it
  ASSERT_TRUE(WriteOwnerKey("/data/one/stp.tps", {}));
  ASSERT_TRUE(ReadOwnerKey("/data/one/stp.tps", one));
  EXPECT_EQ(one, OwnerKey{});
  ASSERT_TRUE(ReadOwnerKey("/data/two/stp.tps", two));
  EXPECT_EQ(two.current, "Второй\tс табуляцией\n");
  // a damaged file is told and never overwritten
  { std::ofstream(station_ + "owner.keys", std::ios::trunc) << "something else\n"; }
  EXPECT_FALSE(ReadOwnerKey("/data/two/stp.tps", two));
  EXPECT_FALSE(WriteOwnerKey("/data/two/stp.tps", {"x", "", {}}));
  EXPECT_EQ(ReadAll(station_ + "owner.keys"), "something else\n");
}

// A data set from before: its clear parameter moves to the station at the
// first start, and no byte of the parameter file keeps the passwords.
TEST_F(OwnerKeyTest, AClearParameterMovesToTheStationAndLeavesNoTraceInTheFolder) {
  Parameters({{1, "Наименование предприятия", 1, "Завод"},
              {100, "Пароль владельца", 1, text::Pad("Тайный1", 20) + "Тайный0"}});
  DataOwner = "Тайный1";
  MakeSomeFiles();
  Prepare();
  EXPECT_EQ(DataOwner, "Тайный1");
  EXPECT_TRUE(Holds("Тайный1"));
  EXPECT_EQ(Kept(), (OwnerKey{"Тайный1", "", {"Тайный0"}}));
  EXPECT_TRUE(FilesOpen());
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (!e.is_regular_file() || e.path().string().starts_with(station_)) continue;
    const std::string bytes = ReadAll(e.path().string());
    for (const char* secret : {"Тайный1", "Тайный0"})
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << e.path();
  }
  // the next start finds the verifier and changes nothing
  const std::string verifier = Stored(kOwnerPasswordParameter)->value;
  StartWithoutAsking();
  EXPECT_EQ(Stored(kOwnerPasswordParameter)->value, verifier);
  EXPECT_EQ(DataOwner, "Тайный1");
}

// A station that does not hold the password (another station made the data
// set, or changed the password) is told how to get it and asked once.
TEST_F(OwnerKeyTest, AStationWithoutThePasswordIsAskedOnceAndAWrongOneIsRefused) {
  Prepare();  // a new data set: a random password of its own
  const std::string password = DataOwner;
  ASSERT_EQ(password.size(), 20u);
  MakeSomeFiles();
  ASSERT_TRUE(WriteOwnerKey(Set(), {}));  // the second station
  DataOwner = DefaultOwnerPassword;
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "?NOTE"), Lang(8904));
  EXPECT_EQ(drv().ReadLong(w, "?PASS", rt::Prop::Password), 1);
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Type(w, "?PASS", "KestData"));
  ASSERT_TRUE(drv().Press(w, "?OK"));
  ASSERT_FALSE(drv().messages().empty());
  EXPECT_EQ(drv().messages().back().text, Lang(8905));
  EXPECT_TRUE(drv().IsOpen(w));
  ASSERT_TRUE(drv().Type(w, "?PASS", password));
  ASSERT_TRUE(drv().Press(w, "?OK"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(DataOwner, password);
  EXPECT_EQ(Kept().current, password);
  EXPECT_TRUE(FilesOpen());
  StartWithoutAsking();

  // given up: the program ends with the message that says what to do
  ASSERT_TRUE(WriteOwnerKey(Set(), {}));
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId again = drv().Find("OWNERKEY$WINDOW");
  ASSERT_NE(again, 0u);
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(again, "?CANCEL"));
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_FALSE(drv().halts().empty());
  EXPECT_EQ(drv().halts().back().level, 1);
  EXPECT_EQ(drv().messages().back().text.rfind(Lang(8907), 0), 0u) << drv().messages().back().text;
  EXPECT_EQ(Kept(), OwnerKey{}) << "nothing kept";
}

// A key file the station cannot read is told as not read, naming it and
// why, and not as one that was not written; the password typed then is in
// force for the run, the file is left as it is, and the message of the
// write says why it was not written.
TEST_F(OwnerKeyTest, AKeyFileThatCannotBeReadIsToldSoWithItsNameAndWhy) {
  Prepare();
  const std::string password = DataOwner;
  MakeSomeFiles();
  const std::string path = station_ + "owner.keys";
  struct Case {
    const char* what;
    std::function<bool()> spoil;  // false: not possible here
    const char* why;
  } cases[] = {
      {"owned by another user",
       [&] {
         // only root can give a file away
         return ::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0;
       },
       "принадлежит другому пользователю (uid 65534)"},
      {"a folder in its place",
       [&] {
         fs::remove(path);
         return fs::create_directory(path);
       },
       "не обычный файл"},
      {"not a key file", [&] { return static_cast<bool>(std::ofstream(path, std::ios::trunc) << "something else\n"); },
       "его содержимое не в формате файла ключей"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path);
    ASSERT_TRUE(WriteOwnerKey(Set(), {password, "", {}}));
    if (!c.spoil()) {
      std::printf("not checked here (needs root): %s\n", c.what);
      continue;
    }
    const std::string before = fs::is_regular_file(path) ? ReadAll(path) : std::string();
    DataOwner = DefaultOwnerPassword;
    const std::size_t shown = drv().messages().size();
    drv().QueueMessageAnswer(rt::button::Ok);
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().Settle());
    ASSERT_GT(drv().messages().size(), shown);
    const std::string said = drv().messages()[shown].text;
    EXPECT_EQ(said, Lang(8915) + " (" + path + "): " + c.why);
    EXPECT_EQ(said.find(Lang(8906)), std::string::npos) << said;
    // without its key the station is asked, and goes on with what it was given
    const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
    ASSERT_NE(w, 0u);
    drv().QueueMessageAnswer(rt::button::Ok);
    ASSERT_TRUE(drv().Type(w, "?PASS", password));
    ASSERT_TRUE(drv().Press(w, "?OK"));
    ASSERT_TRUE(drv().WaitAllEnded());
    EXPECT_TRUE(drv().halts().empty());
    EXPECT_EQ(DataOwner, password);
    ASSERT_EQ(drv().messages().size(), shown + 2);
    EXPECT_EQ(drv().messages().back().text, Lang(8906) + " (" + path + "): он не прочитан: " + c.why);
    if (!before.empty()) {
      EXPECT_EQ(ReadAll(path), before) << "left as it was";
    }
  }
  fs::remove_all(path);
}

// ---- a change of the password with its files open -------------------------------

// The data set of the change tests: every owner file and some records under
// "Старый", parameter 100 its verifier.
class OwnerChangeTest : public OwnerKeyTest {
 protected:
  void SetUp() override {
    OwnerKeyTest::SetUp();
    Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, "Старый"}});
    DataOwner = "Старый";
    MakeOwnerFiles();
    MakeSomeFiles();
    Prepare();
    ASSERT_TRUE(Holds("Старый"));
    ASSERT_TRUE(FilesOpen());  // the accounts file takes it too
  }
  // A second station whose key holds only password starts on the data set.
  void SecondStationWith(const std::string& password) {
    ASSERT_TRUE(WriteOwnerKey(Set(), {password, "", {}}));
    DataOwner = DefaultOwnerPassword;
  }
};

TEST_F(OwnerChangeTest, TheFilesThisProcessKeepsOpenTakeTheNewPasswordWithTheOthers) {
  {
    rt::BatonLock lock;
    files::Open(ID, files::kShared);  // as the main frame keeps the counter file
    files::Open(TR, files::kShared);  // and a window its tree
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    drv().QueueMessageAnswer(rt::button::Ok);  // none is wanted; a refusal must not hang the test
    const bool changed = ChangeDataOwner("Новый");
    for (const auto& m : drv().messages()) ADD_FAILURE() << m.text;
    ASSERT_TRUE(changed);
    // the opens go on, on the files now under the new password
    files::Clear(TR);
    files::SetString(TR, TR_NAME, "Склад");
    files::Add(TR);
    EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    EXPECT_EQ(files::Records(TR), 2);
    files::Close(TR);
    files::Close(ID);
  }
  EXPECT_TRUE(EachWhollyUnderOneOf({"Новый"})) << "nothing left for a later start";
  SecondStationWith("Новый");
  StartWithoutAsking();
  EXPECT_EQ(DataOwner, "Новый");
  EXPECT_EQ(Refusing("Новый"), std::vector<std::string>{});
}

// A station holding the counter file (the last group of files SQLite
// attaches) refuses the whole change, named, and every file stays.
TEST(OwnerFileHolder, HoldsTheCounterFileOpen) {
  const char* path = std::getenv("KEST_HOLD_ID");
  if (path == nullptr) GTEST_SKIP() << "the other station of a refused change";
  DataFileName_ID = path;
  DataOwner = std::getenv("KEST_HOLD_OWNER");
  files::Open(ID, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  testing::Touch(std::getenv("KEST_HOLD_READY"));
  EXPECT_TRUE(testing::WaitForFile(std::getenv("KEST_HOLD_GO"), std::chrono::seconds(60)));
  files::Close(ID);
}

TEST_F(OwnerChangeTest, AnotherStationHoldingAnyFileRefusesTheWholeChangeNamingIt) {
  const std::string ready = dir_ + "hold.ready", go = dir_ + "hold.go";
  {
    testing::ChildProcess other("OwnerFileHolder.HoldsTheCounterFileOpen",
                                {"KEST_HOLD_ID=" + std::string(text::TrimRight(DataFileName_ID)),
                                 "KEST_HOLD_OWNER=Старый", "KEST_HOLD_READY=" + ready, "KEST_HOLD_GO=" + go});
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(testing::WaitForFile(ready));
    {
      rt::BatonLock lock;
      drv().QueueMessageAnswer(rt::button::Ok);
      EXPECT_FALSE(ChangeDataOwner("Новый"));
    }
    ASSERT_FALSE(drv().messages().empty());
    EXPECT_NE(drv().messages().back().text.find("id.tps"), std::string::npos) << drv().messages().back().text;
    testing::Touch(go);
    EXPECT_EQ(other.Wait(), 0);
  }
  EXPECT_TRUE(Holds("Старый"));
  EXPECT_EQ(DataOwner, "Старый");
  EXPECT_EQ(Refusing("Старый"), std::vector<std::string>{});
  EXPECT_TRUE(EachWhollyUnderOneOf({"Старый"}));
}

// Parameter 100 already admits the new password while the files are still
// under the old one (a change stopped half-way, or under way elsewhere): a
// station given only the new one is asked for the other, told why, and is
// never let on to a file it cannot open.
TEST_F(OwnerChangeTest, AStationMeetingAChangeUnderWayIsAskedForTheOtherPassword) {
  Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, OwnerVerifier("Новый")}});
  SecondStationWith("Новый");
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
  ASSERT_NE(w, 0u);
  // the station cannot tell a change from a file of another data set:
  // the file is named, and the change is told as what it may be
  const std::string note = drv().Read(w, "?NOTE");
  EXPECT_EQ(note.rfind(Lang(8911) + " (" + dir_, 0), 0u) << note;
  EXPECT_TRUE(note.ends_with(".tps). " + Lang(8914))) << note;
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Type(w, "?PASS", "Другой"));
  ASSERT_TRUE(drv().Press(w, "?OK"));
  ASSERT_FALSE(drv().messages().empty());
  EXPECT_EQ(drv().messages().back().text, Lang(8905));
  ASSERT_TRUE(drv().Type(w, "?PASS", "Старый"));
  ASSERT_TRUE(drv().Press(w, "?OK"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(DataOwner, "Новый");
  EXPECT_EQ(Kept(), (OwnerKey{"Новый", "", {"Старый"}}));
  EXPECT_TRUE(FilesOpen());
  CatchUpAsAStartDoes();
  EXPECT_TRUE(EachWhollyUnderOneOf({"Новый"}));
}

// A data file of another data set (put in the folder, or named by the
// paths) opens with no password the station keeps, though no change of
// the password was made: the window names that file as one under a
// password the station does not know, says nothing of a change but as a
// possibility, and giving up leaves every file as it was.
TEST_F(OwnerChangeTest, AFileOfAnotherDataSetIsNamedAsUnderAPasswordTheStationDoesNotKnow) {
  {
    // the equipment file of another data set, copied over this one's
    rt::BatonLock lock;
    static std::string otherOwner, otherPath;
    static files::Declaration other = HRD;
    other.owner = &otherOwner;
    other.path = &otherPath;
    otherOwner = "Чужой набор";
    fs::create_directories(dir_ + "other");
    otherPath = dir_ + "other/hard.tps";
    files::Create(other);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    fs::copy_file(otherPath, DataFileName_HARD, fs::copy_options::overwrite_existing);
  }
  const std::string foreign = ReadAll(DataFileName_HARD);
  SecondStationWith("Старый");
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
  ASSERT_NE(w, 0u);
  const std::string note = drv().Read(w, "?NOTE");
  EXPECT_EQ(note, Lang(8911) + " (" + DataFileName_HARD + "). " + Lang(8914));
  EXPECT_EQ(note.find("Пароль владельца меняется"), std::string::npos) << "no change is claimed: " << note;
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(w, "?CANCEL"));
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_EQ(drv().halts().size(), 1u);
  EXPECT_EQ(drv().halts().back().level, 1);
  EXPECT_EQ(drv().messages().back().text.rfind(Lang(8907), 0), 0u) << drv().messages().back().text;
  EXPECT_EQ(ReadAll(DataFileName_HARD), foreign) << "the foreign file is left as it was";
  EXPECT_TRUE(Holds("Старый"));
  EXPECT_EQ(Kept(), (OwnerKey{"Старый", "", {}}));
}

}  // namespace
}  // namespace kest::core

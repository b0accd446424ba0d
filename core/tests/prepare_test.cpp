#include "core/prepare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/parameters.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "core/tests/startup_fixture.h"
#include "core/window_texts.h"
#include "platform/runtime/renderer.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

using testing::Station;

// What a person would have seen of the preparation window, which closes
// before the test could look at it.
class PrepareWatch : public runtime::WindowObserver {
 public:
  PrepareWatch() { runtime::AddObserver(this); }
  ~PrepareWatch() override { runtime::RemoveObserver(this); }
  void windowOpened(runtime::Window& w) override {
    if (w.desc().label != "Prepare:Work") return;
    titles.push_back(w.title());
    kinds.push_back(w.kind());
  }
  void windowChanged(runtime::Window& w, int control, runtime::Prop prop) override {
    if (w.desc().label != "Prepare:Work" || control <= 0) return;
    const runtime::ControlState* c = w.control(control);
    if (c->use == "?STATUS" && prop == runtime::Prop::ScreenText && !c->value.empty() &&
        (statuses.empty() || statuses.back() != c->value))
      statuses.push_back(c->value);
    if (c->use == "?PROGRESS1") {
      if (progress.empty() || progress.back() != c->progress) progress.push_back(c->progress);
      rangeHigh = c->rangeHigh;
    }
  }
  void windowClosed(runtime::Window& w) override {
    if (w.desc().label == "Prepare:Work") ++closed;
  }
  std::vector<std::string> titles, statuses;
  std::vector<runtime::WindowKind> kinds;
  std::vector<long> progress;
  long rangeHigh = 0;
  int closed = 0;
};

class Prepare : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
  }
  // Runs the preparation window on a thread of its own, as the frame would.
  void Run() {
    driver().Start([] { Prepare_Work(); });
    ASSERT_TRUE(driver().Settle());
  }
  PrepareWatch watch;
};

TEST_F(Prepare, TakesTheSettingsAndFillsTheIconList) {
  PutAllPaths();
  PutIni("Interface", "Language", "2");
  PutIni("Interface", "Debug", "0");
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(LanguageNumber, 2);
  EXPECT_EQ(DebugTexts, 0);
  EXPECT_TRUE(driver().messages().empty()) << "every path was found";
  ASSERT_EQ(IconQueue.size(), 106u);
  for (long n = 1; n <= 106; ++n) {
    EXPECT_EQ(IconQueue[static_cast<size_t>(n - 1)].IC_NO, n);
    EXPECT_EQ(IconQueue[static_cast<size_t>(n - 1)].IC_ID, n);
  }
  EXPECT_FALSE(DataOwner.empty());
  EXPECT_NE(DataOwner, DefaultOwnerPassword) << "a new data set gets a password of its own";
  EXPECT_EQ(DataFileName_HARD, dir_ + "data/hard.tps");
  EXPECT_EQ(watch.kinds, std::vector<runtime::WindowKind>{runtime::WindowKind::Plain});
  EXPECT_EQ(watch.closed, 1);
  EXPECT_EQ(watch.rangeHigh, 3);
  EXPECT_EQ(watch.progress.back(), 2) << "the bar never reaches its end";
  EXPECT_TRUE(std::filesystem::exists(profile_ + "ZRM_NLS.ini"));
}

// The title is set as the window opens, before the settings are read.
TEST_F(Prepare, TitleIsAlwaysTheRussianTextWithoutItsNumber) {
  struct Case {
    const char* language;
    const char* debug;
  };
  for (const Case& c : {Case{"1", "0"}, Case{"2", "0"}, Case{"2", "1"}, Case{"1", "1"}}) {
    PutIni("Interface", "Language", c.language);
    PutIni("Interface", "Debug", c.debug);
    LanguageNumber = 1;
    DebugTexts = 0;
    watch.titles.clear();
    watch.statuses.clear();
    PutAllPaths();
    Run();
    ASSERT_TRUE(driver().WaitAllEnded());
    ASSERT_EQ(watch.titles.size(), 1u);
    EXPECT_EQ(watch.titles[0], Lang(1800)) << c.language << c.debug;
    // the status line follows the settings, cut to its 20 characters
    std::string prefix = std::string(c.debug) == "1" ? "#1801#" : "";
    const long lang = std::string(c.language) == "2" ? 2 : 1;
    ASSERT_FALSE(watch.statuses.empty());
    EXPECT_EQ(watch.statuses.front(), text::Clip(prefix + Lang(1801, lang), 20));
    prefix = std::string(c.debug) == "1" ? "#1803#" : "";
    EXPECT_EQ(watch.statuses.back(), text::Clip(prefix + Lang(1803, lang), 20));
  }
}

TEST_F(Prepare, MissingPathsGiveOneNoticeAndTheirDefaultNames) {
  // a station with no key at all
  Run();
  ASSERT_EQ(driver().messages().size(), 1u);
  EXPECT_EQ(driver().messages()[0].text, Lang(1802));
  EXPECT_EQ(driver().messages()[0].caption, Lang(22));
  EXPECT_EQ(driver().messages()[0].icon, runtime::icon::Hand);
  EXPECT_TRUE(driver().IsOpen(driver().Find("Prepare:Work"))) << "the start waits for the notice";
  ASSERT_TRUE(driver().AnswerMessage(runtime::button::Ok));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(DataFileName_HARD, dir_ + "hard.tps");
  EXPECT_EQ(IconQueue.size(), 106u);
}

TEST_F(Prepare, OnlyOneMissingPathTakesItsDefault) {
  PutAllPaths();
  settings::MachineStore store = settings::Machine();
  settings::StoreKey key;
  ASSERT_EQ(store.OpenKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
  ASSERT_EQ(store.DeleteValue(key, "HWIZ:FILE"), 0);
  driver().QueueMessageAnswer(runtime::button::Ok);
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(driver().messages().size(), 1u);
  EXPECT_EQ(DataFileName_HWIZ, dir_ + "hwiz.tps");
  EXPECT_EQ(DataFileName_TTYP, dir_ + "data/ttyp.tps");
}

// The paths a station's set-up writes name no asset file: it lies beside
// the equipment file, and the start says nothing is missing.
TEST_F(Prepare, WithoutAnAssetPathNothingIsMissingAndItLiesInTheDataFolder) {
  PutAllPaths();
  settings::MachineStore store = settings::Machine();
  settings::StoreKey key;
  ASSERT_EQ(store.OpenKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
  ASSERT_EQ(store.DeleteValue(key, "ASSET:FILE"), 0);
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_TRUE(driver().messages().empty());
  EXPECT_EQ(DataFileName_ASSET, dir_ + "data/asset.tps");
}

// Asset records an earlier start kept beside the program: the next start
// moves them into the data folder's asset file, under the data set's
// password, and the file beside the program goes once every record of it
// is there; one the data folder holds otherwise stays, and so does the
// file, with a message.
class StrayAssets : public Prepare {
 protected:
  struct Asset {
    long hid;
    const char* number;
    long price;  // in cents
  };
  // Records into the asset file at path, under the data set's password.
  void Write(const std::string& path, std::initializer_list<Asset> assets) {
    runtime::BatonLock lock;
    const std::string kept = DataFileName_ASSET;
    DataFileName_ASSET = path;
    ASSERT_EQ(FileOpen_AST(), 0);
    for (const Asset& a : assets) {
      files::Clear(AST);
      files::SetInt(AST, AST_HID, a.hid);
      files::SetString(AST, AST_INVNO, a.number);
      files::SetReal(AST, AST_PRICE, static_cast<double>(a.price) / 100);
      files::Add(AST);
      EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    }
    FileClose_AST();
    DataFileName_ASSET = kept;
  }
  // The records of the data folder's asset file: HID -> number, price.
  std::map<long, std::pair<std::string, long>> Stored() {
    runtime::BatonLock lock;
    std::map<long, std::pair<std::string, long>> out;
    EXPECT_EQ(FileOpen_AST(), 0);
    files::Set(AST);
    for (files::Next(AST); files::ErrorCode() == 0; files::Next(AST))
      out[static_cast<long>(files::GetInt(AST, AST_HID))] = {
          std::string(text::TrimRight(files::GetString(AST, AST_INVNO))),
          static_cast<long>(files::GetReal(AST, AST_PRICE) * 100 + 0.5)};
    FileClose_AST();
    return out;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A first start makes the data set and its password.
  void SetUp() override {
    Prepare::SetUp();
    PutAllPaths();
    settings::MachineStore store = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(store.OpenKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    ASSERT_EQ(store.DeleteValue(key, "ASSET:FILE"), 0);
    Run();
    ASSERT_TRUE(driver().WaitAllEnded());
    ASSERT_TRUE(driver().messages().empty());
  }
  void TearDown() override {
    DataOwner.clear();
    Prepare::TearDown();
  }
  std::string stray() const { return dir_ + "asset.tps"; }
};

TEST_F(StrayAssets, TheNextStartMovesThemIntoTheDataFolder) {
  Write(stray(), {{10, "INV-0001", 123456}, {11, "INV-0002", 99}});
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_TRUE(driver().messages().empty());
  EXPECT_FALSE(std::filesystem::exists(stray()));
  const std::map<long, std::pair<std::string, long>> expected = {{10, {"INV-0001", 123456}}, {11, {"INV-0002", 99}}};
  EXPECT_EQ(Stored(), expected);
  // kept under the data set's password: no record text in the clear
  EXPECT_EQ(Bytes(dir_ + "data/asset.tps").find("INV-0001"), std::string::npos);
  // the next start finds nothing to move and adds nothing
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(Stored(), expected);
}

TEST_F(StrayAssets, AMoveStoppedAfterItsCommitEndsAtTheNextStartWithoutTwins) {
  // what a stop between the commit and the removal leaves: both files
  // with the same records
  Write(stray(), {{10, "INV-0001", 500}});
  Write(dir_ + "data/asset.tps", {{10, "INV-0001", 500}});
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_TRUE(driver().messages().empty());
  EXPECT_FALSE(std::filesystem::exists(stray()));
  EXPECT_EQ(Stored(), (std::map<long, std::pair<std::string, long>>{{10, {"INV-0001", 500}}}));
}

TEST_F(StrayAssets, ARecordTheDataFolderHoldsOtherwiseKeepsTheFileBesideTheProgram) {
  Write(dir_ + "data/asset.tps", {{10, "INV-0001", 500}});
  Write(stray(), {{10, "INV-0001", 700}, {12, "INV-0003", 42}});
  driver().QueueMessageAnswer(runtime::button::Ok);
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  ASSERT_EQ(driver().messages().size(), 1u);
  EXPECT_EQ(driver().messages()[0].text.rfind(Lang(8913), 0), 0u) << driver().messages()[0].text;
  EXPECT_NE(driver().messages()[0].text.find(stray()), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(stray()));
  // the data folder's record stands; the other one joined it
  EXPECT_EQ(Stored(), (std::map<long, std::pair<std::string, long>>{{10, {"INV-0001", 500}}, {12, {"INV-0003", 42}}}));
}

TEST_F(Prepare, UnreadableSettingsMeanLanguageOneAndNoDebug) {
  PutAllPaths();
  std::ofstream(dir_ + "kest.INI") << "\x01\x02 garbage [Interface\nLanguage=2\n";
  Run();
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(LanguageNumber, 1);
  EXPECT_EQ(DebugTexts, 0);
}

TEST_F(Prepare, ProgramParametersTakeTheOwnerWhenTheyAreBuilt) {
  PutAllPaths();
  // the program's own routine is put back after: the other tests of the
  // process run it
  const runtime::Procedure* registered = runtime::FindProcedure("Prepare:STP");
  const runtime::Procedure kept = registered != nullptr ? *registered : runtime::Procedure{};
  runtime::RegisterProcedure("Prepare:STP", [] { DataOwner = "from-parameters"; });
  Run();
  const bool ended = driver().WaitAllEnded();
  runtime::RegisterProcedure("Prepare:STP", kept);
  ASSERT_TRUE(ended);
  EXPECT_EQ(DataOwner, "from-parameters");
  DataOwner.clear();
}

}  // namespace
}  // namespace kest::core

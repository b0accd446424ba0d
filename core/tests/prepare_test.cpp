#include "core/prepare.h"

#include <gtest/gtest.h>

#include "core/registry_paths.h"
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

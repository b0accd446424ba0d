// The data-file path settings: the seventeen rows, editing one path, one
// directory for all, the save (all values or none, in their order, a blank
// one deleted) and the questions on closing.
#include "core/db_names.h"

#include <gtest/gtest.h>

#include "core/registry_paths.h"
#include "core/tests/parameters_fixture.h"
#include "platform/runtime/dialogs.h"
#include "platform/settings/machine_store.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::ParametersStation;

// A store that logs every change and can refuse the n-th write.
class LoggingStore : public settings::MemoryStoreSource {
 public:
  // Counts the writes under every path but logs only those under a path ending in "Paths", so the
  // tests can compare the log with the save alone. The count is raised before the comparison, so
  // the first write is number 1 and a failAt of 0 refuses nothing. Because the test is for
  // equality, just one write is refused: later ones, such as those that put old values back, go
  // through. A refused write is neither logged nor stored.
  long SetValue(std::string_view path, const settings::StoreValue& value) override {
    if (++writes == failAt) return settings::kStoreCantWrite;
    if (path.ends_with("Paths")) log.push_back("set " + value.name);
    return MemoryStoreSource::SetValue(path, value);
  }
  // Deletions are logged in the same list as writes, which lets a test see where among the writes
  // a deletion fell. They are not counted, so failAt cannot refuse one.
  long DeleteValue(std::string_view path, std::string_view name) override {
    if (path.ends_with("Paths")) log.push_back("del " + std::string(name));
    return MemoryStoreSource::DeleteValue(path, name);
  }
  std::vector<std::string> log;
  int writes = 0;
  int failAt = 0;
};

// The order in which a save must touch the values. It is not the order of the rows in the window:
// TREE is the first row there but the tenth value here. The log is compared exactly, including the
// case of the letters.
const std::vector<std::string> kWriteOrder = {
    "STP:File",  "ID:File",  "BHARD:File", "BSOFT:File", "TYPE:File", "VEND:File",
    "SPC:File",  "SSOFT:File", "SOFT:File", "TREE:File", "HARD:File", "USR:File",
    "ACC:File",  "ICON:File", "TTYP:FILE", "SWIZ:FILE",  "HWIZ:FILE",
    "ASSET:FILE"};

class DbNamesTest : public ParametersStation {
 protected:
  void SetUp() override {
    // The store is put in place after the base set-up and before a test opens the window, so the
    // log starts empty. The row variables are copied here as well; a test that changes one of them
    // afterwards must change before_ to match.
    ParametersStation::SetUp();
    RegisterDbNamesProcedures();
    store_ = std::make_shared<LoggingStore>();
    settings::SetMachineSource(store_);
    for (const DataPathRow& r : DataPathRows()) before_.push_back(*r.value);
  }
  rt::WindowId Open() {
    drv().Start("Config:DBNames");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P14$WINDOW");
  }
  std::vector<std::string> Variables() {
    std::vector<std::string> out;
    for (const DataPathRow& r : DataPathRows()) out.push_back(*r.value);
    return out;
  }
  std::string Stored(std::string_view name) {
    return RegRead(settings::Root::kLocalMachine, CompanyKey, "<none>", name, "Paths");
  }
  // A row's description as the window holds it: cut to 30 characters.
  std::string Desc(long number) { return std::string(text::TrimRight(text::Clip(Lang(number), 30))); }
  std::shared_ptr<LoggingStore> store_;
  std::vector<std::string> before_;
};

TEST_F(DbNamesTest, EveryRowWithItsTextAndPath) {
  const rt::WindowId w = Open();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), Lang(1980));
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::Format),
            "109L~" + Lang(1981) + "~L(2)@s30@1020L~" + Lang(1982) + "~L(2)@s255@");
  const auto rows = Shown(w, "?LIST1");
  ASSERT_EQ(rows.size(), 18u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows 0 to 16 take the texts 1988 to 2004 in turn, and the eighteenth takes 9200, outside
    // that run.
    EXPECT_EQ(rows[i].at(0), Desc(i < 17 ? 1988 + static_cast<long>(i) : 9200)) << i;
    EXPECT_EQ(rows[i].at(1), before_[i]) << i;
  }
  EXPECT_EQ(rows[0].at(1), dir_ + "tree.tps");
  // closing without a button asks nothing and writes nothing
  const size_t asked = drv().messages().size();
  ASSERT_TRUE(drv().Close(w));
  EXPECT_EQ(drv().messages().size(), asked);
  EXPECT_TRUE(store_->log.empty());
}

TEST_F(DbNamesTest, ACancelledEditStillAsksAndNoKeepsEverything) {
  const rt::WindowId w = Open();
  // Rows are chosen counting from 1, while before_ counts from 0: row 3 is before_[2], with text
  // 1988 + 2 = 1990.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  // No choice stands for a cancelled file dialog. Choices and answers are queued before the press
  // or close that will ask for them.
  drv().QueueFileChoice(std::nullopt);
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  const auto dialog = drv().fileDialogs().back();
  EXPECT_EQ(dialog.kind, rt::FileDialogKind::OpenExisting);
  EXPECT_EQ(dialog.title, Desc(1990));
  EXPECT_EQ(dialog.initial, before_[2]);
  EXPECT_EQ(dialog.patterns, Lang(700));
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Close(w));
  const rt::MessageArgs m = drv().messages().back();
  EXPECT_EQ(m.text, Lang(1986));
  EXPECT_EQ(m.caption, Lang(1987));
  EXPECT_EQ(m.icon, rt::icon::Question);
  EXPECT_EQ(m.defaultButton, rt::button::No);
  EXPECT_FALSE(drv().IsOpen(w));
  EXPECT_TRUE(store_->log.empty());
  EXPECT_EQ(Variables(), before_);
}

TEST_F(DbNamesTest, SaveWritesEveryValueInOrderDeletesABlankOneAndTellsOfTheNextStart) {
  // The blank path is set before the window opens, because the window reads the variables then. It
  // is the fifth row, hence index 4 in before_.
  DataFileName_SPC = "";
  before_[4] = "";
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2, rt::key::MouseLeftDouble));  // a double click edits too
  drv().QueueFileChoice(std::string("/srv/data/hard.tps"));
  // Checked before the button is pressed, so this one dialog can only come from the double click.
  ASSERT_EQ(drv().fileDialogs().size(), 1u);
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));  // the same row again, through the button
  EXPECT_EQ(Shown(w, "?LIST1").at(1).at(1), "/srv/data/hard.tps");
  // Two answers, used in turn: Yes to the question whether to save, then Ok to the notice that
  // follows.
  drv().QueueMessageAnswer(rt::button::Yes);
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  std::vector<std::string> expected;
  // The deletion must stand at the blank value's own place in the order, seventh, not before or
  // after all the writes.
  for (const std::string& n : kWriteOrder) expected.push_back((n == "SPC:File" ? "del " : "set ") + n);
  EXPECT_EQ(store_->log, expected);
  EXPECT_EQ(Stored("HARD:File"), "/srv/data/hard.tps");
  // The value was written as "TREE:File" and is read here as "Tree:File", so names in the store
  // are found whatever their case.
  EXPECT_EQ(Stored("Tree:File"), dir_ + "tree.tps");
  EXPECT_EQ(Stored("SPC:File"), "<none>");
  EXPECT_EQ(drv().messages().back().text, Lang(2008));
  EXPECT_EQ(Variables(), before_) << "the files of this run stay where they are";
  // saved: closing asks nothing more
  const size_t asked = drv().messages().size();
  ASSERT_TRUE(drv().Close(w));
  EXPECT_EQ(drv().messages().size(), asked);
}

TEST_F(DbNamesTest, OneDirectoryForAllKeepsEachFileName) {
  struct Case {
    const char* chosen;
    const char* tree;
  };
  // A separator is added only where the chosen directory does not end in one: "/mnt/new" gains a
  // slash, "/" is not doubled, and "D:\DATA\" keeps its backslash.
  for (const Case c : {Case{"/mnt/new", "/mnt/new/tree.tps"}, Case{"/", "/tree.tps"}, Case{"D:\\DATA\\", "D:\\DATA\\tree.tps"}}) {
    const rt::WindowId w = Open();
    drv().QueueMessageAnswer(rt::button::Yes);
    drv().QueueFileChoice(std::string(c.chosen));
    ASSERT_TRUE(drv().Press(w, "?BUTTON2"));
    // A copy of the list, so that the reference taken from it stays valid while the driver goes
    // on.
    const auto all = drv().messages();
    const rt::MessageArgs& m = all.back();
    EXPECT_EQ(m.text, Lang(10));
    EXPECT_EQ(m.caption, Lang(2));
    EXPECT_EQ(m.icon, rt::icon::Question) << "a question, not an error";
    EXPECT_EQ(m.defaultButton, rt::button::No);
    EXPECT_EQ(drv().fileDialogs().back().kind, rt::FileDialogKind::Directory);
    EXPECT_EQ(drv().fileDialogs().back().title, Desc(9200)) << "the last row added";
    const auto rows = Shown(w, "?LIST1");
    EXPECT_EQ(rows.at(0).at(1), c.tree);
    // The 8 is the length of "tree.tps": "/mnt/new/tree.tps" is cut to "/mnt/new/", and the other
    // file name is put after it.
    EXPECT_EQ(rows.at(16).at(1), std::string(c.tree).substr(0, std::string(c.tree).size() - 8) + "hwiz.tps");
    EXPECT_EQ(rows.at(17).at(1), std::string(c.tree).substr(0, std::string(c.tree).size() - 8) + "asset.tps");
    // Answering No leaves variables and store untouched, so the next case starts from the same
    // paths.
    drv().QueueMessageAnswer(rt::button::No);
    ASSERT_TRUE(drv().Close(w));
    EXPECT_TRUE(store_->log.empty());
  }
}

TEST_F(DbNamesTest, APathTooLongIsRefusedAndNothingIsWritten) {
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 17));
  drv().QueueFileChoice("/" + std::string(600, 'a'));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  drv().QueueMessageAnswer(rt::button::Yes);
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  const rt::MessageArgs m = drv().messages().back();
  EXPECT_EQ(m.text, Lang(2006) + " " + Desc(2004));
  // The long path belongs to a value late in the order. An empty log therefore means the lengths
  // are checked before the first write, not as each value is reached.
  EXPECT_TRUE(store_->log.empty());
  EXPECT_EQ(Variables(), before_);
  // The refused save leaves the edit pending, so closing asks again.
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Close(w));
}

TEST_F(DbNamesTest, AWriteThatFailsHalfWayLeavesTheStoreAsBefore) {
  store_->failAt = 5;
  const rt::WindowId w = Open();
  drv().QueueMessageAnswer(rt::button::Yes);
  drv().QueueFileChoice(std::string("/mnt/new"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON2"));
  drv().QueueMessageAnswer(rt::button::Yes);
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  EXPECT_EQ(drv().messages().back().text, Lang(2007));
  for (const std::string& n : kWriteOrder) EXPECT_EQ(Stored(n), "<none>") << n;
  EXPECT_EQ(Variables(), before_);
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Close(w));
}

TEST_F(DbNamesTest, WithoutTheAdministratorRightTheWindowRefuses) {
  LogIn("12Сидоров");
  drv().Start("Config:DBNames");
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastMessage().text, "Для этого нужны права администратора.");
  // Find gives 0 when no such window is open: the refusal comes instead of the window, not on top
  // of it.
  EXPECT_EQ(drv().Find("P14$WINDOW"), 0u);
  AnswerOk();
}

}  // namespace
}  // namespace kest::core

// Toolbar settings: the user number, the layout of ACC:DATA, the records
// the settings window makes and saves, and its questions.
#include "core/toolbar_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "core/login.h"
#include "core/tests/parameters_fixture.h"
#include "core/toolbars.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::ParametersStation;

// Tests the plain functions that pack numbers and flags into a record's text first, with no window
// open, then drives the settings window and reads the ACC records behind it. The window tests
// share a fixture that starts each test with no toolbar marked as running and closes what is left
// open afterwards. Records belong to the number the logged-in surname begins with, so the tests
// that log nobody in look under user 0. An answer to a message box is queued before the step that
// raises the box.
TEST(ToolbarLayoutTest, TheUserNumberIsTheNumberASurnameBeginsWith) {
  struct Case {
    const char* surname;
    long number;
  };
  // Blanks before the number are skipped and a minus counts when a digit follows, so "-Тире" gives
  // 0. A number too long for 32 bits stops at the nearest limit instead of wrapping round. The
  // lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit int.
  const Case cases[] = {
      {"12Сидоров", 12},        {"Петров", 0},           {"  7 Иванов", 7},
      {"-3Минусов", -3},        {"-Тире", 0},            {"", 0},
      {"007", 7},               {"99999999999Длинный", 2147483647},
      {"-99999999999Длинный", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolbarUserNumber(c.surname), c.number) << c.surname;
}

TEST(ToolbarLayoutTest, FieldsHoldLeftAlignedNumbersAndReadTheirStart) {
  std::string data;
  SetDataNumber(data, 0, 4, 12345);  // a longer text keeps its first four characters
  EXPECT_EQ(data, "1234");
  // The text ends at 4 here, so the write lengthens it: "-56" is filled with two blanks to its
  // width of 5, making 9 characters in all.
  SetDataNumber(data, 4, 5, -56);
  EXPECT_EQ(data, "1234-56  ");
  EXPECT_EQ(DataNumber(data, 0, 4), 1234);
  EXPECT_EQ(DataNumber(data, 4, 5), -56);
  EXPECT_EQ(DataNumber(data, 20, 2), 0) << "a field beyond the data";
  EXPECT_EQ(DataNumber(" x1", 0, 3), 0);
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "
  // 8z" is 8, while " x1" above has no number at its start and gives 0.
  EXPECT_EQ(DataNumber("  8z", 0, 4), 8);
}

TEST(ToolbarLayoutTest, ANewRecordHasTheHeadTheFlagsAndOneBlank) {
  const std::map<std::string_view, size_t> sizes = {
      {"TBAR:SETUP", 121}, {"TBAR:DBASE", 131}, {"TBAR:CHECKS", 111}, {"TBAR:WIZARD", 129}, {"TBAR:CLIPBOARD", 113}};
  // A record is 4 + 5 characters of position, 99 blanks, the flags, then one blank, so the flags
  // start at 108. For TBAR:WIZARD, five flags of width 4 make 108 + 20 + 1 = 129. A layout whose
  // name is not in the table makes at() throw, so a new toolbar needs its size added here.
  for (const ToolbarLayout& l : ToolbarLayouts()) {
    const std::string data = NewToolbarData(l);
    EXPECT_EQ(data.size(), sizes.at(l.name)) << l.name;
    std::string flags;
    for (size_t i = 0; i < l.count(); ++i) flags += "1" + std::string(l.width - 1, ' ');
    EXPECT_EQ(data, "0   0    " + std::string(99, ' ') + flags + " ") << l.name;
  }
  const ToolbarLayout& wizard = *FindToolbarLayout("TBAR:WIZARD");
  std::string data = NewToolbarData(wizard);
  SetItemFlag(data, wizard, 3, 0);
  // Items count from 1: the third flag of width 4 stands at 108 + 2 * 4 = 116.
  EXPECT_EQ(data[116], '0');
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(ItemFlag(data, wizard, i), i == 3 ? 0 : 1);
}

class ToolbarSettingsTest : public ParametersStation {
 protected:
  void SetUp() override {
    ParametersStation::SetUp();
    RegisterToolbarSettingsProcedures();
    RegisterToolbarProcedures();
    // These globals outlive a test, so a value left by the one before would carry over into this
    // one.
    ToolbarsStarted = false;
    ToolbarThread_SETUP = ToolbarThread_DBASE = ToolbarThread_WIZARD = 0;
  }
  void TearDown() override {
    CloseAll();
    ParametersStation::TearDown();
  }
  // Closes every window as a user would; message boxes are answered No
  // (or OK). The wizard toolbar's label is the message box's too, so a box
  // is told by its mark, not its label.
  void CloseAll() {
    // A close may raise a question, which is then the top window and gets its answer in the next
    // round. The limit of 40 keeps a window that will not go from hanging the test.
    for (int i = 0; i < 40; ++i) {
      rt::WindowId w = drv().Top();
      if (w == 0) break;
      bool box = false;
      {
        // The baton is held just for this look and given back before the driver is called.
        rt::BatonLock lock;
        if (auto* win = rt::FindWindow(w)) box = win->IsMessageBox();
      }
      if (box) {
        // A box without a No button refuses the first answer and is then given OK.
        if (!drv().AnswerMessage(rt::button::No)) drv().AnswerMessage(rt::button::Ok);
      } else {
        drv().Close(w);
      }
    }
    EXPECT_TRUE(drv().WaitAllEnded());
  }
  rt::WindowId OpenSettings() {
    drv().Start("Property:Toolbar");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P13$WINDOW");
  }
  struct Record {
    long user;
    std::string id, data;
  };
  std::vector<Record> Records() {
    rt::BatonLock lock;
    std::vector<Record> out;
    files::Open(ACC, files::kShared);
    files::Set(ACC, ACC_BY_USR);
    for (;;) {
      files::Next(ACC);
      if (files::ErrorCode() != 0) break;
      // The id is trimmed so that it compares equal to a plain name; the data keeps its trailing
      // blanks, which are part of the layout.
      out.push_back({static_cast<long>(files::GetInt(ACC, ACC_ID_USR)),
                     std::string(text::TrimRight(files::GetString(ACC, ACC_ID))), files::BlobGet(ACC, ACC_DATA)});
    }
    files::Close(ACC);
    return out;
  }
  void DeleteRecord(long user, const char* id) {
    rt::BatonLock lock;
    files::Open(ACC, files::kShared);
    // Makes the record the current one, which is what Delete then removes.
    ASSERT_TRUE(ReadToolbarRecord(user, id));
    files::Delete(ACC);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(ACC);
  }
};

TEST_F(ToolbarSettingsTest, TheFirstOpeningMakesFiveRecordsWithTheExactBytes) {
  LogIn("12Сидоров");
  const rt::WindowId w = OpenSettings();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), Lang(1004));
  EXPECT_EQ(drv().Read(w, "?LIST2", Prop::Format), "160L(2)J~" + Lang(2151) + "~C(0)@s40@");
  EXPECT_EQ(drv().Read(w, "?LIST4", Prop::Format), "160L(2)|MJ~" + Lang(2151) + "~C@s40@");
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 1), "~ok.ico");
  const auto rows = Shown(w, "?LIST1");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{Lang(2155), "1"}));
  const auto records = Records();
  ASSERT_EQ(records.size(), 5u);
  const std::map<std::string, size_t> sizes = {
      {"TBAR:SETUP", 121}, {"TBAR:DBASE", 131}, {"TBAR:CHECKS", 111}, {"TBAR:WIZARD", 129}, {"TBAR:CLIPBOARD", 113}};
  for (const Record& r : records) {
    EXPECT_EQ(r.user, 12) << r.id;
    EXPECT_EQ(r.data.size(), sizes.at(r.id)) << r.id;
    EXPECT_EQ(r.data, NewToolbarData(*FindToolbarLayout(r.id))) << r.id;
  }
  // Spells the bytes of one record out, so that the check does not rest on NewToolbarData alone.
  for (const Record& r : records) {
    if (r.id == "TBAR:SETUP") {
      EXPECT_EQ(r.data, "0   0    " + std::string(99, ' ') + "1 1 1 1 1 1  ");
    }
  }
  // closing without a change asks nothing
  const size_t asked = drv().messages().size();
  ASSERT_TRUE(drv().Close(w));
  EXPECT_EQ(drv().messages().size(), asked);
}

TEST_F(ToolbarSettingsTest, ADoubleClickFlipsAFlagAndEveryAlertMakesTheCloseAsk) {
  const rt::WindowId w = OpenSettings();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 2));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 4, rt::key::MouseLeftDouble));
  EXPECT_EQ(Shown(w, "?LIST2").at(3).at(1), "0");
  // The second double-click brings the flag back to its old value, yet the close below still asks:
  // the question follows from the clicks, not from a difference in the data.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 4, rt::key::MouseLeftDouble));
  EXPECT_EQ(Shown(w, "?LIST2").at(3).at(1), "1");
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Close(w));
  const rt::MessageArgs m = drv().messages().back();
  EXPECT_EQ(m.text, Lang(1986));
  EXPECT_EQ(m.caption, Lang(2152));
  EXPECT_EQ(m.icon, rt::icon::Question);
  EXPECT_EQ(m.buttons, std::to_string(rt::button::Yes | rt::button::No));
  EXPECT_EQ(m.defaultButton, 0);
  EXPECT_FALSE(drv().IsOpen(w));
}

TEST_F(ToolbarSettingsTest, SaveWritesTheFlagsAndKeepsThePosition) {
  {
    const rt::WindowId w = OpenSettings();
    ASSERT_TRUE(drv().Close(w));
  }
  CloseAll();
  // a position the toolbar wrote meanwhile
  {
    rt::BatonLock lock;
    files::Open(ACC, files::kShared);
    ASSERT_TRUE(ReadToolbarRecord(0, "TBAR:WIZARD"));
    std::string data = files::BlobGet(ACC, ACC_DATA);
    SetDataNumber(data, 0, 4, 1234);
    SetDataNumber(data, 4, 5, 56);
    files::BlobSet(ACC, ACC_DATA, data);
    files::Put(ACC);
    files::Close(ACC);
  }
  const rt::WindowId w = OpenSettings();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 5));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST5", 3, rt::key::MouseLeftDouble));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  for (const Record& r : Records()) {
    if (r.id != "TBAR:WIZARD") continue;
    // The two fields touch: "1234" fills its four characters and "56   " follows at once.
    EXPECT_EQ(r.data.substr(0, 9), "123456   ");
    EXPECT_EQ(r.data.substr(108), "1   1   0   1   1    ");
  }
}

TEST_F(ToolbarSettingsTest, AFailedSaveClosesAndAsksAgainUntilTheUserLetsGo) {
  const rt::WindowId w = OpenSettings();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2, rt::key::MouseLeftDouble));
  // Removed after the window has opened, since the opening makes records. The double-click changed
  // a flag in another list, so the save writes records beyond the one that was changed.
  DeleteRecord(0, "TBAR:DBASE");  // another station
  drv().QueueMessageAnswer(rt::button::Ok);   // the failed write
  drv().QueueMessageAnswer(rt::button::Yes);  // save again?
  drv().QueueMessageAnswer(rt::button::Ok);   // fails again
  drv().QueueMessageAnswer(rt::button::No);   // let it go
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  const auto all = drv().messages();
  ASSERT_EQ(all.size(), 4u);
  // Failures and questions alternate, so the error boxes are the first and the third. Their text
  // is compared by its beginning, as more follows the fixed part.
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(all[i].text.rfind(Lang(2153) + " ", 0), 0u) << all[i].text;
    EXPECT_EQ(all[i].caption, "Error");
    EXPECT_EQ(all[i].icon, rt::icon::Hand);
  }
  EXPECT_EQ(all[1].text, Lang(1986));
  EXPECT_EQ(all[3].text, Lang(1986));
  EXPECT_FALSE(drv().IsOpen(w));
}

}  // namespace
}  // namespace kest::core

// Who may change the structure and the directories, and what a user
// without the right is told.
#include "inventory/rights.h"

#include <gtest/gtest.h>

#include "core/accounts.h"
#include "core/tests/accounts_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
namespace right = core::right;

// Logs in users who hold different rights and checks three things: which rights HasRight grants,
// which box RequireRight raises on a refusal, and how RightName names a right in two languages.
// SetUp stores one administrator, one user with the structure right and one operator with the
// references right. LogIn sets whose rights the later calls consult, so it comes before them in
// each test.
class RightsTest : public core::testing::AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Administrator}},
              {.id = 2, .family = "Сидоров", .password = "", .rights = {right::Structure}},
              {.id = 3, .family = "Иванов", .password = "", .rights = {right::Operator, right::References}}});
  }
  // RequireRight run on a logical thread of its own, as a window would.
  bool Require(int r) {
    bool granted = false;
    // The lambda writes to a local by reference, so WaitAllEnded must come before the return.
    drv().Start([&] { granted = RequireRight(r); });
    EXPECT_TRUE(drv().Settle());
    // A granted right raises no box; a refusal's box has to be answered, or the thread would not
    // end.
    if (drv().TopMessageBox() != 0) {
      EXPECT_TRUE(drv().AnswerMessage(rt::button::Ok));
    }
    EXPECT_TRUE(drv().WaitAllEnded());
    return granted;
  }
};

TEST_F(RightsTest, AnAdministratorHoldsEveryRightOthersOnlyTheirOwn) {
  struct Case {
    const char* user;
    int right;
    bool granted;
  };
  // The last two rows log in a name with no account and an empty name; neither holds a right.
  const Case cases[] = {
      {"Петров", right::Structure, true},   {"Петров", right::References, true},
      {"Сидоров", right::Structure, true},  {"Сидоров", right::References, false},
      {"Иванов", right::Structure, false},  {"Иванов", right::References, true},
      {"Никто", right::Structure, false},   {"", right::References, false},
  };
  for (const Case& c : cases) {
    LogIn(c.user);
    EXPECT_EQ(HasRight(c.right), c.granted) << c.user << " " << c.right;
  }
  EXPECT_TRUE(drv().messages().empty());
}

TEST_F(RightsTest, ARefusalNamesTheMissingRight) {
  LogIn("Иванов");
  EXPECT_FALSE(Require(right::Structure));
  ASSERT_EQ(drv().messages().size(), 1u);
  EXPECT_EQ(drv().messages().back().text, "Недостаточно прав: Изменение структуры предприятия");
  EXPECT_EQ(drv().messages().back().icon, rt::icon::Hand);

  LogIn("Сидоров");
  EXPECT_FALSE(Require(right::References));
  EXPECT_EQ(drv().messages().back().text, "Недостаточно прав: Работа со справочниками");
  EXPECT_TRUE(Require(right::Structure));
  // The message list accumulates: two refusals make two, and the granted call before this line
  // added none.
  EXPECT_EQ(drv().messages().size(), 2u);
}

TEST_F(RightsTest, TheRightNamesFollowTheAccountForm) {
  EXPECT_EQ(RightName(right::Reports), "Запуск отчетов");
  EXPECT_EQ(RightName(right::References), "Работа со справочниками");
  core::LanguageNumber = 2;
  EXPECT_EQ(RightName(right::Reports), "Running reports");
  EXPECT_EQ(RightName(right::References), "Working with the reference lists");
  core::LanguageNumber = 1;
  // 0 and 6 name no right and give an empty string.
  EXPECT_EQ(RightName(0), "");
  EXPECT_EQ(RightName(6), "");
}

}  // namespace
}  // namespace kest::inventory

// What a typed password leaves behind: once the login window has closed,
// neither the entry's value nor any copy the window machinery or the
// password code made may still hold it, freed or alive.
#include <gtest/gtest.h>

#include "core/tests/accounts_fixture.h"
#include "core/window_helpers.h"
#include "core/tests/secrets/heap_watch.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using testing::AccountsStation;

// Long enough that no string keeps it inside itself (short strings live in
// the string object, not on the heap), and with Cyrillic letters, so that
// both its UTF-8 form and the Windows-1251 form the hash takes are looked for.
constexpr const char* kSecret = "Секрет-пароль №17";

class LoginSecrets : public AccountsStation {
 protected:
  void TearDown() override {
    kest::testing::DisarmHeapWatch();
    AccountsStation::TearDown();
  }
  void Arm() {
    kest::testing::ArmHeapWatch({kSecret, text::ToCp1251(kSecret), text::ToCp1251("Секрет-пароль")});
  }
};

TEST_F(LoginSecrets, NoCopyOfTheTypedPasswordOutlivesTheLoginWindow) {
  Accounts({{.id = 10, .family = "Петров", .password = kSecret}});
  bool returned = false;
  Arm();
  drv().Start([&] {
    Login();
    returned = true;
  });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", kSecret));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_TRUE(returned) << "the right password logs in";
  EXPECT_EQ(kest::testing::SecretsFreedUnwiped(), 0) << "copies given back with the password still in them";
  EXPECT_EQ(kest::testing::SecretsStillHeld(), 0) << "copies still held after the window closed";
}

TEST_F(LoginSecrets, NoCopyOutlivesTheFirstAccountDialog) {
  Accounts({});
  Arm();
  drv().Start([] { Login(); });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv().Type(first, "?FAMILY", "Админов"));
  ASSERT_TRUE(drv().Type(first, "?PASS", kSecret));
  ASSERT_TRUE(drv().Type(first, "?REPEAT", kSecret));
  ASSERT_TRUE(drv().Press(first, "?OK"));
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_EQ(CurrentUser, "Админов");
  EXPECT_EQ(kest::testing::SecretsFreedUnwiped(), 0);
  EXPECT_EQ(kest::testing::SecretsStillHeld(), 0);
}

TEST_F(LoginSecrets, NoCopyOutlivesThePasswordChange) {
  const std::string old = "Прежний-пароль-ab";
  Accounts({{.id = 10, .family = "Петров", .password = old}});
  LogIn("Петров");
  kest::testing::ArmHeapWatch({kSecret, text::ToCp1251(kSecret), old, text::ToCp1251(old)});
  drv().Start("Change:USR:Pass");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("Смена пароля");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().Type(w, "?OLDPASS", old));
  ASSERT_TRUE(drv().Type(w, "?USR_:PASSWORD", kSecret));
  ASSERT_TRUE(drv().Type(w, "?PASSW", kSecret));
  ASSERT_TRUE(drv().Press(w, "?OKBUTTON"));
  ASSERT_EQ(LastMessage().text, "Пароль изменен");
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(kest::testing::SecretsFreedUnwiped(), 0);
  EXPECT_EQ(kest::testing::SecretsStillHeld(), 0);
}

TEST_F(LoginSecrets, TheWatchFindsACopyLeftBehind) {
  Arm();
  auto* kept = new std::string(kSecret);
  { std::string dropped(kSecret); }
  EXPECT_EQ(kest::testing::SecretsFreedUnwiped(), 1);
  EXPECT_EQ(kest::testing::SecretsStillHeld(), 1);
  Wipe(*kept);
  delete kept;
  EXPECT_EQ(kest::testing::SecretsStillHeld(), 0);
}

}  // namespace
}  // namespace kest::core

// The account list, the account form and the password change, driven as an
// administrator and as an ordinary user would drive them.
#include "core/accounts.h"

// the random source is replaced through the older interface, kept for this
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include "core/file_access.h"
#include "core/tests/accounts_fixture.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/input.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::AccountsStation;

// A right's number is also the element of USR_ACCESS that Accounts sets to 1 for it.
constexpr int kAdmin = right::Administrator;

// The random source failing while it lives: RAND_bytes answers 0.
class FailingRandom {
 public:
  // Both members are set before the body runs, so the former method is already kept when the
  // failing one goes in. The setting holds for the whole process, so the object should live in as
  // small a block as possible.
  FailingRandom() : old_(RAND_get_rand_method()) { RAND_set_rand_method(&method_); }
  ~FailingRandom() { RAND_set_rand_method(old_); }
  // OpenSSL is given the address of method_ inside this object, and the destructor puts the former
  // method back, so a copy would restore it a second time.
  FailingRandom(const FailingRandom&) = delete;
  FailingRandom& operator=(const FailingRandom&) = delete;

 private:
  static int Fail(unsigned char*, int) { return 0; }
  // Of the six entries only bytes and pseudorand are filled, and both lead to Fail.
  RAND_METHOD method_{nullptr, &Fail, nullptr, nullptr, &Fail, nullptr};
  const RAND_METHOD* old_;
};

// Every test starts with two stored accounts, an administrator with the password "Abc" and an
// ordinary user with an empty one, and with the administrator logged in.
class AccountsTest : public AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    // numbers below the first one the counter hands out
    Accounts({{.id = 1, .family = "Петров", .password = "Abc", .rights = {kAdmin}},
              {.id = 2, .family = "Сидоров", .password = "", .rights = {2}}});
    // LogIn looks the id up in USR_, so the accounts must be written before it.
    LogIn("Петров");
  }
  // Starts the list by its procedure name, which the fixture's SetUp has registered. The result is
  // 0 when no such window came up, as for a refused user.
  rt::WindowId OpenList() {
    drv().Start("Browse:USR");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P89$BROWSEWINDOW");
  }
  // The account form over the list, opened by a button of the list.
  rt::WindowId OpenForm(rt::WindowId list, const char* button) {
    EXPECT_TRUE(drv().Press(list, button));
    return drv().Find("P78$FORMWINDOW");
  }
  // The window is read directly and not through the driver, so the baton is held meanwhile. The
  // window must still be open, because the pointer found is used at once.
  int Focus(rt::WindowId w) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->Focus();
  }
  int ControlOf(rt::WindowId w, const char* use) { return drv().ControlOf(w, use); }
  // Stores one toolbar setting whose ACC_ID_USR names the account. This is the reference that a
  // deletion of that account has to run into.
  void AddToolbarSetting(long user) {
    rt::BatonLock lock;
    files::Create(ACC);
    files::Open(ACC, files::kShared);
    files::Clear(ACC);
    files::SetString(ACC, ACC_ID, "TBAR:SETUP");
    files::SetInt(ACC, ACC_ID_USR, user);
    files::Add(ACC);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(ACC);
  }
};

TEST_F(AccountsTest, WithoutTheAdministratorRightTheListAndTheFormRefuse) {
  // This account holds right 2 only, so the refusal is about the missing administrator right and
  // not about having no rights.
  LogIn("Сидоров");
  drv().Start("Browse:USR");
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastMessage().text, "Для этого нужны права администратора.");
  EXPECT_EQ(LastMessage().icon, rt::icon::Hand);
  EXPECT_EQ(drv().Find("P89$BROWSEWINDOW"), 0u);
  AnswerOk();

  long answer = 0;
  // The list cannot be opened here, so the form is called without it. Request and response are
  // used inside the lambda, on the thread that runs the form, and answer is read only after that
  // thread has ended.
  drv().Start([&] {
    CallRequest() = request::Change;
    Change_USR();
    answer = CallResponse();
  });
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(drv().Find("P78$FORMWINDOW"), 0u);
  // The form's thread waits on its message, so it must be answered before WaitAllEnded can
  // succeed.
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(answer, response::Cancelled);
  EXPECT_EQ(CurrentUserHasRight(kAdmin), false);
  LogIn("Петров");
  EXPECT_EQ(CurrentUserHasRight(kAdmin), true);
  // Rights are looked up one by one: being an administrator does not bring right 2 along.
  EXPECT_EQ(CurrentUserHasRight(2), false);
}

TEST_F(AccountsTest, TheListShowsTheAccountsBySurname) {
  const rt::WindowId list = OpenList();
  ASSERT_NE(list, 0u);
  // An empty control name reads the property of the window itself, here its title.
  EXPECT_EQ(drv().Read(list, "", Prop::Text), "Учетные записи пользователей");
  EXPECT_EQ(drv().Read(list, "?LIST", Prop::Format), "80L(2)|~Фамилия, И.О.~@s20@");
  EXPECT_EQ(ListTexts(list, "?LIST"), (std::vector<std::string>{"Петров", "Сидоров"}));
  EXPECT_EQ(drv().ReadLong(list, "?SELECT", Prop::Hide), 1);
}

TEST_F(AccountsTest, ANewAccountNeedsBothEntriesAlikeAndIsStoredAsAHash) {
  const rt::WindowId list = OpenList();
  const rt::WindowId form = OpenForm(list, "?INSERT");
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "", Prop::Text), "Учетная запись пользователя");
  for (const char* entry : {"?USR_:PASSWORD", "?PASS_STR"}) {
    EXPECT_EQ(drv().ReadLong(form, entry, Prop::Password), 1) << entry;
    EXPECT_EQ(drv().Read(form, entry), "") << entry;
  }
  // the password typed again is asked for as on the first account's form
  EXPECT_EQ(drv().Read(form, "?PASS_STR:PROMPT", Prop::Text), "Пароль:");
  EXPECT_EQ(drv().Read(form, "?USR:PASSWORD:PROMPT", Prop::Text), "Повторите пароль");
  ASSERT_TRUE(drv().Type(form, "?USR_:FAMILY", "Новиков"));
  ASSERT_TRUE(drv().Type(form, "?USR_:PASSWORD", "Xyz"));
  // The entries differ only in the case of the first letter, so this also shows that the
  // comparison heeds case.
  ASSERT_TRUE(drv().Type(form, "?PASS_STR", "xyz"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  const rt::MessageArgs m = LastMessage();
  EXPECT_EQ(m.text, "Пароли не совпадают!");
  EXPECT_EQ(m.caption, "Ошибка");
  EXPECT_EQ(m.icon, rt::icon::Hand);
  EXPECT_EQ(m.buttons, std::to_string(rt::button::Ok));
  AnswerOk();
  EXPECT_TRUE(drv().IsOpen(form));
  // After the message the focus is on the second entry, ready for another try, with the form's
  // other entries kept.
  EXPECT_EQ(Focus(form), ControlOf(form, "?PASS_STR"));
  EXPECT_EQ(Focus(form), 5) << "the repeat entry is control 5";

  // Trailing blanks do not count: "Xyz  " matches "Xyz", and the check below succeeds with the
  // short form.
  ASSERT_TRUE(drv().Type(form, "?PASS_STR", "Xyz  "));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  const auto stored = Read("Новиков");
  ASSERT_TRUE(stored.found);
  EXPECT_EQ(CheckPassword(stored.password, "Xyz"), PasswordCheck::Right);
  // The stored field is trimmed first, since padding alone would make it differ from the typed
  // text.
  EXPECT_NE(std::string(text::TrimRight(stored.password)), "Xyz");
  // The account added last comes first, so the list follows the surname and not the order of
  // entry.
  EXPECT_EQ(ListTexts(list, "?LIST"), (std::vector<std::string>{"Новиков", "Петров", "Сидоров"}));
  // the history record of the form holds no password as typed
  const RecordImage history = Form::History("Change:USR");
  const files::Value kept = ImageValue(USR_, history, USR_PASSWORD);
  // std::get throws when the value holds another type, so the type is settled first.
  ASSERT_TRUE(std::holds_alternative<std::string>(kept));
  EXPECT_EQ(std::get<std::string>(kept).find("Xyz"), std::string::npos);
}

// A value that could not be made is never stored: a blank one would be an
// account anyone logs into with an empty password.
TEST_F(AccountsTest, WhenNoHashCanBeMadeNothingIsSaved) {
  const std::string before = Read("Петров").password;
  const rt::WindowId list = OpenList();
  const rt::WindowId form = OpenForm(list, "?INSERT");
  ASSERT_TRUE(drv().Type(form, "?USR_:FAMILY", "Новиков"));
  ASSERT_TRUE(drv().Type(form, "?USR_:PASSWORD", "Xyz"));
  ASSERT_TRUE(drv().Type(form, "?PASS_STR", "Xyz"));
  {
    FailingRandom failing;
    // Proves that the replaced source really reaches HashPassword, so the messages below come from
    // that failure.
    EXPECT_FALSE(HashPassword("Xyz").has_value());
    ASSERT_TRUE(drv().Press(form, "?OK"));
    EXPECT_EQ(LastMessage().text, "Не удалось вычислить пароль. Учетная запись не сохранена.");
    AnswerOk();
    EXPECT_TRUE(drv().IsOpen(form));
    EXPECT_FALSE(Read("Новиков").found);

    // Form and list are closed inside the block, so the password change that follows meets the
    // same failing source.
    ASSERT_TRUE(drv().Press(form, "?CANCEL"));
    ASSERT_TRUE(drv().Close(list));
    ASSERT_TRUE(drv().WaitAllEnded());
    drv().Start("Change:USR:Pass");
    ASSERT_TRUE(drv().Settle());
    // The window is found by its title here, while the tests of the password change use its name.
    const rt::WindowId change = drv().Find("Смена пароля");
    ASSERT_NE(change, 0u);
    ASSERT_TRUE(drv().Type(change, "?OLDPASS", "Abc"));
    ASSERT_TRUE(drv().Type(change, "?USR_:PASSWORD", "New"));
    ASSERT_TRUE(drv().Type(change, "?PASSW", "New"));
    ASSERT_TRUE(drv().Press(change, "?OKBUTTON"));
    EXPECT_EQ(LastMessage().text, "Не удалось вычислить пароль. Учетная запись не сохранена.");
    AnswerOk();
    // Nothing is pressed after the message: the password window ends by itself, whereas the
    // account form above stayed open.
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  // Compares the stored text itself, so even a new hash of the same password would be noticed.
  EXPECT_EQ(Read("Петров").password, before);
  EXPECT_TRUE(HashPassword("Xyz").has_value()) << "the random source is back";
}

TEST_F(AccountsTest, ANewAccountWithoutAPasswordLogsInWithAnEmptyEntry) {
  const rt::WindowId list = OpenList();
  const rt::WindowId form = OpenForm(list, "?INSERT");
  ASSERT_TRUE(drv().Type(form, "?USR_:FAMILY", "Новиков"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  const auto stored = Read("Новиков");
  // An empty password is hashed like any other; the field is not left blank.
  EXPECT_TRUE(IsPasswordHash(stored.password));
  EXPECT_EQ(CheckPassword(stored.password, ""), PasswordCheck::Right);
}

TEST_F(AccountsTest, ADuplicateSurnameInAnotherLetterCaseGivesWarning24) {
  const rt::WindowId list = OpenList();
  const rt::WindowId form = OpenForm(list, "?INSERT");
  // The same surname as account 1 in capitals: the key by surname takes both as equal.
  ASSERT_TRUE(drv().Type(form, "?USR_:FAMILY", "ПЕТРОВ"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  const rt::MessageArgs m = LastMessage();
  EXPECT_TRUE(m.text.ends_with(" ключе По алфавиту")) << m.text;  // the key named in the interface language
  EXPECT_EQ(m.caption, "Дубликат в ключе");
  AnswerOk();
  EXPECT_TRUE(drv().IsOpen(form));
  // Still the two accounts from SetUp, so the refused one was not added.
  EXPECT_EQ(Count(), 2);
}

TEST_F(AccountsTest, AChangeWithBothEntriesBlankKeepsThePasswordAndWritesTheRights) {
  const std::string before = Read("Петров").password;
  const rt::WindowId list = OpenList();
  // No row is chosen first, so the form opens on the first one, Петров.
  const rt::WindowId form = OpenForm(list, "?CHANGE");
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().ReadLong(form, "?USR_:FAMILY", Prop::Disable), 1) << "the surname is not changed here";
  EXPECT_EQ(drv().Read(form, "?USR_:PASSWORD"), "") << "the stored value is never shown";
  EXPECT_EQ(drv().Read(form, "?PASS_STR"), "");
  // Pressing the box turns on right 2, which this account did not have at the start.
  ASSERT_TRUE(drv().Press(form, "?USR_:ACCESS_2"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  const auto after = Read("Петров");
  // Equality of the stored text says more than CheckPassword could: the old value was kept, not
  // made anew from some entry.
  EXPECT_EQ(after.password, before);
  // Read collects elements 1 to 8 from index 0, so access[0] is right 1 and access[1] is right 2.
  EXPECT_EQ(after.access[0], 1);
  EXPECT_EQ(after.access[1], 1);
}

TEST_F(AccountsTest, AChangeWithANewPasswordTypedTwiceStoresIt) {
  const rt::WindowId list = OpenList();
  const rt::WindowId form = OpenForm(list, "?CHANGE");
  ASSERT_TRUE(drv().Type(form, "?USR_:PASSWORD", "Neu"));
  ASSERT_TRUE(drv().Type(form, "?PASS_STR", "Neu"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(CheckPassword(Read("Петров").password, "Neu"), PasswordCheck::Right);
}

TEST_F(AccountsTest, TheRecallKeyBringsBackTheSurnameButNeverAPassword) {
  const rt::WindowId list = OpenList();
  rt::WindowId form = OpenForm(list, "?INSERT");
  ASSERT_TRUE(drv().Type(form, "?USR_:FAMILY", "Новиков"));
  ASSERT_TRUE(drv().Type(form, "?USR_:PASSWORD", "Xyz"));
  ASSERT_TRUE(drv().Type(form, "?PASS_STR", "Xyz"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  // The OK on the first form left its record in the history, and this second, empty form can
  // recall from it.
  form = OpenForm(list, "?INSERT");
  const rt::KeyCode recall = rt::key::Alt | rt::key::Backspace;
  // The password entry is tried first: the same key must leave it blank here and fill the surname
  // below.
  ASSERT_TRUE(rt::input::Focus(form, ControlOf(form, "?USR_:PASSWORD")));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().Key(form, "?USR_:PASSWORD", recall));
  EXPECT_EQ(drv().Read(form, "?USR_:PASSWORD"), "");
  ASSERT_TRUE(rt::input::Focus(form, ControlOf(form, "?USR_:FAMILY")));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().Key(form, "?USR_:FAMILY", recall));
  EXPECT_EQ(std::string(text::TrimRight(drv().Read(form, "?USR_:FAMILY"))), "Новиков");
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
}

TEST_F(AccountsTest, AnAccountThatToolbarSettingsReferToIsNotDeleted) {
  // Account 2 is Сидоров, the second row of the list by surname.
  AddToolbarSetting(2);
  const rt::WindowId list = OpenList();
  ASSERT_TRUE(drv().ChooseRow(list, "?LIST", 2));
  const rt::WindowId form = OpenForm(list, "?DELETE");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  const auto all = drv().messages();
  ASSERT_FALSE(all.empty());
  // Two messages come one after the other: first the broken reference, then, once that is
  // answered, the question whether to try again.
  EXPECT_NE(all.back().text.find("Account"), std::string::npos) << all.back().text;
  EXPECT_EQ(all.back().caption, "Нарушение ссылочной целостности");
  AnswerOk();
  EXPECT_EQ(LastMessage().text, "Ошибка при удалении записи. Повторить удаление?");
  // No gives up the deletion: the form closes and the account stays.
  ASSERT_TRUE(drv().AnswerMessage(rt::button::No));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_TRUE(Read("Сидоров").found);
}

// The same steps as in the test above, but with no toolbar setting written, so the deletion goes
// through.
TEST_F(AccountsTest, AnAccountNobodyRefersToIsDeletedFromItsForm) {
  const rt::WindowId list = OpenList();
  ASSERT_TRUE(drv().ChooseRow(list, "?LIST", 2));
  const rt::WindowId form = OpenForm(list, "?DELETE");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_FALSE(Read("Сидоров").found);
  // The list was open all along and drops the row without being started again.
  EXPECT_EQ(ListTexts(list, "?LIST"), (std::vector<std::string>{"Петров"}));
}

// ---- Change:USR:Pass ------------------------------------------------------------

class PasswordChange : public AccountsTest {
 protected:
  rt::WindowId Open() {
    drv().Start("Change:USR:Pass");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P1$WINDOW");
  }
  // Returns void because the ASSERT macros need it. A failed one leaves only Fill, and the calling
  // test goes on.
  void Fill(rt::WindowId w, const char* current, const char* password, const char* repeat) {
    ASSERT_TRUE(drv().Type(w, "?OLDPASS", current));
    ASSERT_TRUE(drv().Type(w, "?USR_:PASSWORD", password));
    ASSERT_TRUE(drv().Type(w, "?PASSW", repeat));
  }
};

TEST_F(PasswordChange, EveryEntryIsMaskedAndBlank) {
  const rt::WindowId w = Open();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), "Смена пароля");
  for (const char* entry : {"?OLDPASS", "?USR_:PASSWORD", "?PASSW"}) {
    EXPECT_EQ(drv().ReadLong(w, entry, Prop::Password), 1) << entry;
    EXPECT_EQ(drv().Read(w, entry), "") << entry;
  }
  EXPECT_EQ(drv().Read(w, "?STRING1", Prop::Text), "Повторите пароль");
  EXPECT_EQ(Focus(w), ControlOf(w, "?OLDPASS"));
}

TEST_F(PasswordChange, AWrongCurrentPasswordIsRefused) {
  const std::string before = Read("Петров").password;
  const rt::WindowId w = Open();
  // Only the current password is wrong, and only in the case of its first letter; the two new
  // entries agree, so no other message can apply.
  Fill(w, "abc", "New", "New");
  ASSERT_TRUE(drv().Press(w, "?OKBUTTON"));
  EXPECT_EQ(LastMessage().text, "Неверный текущий пароль!");
  AnswerOk();
  EXPECT_TRUE(drv().IsOpen(w));
  // The wrong entry is cleared for another try.
  EXPECT_EQ(drv().Read(w, "?OLDPASS"), "");
  EXPECT_EQ(Read("Петров").password, before);
  // A wrong password does not end the program, unlike a missing account.
  EXPECT_TRUE(drv().halts().empty());
}

TEST_F(PasswordChange, AMismatchGives1520AndSuccessGives1523) {
  const rt::WindowId w = Open();
  // The current password is right this time, so the check gets as far as comparing the two new
  // entries.
  Fill(w, "Abc", "New", "new");
  ASSERT_TRUE(drv().Press(w, "?OKBUTTON"));
  EXPECT_EQ(LastMessage().text, "Пароли не совпадают!");
  EXPECT_EQ(LastMessage().caption, "Ошибка");
  AnswerOk();
  EXPECT_TRUE(drv().IsOpen(w));
  EXPECT_EQ(Focus(w), ControlOf(w, "?PASSW"));
  EXPECT_EQ(CheckPassword(Read("Петров").password, "Abc"), PasswordCheck::Right);

  // Only the repeat is typed again; the other two entries are still in the window. The trailing
  // blank is ignored, as on the account form.
  ASSERT_TRUE(drv().Type(w, "?PASSW", "New "));
  ASSERT_TRUE(drv().Press(w, "?OKBUTTON"));
  EXPECT_EQ(LastMessage().text, "Пароль изменен");
  EXPECT_EQ(LastMessage().caption, "Смена пароля");
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(CheckPassword(Read("Петров").password, "New"), PasswordCheck::Right);
}

TEST_F(PasswordChange, OnlyThePasswordIsWrittenOverAChangeOfAnotherStation) {
  // The window is open before the other change is written, so anything it read at its start is out
  // of date by the time OK is pressed.
  const rt::WindowId w = Open();
  {
    // meanwhile another station grants a right
    rt::BatonLock lock;
    files::Open(USR_, files::kShared);
    files::Clear(USR_);
    files::SetString(USR_, USR_FAMILY, "Петров");
    files::Get(USR_, USR_BY_FAMILY);
    // Sets element 3, which Read returns as access[2].
    files::SetInt(USR_, USR_ACCESS, 1, 3);
    files::Put(USR_);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(USR_);
  }
  Fill(w, "Abc", "New", "New");
  ASSERT_TRUE(drv().Press(w, "?OKBUTTON"));
  AnswerOk();
  const auto after = Read("Петров");
  EXPECT_EQ(CheckPassword(after.password, "New"), PasswordCheck::Right);
  // Had the whole record been written back from an earlier reading, this right would be 0 again.
  EXPECT_EQ(after.access[2], 1) << "the other station's change stays";
}

TEST_F(PasswordChange, AMissingAccountEndsTheProgramAsItsMessageSays) {
  // No such surname is stored, so LogIn leaves CurrentUserId at 0.
  LogIn("Никто");
  // The handle is not required to be nonzero, since the procedure may be over before a window is
  // found.
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_FALSE(drv().IsOpen(w));
  // The driver records the halt, so the test can look at its level and message while the test
  // program runs on.
  ASSERT_EQ(drv().halts().size(), 1u);
  EXPECT_EQ(drv().halts()[0].level, 1);
  EXPECT_EQ(drv().halts()[0].message, "Учетная запись пользователя не найдена. Работа программы будет завершена.");
}

TEST_F(PasswordChange, CancelWritesNothing) {
  const std::string before = Read("Петров").password;
  const rt::WindowId w = Open();
  // These entries would be accepted by OK, so it is Cancel alone that keeps the password from
  // being written.
  Fill(w, "Abc", "New", "New");
  ASSERT_TRUE(drv().Press(w, "?CANCELBUTTON"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(Read("Петров").password, before);
}

}  // namespace
}  // namespace kest::core

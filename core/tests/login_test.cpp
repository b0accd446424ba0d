// The login as a person meets it at start: pick an account, type the
// password, and either go on or see the program end.
#include "core/login.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>

#include "core/accounts.h"
#include "core/file_access.h"
#include "core/parameters.h"
#include "core/std_message.h"
#include "core/tests/accounts_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::Account;
using testing::AccountsStation;
namespace fs = std::filesystem;

class LoginTest : public AccountsStation {
 protected:
  // The first page of the accounts' b-tree that sqlite_master's where
  // picks, in a plain file; its page size beside it.
  static std::pair<long, long> RootPage(const std::string& where) {
    rt::BatonLock lock;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(DataFileName_USR.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT rootpage FROM sqlite_master WHERE " + where).c_str(), -1, &st, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << where;
    const long page = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const long pageSize = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return {page, pageSize};
  }
  static void SpoilPage(std::pair<long, long> page) {
    std::fstream f(DataFileName_USR, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page.first - 1) * page.second);
    const std::string garbage(static_cast<std::size_t>(page.second), '\xA5');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  static constexpr const char* kSurnameKey = "type='index' AND sql LIKE '%FAMILY%'";
  static constexpr const char* kRecords = "type='table' AND sql LIKE '%FAMILY%'";
  // The page of the accounts' surname key filled with garbage: a file
  // whose index cannot be read.
  void SpoilTheSurnameKey() { SpoilPage(RootPage(kSurnameKey)); }
  // Accounts in USR_:BY_ID order: Петров first, then иванов.
  void TwoAccounts(bool clearText = false) {
    Accounts({{.id = 10, .family = "Петров", .password = "Abc", .clearText = clearText},
              {.id = 11, .family = "иванов", .password = "", .clearText = clearText}});
  }
  rt::WindowId StartLogin() {
    drv().Start([this] {
      Login();
      returned_ = true;
    });
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P21$WINDOW");
  }
  void ExpectLoginFailed(long beepsBefore) {
    EXPECT_EQ(drv().beeps(), beepsBefore + 1);
    const rt::MessageArgs m = LastMessage();
    EXPECT_EQ(m.text, "Неверный пароль!");
    EXPECT_EQ(m.caption, "Ошибка входа в систему");
    EXPECT_EQ(m.icon, rt::icon::Hand);
    EXPECT_EQ(m.buttons, std::to_string(rt::button::Ok));
    AnswerOk();
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_EQ(drv().halts().size(), 1u);
    EXPECT_EQ(drv().halts()[0].level, 1);
    EXPECT_EQ(drv().halts()[0].message, "Ошибка входа в систему");
    EXPECT_FALSE(returned_);
  }
  bool returned_ = false;
};

TEST_F(LoginTest, TheWindowListsTheAccountsInCreationOrderWithTheFirstPreselected) {
  TwoAccounts();
  const rt::WindowId w = StartLogin();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), "Вход в систему");
  EXPECT_EQ(ListTexts(w, "?USR"), (std::vector<std::string>{"Петров", "иванов"}));
  EXPECT_EQ(drv().ReadLong(w, "?USR", Prop::Selected), 1);
  EXPECT_EQ(CurrentUser, "Петров");
  EXPECT_EQ(drv().ReadLong(w, "?PASS_STR", Prop::Password), 1) << "the password entry is masked";
  EXPECT_EQ(drv().Read(w, "?PASS_STR"), "") << "nothing is pre-filled";
  EXPECT_EQ(drv().Read(w, "?PASS_STR:PROMPT", Prop::Text), "Пароль:");
  EXPECT_EQ(drv().Read(w, "?STRING1", Prop::Text), "Фамилия, И.О.:");
  EXPECT_EQ(drv().Read(w, "?BUTTON1", Prop::Text), "OK");

  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc  "));  // trailing blanks don't count
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(returned_);
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(CurrentUser, "Петров");
  EXPECT_FALSE(drv().IsOpen(w));
}

TEST_F(LoginTest, AWrongLetterCaseBeepsShowsTheMessageAndEndsTheProgram) {
  TwoAccounts();
  const long beeps = drv().beeps();
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ExpectLoginFailed(beeps);
}

TEST_F(LoginTest, ChoosingAnAccountWithABlankPasswordAndClosingTheWindowLogsIn) {
  TwoAccounts();
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().ChooseRow(w, "?USR", 2));
  EXPECT_EQ(CurrentUser, "иванов");
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(returned_);
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(CurrentUser, "иванов");
}

TEST_F(LoginTest, ClosingTheWindowWithTheRightPasswordTypedLogsInAsOkDoes) {
  TwoAccounts();
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(returned_);
  EXPECT_EQ(CurrentUser, "Петров");
}

TEST_F(LoginTest, ABlankPasswordForAnAccountWithOneEndsTheProgram) {
  TwoAccounts();
  const long beeps = drv().beeps();
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().Close(w));
  ExpectLoginFailed(beeps);
}

TEST_F(LoginTest, AnAccountDeletedMeanwhileEndsTheProgram) {
  TwoAccounts();
  const long beeps = drv().beeps();
  const rt::WindowId w = StartLogin();
  {
    rt::BatonLock lock;
    files::Open(USR_, files::kShared);
    files::Clear(USR_);
    files::SetString(USR_, USR_FAMILY, "Петров");
    files::Get(USR_, USR_BY_FAMILY);
    files::Delete(USR_);
    files::Close(USR_);
  }
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ExpectLoginFailed(beeps);
}

TEST_F(LoginTest, ASurnameInAnotherLetterCaseFindsTheStoredAccount) {
  TwoAccounts();
  CurrentUser = "ПЕТРОВ";
  EXPECT_TRUE(FileOpen_USR_() == 0);
  EXPECT_TRUE(CheckLogin("Abc"));
  EXPECT_EQ(CurrentUser, "Петров");
}

TEST_F(LoginTest, APasswordStoredInTheClearDoesNotLogIn) {
  TwoAccounts(/*clearText=*/true);
  const long beeps = drv().beeps();
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ExpectLoginFailed(beeps);
  EXPECT_EQ(std::string(text::TrimRight(Read("Петров").password)), "Abc") << "nothing is written for it";
  EXPECT_EQ(CurrentUserId, 0);
}

TEST_F(LoginTest, TheLoginTakesTheAccountsNumberAndRightsFollowIt) {
  Accounts({{.id = 10, .family = "Петров", .password = "Abc", .rights = {right::Administrator}},
            {.id = 11, .family = "иванов", .password = ""}});
  const rt::WindowId w = StartLogin();
  ASSERT_TRUE(drv().ChooseRow(w, "?USR", 2));
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(CurrentUserId, 11);
  EXPECT_FALSE(CurrentUserHasRight(right::Administrator));
  // the surname the program started with now names the administrator's account
  CurrentUser = "Петров";
  EXPECT_FALSE(CurrentUserHasRight(right::Administrator));
}

// A damaged accounts file is a read failure, named as one: the right
// password must not be answered with "wrong password".
TEST_F(LoginTest, AnAccountsIndexThatCannotBeReadIsReportedAsAReadFailure) {
  TwoAccounts();
  SpoilTheSurnameKey();
  const long beeps = drv().beeps();
  const rt::WindowId w = StartLogin();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  const rt::MessageArgs m = LastMessage();
  EXPECT_NE(m.text, "Неверный пароль!");
  EXPECT_EQ(m.text.rfind("Не удалось прочитать файл учетных записей " + DataFileName_USR + ": ", 0), 0u) << m.text;
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_EQ(drv().halts().size(), 1u);
  EXPECT_EQ(drv().halts()[0].level, 1);
  EXPECT_FALSE(returned_);
}

// A damaged page of the accounts file, plain or enciphered as a data set
// keeps it: the login says the file is damaged and names it, whichever
// read meets the page (the list's walk, or the check's read by surname),
// and never that the password is wrong.
TEST_F(LoginTest, ADamagedPageOfTheAccountsFileIsReportedAsADamagedFileNamingIt) {
  const std::string kept = DataOwner;
  struct Case {
    const char* what;
    const char* btree;
    const char* owner;  // the data set's owner password; "" a plain file
    const char* why;    // what the driver says of the page
    bool list;          // met by the list (warning 35 first), else by the check
  } cases[] = {
      {"the records, plain", kRecords, "", "(90)", true},
      {"the records, enciphered", kRecords, "Владелец-1", "(47)", true},
      {"the surname key, enciphered", kSurnameKey, "Владелец-1", "(47)", false},
  };
  // laid out plain first, to find the pages (once a path was enciphered
  // the process keeps it so); an enciphered file made the same way lays
  // them out alike
  DataOwner.clear();
  TwoAccounts();
  std::map<std::string, std::pair<long, long>> pages;
  for (const char* btree : {kRecords, kSurnameKey}) pages[btree] = RootPage(btree);
  std::filesystem::remove(DataFileName_USR);
  const std::string path = DataFileName_USR;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::pair<long, long> page = pages.at(c.btree);
    // a file of its own for each case: the login that ended the last one
    // may still be letting go of its file
    DataFileName_USR = path.substr(0, path.size() - 4) + "-" + std::to_string(++n) + ".tps";
    DataOwner = c.owner;
    TwoAccounts();
    SpoilPage(page);
    returned_ = false;
    const long beeps = drv().beeps();
    const size_t halts = drv().halts().size();
    const rt::WindowId w = StartLogin();
    ASSERT_NE(w, 0u);
    if (c.list) {
      // the list's own warning, as before, and the window closes
      EXPECT_NE(LastMessage().text.find("при считывании записи файла"), std::string::npos) << LastMessage().text;
      AnswerOk();
    } else {
      ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
      ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
    }
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(drv().beeps(), beeps + 1);
    const rt::MessageArgs m = LastMessage();
    EXPECT_NE(m.text, "Неверный пароль!");
    EXPECT_EQ(m.text.rfind("Не удалось прочитать файл учетных записей " + DataFileName_USR +
                               ": Файл данных повреждён, программа его не читает: ",
                           0),
              0u)
        << m.text;
    EXPECT_NE(m.text.find(c.why), std::string::npos) << m.text;
    EXPECT_EQ(m.caption, "Ошибка входа в систему");
    AnswerOk();
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_EQ(drv().halts().size(), halts + 1);
    EXPECT_EQ(drv().halts().back().level, 1);
    EXPECT_FALSE(returned_);
  }
  DataFileName_USR = path;
  DataOwner = kept;
}

// The program's own message box shows the failure as composed: the error
// code in it is no text number to be looked up.
TEST_F(LoginTest, TheBoxOfAnUnreadableAccountsIndexNamesTheFile) {
  TwoAccounts();
  SpoilTheSurnameKey();
  InstallStdMessage();
  const rt::WindowId w = StartLogin();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "Abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId box = drv().TopMessageBox();
  ASSERT_NE(box, 0u);
  const std::string shown = drv().Read(box, "?TARGETTEXT", rt::Prop::Text);
  EXPECT_NE(shown.find(DataFileName_USR), std::string::npos) << shown;
  EXPECT_NE(shown.find("(90)"), std::string::npos) << shown;
  EXPECT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().WaitAllEnded());
  rt::SetMessageHandler(nullptr);
}

TEST_F(LoginTest, StoredValuesAreNotThePasswordAndDifferForTheSamePassword) {
  Accounts({{.id = 10, .family = "Петров", .password = "Abc"}, {.id = 11, .family = "Сидоров", .password = "Abc"}});
  const std::string a = Read("Петров").password, b = Read("Сидоров").password;
  EXPECT_NE(std::string(text::TrimRight(a)), "Abc");
  EXPECT_NE(a, b);
}

TEST_F(LoginTest, AnEmptyAccountFileOffersTheFirstAccountWithEveryRight) {
  Accounts({});
  StartLogin();
  const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(drv().Find("P21$WINDOW"), 0u);
  EXPECT_EQ(drv().ReadLong(first, "?PASS", Prop::Password), 1);
  EXPECT_EQ(drv().ReadLong(first, "?REPEAT", Prop::Password), 1);

  // a blank surname, then passwords that differ, are refused in place
  ASSERT_TRUE(drv().Press(first, "?OK"));
  EXPECT_EQ(LastMessage().text, "Введите фамилию и инициалы!");
  AnswerOk();
  ASSERT_TRUE(drv().Type(first, "?FAMILY", "Админов А.А."));
  ASSERT_TRUE(drv().Type(first, "?PASS", "Secret"));
  ASSERT_TRUE(drv().Type(first, "?REPEAT", "secret"));
  ASSERT_TRUE(drv().Press(first, "?OK"));
  EXPECT_EQ(LastMessage().text, "Пароли не совпадают!");
  AnswerOk();
  EXPECT_EQ(drv().Top(), first);
  {
    rt::BatonLock lock;
    EXPECT_EQ(rt::FindWindow(first)->Focus(), rt::FindWindow(first)->Control("?REPEAT"));
  }
  ASSERT_TRUE(drv().Type(first, "?REPEAT", "Secret  "));
  ASSERT_TRUE(drv().Press(first, "?OK"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(returned_);
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(CurrentUser, "Админов А.А.");
  const auto stored = Read("Админов А.А.");
  ASSERT_TRUE(stored.found);
  EXPECT_GE(stored.id, 10);
  EXPECT_EQ(CheckPassword(stored.password, "Secret"), PasswordCheck::Right);
  EXPECT_EQ(stored.access, (std::vector<long>{1, 1, 1, 1, 1, 0, 0, 0}));
}

// Every right to whoever starts the program only on a data set that has
// nothing yet: an accounts file lost (or a settings file pointing
// elsewhere) beside records of any kind stops the program instead.
TEST_F(LoginTest, TheFirstAccountIsOfferedOnlyOnANewDataSet) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool offered;
  };
  auto add = [](const files::Declaration& file, std::function<void()> fill) {
    rt::BatonLock lock;
    files::Create(file);
    files::Open(file, files::kShared);
    files::Clear(file);
    fill();
    files::Add(file);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(file);
  };
  auto parameter = [](long id, std::string value) {
    return [id, value] {
      files::SetInt(STP, STP_ID, id);
      files::SetString(STP, STP_PAR, value);
    };
  };
  const Case cases[] = {
      {"nothing at all", [] {}, true},
      {"the parameters a fresh start makes",
       [&] {
         add(STP, parameter(kOwnerPasswordParameter, DefaultOwnerPassword));
       },
       true},
      {"a department", [&] { add(TR, [] { files::SetInt(TR, TR_ID, 1); }); }, false},
      {"an equipment item", [&] { add(HRD, [] { files::SetInt(HRD, HRD_ID, 1); }); }, false},
      {"a changed owner password", [&] { add(STP, parameter(kOwnerPasswordParameter, "Другой")); }, false},
      {"a parameter of its own", [&] { add(STP, parameter(7, "1")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const files::Declaration* d : {&USR_, &TR, &HRD, &STP}) std::filesystem::remove(files::Name(*d));
    c.plant();
    const std::size_t halts = drv().halts().size();
    returned_ = false;
    StartLogin();
    if (c.offered) {
      const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
      EXPECT_NE(first, 0u);
      ASSERT_TRUE(drv().Press(first, "?CANCEL"));
      ASSERT_TRUE(drv().Close(drv().Find("P21$WINDOW")));
      AnswerOk();
    } else {
      EXPECT_EQ(drv().Find("FIRST$ACCOUNT"), 0u);
      EXPECT_EQ(drv().Find("P21$WINDOW"), 0u);
      const rt::MessageArgs m = LastMessage();
      EXPECT_EQ(m.text, "Файла учетных записей нет или он пуст, хотя в данных уже есть записи. "
                        "Восстановите его из резервной копии: " + files::Name(USR_));
      AnswerOk();
    }
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_EQ(drv().halts().size(), halts + 1);
    EXPECT_EQ(drv().halts().back().level, 1);
    EXPECT_FALSE(returned_);
    EXPECT_EQ(Count(), 0) << "no account was made";
  }
}

TEST_F(LoginTest, CancellingTheFirstAccountLeavesAnEmptyListAndTheProgramEnds) {
  Accounts({});
  const long beeps = drv().beeps();
  StartLogin();
  const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
  ASSERT_TRUE(drv().Press(first, "?CANCEL"));
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(ListTexts(w, "?USR").empty());
  EXPECT_EQ(CurrentUser, "");
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ExpectLoginFailed(beeps);
}

// The whole program on its station: the login stands between the about
// window and the toolbars, and a failed one never shows the frame's menu.
class LoginAtStart : public AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    // The accounts a data set of an earlier version holds: under the
    // installation's password, which the start replaces by a password of
    // the data set's own.
    DataOwner = DefaultOwnerPassword;
    PutAllPaths();
    for (const auto& v : DataPathValues()) *v.variable = dir_ + "data/" + std::string(v.default_name);
    std::filesystem::create_directories(dir_ + "data");
  }
  // Starts the program and clicks the about window away, up to the login.
  rt::WindowId StartToLogin() {
    const rt::WindowId frame = StartToAbout();
    EXPECT_TRUE(drv().Key(drv().Find("About"), "", rt::key::MouseLeft));
    EXPECT_TRUE(drv().Settle());
    return frame;
  }
  std::vector<std::string> VisibleMenuBar(rt::WindowId frame) {
    std::vector<std::string> out;
    rt::BatonLock lock;
    const rt::Window* w = rt::FindWindow(frame);
    if (!w) return out;
    for (const rt::MenuItemState& m : w->menu())
      if (m.parent == 0 && !m.hide) out.push_back(m.use);
    return out;
  }
};

TEST_F(LoginAtStart, AWrongPasswordEndsTheProgramWithoutTheMenu) {
  Accounts({{.id = 10, .family = "Петров", .password = "Abc"}, {.id = 11, .family = "иванов", .password = ""}});
  const long beeps = drv().beeps();
  const rt::WindowId frame = StartToLogin();
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(VisibleMenuBar(frame).empty());
  ASSERT_TRUE(drv().Type(w, "?PASS_STR", "abc"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_TRUE(VisibleMenuBar(frame).empty()) << "not even behind the message";
  EXPECT_EQ(drv().beeps(), beeps + 1);
  const rt::WindowId shownBox = drv().TopMessageBox();
  ASSERT_NE(shownBox, 0u);
  for (const char* b : {"?YES", "?NO", "?CANCEL", "?ABORT", "?RETRY", "?IGNORE", "?HELP"})
    EXPECT_EQ(drv().ReadLong(shownBox, b, Prop::Hide), 1) << b;
  EXPECT_EQ(drv().ReadLong(shownBox, "?OK", Prop::Hide), 0);
  const Shown box = AnswerBox();
  EXPECT_EQ(box.text, "Неверный пароль!");
  EXPECT_EQ(box.caption, "Ошибка входа в систему");
  EXPECT_EQ(box.icon, MessageIconPicture(rt::icon::Hand));
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_EQ(drv().halts().size(), 1u);
  EXPECT_EQ(drv().halts()[0].level, 1);
  EXPECT_TRUE(VisibleMenuBar(frame).empty());
  EXPECT_FALSE(drv().IsOpen(frame));
  EXPECT_EQ(drv().Find("TBAR:SETUP"), 0u);
}

TEST_F(LoginAtStart, AFreshDataDirectoryReachesTheMainFrameThroughTheFirstAccount) {
  const rt::WindowId frame = StartToLogin();
  const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv().Type(first, "?FAMILY", "Админов"));
  ASSERT_TRUE(drv().Type(first, "?PASS", "Secret"));
  ASSERT_TRUE(drv().Type(first, "?REPEAT", "Secret"));
  ASSERT_TRUE(drv().Press(first, "?OK"));
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(CurrentUser, "Админов");
  EXPECT_EQ(VisibleMenuBar(frame), (std::vector<std::string>{"?FILEMENU", "?EDITMENU", "?DBASE", "?DFSDF", "?FDSFSD"}));
  EXPECT_TRUE(drv().IsOpen(frame));
  EXPECT_EQ(drv().Top(), frame);
  // the administrator finds his account through the menu, each window on a thread of its own
  ASSERT_TRUE(drv().ChooseMenu(frame, "?BROWSE:USR"));
  const rt::WindowId accounts = drv().Find("P89$BROWSEWINDOW");
  ASSERT_NE(accounts, 0u);
  EXPECT_EQ(ListTexts(accounts, "?LIST"), (std::vector<std::string>{"Админов"}));
  ASSERT_TRUE(drv().ChooseMenu(frame, "?BROWSE:SPC"));
  const rt::WindowId persons = drv().Find("P1$QUICKWINDOW");
  ASSERT_NE(persons, 0u);
  EXPECT_EQ(ListTexts(persons, "?BROWSE:1"), (std::vector<std::string>{"Админов"}));
  ASSERT_TRUE(drv().ChooseMenu(frame, "?CHANGE:USR:PASS"));
  const rt::WindowId change = drv().Find("Смена пароля");
  ASSERT_NE(change, 0u);
  ASSERT_TRUE(drv().Type(change, "?OLDPASS", "Secret"));
  ASSERT_TRUE(drv().Type(change, "?USR_:PASSWORD", "Other"));
  ASSERT_TRUE(drv().Type(change, "?PASSW", "Other"));
  ASSERT_TRUE(drv().Press(change, "?OKBUTTON"));
  const Shown box = AnswerBox();
  EXPECT_EQ(box.text, "Пароль изменен");
  EXPECT_EQ(CheckPassword(Read("Админов").password, "Other"), PasswordCheck::Right);
  ASSERT_TRUE(drv().Close(frame));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(drv().halts().empty());
}

// The data directory is protected by its folder's group and the umask: a
// fresh start, its first account and a password change under umask 007
// make no file (data, lock, journal, settings) that others can read.
TEST_F(LoginAtStart, AFreshStartUnderUmask007MakesNothingOthersCanRead) {
  std::map<std::string, ino_t> before;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    struct stat st{};
    if (::lstat(e.path().c_str(), &st) == 0) before[e.path().string()] = st.st_ino;
  }
  const mode_t old = ::umask(007);
  const rt::WindowId frame = StartToLogin();
  const rt::WindowId first = drv().Find("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv().Type(first, "?FAMILY", "Админов"));
  ASSERT_TRUE(drv().Type(first, "?PASS", "Secret"));
  ASSERT_TRUE(drv().Type(first, "?REPEAT", "Secret"));
  ASSERT_TRUE(drv().Press(first, "?OK"));
  ASSERT_TRUE(drv().ChooseMenu(frame, "?CHANGE:USR:PASS"));
  const rt::WindowId change = drv().Find("Смена пароля");
  ASSERT_NE(change, 0u);
  ASSERT_TRUE(drv().Type(change, "?OLDPASS", "Secret"));
  ASSERT_TRUE(drv().Type(change, "?USR_:PASSWORD", "Other"));
  ASSERT_TRUE(drv().Type(change, "?PASSW", "Other"));
  ASSERT_TRUE(drv().Press(change, "?OKBUTTON"));
  AnswerBox();
  ASSERT_TRUE(drv().Close(frame));
  ASSERT_TRUE(drv().WaitAllEnded());
  ::umask(old);
  std::vector<std::string> readable;
  int made = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    struct stat st{};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    const auto was = before.find(e.path().string());
    if (was != before.end() && was->second == st.st_ino) continue;  // the test's own, untouched
    ++made;
    if ((st.st_mode & S_IRWXO) != 0) readable.push_back(e.path().string());
  }
  EXPECT_GT(made, 0);
  EXPECT_TRUE(readable.empty()) << ::testing::PrintToString(readable);
}

}  // namespace
}  // namespace kest::core

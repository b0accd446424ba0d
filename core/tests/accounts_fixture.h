// A station for the login, account and person windows: the real language
// table, every data file in the test's own directory, accounts written
// straight into USR_, a cheap password cost, and a headless driver.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/form.h"
#include "core/login.h"
#include "core/passwords.h"
#include "core/persons.h"
#include "core/registry_paths.h"
#include "core/tests/startup_fixture.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::core::testing {

namespace rt = kest::runtime;

struct Account {
  long id;
  std::string family;
  std::string password;  // as typed
  std::vector<int> rights{};
  bool clearText = false;  // stored in the clear, as older versions did
  std::string photo{};
};

class AccountsStation : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    for (const auto& v : DataPathValues()) *v.variable = dir_ + std::string(v.default_name);
    SetPasswordCost(kMinPasswordCost);
    // whatever an earlier test left: the accounts file is made without an
    // owner password, plain, as the tests that read it raw expect
    DataOwner.clear();
    RegisterAccountProcedures();
    CurrentUser.clear();
    CurrentUserId = 0;
    Form::ForgetHistory();
  }
  void TearDown() override {
    CurrentUser.clear();
    CurrentUserId = 0;
    SetPasswordCost(kDefaultPasswordCost);
    Station::TearDown();
  }

  // Writes the accounts into a new USR_, in the order given.
  void Accounts(const std::vector<Account>& accounts) {
    files::Create(USR_);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Open(USR_, files::kShared);
    for (const Account& a : accounts) {
      files::Clear(USR_);
      files::SetInt(USR_, USR_ID, a.id);
      files::SetString(USR_, USR_FAMILY, a.family);
      files::SetString(USR_, USR_PASSWORD, a.clearText ? a.password : HashPassword(a.password).value());
      for (int r : a.rights) files::SetInt(USR_, USR_ACCESS, 1, r);
      files::BlobSet(USR_, USR_PHOTO, a.photo);
      files::Add(USR_);
      ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    }
    files::Close(USR_);
  }

  // The stored record of a surname (read on the test's own thread).
  struct Stored {
    bool found = false;
    long id = 0;
    std::string family, password, photo;
    std::vector<long> access;
  };
  Stored Read(const std::string& family) {
    Stored s;
    rt::BatonLock lock;
    files::Open(USR_, files::kShared);
    files::Clear(USR_);
    files::SetString(USR_, USR_FAMILY, family);
    files::Get(USR_, USR_BY_FAMILY);
    if (files::ErrorCode() == 0) {
      s.found = true;
      s.id = static_cast<long>(files::GetInt(USR_, USR_ID));
      s.family = std::string(text::TrimRight(files::GetString(USR_, USR_FAMILY)));
      s.password = files::GetString(USR_, USR_PASSWORD);
      s.photo = files::BlobGet(USR_, USR_PHOTO);
      for (int i = 1; i <= 8; ++i) s.access.push_back(static_cast<long>(files::GetInt(USR_, USR_ACCESS, i)));
    }
    files::Close(USR_);
    return s;
  }
  // As after a login with that surname: CurrentUser and, when such an
  // account is stored, CurrentUserId.
  void LogIn(const std::string& family) {
    const Stored s = Read(family);
    CurrentUser = family;
    CurrentUserId = s.found ? s.id : 0;
  }
  long Count() {
    rt::BatonLock lock;
    files::Open(USR_, files::kShared);
    const long n = static_cast<long>(files::Records(USR_));
    files::Close(USR_);
    return n;
  }

  rt::HeadlessDriver& drv() { return driver(); }
  std::vector<std::string> ListTexts(rt::WindowId w, const char* use) {
    std::vector<std::string> out;
    for (const auto& r : drv().Rows(w, use)) out.push_back(std::string(text::TrimRight(r.fields.at(0))));
    return out;
  }
  // The newest message shown, answered with OK when it is still open.
  rt::MessageArgs LastMessage() {
    auto all = drv().messages();
    return all.empty() ? rt::MessageArgs{} : all.back();
  }
  void AnswerOk() {
    EXPECT_TRUE(drv().Settle());
    if (drv().TopMessageBox() != 0) {
      EXPECT_TRUE(drv().AnswerMessage(rt::button::Ok));
    }
  }
};

}  // namespace kest::core::testing

// A station for the parameter, path and toolbar windows: the real language
// table, every data file in the test's own directory, an administrator
// ("Петров", number 1) and a user without rights ("12Сидоров"), logged in
// as the administrator.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/owner_files.h"
#include "core/parameters.h"
#include "core/tests/accounts_fixture.h"
#include "core/tests/fill_file.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace kest::core::testing {

class ParametersStation : public AccountsStation {
 protected:
  void SetUp() override {
    owner_before_ = DataOwner;
    AccountsStation::SetUp();
    DataOwner = DefaultOwnerPassword;
    Accounts({{.id = 1, .family = "Петров", .password = "Abc", .rights = {right::Administrator}},
              {.id = 2, .family = "12Сидоров", .password = "", .rights = {2}}});
    LogIn("Петров");
    RegisterParameterProcedures();
  }
  void TearDown() override {
    files::SetFaults(nullptr);
    DataOwner = DefaultOwnerPassword;
    AccountsStation::TearDown();
    DataOwner = owner_before_;  // the next test's files are made as before this one
  }
  std::string owner_before_;

  // Writes STP records straight into the file: {id, name, kind, value}.
  struct Parameter {
    long id;
    std::string name;
    long kind;
    std::string value;
  };
  void Parameters(const std::vector<Parameter>& rows) {
    std::vector<kest::testing::FileRecord> records;
    for (const Parameter& p : rows)
      records.push_back({{STP_ID, std::to_string(p.id)}, {STP_NAME, p.name}, {STP_TPAR, std::to_string(p.kind)}, {STP_PAR, p.value}});
    kest::testing::FillFile(STP, records);
  }
  // The stored parameter, or nothing.
  std::optional<Parameter> Stored(long id) {
    rt::BatonLock lock;
    files::Open(STP, files::kShared);
    files::Clear(STP);
    files::SetInt(STP, STP_ID, id);
    files::Get(STP, STP_BY_ID);
    std::optional<Parameter> p;
    if (files::ErrorCode() == 0)
      p = Parameter{id, std::string(text::TrimRight(files::GetString(STP, STP_NAME))),
                    static_cast<long>(files::GetInt(STP, STP_TPAR)),
                    std::string(text::TrimRight(files::GetString(STP, STP_PAR)))};
    files::Close(STP);
    return p;
  }
  long StpCount() {
    rt::BatonLock lock;
    files::Open(STP, files::kShared);
    const long n = static_cast<long>(files::Records(STP));
    files::Close(STP);
    return n;
  }
  // Makes every data file that follows DataOwner, under the current value
  // (the accounts the station logged in with stay).
  void MakeOwnerFiles() {
    rt::BatonLock lock;
    for (const files::Declaration* d : DataOwnerFiles()) {
      if (d == &USR_) continue;
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
      files::Close(*d);
    }
  }
  // What the first start of a process does after the parameters: the
  // files under an earlier password written again under the current one.
  void CatchUpAsAStartDoes() {
    rt::BatonLock lock;
    EncipherDataFiles();
  }
  // The labels of the DataOwner files that do not open with password.
  std::vector<std::string> Refusing(const std::string& password) {
    rt::BatonLock lock;
    const std::string kept = DataOwner;
    DataOwner = password;
    std::vector<std::string> out;
    for (const files::Declaration* d : DataOwnerFiles()) {
      files::Open(*d, files::kShared);
      if (files::ErrorCode() != 0) out.push_back(d->label);
      files::Close(*d);
    }
    DataOwner = kept;
    return out;
  }
  std::vector<std::string> AllOwnerLabels() {
    std::vector<std::string> out;
    for (const files::Declaration* d : DataOwnerFiles()) out.push_back(d->label);
    return out;
  }
  // Rows of a list as shown: every field of each row.
  std::vector<std::vector<std::string>> Shown(rt::WindowId w, const char* list) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : drv().Rows(w, list)) {
      std::vector<std::string> fields;
      for (const auto& f : r.fields) fields.push_back(std::string(text::TrimRight(f)));
      out.push_back(fields);
    }
    return out;
  }
};

}  // namespace kest::core::testing

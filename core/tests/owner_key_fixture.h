// A station for the tests of the owner password's key: the parameters
// station with a key file of its own, and the helpers to make, copy back
// and check a data set.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/listed_owner_files.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "platform/files/cipher.h"
#include "platform/text/text.h"
#include "core/tests/kill_sweep.h"
#include "core/tests/parameters_fixture.h"

namespace kest::core::testing {

class OwnerKeyTest : public ParametersStation {
 protected:
  void SetUp() override {
    ParametersStation::SetUp();
    if (const char* v = std::getenv(kOwnerKeyVariable)) saved_ = v;
    station_ = dir_ + "station-a/";
    ::setenv(kOwnerKeyVariable, (station_ + "owner.keys").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv(kOwnerKeyVariable, saved_->c_str(), 1);
    else ::unsetenv(kOwnerKeyVariable);
    ParametersStation::TearDown();
  }
  void Prepare() {
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  // A start that must not ask for the password: no station locked out.
  void StartWithoutAsking() {
    const std::size_t halts = drv().halts().size();
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
    EXPECT_EQ(w, 0u) << "the station was asked for the password";
    if (w != 0) {
      drv().QueueMessageAnswer(rt::button::Ok);
      drv().Press(w, "?CANCEL");
    }
    ASSERT_TRUE(drv().WaitAllEnded());
    EXPECT_EQ(drv().halts().size(), halts);
  }
  std::string Set() { return OwnerKeySet(files::Name(STP)); }
  OwnerKey Kept() {
    OwnerKey key;
    EXPECT_TRUE(ReadOwnerKey(Set(), key));
    return key;
  }
  bool Holds(const std::string& password) {
    const auto owner = Stored(kOwnerPasswordParameter);
    return owner && OwnerVerifierAdmits(owner->value, password);
  }
  // Whether the files the test made open with DataOwner (and the earlier
  // passwords the station keeps).
  bool FilesOpen() {
    rt::BatonLock lock;
    bool ok = true;
    for (const files::Declaration* d : {&HRD, &USR_, &TR}) {
      files::Open(*d, files::kShared);
      if (files::ErrorCode() != 0) {
        ADD_FAILURE() << d->label << ": " << files::ErrorText();
        ok = false;
      }
      files::Close(*d);
    }
    return ok;
  }
  // Whether every enciphered data file, and every file named by path that
  // follows the owner password, is wholly under one of passwords, none of
  // its pages under another (a page's tag holds under one key only, so the
  // first password that opens every page is the file's).
  bool EachWhollyUnderOneOf(const std::vector<std::string>& passwords) {
    bool ok = true;
    std::vector<const files::Declaration*> all = DataOwnerFiles();
    for (const files::Declaration* d : ListedOwnerFiles()) all.push_back(d);
    for (const files::Declaration* d : all) {
      if ((d->attributes & files::kEncrypt) == 0 || d->path == nullptr) continue;
      const std::string path(text::TrimRight(*d->path));
      if (!std::filesystem::exists(path) || ReadAll(path).starts_with(std::string("SQLite format 3\0", 16))) continue;
      std::string counts;
      bool whole = false;
      for (std::size_t i = 0; i < passwords.size() && !whole; ++i) {
        const files::detail::PagesUnder p = files::detail::CountPagesUnder(path, passwords[i]);
        whole = p.total > 0 && p.sound == p.total;
        counts += " " + std::to_string(p.sound) + "/" + std::to_string(p.total);
      }
      if (!whole) {
        ADD_FAILURE() << path << " is wholly under none of the passwords, pages sound:" << counts;
        ok = false;
      }
    }
    return ok;
  }
  void MakeSomeFiles() {
    rt::BatonLock lock;
    for (const files::Declaration* d : {&HRD, &TR}) {
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
      files::Open(*d, files::kShared);
      files::Clear(*d);
      if (d == &HRD) files::SetString(HRD, HRD_NAME, "Монитор Самсунг");
      if (d == &TR) files::SetString(TR, TR_NAME, "Бухгалтерия");
      files::Add(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorText();
      files::Close(*d);
    }
  }
  // The files of the data set and the station's key, to be put back.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out = SnapshotFolder(dir_);
    out[station_ + "owner.keys"] = ReadAll(station_ + "owner.keys");
    return out;
  }
  void Restore(const std::map<std::string, std::string>& snapshot) { RestoreFolder(dir_, snapshot); }

  std::optional<std::string> saved_;
  std::string station_;
};

}  // namespace kest::core::testing

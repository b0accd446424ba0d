// A fresh data directory per test, with PPL, ORD and CNT created in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/faults.h"
#include "platform/files/tests/test_files.h"

namespace kest::files::testing {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kest-files-XXXXXX";
    dir_ = mkdtemp(tmpl);
    SetPaths(dir_);
    Owner = "secret";
    SetBusyTimeout(200);
    for (const Declaration* d : {&PPL, &ORD, &CNT}) {
      Create(*d);
      ASSERT_EQ(ErrorCode(), 0) << d->label << ": " << FileErrorText();
    }
  }
  void TearDown() override {
    Rollback();
    for (const Declaration* d : {&PPL, &APPL, &ORD, &CNT}) Close(*d);
    SetFaults(nullptr);
    SetClock({}, {});
    SetWaitHook({}, {});
    std::filesystem::remove_all(dir_);
  }

  static void AddPerson(const Declaration& d, int id, const std::string& name,
                        const std::string& city = "", int age = 0) {
    std::string l = d.label;
    Clear(d);
    SetInt(d, l + ":ID", id);
    SetString(d, l + ":NAME", name);
    SetString(d, l + ":CITY", city);
    SetInt(d, l + ":AGE", age);
    Add(d);
  }
  static bool GetPerson(const Declaration& d, int id) {
    Clear(d);
    SetInt(d, std::string(d.label) + ":ID", id);
    Get(d, std::string(d.label) + ":BY_ID");
    return ErrorCode() == 0;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
};

}  // namespace kest::files::testing

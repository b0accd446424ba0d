// A designer test on a profile directory of its own (the system profile and
// the texts file live there), with the language word, the switches and the
// print factors as the program starts with them, and everything put back
// and removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "designer/base/measuring.h"
#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "platform/print/measure.h"
#include "platform/print/printer.h"
#include "platform/settings/profile.h"

namespace kest::designer::testing {

class DesignerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kest-designer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    ::setenv(settings::kProfileDirVariable, (dir_ + "profile").c_str(), 1);
    ResetDesignerState();
  }
  void TearDown() override {
    ResetDesignerState();
    ::unsetenv(settings::kProfileDirVariable);
    std::filesystem::remove_all(dir_);
  }
  static void ResetDesignerState() {
    ReportKitLanguage = "English";
    Metrics = ShowPropertyBox = ShowMask = 0;
    PrintFactorX = PrintFactorY = 20;
    print::SetCurrentPrinterName("");
    print::InstallMeasurer(nullptr);
  }
  std::string ProfilePath(const char* name) const { return dir_ + "profile/" + name; }
  std::string SystemProfile() const { return ProfilePath("win.ini"); }
  std::string TextsFile() const { return ProfilePath("ZRM_NLS.ini"); }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void WriteFile(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
};

}  // namespace kest::designer::testing

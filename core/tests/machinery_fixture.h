// What the browse and form tests share: a fresh directory with a settings
// file and a small language table, warnings with recognisable texts
// ("#449 По алфавиту(15)"), and a headless driver.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace kest::core::testing {

namespace rt = kest::runtime;

// Every directory made here goes when the test process ends.
inline std::string MachineryDir(const std::string& name) {
  namespace fs = std::filesystem;
  struct Made {
    std::vector<fs::path> dirs;
    ~Made() {
      std::error_code ec;
      for (const fs::path& d : dirs) fs::remove_all(d, ec);
    }
  };
  static Made made;
  fs::path dir = fs::temp_directory_path() / ("kest-machinery-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  made.dirs.push_back(dir);
  return dir.string() + "/";
}

// Texts the machinery looks up: button captions, the column submenu and
// the direction texts.
// The table stays open for the whole run once a text was read (as in the
// program), so every test of the process shares one.
// Another fixture of the process may have pointed the table elsewhere
// meanwhile: each test takes this one again.
inline void WriteLanguageTable() {
  static const std::string table = MachineryDir("texts") + "resource.dat";
  static bool written = false;
  if (LanguageFile != table) {
    files::Close(STR);
    LanguageFile = table;
  }
  if (written) return;
  written = true;
  files::Create(STR);
  files::Open(STR, files::kShared);
  const std::vector<std::pair<long, std::string>> texts = {
      {10, "&Добавить"}, {11, "&Изменить"}, {12, "&Удалить"}, {13, "&Выбрать"},
      {40, "Колонки"},   {41, "Без заголовка"}, {42, "&Направление [>"}, {43, "&Направление <]"}};
  for (const auto& [n, t] : texts) {
    files::Clear(STR);
    files::SetInt(STR, STR_ID, n);
    files::SetInt(STR, STR_LANG, 1);
    files::SetString(STR, STR_DATA, t);
    files::Add(STR);
  }
  files::Close(STR);
}

class MachineryTest : public ::testing::Test {
 protected:
  void SetUpDir(const std::string& name) {
    dir_ = MachineryDir(name);
    SettingsFile = dir_ + "kest.INI";
    WriteLanguageTable();
    SetWarningTexts([](long n) { return "#" + std::to_string(n); });
  }
  void TearDown() override { SetWarningTexts(nullptr); }

  // Every message shown so far whose text begins with the warning's text
  // number ("#449 ..."); warning 38 begins with 434.
  size_t CountMessages(const std::string& start) {
    size_t n = 0;
    for (const auto& m : drv_.messages())
      if (m.text.rfind(start, 0) == 0) ++n;
    return n;
  }

  std::string dir_;
  rt::HeadlessDriver drv_;
};

}  // namespace kest::core::testing

// A station for start-up tests: a program directory of its own with a
// language table, the profile directory and the machine store inside it,
// the process-wide values back at their initial values, and a headless
// driver. Nothing outside the test's directory is touched.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/main_frame.h"
#include "core/paths.h"
#include "core/prepare.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/std_message.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"
#include "platform/settings/machine_store.h"

namespace kest::core::testing {

namespace fs = std::filesystem;

using TextRows = std::map<std::pair<long, long>, std::string>;  // (number, language) -> text

// The texts of data/texts: language 1 and 2.
inline const TextRows& RealTexts() {
  static const TextRows rows = [] {
    TextRows r;
    for (long lang : {1L, 2L}) {
      std::ifstream in(std::string(KEST_SOURCE_DIR) + "/data/texts/lang" + std::to_string(lang) + ".tsv");
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        r[{std::stol(line.substr(0, tab)), lang}] = line.substr(tab + 1);
      }
    }
    return r;
  }();
  return rows;
}

// Writes a language table holding rows at path.
inline void WriteLanguageTable(const std::string& path, const TextRows& rows) {
  const std::string saved = LanguageFile;
  files::Close(STR);
  LanguageFile = path;
  files::Create(STR);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Open(STR, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Logout(5, {&STR});
  for (const auto& [key, text] : rows) {
    files::Clear(STR);
    files::SetInt(STR, STR_ID, key.first);
    files::SetInt(STR, STR_LANG, key.second);
    files::SetString(STR, STR_DATA, text);
    files::Add(STR);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  files::Commit();
  files::Close(STR);
  LanguageFile = saved;
}

// The real table, written once per test program into a directory of its
// own that goes when the program ends, and copied from there.
// Where a station's folders are made: under TMPDIR when it is set, so a
// test that starts stations as processes (and kills them) hands them a
// folder of its own that it removes, else /tmp.
inline std::string TestTempBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? std::string(base) : std::string("/tmp");
}

inline const std::string& RealTableFile() {
  struct Cache {
    std::string dir, file;
    ~Cache() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  };
  static Cache cache;
  static const bool written = [] {
    std::string tmpl = TestTempBase() + "/kest-table-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return false;
    cache.dir = tmpl;
    cache.file = cache.dir + "/resource.dat";
    WriteLanguageTable(cache.file, RealTexts());
    return true;
  }();
  EXPECT_TRUE(written);
  return cache.file;
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    // the start points these at the station's folder: the next test of the
    // process gets them back as they were
    languageFileBefore_ = LanguageFile;
    settingsFileBefore_ = SettingsFile;
    ownerBefore_ = DataOwner;
    std::string tmpl = TestTempBase() + "/kest-start-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
    profile_ = dir_ + "profile/";
    ::setenv("KEST_PROFILE_DIR", profile_.c_str(), 1);
    // The station's own key of the owner password, outside its data folder.
    ::setenv("KEST_OWNER_KEYS", (dir_ + "station/owner.keys").c_str(), 1);
    store_ = std::make_shared<settings::MemoryStoreSource>();
    settings::SetMachineSource(store_);
    SetProgramDirectory(dir_);
    ResetValues();
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterCoreProcedures(); });
    driver_ = std::make_unique<runtime::HeadlessDriver>();
  }
  void TearDown() override {
    driver_.reset();
    files::Close(STR);
    files::Close(ID);
    ResetValues();
    settings::SetMachineSource(nullptr);
    SetProgramDirectory("");
    ::unsetenv("KEST_PROFILE_DIR");
    ::unsetenv("KEST_OWNER_KEYS");
    LanguageFile = languageFileBefore_;
    SettingsFile = settingsFileBefore_;
    DataOwner = ownerBefore_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  static void ResetValues() {
    LanguageNumber = 1;
    DebugTexts = 0;
    ShowIcons = 1;
    DesignerThread = 0;
    runtime::SetTextTranslator(nullptr);
    // the start's lookup reads the station's table, gone with its folder
    SetMessageTextLookup(nullptr);
  }

  // The program directory gets the real language table, or these texts.
  void InstallTable() { fs::copy_file(RealTableFile(), dir_ + "resource.dat", fs::copy_options::overwrite_existing); }
  void InstallTable(const TextRows& rows) { WriteLanguageTable(dir_ + "resource.dat", rows); }
  // Points the process at the program directory's table without the start
  // routine (for tests of a single window).
  void UseTable() {
    files::Close(STR);
    LanguageFile = dir_ + "resource.dat";
    SettingsFile = dir_ + "kest.INI";
    runtime::SetResourceDir(dir_);
    InstallPictures();
    InstallWindowTexts();
  }
  void PutIni(std::string_view section, std::string_view key, std::string_view value) {
    ASSERT_TRUE(WriteIni(section, key, value, dir_ + "kest.INI"));
  }
  std::string Ini(std::string_view section, std::string_view key, std::string_view def = "<none>") {
    return GETINI(section, key, def, dir_ + "kest.INI");
  }
  // Every data-file path of the machine store set, so the preparation
  // window gives no notice.
  void PutAllPaths() {
    settings::MachineStore store = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(store.CreateKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    for (const auto& v : DataPathValues())
      ASSERT_EQ(store.SetString(key, v.value_name, dir_ + "data/" + std::string(v.default_name)), 0);
  }
  std::string Lang(long number, long language = 1) {
    auto it = RealTexts().find({number, language});
    return it == RealTexts().end() ? std::string() : it->second;
  }

  runtime::HeadlessDriver& driver() { return *driver_; }

  // Starts the program and waits for the about window; returns the frame.
  runtime::WindowId StartToAbout() {
    driver().Start(&StartProgram);
    EXPECT_TRUE(driver().Settle());
    return driver().Find("P7$APPFRAME");
  }
  // Clicks the about window away.
  void DismissAbout() {
    runtime::WindowId about = driver().Find("About");
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(driver().Key(about, "", runtime::key::MouseLeft));
    EXPECT_FALSE(driver().IsOpen(about));
    PassLogin();
  }
  // The login that follows the about window: on a fresh data directory the
  // first account is made (blank password), later that blank password is
  // given.
  void PassLogin() {
    EXPECT_TRUE(driver().Settle());
    const runtime::WindowId first = driver().Find("FIRST$ACCOUNT");
    const runtime::WindowId login = driver().Find("P21$WINDOW");
    if (first != 0 && driver().IsOpen(first)) {
      EXPECT_TRUE(driver().Type(first, "?FAMILY", "Администратор"));
      EXPECT_TRUE(driver().Press(first, "?OK"));
    } else if (login != 0 && driver().IsOpen(login)) {
      EXPECT_TRUE(driver().Press(login, "?BUTTON1"));
    }
  }
  // The program's own message box, once the start routine installed it:
  // what it shows, then the answer.
  struct Shown {
    std::string text, caption, icon;
    bool ok = false;  // a box was open
  };
  Shown AnswerBox(long button = runtime::button::Ok) {
    Shown s;
    EXPECT_TRUE(driver().Settle());
    runtime::WindowId box = driver().TopMessageBox();
    if (box == 0) return s;
    s.ok = true;
    s.text = driver().Read(box, "?TARGETTEXT", runtime::Prop::Text);
    s.icon = driver().Read(box, "?IMAGE1", runtime::Prop::Icon);
    {
      runtime::BatonLock lock;
      if (runtime::Window* w = runtime::FindWindow(box)) s.caption = w->title();
    }
    EXPECT_TRUE(driver().AnswerMessage(button));
    return s;
  }

  runtime::WindowId StartToFrame() {
    runtime::WindowId frame = StartToAbout();
    DismissAbout();
    return frame;
  }

  std::string dir_, profile_;
  std::string languageFileBefore_, settingsFileBefore_, ownerBefore_;
  std::shared_ptr<settings::MemoryStoreSource> store_;
  std::unique_ptr<runtime::HeadlessDriver> driver_;
};

}  // namespace kest::core::testing

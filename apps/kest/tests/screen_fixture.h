// kest on a station of its own under the Qt view (offscreen): a program
// directory with the language table and the pictures, the data-file paths
// in a machine store of the test, and helpers to settle, draw and save.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/settings_file.h"
#include "core/login.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/startup.h"
#include "core/std_message.h"
#include "core/tests/write_record.h"
#include "platform/files/files.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/settings/machine_store.h"

namespace kest::testing {

inline QApplication& ScreenApp() {
  static int argc = 1;
  static char name[] = "kest_screens_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion"))) QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

inline std::string Out(const char* name) { return std::string(KEST_TEST_OUTPUT_DIR) + "/" + name; }

// Lets every thread settle and the Qt view catch up with the models, `rounds`
// times over (a window that opens another while it settles needs more).
inline void SettleAndSync(runtime::HeadlessDriver& drv, qt::Renderer& renderer, int rounds = 1) {
  for (int i = 0; i < rounds; ++i) {
    ASSERT_TRUE(drv.Settle());
    renderer.Sync();
    QApplication::processEvents();
  }
}

// Draws the window as the Qt view shows it into the test output folder.
inline void SaveWindow(qt::Renderer& renderer, runtime::WindowId w, const char* file) {
  QWidget* widget = renderer.WidgetOf(w);
  ASSERT_NE(widget, nullptr) << file;
  EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(Out(file)))) << file;
}

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // the start and UseProgramTexts point these at this test's folder: the
    // next test of the process gets them back as they were
    languageFileBefore_ = core::LanguageFile;
    settingsFileBefore_ = core::SettingsFile;
    ownerBefore_ = core::DataOwner;
    ScreenApp();
    char tmpl[] = "/tmp/kest-screens-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    // the program directory as the build lays it out
    fs::copy_file(std::string(KEST_PROGRAM_DIR) + "/resource.dat", dir_ + "resource.dat");
    for (const auto& e : fs::directory_iterator(std::string(KEST_SOURCE_DIR) + "/resources"))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir_ + e.path().filename().string());
    ::setenv("KEST_PROFILE_DIR", (dir_ + "profile/").c_str(), 1);
    ::setenv("KEST_OWNER_KEYS", (dir_ + "station/owner.keys").c_str(), 1);  // the station's own
    settings::SetMachineSource(std::make_shared<settings::MemoryStoreSource>());
    settings::MachineStore machine = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(machine.CreateKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    for (const auto& v : core::DataPathValues())
      ASSERT_EQ(machine.SetString(key, v.value_name, dir_ + "data/" + std::string(v.default_name)), 0);
    core::SetProgramDirectory(dir_);
    core::RegisterCoreProcedures();
    renderer_ = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    for (runtime::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    drv_.WaitAllEnded();
    renderer_.reset();
    files::Close(core::STR);
    files::Close(core::ID);
    settings::SetMachineSource(nullptr);
    core::SetProgramDirectory("");
    ::unsetenv("KEST_PROFILE_DIR");
    ::unsetenv("KEST_OWNER_KEYS");
    core::CurrentUser.clear();
    core::CurrentUserId = 0;
    // the texts came from this folder's table, which goes with it
    runtime::SetTextTranslator(nullptr);
    core::SetMessageTextLookup(nullptr);
    core::LanguageFile = languageFileBefore_;
    core::SettingsFile = settingsFileBefore_;
    core::DataOwner = ownerBefore_;
    std::filesystem::remove_all(dir_);
  }
  std::string languageFileBefore_, settingsFileBefore_, ownerBefore_;
  // For a window tested without the start routine: the program
  // directory's language table and settings file, windows translated.
  void UseProgramTexts() {
    core::LanguageFile = dir_ + "resource.dat";
    core::SettingsFile = dir_ + "kest.INI";
    core::InstallWindowTranslation();
  }
  // One record written as another station would, the file made when it
  // is not there yet.
  void Write(const files::Declaration& d, const std::function<void()>& fill) {
    test_files::WriteRecord(d, fill, /*make=*/true);
  }
  // Lets every thread settle and the Qt view catch up with the models.
  void Show() { SettleAndSync(drv_, *renderer_); }
  // The open window (not a message box) with this label, once it is there.
  runtime::WindowId Wait(const char* label) {
    runtime::WindowId w = 0;
    for (int i = 0; i < 200 && w == 0; ++i) {
      Show();
      runtime::BatonLock lock;
      for (auto* win : runtime::OpenWindows())
        if (!win->IsMessageBox() && win->desc().label == label) w = win->id();
    }
    return w;
  }
  // The program started on the fresh data directory: the about window goes
  // on a click, the first account (an administrator, no password) is made;
  // the main frame once it is there.
  runtime::WindowId StartAsFirstAccount() {
    drv_.Start(&core::StartProgram);
    const runtime::WindowId about = Wait("About");
    EXPECT_NE(about, 0u);
    EXPECT_TRUE(drv_.Key(about, "", runtime::key::MouseLeft));
    const runtime::WindowId first = Wait("FIRST$ACCOUNT");
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
    EXPECT_TRUE(drv_.Press(first, "?OK"));
    return Wait("P7$APPFRAME");
  }
  // Opens every folder of the report manager's tree, from the top down: a
  // row that names no report and has a negative level is a closed folder.
  void OpenEveryFolder(runtime::WindowId manager) {
    for (long row = 2; row <= static_cast<long>(drv_.Rows(manager, "?TREECONTROL").size()); ++row) {
      const auto rows = drv_.Rows(manager, "?TREECONTROL");
      if (rows[static_cast<std::size_t>(row - 1)].fields.at(0).empty() &&
          std::atol(rows[static_cast<std::size_t>(row - 1)].fields.at(8).c_str()) < 0) {
        ASSERT_TRUE(drv_.ChooseRow(manager, "?TREECONTROL", row));
        ASSERT_TRUE(drv_.Key(manager, "?TREECONTROL", runtime::key::Enter));
      }
    }
  }
  // Presses the button and gives the window with the label it opens.
  runtime::WindowId PressFor(runtime::WindowId w, const char* button, const char* label) {
    EXPECT_TRUE(drv_.Press(w, button)) << button;
    const runtime::WindowId opened = Wait(label);
    EXPECT_NE(opened, 0u) << label;
    return opened;
  }
  // Draws the window as the Qt view shows it into the test output folder.
  void Save(runtime::WindowId w, const char* file) {
    Show();
    SaveWindow(*renderer_, w, file);
  }

  std::string dir_;
  runtime::HeadlessDriver drv_;
  std::unique_ptr<qt::Renderer> renderer_;
};

}  // namespace kest::testing

// The parameter list and the three toolbars as a user meets them, drawn by
// the Qt view under the offscreen platform and saved as PNG files into the
// test output folder: the program starts on a fresh data directory, the
// first account is made, the toolbar settings are opened and saved (which
// starts the toolbars), and the parameter list is opened.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "core/data_dictionary.h"
#include "core/login.h"
#include "core/parameters.h"
#include "core/paths.h"
#include "core/registry_paths.h"
#include "core/startup.h"
#include "core/toolbars.h"
#include "platform/files/files.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"
#include "platform/settings/machine_store.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

QApplication& App() {
  static int argc = 1;
  static char name[] = "kest_toolbar_screens_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion"))) QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

std::string Out(const char* name) { return std::string(KEST_TEST_OUTPUT_DIR) + "/" + name; }

class ToolbarScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    char tmpl[] = "/tmp/kest-tbscreens-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    fs::copy_file(std::string(KEST_PROGRAM_DIR) + "/resource.dat", dir_ + "resource.dat");
    for (const auto& e : fs::directory_iterator(std::string(KEST_SOURCE_DIR) + "/resources"))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir_ + e.path().filename().string());
    ::setenv("KEST_PROFILE_DIR", (dir_ + "profile/").c_str(), 1);
    auto store = std::make_shared<settings::MemoryStoreSource>();
    settings::SetMachineSource(store);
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
    for (int i = 0; i < 20; ++i) {
      rt::WindowId w = drv_.Top();
      if (w == 0 || !drv_.Close(w)) break;
    }
    drv_.WaitAllEnded();
    renderer_.reset();
    files::Close(core::STR);
    files::Close(core::ID);
    settings::SetMachineSource(nullptr);
    core::SetProgramDirectory("");
    ::unsetenv("KEST_PROFILE_DIR");
    core::CurrentUser.clear();
    fs::remove_all(dir_);
  }
  void Show() {
    ASSERT_TRUE(drv_.Settle());
    renderer_->Sync();
    QApplication::processEvents();
  }
  rt::WindowId Wait(const char* label) {
    rt::WindowId w = 0;
    for (int i = 0; i < 200 && w == 0; ++i) {
      Show();
      rt::BatonLock lock;
      for (auto* win : rt::OpenWindows())
        if (!win->IsMessageBox() && win->desc().label == label) w = win->id();
    }
    return w;
  }
  void Save(rt::WindowId w, const char* file) {
    Show();
    QWidget* widget = renderer_->WidgetOf(w);
    ASSERT_NE(widget, nullptr) << file;
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(Out(file)))) << file;
  }

  std::string dir_;
  rt::HeadlessDriver drv_;
  std::unique_ptr<qt::Renderer> renderer_;
};

TEST_F(ToolbarScreens, ThreeToolbarsAndTheParameterList) {
  drv_.Start(&core::StartProgram);
  const rt::WindowId about = Wait("About");
  ASSERT_NE(about, 0u);
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  const rt::WindowId first = Wait("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
  ASSERT_TRUE(drv_.Press(first, "?OK"));
  const rt::WindowId frame = Wait("P7$APPFRAME");
  ASSERT_NE(frame, 0u);

  // the settings window makes the records; its save starts the toolbars
  drv_.Start("Property:Toolbar");
  const rt::WindowId settings = Wait("P13$WINDOW");
  ASSERT_NE(settings, 0u);
  Save(settings, "kest_toolbar_settings.png");
  ASSERT_TRUE(drv_.Press(settings, "?BUTTON1"));
  ASSERT_TRUE(drv_.Close(settings));
  const struct {
    const char* label;
    const char* file;
  } bars[] = {{"P7$WINDOW", "kest_toolbar_setup.png"},
              {"P65$WINDOW", "kest_toolbar_dbase.png"},
              {"P1$WINDOW", "kest_toolbar_wizard.png"}};
  for (const auto& b : bars) {
    const rt::WindowId w = Wait(b.label);
    ASSERT_NE(w, 0u) << b.label;
    Save(w, b.file);
  }

  drv_.Start("Browse:STP");
  const rt::WindowId list = Wait("P79$QUICKWINDOW");
  ASSERT_NE(list, 0u);
  EXPECT_EQ(drv_.Rows(list, "?BROWSE:1").size(), 2u);
  Save(list, "kest_browse_stp.png");
  Save(frame, "kest_frame_with_parameters.png");

  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

}  // namespace
}  // namespace kest

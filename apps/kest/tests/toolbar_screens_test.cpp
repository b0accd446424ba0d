// The parameter list and the three toolbars as a user meets them, drawn by
// the Qt view under the offscreen platform and saved as PNG files into the
// test output folder: the program starts on a fresh data directory, the
// first account is made, the toolbar settings are opened and saved (which
// starts the toolbars), and the parameter list is opened.
#include <gtest/gtest.h>

#include "apps/kest/tests/screen_fixture.h"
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

using testing::Out;

class ToolbarScreens : public testing::ScreenFixture {};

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

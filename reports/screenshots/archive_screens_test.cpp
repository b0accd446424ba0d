// The archive's dialog and its progress window half way, as the Qt view
// draws them (offscreen), saved into the test output folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/lang_text.h"
#include "core/settings_file.h"
#include "reports/archive.h"
#include "reports/tests/archive_fixture.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// Runs the archive on four small page files inside the test's own folder, which also serves as
// archive and temporary directory.
class ArchiveScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the paths below are built on dir_.
    ScreenFixture::SetUp();
    UseProgramTexts();
    ASSERT_TRUE(core::WriteIni("Environment", "DataArchiv", dir_ + "archive", core::SettingsFile));
    ::setenv("TMPDIR", dir_.c_str(), 1);
    for (int i = 1; i <= 4; ++i) {
      pages_.push_back(dir_ + "page" + std::to_string(i));
      // The temporary stream closes at the end of the statement, so each page is complete on disk;
      // page1 holds 2000 times "b".
      std::ofstream(pages_.back()) << std::string(2000, static_cast<char>('a' + i));
    }
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    // Takes the translator out again, so that it does not outlast this test.
    rt::SetTextTranslator(nullptr);
    ScreenFixture::TearDown();
  }
  reports::testing::PageByPage page_by_page_;  // the progress is shown half way
  std::vector<std::string> pages_;
};

TEST_F(ArchiveScreens, DialogAndProgressHalfWay) {
  long result = -1;
  const auto pages = pages_;
  // The archive runs while the test works its windows. `result` is captured by reference and may
  // be read only after WaitAllEnded.
  drv_.Start([&result, pages] { result = reports::ArchiveReport(pages, 0, 2, 1, "Оборудование", ""); });
  const rt::WindowId dialog = Wait("P26$ARCHIVWINDOW");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(drv_.Type(dialog, "?INFO", "Оборудование отделов за декабрь"));
  Save(dialog, "reports_archive_dialog.png");
  ASSERT_TRUE(drv_.Press(dialog, "?OKBUTTON"));
  const rt::WindowId progress = Wait("P26$PROGRESSWINDOW");
  ASSERT_NE(progress, 0u);
  // Three of the five steps come before the picture, the other two let the run finish.
  drv_.Advance(10);
  drv_.Advance(10);
  drv_.Advance(10);
  Save(progress, "reports_archive_progress.png");
  drv_.Advance(10);
  drv_.Advance(10);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result, 1);
}

}  // namespace
}  // namespace kest

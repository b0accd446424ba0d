// One record of the run file or of the mapping whose revision holds text,
// as another program or a damaged page may leave it, met by the windows
// that list them: the computer import's run list and the mapping browse
// each show a message naming the file and close; neither runs for ever
// and the program goes on. The record is each in turn, so that the walks
// meet it first, last and at the ends of the batches they read ahead.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "import/tests/import_fixture.h"
#include "import/tests/watchdog.h"

namespace kest::import {
namespace {

using testing::ImportStation;
namespace rt = kest::runtime;

constexpr int kRecords = 12;

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

class DamagedWindowsTest : public ImportStation {
 protected:
  // The revision of one record of a plain file changed behind the file
  // layer's back.
  static void RevisionHoldingText(const std::string& path, int record) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE data SET _rev='x' WHERE _id=" + std::to_string(record);
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
  }
  // Answers the boxes until the window is gone: the texts and captions
  // shown.
  std::vector<rt::MessageArgs> AnswerUntilClosed(const char* label) {
    std::vector<rt::MessageArgs> shown;
    for (int step = 0; step < 10; ++step) {
      EXPECT_TRUE(drv().Settle());
      if (drv().TopMessageBox() != 0) {
        shown.push_back(drv().messages().back());
        drv().AnswerMessage(rt::button::Ok);
      } else if (drv().Find(label) == 0) {
        break;
      }
    }
    EXPECT_TRUE(drv().WaitAllEnded()) << "the window closes";
    EXPECT_TRUE(drv().halts().empty()) << "the program goes on";
    return shown;
  }
};

TEST_F(DamagedWindowsTest, TheRunListOfTheComputerImportSaysWhichFileAndColumn) {
  testing::Watchdog dog(::testing::UnitTest::GetInstance()->current_test_info()->name());
  for (int damaged = 1; damaged <= kRecords; ++damaged) {
    SCOPED_TRACE("run " + std::to_string(damaged) + " damaged");
    dog.Reading("the run list, run " + std::to_string(damaged) + " damaged");
    std::vector<RunRow> runs;
    for (int r = 1; r <= kRecords; ++r) runs.push_back({r, "PC-" + TwoDigits(r)});
    Runs(runs);
    Programs({});
    Devices({});
    RevisionHoldingText(collector::DataFileName_W, damaged);
    if (HasFatalFailure()) return;
    long result = -1;
    StartWizard(&Wizard_Revizovur, 0, result);
    const rt::WindowId w = Wizard("P48$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv().Press(w, "?NEXT1"));
    const std::vector<rt::MessageArgs> shown = AnswerUntilClosed("P48$WINDOW");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, collector::DataFileName_W);
    EXPECT_NE(shown[0].text.find("_rev"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find(collector::DataFileName_W), std::string::npos) << shown[0].text;
    EXPECT_EQ(result, 0);
  }
}

TEST_F(DamagedWindowsTest, TheMappingBrowseSays47WithTheFileAndCloses) {
  testing::Watchdog dog(::testing::UnitTest::GetInstance()->current_test_info()->name());
  for (int damaged = 1; damaged <= kRecords; ++damaged) {
    SCOPED_TRACE("row " + std::to_string(damaged) + " damaged");
    dog.Reading("the mapping browse, row " + std::to_string(damaged) + " damaged");
    std::vector<testing::Record> rows;
    for (int r = 1; r <= kRecords; ++r) rows.push_back({{"HWIZ:NAME", "Device " + TwoDigits(r)}});
    Fill(core::HWIZ, rows);
    RevisionHoldingText(core::DataFileName_HWIZ, damaged);
    if (HasFatalFailure()) return;
    drv().Start("Browse:HWiz");
    ASSERT_TRUE(drv().Settle());
    // the page reads from the first row; its end from the last one
    if (const rt::WindowId w = drv().Find("P1$QUICKWINDOW"); w != 0 && drv().TopMessageBox() == 0) {
      ASSERT_TRUE(drv().Scroll(w, "?BROWSE:1", rt::EventCode::ScrollBottom));
      ASSERT_TRUE(drv().Settle());
      if (drv().TopMessageBox() == 0 && drv().Find("P1$QUICKWINDOW") != 0) drv().Close(w);
    }
    const std::vector<rt::MessageArgs> shown = AnswerUntilClosed("P1$QUICKWINDOW");
    // a row neither page reaches is not read at all
    ASSERT_LE(shown.size(), 1u) << (shown.empty() ? "" : shown[0].text + " / " + shown.back().text);
    if (damaged == 1 || damaged == kRecords) {
      ASSERT_EQ(shown.size(), 1u) << "the first and the last row are read";
    }
    for (const rt::MessageArgs& box : shown) {
      EXPECT_NE(box.text.find("(47)"), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(core::DataFileName_HWIZ), std::string::npos) << box.text;
      EXPECT_NE(box.text.find("_rev"), std::string::npos) << box.text;
    }
  }
}

}  // namespace
}  // namespace kest::import

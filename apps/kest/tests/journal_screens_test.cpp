// The journals and the report archive as a user meets them, drawn by the Qt
// view into the test output folder in both languages: a computer moved
// between departments and a program removed, each found in its journal,
// the item's own journal from the structure window, and a printed report in
// the archive's list.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "apps/kest/tests/screen_fixture.h"
#include "core/data_dictionary.h"
#include "core/journals.h"
#include "inventory/inventory.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "platform/print/picture.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/qt/render.h"
#include "reports/archive_view.h"
#include "reports/report_kinds.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::core;

class JournalScreens : public testing::ScreenFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    inventory::RegisterInventoryProcedures();
    reports::RegisterReportProcedures();
    print::InstallQtMeasurer();
    print::InstallQtPagePictures();
    ::setenv("TMPDIR", dir_.c_str(), 1);
    std::FILE* ini = std::fopen((dir_ + "kest.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "[Interface]\nLanguage=%d\n[Environment]\nDataArchiv=%sarchive/\n", GetParam(), dir_.c_str());
    std::fclose(ini);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    print::InstallPagePictureMaker({});
    print::InstallMeasurer(nullptr);
    ScreenFixture::TearDown();
  }
  std::string Name(const char* base) const {
    return std::string(base) + (GetParam() == 1 ? "_ru" : "_en") + ".png";
  }
  void Write(const files::Declaration& d, const std::function<void()>& fill) {
    rt::BatonLock lock;
    files::Open(d, files::kShared);
    if (files::ErrorCode() == files::kFileNotFound) {
      files::Create(d);
      files::Open(d, files::kShared);
    }
    ASSERT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
    files::Clear(d);
    fill();
    files::Add(d);
    EXPECT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
    files::Close(d);
  }
  void Move(long id, long hid, const char* item, const char* from, const char* to, int operation, long days) {
    Write(BHR, [&] {
      files::SetInt(BHR, BHR_ID, id);
      files::SetInt(BHR, BHR_DATE, datetime::Today() - days);
      files::SetInt(BHR, BHR_TIME, datetime::TimeFromParts(9 + static_cast<int>(id), 15));
      files::SetInt(BHR, BHR_OPERATION, operation);
      files::SetInt(BHR, BHR_HARD_ID, hid);
      files::SetString(BHR, BHR_HARD_NAME, item);
      files::SetString(BHR, BHR_OLD_TREE_NAME, from);
      files::SetString(BHR, BHR_NEW_TREE_NAME, to);
      files::SetString(BHR, BHR_USER, "Администратор");
      files::SetString(BHR, BHR_STATION, "buh-01");
    });
  }
  void Operation(long id, const char* program, const char* item, int operation, int source, long days) {
    Write(BSF, [&] {
      files::SetInt(BSF, BSF_ID, id);
      files::SetInt(BSF, BSF_DATE, datetime::Today() - days);
      files::SetInt(BSF, BSF_TIME, datetime::TimeFromParts(10 + static_cast<int>(id), 40));
      files::SetInt(BSF, BSF_OPERATION, operation);
      files::SetInt(BSF, BSF_SOURCE, source);
      files::SetInt(BSF, BSF_HARD_ID, 1);
      files::SetString(BSF, BSF_SSOFT_NAME, program);
      files::SetString(BSF, BSF_HARD_NAME, item);
      files::SetString(BSF, BSF_TREE_NAME, "Бухгалтерия");
      files::SetString(BSF, BSF_USER, "Администратор");
      files::SetString(BSF, BSF_STATION, "buh-01");
    });
  }
};

TEST_P(JournalScreens, TheJournalsAndTheArchive) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  Move(1, 1, "Celeron 2.4", "", "Бухгалтерия", hard_operation::Import, 30);
  Move(2, 1, "Celeron 2.4", "Бухгалтерия", "Склад", hard_operation::Paste, 3);
  Move(3, 2, "Samsung 17\"", "Бухгалтерия", "Склад", hard_operation::Paste, 3);
  Move(4, 6, "HP LaserJet 1100", "Склад", "", hard_operation::Delete, 1);
  Operation(1, "Microsoft Office", "Celeron 2.4", soft_operation::Install, kByImport, 30);
  Operation(2, "Антивирус", "Celeron 2.4", soft_operation::Install, kByHand, 20);
  Operation(3, "Антивирус", "Celeron 2.4", soft_operation::Remove, kByHand, 2);

  drv_.Start("Browse:BHard");
  const rt::WindowId hard = Wait("BHARD$BROWSE");
  ASSERT_NE(hard, 0u);
  EXPECT_EQ(drv_.Rows(hard, "?LIST").size(), 4u);
  Save(hard, Name("kest_browse_bhard").c_str());
  ASSERT_TRUE(drv_.Type(hard, "?F:ITEM", "1"));
  ASSERT_TRUE(drv_.Press(hard, "?APPLY"));
  EXPECT_EQ(drv_.Rows(hard, "?LIST").size(), 2u);
  Save(hard, Name("kest_browse_bhard_item").c_str());
  ASSERT_TRUE(drv_.Close(hard));

  drv_.Start("Browse:BSoft");
  const rt::WindowId soft = Wait("BSOFT$BROWSE");
  ASSERT_NE(soft, 0u);
  EXPECT_EQ(drv_.Rows(soft, "?LIST").size(), 3u);
  Save(soft, Name("kest_browse_bsoft").c_str());
  ASSERT_TRUE(drv_.Close(soft));

  // a printed report in the archive
  print::PageList pages;
  for (int n = 1; n <= 3; ++n) {
    auto page = std::make_shared<print::Page>();
    page->width = 8268;
    page->height = 11693;
    print::Item line;
    line.box = {500, 500, 7000, 240};
    line.text = "Оборудование, страница " + std::to_string(n);
    line.font = {"Arial", 14, 700, 0};
    page->items.push_back(line);
    pages.push_back(page);
  }
  long archived = 0;
  drv_.Start([&] { archived = reports::ArchivePrintedPages(pages, "Оборудование", 0, "ZRM:Report:Hard"); });
  for (int i = 0; i < 10; ++i) drv_.Advance(10);
  Show();
  ASSERT_EQ(archived, 1);
  drv_.Start("Browse:Archive");
  const rt::WindowId archive = Wait("ARCHIVE$BROWSE");
  ASSERT_NE(archive, 0u);
  EXPECT_EQ(drv_.Rows(archive, "?LIST").size(), 1u);
  Save(archive, Name("kest_browse_archive").c_str());
  ASSERT_TRUE(drv_.Press(archive, "?VIEW"));
  const rt::WindowId preview = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  Save(preview, Name("kest_archive_preview").c_str());
  ASSERT_TRUE(drv_.Close(preview));
  Show();
  ASSERT_TRUE(drv_.Close(archive));
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, JournalScreens, ::testing::Values(1, 2));

}  // namespace
}  // namespace kest

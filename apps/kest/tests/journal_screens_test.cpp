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

// Writes journal rows with known departments, items and ages, then opens each journal and checks
// how many rows its filters leave. The parameter is the language number, which reaches the program
// through the settings file written during set-up, so that file must exist before the login in the
// test body. The same test then archives a three-page report and opens it again from the archive's
// list. Rows take the account number of the logged-in user, so they are written after the login.
class JournalScreens : public testing::ScreenFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A fatal check in the base set-up returns only from that method, so this one has to look for
    // the failure itself and stop.
    if (HasFatalFailure()) return;
    inventory::RegisterInventoryProcedures();
    reports::RegisterReportProcedures();
    print::InstallQtMeasurer();
    print::InstallQtPagePictures();
    ::setenv("TMPDIR", dir_.c_str(), 1);
    // Names are appended to dir_ without a separator, so it has to end with a slash for the
    // settings file and the archive folder to lie inside it.
    std::FILE* ini = std::fopen((dir_ + "kest.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "[Interface]\nLanguage=%d\n[Environment]\nDataArchiv=%sarchive/\n", GetParam(), dir_.c_str());
    std::fclose(ini);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    // The measurer and the picture maker are installed for the whole process, so they are taken
    // out again before the base class tears down.
    print::InstallPagePictureMaker({});
    print::InstallMeasurer(nullptr);
    ScreenFixture::TearDown();
  }
  // Gives each language its own picture, for example "kest_browse_bhard_ru.png" and
  // "kest_browse_bhard_en.png", so the second run does not overwrite the first. The callers'
  // c_str() stays valid because the temporary string lives until the end of the full call.
  std::string Name(const char* base) const {
    return std::string(base) + (GetParam() == 1 ? "_ru" : "_en") + ".png";
  }
  // A department as the rows name it.
  struct Place {
    const char* id;
    const char* name;
  };
  void Department(const Place& p, long level) {
    Write(TR, [&] {
      files::SetString(TR, TR_ID, p.id);
      files::SetString(TR, TR_NAME, p.name);
      files::SetInt(TR, TR_TREELEVEL, level);
    });
  }
  // What every journal row holds: its number, when, what, the item and who
  // (the logged-in account, on this station).
  static void Stamp(const files::Declaration& d, long id, long days, int hour, int operation, long hid,
                    const char* item) {
    const std::string p = d.label;
    files::SetInt(d, p + ":ID", id);
    files::SetInt(d, p + ":DATE", datetime::Today() - days);
    files::SetInt(d, p + ":TIME", datetime::TimeFromParts(hour, 15));
    files::SetInt(d, p + ":OPERATION", operation);
    files::SetInt(d, p + ":HARD:ID", hid);
    files::SetString(d, p + ":HARD:NAME", item);
    files::SetInt(d, p + ":USR:ID", CurrentUserId);
    files::SetString(d, p + ":USER", "Администратор");
    files::SetString(d, p + ":STATION", "buh-01");
  }
  // The hour is 9 plus the row number, so row 1 is stamped 10:15 and row 4 13:15, which gives rows
  // of one day different times. Numbers above 14 would run past the end of the day. An arrival has
  // an empty old place and a deletion an empty new one.
  void Move(long id, long hid, const char* item, const Place& from, const Place& to, int operation, long days) {
    Write(BHR, [&] {
      Stamp(BHR, id, days, 9 + static_cast<int>(id), operation, hid, item);
      files::SetString(BHR, BHR_OLD_TREE_ID, from.id);
      files::SetString(BHR, BHR_OLD_TREE_NAME, from.name);
      files::SetString(BHR, BHR_NEW_TREE_ID, to.id);
      files::SetString(BHR, BHR_NEW_TREE_NAME, to.name);
    });
  }
  // The item number is fixed to 1 and the department to accounting, whatever item name is passed.
  // Tests of the department filter rest on this.
  void Operation(long id, const char* program, const char* item, int operation, int source, long days) {
    Write(BSF, [&] {
      Stamp(BSF, id, days, 10 + static_cast<int>(id), operation, 1, item);
      files::SetInt(BSF, BSF_SOURCE, source);
      files::SetString(BSF, BSF_SSOFT_NAME, program);
      files::SetString(BSF, BSF_TREE_ID, kAccounting.id);
      files::SetString(BSF, BSF_TREE_NAME, kAccounting.name);
    });
  }
  // The workshop's id begins with the store's "0020", which puts it one level below the store;
  // kNowhere stands for the missing side of an arrival or a deletion.
  static constexpr Place kNowhere{"", ""}, kAccounting{"0010", "Бухгалтерия"}, kStore{"0020", "Склад"},
      kWorkshop{"00200010", "Цех"};
};

TEST_P(JournalScreens, TheJournalsAndTheArchive) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  Department(kAccounting, 1);
  Department(kStore, 1);
  Department(kWorkshop, 2);
  Move(1, 1, "Celeron 2.4", kNowhere, kAccounting, hard_operation::Import, 30);
  Move(2, 1, "Celeron 2.4", kAccounting, kStore, hard_operation::Paste, 3);
  Move(3, 2, "Samsung 17\"", kAccounting, kStore, hard_operation::Paste, 3);
  Move(4, 6, "HP LaserJet 1100", kStore, kNowhere, hard_operation::Delete, 1);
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
  // Only the first two moves concern item 1.
  EXPECT_EQ(drv_.Rows(hard, "?LIST").size(), 2u);
  Save(hard, Name("kest_browse_bhard_item").c_str());
  // the department and the account picked from their lists
  const std::string all = LangText(8748);
  // The list starts with the entry for all departments, and the workshop is indented by two spaces
  // because it is at level 2.
  EXPECT_EQ(drv_.Read(hard, "?F:DEPT", rt::Prop::From), all + "|Бухгалтерия|Склад|  Цех");
  EXPECT_EQ(drv_.Read(hard, "?F:USER", rt::Prop::From), all + "|Администратор");
  // Clears the item filter, which would otherwise still narrow the next result.
  ASSERT_TRUE(drv_.Press(hard, "?RESET"));
  ASSERT_TRUE(drv_.Type(hard, "?F:DEPT", "Склад"));
  ASSERT_TRUE(drv_.Type(hard, "?F:USER", "Администратор"));
  ASSERT_TRUE(drv_.Press(hard, "?APPLY"));
  Show();
  // Moves 2 and 3 go to the store and move 4 leaves it, so the filter has to match either side of
  // a move. The account filter takes nothing away, since every row carries the same user.
  EXPECT_EQ(drv_.Rows(hard, "?LIST").size(), 3u);
  Save(hard, Name("kest_browse_bhard_department").c_str());
  ASSERT_TRUE(drv_.Close(hard));

  drv_.Start("Browse:BSoft");
  const rt::WindowId soft = Wait("BSOFT$BROWSE");
  ASSERT_NE(soft, 0u);
  EXPECT_EQ(drv_.Rows(soft, "?LIST").size(), 3u);
  Save(soft, Name("kest_browse_bsoft").c_str());
  ASSERT_TRUE(drv_.Type(soft, "?F:DEPT", "Бухгалтерия"));
  ASSERT_TRUE(drv_.Press(soft, "?APPLY"));
  Show();
  EXPECT_EQ(drv_.Rows(soft, "?LIST").size(), 3u);
  // The two leading spaces belong to the entry as the list shows it.
  ASSERT_TRUE(drv_.Type(soft, "?F:DEPT", "  Цех"));
  ASSERT_TRUE(drv_.Press(soft, "?APPLY"));
  Show();
  // Every program row was written for accounting, so the workshop has none.
  EXPECT_EQ(drv_.Rows(soft, "?LIST").size(), 0u);
  Save(soft, Name("kest_browse_bsoft_department").c_str());
  ASSERT_TRUE(drv_.Close(soft));

  // a printed report in the archive
  print::PageList pages;
  for (int n = 1; n <= 3; ++n) {
    // A fresh page for each round, since the list keeps shared pointers and reusing one object
    // would give three times the same page.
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
  // The lambda writes into a local variable through a reference, so the result is read only after
  // the steps below have let the procedure run.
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
  // The preview was opened from the archive window, so it is closed first.
  ASSERT_TRUE(drv_.Close(preview));
  Show();
  ASSERT_TRUE(drv_.Close(archive));
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

// 1 gives the "_ru" pictures and any other value "_en", so a third language would need its own
// suffix in Name().
INSTANTIATE_TEST_SUITE_P(Languages, JournalScreens, ::testing::Values(1, 2));

}  // namespace
}  // namespace kest

// The archive read back: printed pages archived without a question come
// back as the same pages, a damaged archive is told while the others stay
// readable, the archive's list shows report, kind, date, account, pages and
// packing, and removing old archives is an administrator's journaled act.
#include "reports/archive_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/login.h"
#include "core/tests/accounts_fixture.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/print/printer.h"
#include "platform/print/sink.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"
#include "reports/archive.h"
#include "reports/tests/archive_fixture.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

constexpr std::int64_t kTickMs = 10;  // the archive's progress window

// Adds accounts with different rights to the archive set-up. Tests archive as one account and then
// switch to another by setting the current user's name and id together.
class ArchiveViewTest : public core::testing::AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    // enciphered, as the program keeps its archive
    saved_owner_ = core::DataOwner;
    core::DataOwner = "Владелец архива";
    archive_dir_ = dir_ + "archive/";
    PutIni("Environment", "DataArchiv", archive_dir_);
    tmp_ = dir_ + "tmp/";
    fs::create_directories(tmp_);
    tmpdir_.Set(tmp_);
    // The three accounts split the rights: the first may run reports, the second is an
    // administrator, and the third has neither right.
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {core::right::Reports}},
              {.id = 2, .family = "Админ", .password = "", .rights = {core::right::Administrator}},
              {.id = 3, .family = "Сидоров", .password = "", .rights = {core::right::Operator}}});
    // Archives made by the tests carry this name until a test switches the account; the list and
    // the ARX record are checked against it.
    core::CurrentUser = "Петров";
    core::CurrentUserId = 1;
  }
  void TearDown() override {
    core::DataOwner = saved_owner_;
    AccountsStation::TearDown();
  }
  static print::PageList Pages(int count, const std::string& title) {
    // Each line carries its page number followed by a blank, which the last test uses to tell the
    // printed pages apart.
    return testing::TextPages(count, 30, 250, [&](int n, int line) {
      return title + " стр. " + std::to_string(n) + " строка " + std::to_string(line);
    });
  }
  // Archives the pages as the print dialog does after printing.
  void Archive(const print::PageList& pages, const std::string& name, std::string_view kind) {
    long result = -1;
    // The pages, the name and the result are captured by reference, so this helper waits for the
    // thread to end before it returns.
    driver_->Start([&, kind = std::string(kind)] { result = ArchivePrintedPages(pages, name, 0, kind); });
    // One tick for each page and three to spare: two pages get five ticks.
    for (int i = 0; i < static_cast<int>(pages.size()) + 3; ++i) driver_->Advance(kTickMs);
    ASSERT_TRUE(driver_->WaitAllEnded());
    // A failed ASSERT in a helper leaves the helper but not the test that called it.
    ASSERT_EQ(result, 1);
  }
  // An archive dated 400 days back and, when asked, a newer one of the same report.
  void OldArchive(bool andANewOne) {
    // The old archive must come first, because the ageing below changes the first one. Both share
    // a report name, so they become archives 1 and 2 of report 1.
    Archive(Pages(1, "Старый"), "Отчет", "ZRM:Report:Tree");
    if (andANewOne) Archive(Pages(1, "Новый"), "Отчет", "ZRM:Report:Tree");
    // Held while the test's own thread uses the tables directly. The tests below likewise take it
    // after their last driver step.
    rt::BatonLock lock;
    SetArchiveIndexPaths();
    // 400 days lies beyond the 365-day limit the removal tests use, while an archive made today
    // stays inside it.
    ASSERT_TRUE(testing::AgeFirstArchive(400));
  }
  // The refusal of an act the account has no right to (1528), answered.
  void ExpectRefusal() {
    ASSERT_TRUE(driver_->Settle());
    ASSERT_NE(driver_->TopMessageBox(), 0u);
    EXPECT_EQ(driver_->messages().back().text, core::LangText(1528));
    ASSERT_TRUE(driver_->AnswerMessage(rt::button::Ok));
  }
  // Returns the failure text, or an empty string on success, and fills pages with the paths of the
  // extracted page files.
  std::string Extract(std::int32_t report, std::int32_t archive, std::vector<std::string>& pages) {
    // Each call gets a directory of its own (x1, x2 and so on), so files left by an earlier
    // extraction cannot pass for new ones.
    const std::string out = tmp_ + "x" + std::to_string(++extracted_);
    fs::create_directories(out);
    rt::BatonLock lock;
    return ExtractArchive(report, archive, out, pages);
  }
  // Traces describe pages as text. This overload takes pages in memory and the next one page
  // files, so that printed and extracted pages can be compared with one ==.
  static std::vector<std::string> Traces(const print::PageList& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages) out.push_back(p->Trace());
    return out;
  }
  static std::vector<std::string> Traces(const std::vector<std::string>& files) {
    std::vector<std::string> out;
    for (const std::string& f : files) {
      print::Page page;
      EXPECT_TRUE(print::ReadPageFile(f, page)) << f;
      out.push_back(page.Trace());
    }
    return out;
  }
  // Rewrites the stored image of one page.
  void Spoil(std::int32_t report, std::int32_t archive, long page, const std::string& image) {
    // The keyed Get makes the wanted page the current record, and Put then writes that record back
    // with its new image. The image goes in as given, without packing, so extraction meets exactly
    // these bytes.
    rt::BatonLock lock;
    ArchiveFileName_ARP = ArchivePageFileName(report, archive);
    files::Open(ARP, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Clear(ARP);
    files::SetInt(ARP, "ARP:CODEPAGE", page);
    files::Get(ARP, "ARP:KEYPAGE");
    ASSERT_EQ(files::ErrorCode(), 0);
    files::BlobSet(ARP, "ARP:IMAGE", image);
    files::Put(ARP);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(ARP);
  }

  testing::ScopedTmpDir tmpdir_;
  std::string archive_dir_, tmp_, saved_owner_;
  int extracted_ = 0;
};

TEST_F(ArchiveViewTest, PrintedPagesArchivedWithoutAQuestionComeBackAsPrinted) {
  const auto printed = Pages(4, "Оборудование");
  Archive(printed, "Оборудование", "ZRM:Report:Hard");
  std::vector<std::string> files;
  EXPECT_EQ(Extract(1, 1, files), "");
  // Equal traces show that number, order and content of the pages all survived the archive.
  EXPECT_EQ(Traces(files), Traces(printed));
  rt::BatonLock lock;
  SetArchiveIndexPaths();
  files::Open(ARX, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Set(ARX);
  // One archive was made, so the first record is the one to check.
  files::Next(ARX);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(files::GetInt(ARX, "ARX:CODEPROC"), 1);
  EXPECT_EQ(files::GetInt(ARX, "ARX:NUMBERARCHIV"), 1);
  EXPECT_EQ(text::TrimRight(files::GetString(ARX, "ARX:KIND")), "ZRM:Report:Hard");
  EXPECT_EQ(text::TrimRight(files::GetString(ARX, "ARX:USER")), "Петров");
  files::Close(ARX);
}

TEST_F(ArchiveViewTest, ADamagedArchiveIsToldAndTheOthersStayReadable) {
  const auto first = Pages(3, "Первый");
  const auto second = Pages(2, "Второй");
  Archive(first, "Отчет", "ZRM:Report:Tree");
  Archive(second, "Отчет", "ZRM:Report:Tree");
  struct Case {
    const char* name;
    // Kept as a function so that the damage is done when its case runs and not when the table is
    // built.
    std::function<void()> spoil;
    long text;
  };
  // The damage adds up on archive 1. The second case overwrites the page spoilt by the first, and
  // the removal must come last, because Spoil needs the page file to open.
  const Case cases[] = {
      {"a cut page", [&] { Spoil(1, 1, 2, "\x01K"); }, 8741},
      {"a page that is no page", [&] { Spoil(1, 1, 2, std::string("\xFF", 1) + "garbage!"); }, 8741},
      {"the page file gone", [&] { fs::remove(ArchivePageFileName(1, 1)); }, 8740},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    std::vector<std::string> files;
    const std::string failure = Extract(1, 1, files);
    // Searching backwards from position 0 tests for a prefix: the failure must begin with the
    // expected text and may go on with details.
    EXPECT_EQ(failure.rfind(core::LangText(c.text), 0), 0u) << failure;
    // Page 1 is intact in the first two cases, yet no page is handed out: an archive is extracted
    // whole or not at all.
    EXPECT_TRUE(files.empty());
    // Archive 2 belongs to the same report, so damage in one page file must not reach its
    // neighbour.
    EXPECT_EQ(Extract(1, 2, files), "");
    EXPECT_EQ(Traces(files), Traces(second));
  }
  // shown from the list: a message naming the archive, and nothing else opens
  driver_->Start([] { ShowArchivedReport(1, 1); });
  ASSERT_TRUE(driver_->Settle());
  ASSERT_NE(driver_->TopMessageBox(), 0u);
  const std::string told = driver_->messages().back().text;
  EXPECT_NE(told.find(core::LangText(8739)), std::string::npos) << told;
  // The archive is named by its report and archive numbers, padded as in the page file's path.
  EXPECT_NE(told.find("00000001/00000001"), std::string::npos) << told;
  ASSERT_TRUE(driver_->AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(driver_->Find("P1$PREVIEW:WINDOW"), 0u);
}

TEST_F(ArchiveViewTest, TheListShowsEachArchiveAndOpensItInThePreview) {
  Archive(Pages(3, "Структура"), "Структура предприятия", "ZRM:Report:Tree");
  Archive(Pages(2, "Оборудование"), "Оборудование", "ZRM:Report:Hard");
  driver_->Start(&Browse_Archive);
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId w = driver_->Find("ARCHIVE$BROWSE");
  ASSERT_NE(w, 0u);
  const auto rows = driver_->Rows(w, "?LIST");
  // Report 2 comes first although it was archived last, so the rows run against the order of
  // archiving.
  ASSERT_EQ(rows.size(), 2u);
  // the newest report number first
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(0)), "Оборудование");
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(2)), core::LangText(8747));
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(5)), "Петров");
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(6)), "2");
  EXPECT_FALSE(text::TrimRight(rows[0].fields.at(7)).empty());
  EXPECT_EQ(text::TrimRight(rows[1].fields.at(0)), "Структура предприятия");
  EXPECT_EQ(text::TrimRight(rows[1].fields.at(6)), "3");
  // ChooseRow counts from 1, so 2 is rows[1], the report archived first.
  ASSERT_TRUE(driver_->ChooseRow(w, "?LIST", 2));
  ASSERT_TRUE(driver_->Press(w, "?VIEW"));
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId preview = driver_->Find("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  ASSERT_TRUE(driver_->Close(preview));
  ASSERT_TRUE(driver_->Settle());
  // removing old archives is refused to anyone but an administrator
  ASSERT_TRUE(driver_->Press(w, "?REMOVEOLD"));
  // The current account may run reports, which opens the list and the preview but does not cover
  // removal.
  ExpectRefusal();
  ASSERT_TRUE(driver_->Close(w));
  ASSERT_TRUE(driver_->WaitAllEnded());
}

TEST_F(ArchiveViewTest, ReadingTheArchiveNeedsTheRightOfRunningReportsAndRemovingItAnAdministrator) {
  // Archived while the first account is still current; the switch to the operator follows.
  OldArchive(false);
  // without the right of running reports the list does not open
  core::CurrentUser = "Сидоров";
  core::CurrentUserId = 3;
  driver_->Start(&Browse_Archive);
  ASSERT_TRUE(driver_->Settle());
  EXPECT_EQ(driver_->Find("ARCHIVE$BROWSE"), 0u);
  ExpectRefusal();
  ASSERT_TRUE(driver_->WaitAllEnded());
  // the removal itself refuses anyone but an administrator, whoever calls it
  for (const auto& [id, name] : {std::pair{3L, "Сидоров"}, std::pair{1L, "Петров"}}) {
    SCOPED_TRACE(name);
    core::CurrentUser = name;
    core::CurrentUserId = id;
    // -2 is neither a count nor the -1 of a refusal, so an unchanged value would show that the
    // call had not returned.
    long removed = -2;
    driver_->Start([&] { removed = RemoveArchivesBefore(datetime::Today() - 365); });
    ExpectRefusal();
    ASSERT_TRUE(driver_->WaitAllEnded());
    EXPECT_EQ(removed, -1);
    // At 400 days old this archive falls before the limit, so the account's missing right is what
    // keeps it.
    EXPECT_TRUE(fs::exists(ArchivePageFileName(1, 1)));
  }
  rt::BatonLock lock;
  SetArchiveIndexPaths();
  // A journal that was not created and one without records both mean that no removal was noted.
  if (fs::exists(ArchiveFileName_ARJ)) {
    files::Open(ARJ, files::kShared);
    EXPECT_EQ(files::Records(ARJ), 0) << "nothing journaled";
    files::Close(ARJ);
  }
}

TEST_F(ArchiveViewTest, RemovingOldArchivesTakesTheirPagesAndIsJournaled) {
  OldArchive(true);
  core::CurrentUser = "Админ";
  core::CurrentUserId = 2;
  long removed = -2;
  // The limit falls between the two archives: the one aged 400 days goes and the one made today
  // stays, which gives a count of 1.
  driver_->Start([&] { removed = RemoveArchivesBefore(datetime::Today() - 365); });
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(fs::exists(ArchivePageFileName(1, 1)));
  EXPECT_TRUE(fs::exists(ArchivePageFileName(1, 2)));
  std::vector<std::string> files;
  EXPECT_EQ(Extract(1, 2, files), "");
  // The removed archive must now report a failure instead of giving back an empty set of pages.
  EXPECT_NE(Extract(1, 1, files), "");
  rt::BatonLock lock;
  SetArchiveIndexPaths();
  files::Open(ARJ, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0);
  // One record covers the whole removal and holds the count, the limit date and the account, not
  // one record for each archive.
  EXPECT_EQ(files::Records(ARJ), 1);
  files::Set(ARJ);
  files::Next(ARJ);
  EXPECT_EQ(files::GetInt(ARJ, "ARJ:COUNT"), 1);
  EXPECT_EQ(files::GetInt(ARJ, "ARJ:BEFORE"), datetime::Today() - 365);
  EXPECT_EQ(text::TrimRight(files::GetString(ARJ, "ARJ:USER")), "Админ");
  files::Close(ARJ);
}

TEST_F(ArchiveViewTest, AnAdministratorRemovesOldArchivesFromTheList) {
  OldArchive(true);
  core::CurrentUser = "Админ";
  core::CurrentUserId = 2;
  driver_->Start(&Browse_Archive);
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId w = driver_->Find("ARCHIVE$BROWSE");
  ASSERT_NE(w, 0u);
  ASSERT_EQ(driver_->Rows(w, "?LIST").size(), 2u);
  ASSERT_TRUE(driver_->Press(w, "?REMOVEOLD"));
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId ask = driver_->Find("ARCHIVE$REMOVE");
  ASSERT_NE(ask, 0u);
  // a year back is offered
  EXPECT_EQ(driver_->Read(ask, "?DATE"),
            datetime::Format(datetime::Value(std::int64_t{datetime::Today() - 365}), "@d6.").value_or(""));
  ASSERT_TRUE(driver_->Press(ask, "?OK"));
  ASSERT_TRUE(driver_->Settle());
  ASSERT_NE(driver_->TopMessageBox(), 0u);
  // The closing message ends with the number of archives removed.
  EXPECT_EQ(driver_->messages().back().text, core::LangText(8743) + " 1");
  ASSERT_TRUE(driver_->AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(driver_->Settle());
  // The rows are read again after the message is answered; the open list must have dropped the old
  // archive by itself.
  const auto rows = driver_->Rows(w, "?LIST");
  ASSERT_EQ(rows.size(), 1u);
  // Column 9 holds the archive number, so the row left is archive 2, the newer one.
  EXPECT_EQ(text::TrimRight(rows[0].fields.at(9)), "2");
  ASSERT_TRUE(driver_->Close(w));
  ASSERT_TRUE(driver_->WaitAllEnded());
}

// An archive shown again prints the pages its preview chose: page 1
// unmarked and "Отмеченные" print pages 2 and 3, once each.
TEST_F(ArchiveViewTest, AnArchiveShownAgainPrintsThePagesMarkedInItsPreview) {
  Archive(Pages(3, "Структура"), "Структура предприятия", "ZRM:Report:Tree");
  auto sink = std::make_shared<print::RecordingSink>();
  // The sink and the printer name are process-wide, so both are reset further down, before the
  // checks that could leave the test early.
  print::InstallPrintSink(sink);
  print::SetCurrentPrinterName("Office");
  driver_->Start([] { ShowArchivedReport(1, 1); });
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId preview = driver_->Find("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  // The preview opens at page 1, so this button takes the mark off that page and leaves 2 and 3
  // marked.
  ASSERT_TRUE(driver_->Press(preview, "?SELPAGEBUTTON"));
  ASSERT_TRUE(driver_->Press(preview, "?PRINTBUTTON"));
  const rt::WindowId pages = driver_->Find("P23$REPORTWINDOW");
  ASSERT_NE(pages, 0u);
  EXPECT_EQ(driver_->ReadLong(pages, "?COPYREPORT", rt::Prop::Hide), 1);
  ASSERT_TRUE(driver_->Press(pages, "?OPTIONPAGE:RADIO3"));
  ASSERT_TRUE(driver_->Press(pages, "?OKBUTTON"));
  const rt::WindowId dialog = driver_->Find("P18$PRINTDIALOGWINDOW");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(driver_->Press(dialog, "?PDWOKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  print::InstallPrintSink(nullptr);
  print::SetCurrentPrinterName("");
  // The test still owns the sink after it is uninstalled, so the recorded job can be read here.
  ASSERT_EQ(sink->jobs.size(), 1u);
  std::vector<std::string> first;
  for (const auto& page : sink->jobs[0].pages) {
    const std::string trace = page->Trace();
    // The blank after the number keeps page 1 from matching a page 10, and the dot keeps "строка"
    // from matching. A page that fits none becomes "?" and fails the comparison.
    first.push_back(trace.find("стр. 1 ") != std::string::npos   ? "1"
                    : trace.find("стр. 2 ") != std::string::npos ? "2"
                    : trace.find("стр. 3 ") != std::string::npos ? "3"
                                                                 : "?");
  }
  EXPECT_EQ(first, (std::vector<std::string>{"2", "3"}));
}

}  // namespace
}  // namespace kest::reports

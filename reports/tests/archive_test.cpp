/*
 * Drives ArchiveReport through the headless driver and checks what it leaves on disk: the report
 * counters, the index, one page file for each archive, and the temporary directory. The fixture
 * places these directories under the station's own, starts the archiving on a logical thread, then
 * answers its windows and advances the clock one progress tick at a time. Once the threads have
 * ended, helpers open the ARM, ARS and ARP tables directly and read the results back. Each helper
 * sets the table's global file name before opening it, because that name decides which file is
 * read.
 */
#include "reports/archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/tests/startup_fixture.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"
#include "reports/tests/archive_fixture.h"
#include "reports/tests/lzss_decoder.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

constexpr std::int64_t kTickMs = 10;  // the progress window's timer

// One row of the ARS index as plain numbers, with the info text trimmed, so that tests can compare
// fields after the table is closed.
struct IndexRecord {
  std::int64_t report = 0, archive = 0, pages = 0, pack = 0, coeff = 0, landscape = 0;
  std::string info;
};

class ArchiveTest : public core::testing::Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    // enciphered, as the program keeps its archive
    saved_owner_ = core::DataOwner;
    // The owner is a global, so the value saved above must be put back in TearDown, or later tests
    // in this process would run with this one.
    core::DataOwner = "Владелец архива";
    archive_dir_ = dir_ + "archive/";
    // The archive directory is named here but not created; NoPagesNothingArchived relies on it
    // being absent until something is archived.
    PutIni("Environment", "DataArchiv", archive_dir_);
    tmp_ = dir_ + "tmp/";
    // This one must exist from the start, because NoTemporaryLeft calls fs::is_empty, which throws
    // for a missing path.
    fs::create_directories(tmp_);
    tmpdir_.Set(tmp_);
  }
  void TearDown() override {
    core::DataOwner = saved_owner_;
    Station::TearDown();
  }

  // Page files with compressible, distinct content.
  std::vector<std::string> MakePages(int count, std::size_t size = 3000) {
    std::vector<std::string> pages;
    fs::create_directories(dir_ + "pages");
    for (int i = 1; i <= count; ++i) {
      const std::string path = dir_ + "pages/page" + std::to_string(i) + ".wmf";
      std::ofstream out(path, std::ios::binary);
      // Each page repeats a cycle of letters that depends on its number: page 1 gives "abcde",
      // page 2 "acebd", page 5 only "a". Page 6 would equal page 1 again, so the pages are
      // distinct up to a count of five.
      for (std::size_t k = 0; k < size; ++k) out.put(static_cast<char>('a' + (k * static_cast<std::size_t>(i)) % 5));
      pages.push_back(path);
    }
    return pages;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs ArchiveReport on a logical thread of its own; returns the thread.
  rt::ThreadId Start(const std::vector<std::string>& pages, int mode, int ask, std::string name,
                     std::string description, long* result) {
    // The lambda copies the pages and texts but writes through the caller's pointer, so the
    // caller's result variable must live until the thread has ended.
    return driver_->Start([=] { *result = ArchiveReport(pages, 0, mode, ask, name, description); });
  }

  std::vector<IndexRecord> IndexRecords() {
    std::vector<IndexRecord> out;
    ArchiveFileName_ARS = archive_dir_ + "ArchRptS.ARF";
    // A missing index counts as an empty one, so a test can ask for the records after a run that
    // archived nothing.
    if (!fs::exists(ArchiveFileName_ARS)) return out;
    files::Open(ARS, files::kShared);
    EXPECT_EQ(files::ErrorCode(), 0);
    files::Set(ARS);
    // Without a key the table is read in its own record order, which is what lets
    // NumbersOfReportsAndArchives take the last element as the newest archive.
    for (files::Next(ARS); files::ErrorCode() == 0; files::Next(ARS)) {
      out.push_back({files::GetInt(ARS, "ARS:CODEPROC"), files::GetInt(ARS, "ARS:NUMBERARCHIV"),
                     files::GetInt(ARS, "ARS:NUMBERPAGE"), files::GetInt(ARS, "ARS:PACK"),
                     files::GetInt(ARS, "ARS:COEFFPACK"), files::GetInt(ARS, "ARS:LANDSCAPE"),
                     std::string(text::TrimRight(files::GetString(ARS, "ARS:INFO")))});
    }
    files::Close(ARS);
    return out;
  }

  // The stored page images of one archive, by page number.
  std::vector<std::string> PageImages(std::int32_t report, std::int32_t archive) {
    std::vector<std::string> out;
    ArchiveFileName_ARP = ArchivePageFileName(report, archive);
    files::Open(ARP, files::kShared);
    EXPECT_EQ(files::ErrorCode(), 0) << ArchiveFileName_ARP;
    // Reading by the page key gives the images in page order, whatever order they were stored in.
    files::Set(ARP, "ARP:KEYPAGE");
    for (files::Next(ARP); files::ErrorCode() == 0; files::Next(ARP)) {
      // The first record must be page 1, the next page 2 and so on, so a gap or a duplicate number
      // fails here.
      EXPECT_EQ(files::GetInt(ARP, "ARP:CODEPAGE"), static_cast<std::int64_t>(out.size() + 1));
      out.push_back(files::BlobGet(ARP, "ARP:IMAGE"));
    }
    files::Close(ARP);
    return out;
  }

  // Looks the report up by name and returns its archive counter, or -1 when the name is not found,
  // which keeps a missing report apart from a counter of 0.
  std::int64_t ArchiveCount(const std::string& name) {
    ArchiveFileName_ARM = archive_dir_ + "ArchRptM.ARF";
    files::Open(ARM, files::kShared);
    files::Clear(ARM);
    files::SetString(ARM, "ARM:NAMEPROC", name);
    files::Get(ARM, "ARM:KEYNAMEPROC");
    const std::int64_t n = files::ErrorCode() == 0 ? files::GetInt(ARM, "ARM:NUMBERARCHIV") : -1;
    files::Close(ARM);
    return n;
  }

  bool NoTemporaryLeft() const { return fs::is_empty(tmp_); }

  testing::ScopedTmpDir tmpdir_;
  testing::PageByPage page_by_page_;  // the tests follow the progress a tick at a time
  std::string archive_dir_, tmp_, saved_owner_;
};

TEST_F(ArchiveTest, RecordSizes) {
  EXPECT_EQ(files::RecordSize(ARM), 58u);
  EXPECT_EQ(files::RecordSize(ARS), 331u);
  // Four bytes cannot hold a page image of thousands, so the blob is not part of the record size.
  EXPECT_EQ(files::RecordSize(ARP), 4u);
}

TEST_F(ArchiveTest, PageFileNames) {
  // Both numbers are padded to eight digits: report 12 becomes the directory and archive 3 the
  // file name.
  EXPECT_EQ(ArchivePageFileName(12, 3), archive_dir_ + "00000012/00000003.ARF");
  // An empty setting falls back to the station's directory, and a relative one is taken below it
  // and gets its closing slash.
  PutIni("Environment", "DataArchiv", "");
  EXPECT_EQ(ArchiveDir(), dir_);
  PutIni("Environment", "DataArchiv", "arch");
  EXPECT_EQ(ArchiveDir(), dir_ + "arch/");
}

TEST_F(ArchiveTest, CompressedArchiveOfThreePages) {
  const auto pages = MakePages(3);
  long result = -1;
  // Mode 2 with ask 1 brings up the dialog with packing ticked and free to change; mode 1, in the
  // next test, shows it unticked and disabled.
  Start(pages, 2, 1, "Отчет", "", &result);
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId dialog = driver_->Find("P26$ARCHIVWINDOW");
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(driver_->Read(dialog, "?PACKING"), "1");
  EXPECT_EQ(driver_->ReadLong(dialog, "?PACKING", rt::Prop::Disable), 0);
  ASSERT_TRUE(driver_->Type(dialog, "?INFO", "за декабрь"));
  ASSERT_TRUE(driver_->Press(dialog, "?OKBUTTON"));
  // One page is archived in each tick, so three pages take three.
  for (int i = 0; i < 3; ++i) driver_->Advance(kTickMs);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 1);

  const auto index = IndexRecords();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].report, 1);
  EXPECT_EQ(index[0].archive, 1);
  EXPECT_EQ(index[0].pages, 3);
  EXPECT_EQ(index[0].pack, 1);
  EXPECT_EQ(index[0].info, "за декабрь");
  // The pages repeat every five bytes and must shrink, so the coefficient lies strictly between 0
  // and 100; an unpacked archive stores 0.
  EXPECT_GT(index[0].coeff, 0);
  EXPECT_LT(index[0].coeff, 100);
  const auto images = PageImages(1, 1);
  ASSERT_EQ(images.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<unsigned char> code(images[i].begin(), images[i].end());
    // Each image is decoded on its own, so a page must not depend on data packed with an earlier
    // one.
    const auto decoded = testing::Decode(code);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), ReadFile(pages[i])) << "page " << i + 1;
  }
  EXPECT_TRUE(NoTemporaryLeft());
  EXPECT_TRUE(fs::exists(archive_dir_ + "00000001/00000001.ARF"));
}

TEST_F(ArchiveTest, WithoutCompressionThePagesAreStoredAsTheyAre) {
  const auto pages = MakePages(2, 2500);
  long result = -1;
  Start(pages, 1, 1, "Отчет", "", &result);
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId dialog = driver_->Find("P26$ARCHIVWINDOW");
  EXPECT_EQ(driver_->Read(dialog, "?PACKING"), "0");
  EXPECT_EQ(driver_->ReadLong(dialog, "?PACKING", rt::Prop::Disable), 1);
  ASSERT_TRUE(driver_->Press(dialog, "?OKBUTTON"));
  for (int i = 0; i < 2; ++i) driver_->Advance(kTickMs);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 1);
  const auto index = IndexRecords();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].pack, 0);
  EXPECT_EQ(index[0].coeff, 0);
  const auto images = PageImages(1, 1);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], ReadFile(pages[0]));
  EXPECT_EQ(images[1], ReadFile(pages[1]));
}

TEST_F(ArchiveTest, NumbersOfReportsAndArchives) {
  const auto pages = MakePages(1);
  long result = -1;
  // With a description and ask 0 no dialog is shown.
  struct Step {
    const char* name;
    std::int64_t report, archive;
  };
  // The same name continues report 1 with archive 2, each empty name opens a new report (2, then
  // 3), and the upper-case name finds report 1 again for archive 3. Names are thus matched without
  // regard to case, and empty names are not matched with each other.
  const Step steps[] = {{"Первый", 1, 1}, {"Первый", 1, 2}, {"", 2, 1}, {"", 3, 1}, {"ПЕРВЫЙ", 1, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("report name '") + s.name + "'");
    Start(pages, 1, 0, s.name, "описание", &result);
    ASSERT_TRUE(driver_->Settle());
    EXPECT_EQ(driver_->Find("P26$ARCHIVWINDOW"), 0u);
    driver_->Advance(kTickMs);
    ASSERT_TRUE(driver_->WaitAllEnded());
    EXPECT_EQ(result, 1);
    const auto index = IndexRecords();
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(index.back().report, s.report);
    EXPECT_EQ(index.back().archive, s.archive);
    EXPECT_TRUE(fs::exists(ArchivePageFileName(static_cast<std::int32_t>(s.report),
                                               static_cast<std::int32_t>(s.archive))));
  }
}

TEST_F(ArchiveTest, CancelLeavesNoIndexRecordAndNoPageFile) {
  const auto pages = MakePages(5);
  long result = -1;
  Start(pages, 2, 0, "Отчет", "описание", &result);
  ASSERT_TRUE(driver_->Settle());
  driver_->Advance(kTickMs);
  driver_->Advance(kTickMs);
  // Two of the five pages are done by now, so the cancel has a partly written archive to undo.
  const rt::WindowId progress = driver_->Find("P26$PROGRESSWINDOW");
  ASSERT_NE(progress, 0u);
  ASSERT_TRUE(driver_->Press(progress, "?PROGRESS:CANCEL"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IndexRecords().empty());
  EXPECT_FALSE(fs::exists(archive_dir_ + "00000001/00000001.ARF"));
  EXPECT_FALSE(fs::exists(archive_dir_ + "00000001"));
  // The counter keeps the number it gave out, although the archive and its directory are gone.
  EXPECT_EQ(ArchiveCount("Отчет"), 1);
  EXPECT_TRUE(NoTemporaryLeft());
}

TEST_F(ArchiveTest, AnUnreadablePageUndoesTheArchive) {
  auto pages = MakePages(4);
  fs::remove(pages[2]);
  fs::create_directories(pages[2]);  // opens, but every read fails
  long result = -1;
  Start(pages, 1, 0, "Отчет", "описание", &result);
  ASSERT_TRUE(driver_->Settle());
  // Pages 1 and 2 go through in the first two ticks; the third reaches the directory standing in
  // place of page 3.
  for (int i = 0; i < 3; ++i) driver_->Advance(kTickMs);
  ASSERT_TRUE(driver_->Settle());
  const auto messages = driver_->messages();
  ASSERT_FALSE(messages.empty());
  // The message has to name the page file that could not be read.
  EXPECT_NE(messages.back().text.find(pages[2]), std::string::npos) << messages.back().text;
  driver_->AnswerMessage(rt::button::Ok);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(IndexRecords().empty());
  EXPECT_FALSE(fs::exists(archive_dir_ + "00000001/00000001.ARF"));
}

TEST_F(ArchiveTest, ProgressTextFollowsThePages) {
  const auto pages = MakePages(2);
  long result = -1;
  Start(pages, 1, 0, "Отчет", "описание", &result);
  ASSERT_TRUE(driver_->Settle());
  const rt::WindowId progress = driver_->Find("P26$PROGRESSWINDOW");
  ASSERT_NE(progress, 0u);
  // The number follows one blank at the start but two once a page is done; one page of two gives
  // 50.
  EXPECT_EQ(driver_->Read(progress, "?PROGRESS:PCTTEXT"), core::LangText(589) + " 0%");
  driver_->Advance(kTickMs);
  EXPECT_EQ(driver_->Read(progress, "?PROGRESS:PCTTEXT"), core::LangText(589) + "  50%");
  EXPECT_EQ(driver_->Read(progress, "?PROGRESS:USERSTRING"),
            core::LangText(595) + " 1 " + core::LangText(588) + " 2");
  driver_->Advance(kTickMs);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 1);
}

TEST_F(ArchiveTest, TwoThreadsArchivingOneReportTakeTwoNumbers) {
  const auto pages = MakePages(3);
  long first = -1, second = -1;
  Start(pages, 2, 0, "Общий", "один", &first);
  Start(pages, 2, 0, "Общий", "два", &second);
  ASSERT_TRUE(driver_->Settle());
  // Two archives of three pages each need six page steps in all.
  for (int i = 0; i < 6; ++i) driver_->Advance(kTickMs);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  const auto index = IndexRecords();
  ASSERT_EQ(index.size(), 2u);
  // Which thread gets which number is left open; they must just differ, and each page file must
  // hold its own three pages.
  EXPECT_NE(index[0].archive, index[1].archive);
  EXPECT_EQ(PageImages(1, 1).size(), 3u);
  EXPECT_EQ(PageImages(1, 2).size(), 3u);
  EXPECT_EQ(ArchiveCount("Общий"), 2);
}

TEST_F(ArchiveTest, NoPagesNothingArchived) {
  long result = -1;
  // Asking is switched on, yet the thread ends with no dialog answered: the empty list is turned
  // away first.
  Start({}, 2, 1, "Отчет", "", &result);
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(archive_dir_));
}

TEST_F(ArchiveTest, DialogCancelArchivesNothing) {
  const auto pages = MakePages(1);
  long result = -1;
  Start(pages, 2, 1, "Отчет", "", &result);
  ASSERT_TRUE(driver_->Settle());
  ASSERT_TRUE(driver_->Press(driver_->Find("P26$ARCHIVWINDOW"), "?CANCELBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(result, 0);
  // No number is taken before the dialog is confirmed, unlike a cancel in the progress window,
  // which leaves the counter at 1.
  EXPECT_FALSE(fs::exists(archive_dir_ + "ArchRptM.ARF"));
}

}  // namespace
}  // namespace kest::reports

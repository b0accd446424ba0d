// What the archive costs on a large report: 1,000 printed pages archived
// (packed) after printing, and the archived report opened in the preview.
// Prints its times beside plain SQLite storing and reading the same page
// images; run it with ctest -L benchmark or by hand. Plain (a data set
// with no owner password) and enciphered under the owner password, as the
// program keeps the archive of a data set that has one.
//
//   archiving        under 2 s, the progress window's ticks driven as fast
//                    as the window asks for them
//   opening          the archive read, unpacked and shown: under 1 s
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/tests/accounts_fixture.h"
#include "platform/files/bench/bench_folder.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/print/page.h"
#include "platform/runtime/headless.h"
#include "reports/archive.h"
#include "reports/archive_view.h"
#include "reports/compress.h"
#include "reports/tests/archive_fixture.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kPages = 1000;

class ArchiveBench : public core::testing::AccountsStation, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    saved_owner_ = core::DataOwner;
    core::DataOwner = GetParam();
    PutIni("Environment", "DataArchiv", dir_ + "archive/");
    fs::create_directories(dir_ + "tmp");
    tmpdir_.Set(dir_ + "tmp");
    core::CurrentUser = "Петров";
    core::CurrentUserId = 1;
  }
  static print::PageList Pages() {
    return testing::TextPages(kPages, 45, 240, [](int n, int line) {
      return "Компьютер PC-" + std::to_string(n * 100 + line) + "  Бухгалтерия  инв. " + std::to_string(n * line);
    });
  }
  void TearDown() override {
    core::DataOwner = saved_owner_;
    AccountsStation::TearDown();
  }
  testing::ScopedTmpDir tmpdir_;
  std::string saved_owner_;
  // Plain SQLite storing the packed images in one transaction, then reading them.
  std::pair<double, double> Raw(const std::vector<std::string>& images) {
    sqlite3* db = nullptr;
    const std::string path = dir_ + "raw.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE pages(n INTEGER PRIMARY KEY, image BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pages VALUES(?,?)", -1, &add, nullptr);
    auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < images.size(); ++i) {
      sqlite3_bind_int64(add, 1, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_blob(add, 2, images[i].data(), static_cast<int>(images[i].size()), SQLITE_STATIC);
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double store = Ms(Clock::now() - start);
    sqlite3_finalize(add);
    rawDurability_ = kest::bench::RawDurability(db);
    // every page, in the order of its number (the table's own)
    sqlite3_stmt* read = kest::bench::PrepareRaw(db, "SELECT image FROM pages ORDER BY n", kest::bench::kWholeTable);
    start = Clock::now();
    std::size_t bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, 0));
    const double load = Ms(Clock::now() - start);
    EXPECT_GT(bytes, 0u);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return {store, load};
  }
  std::string rawDurability_;
};

INSTANTIATE_TEST_SUITE_P(Owners, ArchiveBench, ::testing::Values("", "Владелец архива"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return *p.param == '\0' ? "Plain" : "Enciphered";
                         });

TEST_P(ArchiveBench, AThousandPagesArchivedAndOpened) {
  const print::PageList pages = Pages();
  long result = 0;
  auto start = Clock::now();
  driver_->Start([&] { result = ArchivePrintedPages(pages, "Оборудование", 0, "ZRM:Report:Hard"); });
  while (!driver_->WaitAllEnded(std::chrono::milliseconds(0))) driver_->Advance(10);
  const double archiveMs = Ms(Clock::now() - start);
  ASSERT_EQ(result, 1);

  start = Clock::now();
  driver_->Start([] { ShowArchivedReport(1, 1); });
  rt::WindowId preview = 0;
  while (preview == 0) {
    ASSERT_TRUE(driver_->Settle());
    preview = driver_->Find("P1$PREVIEW:WINDOW");
    ASSERT_TRUE(preview != 0 || driver_->TopMessageBox() == 0) << driver_->messages().back().text;
  }
  const double openMs = Ms(Clock::now() - start);
  ASSERT_TRUE(driver_->Close(preview));
  ASSERT_TRUE(driver_->WaitAllEnded());

  // the same pages written and packed, and the images stored through plain SQLite
  std::vector<std::string> images;
  start = Clock::now();
  for (int n = 1; n <= kPages; ++n) {
    const std::string page = dir_ + "tmp/p", packed = dir_ + "tmp/p.packed";
    print::WritePageFile(*pages[static_cast<std::size_t>(n - 1)], page);
    CompressFile(page, packed);
    std::ifstream in(packed, std::ios::binary);
    images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const double packMs = Ms(Clock::now() - start);
  const auto [rawStore, rawRead] = Raw(images);
  std::printf("%s archive, on %s\n", *GetParam() == '\0' ? "plain" : "enciphered", kest::bench::FileSystemType(dir_).c_str());
  {
    rt::BatonLock lock;
    files::Open(ARM, files::kShared);
    kest::bench::PrintDurability(files::Durability(ARM), rawDurability_);
    files::Close(ARM);
  }
  std::printf("archiving %d pages: %.0f ms; plain SQLite storing the packed images %.1f ms; ratio %.1f\n", kPages,
              archiveMs, rawStore, archiveMs / rawStore);
  std::printf("  the same pages written, packed and stored by hand: %.0f ms; ratio %.2f\n", packMs + rawStore,
              archiveMs / (packMs + rawStore));
  std::printf("opening the archive in the preview: %.0f ms; plain SQLite reading the images %.1f ms; ratio %.1f\n",
              openMs, rawRead, openMs / rawRead);
  EXPECT_LT(archiveMs, 2000.0);
  EXPECT_LT(openMs, 1000.0);
}

}  // namespace
}  // namespace kest::reports

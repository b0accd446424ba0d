// What the archive's tests and benchmark share: the temporary folder the
// archiving packs its pages in, pointed at a folder of the test's own and
// given back afterwards; the pace of the progress window; printed pages of
// text lines; an archive's index record made older.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "reports/archive.h"

namespace kest::reports::testing {

// $TMPDIR set for the test's life, the old value (or none) put back after.
class ScopedTmpDir {
 public:
  ScopedTmpDir() {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
  }
  ~ScopedTmpDir() {
    if (had_) {
      ::setenv("TMPDIR", old_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;
  void Set(const std::string& dir) const { ::setenv("TMPDIR", dir.c_str(), 1); }

 private:
  std::string old_;
  bool had_ = false;
};

// One page a tick of the progress window while it lives, so a test sees
// each page's progress and can cancel in between.
class PageByPage {
 public:
  PageByPage() { SetArchiveTickBudget(std::chrono::milliseconds(0)); }
  ~PageByPage() { SetArchiveTickBudget(kArchiveTickBudget); }
  PageByPage(const PageByPage&) = delete;
  PageByPage& operator=(const PageByPage&) = delete;
};

// `count` A4 pages of `lines` text lines, each line's text from
// text(page, line).
inline print::PageList TextPages(int count, int lines, long pitch,
                                 const std::function<std::string(int, int)>& text) {
  print::PageList pages;
  for (int n = 1; n <= count; ++n) {
    auto page = std::make_shared<print::Page>();
    page->width = 8268;
    page->height = 11693;
    for (int line = 0; line < lines; ++line) {
      print::Item item;
      item.box = {500, 500 + pitch * line, 7000, pitch - 10};
      item.text = text(n, line);
      page->items.push_back(item);
    }
    pages.push_back(page);
  }
  return pages;
}

// Dates the first index record (the oldest archive) `days` back; false
// when it could not be written. The index paths must be set.
inline bool AgeFirstArchive(long days) {
  files::Open(ARS, files::kShared);
  files::Set(ARS);
  files::Next(ARS);
  const bool first = files::ErrorCode() == 0 && files::GetInt(ARS, "ARS:NUMBERARCHIV") == 1;
  files::SetInt(ARS, "ARS:DATEARCHIV", datetime::Today() - days);
  files::Put(ARS);
  const bool put = files::ErrorCode() == 0;
  files::Close(ARS);
  return first && put;
}

}  // namespace kest::reports::testing

// The page writer: what a report run prints its bands into. It is opened
// with the paper and orientation, takes each band's container where the
// run places it, and ends pages when the run says so. The run keeps its own
// model of the page and ends every page itself; the writer breaks a page on
// its own only when a container reaches below the body it was given, and
// then carries the rest of that container onto a new page (the run sees
// the extra page and asks the user).
//
// Positions are report units from the paper's top-left corner (absolute
// containers) or from the corner of the page body (containers in flow).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/page.h"

namespace kest::print {

class PageWriter {
 public:
  // paperWidth and paperHeight as the paper lies (landscape already turned).
  PageWriter(long paperWidth, long paperHeight, bool landscape, std::string typeface);

  const std::string& typeface() const { return typeface_; }
  long paperWidth() const { return width_; }
  long paperHeight() const { return height_; }
  bool landscape() const { return landscape_; }

  // The corner of the page body on the paper, and the body's size; a
  // container in flow that reaches below bodyHeight breaks the page.
  void SetBody(long x, long y, long width, long height);
  long bodyX() const { return bodyX_; }
  long bodyY() const { return bodyY_; }

  // A container at (x, y) from the paper's corner.
  void PutAbsolute(const Container& c, long x, long y);
  // A container at (x, y) from the body's corner. One that reaches below
  // the body goes on over new pages, at most kMaxSpreadPages of them: a
  // container needing more (a band of a height no paper has) throws
  // std::bad_alloc, as the pages it asks for would not fit in memory.
  void Put(const Container& c, long x, long y);
  static constexpr long kMaxSpreadPages = 10000;
  // Ends the page being filled (an untouched page too: the run decides
  // which pages exist).
  void EndPage();

  // Pages ended so far, in order; the page being filled is not among them.
  std::size_t PageCount() const { return pages_.size(); }
  const Page& page(std::size_t index) const { return *pages_[index]; }
  // The total-pages mark in every text of the ended pages replaced by the
  // count: every digit, and at least four places (padded with blanks) so
  // the texts keep the width they were laid out with. The replacements made.
  std::size_t ReplaceTotalPages(std::size_t count);
  // The pages taken out of the writer (the writer is empty afterwards).
  PageList TakePages();
  // Drops every page (a stopped run leaves none behind).
  void Discard();

 private:
  std::shared_ptr<Page> NewPage() const;
  void PutItems(const Container& c, long x, long y, long fromY, long toY);

  long width_, height_;
  bool landscape_;
  std::string typeface_;
  long bodyX_ = 0, bodyY_ = 0, bodyWidth_ = 0, bodyHeight_ = 0;
  std::shared_ptr<Page> page_;
  std::vector<std::shared_ptr<Page>> pages_;
};

inline constexpr std::string_view kTotalPagesMark = "#??#";

}  // namespace kest::print

/*
 * Gathers containers on the page being filled and moves it to the list of ended pages. Both ways
 * of placing go through PutItems, which makes the page when there is none; Put also ends pages
 * itself when a container is too tall. ReplaceTotalPages reaches ended pages only, so it belongs
 * after the last EndPage and before TakePages, which empties the writer.
 */
#include "platform/print/page_writer.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/print/bounded_math.h"

namespace kest::print {

PageWriter::PageWriter(long paperWidth, long paperHeight, bool landscape, std::string typeface)
    : width_(paperWidth), height_(paperHeight), landscape_(landscape), typeface_(std::move(typeface)) {}

void PageWriter::SetBody(long x, long y, long width, long height) {
  bodyX_ = x;
  bodyY_ = y;
  bodyWidth_ = width;
  bodyHeight_ = height;
}

std::shared_ptr<Page> PageWriter::NewPage() const {
  auto p = std::make_shared<Page>();
  p->width = width_;
  p->height = height_;
  p->landscape = landscape_;
  return p;
}

// The items of c whose top lies in [fromY, toY) of the container, at
// (x, y - fromY) of the page.
void PageWriter::PutItems(const Container& c, long x, long y, long fromY, long toY) {
  if (!page_) page_ = NewPage();
  for (Item i : c.items) {
    // The top edge alone decides, so an item that crosses a cut stays whole on the page where it
    // starts, and none is put twice.
    if (i.box.y < fromY || i.box.y >= toY) continue;
    i.box.x = SatAdd(i.box.x, x);
    // The lowest long means "no upper limit to the slice" and counts as an offset of 0.
    i.box.y = SatAdd(i.box.y, SatSub(y, fromY == std::numeric_limits<long>::min() ? 0 : fromY));
    page_->items.push_back(std::move(i));
  }
}

void PageWriter::PutAbsolute(const Container& c, long x, long y) {
  PutItems(c, x, y, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
}

void PageWriter::Put(const Container& c, long x, long y) {
  if (bodyHeight_ <= 0 || SatAdd(y, c.height) <= bodyHeight_) {
    PutItems(c, SatAdd(bodyX_, x), SatAdd(bodyY_, y), std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
    return;
  }
  // The container reaches below the body: what fits stays, the rest goes
  // onto new pages from the body's top, as many as it takes.
  long from = std::numeric_limits<long>::min();
  // With a body of 1000, y = 800 and a container 2500 high, the cuts fall at 200, 1200, 2200 and
  // 3200: four pages, the last left open for what follows.
  long cut = SatSub(bodyHeight_, y);
  long top = y;
  for (long spread = 0;; ++spread) {
    if (spread > kMaxSpreadPages) throw std::bad_alloc();
    PutItems(c, SatAdd(bodyX_, x), SatAdd(bodyY_, top), from, cut);
    if (cut >= c.height) break;
    EndPage();
    from = cut;
    top = 0;
    cut = SatAdd(from, std::max(bodyHeight_, 1L));
  }
}

void PageWriter::EndPage() {
  if (!page_) page_ = NewPage();
  pages_.push_back(std::move(page_));
  page_.reset();
}

std::size_t PageWriter::ReplaceTotalPages(std::size_t count) {
  std::string text = std::to_string(count);
  if (text.size() < kTotalPagesMark.size()) text.resize(kTotalPagesMark.size(), ' ');
  std::size_t n = 0;
  for (auto& p : pages_) n += p->ReplaceText(kTotalPagesMark, text);
  return n;
}

PageList PageWriter::TakePages() {
  // The page still being filled is dropped, not returned, so EndPage has to be called first to
  // keep it.
  PageList out(pages_.begin(), pages_.end());
  pages_.clear();
  page_.reset();
  return out;
}

void PageWriter::Discard() {
  pages_.clear();
  page_.reset();
}

}  // namespace kest::print

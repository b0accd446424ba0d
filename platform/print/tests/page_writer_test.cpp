/*
 * Checks how containers put into a writer become pages. Bands of short texts are put in flow,
 * relative to the body, or absolutely, relative to the paper, and the trace of the ended pages
 * shows where each text landed. A page counts once it is ended, by the caller or by the writer
 * when a container runs past the body, so the tests call EndPage before they look at the last one.
 */
#include "platform/print/page_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>

namespace kest::print {
namespace {

Container Band(long height, std::initializer_list<std::pair<long, const char*>> texts) {
  Container c;
  c.width = 1000;
  c.height = height;
  // Each text is a box of 1000x100 at the left edge, with y counted from the band's top.
  for (const auto& [y, t] : texts) c.Add(TextItem({0, y, 1000, 100}, t, Font{"Arial", 10, 400, 0}));
  return c;
}

TEST(PageWriter, PlacesInFlowFromTheBodyAndAbsoluteFromThePaper) {
  PageWriter w(8500, 11000, false, "Arial");
  w.SetBody(500, 700, 7500, 9000);
  w.PutAbsolute(Band(200, {{0, "header"}}), 500, 500);
  w.Put(Band(200, {{0, "one"}, {100, "two"}}), 0, 0);
  // Offsets count from the body's corner, not from the previous band: 500 + 3000 = 3500 across,
  // and 700 down again.
  w.Put(Band(200, {{0, "beside"}}), 3000, 0);
  w.EndPage();
  ASSERT_EQ(w.PageCount(), 1u);
  EXPECT_EQ(w.page(0).Trace(),
            "page 8500x11000 portrait\n"
            "text 500,500 1000x100 'Arial' 10 400 #000000 left clear 'header'\n"
            "text 500,700 1000x100 'Arial' 10 400 #000000 left clear 'one'\n"
            "text 500,800 1000x100 'Arial' 10 400 #000000 left clear 'two'\n"
            "text 3500,700 1000x100 'Arial' 10 400 #000000 left clear 'beside'\n");
}

TEST(PageWriter, AContainerBelowTheBodyBreaksThePageAndCarriesTheRest) {
  PageWriter w(8500, 11000, false, "Arial");
  w.SetBody(0, 1000, 8000, 1000);
  // The body covers 1000 to 2000 and the band starts at 1500. Text c would land at 2400, past the
  // end, so it moves up by one body height to 1400 on the next page, and d goes from 2900 to 1900.
  w.Put(Band(1500, {{0, "a"}, {400, "b"}, {900, "c"}, {1400, "d"}}), 0, 500);
  EXPECT_EQ(w.PageCount(), 1u);  // the writer ended a page by itself
  w.EndPage();
  ASSERT_EQ(w.PageCount(), 2u);
  EXPECT_NE(w.page(0).Trace().find("0,1500 1000x100 'Arial' 10 400 #000000 left clear 'a'"), std::string::npos);
  EXPECT_NE(w.page(0).Trace().find("0,1900 1000x100 'Arial' 10 400 #000000 left clear 'b'"), std::string::npos);
  EXPECT_NE(w.page(1).Trace().find("0,1400 1000x100 'Arial' 10 400 #000000 left clear 'c'"), std::string::npos);
  EXPECT_NE(w.page(1).Trace().find("0,1900 1000x100 'Arial' 10 400 #000000 left clear 'd'"), std::string::npos);
}

// A container higher than the body spreads over the pages it needs, up to
// a bound: a height no paper has is a want of memory, not pages without end.
TEST(PageWriter, AContainerSpreadsOverAtMostTheBoundOfPages) {
  constexpr long kBody = 100, kMost = PageWriter::kMaxSpreadPages + 1;  // the first page and the bound
  PageWriter w(1000, 1000, false, "Arial");
  w.SetBody(0, 0, 1000, kBody);
  // The last text starts on the final unit of the last permitted page, so the height fits exactly.
  w.Put(Band(kBody * kMost, {{0, "first"}, {kBody * kMost - 1, "last"}}), 0, 0);
  w.EndPage();
  ASSERT_EQ(w.PageCount(), static_cast<std::size_t>(kMost));
  EXPECT_NE(w.page(static_cast<std::size_t>(kMost - 1)).Trace().find("'last'"), std::string::npos);
  // One unit more needs another page and is refused; the largest long shows that the page count
  // copes with extreme heights.
  for (const long height : {kBody * kMost + 1, std::numeric_limits<long>::max()}) {
    PageWriter tall(1000, 1000, false, "Arial");
    tall.SetBody(0, 0, 1000, kBody);
    EXPECT_THROW(tall.Put(Band(height, {{0, "a"}}), 0, 0), std::bad_alloc) << height;
  }
}

TEST(PageWriter, TheTotalPagesMarkTakesEveryDigit) {
  struct Case {
    std::size_t count;
    const char* text;
  };
  // The mark is four characters long: 12 is padded with blanks to that width, 1234 fills it, and
  // 12345 makes the text longer rather than losing a digit.
  for (const Case& c : {Case{12, "of 12  ."}, Case{1234, "of 1234."}, Case{12345, "of 12345."}}) {
    PageWriter w(100, 100, false, "Arial");
    w.Put(Band(10, {{0, "of #??#."}}), 0, 0);
    w.EndPage();
    EXPECT_EQ(w.ReplaceTotalPages(c.count), 1u);
    EXPECT_EQ(w.page(0).items[0].text, c.text);
  }
}

TEST(PageWriter, PagesAreTakenOrDiscardedWhole) {
  PageWriter w(100, 100, true, "Arial Cyr");
  // A page ended with nothing on it still counts.
  w.EndPage();
  w.EndPage();
  // Taking the pages hands them over and leaves the writer empty but usable, as the next EndPage
  // shows.
  PageList taken = w.TakePages();
  EXPECT_EQ(taken.size(), 2u);
  EXPECT_TRUE(taken[0]->landscape);
  EXPECT_EQ(w.PageCount(), 0u);
  w.EndPage();
  w.Discard();
  EXPECT_EQ(w.PageCount(), 0u);
}

}  // namespace
}  // namespace kest::print

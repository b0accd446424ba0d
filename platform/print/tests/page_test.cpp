/*
 * Checks a page as data: how items move from a container onto the paper, how the trace prints
 * them, how marks in texts are replaced, and how a page survives a file. One sample page with a
 * text, a fill, a line and an image feeds both the trace and the file tests. The file tests work
 * in a folder of their own, made before each test and removed after it.
 */
#include "platform/print/page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kest::print {
namespace {

namespace fs = std::filesystem;

Page SamplePage() {
  Page page;
  page.width = 8268;
  page.height = 11693;
  Container band;
  band.width = 7000;
  band.height = 300;
  // The quotes and the line end make the trace escape them. The style joins weight and slant in
  // one number, 700 + 4096 = 4796 in the trace.
  band.Add(TextItem({10, 20, 3000, 180}, "Итого: 'всего'\n2", {"Arial", 10, 700 | kItalic, 0x0000FF}, Align::Right));
  band.Add(FillItem({0, 0, 7000, 300}, kNoColor));
  // A line is given by its two end points but traced as a corner and a size, hence 7000x0.
  band.Add(LineItem(0, 300, 7000, 300, 12, 0));
  // The bytes include a line end and a zero, so the length is given; a C string would stop after
  // three bytes.
  band.Add(ImageItem({5000, 0, 1000, 300}, "logo.jpg", std::string("\xFF\xD8\n\0\xFF\xD9", 6)));
  // The offset is added to each item: the text at 10,20 lands at 610,1020.
  page.Place(band, 600, 1000);
  return page;
}

TEST(PageTest, TraceOneLineAnItemFromThePapersCorner) {
  EXPECT_EQ(SamplePage().Trace(),
            "page 8268x11693 portrait\n"
            "text 610,1020 3000x180 'Arial' 10 4796 #0000FF right clear 'Итого: \\'всего\\'\\n2'\n"
            "fill 600,1000 7000x300 none\n"
            "line 600,1300 7000x0 w12 #000000\n"
            "image 5600,1000 1000x300 'logo.jpg'\n");
}

TEST(PageTest, ReplaceTextInTextItemsOnly) {
  Page page;
  page.items.push_back(TextItem({}, "Страница 1 из #??#", {}));
  page.items.push_back(TextItem({}, "#??##??#", {}));
  page.items.push_back(ImageItem({}, "#??#"));
  // One mark in the first text and two touching ones in the second make 3; the image's file name
  // is left alone.
  EXPECT_EQ(page.ReplaceText("#??#", "12  "), 3u);
  EXPECT_EQ(page.items[0].text, "Страница 1 из 12  ");
  EXPECT_EQ(page.items[1].text, "12  12  ");
  EXPECT_EQ(page.items[2].file, "#??#");
}

class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kest-page-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(PageFileTest, RoundTripKeepsEveryItemAndThePictureBytes) {
  const Page page = SamplePage();
  ASSERT_TRUE(WritePageFile(page, Path("p1")));
  Page back;
  ASSERT_TRUE(ReadPageFile(Path("p1"), back));
  EXPECT_EQ(back.width, page.width);
  EXPECT_EQ(back.height, page.height);
  EXPECT_EQ(back.items, page.items);
  // The trace leaves out the picture's bytes, so equal traces alone would not show that they
  // survived.
  EXPECT_EQ(back.Trace(), page.Trace());
}

TEST_F(PageFileTest, DamagedOrForeignFilesReadAsNothing) {
  ASSERT_TRUE(WritePageFile(SamplePage(), Path("good")));
  std::ifstream in(Path("good"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), {});
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"foreign", "GIF89a..."},
      {"cut picture", whole.substr(0, whole.size() - 4)},
      {"cut line", whole.substr(0, whole.find("fill") + 7)},
      {"unknown item", "KESTPAGE 1\npage 10x10 portrait\ncircle 1,1 2x2\n"},
      {"bad size", "KESTPAGE 1\npage tenxten portrait\n"},
      {"picture too big", "KESTPAGE 1\npage 10x10 portrait\nimage 0,0 1x1 'a' bytes=999999999999\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // read.
    std::ofstream(Path("bad"), std::ios::binary | std::ios::trunc) << c.content;
    // The page starts with items, so the check below shows that a failed read clears them.
    Page page = SamplePage();
    EXPECT_FALSE(ReadPageFile(Path("bad"), page));
    EXPECT_TRUE(page.items.empty());
  }
  Page page;
  EXPECT_FALSE(ReadPageFile(Path("missing"), page));
  EXPECT_FALSE(WritePageFile(SamplePage(), Path("no-folder/p")));
}

}  // namespace
}  // namespace kest::print

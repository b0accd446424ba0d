// The page decoder reads back what the compressor packed: random files of
// every size around the ring and the flag groups, and real page files with
// text, lines and pictures; a cut stream is told, not taken for a page.
#include "reports/lzss.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/print/page.h"
#include "platform/settings/tests/temp_dir.h"
#include "reports/compress.h"

namespace kest::reports {
namespace {

namespace fs = std::filesystem;

class LzssTest : public ::testing::Test {
 protected:
  // The assertion stops the test body when no folder could be made; with an empty dir_, Path would
  // give names relative to the current directory.
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-lzss");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Packs the file and unpacks it again through the files, as the archive does.
  std::string RoundTrip(const std::string& name) {
    // Leaves the packed and unpacked files beside the source, under ".packed" and ".back", and
    // tests go on to open them by those names.
    EXPECT_EQ(CompressFile(Path(name), Path(name + ".packed")), 0);
    EXPECT_EQ(DecodeFile(Path(name + ".packed"), Path(name + ".back")), 0);
    return Read(name + ".back");
  }
  fs::path dir_;
};

TEST_F(LzssTest, RandomFilesComeBackByteForByte) {
  std::mt19937 random(2027);
  // The sizes lie around 18 and 4096 and their combinations: 4078 is 4096 - 18, 4114 is 4096 + 18,
  // and 12289 is three times 4096 plus one.
  for (std::size_t size : {0u, 1u, 3u, 18u, 19u, 4078u, 4096u, 4114u, 12289u, 200000u}) {
    // An alphabet of 1 gives one long run of zero bytes, while 256 gives random bytes with little
    // to match.
    for (unsigned alphabet : {1u, 3u, 64u, 256u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes over " + std::to_string(alphabet));
      std::string bytes(size, '\0');
      for (char& b : bytes) b = static_cast<char>(random() % alphabet);
      Write("random", bytes);
      EXPECT_EQ(RoundTrip("random"), bytes);
    }
  }
}

TEST_F(LzssTest, RealPageFilesComeBackAndReadAsTheSamePage) {
  std::mt19937 random(5);
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    print::Page page;
    page.width = 8268;
    page.height = 11693;
    // The pages grow from 40 lines of text to 200, each line followed by a rule.
    for (int line = 0; line < 40 * (n + 1); ++line) {
      print::Item text;
      text.box = {500, 500 + 250L * line, 7000, 240};
      text.text = "Компьютер PC-" + std::to_string(line) + "  Бухгалтерия  " + std::to_string(random() % 100000);
      text.font = {"Arial", 10, line % 3 == 0 ? 700 : 400, 0};
      page.items.push_back(text);
      print::Item rule;
      rule.kind = print::ItemKind::Line;
      rule.box = {500, 740 + 250L * line, 7000, 0};
      page.items.push_back(rule);
    }
    print::Item picture;
    picture.kind = print::ItemKind::Image;
    picture.box = {100, 100, 300, 300};
    picture.file = "logo.bmp";
    // Random picture bytes hardly compress, so the smaller size expected below has to come from
    // the text and the rules.
    for (int i = 0; i < 3000; ++i) picture.bytes.push_back(static_cast<char>(random() % 256));
    page.items.push_back(picture);
    ASSERT_TRUE(print::WritePageFile(page, Path("page")));
    const std::string original = Read("page");
    EXPECT_EQ(RoundTrip("page"), original);
    print::Page back;
    ASSERT_TRUE(print::ReadPageFile(Path("page.back"), back));
    // Equal bytes show that packing lost nothing; equal traces show that the unpacked file also
    // still reads as the page that was built.
    EXPECT_EQ(back.Trace(), page.Trace());
    EXPECT_LT(fs::file_size(Path("page.packed")), original.size());
  }
}

TEST_F(LzssTest, ACutStreamIsToldAndLeavesNoPage) {
  std::string bytes;
  // Only seven different lines repeat, so the stream consists largely of references and a cut near
  // its end soon falls inside one.
  for (int i = 0; i < 500; ++i) bytes += "строка " + std::to_string(i % 7) + "\n";
  Write("plain", bytes);
  ASSERT_EQ(CompressFile(Path("plain"), Path("packed")), 0);
  std::string code = Read("packed");
  // cut inside the two bytes of a match reference
  std::string plain;
  bool found = false;
  // Shortens the stream byte by byte from the end until the decoder refuses it. A cut between two
  // whole items may decode without complaint to a shorter text, so a single fixed cut would not
  // do.
  for (std::size_t cut = code.size() - 1; cut > 2 && !found; --cut) {
    if (!DecodeLzss(std::string_view(code).substr(0, cut), plain)) {
      found = true;
      Write("cut", code.substr(0, cut));
    }
  }
  // Without a refused cut the file "cut" was never written, and the checks below would test a
  // missing file instead.
  ASSERT_TRUE(found);
  // A broken stream gives -2 and leaves an empty output file, whereas a source that is missing
  // gives -1.
  EXPECT_EQ(DecodeFile(Path("cut"), Path("back")), -2);
  EXPECT_EQ(fs::file_size(Path("back")), 0u);
  EXPECT_EQ(DecodeFile(Path("missing"), Path("back")), -1);
}

}  // namespace
}  // namespace kest::reports

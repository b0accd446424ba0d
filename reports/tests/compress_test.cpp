/*
 * Packs byte vectors through real files and compares the streams with known bytes, or decodes them
 * again and compares the result with the input. Each test works in a temporary folder of its own,
 * where the fixture writes the input, runs the compressor and reads the output back. The failure
 * cases call the file functions directly, since the shared path expects success.
 */
#include "reports/compress.h"
#include "reports/tests/lzss_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kest::reports {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using testing::Decode;

class CompressTest : public ::testing::Test {
 protected:
  // The process id and the test name make the folder unique, so tests run in parallel do not
  // overwrite each other's "in" and "out".
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kest-compress-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Reuses the same two file names, so each call replaces the previous input and output. EXPECT is
  // used because gtest's ASSERT macros cannot return from a function that gives a value.
  Bytes Compress(const Bytes& input) const {
    Write("in", input);
    EXPECT_EQ(CompressFile(Path("in"), Path("out")), 0);
    return Read("out");
  }

  fs::path dir_;
};

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(CompressTest, KnownStreams) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes expected;
  };
  std::string abc4;
  for (int i = 0; i < 4; ++i) abc4 += "abc";
  const Case cases[] = {
      {"empty", {}, {}},
      {"abc", FromText("abc"), {0x07, 'a', 'b', 'c'}},
      {"100 blanks", Bytes(100, 0x20),
       {0x00, 0xDC, 0xFF, 0xFF, 0xFF, 0x11, 0x0F, 0x23, 0x0F, 0x35, 0x0F, 0x47, 0x07}},
      {"abc four times", FromText(abc4), {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compress(c.input), c.expected);
  }
}

TEST_F(CompressTest, OutputDependsOnTheInputAlone) {
  std::mt19937 random(7);
  Bytes other(9000);
  for (auto& b : other) b = static_cast<unsigned char>(random() % 7);
  Bytes input(5000);
  for (auto& b : input) b = static_cast<unsigned char>('a' + random() % 3);
  const Bytes first = Compress(input);
  // A longer, different input runs in between, so state left over from one call would change the
  // second stream.
  Compress(other);
  EXPECT_EQ(Compress(input), first);
}

TEST_F(CompressTest, RoundTripsThroughTheDecoder) {
  std::mt19937 random(42);
  const size_t sizes[] = {0, 1, 2, 17, 18, 19, 4095, 4096, 4097, 8193, 70000};
  for (size_t size : sizes) {
    for (int alphabet : {2, 16, 256}) {
      SCOPED_TRACE(std::to_string(size) + " bytes over " + std::to_string(alphabet));
      Bytes input(size);
      for (auto& b : input) b = static_cast<unsigned char>(random() % static_cast<unsigned>(alphabet));
      EXPECT_EQ(Decode(Compress(input)), input);
    }
  }
}

TEST_F(CompressTest, OneByteOverABlockEndsWithThatByte) {
  Bytes input(4097);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<unsigned char>((i * 7919) % 251);
  // The formula gives values of 0 to 250 repeating every 251 bytes; this byte breaks the
  // repetition, so the one byte past 4096 must come out as itself.
  input.back() = 0xAB;
  const Bytes code = Compress(input);
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(code.back(), 0xAB);
  EXPECT_EQ(Decode(code), input);
}

TEST_F(CompressTest, FailuresGiveMinusOne) {
  Write("in", FromText("abc"));
  EXPECT_EQ(CompressFile(Path("missing"), Path("out")), -1);
  // Holds only while nothing in this test has yet written "out".
  EXPECT_FALSE(fs::exists(Path("out")));
  EXPECT_EQ(CompressFile(Path("in"), Path("no-such-folder/out")), -1);
  // A source that cannot be read (a folder) is a failure, not an empty stream.
  fs::create_directories(Path("folder"));
  EXPECT_EQ(CompressFile(Path("folder"), Path("out")), -1);
}

TEST_F(CompressTest, FileSizeOf) {
  Write("in", Bytes(2500, 1));
  EXPECT_EQ(FileSizeOf(Path("in")), 2500);
  Write("empty", {});
  EXPECT_EQ(FileSizeOf(Path("empty")), 0);
  EXPECT_EQ(FileSizeOf(Path("missing")), -1);
}

}  // namespace
}  // namespace kest::reports

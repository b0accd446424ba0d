/*
 * Tests the picture readers against files built in memory and against the program's own logo.
 * Helpers encode JPEGs with libjpeg, patch their headers, and write small BMP and GIF files by
 * hand. The tests then check that whole pictures become RGB rows or a PPM, and that damaged, cut,
 * oversized or many-scan input gives no picture at all. The last group repeats this through files
 * on disk and covers the process-wide resource directory, which its fixture saves and restores.
 */
#include "platform/runtime/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include "platform/runtime/window.h"

namespace kest::runtime {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers check the size where it
// matters.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteWhole(const fs::path& path, std::string_view bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // next line reads it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Logo() { return ReadWhole(fs::path(KEST_SOURCE_DIR) / "resources" / "krms.jpg"); }

// A picture of the given colour form, made with libjpeg itself: left half
// dark, right half light.
std::string Encode(unsigned width, unsigned height, J_COLOR_SPACE space, int components) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The standard error handler ends the process on a fatal error, so a failure while building test
  // data stops the whole run.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // With a null pointer and a size of zero, libjpeg allocates the buffer itself and enlarges it as
  // needed. The caller then owns it and releases it with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // Has to come after the colour space and component count are set, because the defaults are
  // derived from them; the quality is set afterwards so that it is not overwritten.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<unsigned>(components));
  for (unsigned x = 0; x < width; ++x)
    for (int c = 0; c < components; ++c) row[x * static_cast<unsigned>(components) + static_cast<unsigned>(c)] = x < width / 2 ? 20 : 230;
  // Each call to jpeg_write_scanlines moves next_scanline on, which is what ends this loop. The
  // same row is written for every line.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // Flushes the last data and stores the final pointer and size, so neither may be read before it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// Where the frame header's height and width stand (after the marker, its
// length and the sample precision).
std::size_t FrameSize(const std::string& jpeg) {
  // Starts behind the two-byte start mark and looks for a baseline, extended or progressive frame.
  // The result points at the height: two bytes of marker, two of length and one of precision come
  // before it.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == '\xff' && (jpeg[i + 1] == '\xc0' || jpeg[i + 1] == '\xc1' || jpeg[i + 1] == '\xc2')) return i + 5;
  return std::string::npos;
}
std::string WithSize(std::string jpeg, unsigned width, unsigned height) {
  const std::size_t at = FrameSize(jpeg);
  if (at == std::string::npos) return {};
  // Both sizes are stored high byte first, height before width. 60000 is 0xEA60, so 0xEA is
  // written and then 0x60.
  jpeg[at] = static_cast<char>(height >> 8);
  jpeg[at + 1] = static_cast<char>(height & 0xff);
  jpeg[at + 2] = static_cast<char>(width >> 8);
  jpeg[at + 3] = static_cast<char>(width & 0xff);
  return jpeg;
}

// Where the entropy-coded data of the first scan begins.
std::size_t ScanData(const std::string& jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
    if (jpeg[i] == '\xff' && jpeg[i + 1] == '\xda') {
      // The casts to unsigned char keep bytes of 0x80 and above from turning negative before they
      // are shifted and joined.
      const auto len = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[i + 2]) << 8 |
                                                static_cast<unsigned char>(jpeg[i + 3]));
      // The length counts its own two bytes but not the marker, so only the marker's two are
      // added. A length of 8 puts the data at i + 10.
      return i + 2 + len;
    }
  return std::string::npos;
}

TEST(Jpeg, TheLogoDecodesToWholeRgbRows) {
  const auto picture = DecodeJpeg(Logo());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 96u);
  EXPECT_EQ(picture->height, 96u);
  ASSERT_EQ(picture->pixels.size(), 96u * 96u * 3u);
  const std::string ppm = ToPpm(*picture);
  // This header is 13 bytes long, the same 13 that the file tests below count on.
  const std::string head = "P6\n96 96\n255\n";
  EXPECT_EQ(ppm.substr(0, head.size()), head);
  EXPECT_EQ(ppm.size(), head.size() + picture->pixels.size());
  EXPECT_EQ(ppm.compare(head.size(), std::string::npos,
                        std::string(picture->pixels.begin(), picture->pixels.end())), 0);
}

TEST(Jpeg, GreyPicturesComeOutAsRgb) {
  const auto picture = DecodeJpeg(Encode(32, 8, JCS_GRAYSCALE, 1));
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->pixels.size(), 32u * 8u * 3u);
  // one row: dark on the left, light on the right, the three channels equal
  const unsigned char* left = &picture->pixels[0];
  // The last pixel of the first row, 31 being its column and 3 the bytes per pixel.
  const unsigned char* right = &picture->pixels[31 * 3];
  // The inputs were 20 and 230; the wide margins leave room for the losses of JPEG coding.
  EXPECT_LT(left[0], 60);
  EXPECT_GT(right[0], 190);
  EXPECT_EQ(left[0], left[1]);
  EXPECT_EQ(right[1], right[2]);
}

TEST(Jpeg, WhatIsNotAWholeReadablePictureIsRefused) {
  const std::string logo = Logo();
  ASSERT_GT(logo.size(), 400u);
  const std::size_t scan = ScanData(logo);
  ASSERT_NE(scan, std::string::npos);
  // Makes sure that the bytes replaced below lie inside the scan data of the logo.
  ASSERT_LT(scan + 40, logo.size());

  std::string early_end = logo;  // the picture's end mark in the middle of its data
  early_end.replace(scan + 20, 2, "\xff\xd9");
  std::string bad_frame = logo;  // a frame with no colour components
  // The component count stands right behind the height and width, which take four bytes.
  bad_frame[FrameSize(logo) + 4] = '\0';

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"text", "not a picture"},
      {"a PNG header", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"the start mark alone", logo.substr(0, 2)},
      {"all 0xff", std::string(400, '\xff')},
      {"cut inside the header", logo.substr(0, scan / 2)},
      {"cut after the header", logo.substr(0, scan)},
      {"cut inside the data", logo.substr(0, scan + (logo.size() - scan) / 3)},
      {"the end mark lost", logo.substr(0, logo.size() - 2)},
      {"ended early", early_end},
      {"damaged frame header", bad_frame},
      {"four colour (CMYK) picture", Encode(16, 16, JCS_CMYK, 4)},
  };
  // Each refusal has to be an empty result; an exception or a partly filled picture would not do.
  for (const Case& c : cases) EXPECT_FALSE(DecodeJpeg(c.bytes).has_value()) << c.what;
}

TEST(Jpeg, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string logo = Logo();
  // the header claims what the data never holds
  for (auto [w, h] : {std::pair{60000u, 60000u}, std::pair{65535u, 1u}, std::pair{1u, 65535u},
                      std::pair{8193u, 16u}}) {
    // Only the header changes, the data stays that of the 96 by 96 logo. The thin shapes have few
    // pixels for their length, so they need a limit on the side and not just on the area.
    const std::string huge = WithSize(logo, w, h);
    ASSERT_FALSE(huge.empty());
    EXPECT_FALSE(DecodeJpeg(huge).has_value()) << w << "x" << h;
  }
  // a zero height (to be given later in the file) is not taken either
  EXPECT_FALSE(DecodeJpeg(WithSize(logo, 96, 0)).has_value());

  // Both limits include their own value: a side of 96 passes at 96 and fails at 95, and 9216
  // pixels pass at 9216 and fail at 9215.
  JpegLimits limits;
  limits.maxSide = 95;
  EXPECT_FALSE(DecodeJpeg(logo, limits).has_value());
  limits.maxSide = 96;
  EXPECT_TRUE(DecodeJpeg(logo, limits).has_value());
  limits.maxPixels = 96 * 96 - 1;
  EXPECT_FALSE(DecodeJpeg(logo, limits).has_value());
  limits.maxPixels = 96 * 96;
  EXPECT_TRUE(DecodeJpeg(logo, limits).has_value());
}

// A grey progressive JPEG with a scan for every bit of every coefficient:
// a valid picture of more than 700 scans, each one more pass of the
// decoder over the whole picture.
std::string ManyScans(unsigned side) {
  std::vector<jpeg_scan_info> script;
  constexpr int kTopBit = 10;  // the deepest successive approximation libjpeg writes
  for (int k = 0; k <= 63; ++k) {
    // The first scan of coefficient k sends it without its lowest ten bits, and each of the ten
    // scans after it adds one bit. That makes 11 scans for each of 64 coefficients, 704 in all.
    script.push_back({1, {0}, k, k, 0, kTopBit});
    for (int al = kTopBit; al > 0; --al) script.push_back({1, {0}, k, k, al, al - 1});
  }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = side;
  cinfo.image_height = side;
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  // Set after jpeg_set_defaults, which clears the scan script. libjpeg keeps only the pointer, so
  // the vector has to live until compression is finished.
  cinfo.scan_info = script.data();
  cinfo.num_scans = static_cast<int>(script.size());
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(side);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Gives uneven pixels, cut to their low eight bits. At column 3 of row 2 the value is (21 +
    // 26) ^ 6 = 41.
    for (unsigned x = 0; x < side; ++x) row[x] = static_cast<unsigned char>((x * 7 + cinfo.next_scanline * 13) ^ (x * cinfo.next_scanline));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

int ScanCount(const std::string& jpeg) {
  int n = 0;
  // Coded data never holds this byte pair, because a 0xff in it is followed by a stuffed zero or a
  // restart mark. The count is therefore that of the scan headers.
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == '\xff' && jpeg[i + 1] == '\xda') ++n;
  return n;
}

TEST(Jpeg, APictureOfVeryManyScansIsRefusedAtOnce) {
  const std::string bomb = ManyScans(256);
  ASSERT_GT(ScanCount(bomb), 700);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DecodeJpeg(bomb).has_value());
  EXPECT_EQ(CheckPicture(bomb), PictureKind::None);
  // One second covers both calls together, so neither may run through all the scans before
  // refusing.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // it is the number of scans that is refused: the picture itself is whole
  JpegLimits many;
  // 1000 lies above the 704 scans of the script, so the same kind of file now passes. The small
  // side keeps those passes cheap.
  many.maxScans = 1000;
  EXPECT_TRUE(DecodeJpeg(ManyScans(16), many).has_value());
}

TEST(Jpeg, AnOrdinaryProgressivePictureStillDecodes) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = 64;
  cinfo.image_height = 48;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Puts in libjpeg's usual progressive script, which has several scans but far fewer than
  // ManyScans uses. It follows jpeg_set_defaults for the same reason as there.
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(64 * 3, 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  const std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  ASSERT_GT(ScanCount(bytes), 5);
  const auto picture = DecodeJpeg(bytes);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 64u);
  EXPECT_EQ(CheckPicture(bytes), PictureKind::Jpeg);
}

// A 24-bit BMP; its pixels all there, or only half of them (and never
// more than a few kilobytes: the header alone claims the size).
std::string Bmp(std::int32_t width, std::int32_t height, bool whole = true) {
  // Rows are padded to a multiple of four bytes: 8 pixels take 192 bits, which gives 24 bytes. The
  // sum is done in 64 bits because 60000 pixels a side come to 10.8 thousand million bytes, more
  // than 32 bits hold.
  const std::uint64_t row = (static_cast<std::uint64_t>(width) * 24 + 31) / 32 * 4;
  const std::uint32_t pixels =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(row * static_cast<std::uint64_t>(height < 0 ? -height : height), 4096));
  std::string b(54, '\0');
  // BMP stores its numbers low byte first.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + pixels);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A negative height keeps its bit pattern in the cast; the format uses the sign to mark rows
  // stored from the top down.
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  // The header still claims the full amount. For 8 by 4 pixels it counts 96 bytes of pixels, and
  // the cut picture has 48.
  b += std::string(whole ? pixels : pixels / 2, '\x40');
  return b;
}

// A GIF of one colour, as a picture editor writes it.
std::string Gif(unsigned width, unsigned height, bool whole = true) {
  std::string g = "GIF89a";
  // GIF sizes are also low byte first, and appear twice: once for the whole screen and once for
  // the image on it.
  g += static_cast<char>(width & 0xff);
  g += static_cast<char>(width >> 8);
  g += static_cast<char>(height & 0xff);
  g += static_cast<char>(height >> 8);
  // The length is passed because the literal contains zero bytes, at which a plain conversion to a
  // string would stop.
  g += std::string("\x80\x00\x00\xff\x00\x00\x00\x00\x00", 9);  // global table of two colours
  g += std::string("\x2c\x00\x00\x00\x00", 5);
  g += static_cast<char>(width & 0xff);
  g += static_cast<char>(width >> 8);
  g += static_cast<char>(height & 0xff);
  g += static_cast<char>(height >> 8);
  g += std::string("\x00\x02\x02\x44\x01\x00", 6);
  // The closing byte is all that the cut version lacks.
  if (whole) g += ';';
  return g;
}

TEST(PictureKinds, OnlyWholePicturesOfTheKnownKindsAreTaken) {
  const std::string logo = Logo();
  const std::string ppm = ToPpm(*DecodeJpeg(logo));
  // A single missing byte is enough, since the PPM header fixes how many must follow.
  std::string ppmCut = ppm.substr(0, ppm.size() - 1);
  struct Case {
    const char* what;
    std::string bytes;
    PictureKind kind;
  };
  const Case cases[] = {
      {"a JPEG", logo, PictureKind::Jpeg},
      {"the decoder's own PPM", ppm, PictureKind::Ppm},
      {"a BMP", Bmp(8, 4), PictureKind::Bmp},
      {"a BMP stored top down", Bmp(8, -4), PictureKind::Bmp},
      {"a GIF", Gif(8, 4), PictureKind::Gif},
      {"an SVG", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
       PictureKind::None},
      {"an SVG without its preamble", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", PictureKind::None},
      {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x08\0\0\0\x08\x08\x02\0\0\0", 33), PictureKind::None},
      {"a PPM cut short", ppmCut, PictureKind::None},
      {"a BMP cut short", Bmp(8, 4, false), PictureKind::None},
      {"a BMP of 60000 pixels a side", Bmp(60000, 60000, false), PictureKind::None},
      {"a GIF cut short", Gif(8, 4, false), PictureKind::None},
      {"a GIF of 65535 pixels a side", Gif(65535, 65535), PictureKind::None},
      {"a JPEG cut short", logo.substr(0, logo.size() / 2), PictureKind::None},
      {"text", "just some text", PictureKind::None},
      {"nothing", "", PictureKind::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPicture(c.bytes), c.kind) << c.what;
    // BMP and GIF are recognised but not decoded here, so DecodeToRgb has to give nothing for them
    // although CheckPicture takes them.
    const bool decodes = c.kind == PictureKind::Jpeg || c.kind == PictureKind::Ppm;
    EXPECT_EQ(DecodeToRgb(c.bytes).has_value(), decodes) << c.what;
  }
  // Going through PPM loses nothing: the pixels equal those of the direct decoding.
  EXPECT_EQ(DecodeToRgb(ppm)->pixels, DecodeJpeg(logo)->pixels);
}

class JpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // made.
    char tmpl[] = "/tmp/kest-jpeg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The resource directory is shared by the whole process; it is saved here and put back in
    // TearDown.
    old_resources_ = ResourceDir();
  }
  void TearDown() override {
    SetResourceDir(old_resources_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string old_resources_;
};

TEST_F(JpegFiles, AFileBecomesTheBytesAnImageControlTakes) {
  WriteWhole(dir_ / "Krms.jpg", Logo());
  const std::string blob = JpegImageBlob((dir_ / "Krms.jpg").string());
  EXPECT_EQ(blob.substr(0, 13), "P6\n96 96\n255\n");
  // 13 bytes of header and 27648 bytes of pixels, 27661 together.
  EXPECT_EQ(blob.size(), 13u + 96u * 96u * 3u);
  EXPECT_EQ(blob, ToPpm(*DecodeJpeg(Logo())));
}

TEST_F(JpegFiles, MissingDamagedAndOversizedFilesGiveNothing) {
  const std::string logo = Logo();
  WriteWhole(dir_ / "cut.jpg", logo.substr(0, logo.size() / 2));
  WriteWhole(dir_ / "empty.jpg", "");
  WriteWhole(dir_ / "text.jpg", "hello");
  // A directory exists but is no readable picture, and must end like a missing file.
  fs::create_directory(dir_ / "folder.jpg");
  for (const char* name : {"missing.jpg", "cut.jpg", "empty.jpg", "text.jpg", "folder.jpg"}) {
    EXPECT_FALSE(DecodeJpegFile((dir_ / name).string()).has_value()) << name;
    EXPECT_EQ(JpegImageBlob((dir_ / name).string()), "") << name;
  }
  EXPECT_FALSE(DecodeJpegFile("").has_value());

  WriteWhole(dir_ / "logo.jpg", logo);
  JpegLimits limits;
  // The file limit includes its own value too: one byte under the file's size refuses it, the
  // exact size takes it.
  limits.maxFileBytes = logo.size() - 1;
  EXPECT_FALSE(DecodeJpegFile((dir_ / "logo.jpg").string(), limits).has_value());
  limits.maxFileBytes = logo.size();
  EXPECT_TRUE(DecodeJpegFile((dir_ / "logo.jpg").string(), limits).has_value());
}

TEST_F(JpegFiles, ResourcesAreNamedInTheResourceDirectory) {
  // With no directory set the name comes back unchanged. Otherwise exactly one slash joins the
  // two, whether or not the directory ends in one.
  SetResourceDir("");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "Krms.jpg");
  SetResourceDir("/opt/dranvel");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "/opt/dranvel/Krms.jpg");
  SetResourceDir("/opt/dranvel/");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "/opt/dranvel/Krms.jpg");
}

}  // namespace
}  // namespace kest::runtime

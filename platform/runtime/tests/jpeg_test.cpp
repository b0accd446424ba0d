#include "platform/runtime/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include "platform/runtime/window.h"

namespace kest::runtime {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteWhole(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Logo() { return ReadWhole(fs::path(KEST_SOURCE_DIR) / "resources" / "krms.jpg"); }

// A picture of the given colour form, made with libjpeg itself: left half
// dark, right half light.
std::string Encode(unsigned width, unsigned height, J_COLOR_SPACE space, int components) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<unsigned>(components));
  for (unsigned x = 0; x < width; ++x)
    for (int c = 0; c < components; ++c) row[x * static_cast<unsigned>(components) + static_cast<unsigned>(c)] = x < width / 2 ? 20 : 230;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// Where the frame header's height and width stand (after the marker, its
// length and the sample precision).
std::size_t FrameSize(const std::string& jpeg) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == '\xff' && (jpeg[i + 1] == '\xc0' || jpeg[i + 1] == '\xc1' || jpeg[i + 1] == '\xc2')) return i + 5;
  return std::string::npos;
}
std::string WithSize(std::string jpeg, unsigned width, unsigned height) {
  const std::size_t at = FrameSize(jpeg);
  if (at == std::string::npos) return {};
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
      const auto len = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[i + 2]) << 8 |
                                                static_cast<unsigned char>(jpeg[i + 3]));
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
  const unsigned char* right = &picture->pixels[31 * 3];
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
  ASSERT_LT(scan + 40, logo.size());

  std::string early_end = logo;  // the picture's end mark in the middle of its data
  early_end.replace(scan + 20, 2, "\xff\xd9");
  std::string bad_frame = logo;  // a frame with no colour components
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
  for (const Case& c : cases) EXPECT_FALSE(DecodeJpeg(c.bytes).has_value()) << c.what;
}

TEST(Jpeg, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string logo = Logo();
  // the header claims what the data never holds
  for (auto [w, h] : {std::pair{60000u, 60000u}, std::pair{65535u, 1u}, std::pair{1u, 65535u},
                      std::pair{8193u, 16u}}) {
    const std::string huge = WithSize(logo, w, h);
    ASSERT_FALSE(huge.empty());
    EXPECT_FALSE(DecodeJpeg(huge).has_value()) << w << "x" << h;
  }
  // a zero height (to be given later in the file) is not taken either
  EXPECT_FALSE(DecodeJpeg(WithSize(logo, 96, 0)).has_value());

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

class JpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kest-jpeg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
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
  EXPECT_EQ(blob.size(), 13u + 96u * 96u * 3u);
  EXPECT_EQ(blob, ToPpm(*DecodeJpeg(Logo())));
}

TEST_F(JpegFiles, MissingDamagedAndOversizedFilesGiveNothing) {
  const std::string logo = Logo();
  WriteWhole(dir_ / "cut.jpg", logo.substr(0, logo.size() / 2));
  WriteWhole(dir_ / "empty.jpg", "");
  WriteWhole(dir_ / "text.jpg", "hello");
  fs::create_directory(dir_ / "folder.jpg");
  for (const char* name : {"missing.jpg", "cut.jpg", "empty.jpg", "text.jpg", "folder.jpg"}) {
    EXPECT_FALSE(DecodeJpegFile((dir_ / name).string()).has_value()) << name;
    EXPECT_EQ(JpegImageBlob((dir_ / name).string()), "") << name;
  }
  EXPECT_FALSE(DecodeJpegFile("").has_value());

  WriteWhole(dir_ / "logo.jpg", logo);
  JpegLimits limits;
  limits.maxFileBytes = logo.size() - 1;
  EXPECT_FALSE(DecodeJpegFile((dir_ / "logo.jpg").string(), limits).has_value());
  limits.maxFileBytes = logo.size();
  EXPECT_TRUE(DecodeJpegFile((dir_ / "logo.jpg").string(), limits).has_value());
}

TEST_F(JpegFiles, ResourcesAreNamedInTheResourceDirectory) {
  SetResourceDir("");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "Krms.jpg");
  SetResourceDir("/opt/dranvel");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "/opt/dranvel/Krms.jpg");
  SetResourceDir("/opt/dranvel/");
  EXPECT_EQ(InResourceDir("Krms.jpg"), "/opt/dranvel/Krms.jpg");
}

}  // namespace
}  // namespace kest::runtime

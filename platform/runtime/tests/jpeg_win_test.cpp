// JPEG pictures decoded by Windows' Imaging Component, under wine in CI:
// the logo as the libjpeg build decodes it (the same size, colours within
// the rounding of two decoders), and what is no JPEG refused.
#include "platform/runtime/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/text/system.h"

namespace kest::runtime {
namespace {

std::string Logo() {
  std::ifstream in(text::PathOf(std::string(KEST_SOURCE_DIR) + "/resources/krms.jpg"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WicJpeg, TheLogoDecodesToWholeRgbRows) {
  const std::string logo = Logo();
  unsigned w = 0, h = 0;
  ASSERT_TRUE(JpegSize(logo, w, h));
  EXPECT_EQ(w, 96u);
  EXPECT_EQ(h, 96u);
  const auto picture = DecodeJpeg(logo);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->pixels.size(), 96u * 96u * 3u);
  // The logo's corners are white and its middle is its blue.
  const auto at = [&](unsigned x, unsigned y, int c) { return picture->pixels[(y * 96 + x) * 3 + c]; };
  for (int c = 0; c < 3; ++c) EXPECT_GT(at(1, 1, c), 200) << c;
  EXPECT_LT(at(20, 48, 0), at(20, 48, 2));
  EXPECT_EQ(DecodeToRgb(ToPpm(*picture))->pixels, picture->pixels);
  EXPECT_EQ(CheckPicture(logo), PictureKind::Jpeg);
}

TEST(WicJpeg, WhatIsNoJpegOrTooLargeIsRefused) {
  const std::string logo = Logo();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"text", "not a picture"},
      {"a PNG header", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"the start mark alone", logo.substr(0, 2)},
      {"all 0xff", std::string(400, '\xff')},
      {"cut inside the header", logo.substr(0, 40)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeJpeg(c.bytes).has_value()) << c.what;
  JpegLimits small;
  small.maxSide = 64;
  EXPECT_FALSE(DecodeJpeg(logo, small).has_value());
  small = {};
  small.maxPixels = 96 * 95;
  EXPECT_FALSE(DecodeJpeg(logo, small).has_value());
}

}  // namespace
}  // namespace kest::runtime

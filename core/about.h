// The about window `About`: what program this is and which build. The main
// frame shows it once at every start as the start screen, and its menu item
// opens it again on a thread of its own. A mouse click anywhere in it, or
// its close box, closes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

// The identity of the program, fixed in the program.
inline constexpr std::string_view kProgramTitle = "kest";
inline constexpr std::string_view kProgramVersion = "1.2.1001";
inline constexpr std::string_view kProgramStage = "Beta-2";
inline constexpr std::string_view kMakerLine = "Изготовитель: команда kest";
inline constexpr std::string_view kAuthorLine = "Автор: разработчики kest";
inline constexpr std::string_view kToolLine = "Written using C++ and Qt";
inline constexpr long kBuildNumber = 1001;
inline constexpr long kProgramDate = 73174;  // 2 May 2001 in the day count
inline constexpr std::string_view kLogoFile = "krms.jpg";

// A decoded picture: rows of RGB pixels, top to bottom.
struct RgbPicture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;  // width * height * 3 bytes
};
// Decodes JPEG bytes with libjpeg; nothing when they are not a readable
// JPEG picture.
std::optional<RgbPicture> DecodeJpeg(std::string_view bytes);
// The picture as a binary PPM file, a form every image viewer reads.
std::string ToPpm(const RgbPicture& picture);
// The logo beside the program, decoded and ready for an image control
// (empty when it is missing or unreadable).
std::string LogoImage();

void About();

}  // namespace kest::core

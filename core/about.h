// The about window `About`: what program this is and which build. The main
// frame shows it once at every start as the start screen, and its menu item
// opens it again on a thread of its own. A mouse click anywhere in it, or
// its close box, closes it.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/jpeg.h"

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

// The picture decoder is the runtime's, shared with the collector.
using runtime::DecodeJpeg;
using runtime::RgbPicture;
using runtime::ToPpm;
// The logo beside the program, decoded and ready for an image control
// (empty when it is missing or unreadable).
std::string LogoImage();

void About();

}  // namespace kest::core

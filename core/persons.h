// The persons of the enterprise, the records of USR_ seen as people: the
// list Browse_SPC ("Browse:SPC") and View_USR ("View:USR"), which shows one
// person with the photo, corrects the surname and loads a new photo.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kest::core {

// What a photo may be: a file of at most kMaxPictureBytes whose picture is
// at most kMaxPictureSide pixels each way.
inline constexpr std::size_t kMaxPictureBytes = 8u << 20;
inline constexpr unsigned kMaxPictureSide = 4096;

// The picture bytes of a JPEG, PNG, GIF or BMP file within those limits;
// nothing when the file is missing, too large or not a readable picture.
// A JPEG is decoded in full, the other kinds are checked by their header.
std::optional<std::string> LoadPicture(const std::string& path);
// The same check on bytes already read.
bool PictureReadable(std::string_view bytes);

void Browse_SPC();
void View_USR();

}  // namespace kest::core

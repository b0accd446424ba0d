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
// at most kMaxPictureSide pixels each way. The bytes are stored as they are,
// so this also caps what one account's photo adds to the accounts file.
inline constexpr std::size_t kMaxPictureBytes = 2u << 20;
inline constexpr unsigned kMaxPictureSide = 4096;

// The picture bytes of a JPEG, BMP or GIF file within those limits (the
// kinds the change-picture dialog offers); nothing when the file is
// missing, too large or not a readable picture. The runtime's decoder
// decides: a JPEG is decoded in full, BMP and GIF checked by their headers.
std::optional<std::string> LoadPicture(const std::string& path);
// The same check on bytes already read; also made on a stored photo before
// it is shown.
bool PictureReadable(std::string_view bytes);

void Browse_SPC();
void View_USR();

}  // namespace kest::core

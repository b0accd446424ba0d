// Display pictures of entries, lists and strings ("@s40", "@n6", "@d6",
// "p<<<<<<-##-##p"). The day-and-time layer knows the pictures; the runtime
// reaches them through this seam so that it does not depend on it. The
// built-in codec knows "@s" (text cut to n characters) and checks "@n"
// for a number; other pictures pass values through unchanged.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kest::runtime {

struct PictureCodec {
  // stored value -> text shown
  std::function<std::string(std::string_view picture, std::string_view value)> format;
  // text typed -> stored value; false when the text does not fit the picture
  std::function<bool(std::string_view picture, std::string_view text, std::string& value)> deformat;
};

void SetPictureCodec(PictureCodec codec);  // empty members: the built-in ones
std::string FormatPicture(std::string_view picture, std::string_view value);
bool DeformatPicture(std::string_view picture, std::string_view text, std::string& value);
// The characters an entry with this picture takes ("@s20": 20); 0 when the
// picture sets no limit of its own.
size_t PictureMaxChars(std::string_view picture);

// A password entry's text is never handed to an installed codec, which
// may copy it where nobody wipes it: "@sN" cuts it to N characters, any
// other picture leaves it as it is. value is wiped before it is replaced.
void DeformatSecret(std::string_view picture, std::string_view typed, std::string& value);
// Overwrites the characters (in a way the compiler keeps), then empties s.
void WipeSecret(std::string& s);

}  // namespace kest::runtime

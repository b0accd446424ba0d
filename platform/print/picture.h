// Pages as pictures for windows: a page drawn into a picture of a given
// size, as the preview shows it in its image controls. The Qt view's
// program installs the maker (platform/print/qt/render.h); without one a
// page draws as no picture.
#pragma once

#include <functional>
#include <string>

#include "platform/print/page.h"

namespace kest::print {

struct PictureRequest {
  double scale = 1.0;         // pixels per report unit
  long x = 0, y = 0;          // the picture's top-left corner on the drawn page, in pixels
  long width = 0, height = 0; // the picture, in pixels
};

// The picture's bytes in a format the window runtime decodes (BMP).
using PagePictureMaker = std::function<std::string(const Page&, const PictureRequest&)>;
void InstallPagePictureMaker(PagePictureMaker maker);  // empty: none
std::string PagePicture(const Page& page, const PictureRequest& request);

}  // namespace kest::print

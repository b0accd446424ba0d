// The text-measuring seam: how wide and high a text is in a font, in report
// units (1/1000 inch). One measurer is installed process-wide; until one is,
// the fixed measurer answers, so tests get the same numbers on every
// machine. kest installs the Qt measurer (platform/print/qt/measurer.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/print/page.h"

namespace kest::print {

// The font is the page model's (typeface, size in points, style word with
// its weight and flags, colour; page.h).
struct TextExtent {
  long width = 0;   // report units
  long height = 0;  // report units: the line height of the font
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextExtent Measure(const Font& font, std::string_view text) const = 0;
  // The size of a picture file in pixels, read without decoding the whole
  // picture; false when the file cannot be read as a picture.
  virtual bool PicturePixels(const std::string& /*path*/, long& /*width*/, long& /*height*/) const {
    return false;
  }
};

// Every character is size x 8 wide and every line size x 24 high: a
// 10-point character is 80 x 240 report units. Characters, not bytes, count.
// Pictures: the sizes PNG, GIF and BMP headers give.
class FixedMeasurer : public TextMeasurer {
 public:
  TextExtent Measure(const Font& font, std::string_view text) const override;
  bool PicturePixels(const std::string& path, long& width, long& height) const override;
};

// nullptr puts the fixed measurer back.
void InstallMeasurer(std::shared_ptr<const TextMeasurer> measurer);
std::shared_ptr<const TextMeasurer> CurrentMeasurer();
TextExtent MeasureText(const Font& font, std::string_view text);

}  // namespace kest::print

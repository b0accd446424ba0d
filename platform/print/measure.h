// The text-measuring seam: how wide and high a text is in a font, in report
// units (1/1000 inch). One measurer is installed process-wide; until one is,
// the fixed measurer answers, so tests get the same numbers on every
// machine. kest installs the Qt measurer (platform/print/qt/measurer.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kest::print {

// The style word of a font: the weight in its low 12 bits (400 normal, 700
// bold) and three flag bits.
inline constexpr long kStyleWeightMask = 0x0FFF;
inline constexpr long kStyleItalic = 0x1000;
inline constexpr long kStyleUnderline = 0x2000;
inline constexpr long kStyleStrikeOut = 0x4000;

struct FontSpec {
  std::string typeface;  // "Arial", "Times New Roman Cyr" ...
  long size = 0;         // points
  long color = 0;        // red in the low byte; no effect on the extent
  long style = 0;
  friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

struct TextExtent {
  long width = 0;   // report units
  long height = 0;  // report units: the line height of the font
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual TextExtent Measure(const FontSpec& font, std::string_view text) const = 0;
  // The size of a picture file in pixels, read without decoding the whole
  // picture; false when the file cannot be read as a picture.
  virtual bool PicturePixels(const std::string& /*path*/, long& /*width*/, long& /*height*/) const {
    return false;
  }
};

// Every character is size x 8 wide and every line size x 24 high: a
// 10-point character is 80 x 240 report units. Characters, not bytes, count.
class FixedMeasurer : public TextMeasurer {
 public:
  TextExtent Measure(const FontSpec& font, std::string_view text) const override;
};

// nullptr puts the fixed measurer back.
void InstallMeasurer(std::shared_ptr<const TextMeasurer> measurer);
std::shared_ptr<const TextMeasurer> CurrentMeasurer();
TextExtent MeasureText(const FontSpec& font, std::string_view text);

}  // namespace kest::print

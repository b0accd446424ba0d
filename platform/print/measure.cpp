#include "platform/print/measure.h"

#include <mutex>

#include "platform/text/text.h"

namespace kest::print {

TextExtent FixedMeasurer::Measure(const Font& font, std::string_view text) const {
  const long chars = static_cast<long>(text::Length(text));
  return TextExtent{chars * font.size * 8, font.size * 24};
}

namespace {
std::mutex measurerMutex;
std::shared_ptr<const TextMeasurer>& MeasurerSlot() {
  static auto* slot = new std::shared_ptr<const TextMeasurer>(std::make_shared<FixedMeasurer>());
  return *slot;
}
}  // namespace

void InstallMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
  if (!measurer) measurer = std::make_shared<FixedMeasurer>();
  std::lock_guard lk(measurerMutex);
  MeasurerSlot() = std::move(measurer);
}

std::shared_ptr<const TextMeasurer> CurrentMeasurer() {
  std::lock_guard lk(measurerMutex);
  return MeasurerSlot();
}

TextExtent MeasureText(const Font& font, std::string_view text) {
  return CurrentMeasurer()->Measure(font, text);
}

}  // namespace kest::print

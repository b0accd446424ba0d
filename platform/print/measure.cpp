/*
 * Supplies the default text and picture sizes and holds the measurer that the whole process
 * shares. MeasureText asks whichever measurer is in the slot, and a mutex guards each swap and
 * copy of that slot.
 */
#include "platform/print/measure.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/text/regular_file.h"
#include "platform/text/text.h"

namespace kest::print {

TextExtent FixedMeasurer::Measure(const Font& font, std::string_view text) const {
  long chars = 0;  // characters: every byte that does not continue one
  // Counts UTF-8 characters by skipping bytes of the form 10xxxxxx: three Cyrillic letters are 6
  // bytes but count 3, so at 10 points they are 240 wide.
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return TextExtent{chars * font.size * 8, font.size * 24};
}

namespace {
unsigned long Le(const unsigned char* p, int n) {
  unsigned long v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
unsigned long Be(const unsigned char* p, int n) {
  unsigned long v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

bool FixedMeasurer::PicturePixels(const std::string& path, long& width, long& height) const {
  if (!text::IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  unsigned char h[32] = {};
  // A file shorter than the buffer still passes with 26 bytes, where the last field used, the BMP
  // height, ends.
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) && in.gcount() < 26) return false;
  long w = 0, ht = 0;
  if (std::memcmp(h, "\x89PNG\r\n\x1a\n", 8) == 0) {
    w = static_cast<long>(Be(h + 16, 4));
    ht = static_cast<long>(Be(h + 20, 4));
  } else if (std::memcmp(h, "GIF8", 4) == 0) {
    w = static_cast<long>(Le(h + 6, 2));
    ht = static_cast<long>(Le(h + 8, 2));
  } else if (h[0] == 'B' && h[1] == 'M') {
    // The 32-bit cast restores the sign: a stored height of -480 would otherwise read as
    // 4294966816.
    w = static_cast<long>(static_cast<std::int32_t>(Le(h + 18, 4)));
    ht = static_cast<long>(static_cast<std::int32_t>(Le(h + 22, 4)));
    if (ht < 0) ht = -ht;  // a top-down bitmap
  } else {
    return false;
  }
  if (w <= 0 || ht <= 0) return false;
  width = w;
  height = ht;
  return true;
}

namespace {
std::mutex measurerMutex;
std::shared_ptr<const TextMeasurer>& MeasurerSlot() {
  // Never freed, so the slot stays valid while other statics are destroyed at exit.
  static auto* slot = new std::shared_ptr<const TextMeasurer>(std::make_shared<FixedMeasurer>());
  return *slot;
}
}  // namespace

void InstallMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
  if (!measurer) measurer = std::make_shared<FixedMeasurer>();
  std::lock_guard lk(measurerMutex);
  MeasurerSlot() = std::move(measurer);
}

// Returns a shared copy, so measuring runs outside the lock and a measurer replaced meanwhile
// lives until its last user drops it.
std::shared_ptr<const TextMeasurer> CurrentMeasurer() {
  std::lock_guard lk(measurerMutex);
  return MeasurerSlot();
}

TextExtent MeasureText(const Font& font, std::string_view text) {
  return CurrentMeasurer()->Measure(font, text);
}

}  // namespace kest::print

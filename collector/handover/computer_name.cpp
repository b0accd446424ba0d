/*
 * Maps a computer name to at most 40 characters and recognises the result later. ShortenedFrom
 * recomputes the kept form through ShortComputerName, so a change to the hash, the folding or the
 * widths would stop names already stored from matching. LooksShortened judges by form alone,
 * without the whole name.
 */
#include "collector/handover/computer_name.h"

#include <cstdint>

#include "platform/text/text.h"

namespace kest::collector {
namespace {

std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string ShortComputerName(std::string_view whole) {
  // as the files keep it: what Windows-1251 lacks is "?" there
  const std::string fitted = text::FitCp1251(whole);
  // A view into fitted, which must outlive it.
  const std::string_view name = text::TrimRight(fitted);
  if (text::Length(name) <= kKeptNameWidth) return std::string(name);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint32_t h = Fnv1a(text::FoldKey(name));
  std::string hash(kShortNameHashDigits, '0');
  // Filled from the right, four bits a digit: 1A2Bh gives "00001a2b". The leading zeros hold the
  // width at 31 + 1 + 8 = 40.
  for (std::size_t i = kShortNameHashDigits; i-- > 0; h >>= 4) hash[i] = kDigits[h & 0xF];
  return text::Clip(name, kShortNamePrefix) + kShortNameMark + hash;
}

bool LooksShortened(std::string_view kept) {
  const std::string_view name = text::TrimRight(kept);
  // The size check keeps the subtraction below from wrapping.
  if (text::Length(name) != kKeptNameWidth || name.size() < kShortNameHashDigits + 1) return false;
  const std::string_view tail = name.substr(name.size() - kShortNameHashDigits - 1);
  if (tail[0] != kShortNameMark) return false;
  for (const char c : tail.substr(1))
    if (!HexDigit(c)) return false;
  return true;
}

bool ShortenedFrom(std::string_view kept, std::string_view whole) {
  return text::Length(text::TrimRight(whole)) > kKeptNameWidth &&
         text::KeyEqual(ShortComputerName(whole), kept);
}

bool NeedsNameRow(std::string_view whole) { return text::Length(text::TrimRight(whole)) >= kKeptNameWidth; }

std::optional<std::string> NameOfRow(std::string_view key, std::string_view hardwareKey) {
  if (text::TrimRight(key) != kNameDeviceKey) return std::nullopt;
  const std::string_view hw = text::TrimRight(hardwareKey);
  const std::string_view prefix = kNameHardwarePrefix;
  // substr stops at the end of hw, so a shorter key just compares unequal. The prefix alone gives
  // an empty name, not nullopt.
  if (hw.substr(0, prefix.size()) != prefix) return std::nullopt;
  return std::string(hw.substr(prefix.size()));
}

}  // namespace kest::collector

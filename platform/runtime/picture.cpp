/*
 * Converts between stored values and the text shown or typed under a display picture.
 * FormatPicture and DeformatPicture go to the installed codec, or to the built-in rules for a
 * member the codec leaves empty. The codec is shared by all threads under codecMutex.
 * DeformatSecret stays apart from this path and applies the width by itself.
 */
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/runtime/picture.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::runtime {
namespace {

std::mutex codecMutex;
PictureCodec& Slot() {
  static auto* c = new PictureCodec;
  return *c;
}

// "@s40" -> 40, anything else -> -1
long StringWidth(std::string_view picture) {
  // Digits are read up to the first other character, so "@s40x" also gives 40, while a bare "@s"
  // is too short to count.
  if (picture.size() < 3 || picture[0] != '@' || (picture[1] != 's' && picture[1] != 'S')) return -1;
  long n = 0;
  for (size_t i = 2; i < picture.size() && std::isdigit(static_cast<unsigned char>(picture[i])); ++i)
    n = n * 10 + (picture[i] - '0');
  return n;
}

bool IsNumericPicture(std::string_view picture) {
  return picture.size() >= 2 && picture[0] == '@' && (picture[1] == 'n' || picture[1] == 'N');
}

std::string BuiltinFormat(std::string_view picture, std::string_view value) {
  long w = StringWidth(picture);
  // Cut first, then trimmed, so blanks that the cut leaves at the end go too: "ab  cd" under "@s4"
  // shows "ab".
  if (w >= 0) return std::string(text::TrimRight(text::Clip(value, static_cast<size_t>(w))));
  return std::string(value);
}

bool BuiltinDeformat(std::string_view picture, std::string_view typed, std::string& value) {
  long w = StringWidth(picture);
  if (w >= 0) {
    value = text::Clip(typed, static_cast<size_t>(w));
    return true;
  }
  // Blanks and commas are dropped before the check, so "1,234.50" is stored as "1234.50", and an
  // entry left blank is stored as "0". On a refusal value keeps what it had.
  if (IsNumericPicture(picture)) {
    std::string t;
    for (char c : typed)
      if (c != ' ' && c != ',') t += c;
    if (t.empty()) {
      value.assign(1, '0');
      return true;
    }
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    bool digits = false, dot = false;
    for (; i < t.size(); ++i) {
      if (std::isdigit(static_cast<unsigned char>(t[i])))
        digits = true;
      else if (t[i] == '.' && !dot)
        dot = true;
      else
        return false;
    }
    // Refuses a lone sign or point, which passes the loop above.
    if (!digits) return false;
    value = t;
    return true;
  }
  value = std::string(typed);
  return true;
}

}  // namespace

void SetPictureCodec(PictureCodec codec) {
  std::lock_guard lk(codecMutex);
  Slot() = std::move(codec);
}

std::string FormatPicture(std::string_view picture, std::string_view value) {
  PictureCodec c;
  {
    std::lock_guard lk(codecMutex);
    // Copied so that the codec runs without the lock: it may call back into these functions
    // without a deadlock, and it stays alive if another thread replaces it meanwhile.
    c = Slot();
  }
  if (picture.empty()) return std::string(value);
  return c.format ? c.format(picture, value) : BuiltinFormat(picture, value);
}

bool DeformatPicture(std::string_view picture, std::string_view typed, std::string& value) {
  PictureCodec c;
  {
    std::lock_guard lk(codecMutex);
    c = Slot();
  }
  if (picture.empty()) {
    value = std::string(typed);
    return true;
  }
  return c.deformat ? c.deformat(picture, typed, value) : BuiltinDeformat(picture, typed, value);
}

void WipeSecret(std::string& s) {
  // not removed as a dead store, as memset before a free may be
  text::Wipe(s.data(), s.capacity());
  s.clear();
}

void DeformatSecret(std::string_view picture, std::string_view typed, std::string& value) {
  // The wipe comes first, so typed must not be a view of value.
  WipeSecret(value);
  const long w = StringWidth(picture);
  std::size_t end = typed.size();
  if (w >= 0) {
    std::size_t pos = 0;
    for (long i = 0; i < w && pos < typed.size(); ++i) {
      // one character of UTF-8: its lead byte and its continuation bytes
      ++pos;
      while (pos < typed.size() && (static_cast<unsigned char>(typed[pos]) & 0xC0) == 0x80) ++pos;
    }
    end = pos;
  }
  // Reserved in one step, so that the append does not move the characters and leave a copy in a
  // freed buffer.
  value.reserve(end);
  value.append(typed.substr(0, end));
}

size_t PictureMaxChars(std::string_view picture) {
  const long w = StringWidth(picture);
  return w > 0 ? static_cast<size_t>(w) : 0;
}

}  // namespace kest::runtime

/*
 * Turns picture bytes or files into RGB pixels, or decides whether they may be shown at all. The
 * first bytes pick the format, and each format then has its own test: JPEG is decoded in full, PPM
 * is parsed strictly, BMP and GIF are judged by size and header fields. JPEG and PPM can come out
 * as pixels, and a decoded JPEG file can be written back as PPM, which the parser here accepts
 * again. Nothing is kept between calls, and failure comes back as an empty result.
 */
#include "platform/runtime/jpeg.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "platform/runtime/window.h"
#include "platform/text/regular_file.h"
#include "platform/text/system.h"

namespace kest::runtime {

// The sides are tested before the area. With the default limits 8192 x 2048 just passes
// (16,777,216 pixels), while 8192 x 8192 fails on the area although both sides are allowed.
bool WithinLimits(unsigned width, unsigned height, const JpegLimits& limits) {
  if (width == 0 || height == 0) return false;
  if (width > limits.maxSide || height > limits.maxSide) return false;
  return static_cast<std::size_t>(width) * height <= limits.maxPixels;
}

std::optional<RgbPicture> DecodeJpegFile(const std::string& path, const JpegLimits& limits) {
  if (path.empty() || !text::IsRegularFile(path)) return std::nullopt;
  std::ifstream in(text::PathOf(path), std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // The stream was opened at its end, so the position is the file's size, known before any buffer
  // is allocated.
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::size_t>(size) > limits.maxFileBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return DecodeJpeg(bytes, limits);
}

// A 2 x 1 picture gives "P6\n2 1\n255\n" and 6 pixel bytes, 17 in all. ParsePpm takes only this
// layout, so the two must change together.
std::string ToPpm(const RgbPicture& p) {
  std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size());
  return out;
}

namespace {

// The caller makes sure that at + 1 lies inside b. The casts to unsigned char keep bytes from 0x80
// up from being sign-extended: 0x34 0x80 gives 0x8034.
unsigned Little16(std::string_view b, std::size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8) | static_cast<unsigned char>(b[at]);
}
std::int32_t Little32(std::string_view b, std::size_t at) {
  return static_cast<std::int32_t>((std::uint32_t{Little16(b, at + 2)} << 16) | Little16(b, at));
}

constexpr std::string_view kPpmMagic = "P6\n";

// The PPM exactly as ToPpm writes it: "P6\n<w> <h>\n255\n" and every pixel.
std::optional<RgbPicture> ParsePpm(std::string_view b, const JpegLimits& limits) {
  if (!b.starts_with(kPpmMagic)) return std::nullopt;
  std::size_t at = kPpmMagic.size();
  // Reads one to six digits and steps past the end character. A seventh digit stands where end is
  // expected and fails, so out stays below 1,000,000.
  auto number = [&](char end, unsigned long& out) {
    out = 0;
    const std::size_t from = at;
    while (at < b.size() && b[at] >= '0' && b[at] <= '9' && at - from < 6) out = out * 10 + static_cast<unsigned>(b[at++] - '0');
    if (at == from || at >= b.size() || b[at] != end) return false;
    ++at;
    return true;
  };
  unsigned long w = 0, h = 0, max = 0;
  if (!number(' ', w) || !number('\n', h) || !number('\n', max) || max != 255) return std::nullopt;
  if (!WithinLimits(static_cast<unsigned>(w), static_cast<unsigned>(h), limits)) return std::nullopt;
  // Extra bytes after the last pixel are refused just as missing ones are.
  if (b.size() - at != w * h * 3) return std::nullopt;
  RgbPicture p;
  p.width = static_cast<unsigned>(w);
  p.height = static_cast<unsigned>(h);
  p.pixels.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
  return p;
}

bool BmpWhole(std::string_view b, const JpegLimits& limits) {
  // 34 bytes reach to the end of the last field read below, the four bytes at 30.
  if (b.size() < 34 || b.size() > limits.maxFileBytes) return false;
  const std::int32_t w = Little32(b, 18), h32 = Little32(b, 22);
  // A negative height marks rows stored top to bottom and is allowed; INT32_MIN has no positive
  // counterpart, so it must go before the negation.
  if (w <= 0 || h32 == 0 || h32 == INT32_MIN) return false;
  const unsigned h = static_cast<unsigned>(h32 < 0 ? -h32 : h32);
  if (!WithinLimits(static_cast<unsigned>(w), h, limits)) return false;
  const unsigned bits = Little16(b, 28);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const std::uint32_t offset = static_cast<std::uint32_t>(Little32(b, 10));
  if (offset >= b.size()) return false;
  const std::int32_t compression = Little32(b, 30);
  if (compression != 0) return compression > 0 && compression <= 3;  // RLE and bit fields: the view's reader checks the rest
  // Uncompressed pixels must all be there.
  const unsigned long long row = ((static_cast<unsigned long long>(w) * bits + 31) / 32) * 4;
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  return offset + row * h <= b.size();
}

bool GifWhole(std::string_view b, const JpegLimits& limits) {
  if (b.size() < 14 || b.size() > limits.maxFileBytes) return false;
  return WithinLimits(Little16(b, 6), Little16(b, 8), limits) && b.back() == '\x3B';  // the trailer
}

}  // namespace

PictureKind SniffPicture(std::string_view b) {
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
      static_cast<unsigned char>(b[2]) == 0xFF)
    return PictureKind::Jpeg;
  if (b.starts_with(kPpmMagic)) return PictureKind::Ppm;
  if (b.starts_with("BM")) return PictureKind::Bmp;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return PictureKind::Gif;
  return PictureKind::None;
}

PictureKind CheckPicture(std::string_view bytes, const JpegLimits& limits) {
  const PictureKind kind = SniffPicture(bytes);
  bool whole = false;
  switch (kind) {
    case PictureKind::Jpeg: whole = bytes.size() <= limits.maxFileBytes && DecodeJpeg(bytes, limits).has_value(); break;
    case PictureKind::Ppm: whole = ParsePpm(bytes, limits).has_value(); break;
    case PictureKind::Bmp: whole = BmpWhole(bytes, limits); break;
    case PictureKind::Gif: whole = GifWhole(bytes, limits); break;
    case PictureKind::None: break;
  }
  return whole ? kind : PictureKind::None;
}

// BMP and GIF give nothing here even when CheckPicture accepts them, so an empty result does not
// mean a damaged picture.
std::optional<RgbPicture> DecodeToRgb(std::string_view bytes, const JpegLimits& limits) {
  switch (SniffPicture(bytes)) {
    case PictureKind::Jpeg: return bytes.size() <= limits.maxFileBytes ? DecodeJpeg(bytes, limits) : std::nullopt;
    case PictureKind::Ppm: return ParsePpm(bytes, limits);
    default: return std::nullopt;
  }
}

std::string JpegImageBlob(const std::string& path, const JpegLimits& limits) {
  const auto picture = DecodeJpegFile(path, limits);
  return picture ? ToPpm(*picture) : std::string();
}

std::string InResourceDir(std::string_view name) {
  std::string path = ResourceDir();
  // An empty directory gets no slash, which would turn a relative name into a path from the root.
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

}  // namespace kest::runtime

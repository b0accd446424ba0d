// JPEG pictures for image controls. The image control takes its picture
// from a file or from bytes set through PROP:ImageBlob; a JPEG logo is
// decoded here with libjpeg and handed over as a binary PPM, so what is
// shown never depends on which picture formats the window toolkit happens
// to read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::runtime {

// A decoded picture: rows of RGB pixels, top to bottom.
struct RgbPicture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;  // width * height * 3 bytes
};

// What a picture may claim before any memory is given to it: a damaged or
// hostile header can name sizes no logo or photo ever has.
struct JpegLimits {
  unsigned maxSide = 8192;                  // pixels, either way
  std::size_t maxPixels = 4096u * 4096u;    // width * height
  std::size_t maxFileBytes = 32u << 20;     // for DecodeJpegFile
};

// Decodes JPEG bytes with libjpeg. Nothing when they are not a whole,
// readable JPEG picture: not a JPEG, damaged or cut short data, a colour
// form other than grey or colour, or a size beyond `limits`.
std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits = {});
// The same for a file; nothing when it is missing, unreadable or larger
// than limits.maxFileBytes.
std::optional<RgbPicture> DecodeJpegFile(const std::string& path, const JpegLimits& limits = {});

// The picture as a binary PPM file, a form every image viewer reads.
std::string ToPpm(const RgbPicture& picture);

// The JPEG file decoded and ready for PROP:ImageBlob; empty when it is
// missing or unreadable.
std::string JpegImageBlob(const std::string& path, const JpegLimits& limits = {});

// `name` in the program's resource directory (ResourceDir()).
std::string InResourceDir(std::string_view name);

}  // namespace kest::runtime

// Pictures for image controls. The image control takes its picture from a
// file or from bytes set through PROP:ImageBlob. Every such picture is
// decoded or checked here, never by the window toolkit's loader of any
// format: JPEG with the system's decoder, libjpeg on Linux
// (jpeg_decode_posix.cpp) and Windows' Imaging Component on Windows
// (jpeg_decode_win.cpp), a logo handed over as a binary PPM; and
// BMP and GIF, the other picture files a photo can be, checked by their
// headers here and drawn by the view's reader of that one format. So what
// is shown never depends on which formats the toolkit happens to read
// (SVG, or a picture cut short, included).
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
  // A progressive JPEG can hold thousands of scans, each a pass over the
  // whole picture: minutes for a few megabytes. No camera or editor writes
  // more than a few dozen.
  int maxScans = 100;
};

// Whether a picture of this size is within the limits (none is empty).
bool WithinLimits(unsigned width, unsigned height, const JpegLimits& limits);

// Decodes JPEG bytes (libjpeg, or WIC on Windows). Nothing when they are not a whole,
// readable JPEG picture: not a JPEG, damaged or cut short data, a colour
// form other than grey or colour, or a size beyond `limits`.
std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits = {});
// The same for a file; nothing when it is missing, unreadable or larger
// than limits.maxFileBytes.
std::optional<RgbPicture> DecodeJpegFile(const std::string& path, const JpegLimits& limits = {});

// The size a JPEG's header gives, read without decoding the picture; false
// when the bytes hold no readable JPEG header.
bool JpegSize(std::string_view bytes, unsigned& width, unsigned& height);

// The picture as a binary PPM file, a form every image viewer reads.
std::string ToPpm(const RgbPicture& picture);

// The kinds of picture bytes an image control shows.
enum class PictureKind { None, Jpeg, Ppm, Bmp, Gif };
// What the bytes claim to be by their first bytes, nothing checked yet.
PictureKind SniffPicture(std::string_view bytes);
// What the bytes are, when they are a whole picture within limits: a JPEG
// is decoded in full (the only way to know it is whole), a PPM as ToPpm
// makes it is checked whole, BMP and GIF by their headers. None for
// anything else (PNG, SVG, text, damaged or oversized pictures).
PictureKind CheckPicture(std::string_view bytes, const JpegLimits& limits = {});
// A JPEG or a PPM as ToPpm makes it, decoded; nothing for anything else.
std::optional<RgbPicture> DecodeToRgb(std::string_view bytes, const JpegLimits& limits = {});

// The JPEG file decoded and ready for PROP:ImageBlob; empty when it is
// missing or unreadable.
std::string JpegImageBlob(const std::string& path, const JpegLimits& limits = {});

// `name` in the program's resource directory (ResourceDir()).
std::string InResourceDir(std::string_view name);

}  // namespace kest::runtime

#include "platform/runtime/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include "platform/runtime/window.h"

namespace kest::runtime {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;  // first, so libjpeg's pointer is ours too
  std::jmp_buf jump;
  int warnings = 0;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// libjpeg reports damaged or cut short data as a warning and goes on,
// filling the rest with grey; such a picture is refused, and nothing is
// printed for it.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) ++reinterpret_cast<JpegError*>(cinfo->err)->warnings;
}
void QuietJpegOutput(j_common_ptr) {}

// Everything the decoder changes lives here, outside the frame that calls
// setjmp, so nothing it holds is lost when libjpeg jumps back.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  RgbPicture picture;
  bool created = false;
};

bool WithinLimits(unsigned width, unsigned height, const JpegLimits& limits) {
  if (width == 0 || height == 0) return false;
  if (width > limits.maxSide || height > limits.maxSide) return false;
  return static_cast<std::size_t>(width) * height <= limits.maxPixels;
}

bool RunDecoder(JpegJob* job, const unsigned char* data, unsigned long size, const JpegLimits& limits) {
  job->cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = OnJpegError;
  job->err.mgr.emit_message = OnJpegMessage;
  job->err.mgr.output_message = QuietJpegOutput;
  if (setjmp(job->err.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, data, size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (!WithinLimits(job->cinfo.image_width, job->cinfo.image_height, limits)) return false;
  job->cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job->cinfo);
  if (job->cinfo.output_components != 3) return false;
  if (!WithinLimits(job->cinfo.output_width, job->cinfo.output_height, limits)) return false;
  job->picture.width = job->cinfo.output_width;
  job->picture.height = job->cinfo.output_height;
  job->picture.pixels.resize(static_cast<std::size_t>(job->picture.width) * job->picture.height * 3);
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    JSAMPROW row = &job->picture.pixels[static_cast<std::size_t>(job->cinfo.output_scanline) * job->picture.width * 3];
    if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&job->cinfo);
  return job->err.warnings == 0;
}

}  // namespace

std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits) {
  if (bytes.empty()) return std::nullopt;
  JpegJob job;
  const bool ok = RunDecoder(&job, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), limits);
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (!ok || job.picture.width == 0 || job.picture.height == 0) return std::nullopt;
  return std::move(job.picture);
}

std::optional<RgbPicture> DecodeJpegFile(const std::string& path, const JpegLimits& limits) {
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size <= 0 || static_cast<std::size_t>(size) > limits.maxFileBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return DecodeJpeg(bytes, limits);
}

std::string ToPpm(const RgbPicture& p) {
  std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size());
  return out;
}

std::string JpegImageBlob(const std::string& path, const JpegLimits& limits) {
  const auto picture = DecodeJpegFile(path, limits);
  return picture ? ToPpm(*picture) : std::string();
}

std::string InResourceDir(std::string_view name) {
  std::string path = ResourceDir();
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

}  // namespace kest::runtime

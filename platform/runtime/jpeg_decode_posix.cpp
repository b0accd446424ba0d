// JPEG pictures decoded by libjpeg (jpeg.h).
#include <climits>
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

#include "platform/runtime/jpeg.h"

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
// filling the rest with grey; such a picture is refused at once (going on
// would only cost time), and nothing is printed for it.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  ++reinterpret_cast<JpegError*>(cinfo->err)->warnings;
  OnJpegError(cinfo);
}
void QuietJpegOutput(j_common_ptr) {}

// Called by libjpeg between the steps of its work, scans included.
struct ScanGuard {
  jpeg_progress_mgr mgr;  // first, so libjpeg's pointer is ours too
  int maxScans = 0;
};
void OnJpegProgress(j_common_ptr cinfo) {
  const auto* guard = reinterpret_cast<const ScanGuard*>(cinfo->progress);
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > guard->maxScans)
    OnJpegError(cinfo);
}

// Everything the decoder changes lives here, outside the frame that calls
// setjmp, so nothing it holds is lost when libjpeg jumps back.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  ScanGuard scans{};
  RgbPicture picture;
  bool created = false;
};

// libjpeg's errors and warnings come to us (its default would exit).
void UseOurErrors(JpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = OnJpegError;
  job->err.mgr.emit_message = OnJpegMessage;
  job->err.mgr.output_message = QuietJpegOutput;
}

bool RunDecoder(JpegJob* job, const unsigned char* data, unsigned long size, const JpegLimits& limits) {
  UseOurErrors(job);
  if (setjmp(job->err.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  job->scans.mgr.progress_monitor = OnJpegProgress;
  job->scans.maxScans = limits.maxScans;
  job->cinfo.progress = &job->scans.mgr;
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

bool ReadHeaderOnly(JpegJob* job, const unsigned char* data, unsigned long size) {
  UseOurErrors(job);
  if (setjmp(job->err.jump)) return false;
  jpeg_create_decompress(&job->cinfo);
  job->created = true;
  jpeg_mem_src(&job->cinfo, data, size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return false;
  job->picture.width = job->cinfo.image_width;
  job->picture.height = job->cinfo.image_height;
  return true;
}

}  // namespace

bool JpegSize(std::string_view bytes, unsigned& width, unsigned& height) {
  if (bytes.empty()) return false;
  JpegJob job;
  const bool ok = ReadHeaderOnly(&job, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 static_cast<unsigned long>(bytes.size()));
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (!ok || job.picture.width == 0 || job.picture.height == 0) return false;
  width = job.picture.width;
  height = job.picture.height;
  return true;
}

std::optional<RgbPicture> DecodeJpeg(std::string_view bytes, const JpegLimits& limits) {
  if (bytes.empty()) return std::nullopt;
  JpegJob job;
  const bool ok = RunDecoder(&job, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<unsigned long>(bytes.size()), limits);
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  if (!ok || job.picture.width == 0 || job.picture.height == 0) return std::nullopt;
  return std::move(job.picture);
}

}  // namespace kest::runtime

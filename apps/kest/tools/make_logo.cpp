// Draws the program's logo (resources/krms.jpg): a letter "k" over a blue
// square with a shelf line, written with libjpeg. Not part of the build;
// run it by hand when the logo is to change:
//   g++ -std=c++20 -O2 make_logo.cpp -ljpeg -o make_logo && ./make_logo krms.jpg
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE first
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kSize = 96;

struct Rgb {
  double r, g, b;
};

// Distance from point p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double cx = ax + t * dx - px, cy = ay + t * dy - py;
  return std::sqrt(cx * cx + cy * cy);
}

// Coverage (0..1) of a stroke of half-width w at distance d, softened over a pixel.
double Cover(double d, double w) {
  const double c = w + 0.5 - d;
  return c < 0 ? 0 : (c > 1 ? 1 : c);
}

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "krms.jpg";
  std::vector<unsigned char> pixels(kSize * kSize * 3);
  const Rgb top{0.16, 0.36, 0.70}, bottom{0.05, 0.18, 0.42}, white{1, 1, 1}, amber{0.98, 0.72, 0.20};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Rgb c = Mix(top, bottom, py / kSize);
      // rounded corners of the square fade into white
      const double r = 14, ex = px < r ? r - px : (px > kSize - r ? px - (kSize - r) : 0);
      const double ey = py < r ? r - py : (py > kSize - r ? py - (kSize - r) : 0);
      const double corner = std::sqrt(ex * ex + ey * ey);
      // the letter: a stem and two arms
      double k = Cover(SegmentDistance(px, py, 30, 16, 30, 72), 6);
      k = std::max(k, Cover(SegmentDistance(px, py, 34, 52, 64, 30), 5.5));
      k = std::max(k, Cover(SegmentDistance(px, py, 42, 47, 66, 72), 5.5));
      c = Mix(c, white, k);
      // a shelf under the letter: things kept in order
      c = Mix(c, amber, Cover(SegmentDistance(px, py, 20, 82, 76, 82), 2.5));
      c = Mix(c, white, 1 - Cover(corner, r - 0.5));
      unsigned char* p = &pixels[(y * kSize + x) * 3];
      p[0] = static_cast<unsigned char>(std::lround(c.r * 255));
      p[1] = static_cast<unsigned char>(std::lround(c.g * 255));
      p[2] = static_cast<unsigned char>(std::lround(c.b * 255));
    }
  }
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = kSize;
  cinfo.image_height = kSize;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[cinfo.next_scanline * kSize * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
  return 0;
}

/*
 * Measures text by adding up the advances Qt gives for single characters on a device of 1000 dots
 * per inch. Measure takes the lock, gets the font's metrics through MetricsOf and adds each
 * character's advance to them when it first appears. The caches change behind const methods, and
 * MetricsOf and Remember rely on Measure holding the lock. PicturePixels uses none of that state
 * and takes no lock.
 */
#include "platform/print/qt/measurer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/text/text.h"

namespace kest::print {

std::string QtFamilyOf(const std::string& typeface) {
  std::string name = text::Upper(text::Trim(typeface));
  // "Arial Cyr" becomes ARIAL and is mapped below. A name that is not mapped is returned with its
  // own case and suffix.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, " CYR") == 0) name.resize(name.size() - 4);
  if (name == "ARIAL") return "Liberation Sans";
  if (name == "TIMES NEW ROMAN") return "Liberation Serif";
  if (name == "COURIER NEW") return "Liberation Mono";
  return std::string(text::Trim(typeface));
}

namespace {

class QtMeasurer : public TextMeasurer {
 public:
  // Nothing is painted on this image; it only lends its resolution to the metrics. 1000 / 0.0254
  // is 39370.08, hence 39370.
  QtMeasurer() : device_(1, 1, QImage::Format_ARGB32) {
    // 1000 dots per inch in dots per metre
    device_.setDotsPerMeterX(39370);
    device_.setDotsPerMeterY(39370);
  }

  // A text is as wide as its characters' advances together (kerning off,
  // as reports are drawn), each advance asked of Qt once per font.
  TextExtent Measure(const Font& font, std::string_view s) const override {
    std::lock_guard lk(mutex_);
    Metrics& m = MetricsOf(font);
    double width = 0;
    for (std::size_t pos = 0; pos < s.size();) {
      // The loop has no step of its own: DecodeAt moves pos on.
      const char32_t c = text::DecodeAt(s, pos);
      auto it = m.advances.find(c);
      if (it == m.advances.end()) {
        const char32_t one[1] = {c};
        it = m.advances.emplace(c, m.fm.horizontalAdvance(QString::fromUcs4(one, 1))).first;
      }
      width += it->second;
    }
    // Rounded once, at the end: three advances of 33.4 give 100, where rounding each would give
    // 99. An empty text has width 0 and the font's full height.
    return TextExtent{std::lround(width), std::lround(m.fm.height())};
  }

  bool PicturePixels(const std::string& path, long& width, long& height) const override {
    QImageReader reader(QString::fromStdString(path));
    // Asks for the size without decoding the picture. On false, width and height are left
    // untouched.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return false;
    width = size.width();
    height = size.height();
    return true;
  }

 private:
  using Key = std::tuple<std::string, long, long>;
  struct Metrics {
    Metrics(const QFont& font, const QPaintDevice* device) : fm(font, device) {}
    QFontMetricsF fm;
    std::unordered_map<char32_t, double> advances;
  };
  Metrics& MetricsOf(const Font& spec) const {
    // layouts measure many texts in one font: the last one is kept at hand
    if (last_ && lastFace_ == spec.face && lastSize_ == spec.size && lastStyle_ == spec.style) return *last_;
    // The colour is left out, as it does not change a measurement.
    const Key key{spec.face, spec.size, spec.style};
    auto it = cache_.find(key);
    if (it != cache_.end()) return Remember(spec, *it->second);
    QFont font(QString::fromStdString(QtFamilyOf(spec.face)));
    font.setPointSizeF(spec.size > 0 ? static_cast<double>(spec.size) : 10.0);
    const long weight = spec.style & kWeightMask;
    // A weight outside 100 to 900, such as 0 in a style holding only flags, is taken as normal.
    font.setWeight(static_cast<QFont::Weight>(weight >= 100 && weight <= 900 ? weight : 400));
    font.setItalic((spec.style & kItalic) != 0);
    font.setUnderline((spec.style & kUnderline) != 0);
    font.setStrikeOut((spec.style & kStrikeOut) != 0);
    font.setKerning(false);
    auto metrics = std::make_unique<Metrics>(font, &device_);
    return Remember(spec, *cache_.emplace(key, std::move(metrics)).first->second);
  }
  Metrics& Remember(const Font& spec, Metrics& m) const {
    lastFace_ = spec.face;
    lastSize_ = spec.size;
    lastStyle_ = spec.style;
    last_ = &m;
    return m;
  }

  mutable QImage device_;
  mutable std::mutex mutex_;
  mutable std::map<Key, std::unique_ptr<Metrics>> cache_;
  // Points into cache_. Entries are never removed and each lives in its own allocation, so the
  // pointer stays valid as the cache grows.
  mutable Metrics* last_ = nullptr;
  mutable std::string lastFace_;
  mutable long lastSize_ = 0, lastStyle_ = 0;
};

}  // namespace

std::shared_ptr<const TextMeasurer> MakeQtMeasurer() { return std::make_shared<QtMeasurer>(); }

void InstallQtMeasurer() { InstallMeasurer(MakeQtMeasurer()); }

}  // namespace kest::print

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

#include "platform/text/text.h"

namespace kest::print {

std::string QtFamilyOf(const std::string& typeface) {
  std::string name = text::Upper(text::Trim(typeface));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, " CYR") == 0) name.resize(name.size() - 4);
  if (name == "ARIAL") return "Liberation Sans";
  if (name == "TIMES NEW ROMAN") return "Liberation Serif";
  if (name == "COURIER NEW") return "Liberation Mono";
  return std::string(text::Trim(typeface));
}

namespace {

class QtMeasurer : public TextMeasurer {
 public:
  QtMeasurer() : device_(1, 1, QImage::Format_ARGB32) {
    // 1000 dots per inch in dots per metre
    device_.setDotsPerMeterX(39370);
    device_.setDotsPerMeterY(39370);
  }

  TextExtent Measure(const Font& font, std::string_view text) const override {
    std::lock_guard lk(mutex_);
    const QFontMetricsF& fm = MetricsOf(font);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return TextExtent{std::lround(fm.horizontalAdvance(s)), std::lround(fm.height())};
  }

  bool PicturePixels(const std::string& path, long& width, long& height) const override {
    QImageReader reader(QString::fromStdString(path));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return false;
    width = size.width();
    height = size.height();
    return true;
  }

 private:
  using Key = std::tuple<std::string, long, long>;
  const QFontMetricsF& MetricsOf(const Font& spec) const {
    const Key key{spec.face, spec.size, spec.style};
    auto it = cache_.find(key);
    if (it != cache_.end()) return *it->second;
    QFont font(QString::fromStdString(QtFamilyOf(spec.face)));
    font.setPointSizeF(spec.size > 0 ? static_cast<double>(spec.size) : 10.0);
    const long weight = spec.style & kWeightMask;
    font.setWeight(static_cast<QFont::Weight>(weight >= 100 && weight <= 900 ? weight : 400));
    font.setItalic((spec.style & kItalic) != 0);
    font.setUnderline((spec.style & kUnderline) != 0);
    font.setStrikeOut((spec.style & kStrikeOut) != 0);
    auto metrics = std::make_unique<QFontMetricsF>(font, &device_);
    return *cache_.emplace(key, std::move(metrics)).first->second;
  }

  QImage device_;
  mutable std::mutex mutex_;
  mutable std::map<Key, std::unique_ptr<QFontMetricsF>> cache_;
};

}  // namespace

std::shared_ptr<const TextMeasurer> MakeQtMeasurer() { return std::make_shared<QtMeasurer>(); }

void InstallQtMeasurer() { InstallMeasurer(MakeQtMeasurer()); }

}  // namespace kest::print

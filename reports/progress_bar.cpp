#include "reports/progress_bar.h"

#include <cstdio>

namespace kest::reports {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

namespace {

// The system colours the bar falls back to, as the window runtime takes
// colours (red in the low byte).
constexpr long kWindowText = 0x000000;
constexpr long kHighlight = 0xD77800;  // a clear blue
constexpr long kWhite = 0xFFFFFF;

// A colour the progress control was given; nothing when it has none.
bool ColorOf(const rt::Window& w, int control, Prop prop, long& color) {
  const std::string v = w.Get(control, prop);
  if (v.empty()) return false;
  color = std::atol(v.c_str());
  return color != -1;
}

}  // namespace

void ProgressBar::Init(rt::Window& window, int type, long& variable, int control) {
  window_ = &window;
  use_ = &variable;
  type_ = type;
  progress_ = control;
  low_ = window.GetLong(control, Prop::RangeLow);
  high_ = window.GetLong(control, Prop::RangeHigh);
  window.Set(control, Prop::Hide, 1L);
  const rt::Rect at = window.GetPosition(control);
  const bool box = (type & kBoxBorder) != 0;
  inset_ = box ? 0 : 1;
  border_ = window.CreateControl(box ? ControlType::Box : ControlType::Panel);
  window.SetPosition(border_, at);
  long color = 0;
  if (ColorOf(window, control, Prop::Color, color)) window.Set(border_, Prop::Fill, color);
  if (box) window.Set(border_, Prop::Color, kWindowText);
  window.Set(border_, Prop::Hide, 0L);
  fill_ = window.CreateControl(ControlType::Box);
  window.SetPosition(fill_, {at.x + inset_, at.y + inset_, 0, at.h - inset_});
  window.Set(fill_, Prop::Fill, kHighlight);
  window.Set(fill_, Prop::Hide, 0L);
  if ((type & kPercentText) != 0) {
    const long th = at.h - inset_ - 2;
    percent_ = window.CreateControl(ControlType::String);
    window.SetPosition(percent_, {at.x + at.w / 2 - 24, at.y + inset_ + 1, th / 4 + 40, th});
    long size = th - th / 4 - 3;
    std::string face = "Arial";
    if (size < 5) {  // too small for the face: the small sans face, a little larger
      face = "Small Fonts";
      size += 3;
    }
    window.Set(percent_, Prop::Font, face, 1);
    window.Set(percent_, Prop::Font, size, 2);
    window.Set(percent_, Prop::Font, 700L, 4);
    window.Set(percent_, Prop::FontColor, kWhite);
    window.Set(percent_, Prop::Trn, 1L);
    window.Set(percent_, Prop::Text, "0%");
    window.Set(percent_, Prop::Hide, 0L);
  }
}

void ProgressBar::Update() {
  if (use_ == nullptr || window_ == nullptr || *use_ == drawn_) return;
  if (*use_ > high_) {
    *use_ = high_;  // drawn by the next update
    return;
  }
  const long span = high_ - low_;
  const rt::Rect at = window_->GetPosition(progress_);
  // Exact division; the window keeps whole units when it places the fill.
  const long width = span > 0 ? (*use_ * (at.w - inset_)) / span : 0;
  window_->SetPosition(fill_, {at.x + inset_, at.y + inset_, width, at.h - inset_});
  if (percent_ != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%3ld%%", span > 0 ? (*use_ * 100) / span : 0L);
    window_->Set(percent_, Prop::Text, text);
  }
  drawn_ = *use_;
}

}  // namespace kest::reports

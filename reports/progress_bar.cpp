#include "reports/progress_bar.h"

namespace kest::reports {

namespace rt = kest::runtime;

void ProgressBar::Init(rt::Window& window, int type, long& variable, int control) {
  window_ = &window;
  use_ = &variable;
  type_ = type;
  progress_ = control;
  low_ = window.GetLong(control, rt::Prop::RangeLow);
  high_ = window.GetLong(control, rt::Prop::RangeHigh);
  inset_ = (type & kBoxBorder) != 0 ? 0 : 1;
}

void ProgressBar::Update() {
  if (use_ == nullptr || *use_ == drawn_) return;
  if (*use_ > high_) {
    *use_ = high_;
    return;
  }
  window_->Set(progress_, rt::Prop::Progress, *use_);
  drawn_ = *use_;
}

}  // namespace kest::reports

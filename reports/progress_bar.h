// A progress bar drawn from ordinary controls made at run time, in place of
// a window's own progress control: a sunken panel (or a plain box) with a
// fill box whose width follows a variable, optionally with a percentage
// text centred on it, so it looks the same on every platform.
#pragma once

#include "platform/runtime/window.h"

namespace kest::reports {

class ProgressBar {
 public:
  static constexpr int kBoxBorder = 1;    // type bit 0: a box instead of a sunken panel
  static constexpr int kPercentText = 2;  // type bit 1: show the percentage

  // Replaces `control` of `window` (a progress control, which it hides) by
  // the drawn bar showing `variable`. Called once after the window opened.
  void Init(runtime::Window& window, int type, long& variable, int control);
  // Redraws from the variable; a value above the range is set back to the
  // range's top and drawn by the next update.
  void Update();

  int borderControl() const { return border_; }
  int fillControl() const { return fill_; }
  int percentControl() const { return percent_; }

 private:
  runtime::Window* window_ = nullptr;
  long* use_ = nullptr;
  int border_ = 0;
  int progress_ = 0;
  int fill_ = 0;
  int percent_ = 0;
  long low_ = 0;
  long high_ = 100;
  long drawn_ = 0;
  long inset_ = 0;  // what the fill gives up to the border: 1 for the panel
  int type_ = 0;
};

}  // namespace kest::reports

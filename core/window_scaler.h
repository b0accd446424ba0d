// WindowScaler moves and resizes a window's controls in proportion when the
// window is resized, so that a form designed at one size stays usable at
// another. Positions are always computed from the design values, so
// repeated resizing does not pile up rounding.
//
//   scaler.Setup(w, 2);        // after Open, before the place is restored
//   RestoreWindowPlace(...); scaler.Rescale();
//   case EVENT:Sized: scaler.Rescale();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/runtime/window.h"

namespace kest::core {

class WindowScaler {
 public:
  struct Box {
    long XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;
  };
  struct Entry {
    long ID = 0;
    long TYPE = 0;
    unsigned short POSITIONALSTRATEGY = 0;  // low byte horizontal, high byte vertical
    unsigned short RESIZESTRATEGY = 0;      // 1 keep width, 2 keep height
    Box POS;
    long PARENT = 0;  // the tab, group or panel it lies on (0: the window)
  };

  // Horizontal strategies; the vertical ones are these times 256.
  static constexpr unsigned short Scaled = 0;
  static constexpr unsigned short Fixed = 1;
  static constexpr unsigned short FromRight = 2;
  static constexpr unsigned short FromLeft = 4;
  static constexpr unsigned short FromCentre = 8;
  static constexpr unsigned short Nearest = 16;
  static constexpr unsigned short KeepWidth = 1;
  static constexpr unsigned short KeepHeight = 2;

  // Records the window and its controls (mode 2: strategies by control type).
  void Setup(kest::runtime::Window& window, long mode);
  // Moves and resizes the controls for the window's present size.
  void Rescale();
  void Release();

  // Factors as used by the last Rescale, in ten-thousandths.
  static std::int64_t HorizontalFactor(long width, long designWidth);
  static std::int64_t VerticalFactor(long height, long designHeight);

  Box ORIGWIN;
  Box PREVIOUSWIN;
  std::unique_ptr<std::vector<Entry>> CONTROLQUEUE;

 private:
  kest::runtime::Window* window_ = nullptr;
};

}  // namespace kest::core

#include "core/window_scaler.h"

#include <algorithm>

namespace kest::core {

using runtime::ControlType;
using runtime::Prop;
using runtime::Rect;

namespace {
// Factors are decimals of 4 places, held here in ten-thousandths.
constexpr std::int64_t kOne = 10000;

// a / b rounded to the nearest whole, halves away from zero (b > 0)
std::int64_t RoundDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// whole(a / b): the fraction dropped toward zero (b > 0)
std::int64_t Whole(std::int64_t a, std::int64_t b) { return a / b; }

// size / design, to 4 places, then nudged by adjust (in thousandths): divided
// by it when growing, multiplied by it when shrinking.
std::int64_t Factor(long size, long design, std::int64_t adjustThousandths) {
  if (design == 0) return kOne;  // nothing to scale against: leave the controls
  std::int64_t f = RoundDiv(static_cast<std::int64_t>(size) * kOne, design);
  if (f > kOne) return RoundDiv(f * 1000, adjustThousandths);
  if (f < kOne) return RoundDiv(f * adjustThousandths, 1000);
  return f;
}

struct Strategies {
  unsigned short positional;
  unsigned short resize;
};

Strategies ByType(long type) {
  switch (static_cast<ControlType>(type)) {
    case ControlType::Button:
      return {static_cast<unsigned short>(WindowScaler::Nearest), WindowScaler::KeepWidth | WindowScaler::KeepHeight};
    case ControlType::Check:
    case ControlType::Radio:
      return {0, WindowScaler::KeepWidth | WindowScaler::KeepHeight};
    case ControlType::Entry:
    case ControlType::Combo:
    case ControlType::Spin:
    case ControlType::DropList:
      return {0, WindowScaler::KeepHeight};
    default:
      return {0, 0};
  }
}

// One axis of a control: position by strategy (horizontal numbering 0..16).
long Place(long pos, long length, bool kept, unsigned strategy, long design, long size, std::int64_t f) {
  if (strategy == WindowScaler::Nearest)
    strategy = pos > design - pos - length ? WindowScaler::FromRight : WindowScaler::FromLeft;
  const long scaled = static_cast<long>(Whole(static_cast<std::int64_t>(pos) * f, kOne));
  if (f == kOne) return scaled;
  switch (strategy) {
    case WindowScaler::Fixed:
      return pos;
    case WindowScaler::FromRight: {
      const std::int64_t d = design - pos;
      if (kept) return static_cast<long>(size - d);
      return static_cast<long>(Whole(static_cast<std::int64_t>(size) * kOne - d * f, kOne));
    }
    case WindowScaler::FromLeft:
      return kept ? pos : scaled;
    case WindowScaler::FromCentre: {
      // c = whole(pos - design / 2)
      const std::int64_t c = Whole(2 * static_cast<std::int64_t>(pos) - design, 2);
      if (kept) return static_cast<long>(Whole(static_cast<std::int64_t>(size) + 2 * c, 2));
      return static_cast<long>(Whole(static_cast<std::int64_t>(size) * (kOne / 2) + c * f, kOne));
    }
    default:
      return scaled;
  }
}
}  // namespace

std::int64_t WindowScaler::HorizontalFactor(long width, long designWidth) { return Factor(width, designWidth, 995); }
std::int64_t WindowScaler::VerticalFactor(long height, long designHeight) { return Factor(height, designHeight, 990); }

void WindowScaler::Setup(runtime::Window& window, long mode) {
  window_ = &window;
  CONTROLQUEUE = std::make_unique<std::vector<Entry>>();
  const Rect w = window.GetPosition(0);
  ORIGWIN = Box{w.x, w.y, w.w, w.h};
  PREVIOUSWIN = ORIGWIN;
  for (int i = window.FirstField(); i != 0 && i <= window.LastField(); ++i) {
    const long type = window.GetLong(i, Prop::Type);
    if (type == 0 || type == static_cast<long>(ControlType::Menu) || type == static_cast<long>(ControlType::Item))
      continue;
    Entry e;
    e.ID = i;
    e.TYPE = type;
    const Rect p = window.GetPosition(i);
    e.POS = Box{p.x, p.y, p.w, p.h};
    if (const runtime::ControlState* c = window.control(i)) e.PARENT = c->parent;
    if (mode == 2) {
      const Strategies s = ByType(type);
      e.POSITIONALSTRATEGY = s.positional;
      e.RESIZESTRATEGY = s.resize;
    }
    CONTROLQUEUE->push_back(e);
  }
  std::stable_sort(CONTROLQUEUE->begin(), CONTROLQUEUE->end(),
                   [](const Entry& a, const Entry& b) { return a.ID < b.ID; });
}

void WindowScaler::Rescale() {
  if (!window_ || !CONTROLQUEUE || !window_->IsOpen()) return;
  runtime::Window& win = *window_;
  const long keptDefer = win.GetLong(0, Prop::DeferMove);
  const Rect now = win.GetPosition(0);
  if (now.w == PREVIOUSWIN.WIDTH && now.h == PREVIOUSWIN.HEIGHT) return;
  PREVIOUSWIN = Box{now.x, now.y, now.w, now.h};
  const std::int64_t fx = HorizontalFactor(now.w, ORIGWIN.WIDTH);
  const std::int64_t fy = VerticalFactor(now.h, ORIGWIN.HEIGHT);
  win.Set(0, Prop::DeferMove, static_cast<long>(CONTROLQUEUE->size()));
  // where each control went, for the controls that lie on it
  std::vector<std::pair<long, Rect>> placed;
  auto placedOf = [&](long id) -> const Rect* {
    for (const auto& [n, r] : placed)
      if (n == id) return &r;
    return nullptr;
  };
  auto designOf = [&](long id) -> const Box* {
    for (const Entry& o : *CONTROLQUEUE)
      if (o.ID == id) return &o.POS;
    return nullptr;
  };
  for (const Entry& e : *CONTROLQUEUE) {
    const bool keepW = (e.RESIZESTRATEGY & KeepWidth) != 0;
    const bool keepH = (e.RESIZESTRATEGY & KeepHeight) != 0;
    const long w = keepW ? e.POS.WIDTH : static_cast<long>(Whole(static_cast<std::int64_t>(e.POS.WIDTH) * fx, kOne));
    const long h = keepH ? e.POS.HEIGHT : static_cast<long>(Whole(static_cast<std::int64_t>(e.POS.HEIGHT) * fy, kOne));
    const unsigned hs = e.POSITIONALSTRATEGY & 0xFFu;
    const unsigned vs = (e.POSITIONALSTRATEGY >> 8) & 0xFFu;  // 256 -> 1, 512 -> 2 ...
    long x = Place(e.POS.XPOS, e.POS.WIDTH, keepW, hs, ORIGWIN.WIDTH, now.w, fx);
    const long y = Place(e.POS.YPOS, e.POS.HEIGHT, keepH, vs, ORIGWIN.HEIGHT, now.h, fy);
    // A control kept to its nearer edge that lies on a tab, a group or a
    // panel keeps to the nearer edge of that, as it was placed: measured
    // against the window's edges, the buttons at the left of a right-hand
    // pane kept their place while the pane moved right, and came to lie
    // over the controls of the pane beside it.
    if (hs == Nearest && keepW && e.PARENT != 0 && fx != kOne) {
      const Rect* to = placedOf(e.PARENT);
      const Box* from = designOf(e.PARENT);
      if (to && from && from->WIDTH > 0) {
        const long fromLeft = e.POS.XPOS - from->XPOS, fromRight = from->XPOS + from->WIDTH - e.POS.XPOS;
        x = fromLeft > fromRight - e.POS.WIDTH ? to->x + to->w - fromRight : to->x + fromLeft;
      }
    }
    Rect r{x, y, w, h};
    // a string sized by its own text keeps the width it has
    if (e.TYPE == static_cast<long>(ControlType::String) && e.POS.WIDTH == 1) r.w = win.GetPosition(static_cast<int>(e.ID)).w;
    win.SetPosition(static_cast<int>(e.ID), r);
    placed.emplace_back(e.ID, r);
  }
  if (keptDefer < 0) win.Set(0, Prop::DeferMove, keptDefer);
}

void WindowScaler::Release() { CONTROLQUEUE.reset(); }

}  // namespace kest::core

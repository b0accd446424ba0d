#include <gtest/gtest.h>

#include <vector>

#include "core/window_scaler.h"
#include "platform/runtime/runtime.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Rect;

rt::ControlDesc Ctl(const char* use, ControlType type, Rect at) {
  rt::ControlDesc c;
  c.use = use;
  c.type = type;
  c.at = at;
  return c;
}

// A form of 400 x 300 with one control of each scaling kind.
rt::WindowDesc Form(long w = 400, long h = 300) {
  rt::WindowDesc d;
  d.label = "Form";
  d.kind = rt::WindowKind::MdiChild;
  d.at = Rect{10, 20, w, h};
  d.resizable = true;
  d.controls = {
      Ctl("?ENTRY", ControlType::Entry, {100, 60, 50, 10}),
      Ctl("?OK", ControlType::Button, {300, 260, 50, 14}),
      Ctl("?LEFTBTN", ControlType::Button, {20, 20, 50, 14}),
      Ctl("?CHECK", ControlType::Check, {40, 100, 60, 10}),
      Ctl("?RADIO", ControlType::Radio, {40, 120, 60, 10}),
      Ctl("?LIST", ControlType::List, {10, 140, 200, 100}),
      Ctl("?COMBO", ControlType::Combo, {220, 60, 80, 10}),
      Ctl("?AUTOSTRING", ControlType::String, {8, 8, 1, 10}),
  };
  return d;
}

struct Opened {
  rt::Window w;
  WindowScaler scaler;
  explicit Opened(const rt::WindowDesc& d, long mode = 2) : w(d) {
    w.Open();
    scaler.Setup(w, mode);
  }
  Rect at(const char* use) { return w.GetPosition(w.Control(use)); }
  void resize(long width, long height) {
    Rect r = w.GetPosition(0);
    r.w = width;
    r.h = height;
    w.SetPosition(0, r);
    scaler.Rescale();
  }
};

TEST(WindowScaler, Factors) {
  struct Case {
    long size, design;
    bool vertical;
    std::int64_t factor;  // ten-thousandths
  } cases[] = {
      {800, 400, false, 20101},  // 2 / 0.995 = 2.01005 -> 2.0101
      {200, 400, false, 4975},   // 0.5 * 0.995
      {400, 400, false, 10000},  {600, 300, true, 20202},  // 2 / 0.99
      {150, 300, true, 4950},    {300, 300, true, 10000},
      {100, 0, false, 10000},    {100, 0, true, 10000},  // no design size: nothing scales
      {1, 3, false, 3316},       // 0.3333 * 0.995 = 0.331633... -> 0.3316
  };
  for (const auto& c : cases) {
    auto f = c.vertical ? WindowScaler::VerticalFactor(c.size, c.design)
                        : WindowScaler::HorizontalFactor(c.size, c.design);
    EXPECT_EQ(f, c.factor) << c.size << "/" << c.design << (c.vertical ? " v" : " h");
  }
}

TEST(WindowScaler, WidthDoubled) {
  Opened o(Form());
  o.resize(800, 300);
  EXPECT_EQ(o.at("?ENTRY"), (Rect{201, 60, 100, 10}));  // 201.01 and 100.505 truncated
  // a button keeps its size; the one nearer the left edge keeps its place
  EXPECT_EQ(o.at("?LEFTBTN"), (Rect{20, 20, 50, 14}));
  // the one nearer the right edge keeps its distance to it
  EXPECT_EQ(o.at("?OK"), (Rect{700, 260, 50, 14}));
}

// A button on a tab keeps to the edge of its tab it lies nearer, as the
// tab is scaled: the buttons at the left of a right-hand pane stay in that
// pane (measured against the window's edges they kept their place and
// came to lie over the left-hand pane's controls when it grew).
TEST(WindowScaler, AButtonOnATabKeepsToTheNearerEdgeOfItsTab) {
  rt::WindowDesc d = Form();
  d.controls = {
      Ctl("?LEFTSHEET", ControlType::Sheet, {0, 0, 150, 300}),
      Ctl("?LEFTTAB", ControlType::Tab, {0, 0, 150, 300}),
      Ctl("?LEFTFIND", ControlType::Entry, {60, 20, 85, 12}),
      Ctl("?RIGHTSHEET", ControlType::Sheet, {160, 0, 240, 300}),
      Ctl("?RIGHTTAB", ControlType::Tab, {160, 0, 240, 300}),
      Ctl("?ADD", ControlType::Button, {166, 20, 20, 14}),
      Ctl("?FIND", ControlType::Button, {374, 20, 20, 14}),
  };
  d.controls[1].parent = "?LEFTSHEET";
  d.controls[2].parent = "?LEFTTAB";
  d.controls[4].parent = "?RIGHTSHEET";
  d.controls[5].parent = "?RIGHTTAB";
  d.controls[6].parent = "?RIGHTTAB";
  Opened o(d);
  o.resize(800, 300);  // fx = 2.0101
  const Rect tab = o.at("?RIGHTTAB");
  EXPECT_EQ(tab.x, 321);  // 160 * 2.0101
  EXPECT_EQ(o.at("?ADD"), (Rect{tab.x + 6, 20, 20, 14})) << "it left its tab";
  EXPECT_EQ(o.at("?FIND").x + 20, tab.x + tab.w - 6);
  const Rect find = o.at("?LEFTFIND");
  EXPECT_LE(find.x + find.w, o.at("?ADD").x) << "the button lies over the other pane's entry";
  // back at the design size every control is where it was designed
  o.resize(400, 300);
  EXPECT_EQ(o.at("?ADD"), (Rect{166, 20, 20, 14}));
  EXPECT_EQ(o.at("?FIND"), (Rect{374, 20, 20, 14}));
}

TEST(WindowScaler, WidthHalved) {
  Opened o(Form());
  o.resize(200, 300);
  EXPECT_EQ(o.at("?OK").x, 100);  // 200 - (400 - 300)
  EXPECT_EQ(o.at("?OK").w, 50);
  EXPECT_EQ(o.at("?ENTRY"), (Rect{49, 60, 24, 10}));  // 100 * 0.4975, 50 * 0.4975
}

TEST(WindowScaler, OnlyTheHeightChanged) {
  Opened o(Form());
  o.resize(400, 600);  // fy = 2.0202
  EXPECT_EQ(o.at("?ENTRY"), (Rect{100, 121, 50, 10}));
  EXPECT_EQ(o.at("?LIST"), (Rect{10, 282, 200, 202}));
  EXPECT_EQ(o.at("?OK"), (Rect{300, 525, 50, 14}));  // whole(260 * 2.0202), vertical strategy 0
}

TEST(WindowScaler, ChecksAndRadiosMoveButKeepTheirSizeEntriesStretch) {
  Opened o(Form());
  o.resize(800, 600);
  EXPECT_EQ(o.at("?CHECK"), (Rect{80, 202, 60, 10}));
  EXPECT_EQ(o.at("?RADIO"), (Rect{80, 242, 60, 10}));
  EXPECT_EQ(o.at("?COMBO"), (Rect{442, 121, 160, 10}));
  EXPECT_EQ(o.at("?LIST"), (Rect{20, 282, 402, 202}));
}

TEST(WindowScaler, AStringSizedByItsTextKeepsItsWidth) {
  Opened o(Form());
  o.w.SetPosition(o.w.Control("?AUTOSTRING"), Rect{8, 8, 37, 10});  // as the text measured
  o.resize(800, 600);
  EXPECT_EQ(o.at("?AUTOSTRING"), (Rect{16, 16, 37, 20}));
}

TEST(WindowScaler, AMoveWithoutResizeDoesNothing) {
  Opened o(Form());
  o.w.SetPosition(o.w.Control("?ENTRY"), Rect{1, 2, 3, 4});
  Rect r = o.w.GetPosition(0);
  r.x += 50;
  o.w.SetPosition(0, r);
  o.scaler.Rescale();
  EXPECT_EQ(o.at("?ENTRY"), (Rect{1, 2, 3, 4}));
}

TEST(WindowScaler, ReturningToTheDesignSizeRestoresEveryControl) {
  Opened o(Form());
  std::vector<Rect> design;
  for (const auto& c : o.w.controls()) design.push_back(c.at);
  const long sizes[][2] = {{800, 600}, {123, 77}, {401, 299}, {2000, 40}, {37, 1500}, {400, 300}};
  for (auto& s : sizes) o.resize(s[0], s[1]);
  for (size_t i = 0; i < design.size(); ++i) EXPECT_EQ(o.w.controls()[i].at, design[i]) << o.w.controls()[i].use;
}

TEST(WindowScaler, StrategyTable) {
  // one entry per control; its strategies are set by hand after Setup
  struct Case {
    unsigned short positional;
    unsigned short resize;
    Rect expected;
  } cases[] = {
      {0, 0, {201, 121, 100, 60}},
      {1, 0, {100, 121, 100, 60}},
      {2, WindowScaler::KeepWidth, {500, 121, 50, 60}},
      {2, 0, {196, 121, 100, 60}},     // whole(800 - 300 * 2.0101)
      {4, WindowScaler::KeepWidth, {100, 121, 50, 60}},
      {4, 0, {201, 121, 100, 60}},
      {8, WindowScaler::KeepWidth, {300, 121, 50, 60}},  // centre offset -100 kept
      {8, 0, {198, 121, 100, 60}},     // whole(400 - 100 * 2.0101)
      {16, WindowScaler::KeepWidth, {100, 121, 50, 60}},  // nearer the left edge
      {256, WindowScaler::KeepHeight, {201, 60, 100, 30}},
      {512, WindowScaler::KeepHeight, {201, 360, 100, 30}},  // 600 - (300 - 60)
      {512, 0, {201, 115, 100, 60}},   // whole(600 - 240 * 2.0202)
      {1024, WindowScaler::KeepHeight, {201, 60, 100, 30}},
      {2048, WindowScaler::KeepHeight, {201, 210, 100, 30}},  // 300 + (60 - 150)
      {4096, 0, {201, 121, 100, 60}},  // nearer the top: as 1024
      {1 | 256, WindowScaler::KeepWidth | WindowScaler::KeepHeight, {100, 60, 50, 30}},
  };
  rt::WindowDesc d;
  d.label = "Strategies";
  d.at = Rect{0, 0, 400, 300};
  for (size_t i = 0; i < std::size(cases); ++i) d.controls.push_back(Ctl("", ControlType::Region, {100, 60, 50, 30}));
  Opened o(d, 0);
  ASSERT_EQ(o.scaler.CONTROLQUEUE->size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    (*o.scaler.CONTROLQUEUE)[i].POSITIONALSTRATEGY = cases[i].positional;
    (*o.scaler.CONTROLQUEUE)[i].RESIZESTRATEGY = cases[i].resize;
  }
  o.resize(800, 600);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(o.w.GetPosition(static_cast<int>(i + 1)), cases[i].expected)
        << "strategy " << cases[i].positional << " resize " << cases[i].resize;
}

TEST(WindowScaler, SetupGivesStrategiesByTypeOnlyInModeTwo) {
  Opened two(Form());
  Opened other(Form(), 1);
  auto find = [](WindowScaler& s, long id) {
    for (auto& e : *s.CONTROLQUEUE)
      if (e.ID == id) return e;
    return WindowScaler::Entry{};
  };
  const long ok = two.w.Control("?OK"), entry = two.w.Control("?ENTRY"), check = two.w.Control("?CHECK");
  EXPECT_EQ(find(two.scaler, ok).POSITIONALSTRATEGY, 16);
  EXPECT_EQ(find(two.scaler, ok).RESIZESTRATEGY, 3);
  EXPECT_EQ(find(two.scaler, entry).RESIZESTRATEGY, 2);
  EXPECT_EQ(find(two.scaler, check).RESIZESTRATEGY, 3);
  EXPECT_EQ(find(other.scaler, ok).POSITIONALSTRATEGY, 0);
  EXPECT_EQ(find(other.scaler, ok).RESIZESTRATEGY, 0);
  EXPECT_EQ(two.scaler.ORIGWIN.WIDTH, 400);
  EXPECT_EQ(two.scaler.PREVIOUSWIN.HEIGHT, 300);
}

TEST(WindowScaler, ZeroDesignSizeDoesNotDivideByZero) {
  Opened o(Form(0, 0));
  o.resize(300, 200);
  EXPECT_EQ(o.at("?ENTRY"), (Rect{100, 60, 50, 10}));
}

TEST(WindowScaler, ReleasedScalerDoesNothing) {
  Opened o(Form());
  o.scaler.Release();
  EXPECT_EQ(o.scaler.CONTROLQUEUE, nullptr);
  o.resize(800, 600);
  EXPECT_EQ(o.at("?ENTRY"), (Rect{100, 60, 50, 10}));
}

// All moves of one rescale reach the renderer as one.
struct LayoutCounter : rt::WindowObserver {
  int layouts = 0, moves = 0;
  void windowOpened(rt::Window&) override {}
  void windowChanged(rt::Window&, int control, rt::Prop p) override {
    if (p == rt::Prop::Layout) ++layouts;
    if (control > 0 && p == rt::Prop::Xpos) ++moves;
  }
  void windowClosed(rt::Window&) override {}
};

TEST(WindowScaler, MovesTakeEffectTogether) {
  LayoutCounter counter;
  rt::AddObserver(&counter);
  {
    Opened o(Form());
    o.resize(800, 600);
    EXPECT_EQ(o.w.GetLong(0, rt::Prop::DeferMove), 0);
  }
  rt::RemoveObserver(&counter);
  EXPECT_EQ(counter.layouts, 1);
  EXPECT_EQ(counter.moves, 0);
}

}  // namespace
}  // namespace kest::core

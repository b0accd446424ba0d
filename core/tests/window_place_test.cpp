#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/settings_file.h"
#include "core/window_place.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"
#include "platform/settings/profile.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
namespace fs = std::filesystem;
using rt::Rect;

TEST(WindowPlaceRules, RestoreFollowsTheStoredValues) {
  const Rect design{5, 6, 200, 100};
  struct Case {
    const char* what;
    StoredPlace stored;  // maximize, x, y, w, h
    bool maximizedNow;
    bool resizable;
    bool touched;
    std::optional<Rect> at;
    bool maximize;
  } cases[] = {
      {"first start: nothing stored", {"", "", "", "", ""}, false, true, false, std::nullopt, false},
      {"a normal place", {"No", "10", "20", "300", "150"}, false, true, true, Rect{10, 20, 300, 150}, false},
      {"closed maximized: place, then maximized", {"Yes", "10", "20", "300", "150"}, false, true, true,
       Rect{10, 20, 300, 150}, true},
      {"opened maximized by design: only the state", {"Yes", "10", "20", "300", "150"}, true, true, true,
       std::nullopt, true},
      {"opened maximized, stored normal", {"No", "10", "20", "300", "150"}, true, true, true, std::nullopt, false},
      {"x = 0 (left edge) counts as nothing stored", {"Yes", "0", "20", "300", "150"}, false, true, false,
       std::nullopt, false},
      {"fixed size: moves, keeps its size", {"No", "10", "20", "300", "150"}, false, false, true,
       Rect{10, 20, 200, 100}, false},
      {"lower-case yes is not maximized", {"yes", "10", "20", "300", "150"}, false, true, true,
       Rect{10, 20, 300, 150}, false},
      {"trailing blanks after Yes are ignored", {"Yes   ", "10", "20", "300", "150"}, false, true, true,
       Rect{10, 20, 300, 150}, true},
      {"y = 0: no move, the state still", {"Yes", "10", "0", "300", "150"}, false, true, true, std::nullopt, true},
      {"width 0: no move", {"No", "10", "20", "0", "150"}, false, true, true, std::nullopt, false},
      {"height missing: no move", {"No", "10", "20", "300", ""}, false, true, true, std::nullopt, false},
      {"fixed size ignores a stored width of 0", {"No", "10", "20", "0", "0"}, false, false, true,
       Rect{10, 20, 200, 100}, false},
      {"malformed x reads as 0", {"Yes", "abc", "20", "300", "150"}, false, true, false, std::nullopt, false},
      {"outside the screen is restored as stored", {"No", "-3000", "9000", "300", "150"}, false, true, true,
       Rect{-3000, 9000, 300, 150}, false},
      {"Maximize missing: not maximized", {"", "10", "20", "300", "150"}, false, true, true, Rect{10, 20, 300, 150},
       false},
  };
  for (const auto& c : cases) {
    const PlaceChange p = RestoreRule(c.stored, design, c.maximizedNow, c.resizable);
    EXPECT_EQ(p.touched, c.touched) << c.what;
    EXPECT_EQ(p.at, c.at) << c.what;
    if (p.touched) {
      EXPECT_EQ(p.maximize, c.maximize) << c.what;
    }
  }
}

TEST(WindowPlaceRules, SaveWritesTheNormalPlaceUnlessMinimized) {
  const Rect normal{10, 20, 300, 150};
  auto a = SaveRule(true, false, normal);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->maximize, "Yes");
  EXPECT_EQ(a->normal, normal);
  auto b = SaveRule(false, false, normal);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->maximize, "No");
  EXPECT_FALSE(SaveRule(false, true, normal));
  EXPECT_FALSE(SaveRule(true, true, normal));
}

// --- on real windows ------------------------------------------------------------------

class WindowPlaceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kest_window_place_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "kest.INI").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  static rt::WindowDesc Desc(bool resizable, bool maximized) {
    rt::WindowDesc d;
    d.label = "PLACE";
    d.kind = rt::WindowKind::Plain;
    d.title = "Окно";
    d.at = Rect{5, 6, 200, 100};
    d.resizable = resizable;
    d.maximized = maximized;
    return d;
  }

  // Opens a window, restores its place, lets the test act on it, saves.
  struct Seen {
    Rect at;
    bool maximized = false;
  };
  void Run(const rt::WindowDesc& d, Seen& restored, const std::function<void(rt::Window&)>& act = {}) {
    const std::string file = file_;
    drv_.Start([&, d, file] {
      rt::Window w(d);
      w.Open();
      RestoreWindowPlace(file, "Browse:Test");
      restored.at = w.GetPosition(0);
      restored.maximized = w.maximized();
      if (act) act(w);
      SaveWindowPlace(file, "Browse:Test");
      w.Close();
    });
    ASSERT_TRUE(drv_.WaitAllEnded());
  }

  rt::HeadlessDriver drv_;
  fs::path dir_;
  std::string file_;
};

TEST_F(WindowPlaceFile, FirstStartUsesTheDesignAndThenWritesFiveKeysInOrder) {
  Seen s;
  Run(Desc(true, false), s);
  EXPECT_EQ(s.at, (Rect{5, 6, 200, 100}));
  EXPECT_EQ(settings::ProfileKeys("Browse:Test", file_),
            (std::vector<std::string>{"Maximize", "XPosit", "YPosit", "Width", "Height"}));
  EXPECT_EQ(GETINI("Browse:Test", "XPosit", "", file_), "5");
  EXPECT_EQ(GETINI("Browse:Test", "Height", "", file_), "100");
}

TEST_F(WindowPlaceFile, MaximizedAtCloseStoresTheNormalPlaceAndReopensMaximized) {
  Seen first, second;
  Run(Desc(true, false), first, [](rt::Window& w) {
    w.SetPosition(0, Rect{12, 14, 220, 120});
    w.Set(0, rt::Prop::Maximize, 1L);
  });
  EXPECT_EQ(GETINI("Browse:Test", "Maximize", "", file_), "Yes");
  EXPECT_EQ(GETINI("Browse:Test", "XPosit", "", file_), "12");
  EXPECT_EQ(GETINI("Browse:Test", "Width", "", file_), "220");
  Run(Desc(true, false), second);
  EXPECT_EQ(second.at, (Rect{12, 14, 220, 120}));
  EXPECT_TRUE(second.maximized);
}

TEST_F(WindowPlaceFile, MinimizedAtCloseLeavesTheSectionAlone) {
  WriteIni("Browse:Test", "XPosit", "40", file_);
  Seen s;
  Run(Desc(true, false), s, [](rt::Window& w) {
    w.SetPosition(0, Rect{77, 78, 201, 101});
    w.Set(0, rt::Prop::Iconize, 1L);
  });
  EXPECT_EQ(GETINI("Browse:Test", "XPosit", "", file_), "40");
  EXPECT_EQ(GETINI("Browse:Test", "Width", "none", file_), "none");
}

TEST_F(WindowPlaceFile, AFixedSizeWindowMovesButKeepsItsSize) {
  WriteIni("Browse:Test", "XPosit", "30", file_);
  WriteIni("Browse:Test", "YPosit", "31", file_);
  WriteIni("Browse:Test", "Width", "500", file_);
  WriteIni("Browse:Test", "Height", "400", file_);
  Seen s;
  Run(Desc(false, false), s);
  EXPECT_EQ(s.at, (Rect{30, 31, 200, 100}));
}

TEST_F(WindowPlaceFile, AMissingOrUnreadableFileReadsAsNoPlace) {
  Seen s;
  const std::string saved = file_;
  file_ = (dir_ / "no" / "such" / "dir" / "kest.INI").string();
  Run(Desc(true, true), s);
  EXPECT_EQ(s.at, (Rect{5, 6, 200, 100}));
  EXPECT_TRUE(s.maximized);
  file_ = saved;
}

}  // namespace
}  // namespace kest::core

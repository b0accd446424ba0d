/*
 * Checks text measuring in two ways: the built-in fixed rule, whose extents are exact, and the Qt
 * measurer, whose results depend on real fonts and so are compared within bounds or with each
 * other. The Qt cases create the application object before they measure. Typeface mapping and the
 * current printer's name, which is process-wide state, are checked here too.
 */
#include "platform/print/measure.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/print/printer.h"
#include "platform/print/qt/measurer.h"

namespace kest::print {
namespace {

QGuiApplication& GuiApp() {
  // Qt keeps references to argc and argv for the application's whole life, so they are static, and
  // the application is never deleted.
  static int argc = 1;
  static char name[] = "platform_print_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QGuiApplication(argc, argv);
  return *app;
}

TEST(Measure, FixedMeasurerCountsCharactersBySize) {
  // With no measurer installed a character is 8 units wide and 24 high per point, whatever its
  // weight: five letters at 12 points give 5 * 96 = 480 by 288. Characters count, not UTF-8 bytes,
  // and an empty text still has a height.
  InstallMeasurer(nullptr);
  const struct {
    Font font;
    const char* text;
    TextExtent extent;
  } cases[] = {
      {{"Arial", 10, 400, 0}, "x", {80, 240}},
      {{"Arial", 10, 700, 0}, "0 0", {240, 240}},
      {{"Arial Cyr", 12, 400, 255}, "Шапка", {480, 288}},
      {{"Arial", 8, 400, 0}, "", {0, 192}},
  };
  for (const auto& c : cases) EXPECT_EQ(MeasureText(c.font, c.text), c.extent) << c.text;
}

TEST(Measure, QtMeasurerAnswersAtThousandDotsPerInch) {
  GuiApp();
  auto qt = MakeQtMeasurer();
  const Font arial{"Arial", 10, 400, 0};
  const TextExtent one = qt->Measure(arial, "0");
  const TextExtent ten = qt->Measure(arial, "0000000000");
  // a 10-point digit of Liberation Sans is 0.556 em: about 77 report units
  EXPECT_NEAR(one.width, 77, 3);
  // The rounding of one digit's width is multiplied by ten here, so the tolerance allows one unit
  // a digit.
  EXPECT_NEAR(ten.width, 10 * one.width, 10);
  // line height of a 10-point font: about 11.5 points
  EXPECT_GT(one.height, 139);
  // A point is 1000/72 units, so 11.5 points are about 160; the bounds are 10 and nearly 13
  // points.
  EXPECT_LT(one.height, 180);
  // "Arial Cyr" is the same face; bold is wider; a bigger size is wider
  EXPECT_EQ(qt->Measure({"Arial Cyr", 10, 400, 0}, "Шапка"), qt->Measure(arial, "Шапка"));
  EXPECT_GT(qt->Measure({"Arial", 10, 700, 0}, "Report Header").width,
            qt->Measure(arial, "Report Header").width);
  EXPECT_GT(qt->Measure({"Arial", 20, 400, 0}, "Header").width, qt->Measure(arial, "Header").width);
  // every character of a monospaced face has one width
  const Font mono{"Courier New Cyr", 10, 400, 0};
  EXPECT_EQ(qt->Measure(mono, "iiii").width, qt->Measure(mono, "WWWW").width);
}

TEST(Measure, TypefacesMapToLiberationFonts) {
  const struct {
    const char* typeface;
    const char* family;
  } cases[] = {
      {"Arial", "Liberation Sans"},         {"Arial Cyr", "Liberation Sans"},
      {"arial cyr  ", "Liberation Sans"},   {"Times New Roman", "Liberation Serif"},
      {"Times New Roman Cyr", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
      {"Courier New Cyr", "Liberation Mono"}, {"DejaVu Sans", "DejaVu Sans"},
  };
  // The padded lower-case name shows that case and trailing blanks do not matter; a face without a
  // mapping keeps its name.
  for (const auto& c : cases) EXPECT_EQ(QtFamilyOf(c.typeface), c.family) << c.typeface;
}

TEST(Measure, QtMeasurerMeasuresFromSeveralThreads) {
  GuiApp();
  auto qt = MakeQtMeasurer();
  const TextExtent expected = qt->Measure({"Arial", 10, 400, 0}, "Detail");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The threads only count mismatches; the expectation is checked once, on the main thread.
      for (int i = 0; i < 200; ++i)
        if (!(qt->Measure({"Arial", 10, 400, 0}, "Detail") == expected)) ++wrong;
    });
  // The threads use this function's locals by reference, so they must end before it returns.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(Printer, CurrentPrinterIsBlankUntilSet) {
  SetCurrentPrinterName("");
  EXPECT_EQ(CurrentPrinterName(), "");
  SetCurrentPrinterName("HP LaserJet 4");
  EXPECT_EQ(CurrentPrinterName(), "HP LaserJet 4");
  // The name outlives the test, so it is left blank for whatever runs next.
  SetCurrentPrinterName("");
}

}  // namespace
}  // namespace kest::print

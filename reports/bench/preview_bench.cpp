// A preview of 1,000 pages: opening it, and each step to the next page in
// the single-page view (not a test: run by hand). Only the pages on screen
// are read and drawn.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/window_texts.h"
#include "platform/print/page.h"
#include "platform/print/qt/render.h"
#include "platform/runtime/headless.h"
#include "reports/preview.h"

namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

void BM_PreviewOfAThousandPages(benchmark::State& state) {
  // QGuiApplication keeps references to argc and argv, and a process may hold just one such
  // object. Being static, all of them outlive this function and are made once even if it is called
  // again.
  static int argc = 1;
  static char name[] = "reports_preview_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  kest::print::InstallQtPagePictures();
  const fs::path dir = fs::temp_directory_path() / ("kest-preview-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  kest::core::LanguageFile = std::string(KEST_PROGRAM_DIR) + "/resource.dat";
  kest::core::InstallWindowTexts();
  std::vector<std::string> pages;
  for (int i = 1; i <= 1000; ++i) {
    kest::print::Page page;
    page.width = 8268;
    page.height = 11693;
    // The last of the 40 lines starts at 800 + 39 * 250 = 10550 and ends at 10750, within the page
    // height of 11693.
    for (int r = 0; r < 40; ++r)
      page.items.push_back(kest::print::TextItem({600, 800 + r * 250L, 5000, 200},
                                                 "Строка " + std::to_string(r) + " страницы " + std::to_string(i),
                                                 {"Arial", 9, 400, 0}));
    pages.push_back((dir / ("p" + std::to_string(i))).string());
    kest::print::WritePageFile(page, pages.back());
  }
  for (auto _ : state) {
    rt::HeadlessDriver driver;
    // The started task holds this copy by reference, so WaitAllEnded has to return before the
    // iteration ends and the list goes away.
    auto list = pages;
    const auto start = std::chrono::steady_clock::now();
    driver.Start([&list] { kest::reports::PreviewReport(list, {.startOverview = 0, .startZoom = 5}); });
    driver.Settle();
    const rt::WindowId w = driver.Find("P1$PREVIEW:WINDOW");
    const double open_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const auto steps = std::chrono::steady_clock::now();
    // The step time is the mean of 20 presses in a row, each moving on from where the last one
    // stopped.
    for (int i = 0; i < 20; ++i) driver.Press(w, "?NEXTPAGE");
    const double step_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - steps).count() / 20;
    driver.Close(w);
    driver.WaitAllEnded();
    // The benchmark's own time also takes in making the driver and closing the window; these two
    // counters leave that out.
    state.counters["open ms"] = open_ms;
    state.counters["next page ms"] = step_ms;
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_PreviewOfAThousandPages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// Writing report pages to PDF and drawing one page as a picture (not a
// test: run by hand). The pages are like a detail list: a header, forty
// rows of four texts, a footer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/print/qt/render.h"

namespace {

// Times two print paths, writing a PDF of 2800 pages and rasterising a single page, both fed by
// the same page builder. Each benchmark first makes sure the Qt application exists, then builds
// its pages outside the timed loop, so only the library call is measured. Serial texts come from
// the page number times 100 plus the row: page 1 gives SN-100 to SN-139 and page 2 starts at
// SN-200, so none repeats across pages.
std::shared_ptr<const kest::print::Page> ListPage(int n) {
  using namespace kest::print;
  auto page = std::make_shared<Page>();
  page->width = 8268;
  page->height = 11693;
  const Font bold{"Arial", 12, 700, 0}, body{"Arial", 9, 400, 0};
  page->items.push_back(TextItem({600, 400, 7000, 250}, "Оборудование отделов", bold, Align::Center));
  page->items.push_back(LineItem(600, 700, 7668, 700, 12, 0));
  for (int r = 0; r < 40; ++r) {
    const long y = 800 + r * 250;
    page->items.push_back(TextItem({600, y, 2000, 200}, "Бухгалтерия", body));
    page->items.push_back(TextItem({2700, y, 2500, 200}, "Рабочее место " + std::to_string(r), body));
    page->items.push_back(TextItem({5300, y, 1200, 200}, "SN-" + std::to_string(n * 100 + r), body));
    page->items.push_back(TextItem({6600, y, 1000, 200}, std::to_string(r * 7), body, Align::Right));
  }
  page->items.push_back(TextItem({600, 11100, 7000, 200}, "Страница " + std::to_string(n) + " из 2800", body,
                                 Align::Right));
  return page;
}

// Created on the first call and never deleted. QGuiApplication keeps references to argc and argv,
// so both are static and outlive it.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "platform_print_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

void BM_PdfOf2800Pages(benchmark::State& state) {
  App();
  namespace fs = std::filesystem;
  // The process id in the name keeps two runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("kest-print-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  kest::print::PrintJob job;
  for (int i = 1; i <= 2800; ++i) job.pages.push_back(ListPage(i));
  job.fileName = (dir / "run.pdf").string();
  for (auto _ : state) benchmark::DoNotOptimize(kest::print::WritePdf(job));
  // kIsRate divides the total by the measured time: 2800 pages in 4 seconds show as 700.
  state.counters["pages/s"] = benchmark::Counter(2800.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(BM_PdfOf2800Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RasterisePageAt96Dpi(benchmark::State& state) {
  App();
  const auto page = ListPage(1);
  for (auto _ : state) benchmark::DoNotOptimize(kest::print::RasterisePage(*page, 96));
}
BENCHMARK(BM_RasterisePageAt96Dpi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Evaluations of a kept formula and parses of new texts, a second.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/expr/expr.h"

namespace {

using namespace kest;

// Eight operators over three bound names, evaluated again and again: the
// parse is kept, only the values move.
void KeptFormula(benchmark::State& state) {
  long a = 3, b = 4;
  double c = 2.5;
  expr::BindNumber("Count", &a);
  expr::BindNumber("Page_Counter", &b);
  expr::BindReal("Cost", &c);
  const char* formula = "(Count + Page_Counter) * Cost - Count / 2 + Page_Counter % 3 > 10 AND Cost <> 0";
  for (auto _ : state) {
    ++a;
    benchmark::DoNotOptimize(expr::Evaluate(formula));
  }
  state.SetItemsProcessed(state.iterations());
  expr::UnbindAll();
}
BENCHMARK(KeptFormula);

// A new text of 200 characters each time: parse, resolve, evaluate once.
void NewText(benchmark::State& state) {
  long a = 3;
  expr::BindNumber("Count", &a);
  std::string base = "Count";
  while (base.size() < 190) base += " + SUB('abcdef',2,3) & Count";
  long n = 0;
  for (auto _ : state) {
    const std::string text = base + " + " + std::to_string(++n);
    benchmark::DoNotOptimize(expr::Evaluate(text));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["chars"] = static_cast<double>(base.size() + 8);
  expr::UnbindAll();
}
BENCHMARK(NewText);

}  // namespace

BENCHMARK_MAIN();

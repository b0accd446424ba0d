// What a page of a browse costs over a file of 1,000,000 records: the first
// page, and a PageDown at the start and at the end of the file. A page is
// read from a key seek, never by counting rows from the start, so the two
// PageDowns should cost the same. Not a test: run it by hand.
//
//   browse_bench [--benchmark_...]     (the file is built once, in $TMPDIR)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/browse.h"
#include "core/settings_file.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace {

namespace core = kest::core;
namespace files = kest::files;
namespace rt = kest::runtime;

constexpr long kRecords = 1000000;

std::string DataFileName_BBR;
// One buffer for the process, so that the benchmark's thread can drive the
// browse's routines while the browse's own thread waits for events.
const files::Declaration BBR{
    .label = "BBR",
    .message_name = "Bench",
    .path = &DataFileName_BBR,
    .attributes = files::kCreate,
    .fields = {{.name = "BBR:ID", .type = files::FieldType::Long},
               {.name = "BBR:NAME", .type = files::FieldType::String, .size = 20}},
    .keys = {{.name = "BBR:BY_ID", .flags = files::kPrimary | files::kOpt | files::kNoCase, .components = {"BBR:ID"}},
             {.name = "BBR:BY_NAME", .flags = files::kOpt | files::kNoCase, .components = {"BBR:NAME"}}}};

std::string Name(long i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "R%07ld", i);
  return buf;
}

void BuildFile() {
  files::Open(BBR, files::kShared);
  if (files::ErrorCode() == 0 && files::Records(BBR) == kRecords) {
    files::Close(BBR);
    return;
  }
  files::Close(BBR);
  std::fprintf(stderr, "building %ld records in %s ...\n", kRecords, DataFileName_BBR.c_str());
  files::Create(BBR);
  files::Open(BBR, files::kShared);
  for (long from = 1; from <= kRecords; from += 100000) {
    files::Logout(10, {&BBR});
    for (long i = from; i < from + 100000 && i <= kRecords; ++i) {
      files::SetInt(BBR, "BBR:ID", i);
      files::SetString(BBR, "BBR:NAME", Name(i));
      files::Add(BBR);
    }
    files::Commit();
  }
  files::Close(BBR);
}

core::BrowseDesc g_desc;
core::Browse* g_browse = nullptr;

void MakeDesc() {
  rt::WindowDesc w;
  w.label = "BBR$BROWSE";
  w.kind = rt::WindowKind::MdiChild;
  w.at = {0, 0, 300, 200};
  rt::ControlDesc list;
  list.use = "?LIST";
  list.type = rt::ControlType::List;
  list.at = {4, 4, 200, 88};  // ten rows under a header
  list.format = "80L(2)|M~Name~@s20@";
  list.imm = true;
  w.controls.push_back(list);
  g_desc.procedure = "Browse:Bench";
  g_desc.file = &BBR;
  g_desc.openFiles = [] {
    files::Open(BBR, files::kShared);
    return files::ErrorCode();
  };
  g_desc.closeFiles = [] { files::Close(BBR); };
  g_desc.window = w;
  g_desc.fields = {"BBR:NAME", "BBR:ID"};
  g_desc.orders = {{.key = "BBR:BY_NAME", .locatorField = "BBR:NAME"}};
  g_desc.afterOpen = [](core::Browse& b) { g_browse = &b; };
}

void BM_FirstPage(benchmark::State& state) {
  rt::BatonLock lock;
  for (auto _ : state) g_browse->ScrollList(rt::EventCode::ScrollTop);
  benchmark::DoNotOptimize(g_browse->page().size());
}

void BM_PageDownAtStart(benchmark::State& state) {
  rt::BatonLock lock;
  for (auto _ : state) {
    state.PauseTiming();
    g_browse->ScrollList(rt::EventCode::ScrollTop);
    state.ResumeTiming();
    g_browse->ScrollList(rt::EventCode::PageDown);
  }
  if (g_browse->page().front().values.at(0) != files::Value(Name(11))) state.SkipWithError("wrong page");
}

void BM_PageDownAtEnd(benchmark::State& state) {
  rt::BatonLock lock;
  for (auto _ : state) {
    state.PauseTiming();
    files::SetString(BBR, "BBR:NAME", Name(kRecords - 19));
    g_browse->LocateRecord(core::Browse::LocateMode::ByValue);
    state.ResumeTiming();
    g_browse->ScrollList(rt::EventCode::PageDown);
  }
  if (g_browse->page().back().values.at(0) != files::Value(Name(kRecords))) state.SkipWithError("wrong page");
}

void BM_PageDownInMiddle(benchmark::State& state) {
  rt::BatonLock lock;
  for (auto _ : state) {
    state.PauseTiming();
    files::SetString(BBR, "BBR:NAME", Name(kRecords / 2));
    g_browse->LocateRecord(core::Browse::LocateMode::ByValue);
    state.ResumeTiming();
    g_browse->ScrollList(rt::EventCode::PageDown);
  }
  if (g_browse->page().front().values.at(0) != files::Value(Name(kRecords / 2 + 10))) state.SkipWithError("wrong page");
}

void BM_LocateMiddle(benchmark::State& state) {
  rt::BatonLock lock;
  for (auto _ : state) {
    files::SetString(BBR, "BBR:NAME", Name(kRecords / 2));
    g_browse->LocateRecord(core::Browse::LocateMode::ByValue);
  }
}

BENCHMARK(BM_FirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDownAtStart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDownInMiddle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDownAtEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "kest-browse-bench";
  fs::create_directories(dir);
  DataFileName_BBR = (dir / "bbr.tps").string();
  core::SettingsFile = (dir / "kest.INI").string();
  BuildFile();
  MakeDesc();
  int rc = 0;
  {
    rt::HeadlessDriver drv;
    drv.Start([] { core::Browse(g_desc).Run(); });
    if (!drv.Settle() || g_browse == nullptr) {
      std::fprintf(stderr, "the browse did not open\n");
      return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    drv.Close(drv.Find("BBR$BROWSE"));
    drv.WaitAllEnded();
  }
  return rc;
}

// An enciphered file against a plain one and raw SQLite, on the same
// records in one run: a keyed GET, a NEXT walk over a key, and ADDs inside
// one LOGOUT. Prints the enciphered file's speed as a share of the plain
// file's (target >= 0.7), and each as a share of raw SQLite's.
#include <sys/vfs.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files/bench/bench_records.h"

namespace {

using namespace kest::files;
using namespace kest::files::bench;

std::string g_dir, g_plain_path, g_cipher_path, g_owner = "bench-owner";

Declaration Bench(const char* label, std::string* path, unsigned attributes, std::string* owner) {
  auto n = [label](const char* f) {
    static std::map<std::string, std::string> names;
    const std::string key = std::string(label) + ":" + f;
    return names.emplace(key, key).first->second.c_str();
  };
  return Declaration{.label = label,
                     .path = path,
                     .attributes = attributes,
                     .owner = owner,
                     .fields = {{.name = n("ID"), .type = FieldType::Long},
                                {.name = n("NAME"), .type = FieldType::String, .size = 200},
                                {.name = n("CODE"), .type = FieldType::String, .size = 40},
                                {.name = n("VEND"), .type = FieldType::Long}},
                     .keys = {{.name = n("BY_ID"), .flags = kPrimary | kOpt | kNoCase, .components = {n("ID")}},
                              {.name = n("BY_NAME"), .flags = kDup | kOpt | kNoCase, .components = {n("NAME")}}}};
}
const Declaration PLN = Bench("PLN", &g_plain_path, kCreate | kThread, nullptr);
const Declaration ENC = Bench("ENC", &g_cipher_path, kOwner | kEncrypt | kCreate | kThread, &g_owner);

Raw g_raw;

// The file system a folder lies on, by its magic number.
std::string FileSystemOf(const std::string& dir) {
  struct statfs st {};
  if (::statfs(dir.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(st.f_type));
      return hex;
    }
  }
}

void Setup() {
  g_dir = MakeFolder("kest-cipher-bench");
  // Writes are timed on a disk: a folder in memory would hide the syncs.
  if (FileSystemOf(g_dir) == "tmpfs") {
    std::filesystem::remove_all(g_dir);
    std::string tmpl = (std::filesystem::current_path() / "kest-cipher-bench-XXXXXX").string();
    g_dir = mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
  }
  std::printf("folder %s, file system %s\n", g_dir.c_str(), FileSystemOf(g_dir).c_str());
  g_plain_path = g_dir + "/plain.tps";
  g_cipher_path = g_dir + "/enciphered.tps";
  for (const Declaration* d : {&PLN, &ENC}) FillLayer(*d);
  g_raw.Make(g_dir + "/raw.db");
}

int g_next_plain = kRows + 1, g_next_enciphered = kRows + 1, g_next_raw = kRows + 1;
void BM_Get_Plain(benchmark::State& state) { TimeGet(state, PLN); }
void BM_Get_Enciphered(benchmark::State& state) { TimeGet(state, ENC); }
void BM_Get_Raw(benchmark::State& state) { TimeGet(state, g_raw); }
void BM_Walk_Plain(benchmark::State& state) { TimeWalk(state, PLN); }
void BM_Walk_Enciphered(benchmark::State& state) { TimeWalk(state, ENC); }
void BM_Walk_Raw(benchmark::State& state) { TimeWalk(state, g_raw); }
void BM_AddInLogout_Plain(benchmark::State& state) { TimeAddInLogout(state, PLN, g_next_plain); }
void BM_AddInLogout_Enciphered(benchmark::State& state) { TimeAddInLogout(state, ENC, g_next_enciphered); }
void BM_AddInLogout_Raw(benchmark::State& state) { TimeAddInLogout(state, g_raw, g_next_raw); }

BENCHMARK(BM_Get_Raw);
BENCHMARK(BM_Get_Plain);
BENCHMARK(BM_Get_Enciphered);
BENCHMARK(BM_Walk_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Enciphered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Enciphered)->Unit(benchmark::kMillisecond);

class RatioReporter : public TimesReporter {
 public:
  void PrintRatios() const {
    std::printf("\nspeed as a share of another (higher is faster; enciphered/plain target >= 0.7):\n");
    std::printf("  %-12s %18s %14s %18s\n", "", "enciphered/plain", "plain/raw", "enciphered/raw");
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      const double raw = Time(what, "Raw"), plain = Time(what, "Plain"), enc = Time(what, "Enciphered");
      if (raw <= 0 || plain <= 0 || enc <= 0) continue;
      std::printf("  %-12s %17.2fx %13.2fx %17.2fx\n", what, plain / enc, raw / plain, raw / enc);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  Close(PLN);
  Close(ENC);
  g_raw.Close();
  std::filesystem::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}

// Fixture workstations, described as machine-store content the way a store
// file describes a workstation to the collector.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "collector/registry.h"
#include "platform/settings/machine_store.h"

namespace kest::collector::testing {

// Builds keys and values on a store source by registry-style paths.
class StoreBuilder {
 public:
  explicit StoreBuilder(settings::StoreSource& source) : source_(source) {}
  StoreBuilder& Key(Hive hive, std::string_view path);
  StoreBuilder& Text(Hive hive, std::string_view path, std::string_view name,
                     std::string_view value);
  StoreBuilder& Number(Hive hive, std::string_view path, std::string_view name,
                       std::uint32_t value);
  StoreBuilder& Bytes(Hive hive, std::string_view path, std::string_view name,
                      std::string_view bytes);
  static std::string Path(Hive hive, std::string_view path);

 private:
  settings::StoreSource& source_;
};

// "ALPHA-PC": a Windows 9x workstation. Four uninstall entries (one without
// a display name, enumerated out of order), four devices (one with a
// problem, one without a hardware key, one with an over-long description).
void BuildAlpha(settings::StoreSource& source);
// "BETA-NT": an NT workstation (version from the NT key), three uninstall
// entries (one display name longer than the buffer), four devices (a short
// problem value, a blank hardware key reading "Enum" itself).
void BuildBeta(settings::StoreSource& source);

// "GAMMA-W10": a Windows 10 workstation as the Windows live view shows it.
// Its facts (GammaFacts) are kept apart, so the Windows build writes the
// same workstation into its real registry (golden_win_test.cpp).
struct GammaProgram {
  enum class List { kMachine, kMachine32, kUser } list;
  std::string subkey;
  const char* display_name;  // nullptr: no DisplayName
};
struct GammaFacts {
  std::string computer;
  // the NT key's values, and what the view makes of them
  std::string product_name, display_version, build;
  std::uint32_t ubr;
  std::vector<GammaProgram> programs;
};
const GammaFacts& Gamma();
// The user hive the store describes GAMMA's user with: the prefix's own
// user under wine, so both builds list the same entries.
inline constexpr const char* kGammaUser = "S-1-5-21-0-0-0-1000";
void BuildGamma(settings::StoreSource& source);

// A string of n characters made of the pattern repeated.
std::string Repeat(std::string_view pattern, std::size_t n);

// Computer names of every kind of length, through the collector and the
// import: ASCII, Cyrillic, exactly 40, 41 and 64 characters, two equal in
// their first 40; whether each is kept shortened.
struct ComputerNameCase {
  const char* what;
  std::string whole;
  bool shortened;
};
const std::vector<ComputerNameCase>& ComputerNameCases();
inline void PrintTo(const ComputerNameCase& c, std::ostream* out) { *out << c.what; }
// "ws-accounting-department-building-a-floor3-": the two names equal in
// their first 40 characters end in "01" and "02".
extern const std::string kFloor3;

// The environment a test starts the collector with: this process's, less
// every variable whose text starts with one of `left_out` (a name, or
// "DISPLAY="), then `added` ("NAME=value").
std::vector<std::string> CollectorEnvironment(std::initializer_list<std::string_view> left_out,
                                              const std::vector<std::string>& added = {});
// The texts of env as posix_spawn takes them, a null last.
std::vector<char*> EnvironmentPointers(std::vector<std::string>& env);
// Starts the collector program with env and waits for it: its exit status,
// -1 when it did not start or did not exit.
int RunCollectorProgram(const std::string& program, std::vector<std::string> env);

}  // namespace kest::collector::testing

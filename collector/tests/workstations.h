// Fixture workstations, described as machine-store content the way a store
// file describes a workstation to the collector.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// A string of n characters made of the pattern repeated.
std::string Repeat(std::string_view pattern, std::size_t n);

}  // namespace kest::collector::testing

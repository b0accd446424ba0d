// The environment a test hands the collector it starts as a workstation:
// this process's own, without a machine store or a display of its own, and
// with the store file that describes the workstation (none: this machine).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/machine_store.h"

extern char** environ;

namespace kest::collector::testing {

// Owns the strings; envp() is what posix_spawn takes.
class CollectorEnvironment {
 public:
  explicit CollectorEnvironment(const std::string& store) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.starts_with(settings::kMachineStoreVariable) || v.starts_with("DISPLAY=") ||
          v.starts_with("WAYLAND_DISPLAY="))
        continue;
      strings_.emplace_back(*e);
    }
    if (!store.empty()) strings_.push_back(std::string(settings::kMachineStoreVariable) + "=" + store);
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  CollectorEnvironment(const CollectorEnvironment&) = delete;
  CollectorEnvironment& operator=(const CollectorEnvironment&) = delete;
  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

}  // namespace kest::collector::testing

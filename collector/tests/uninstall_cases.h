// One table of uninstall-list cases, run against every kind of machine the
// collector reads: a store describing a workstation (every build) and the
// real registry of the machine the tests run on (the Windows build, where
// each case is written into the registry's own views and the user's hive).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "collector/workstation.h"

namespace kest::collector::testing {

// Which uninstall list an entry is written to.
enum class List {
  kMachine,    // HKLM\SOFTWARE\...\Uninstall (the 64-bit view)
  kMachine32,  // the same key in the 32-bit view (WOW6432Node)
  kUser,       // HKEY_USERS\<SID>\Software\...\Uninstall of the current user
};

struct UninstallEntry {
  List list;
  std::string subkey;
  std::optional<std::string> display_name;  // none: the subkey has no DisplayName
};

struct UninstallCase {
  const char* what;
  std::vector<UninstallEntry> entries;
  // The software list the collector reads: display name and subkey, in order.
  std::vector<std::pair<std::string, std::string>> rows;
};

const std::vector<UninstallCase>& UninstallCases();

// A machine that a case is written into and whose software list is read.
class UninstallMachine {
 public:
  virtual ~UninstallMachine() = default;
  virtual void Write(const std::vector<UninstallEntry>& entries) = 0;
  // The software list as the collector reads it from the machine.
  virtual std::vector<SoftwareEntry> Read() = 0;
};

struct UninstallBackEnd {
  const char* name;
  std::unique_ptr<UninstallMachine> (*make)();
};

inline void PrintTo(const UninstallBackEnd& b, std::ostream* os) { *os << b.name; }

class UninstallLists : public ::testing::TestWithParam<UninstallBackEnd> {};

}  // namespace kest::collector::testing

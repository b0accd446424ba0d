// What the collector reads of the machine store, in the shape of the
// registry calls it makes: open a key, enumerate its subkeys, read a value
// into a buffer of 1024 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/machine_store.h"

namespace kest::collector {

// HKEY_LOCAL_MACHINE, HKEY_DYN_DATA (the Windows 9x configuration manager)
// and HKEY_USERS (the loaded hive of each user).
enum class Hive { kLocalMachine, kDynData, kUsers };

// A read-only view of keys and values. Paths use '\' between key names; an
// empty path, or a path ending in '\', names the key before it.
class Registry {
 public:
  virtual ~Registry() = default;
  // Whether the key exists (would open).
  virtual bool HasKey(Hive hive, std::string_view path) const = 0;
  // Names of the key's subkeys in enumeration order; empty when the key is
  // missing.
  virtual std::vector<std::string> SubKeys(Hive hive, std::string_view path) const = 0;
  // The value's data as stored: the characters of a text value, the four
  // little-endian bytes of a number. False when the key or value is missing.
  virtual bool Value(Hive hive, std::string_view path, std::string_view name,
                     std::string* data) const = 0;
  // Why the view cannot be trusted to describe the workstation (a store
  // file that is missing or damaged, naming the file and line); "" when it
  // can.
  virtual std::string Problem() const { return {}; }
};

// Size of the data buffer every value is read into.
inline constexpr std::size_t kValueBuffer = 1024;
// Subkey names are enumerated into a buffer of this many characters.
inline constexpr std::size_t kSubKeyBuffer = 1024;

// A text value: its data up to the first NUL, at most kValueBuffer - 1
// characters. False when the read fails.
bool ReadText(const Registry& reg, Hive hive, std::string_view path, std::string_view name,
              std::string* out);
// A number value: the first four bytes of the data as a little-endian signed
// 32-bit number; shorter data is zero-extended. False when the read fails.
bool ReadLong(const Registry& reg, Hive hive, std::string_view path, std::string_view name,
              std::int32_t* out);

// The registry keys the collector reads.
inline constexpr const char* kComputerNameKey =
    "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
inline constexpr const char* kWindowsVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char* kWindowsNtVersionKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The uninstall list of 32-bit programs on a 64-bit machine: the 32-bit
// view of kUninstallKey, as the 64-bit view of the registry shows it.
inline constexpr const char* kUninstallKey32 =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The uninstall list of programs installed for one user, below the user's
// hive (HKEY_USERS\<SID>).
inline constexpr const char* kUserUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kConfigManagerEnumKey = "Config Manager\\Enum";  // below kDynData
inline constexpr const char* kEnumKey = "Enum";                               // below kLocalMachine

// The uninstall lists of a machine, in the order they are read: the
// machine's (kUninstallKey), its 32-bit programs' (kUninstallKey32), then
// each user hive's (kUserUninstallKey below every subkey of HKEY_USERS, in
// enumeration order). Lists that are not there are left out.
struct UninstallList {
  Hive hive;
  std::string path;
};
std::vector<UninstallList> UninstallLists(const Registry& reg);

// The registry view of a machine-store source. Keys below kDynData are
// looked up under DynDataRootName().
class StoreRegistry : public Registry {
 public:
  explicit StoreRegistry(settings::StoreSource& source) : source_(source) {}
  bool HasKey(Hive hive, std::string_view path) const override;
  std::vector<std::string> SubKeys(Hive hive, std::string_view path) const override;
  bool Value(Hive hive, std::string_view path, std::string_view name,
             std::string* data) const override;
  std::string Problem() const override;

 private:
  std::string FullPath(Hive hive, std::string_view path) const;
  settings::StoreSource& source_;
};

// The root the dynamic-data keys ("Config Manager\Enum") live under in the
// machine store: HKEY_DYN_DATA where the store knows that root, else
// HKEY_CURRENT_CONFIG, which a store file can always hold.
std::string DynDataRootName();

// Splits a registry path into its key names, dropping empty ones.
std::vector<std::string> SplitKeyPath(std::string_view path);

}  // namespace kest::collector

/*
 * Decodes raw registry data into texts and numbers and puts the collector's registry view over a
 * machine-store source. The free read functions and UninstallLists use only the abstract Registry,
 * so they work on whatever view they are given. StoreRegistry answers that view by joining hive
 * and key path into one full path and asking its source. A missing key or value comes back as
 * false or as an empty list, which is why Problem exists as a separate question about the source
 * itself.
 */
#include "collector/registry.h"

#include <filesystem>

#include "collector/machine_tree.h"
#include "platform/text/system.h"
#include "platform/text/text.h"

namespace kest::collector {

bool ReadText(const Registry& reg, Hive hive, std::string_view path, std::string_view name,
              std::string* out) {
  std::string data;
  if (!reg.Value(hive, path, name, &data)) return false;
  // Only the bytes the value holds count; the buffer's old content never
  // leaks into the text.
  const std::size_t nul = data.find('\0');
  // "ABC", NUL, "xyz" becomes "ABC"; data without a NUL goes on whole to the clip at 1023.
  if (nul != std::string::npos) data.resize(nul);
  *out = text::Clip(data, kValueBuffer - 1);
  return true;
}

bool ReadLong(const Registry& reg, Hive hive, std::string_view path, std::string_view name,
              std::int32_t* out) {
  std::string data;
  if (!reg.Value(hive, path, name, &data)) return false;
  std::uint32_t v = 0;
  // The bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300, and so do the two bytes 2C 01; empty data
  // gives 0 and still returns true. The cast to unsigned char keeps a byte of 0x80 or more from
  // spreading its sign into the higher bits.
  for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  }
  *out = static_cast<std::int32_t>(v);
  return true;
}

std::string DynDataRootName() {
  settings::Root root{};
  if (settings::ParseRoot("HKEY_DYN_DATA", root)) return std::string(settings::RootName(root));
  return std::string(settings::RootName(settings::Root::kCurrentConfig));
}

std::vector<UninstallList> UninstallLists(const Registry& reg) {
  std::vector<UninstallList> lists;
  for (const char* machine : {kUninstallKey, kUninstallKey32}) {
    if (reg.HasKey(Hive::kLocalMachine, machine)) lists.push_back({Hive::kLocalMachine, machine});
  }
  for (const std::string& user : reg.SubKeys(Hive::kUsers, "")) {
    std::string path = user + "\\" + kUserUninstallKey;
    if (reg.HasKey(Hive::kUsers, path)) lists.push_back({Hive::kUsers, std::move(path)});
  }
  return lists;
}

std::string StoreRegistry::FullPath(Hive hive, std::string_view path) const {
  std::string full = hive == Hive::kLocalMachine ? std::string(settings::RootName(settings::Root::kLocalMachine))
                     : hive == Hive::kUsers      ? std::string(settings::RootName(settings::Root::kUsers))
                                                 : DynDataRootName();
  // Joining the split names drops doubled and trailing separators. An empty path leaves the bare
  // root name, which UninstallLists needs to enumerate HKEY_USERS.
  for (const std::string& part : SplitKeyPath(path)) {
    full += '\\';
    full += part;
  }
  return full;
}

bool StoreRegistry::HasKey(Hive hive, std::string_view path) const {
  return source_.KeyExists(FullPath(hive, path));
}

std::vector<std::string> StoreRegistry::SubKeys(Hive hive, std::string_view path) const {
  const std::string full = FullPath(hive, path);
  std::vector<std::string> names;
  std::string name;
  // Whatever status is not success ends the list, so a missing key simply yields no names.
  for (std::size_t i = 0; source_.SubkeyAt(full, i, name) == settings::kStoreSuccess; ++i) {
    names.push_back(text::Clip(name, kSubKeyBuffer - 1));
  }
  return names;
}

bool StoreRegistry::Value(Hive hive, std::string_view path, std::string_view name,
                          std::string* data) const {
  settings::StoreValue value;
  if (source_.GetValue(FullPath(hive, path), name, value) != settings::kStoreSuccess) return false;
  *data = value.data;
  return true;
}

std::string StoreRegistry::Problem() const {
  if (const auto* live = dynamic_cast<const MachineTree*>(&source_)) return live->refusal();
  auto* file = dynamic_cast<settings::FileStoreSource*>(&source_);
  if (file == nullptr) return {};
  // A store named for the collector and not there is a mistake, not a
  // workstation without keys.
  std::error_code ec;
  // With the error code the check does not throw; a check that fails counts as a missing file.
  if (!std::filesystem::exists(text::PathOf(file->path()), ec)) return file->path() + ": no such file";
  if (file->load_status() != settings::kStoreSuccess) return file->load_error();
  return {};
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  // For "A\\B" with two separators: i=0 takes "A", i=2 finds an empty name and drops it, i=3 takes
  // "B" up to the end, and i=5 stops the loop. An empty path makes one pass and adds nothing.
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

}  // namespace kest::collector

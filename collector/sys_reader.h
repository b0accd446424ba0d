// Bounded, careful reads of the kernel's view of the machine (/sys, /proc)
// below a root that tests and administrators may point at a copy. A file
// that is missing or closed to this user is simply absent; one that is too
// big, not a regular file, binary where text is expected or part of a
// symlink loop is left out with a problem noted, so one bad file never
// costs the rest of the run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::collector {

inline constexpr std::size_t kAttributeLimit = 64 * 1024;        // a sysfs attribute
inline constexpr std::size_t kProcFileLimit = 16 * 1024 * 1024;  // cpuinfo, meminfo
inline constexpr std::size_t kListFileLimit = 256 * 1024 * 1024; // the dpkg status, the ids files

class SysReader {
 public:
  explicit SysReader(std::string root);

  const std::filesystem::path& root() const { return root_; }
  // `relative` below the root ("sys/block").
  std::filesystem::path Path(std::string_view relative) const;

  // The whole file, at most `limit` bytes; nothing when it is absent or
  // was refused (the refusal noted).
  std::optional<std::string> File(const std::filesystem::path& path, std::size_t limit);
  // As File, refusing binary content (NUL and other control bytes besides
  // tab and line ends).
  std::optional<std::string> Text(const std::filesystem::path& path, std::size_t limit);
  // The first line of an attribute, trimmed; blank when absent or refused.
  std::string Attribute(const std::filesystem::path& path);
  // The entries of a directory, sorted by name; none when it is absent.
  std::vector<std::filesystem::path> Entries(const std::filesystem::path& dir);
  // The last component of a symlink's target ("e1000e" of a driver link).
  std::string LinkName(const std::filesystem::path& link);
  // Whether the path exists (a dangling or looping link does not).
  bool Exists(const std::filesystem::path& path);

  void Note(const std::filesystem::path& path, std::string_view what);
  void Note(std::string text) { problems_.push_back(std::move(text)); }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> problems_;
};

}  // namespace kest::collector

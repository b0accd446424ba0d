// The operating-system text of a Windows machine, from the values of
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion in the registry's
// 64-bit view. The Windows live view shows it as the product name and
// version number of the version key, so the run's W:OS reads "Windows 11
// Pro 23H2 22631.2861" as a Linux machine's reads "Debian GNU/Linux 12
// (bookworm)". Kept apart from the Windows reading so every build tests it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kest::collector {

struct WindowsVersionValues {
  std::string product_name;          // ProductName: "Windows 10 Pro" (it names the edition)
  std::string edition_id;            // EditionID: "Professional"
  std::string display_version;       // DisplayVersion: "22H2" (Windows 10 20H2 and later)
  std::string release_id;            // ReleaseId: "1809" (Windows 10 up to 2009)
  std::string csd_version;           // CSDVersion: "Service Pack 1" (before Windows 10)
  std::string build;                 // CurrentBuildNumber, else CurrentBuild: "19045"
  std::optional<std::uint32_t> ubr;  // UBR, the update build revision: 3803
};

struct WindowsVersionText {
  std::string product;  // "Windows 11 Pro"
  std::string version;  // "23H2 22631.2861"; blank when nothing is known
};

// Windows 11 keeps "Windows 10" in ProductName: a build from 22000 on is
// named Windows 11. The version is the release (DisplayVersion, else
// ReleaseId, else the service pack) and the build with its revision; when
// the whole text would be longer than `width` characters, the revision goes
// first, then the release, so what is cut is never half a number.
WindowsVersionText ComposeWindowsVersion(const WindowsVersionValues& values, std::size_t width);

}  // namespace kest::collector
